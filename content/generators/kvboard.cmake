# The board sets: readable sources under content/boards/, compiled to board
# files by tools/kvboard. kvboard checks every board against the brick
# definitions kvart stages, so it runs after them.
set(board_definitions)
foreach(output IN LISTS art_outputs)
  if(output MATCHES "^resources/entities/board/")
    list(APPEND board_definitions ${KV_CONTENT_STAGE}/kolvane/${output})
  endif()
endforeach()
foreach(set classics sprint
            neon1 neon2 neon3
            frontier1 frontier2 frontier3
            forge1 forge2 forge3)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/boards/${set}.board)
  kv_content_generate(ARCHIVE kolvane
    OUTPUTS resources/boards/${set}.tbs
    COMMAND kvboard ${source} resources/boards/${set}.tbs resources/entities/board
    DEPENDS ${source} kvboard ${board_definitions})
endforeach()
