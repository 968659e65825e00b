# The board sets: readable sources under content/boards/, compiled to
# board files by tools/kvboard.
kv_content_generate(ARCHIVE kolvane
  OUTPUTS resources/boards/classics.tbs
  COMMAND kvboard ${CMAKE_CURRENT_SOURCE_DIR}/boards/classics.board resources/boards/classics.tbs
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/boards/classics.board kvboard)
