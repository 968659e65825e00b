# The dialog frame, input fields and high-score pictures, drawn by kvdialogs;
# their definitions are hand-written under resources/entities/gui/dialogs/.
set(dialog_images resources/images/gui/dialogs)
set(dialog_outputs)
foreach(part topleft topright bottomleft bottomright top bottom left right back title)
  list(APPEND dialog_outputs ${dialog_images}/frame_${part}.bmp)
endforeach()
foreach(sprite inputfield scorefield editfield hsarrow)
  list(APPEND dialog_outputs ${dialog_images}/${sprite}.bmp ${dialog_images}/${sprite}_alpha.bmp)
endforeach()
list(APPEND dialog_outputs ${dialog_images}/hsbackdrop.bmp)
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${dialog_outputs}
  COMMAND kvdialogs
  DEPENDS kvdialogs)
