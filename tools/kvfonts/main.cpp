// kvfonts <font folder>: rasterises the game's bitmap fonts from DejaVu with
// FreeType. Each font is a grid image of equal cells (16 a row), an alpha map
// of the same size, and a definition naming the characters of the cells and
// the advances that differ from the cell pitch. Text is Windows-1252; each
// font's icon table names the codes that hold icons instead of letters (the
// list and chat fonts' 200-232 and 240-247).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ByteOutput.h"
#include "IconTables.h"
#include "Painter.h"

namespace {

constexpr int kColumns = 16;

enum class Look {
    Plain,    // white with a soft shadow: tinted by the widgets
    Title,    // a warm gradient with a deeper shadow
    Glow,     // coloured digits in a halo of their colour
    Outlined, // white in a dark outline: tinted, and readable over anything
};

struct FontSpec {
    const char* typeName;
    const char* definitionFile;
    const char* imageName; // under resources/images/fonts/
    const char* face;
    int pixelSize;
    Look look;
    bool fullSet;    // every Windows-1252 character and the icons, else digits only
    Rgba colour;     // Glow: the halo colour
    int lineGap;     // added to the cell height between lines
    const IconTable* icons = &kListIcons;
    // A blank among a line's leading icons advances as far as an icon, so
    // that it holds an icon's place in the lists' status columns and the
    // names after them line up; blanks between words stay narrow.
    bool columnBlanks = false;
};

const FontSpec kFonts[] = {
    {"sysfont", "sysfont.ent", "sysfont", "DejaVuSans.ttf", 12, Look::Plain, true, {}, 1},
    {"dialogtitlefont", "dialogtitle font.ent", "dialogtitle", "DejaVuSans-Bold.ttf", 17, Look::Title, true, {}, 2},
    {"redspawnfont", "resources/entities/fonts/redspawnfont.ent", "redspawn", "DejaVuSans-Bold.ttf", 18, Look::Glow, false,
     Rgb(255, 70, 50), 0},
    {"bluespawnfont", "resources/entities/fonts/bluespawnfont.ent", "bluespawn", "DejaVuSans-Bold.ttf", 18, Look::Glow, false,
     Rgb(60, 140, 255), 0},
    // The score pop-ups: white, tinted by the scoring colour, outlined so
    // that they read over bricks and power-ups of every colour.
    {"scorefont", "resources/entities/fonts/scorefont.ent", "score", "DejaVuSans-Bold.ttf", 13, Look::Outlined, true, {}, 0},
    // The game-room list cuts its columns by character count, so its font
    // is of fixed pitch, with the rooms' connection marks.
    {"roomlistfont", "resources/entities/fonts/roomlistfont.ent", "roomlist", "DejaVuSansMono.ttf", 12, Look::Plain, true,
     {}, 1, &kRoomIcons},
    // The lobby's lists and chat: rows of 11 (news) and 10 pixels (players,
    // games, chat), with the status icons among the letters. A list row is
    // the line height and 3; the cells' empty rims may overlap.
    {"lobbynewsfont", "resources/entities/fonts/lobbynewsfont.ent", "lobbynews", "DejaVuSans.ttf", 9, Look::Plain, true, {}, -5,
     &kListIcons, true},
    {"lobbylistfont", "resources/entities/fonts/lobbylistfont.ent", "lobbylist", "DejaVuSans.ttf", 8, Look::Plain, true, {}, -4,
     &kListIcons, true},
    // The lobby's status lines: the lists' letters, without icon columns
    // to line up.
    {"lobbystatusfont", "resources/entities/fonts/lobbystatusfont.ent", "lobbystatus", "DejaVuSans.ttf", 8, Look::Plain,
     true, {}, -4, &kListIcons, false},
};

// Unicode of the Windows-1252 byte, 0 where the code page has none.
uint32_t Cp1252ToUnicode(int code)
{
    static const uint16_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    if (code >= 32 && code < 127)
        return uint32_t(code);
    if (code >= 128 && code < 160)
        return high[code - 128];
    if (code >= 160 && code < 256)
        return uint32_t(code);
    return 0;
}

// The cells in order. Cell 0 is the non-breaking space, blank, so a
// character the font lacks draws nothing; it also cannot be taken for the
// blanks that the definition reader skips before a value.
std::vector<int> CharacterSet(bool fullSet, const IconTable& icons)
{
    std::vector<int> codes{160};
    if (!fullSet) {
        for (int c = '0'; c <= '9'; ++c)
            codes.push_back(c);
        return codes;
    }
    for (int c = 32; c < 256; ++c)
        if (c != 160 && (icons.has(c) || Cp1252ToUnicode(c) != 0))
            codes.push_back(c);
    return codes;
}

struct Glyph {
    int code = 0;
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage;
};

struct Raster {
    std::vector<Glyph> glyphs;
    int ascent = 0, descent = 0;
};

// How much wider a letter from 128 up may be drawn than the font draws it.
constexpr float kMostWidening = 1.2f;

// The icons' size, and with it the pitch, for a font whose text is this tall.
int IconSize(int textHeight) { return std::max(7, textHeight - 3); }

bool Rasterise(FT_Library library, const std::string& path, const FontSpec& spec, const std::vector<int>& codes, Raster& out)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "kvfonts: cannot open %s\n", path.c_str());
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(spec.pixelSize));
    out.ascent = int(face->size->metrics.ascender >> 6);
    out.descent = int(-(face->size->metrics.descender >> 6));
    // A fixed-pitch font's letters keep their own width.
    const int pitch = spec.fullSet && !spec.icons->letterCells ? IconSize(out.ascent + out.descent) + 1 : 0;
    for (int code : codes) {
        Glyph glyph;
        glyph.code = code;
        const uint32_t unicode = Cp1252ToUnicode(code);
        // Letters from 128 up advance by the font's pitch (a definition can
        // only change the advances of ASCII), which is wider than most of
        // them: they are drawn a little wider, so that a word such as
        // "café" does not show a gap.
        FT_Matrix widen{0x10000, 0, 0, 0x10000};
        if (code >= 128 && pitch > 0 && !spec.icons->has(code) && unicode != 0 &&
            FT_Load_Char(face, unicode, FT_LOAD_DEFAULT) == 0) {
            const float advance = float(face->glyph->advance.x) / 64.0f;
            if (advance > 0.0f)
                widen.xx = FT_Fixed(std::clamp((float(pitch) - 2.0f) / advance, 1.0f, kMostWidening) * 65536.0f);
        }
        FT_Set_Transform(face, &widen, nullptr);
        if (!spec.icons->has(code) && unicode != 0 && FT_Load_Char(face, unicode, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = int(slot->bitmap.width);
            glyph.rows = int(slot->bitmap.rows);
            glyph.advance = int((slot->advance.x + 32) >> 6);
            for (int y = 0; y < glyph.rows; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    glyph.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        }
        out.glyphs.push_back(std::move(glyph));
    }
    FT_Set_Transform(face, nullptr, nullptr);
    FT_Done_Face(face);
    return true;
}

struct Layout {
    int margin = 0;     // room around the ink for shadow or halo
    int cellWidth = 0;
    int cellHeight = 0;
    int pitch = 0;      // default advance: cellWidth + the x offset
    int iconSize = 0;
};

Layout PlanCells(const Raster& raster, const FontSpec& spec)
{
    Layout layout;
    layout.margin = spec.look == Look::Glow ? 3 : spec.look == Look::Outlined ? 1 : 0;
    const int shadow = spec.look == Look::Plain ? 1 : spec.look == Look::Title ? 2 : 0;
    const int textHeight = raster.ascent + raster.descent;
    int ink = 0;
    for (const Glyph& g : raster.glyphs)
        ink = std::max(ink, std::max(0, g.left) + g.width);
    layout.iconSize = spec.fullSet ? IconSize(textHeight) : 0;
    layout.pitch = std::max(layout.iconSize + 1, 1);
    if (spec.icons->letterCells) { // a fixed-pitch font: every letter's advance
        layout.pitch = 1;
        for (const Glyph& g : raster.glyphs)
            layout.pitch = std::max(layout.pitch, g.advance);
    }
    layout.cellWidth = std::max(ink + shadow, layout.pitch) + 2 * layout.margin;
    layout.cellHeight = textHeight + shadow + 2 * layout.margin;
    if (!spec.fullSet) // digits only: the pitch is the widest digit
        layout.pitch = 0;
    return layout;
}

// The glyph's coverage in a cell-sized canvas (alpha only).
Canvas GlyphMask(const Glyph& g, const Raster& raster, const Layout& layout, int shiftX)
{
    Canvas mask(layout.cellWidth, layout.cellHeight);
    const int originX = layout.margin + std::max(0, g.left) + shiftX;
    const int originY = layout.margin + raster.ascent - g.top;
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            if (mask.Inside(originX + x, originY + y))
                mask.At(originX + x, originY + y) = Rgba{1, 1, 1, g.coverage[size_t(y * g.width + x)] / 255.0f};
    return mask;
}

// A blurred copy of the mask's alpha, for halos.
Canvas Blurred(const Canvas& mask, int radius)
{
    Canvas out(mask.Width(), mask.Height());
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x) {
            float sum = 0, weight = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const float w = std::max(0.0f, radius + 1.0f - std::hypot(float(dx), float(dy)));
                    if (mask.Inside(x + dx, y + dy))
                        sum += mask.At(x + dx, y + dy).a * w;
                    weight += w;
                }
            out.At(x, y).a = sum / weight;
        }
    return out;
}

