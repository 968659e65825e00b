#pragma once
// What the online dialogs share: their placed texts and buttons, notices on
// the scene they are shown over, and closing their host dialog.
#include <cstdint>
#include <string>

#include "engine/render/ZQRect.h"

class ZQEntity2DScene;
struct ScenePlacement;

// The placed element's text; fallback when it is missing.
std::string PlacedText(const ScenePlacement* placement, const std::string& fallback = {});
// Sets the placed text when it differs (a caret and the dirt stay put otherwise).
void ShowPlacedText(ZQEntity2DScene& scene, const ScenePlacement* placement, const std::string& text);
// The placed element exists, is shown and takes the click: an element of a
// hidden tab never answers.
bool ClickShown(const ZQEntity2DScene& scene, const ScenePlacement* placement, const ZQPoint& point);
void ShowPlacement(const ZQEntity2DScene& scene, const ScenePlacement* placement, bool show);
void DisablePlacement(const ZQEntity2DScene& scene, const ScenePlacement* placement, bool disable);
// The toggle state of a placed toggle button (0 when missing), and setting it.
int32_t PlacedToggle(const ZQEntity2DScene& scene, const ScenePlacement* placement);
void SetPlacedToggle(const ZQEntity2DScene& scene, const ScenePlacement* placement, int32_t state);
// The scene the dialog is shown over; the scene itself outside a dialog.
ZQEntity2DScene* DialogOwner(ZQEntity2DScene& scene);
// A notice (OK, id 0) on the owner scene, answered to the dialog's scene.
void ShowDialogNotice(ZQEntity2DScene& scene, const std::string& text);
// Closes the host dialog with the result; false when the scene has none.
bool CloseHostDialog(ZQEntity2DScene& scene, int32_t result);
