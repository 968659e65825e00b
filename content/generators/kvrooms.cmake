# The game-room list, find and create dialogs: their dialog and scene
# definitions, lettered buttons, field wells and the room list's type, by
# kvrooms. It letters with the fonts of kvfonts, so it runs after it.
set(rooms_images resources/images/gui/rooms)
set(rooms_entities resources/entities/gui/rooms)
set(rooms_outputs)
foreach(dialog changelobby findlobby createlobby)
  list(APPEND rooms_outputs ${rooms_entities}/${dialog}.ent ${rooms_entities}/${dialog}box.ent)
endforeach()
list(APPEND rooms_outputs ${rooms_entities}/roomlist.ent ${rooms_entities}/roomlistline.ent)
foreach(sprite roomdetailswell addressfield portfield roomtextfield)
  list(APPEND rooms_outputs ${rooms_images}/${sprite}.bmp ${rooms_images}/${sprite}_alpha.bmp
    ${rooms_entities}/${sprite}.ent)
endforeach()
foreach(button roomjoinbtn roomhostbtn roomfindbtn roomrefreshbtn roomcreatebtn roomeditbtn roomdeletebtn
    roomcancelbtn findlobbyokbtn findlobbycancelbtn)
  foreach(part main down disabled highlight)
    list(APPEND rooms_outputs ${rooms_images}/${button}${part}.bmp ${rooms_images}/${button}${part}_alpha.bmp
      ${rooms_entities}/${button}${part}.ent)
  endforeach()
  list(APPEND rooms_outputs ${rooms_entities}/${button}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${rooms_outputs}
  COMMAND kvrooms
  DEPENDS kvrooms kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
