/*
 * Draws and measures text with a bitmap font whose glyphs lie in equal cells of one picture. The
 * type turns its definition into two tables indexed by character code, one giving the cell and one
 * the distance to the next glyph. Measuring, drawing and pixel wrapping all take their steps from
 * Advance, so a measured width matches what is drawn. Its leading flag belongs to one line and has
 * to start as true and be carried from character to character. Two wrappers break text, one by
 * character count and one by pixel width.
 */
#include "gui/text/ZQEntity2DGUIFont.h"

#include <algorithm>
#include <cctype>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQWidgetDefinition.h"

ZQEntity2DGUIFontType::ZQEntity2DGUIFontType(ZQDefinitionText* definition) : ZQEntity2DGUISpriteType(definition)
{
    if (definition) {
        ZQDefinitionText& text = *definition;
        if (text.FindKey("chars"))
            text.ReadString(&chars);
        if (text.FindKey("nolowercase"))
            text.ReadInts(&noLowerCase, 1);
        if (text.FindKey("ColumnBlanks"))
            text.ReadInts(&columnBlanks, 1);
    }
    WidgetKeys::BoundedInt(definition, "charwidth", 0, kMaxCellSize, &charWidth);
    WidgetKeys::BoundedInt(definition, "charheight", 0, kMaxCellSize, &charHeight);
    WidgetKeys::BoundedInt(definition, "offsetx", -kMaxCellSize, kMaxCellSize, &xOffset);
    WidgetKeys::BoundedInt(definition, "offsety", -kMaxCellSize, kMaxCellSize, &yOffset);
    // The sprite's "xoffset" and "yoffset" set the same spacing when these
    // keys are missing.
    xOffset = std::clamp(xOffset, -kMaxCellSize, kMaxCellSize);
    yOffset = std::clamp(yOffset, -kMaxCellSize, kMaxCellSize);
    // A cell number is stored in a byte, so positions from 256 on cannot be used.
    const size_t mapped = std::min<size_t>(chars.size(), 256);
    // The position of a character in chars is its cell number. A repeated character takes its last
    // position: "ABA" gives A cell 2 and B cell 1. The cast matters because a plain char may be
    // negative.
    for (size_t i = 0; i < mapped; ++i)
        glyphIndex[static_cast<unsigned char>(chars[i])] = uint8_t(i);
    // Starts all characters at the same step, so a cell 8 wide with an offset of 1 advances by 9.
    // The table holds bytes, so only sums from 0 to 255 come through unchanged.
    advance.fill(uint8_t(xOffset + charWidth));
    if (!definition)
        return;
    int32_t overrides = 0;
    if (definition->FindKey("numfontelements"))
        definition->ReadInts(&overrides, 1);
    // One override per character code is all a font can use; a larger count
    // would only search the definition for keys that cannot be there.
    if (overrides > kMaxAdvanceOverrides) {
        LogMessage("Font with %d advance overrides: only the first %d are read.", overrides, kMaxAdvanceOverrides);
        overrides = kMaxAdvanceOverrides;
    }
    // Keys run from FontWidth1; a missing or unreadable one is skipped and the rest are still
    // read.
    for (int32_t k = 1; k <= overrides; ++k) {
        int32_t character = -1;
        int32_t pitch = 0;
        if (!definition->FindKey("FontWidth" + std::to_string(k)) || !definition->ReadCharInt(&character, &pitch) ||
            character < 0)
            continue;
        // The override replaces the whole step, offset included: character 105 with 4 advances by
        // 4 whatever the cell width. Codes above 255 all land in entry 255, and a later override
        // for the same code wins.
        advance[size_t(std::min(character, 255))] = uint8_t(pitch);
    }
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIFontType::CreateInstance() { return std::make_unique<ZQEntity2DGUIFont>(this); }

bool ZQEntity2DGUIFontType::IsA(uint32_t code) const
{
    return code == ZQKindFont || ZQEntity2DGUISpriteType::IsA(code);
}

// Both tables are looked up with the mapped code. With noLowerCase at 1, 'g' (103) is drawn and
// measured as 'G' (71), so an override given for 'g' has no effect.
uint8_t ZQEntity2DGUIFontType::MapCharacter(unsigned char c) const
{
    if (noLowerCase == 1 && c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 'A');
    return c;
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIFontPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIFontType>(&definition);
}

// ---- Font --------------------------------------------------------------------

bool ZQEntity2DGUIFont::GetIntProperty(int32_t id, int32_t* out) const
{
    // Without a type, or for other ids, the sprite answers. The pitch reported is the nominal cell
    // step and takes no account of overrides.
    const ZQEntity2DGUIFontType* own = FontType();
    if (!own || (id != GuiProp_FontCharPitch && id != GuiProp_FontLineHeight))
        return ZQEntity2DGUISprite::GetIntProperty(id, out);
    if (!out)
        return false;
    *out = id == GuiProp_FontCharPitch ? own->charWidth + own->xOffset : own->charHeight + own->yOffset;
    return true;
}

int32_t ZQEntity2DGUIFont::GetLineHeight() const
{
    const ZQEntity2DGUIFontType* own = FontType();
    return own ? own->charHeight + own->yOffset : 0;
}

// Adds up all steps and, apart from that, the run of blanks at the end, which any other character
// sets back to 0. With steps of 9, "AB  " measures 36 with trailing blanks and 18 without. A text
// of blanks alone then measures 0.
uint32_t ZQEntity2DGUIFont::TextWidth(const std::string& text, bool includeTrailingSpaces) const
{
    const ZQEntity2DGUIFontType* own = FontType();
    if (!own)
        return 0;
    uint32_t sum = 0;
    uint32_t trailing = 0;
    bool leading = true;
    for (const char c : text) {
        const uint32_t step = Advance(c, &leading);
        sum += step;
        trailing = own->MapCharacter(static_cast<unsigned char>(c)) == ' ' ? trailing + step : 0;
    }
    return includeTrailingSpaces ? sum : sum - trailing;
}

// Blanks before the first ordinary character can take the full cell step, which keeps indents in
// columns. With cells of 8, an offset of 1 and an override of 4 for the blank, a leading blank
// moves by 9 and a later one by 4. Codes from 128 up do not end the leading part.
uint32_t ZQEntity2DGUIFont::Advance(char c, bool* leading) const
{
    const ZQEntity2DGUIFontType* own = FontType();
    if (!own)
        return 0;
    const uint8_t mapped = own->MapCharacter(static_cast<unsigned char>(c));
    if (mapped != ' ' && mapped < 128)
        *leading = false;
    if (mapped == ' ' && *leading && own->columnBlanks == 1)
        return uint8_t(own->xOffset + own->charWidth);
    return own->advance[mapped];
}

int32_t ZQEntity2DGUIFont::DrawText(const std::string& text, const ZQPoint& at, int32_t justify, uint32_t textAlpha,
                                    const ZQColour* tint)
{
    ZQEntity2DGUIFontType* own = FontType();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!own || !screen)
        return 0;
    // A missing image is not retried from disk on every call: the type is
    // loaded once and then counts as loaded until a forced reload.
    if (!own->image)
        own->LoadResources(false);
    if (!own->image)
        return 0;
    // A cell width of 0, or an image narrower than one cell, has no columns.
    if (own->charWidth <= 0 || own->charHeight <= 0 || own->image->width < own->charWidth)
        return 0;

    int32_t penX = at.x;
    // Trailing blanks are left out of the alignment. For a width of 90 at x 300, right-aligned
    // text starts at 210 and centred text at 255.
    if (justify == ZQJustify_Right)
        penX -= int32_t(TextWidth(text, false));
    else if (justify == ZQJustify_Centre)
        penX -= int32_t(TextWidth(text, false) / 2);
    const bool keyed = own->transparent != 0;
    bool leading = true;

    for (const char c : text) {
        const uint8_t mapped = own->MapCharacter(static_cast<unsigned char>(c));
        auto blit = [&]() {
            // Tested again for each glyph because the reload further down can replace the image in
            // the middle of the text.
            if (!own->image || own->charWidth <= 0 || own->image->width < own->charWidth)
                return false;
            // Cells are counted row by row. In a picture 128 wide with cells of 8 by 10 there are
            // 16 columns, so glyph 35 is column 3 of row 2, at source (24, 20).
            const int32_t cols = own->image->width / own->charWidth;
            const int32_t glyph = own->glyphIndex[mapped];
            const int32_t srcX = (glyph % cols) * own->charWidth;
            const int32_t srcY = (glyph / cols) * own->charHeight;
            const int32_t handle = own->image->handle;
            const int32_t w = own->charWidth;
            const int32_t h = own->charHeight;
            const ZQRawImage* map = own->alphaMap.get();
            if (map) {
                // Fading comes before tinting: below full alpha the tint is ignored.
                if (textAlpha < 255)
                    return screen->BlitAlphaMapFaded(handle, penX, at.y, srcX, srcY, w, h, map, int32_t(textAlpha));
                // Glyphs from 128 up (icons) keep their own colours.
                if (tint && mapped < 128)
                    return screen->BlitAlphaMapTinted(handle, penX, at.y, srcX, srcY, w, h, map, tint);
                return screen->BlitAlphaMap(handle, penX, at.y, srcX, srcY, w, h, map);
            }
            if (textAlpha < 255)
                return screen->BlitAlpha(handle, penX, at.y, srcX, srcY, w, h, int32_t(textAlpha), keyed);
            if (tint)
                return screen->BlitTinted(handle, penX, at.y, srcX, srcY, w, h, keyed, tint);
            return screen->Blit(handle, penX, at.y, srcX, srcY, w, h, keyed);
        };
        // A picture that cannot be drawn is reloaded once (it may have been
        // lost), and after that its glyphs are left out.
        if (!blit() && own->image != own->undrawableImage) {
            // The forced reload may leave no image at all, so the pointer is tested before the
            // second try.
            own->LoadResources(true);
            if (!own->image)
                return 0;
            // Remembers the failing picture so that later glyphs and calls do not reload it again;
            // a different image gets its own retry.
            if (!blit())
                own->undrawableImage = own->image;
        }
        // The pen moves even when the glyph was left out, so the rest of the text keeps its place.
        penX += int32_t(Advance(c, &leading));
    }
    return 1;
}

