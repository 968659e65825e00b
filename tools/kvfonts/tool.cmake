# FreeType rasterises the fonts at build time; nothing of the game links it.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(kvfonts PRIVATE PkgConfig::FREETYPE)
