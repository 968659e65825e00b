# The sound effects, synthesised as WAVE PCM.
set(sound_outputs)
foreach(name hover press click)
  list(APPEND sound_outputs resources/sounds/gui/${name}.wav)
endforeach()
foreach(name brickcrack brickhit wallhit goal loseball winround loseround tallyscore tallyscorestep freelife
             bannerintro lightningcharge menuspin menusettransition menutransition chatmessage shatter)
  list(APPEND sound_outputs resources/sounds/${name}.wav)
endforeach()
foreach(name punch punchhit tophit tophitfast sidehit sidehitfast spawn release)
  list(APPEND sound_outputs resources/sounds/paddle/${name}.wav)
endforeach()
# The weapons and the lightning.
foreach(name catchreload catchfire catchgrab flamerreload flamerfire flamerout minigunreload minigunfire
             minigunspindown casing1 casing2 casing3 thunder1 thunder2 thunder3)
  list(APPEND sound_outputs resources/sounds/weapons/${name}.wav)
endforeach()
kv_content_generate(ARCHIVE kolvane OUTPUTS ${sound_outputs} COMMAND kvsounds DEPENDS kvsounds)
