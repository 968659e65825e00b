# The tutorial: its board set (compiled by kvboard, which checks the bricks
# against kvart's definitions), and the tips with their pictures and the
# tutorial's pack picture, drawn and written by kvtutorial.
set(tutorial_source ${CMAKE_CURRENT_SOURCE_DIR}/boards/tutorial.board)
set(tutorial_bricks)
foreach(output IN LISTS art_outputs)
  if(output MATCHES "^resources/entities/board/")
    list(APPEND tutorial_bricks ${KV_CONTENT_STAGE}/kolvane/${output})
  endif()
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS resources/boards/tutorial.tbs
  COMMAND kvboard ${tutorial_source} resources/boards/tutorial.tbs resources/entities/board
  DEPENDS ${tutorial_source} kvboard ${tutorial_bricks})

set(tutorial_outputs resources/entities/tutorials.ent resources/images/packs/tutorial.bmp)
foreach(button tutokbtn helpprevbtn helpnextbtn helpclosebtn)
  list(APPEND tutorial_outputs resources/entities/gui/tutorial/${button}.ent)
  foreach(state main down disabled)
    list(APPEND tutorial_outputs resources/images/gui/tutorial/${button}${state}.bmp
      resources/images/gui/tutorial/${button}${state}_alpha.bmp resources/entities/gui/tutorial/${button}${state}.ent)
  endforeach()
endforeach()
foreach(picture tutserve tutcolours tutpunch tutbricks tutgoal tutpowerup tutweapon)
  list(APPEND tutorial_outputs resources/images/gui/tutorial/${picture}.bmp
    resources/images/gui/tutorial/${picture}_alpha.bmp resources/entities/gui/tutorial/${picture}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${tutorial_outputs}
  COMMAND kvtutorial
  DEPENDS kvtutorial kvfonts "${KV_CONTENT_STAGE}/kolvane/sysfont.ent")