Canvas StyledCell(const Glyph& g, const Raster& raster, const Layout& layout, const FontSpec& spec, int shiftX)
{
    const Canvas mask = GlyphMask(g, raster, layout, shiftX);
    Canvas cell(layout.cellWidth, layout.cellHeight);
    const int textTop = layout.margin, textBottom = layout.margin + raster.ascent + raster.descent;
    for (int y = 0; y < cell.Height(); ++y)
        for (int x = 0; x < cell.Width(); ++x) {
            if (spec.look == Look::Plain && mask.Inside(x - 1, y - 1))
                cell.Blend(x, y, Rgb(8, 8, 12), mask.At(x - 1, y - 1).a * 0.7f);
            if (spec.look == Look::Title)
                for (int k = 1; k <= 2; ++k)
                    if (mask.Inside(x - k, y - k))
                        cell.Blend(x, y, Rgb(10, 8, 6), mask.At(x - k, y - k).a * (k == 1 ? 0.75f : 0.45f));
        }
    if (spec.look == Look::Outlined) {
        // The mask grown by a pixel every way, in near black.
        for (int y = 0; y < cell.Height(); ++y)
            for (int x = 0; x < cell.Width(); ++x) {
                float grown = 0.0f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (mask.Inside(x + dx, y + dy))
                            grown = std::max(grown, mask.At(x + dx, y + dy).a * (dx && dy ? 0.7f : 1.0f));
                cell.Blend(x, y, Rgb(10, 10, 16), std::min(1.0f, grown * 1.3f));
            }
    }
    if (spec.look == Look::Glow) {
        const Canvas halo = Blurred(mask, 3);
        for (int y = 0; y < cell.Height(); ++y)
            for (int x = 0; x < cell.Width(); ++x)
                cell.Blend(x, y, spec.colour, std::min(1.0f, halo.At(x, y).a * 2.2f));
    }
    for (int y = 0; y < cell.Height(); ++y)
        for (int x = 0; x < cell.Width(); ++x) {
            const float a = mask.At(x, y).a;
            if (a <= 0)
                continue;
            const float v = std::clamp(float(y - textTop) / std::max(1, textBottom - textTop), 0.0f, 1.0f);
            Rgba colour = Rgb(250, 250, 250);
            if (spec.look == Look::Title)
                colour = Mix(Rgb(255, 252, 238), Rgb(238, 196, 110), v);
            else if (spec.look == Look::Glow)
                colour = Mix(Rgb(255, 255, 255), Mix(spec.colour, Rgb(255, 255, 255), 0.55f), v);
            cell.Blend(x, y, colour, a);
        }
    return cell;
}

