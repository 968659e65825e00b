/*
 * Reads help files into message boxes, builds centred dialogs from definitions and wraps text by
 * measured pixel width. ReadSceneHelp supplies ShowSceneHelp, and WrapToPixels does the line
 * breaking for FitTextLines, which stores the result in the text element.
 */
#include "app/scenes/KLVSceneTools.h"

#include <algorithm>

#include "engine/entities/ZQEntityManager.h"

#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/text/ZQEntity2DGUIText.h"

bool ReadSceneHelp(const std::string& path, std::string* text)
{
    ZQFile* file =
        CurrentFileSystem ? CurrentFileSystem->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary) : nullptr;
    if (!file)
        return false;
    // An archive member answers a read past its end with nothing, so the
    // read asks for no more than the file holds.
    const int32_t wanted = std::clamp<int32_t>(file->GetSize(), 0, int32_t(kSceneHelpBytes));
    std::string bytes(size_t(wanted), '\0');
    const int32_t got = file->ReadBytes(wanted, bytes.data());
    CurrentFileSystem->CloseFile(file);
    bytes.resize(size_t(std::clamp<int32_t>(got, 0, wanted)));
    // Without a NUL, find gives npos, the largest size_t, so min keeps the whole text.
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    if (text)
        *text = std::move(bytes);
    return true;
}

void ShowSceneHelp(ZQEntity2DScene& scene, const std::string& path)
{
    std::string text;
    if (ReadSceneHelp(path, &text))
        scene.ShowMessageBox(text, 0, 1, nullptr, nullptr);
}

std::unique_ptr<ZQEntityDialogScene> CreateCentredDialog(const std::string& definition)
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    auto box = manager ? ZQEntityAs<ZQEntityDialogScene>(
                             manager->CreateInstance("ZQDialogScene", definition, ZQKindDialogScene))
                       : nullptr;
    if (!box)
        return nullptr;
    ZQRect rect;
    box->GetRect(&rect);
    // A box of 300 x 200 lands at (170, 140); one larger than the screen gets negative coordinates
    // and stays centred.
    box->SetPosition({(640 - rect.Width()) / 2, (480 - rect.Height()) / 2});
    return box;
}

std::vector<std::string> WrapToPixels(const ZQEntity2DGUIFont& font, const std::string& text, int32_t width,
                                      bool softBreaks)
{
    const auto fits = [&](const std::string& line) { return int64_t(font.TextWidth(line, false)) <= width; };
    std::vector<std::string> lines;
    std::string line;
    const auto addWord = [&](const std::string& word) {
        // Runs of spaces yield empty words, which are dropped here, so repeated spaces collapse
        // into one.
        if (word.empty())
            return;
        if (const std::string joined = line.empty() ? word : line + " " + word; fits(joined)) {
            line = joined;
            return;
        }
        if (!line.empty())
            lines.push_back(line);
        line.clear();
        for (const char c : word) {
            // The test for an empty line lets a single character through even when it is wider
            // than the width, so the split keeps moving on.
            if (!line.empty() && !fits(line + c)) {
                lines.push_back(line);
                line.clear();
            }
            line += c;
        }
    };
    std::string word;
    for (const char raw : text) {
        // "A\r\n\r\nB" gives the lines "A", "" and "B"; with softBreaks it gives "A B" when that
        // fits the width.
        if (raw == '\n')
            continue;
        const char c = softBreaks && raw == '\r' ? ' ' : raw;
        if (c != ' ' && c != '\r') {
            word += c;
            continue;
        }
        addWord(word);
        word.clear();
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        }
    }
    // The text need not end in a break, so the last word and line are still pending here.
    addWord(word);
    lines.push_back(line);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

void FitTextLines(ZQEntity2DGUIText& element, int32_t width, bool softBreaks)
{
    const ZQEntity2DGUIFont* font = element.GetFont();
    if (!font)
        return;
    element.Invalidate();
    element.lines = WrapToPixels(*font, element.text, width, softBreaks);
    // The width becomes that of the widest line, and stays 0 for text that wraps to nothing.
    element.textWidth = 0;
    for (const std::string& line : element.lines)
        element.textWidth = std::max(element.textWidth, int32_t(font->TextWidth(line, false)));
    element.Invalidate();
}
