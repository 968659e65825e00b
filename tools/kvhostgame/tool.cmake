# The host-game box shares kvart's writers and lettering, and the select
# screens' toggles, so its Private and Public look like theirs.
target_sources(kvhostgame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kvselect/Buttons.cpp)
target_include_directories(kvhostgame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart ${CMAKE_CURRENT_SOURCE_DIR}/kvselect)
