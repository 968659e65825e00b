#pragma once
// kvmenu: the main menu's pictures and its scene definition, written in the
// stage folder it runs in, after kvfonts (whose fonts letter the buttons).
#include <string>

#include "Art.h"

inline const std::string kMenuImages = "resources/images/menu/";
inline const std::string kMenuEntities = "resources/entities/gui/menu/";

// The five medallions (front faces) and their shared back face, with one
// spinning-sprite definition each.
bool BuildEmblems();
// Lettered buttons, the title plate and the scene definition "KLVMenuScene".
bool BuildMenuScene(const LabelFont& title);
