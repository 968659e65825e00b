# The campaign screen: its backdrop, trophy, cross, highlight, buttons, help
# and the definition "KLVCampaignScene", with the advanced options box,
# drawn and written by kvcampaign. It letters with the fonts of kvfonts, so
# it runs after it.
set(camp_images resources/images/gui/campaign)
set(camp_entities resources/entities/gui/campaign)
set(camp_outputs ${camp_images}/backdrop.bmp ${camp_entities}/KLVCampaignScene.ent resources/help/Campaign.help
  ${camp_images}/smalltrophy.img ${camp_images}/smalltrophy_alpha.img ${camp_entities}/smalltrophy.ent
  ${camp_entities}/advancedoptions.ent ${camp_entities}/advancedoptionsbox.ent resources/images/packs/pack6.bmp)
foreach(sprite x highlight)
  list(APPEND camp_outputs ${camp_images}/${sprite}.bmp ${camp_images}/${sprite}_alpha.bmp ${camp_entities}/${sprite}.ent)
endforeach()
foreach(button back help options next create edit delete resetmatch resetcampaign)
  set(type camp${button}btn)
  foreach(state main down disabled highlight)
    list(APPEND camp_outputs ${camp_images}/buttons/${type}${state}.bmp ${camp_images}/buttons/${type}${state}_alpha.bmp
      ${camp_entities}/buttons/${type}${state}.ent)
  endforeach()
  list(APPEND camp_outputs ${camp_entities}/buttons/${type}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${camp_outputs}
  COMMAND kvcampaign
  DEPENDS kvcampaign kvfonts "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent")
