#pragma once
// What the lobby screen's per-frame update and its spectating share: the
// chat states they read and small setters for placed elements that may be
// missing from a definition.
#include <cstdint>
#include <string>

class KLVGameInstance;
class ZQEntity2DGUIElement;

namespace LobbyScene {

// The lobby callback's chat states and the key of the room in them.
constexpr int32_t kChatNone = 100;
constexpr int32_t kChatIn = 104;
constexpr int32_t kChatKeyRoom = 1;

// Each does nothing for a missing element.
void SetText(ZQEntity2DGUIElement* element, const std::string& text);
void Show(ZQEntity2DGUIElement* element, bool show);
void Enable(ZQEntity2DGUIElement* element, bool enable);
void Place(ZQEntity2DGUIElement* element, int32_t x, int32_t y);
// Texts laid out from their centre.
void SetCentredText(ZQEntity2DGUIElement* element, const std::string& text);

// The game's current level is set up on this program (its board set is
// here and was read).
bool LevelExists(const KLVGameInstance* game);

// Names and notes come from other programs: what a room host that does not
// filter let through loses its control bytes and status marks here.
std::string Shown(const std::string& text);
// The user data of the list's selected line; fallback without a selection.
int32_t SelectedData(ZQEntity2DGUIElement* list, int32_t fallback);
void SetToggle(ZQEntity2DGUIElement* element, bool on);

}  // namespace LobbyScene
