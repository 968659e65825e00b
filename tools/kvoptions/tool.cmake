# The options box's pictures share kvart's writers and lettering.
target_sources(kvoptions PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvoptions PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
