# The board sets: readable sources under content/boards/, compiled to board
# files by tools/kvboard. kvboard checks every board against the brick
# definitions kvart stages, so it runs after them.
set(board_definitions)
foreach(output IN LISTS art_outputs)
  if(output MATCHES "^resources/entities/board/")
    list(APPEND board_definitions ${KV_CONTENT_STAGE}/kolvane/${output})
  endif()
endforeach()
if(NOT board_definitions)
  message(FATAL_ERROR "kvboard.cmake needs kvart's board definitions (art_outputs) declared first")
endif()
foreach(set classics
            neon1 neon2 neon3 neon4 neon5 neon6
            frontier1 frontier2 frontier3 frontier4 frontier5 frontier6
            forge1 forge2 forge3 forge4 forge5 forge6
            sprint sprint2 sprint3 sprint4 sprint5 sprint6
            classicsduel classicsrally gauntletarena gauntletcircuit sprintduel)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/boards/${set}.board)
  kv_content_generate(ARCHIVE kolvane
    OUTPUTS resources/boards/${set}.tbs
    COMMAND kvboard ${source} resources/boards/${set}.tbs resources/entities/board
    DEPENDS ${source} kvboard ${board_definitions})
endforeach()
# Each pack's picture beside the pack lists, named after the pack id.
kv_content_generate(ARCHIVE kolvane
  OUTPUTS resources/images/packs/pack1.bmp resources/images/packs/pack2.bmp resources/images/packs/pack3.bmp
          resources/images/packs/pack4.bmp resources/images/packs/pack5.bmp
  COMMAND kvart packs
  DEPENDS kvart)
# The Gauntlet: the campaign's six stage sets, expanded from their recipes.
set(recipes ${CMAKE_CURRENT_SOURCE_DIR}/boards/campaign.recipes)
set(gauntlet_outputs)
foreach(stage 1 2 3 4 5 6)
  list(APPEND gauntlet_outputs resources/boards/gauntlet${stage}.tbs)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${gauntlet_outputs}
  COMMAND kvboard --recipes ${recipes} resources/boards resources/entities/board
  DEPENDS ${recipes} kvboard ${board_definitions})
# The expanded campaign boards as text, for a person to read.
add_custom_target(campaign-maps ALL
  COMMAND kvboard --print ${recipes} ${CMAKE_BINARY_DIR}/campaign-maps
  DEPENDS kvboard ${recipes}
  COMMENT "Writing the campaign's board maps under campaign-maps/"
  VERBATIM)
