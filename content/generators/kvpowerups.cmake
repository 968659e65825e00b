# The ten power-up types and their pictures, drawn by kvpowerups.
set(pu_outputs)
foreach(pu puminigun pufireball puflamer pucatchball puscore2x puscore5x pusplitball puswapball pudestroyoppball pulightning)
  list(APPEND pu_outputs resources/images/powerups/${pu}.bmp resources/images/powerups/${pu}_alpha.bmp
    resources/entities/board/powerups/${pu}layer.ent resources/entities/board/powerups/${pu}rest.ent
    resources/entities/board/powerups/${pu}fly.ent resources/entities/board/powerups/${pu}.ent)
endforeach()
kv_content_generate(ARCHIVE kolvane
  OUTPUTS ${pu_outputs}
  COMMAND kvpowerups
  DEPENDS kvpowerups)
