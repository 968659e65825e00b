# The online dialogs share kvart's writers, lettering and placement keys.
target_sources(kvadmin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvadmin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
