# The create-player and import-logo dialogs with their buttons and wells, and
# the paddle types a player picks from besides the default one, drawn and
# written by kvplayerdialogs. It letters with the fonts of kvfonts, so it
# runs after it.
set(pd_images resources/images/gui/players)
set(pd_entities resources/entities/gui/players)
set(pd_outputs ${pd_entities}/createplayer.ent ${pd_entities}/createplayerbox.ent
  ${pd_entities}/importlogo.ent ${pd_entities}/importlogobox.ent
  ${pd_entities}/importlistline.ent ${pd_entities}/importfilelist.ent)
foreach(sprite logowell paddlewell previewwell folderfield)
  list(APPEND pd_outputs ${pd_images}/${sprite}.bmp ${pd_images}/${sprite}_alpha.bmp ${pd_entities}/${sprite}.ent)
endforeach()
foreach(button cpupbtn cpdownbtn cpleftbtn cprightbtn cpimportbtn cpdeletebtn ilrefreshbtn ilimportbtn ilclosebtn)
  foreach(state main down disabled _highlight)
    string(REPLACE "_" "" sprite ${state})
    list(APPEND pd_outputs ${pd_images}/${button}_${sprite}.bmp ${pd_images}/${button}_${sprite}_alpha.bmp
      ${pd_entities}/${button}${sprite}.ent)
  endforeach()
  list(APPEND pd_outputs ${pd_entities}/${button}.ent)
endforeach()
foreach(paddle ribbed capsule gilded)
  foreach(team red blue)
    list(APPEND pd_outputs resources/images/paddles/${paddle}_${team}.bmp resources/images/paddles/${paddle}_${team}_alpha.bmp
      resources/entities/board/objects/${paddle}paddle${team}layer.ent
      resources/entities/board/objects/${paddle}paddle${team}.ent)
  endforeach()
  list(APPEND pd_outputs resources/entities/board/objects/${paddle}paddle.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${pd_outputs}
  COMMAND kvplayerdialogs
  DEPENDS kvplayerdialogs kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
