#pragma once
#include <vector>

#include "Select.h"

// The lobby's push buttons and toggles, by type name.
const std::vector<ButtonLook>& LobbyButtons();
const std::vector<ButtonLook>& LobbyToggles();
