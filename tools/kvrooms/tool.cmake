# The game-room dialogs share kvart's writers and lettering.
target_sources(kvrooms PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvrooms PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
