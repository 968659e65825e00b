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

# The board.
set(images resources/images)
set(entities resources/entities/board)
foreach(colour red orange yellow green cyan blue purple grey)
  foreach(hits 1 2 3)
    set(brick brick${colour}${hits})
    math(EXPR last "${hits} - 1")
    foreach(damage RANGE ${last})
      art_sprite(${images}/bricks/${colour}${hits}_${damage})
    endforeach()
    foreach(k RANGE 1 ${hits})
      list(APPEND art_outputs ${entities}/bricks/${brick}layer${k}.ent ${entities}/bricks/${brick}state${k}.ent)
    endforeach()
    list(APPEND art_outputs ${entities}/bricks/${brick}.ent ${entities}/bricks/${brick}debris.ent ${entities}/bricks/${brick}broken.ent)
  endforeach()
endforeach()
art_sprite(${images}/bricks/steel)
art_sprite(${images}/bricks/steel_flash)
art_frames(${images}/bricks/crystal_0)
art_frames(${images}/bricks/crystal_1)
foreach(name bricksteel bricksteellayer1 bricksteellayer2 bricksteelstate1 bricksteelstate2
             brickcrystal brickcrystallayer1 brickcrystallayer2 brickcrystalstate1 brickcrystalstate2
             brickcrystaldebris brickcrystalbroken)
  list(APPEND art_outputs ${entities}/bricks/${name}.ent)
endforeach()
foreach(team red blue)
  art_sprite(${images}/balls/ball_${team})
  art_sprite(${images}/paddles/default_${team})
  list(APPEND art_outputs ${images}/paddles/life_${team}.bmp
    ${entities}/objects/simpleball${team}layer.ent ${entities}/objects/simpleball${team}.ent
    ${entities}/objects/defaultpaddle${team}layer.ent ${entities}/objects/defaultpaddle${team}.ent)
endforeach()
art_sprite(${images}/endzones/endzone)
art_sprite(${images}/endzones/endzone_blue)
list(APPEND art_outputs ${images}/balls/fireballpattern.bmp ${images}/paddles/streak.bmp
  ${entities}/objects/simpleball.ent ${entities}/objects/defaultpaddle.ent
  ${entities}/objects/endzonelayer.ent ${entities}/objects/endzonestate.ent
  ${entities}/objects/endzonebluelayer.ent ${entities}/objects/endzonebluestate.ent ${entities}/objects/endzone.ent)
foreach(frames explosion spawnring_red spawnring_blue split swap splashtop_red splashtop_blue splashbottom_red splashbottom_blue)
  art_frames(${images}/effects/${frames})
endforeach()
foreach(effect ballexplosion redballspawn blueballspawn ballsplit ballswap
               goalsplashtopred goalsplashtopblue goalsplashbottomred goalsplashbottomblue)
  foreach(part "" anim show end)
    list(APPEND art_outputs ${entities}/effects/${effect}${part}.ent)
  endforeach()
endforeach()
foreach(effect ballexplosion ballsplit goalsplashtopred goalsplashtopblue goalsplashbottomred goalsplashbottomblue)
  list(APPEND art_outputs ${entities}/effects/${effect}sparks.ent)
endforeach()
list(APPEND art_outputs resources/TileBurn.pal)
list(APPEND art_outputs resources/Effects.pal ${images}/effects/MatrixNumbers3.bmp)
foreach(background deepspace circuit steelhall aurora ember)
  list(APPEND art_outputs ${images}/backgrounds/${background}.bmp)
endforeach()

# The weapons.
set(weapons resources/images/weapons)
foreach(frames catchball flamertank flamerjet flame minigun)
  art_frames(${weapons}/${frames})
endforeach()
list(APPEND art_outputs ${weapons}/casing.img ${weapons}/fog.bmp resources/CatchLightning.pal)
foreach(weapon catchball flamer minigun lightning)
  list(APPEND art_outputs resources/entities/board/weapons/${weapon}.ent)
endforeach()

# The loading scene.
list(APPEND art_outputs resources/images/loading/loadingback.bmp resources/entities/gui/LoadingScene.ent)
art_frames(resources/images/loading/spinner)

kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${art_outputs}
  COMMAND kvart
  DEPENDS kvart kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent" ${KV_CONTENT_STAGE}/kolvane/sysfont.ent)
