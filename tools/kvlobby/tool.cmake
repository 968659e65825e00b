# The lobby's buttons are lettered and drawn as the select screens' are; its
# flags and emoticon faces are the list fonts' icons, drawn larger.
target_sources(kvlobby PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp ${CMAKE_CURRENT_SOURCE_DIR}/kvselect/Buttons.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kvselect/Scenes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kvfonts/Icons.cpp)
target_include_directories(kvlobby PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart ${CMAKE_CURRENT_SOURCE_DIR}/kvselect
  ${CMAKE_CURRENT_SOURCE_DIR}/kvfonts)
