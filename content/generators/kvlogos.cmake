# The game's own logos and the computer players' insignia, drawn by kvlogos.
kv_content_generate(ARCHIVE kolvane
  OUTPUTS resources/logos/kolvane.sig
  COMMAND kvlogos
  DEPENDS kvlogos)
