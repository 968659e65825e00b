#pragma once
#include <cstddef>
#include <string>

class ZQEntity2DScene;

// The front-end scenes' help boxes hold at most this many bytes of text.
inline constexpr size_t kSceneHelpBytes = 1023;

// The text of a help file of the calling thread's file system: at most
// kSceneHelpBytes bytes, cut at its first NUL. False when it does not open.
bool ReadSceneHelp(const std::string& path, std::string* text);
// Shows the help file in a message box (OK, id 0) over the scene; nothing
// when the file is missing.
void ShowSceneHelp(ZQEntity2DScene& scene, const std::string& path);
