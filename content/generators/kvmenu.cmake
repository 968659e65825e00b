# The main menu: its emblems, buttons, title and the scene definition
# "KLVMenuScene", drawn and written by kvmenu. It letters the buttons with
# the fonts of kvfonts, so it runs after it.
set(menu_images resources/images/menu)
set(menu_entities resources/entities/gui/menu)
set(menu_outputs ${menu_images}/emblem_back.bmp ${menu_entities}/KLVMenuScene.ent
  ${menu_images}/title.bmp ${menu_images}/title_alpha.bmp ${menu_entities}/menutitle.ent)
foreach(emblem ball book battle banner globe)
  list(APPEND menu_outputs ${menu_images}/menu${emblem}emblem.bmp ${menu_entities}/menu${emblem}emblem.ent)
endforeach()
foreach(highlight menumodehighlight menusidehighlight)
  list(APPEND menu_outputs ${menu_images}/buttons/${highlight}.bmp ${menu_images}/buttons/${highlight}_alpha.bmp
    ${menu_entities}/buttons/${highlight}.ent)
endforeach()
foreach(button tutorial go arcade campaign online options credits web quit)
  foreach(state main down disabled)
    list(APPEND menu_outputs ${menu_images}/buttons/menu${button}btn${state}.bmp
      ${menu_images}/buttons/menu${button}btn${state}_alpha.bmp ${menu_entities}/buttons/menu${button}btn${state}.ent)
  endforeach()
  list(APPEND menu_outputs ${menu_entities}/buttons/menu${button}btn.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${menu_outputs}
  COMMAND kvmenu
  DEPENDS kvmenu kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
