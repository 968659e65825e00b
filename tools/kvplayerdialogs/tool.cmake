# The player dialogs share kvart's writers, lettering and definition files.
target_sources(kvplayerdialogs PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Definitions.cpp)
target_include_directories(kvplayerdialogs PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