// ---- Word wrap ------------------------------------------------------------------

void WrapText(std::vector<std::string>* lines, const std::string& text, uint32_t maxChars, const std::string* indent)
{
    if (!lines)
        return;
    // The indent length is charged against the limit on each line, the first one included.
    const size_t indentLen = indent ? indent->size() : 0;
    const bool indented = indentLen > 0 && indentLen < maxChars;
    std::string line;
    size_t lineStart = 0; // the indent at the head of a continuation line
    int64_t lastSpace = -1;
    // Forgetting the last space here keeps blanks inside the indent from being taken as places to
    // break.
    auto startLine = [&]() {
        line = indented ? *indent : std::string();
        lineStart = line.size();
        lastSpace = -1;
    };

    for (const char ch : text) {
        // A CR ends the line, even an empty one, and LF is dropped. CR LF therefore gives one
        // break and a lone LF gives none.
        if (ch == '\r') {
            lines->push_back(line);
            startLine();
            continue;
        }
        if (ch == '\n')
            continue;
        const size_t len = line.size();
        if (ch == ' ')
            lastSpace = int64_t(len);
        if (indentLen + len < maxChars) {
            line.push_back(ch);
            continue;
        }
        if (lastSpace < 0) {
            // No space in the line: a hard break inside the word.
            lines->push_back(line);
            startLine();
            line.push_back(ch);
        } else if (lastSpace == int64_t(len)) {
            // The space itself does not fit: it ends the line.
            lines->push_back(line + ' ');
            startLine();
        } else {
            // Breaks after the last space and carries the rest over. With a limit of 5 and no
            // indent, "ab cdef" becomes "ab " and "cdef"; unlike in WrapLineToPixels, the space
            // stays on the first line.
            lines->push_back(line.substr(0, size_t(lastSpace) + 1));
            const std::string rest = line.substr(size_t(lastSpace) + 1);
            startLine();
            line += rest;
            line.push_back(ch);
        }
        // The part carried over holds no space, so the new line starts without a break point.
        lastSpace = -1;
    }
    // A trailing CR adds no empty last line.
    if (line.size() > lineStart)
        lines->push_back(line);
}

