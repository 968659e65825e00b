# The in-game scene's pictures share kvart's writers and lettering.
target_sources(kvingame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvingame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