// A definition value for ReadCharInt: a space or '=' first would be skipped
// as the blanks before the value, so they are led by a byte above 127, which
// the reader passes over on its way to the character.
std::string CharIntValue(int code, int advance)
{
    std::string value;
    if (code == ' ' || code == '=')
        value += char(0xA0);
    value += char(code);
    value.append(",").append(std::to_string(advance));
    return value;
}

std::string Definition(const FontSpec& spec, const Layout& layout, const Raster& raster, const std::vector<int>& codes)
{
    const std::string image = std::string("resources\\images\\fonts\\") + spec.imageName;
    const int xOffset = layout.pitch > 0 ? layout.pitch - layout.cellWidth : -2 * layout.margin;
    const int defaultAdvance = layout.cellWidth + xOffset;
    std::string text = "# Generated by kvfonts from DejaVu; edit the tool, not this file.\n";
    text += "class font\ntype " + std::string(spec.typeName) + "\n";
    text += "image \"" + image + ".bmp\"\nalphaimage \"" + image + "_alpha.bmp\"\ntransparent 1\n";
    text += "charwidth " + std::to_string(layout.cellWidth) + "\ncharheight " + std::to_string(layout.cellHeight) + "\n";
    text += "offsetx " + std::to_string(xOffset) + "\noffsety " + std::to_string(spec.lineGap - 2 * layout.margin) + "\n";
    if (spec.columnBlanks)
        text += "ColumnBlanks 1\n";
    // Advances differ from the pitch only for ASCII (the reader takes
    // characters 32-127 alone). The brace characters come last: an
    // unmatched '{' or '}' would hide every key after it.
    std::vector<std::string> lines, braces;
    for (const Glyph& g : raster.glyphs) {
        if (g.code >= 127 || g.code < 32)
            continue;
        // A halo or an outline needs a pixel more between letters.
        const int advance = g.advance + (spec.look == Look::Glow || spec.look == Look::Outlined ? 1 : 0);
        if (advance == defaultAdvance)
            continue;
        const std::string value = CharIntValue(g.code, advance);
        if (g.code == '{')
            braces.insert(braces.begin(), value + " }");
        else if (g.code == '}')
            braces.push_back(value);
        else
            lines.push_back(value);
    }
    lines.insert(lines.end(), braces.begin(), braces.end());
    text += "numfontelements " + std::to_string(lines.size()) + "\n";
    // The characters of the cells in order, unquoted so that '"' may stand
    // among them. '#' comes before the braces, so they sit in its comment.
    text += "chars ";
    for (int code : codes) {
        if (code == '\\')
            text += "\\\\";
        else
            text += char(code);
    }
    text += "\n";
    for (size_t k = 0; k < lines.size(); ++k)
        text += "FontWidth" + std::to_string(k + 1) + " " + lines[k] + "\n";
    return text;
}

