# The options box: its dialog and scene definitions, the Close button and
# the volume slider's sample chord, by kvoptions. It letters the button with
# the fonts of kvfonts, so it runs after it.
set(options_images resources/images/gui/options)
set(options_entities resources/entities/gui/options)
set(options_outputs ${options_entities}/optionsbox.ent ${options_entities}/options.ent
  ${options_entities}/closebtn.ent resources/sounds/options/volumesample.wav)
foreach(well optionsmessagewell optionscontrolwell)
  list(APPEND options_outputs ${options_images}/${well}.bmp ${options_images}/${well}_alpha.bmp
    ${options_entities}/${well}.ent)
endforeach()
foreach(state main down disabled)
  list(APPEND options_outputs ${options_images}/closebtn${state}.bmp ${options_images}/closebtn${state}_alpha.bmp
    ${options_entities}/closebtn${state}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${options_outputs}
  COMMAND kvoptions
  DEPENDS kvoptions kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
