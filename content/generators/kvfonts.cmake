# The bitmap fonts, rasterised from DejaVu (fonts-dejavu-core) at build time.
# Each generator depends on its own tool, so a changed tool runs again.
kv_content_generate(ARCHIVE kolvane
  OUTPUTS
    "sysfont.ent"
    "dialogtitle font.ent"
    resources/entities/fonts/redspawnfont.ent
    resources/entities/fonts/bluespawnfont.ent
    resources/images/fonts/sysfont.bmp
    resources/images/fonts/sysfont_alpha.bmp
    resources/images/fonts/dialogtitle.bmp
    resources/images/fonts/dialogtitle_alpha.bmp
    resources/images/fonts/redspawn.bmp
    resources/images/fonts/redspawn_alpha.bmp
    resources/images/fonts/bluespawn.bmp
    resources/images/fonts/bluespawn_alpha.bmp
    resources/entities/fonts/scorefont.ent
    resources/images/fonts/score.bmp
    resources/images/fonts/score_alpha.bmp
    resources/entities/fonts/roomlistfont.ent
    resources/images/fonts/roomlist.bmp
    resources/images/fonts/roomlist_alpha.bmp
    resources/entities/fonts/lobbynewsfont.ent
    resources/images/fonts/lobbynews.bmp
    resources/images/fonts/lobbynews_alpha.bmp
    resources/entities/fonts/lobbylistfont.ent
    resources/images/fonts/lobbylist.bmp
    resources/images/fonts/lobbylist_alpha.bmp
    resources/entities/fonts/lobbystatusfont.ent
    resources/images/fonts/lobbystatus.bmp
    resources/images/fonts/lobbystatus_alpha.bmp
  COMMAND kvfonts /usr/share/fonts/truetype/dejavu
  DEPENDS kvfonts)
