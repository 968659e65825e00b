# The tutorial's pictures share kvart's writers and palette.
target_sources(kvtutorial PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvtutorial PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
