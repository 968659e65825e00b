#pragma once
// kvlobby: the online lobby screen (its backdrop, panels, buttons, toggles,
// lists, icons, noise, colours and the scene definition "KLVLobbyScene"),
// written in the stage folder it runs in, after kvfonts and kvpowerups.
#include <string>

#include "Select.h"

inline const std::string kLobbyImages = "resources/images/gui/lobby/";
inline const std::string kLobbyEntities = "resources/entities/gui/lobby/";

// The panels, buttons and toggles the definition places.
bool BuildLobbyControls(const Fonts& fonts);
// The icons, flags, noise tiles, power-up icons and the text colours.
bool BuildLobbyPictures(const Fonts& fonts);
// The scene definition.
bool BuildLobbyScene();

// A lobby panel: a steel rim round a dark sunken well, w × h.
Canvas LobbyPanel(int w, int h, Rgba tint);
