# The administrator's box and the change-player box of the online mode, with
# their lettered buttons, tabs, wells and the login list, by kvadmin. It
# letters with the fonts of kvfonts, so it runs after it.
set(adm_images resources/images/gui/online)
set(adm_entities resources/entities/gui/online)
set(adm_outputs ${adm_entities}/admin.ent ${adm_entities}/adminbox.ent ${adm_entities}/changeplayer.ent
  ${adm_entities}/changeplayerbox.ent ${adm_entities}/changeplayerlist.ent
  ${adm_entities}/changeplayerline.ent)
foreach(sprite adminmessagewell adminundeletewell loginpanel onlinehighlight124 pagetabhighlight)
  list(APPEND adm_outputs ${adm_images}/${sprite}.bmp ${adm_images}/${sprite}_alpha.bmp ${adm_entities}/${sprite}.ent)
endforeach()
foreach(button admineditbtn admindeletebtn adminkickbtn adminundeletebtn loginbtn logoutbtn addplayerbtn
    editplayerbtn deleteplayerbtn)
  foreach(state main down disabled)
    list(APPEND adm_outputs ${adm_images}/${button}${state}.bmp ${adm_images}/${button}${state}_alpha.bmp
      ${adm_entities}/${button}${state}.ent)
  endforeach()
  list(APPEND adm_outputs ${adm_entities}/${button}.ent)
endforeach()
foreach(tab logintab edittab)
  foreach(state off on)
    foreach(face main down)
      list(APPEND adm_outputs ${adm_images}/${tab}${state}${face}.bmp ${adm_images}/${tab}${state}${face}_alpha.bmp
        ${adm_entities}/${tab}${state}${face}.ent)
    endforeach()
    list(APPEND adm_outputs ${adm_entities}/${tab}${state}.ent)
  endforeach()
  list(APPEND adm_outputs ${adm_entities}/${tab}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${adm_outputs}
  COMMAND kvadmin
  DEPENDS kvadmin kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent"
    "${KV_CONTENT_STAGE}/kolvane/sysfont.ent")
