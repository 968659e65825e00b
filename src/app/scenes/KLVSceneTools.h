#pragma once
// What the front-end scenes share: their help boxes and the dialogs they
// open from definitions.
#include <cstddef>
#include <memory>
#include <string>

class ZQEntity2DScene;
class ZQEntityDialogScene;

// The front-end scenes' help boxes hold at most this many bytes of text.
inline constexpr size_t kSceneHelpBytes = 1023;

// The text of a help file of the calling thread's file system: at most
// kSceneHelpBytes bytes, cut at its first NUL. False when it does not open.
bool ReadSceneHelp(const std::string& path, std::string* text);
// Shows the help file in a message box (OK, id 0) over the scene; nothing
// when the file is missing.
void ShowSceneHelp(ZQEntity2DScene& scene, const std::string& path);
// A dialog scene of the definition (class "ZQDialogScene"), centred on the
// 640 x 480 screen; null when it cannot be made.
std::unique_ptr<ZQEntityDialogScene> CreateCentredDialog(const std::string& definition);
