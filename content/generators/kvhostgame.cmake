# The lobby's host-game box: its dialog and scene definitions, the pack list
# type, the carousel's well and the Private and Public toggles, by
# kvhostgame. It letters with the fonts of kvfonts, so it runs after it; the
# arrows, Options, OK and Cancel are the buttons other screens already make.
set(hg_images resources/images/gui/online)
set(hg_entities resources/entities/gui/online)
set(hg_select_images resources/images/gui/select)
set(hg_select_entities resources/entities/gui/select)
set(hg_outputs ${hg_entities}/hostgamebox.ent ${hg_entities}/hostgame.ent ${hg_entities}/hgpacklist.ent
  ${hg_images}/hgwell.bmp ${hg_images}/hgwell_alpha.bmp ${hg_entities}/hgwell.ent
  ${hg_select_images}/selhighlight90x26.bmp ${hg_select_images}/selhighlight90x26_alpha.bmp
  ${hg_select_entities}/selhighlight90x26.ent)
foreach(toggle hgpublictoggle hgprivatetoggle)
  foreach(face off on)
    foreach(state main down)
      list(APPEND hg_outputs ${hg_select_images}/${toggle}${face}${state}.bmp
        ${hg_select_images}/${toggle}${face}${state}_alpha.bmp ${hg_select_entities}/${toggle}${face}${state}.ent)
    endforeach()
    list(APPEND hg_outputs ${hg_select_entities}/${toggle}${face}.ent)
  endforeach()
  list(APPEND hg_outputs ${hg_select_entities}/${toggle}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${hg_outputs}
  COMMAND kvhostgame
  DEPENDS kvhostgame kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
