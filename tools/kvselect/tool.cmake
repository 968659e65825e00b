# The select screens' pictures share kvart's writers and lettering.
target_sources(kvselect PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvselect PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