// Breaks one line of text by the font's real steps. CR and LF get no special treatment here, and
// an empty text gives one empty line.
std::vector<std::string> WrapLineToPixels(const ZQEntity2DGUIFont& font, const std::string& text, int32_t width,
                                          const std::string* indent)
{
    const int64_t indentWidth = indent ? int64_t(font.TextWidth(*indent, true)) : 0;
    // An indent that would fill the whole width is dropped, so continuation lines keep room for
    // text.
    const bool indented = indent && !indent->empty() && indentWidth < width;
    std::vector<std::string> lines;
    size_t start = 0;
    do {
        const std::string lead = indented && !lines.empty() ? *indent : std::string();
        const int64_t room = int64_t(width) - (lead.empty() ? 0 : indentWidth);
        // Advances add up, so a line's width grows by one character at a time.
        int64_t used = 0;
        bool leading = true;
        // Only the flag matters here, as the width of the indent is already taken off room. It
        // puts the flag in the state that drawing the indent would leave it in.
        for (const char c : lead)
            font.Advance(c, &leading);
        size_t blank = std::string::npos, end = start;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            bool after = leading;
            const int64_t step = font.Advance(c, &after);
            // A blank never overruns: trailing blanks are not drawn.
            if (c != ' ' && end > start && used + step > room)
                break;
            if (c == ' ')
                blank = end;
            used += step;
            leading = after;
        }
        // Cuts at the last blank if there is one past the start, and otherwise inside the word.
        // With steps of 9 and a width of 45, "ab cdef" overruns at 'e' (54) and gives "ab" and
        // "cdef", the blank between them dropped. The loop above accepts at least one character
        // per line, so start moves on even when a glyph is wider than the room.
        if (end == text.size() || blank == std::string::npos || blank == start) {
            lines.push_back(lead + text.substr(start, end - start));
            start = end;
        } else {
            lines.push_back(lead + text.substr(start, blank - start));
            start = blank + 1;
        }
    } while (start < text.size());
    return lines;
}
