#pragma once
// What the front-end scenes share: their help boxes and the dialogs they
// open from definitions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZQEntity2DGUIFont;
class ZQEntity2DGUIText;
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

// The text's lines in the font, broken at CR (LF dropped; with softBreaks a
// CR counts as a space) and wrapped at spaces so that no line is wider than
// width pixels; a word wider than that is broken inside. Empty lines at the
// end are dropped.
std::vector<std::string> WrapToPixels(const ZQEntity2DGUIFont& font, const std::string& text, int32_t width,
                                      bool softBreaks = false);
// Lays out a wrapping text element's text within width pixels (the type's
// wrap counts characters, which a wide font overruns); its text stays as set.
// Nothing without a font.
void FitTextLines(ZQEntity2DGUIText& element, int32_t width, bool softBreaks = false);
