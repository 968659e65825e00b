# The menu's pictures share kvart's writers and lettering.
target_sources(kvmenu PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvmenu PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
