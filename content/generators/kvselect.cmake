# The player select and board select: their backdrops, buttons, toggles,
# wheel and list types, the help texts and the scene definitions
# "KLVPlayerSelectScene" and "KLVBoardSelectScene"; the difficulty star, the
# packs' "new" badge, the campaign's small trophy and X mark, and the message
# box's Yes and No buttons, drawn and written by kvselect. It letters with the
# fonts of kvfonts, so it runs after it.
set(sel_images resources/images/gui/select)
set(sel_entities resources/entities/gui/select)
set(sel_outputs
  ${sel_entities}/KLVPlayerSelectScene.ent ${sel_entities}/KLVBoardSelectScene.ent
  ${sel_entities}/selboardwheel.ent ${sel_entities}/selpacklist.ent
  ${sel_images}/playerselectback.bmp ${sel_images}/boardselectback.bmp
  resources/help/playerselect.help resources/help/boardselect.help
  resources/images/gui/DifficultyStar.bmp resources/images/gui/NewPack.img)
# A push button's three states and its definition.
function(sel_button images entities type)
  foreach(state main down disabled)
    list(APPEND sel_outputs ${images}/${type}${state}.bmp ${images}/${type}${state}_alpha.bmp
      ${entities}/${type}${state}.ent)
  endforeach()
  list(APPEND sel_outputs ${entities}/${type}.ent)
  set(sel_outputs ${sel_outputs} PARENT_SCOPE)
endfunction()
# One highlight a button size.
function(sel_highlight images entities size)
  list(APPEND sel_outputs ${images}/selhighlight${size}.bmp ${images}/selhighlight${size}_alpha.bmp
    ${entities}/selhighlight${size}.ent)
  set(sel_outputs ${sel_outputs} PARENT_SCOPE)
endfunction()
foreach(type answeryesbtn answernobtn)
  sel_button(resources/images/gui/buttons resources/entities/gui/buttons ${type})
endforeach()
sel_highlight(resources/images/gui/buttons resources/entities/gui/buttons 150x32)
foreach(type selbackbtn selscoresbtn selhelpbtn selresumebtn selnextbtn seloptionsbtn selplaybtn
    selcreatebtn seleditbtn seldeletebtn)
  sel_button(${sel_images} ${sel_entities} ${type})
endforeach()
foreach(size 120x32 88x26 50x26 74x26 86x26 84x26 96x26)
  sel_highlight(${sel_images} ${sel_entities} ${size})
endforeach()
foreach(toggle selredtoggle selbluetoggle selmousetoggle selkeyboardtoggle selhumantoggle selcomputertoggle)
  foreach(face off on)
    foreach(state main down)
      list(APPEND sel_outputs ${sel_images}/${toggle}${face}${state}.bmp ${sel_images}/${toggle}${face}${state}_alpha.bmp
        ${sel_entities}/${toggle}${face}${state}.ent)
    endforeach()
    list(APPEND sel_outputs ${sel_entities}/${toggle}${face}.ent)
  endforeach()
  list(APPEND sel_outputs ${sel_entities}/${toggle}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${sel_outputs}
  COMMAND kvselect
  DEPENDS kvselect kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