bool BuildFont(FT_Library library, const std::string& fontFolder, const FontSpec& spec)
{
    const std::vector<int> codes = CharacterSet(spec.fullSet, *spec.icons);
    Raster raster;
    if (!Rasterise(library, fontFolder + "/" + spec.face, spec, codes, raster))
        return false;
    Layout layout = PlanCells(raster, spec);
    const int rows = int((codes.size() + kColumns - 1) / kColumns);
    Canvas sheet(layout.cellWidth * kColumns, layout.cellHeight * rows);
    for (size_t i = 0; i < codes.size(); ++i) {
        const int cx = int(i % kColumns) * layout.cellWidth, cy = int(i / kColumns) * layout.cellHeight;
        const Glyph& g = raster.glyphs[i];
        if (spec.icons->has(g.code) && spec.fullSet) {
            const int textHeight = raster.ascent + raster.descent;
            const bool letterCell = spec.icons->letterCells;
            Canvas icon(letterCell ? layout.pitch : layout.iconSize, letterCell ? textHeight : layout.iconSize);
            spec.icons->draw(icon, g.code);
            sheet.Draw(icon, cx, cy + (textHeight - icon.Height() + 1) / 2);
            continue;
        }
        // Letters above 127 advance by the pitch: most of what is left of it
        // goes after the letter, where it reads as spacing.
        const int shift = g.code >= 128 && layout.pitch > g.advance ? (layout.pitch - g.advance) / 3 : 0;
        sheet.Draw(StyledCell(g, raster, layout, spec, shift), cx, cy);
    }
    const std::string base = std::string("resources/images/fonts/") + spec.imageName;
    std::vector<uint8_t> definition;
    const std::string text = Definition(spec, layout, raster, codes);
    definition.assign(text.begin(), text.end());
    return SaveBmp(base + ".bmp", ToImage24(sheet, KeyMode::Alpha)) && SaveBmp(base + "_alpha.bmp", ToAlphaMap(sheet)) &&
           SaveBytesToFile(spec.definitionFile, definition);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvfonts <folder of the DejaVu fonts>\n");
        return 2;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "kvfonts: FreeType did not start\n");
        return 1;
    }
    bool ok = true;
    for (const FontSpec& spec : kFonts)
        ok = BuildFont(library, argv[1], spec) && ok;
    FT_Done_FreeType(library);
    return ok ? 0 : 1;
}
