# The in-game scene: its banners, HUD bars, sirens, power-up icons, result
# buttons and the definition "KLVLocalGameScene", with the loading tips and
# the quick-chat lines, drawn and written by kvingame. It letters with the
# fonts of kvfonts, so it runs after it.
set(ig_images resources/images/gui/ingame)
set(ig_entities resources/entities/gui/ingame)
set(ig_outputs ${ig_entities}/KLVLocalGameScene.ent resources/entities/tips.ent QuickChat.txt
  ${ig_images}/siren.img ${ig_images}/powerupicons.img ${ig_images}/powerupicons_alpha.img
  ${ig_entities}/powerupicons.ent ${ig_entities}/poweruphudprogress.ent
  resources/images/gui/circlelogomed.bmp
  ${ig_images}/resultplate_front.bmp ${ig_images}/resultplate_back.bmp ${ig_entities}/resultplate.ent)
foreach(team red blue)
  list(APPEND ig_outputs resources/images/gui/${team}banner.bmp resources/images/gui/${team}bannerturned.bmp
       resources/images/gui/${team}vertbanner.bmp)
  foreach(sprite ${team}infobar ${team}announcebanner)
    list(APPEND ig_outputs ${ig_images}/${sprite}.bmp ${ig_images}/${sprite}_alpha.bmp ${ig_entities}/${sprite}.ent)
  endforeach()
endforeach()
foreach(pair freelife:freelife trophy:trophy poweruphudbar:poweruphudbar)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 type)
  list(GET parts 1 file)
  list(APPEND ig_outputs ${ig_images}/${file}.bmp ${ig_images}/${file}_alpha.bmp ${ig_entities}/${type}.ent)
endforeach()
foreach(button ingamenextbtn ingameexitbtn ingameyoyobtn)
  foreach(state main down disabled)
    list(APPEND ig_outputs ${ig_images}/${button}${state}.bmp ${ig_images}/${button}${state}_alpha.bmp
      ${ig_entities}/${button}${state}.ent)
  endforeach()
  list(APPEND ig_outputs ${ig_entities}/${button}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${ig_outputs}
  COMMAND kvingame
  DEPENDS kvingame kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
