#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/ZQEntity2DGUISprite.h"

// A bitmap font: one image holds a grid of equal cells, the definition says
// which character sits in which cell and how far the pen advances after it.
// The sprite type's x and y offsets serve as letter and line spacing.
class ZQEntity2DGUIFontType : public ZQEntity2DGUISpriteType {
public:
    static constexpr int32_t kMaxAdvanceOverrides = 256;
    // The largest cell side and spacing a font may give, so that a pitch or a
    // line height is always a plain int.
    static constexpr int32_t kMaxCellSize = 4096;

    explicit ZQEntity2DGUIFontType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    // Upper case for letters when the font has no lower case.
    uint8_t MapCharacter(unsigned char c) const;

    std::string chars;
    int32_t charWidth = 0;
    int32_t charHeight = 0;
    // Indexed by the character byte, read as unsigned.
    std::array<uint8_t, 256> glyphIndex{};
    std::array<uint8_t, 256> advance{};
    int32_t noLowerCase = 0;
    // "ColumnBlanks 1": a blank with only blanks and icons (bytes from 128
    // up) before it in its line advances a whole cell, so that it holds an
    // icon's place in a list's leading status columns; blanks between words
    // keep their own width.
    int32_t columnBlanks = 0;
    // The picture a forced reload gave that still could not be drawn: a
    // glyph that fails on it is skipped, not reloaded again and again.
    const ZQImageEntry* undrawableImage = nullptr;
};

class ZQEntity2DGUIFont : public ZQEntity2DGUISprite {
public:
    explicit ZQEntity2DGUIFont(ZQEntityBaseType* entityType) : ZQEntity2DGUISprite(entityType) {}

    bool GetIntProperty(int32_t id, int32_t* out) const override;

    // One line at `at`: justify 2 right-aligned, 3 centred, else left;
    // alpha 255 and above is opaque; tint may be null. 0 when the font
    // cannot draw (no image, or cells that do not fit the image).
    int32_t DrawText(const std::string& text, const ZQPoint& at, int32_t justify, uint32_t textAlpha,
                     const ZQColour* tint);
    int32_t GetLineHeight() const;
    // The sum of the advances; trailing spaces left out unless asked for.
    uint32_t TextWidth(const std::string& text, bool includeTrailingSpaces) const;
    // How far the pen moves after c; `leading` starts true at the head of a
    // line and turns false at its first letter (column blanks, see the type).
    uint32_t Advance(char c, bool* leading) const;

    ZQEntity2DGUIFontType* FontType() const { return static_cast<ZQEntity2DGUIFontType*>(type); }
};

class ZQEntity2DGUIFontPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Appends the lines of text, split by character count at the last space of
// a line, to lines. Continuation lines start with indent (may be null). A CR
// ends a line; LF is dropped.
void WrapText(std::vector<std::string>* lines, const std::string& text, uint32_t maxChars,
              const std::string* indent);
// One line of text (no CR) broken into lines no wider than width pixels in
// the font: at the last blank that lets a line fit, else inside a word too
// wide for a whole line; every line takes at least one character, and the
// blank a line breaks at is dropped. Continuation lines start with indent
// (may be null) unless the indent alone leaves no room. An empty text is one
// empty line.
std::vector<std::string> WrapLineToPixels(const ZQEntity2DGUIFont& font, const std::string& text, int32_t width,
                                          const std::string* indent);
