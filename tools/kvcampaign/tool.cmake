# The campaign's pictures share kvart's writers and lettering.
target_sources(kvcampaign PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart/Art.cpp)
target_include_directories(kvcampaign PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kvart)
