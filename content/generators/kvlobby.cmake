# The online lobby: its backdrop, panels, buttons, tab and filter toggles,
# list lines, header icons, player flags, spectate noise, power-up icons,
# chat colours and the scene definition "KLVLobbyScene", drawn and written
# by kvlobby. It letters with the fonts of kvfonts and shrinks the capsules
# of kvpowerups, so it runs after both.
set(lobby_images resources/images/gui/lobby)
set(lobby_entities resources/entities/gui/lobby)
set(lobby_outputs ${lobby_entities}/KLVLobbyScene.ent ${lobby_entities}/lobbyroomfont.ent ${lobby_entities}/LobbyListLine.ent
  ${lobby_entities}/LobbyStatusLine.ent
  ${lobby_entities}/LobbyNewsLine.ent ${lobby_images}/lobbyback.bmp
  ${lobby_images}/lobbystatusball.img ${lobby_images}/lobbystatusball_alpha.img
  ${lobby_images}/Powerups16x16.img
  ${lobby_images}/Static.img ${lobby_images}/ArenaNotAvailable_A.bmp ${lobby_images}/DeleteNewsBtn.bmp
  resources/TextColor.pal)
foreach(picture DisconnectedIcon ConnectedIcon ChatRoomIcon Admin16x16 Friend16x16 Mute16x16 Unmute16x16)
  list(APPEND lobby_outputs ${lobby_images}/${picture}.bmp)
endforeach()
foreach(panel lobbyroompanel lobbyplayerpanel lobbynewspanel lobbyplayerlistpanel lobbyplayerdetailpanel
    lobbygamespanel lobbyspectatepanel lobbyjoinpanel lobbyscorespanel lobbyfullpanel lobbychatpanel
    lobbychatlistpanel lobbychatroompanel lobbychatplayerpanel lobbynew)
  list(APPEND lobby_outputs ${lobby_images}/${panel}.bmp ${lobby_images}/${panel}_alpha.bmp)
endforeach()
# A push button's three states and its definition.
function(lobby_button type)
  foreach(state main down disabled)
    list(APPEND lobby_outputs ${lobby_images}/${type}${state}.bmp ${lobby_images}/${type}${state}_alpha.bmp
      ${lobby_entities}/${type}${state}.ent)
  endforeach()
  list(APPEND lobby_outputs ${lobby_entities}/${type}.ent)
  set(lobby_outputs ${lobby_outputs} PARENT_SCOPE)
endfunction()
foreach(type lobbyroombtn lobbyloginbtn lobbyhelpbtn lobbyoptionsbtn lobbyrefreshbtn lobbybackbtn
    lobbynewssendbtn lobbynewsrefreshbtn lobbynewsclearbtn lobbyfindplayerbtn lobbyplayerchatbtn
    lobbyplayergamebtn lobbyadminbtn lobbyhostbtn lobbyfindgamebtn lobbyjoinbtn lobbyfullbtn lobbygamechatbtn
    lobbyclosebtn lobbychatsendbtn lobbychatjoinbtn lobbychatleavebtn lobbychatcreatebtn)
  lobby_button(${type})
endforeach()
# A toggle: an off and an on button, and the toggle.
foreach(type lobbynewstab lobbyplayerstab lobbygamestab lobbychattab lobbyonlinefilter lobbyfriendsfilter
    lobbyrankfilter lobbymutetoggle lobbyfriendtoggle lobbyadmintoggle)
  lobby_button(${type}off)
  lobby_button(${type}on)
  list(APPEND lobby_outputs ${lobby_entities}/${type}.ent)
endforeach()
# Sizes of their own: a highlight is one type a size, across the screens.
foreach(size 64x26 150x26 72x24 98x26)
  list(APPEND lobby_outputs ${lobby_images}/selhighlight${size}.bmp ${lobby_images}/selhighlight${size}_alpha.bmp
    ${lobby_entities}/selhighlight${size}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${lobby_outputs}
  COMMAND kvlobby
  DEPENDS kvlobby kvfonts kvpowerups "${KV_CONTENT_STAGE}/kolvane/dialogtitle font.ent"
    "${KV_CONTENT_STAGE}/kolvane/sysfont.ent"
    "${KV_CONTENT_STAGE}/kolvane/resources/entities/fonts/lobbynewsfont.ent"
    "${KV_CONTENT_STAGE}/kolvane/resources/images/powerups/pulightning.bmp")
