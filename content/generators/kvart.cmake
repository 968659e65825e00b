# The pictures and their definitions, drawn by kvart. It letters buttons and
# banners with the fonts of kvfonts, so it runs after it. The lists below
# follow the tool's code; tests/tools/kvart.cpp checks that nothing the tool
# writes is left out of the archive.
set(images resources/images/gui)
set(entities resources/entities/gui)
set(art_outputs)
macro(art_sprite base)
  list(APPEND art_outputs ${base}.bmp ${base}_alpha.bmp)
endmacro()
macro(art_frames base)
  list(APPEND art_outputs ${base}.img ${base}_alpha.img)
endmacro()

# The GUI.
art_frames(${images}/cursor)
list(APPEND art_outputs ${entities}/cursor.ent)
art_sprite(${images}/buttons/buttonhighlight)
list(APPEND art_outputs ${entities}/buttons/buttonhighlight.ent)
foreach(button blankbtn okbtn cancelbtn backbtn playbtn optionsbtn quitbtn easybtn midbtn hardbtn)
  foreach(state main down disabled)
    art_sprite(${images}/buttons/${button}_${state})
    list(APPEND art_outputs ${entities}/buttons/${button}${state}.ent)
  endforeach()
  list(APPEND art_outputs ${entities}/buttons/${button}.ent)
endforeach()
list(APPEND art_outputs ${entities}/difficulty.ent ${entities}/checkbox.ent)
art_sprite(${images}/buttons/checkhighlight)
list(APPEND art_outputs ${entities}/buttons/checkhighlight.ent)
foreach(check checkon checkoff)
  foreach(state main down)
    art_sprite(${images}/buttons/${check}${state})
    list(APPEND art_outputs ${entities}/buttons/${check}${state}.ent)
  endforeach()
  list(APPEND art_outputs ${entities}/buttons/${check}.ent)
endforeach()
art_sprite(${images}/panel)
art_sprite(${images}/logo)
art_frames(${images}/orb)
list(APPEND art_outputs ${images}/plates.bmp ${images}/card_front.bmp ${images}/card_back.bmp
  ${entities}/panel.ent ${entities}/logo.ent ${entities}/orb.ent ${entities}/plates.ent ${entities}/card.ent)

kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${art_outputs}
  COMMAND kvart
  DEPENDS kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent" ${KV_CONTENT_STAGE}/kolvane/sysfont.ent)
