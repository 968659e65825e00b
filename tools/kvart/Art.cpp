/*
 * Turns the canvases and texts of the art tools into files for the pack, and reads a generated
 * font back to letter with it. Pictures are saved in pairs, colour in one file and opacity in a
 * second whose name ends in _alpha, and the sprite definitions refer to both by that rule.
 * LabelFont::Load fills the sheet, cell and advance tables that TextWidth and Draw use, so it must
 * succeed before either is called. Dialog placements are gathered first and written as a scene and
 * its box in one step. Failures come back as false.
 */
#include "Art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ByteOutput.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file; callers treat
// both as failure.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool ReadBmpFile(const std::string& path, ZQRawImage& image)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    if (bytes.empty())
        return false;
    ZQBuffer file;
    file.Allocate(int32_t(bytes.size()), 0);
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
    return image.ReadBmp(&file, 0);
}

// Undoes PackPath, so that an image named in a definition can be opened from the working folder.
std::string FromPackPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// Takes the path without its extension. SpriteDefinition must be given the same base, since it
// builds the two file names in the same way.
bool SaveSprite(const std::string& base, const Canvas& canvas, KeyMode mode)
{
    return SaveBmp(base + ".bmp", ToImage24(canvas, mode)) && SaveBmp(base + "_alpha.bmp", ToAlphaMap(canvas));
}

namespace {

// Both lists are filled in one pass, so a frame and its alpha map have the same index. The convert
// function decides the colour format; the alpha lists are made alike for every caller.
bool SaveFramesAs(const std::string& base, const std::vector<Canvas>& frames, ZQRawImage (*convert)(const Canvas&, KeyMode))
{
    std::vector<ZQRawImage> images, alphas;
    for (const Canvas& frame : frames) {
        images.push_back(convert(frame, KeyMode::Alpha));
        alphas.push_back(ToAlphaMap(frame));
    }
    return SaveImageList(base + ".img", std::move(images)) && SaveImageList(base + "_alpha.img", std::move(alphas));
}

} // namespace

bool SaveFrames(const std::string& base, const std::vector<Canvas>& frames)
{
    return SaveFramesAs(base, frames, ToImage15);
}

bool SaveFlippableFrames(const std::string& base, const std::vector<Canvas>& frames)
{
    return SaveFramesAs(base, frames, ToImage8);
}

bool SaveText(const std::string& path, const std::string& text)
{
    if (!SaveBytesToFile(path, std::vector<uint8_t>(text.begin(), text.end()))) {
        std::fprintf(stderr, "kvart: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Definitions read a backslash before n, r or t in a quoted name as an escape. A path such as
// gui/news would become gui\news and be misread, so no part after a slash may start with those
// letters.
std::string PackPath(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// An offset of zero is left out of the text.
std::string SpriteDefinition(const std::string& type, const std::string& base, int xOffset, int yOffset)
{
    std::string text = "class sprite\ntype " + type + "\nimage \"" + PackPath(base) + ".bmp\"\nalphaimage \"" +
                       PackPath(base) + "_alpha.bmp\"\ntransparent 1\n";
    if (xOffset)
        text += "xoffset " + std::to_string(xOffset) + "\n";
    if (yOffset)
        text += "yoffset " + std::to_string(yOffset) + "\n";
    return text;
}

// Fields are filled in as the definition is read, so after a false return the font may be half set
// and must not be used.
bool LabelFont::Load(const std::string& definitionPath)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(definitionPath);
    ZQDefinitionText text;
    if (bytes.empty() || !text.LoadFromMemory(bytes.data(), bytes.size()))
        return false;
    // A missing key gives an empty string here and 0 in readInt. The checks before the sheet is
    // built then reject a font without a cell size.
    auto readString = [&](const char* key) {
        std::string value;
        if (text.FindKey(key))
            text.ReadString(&value);
        return value;
    };
    auto readInt = [&](const char* key) {
        int32_t value = 0;
        if (text.FindKey(key))
            text.ReadInts(&value, 1);
        return value;
    };
    charWidth = readInt("charwidth");
    charHeight = readInt("charheight");
    const int pitch = charWidth + readInt("offsetx");
    // Each code starts with the common pitch; the FontWidth entries below replace it for single
    // characters.
    advance.fill(pitch);
    const std::string chars = readString("chars");
    // The position of a character in chars is its cell number on the sheet. The cast keeps codes
    // above 127 from becoming negative indices where char is signed.
    for (size_t i = 0; i < chars.size() && i < 256; ++i)
        cell[uint8_t(chars[i])] = int(i);
    const int overrides = readInt("numfontelements");
    for (int k = 1; k <= overrides; ++k) {
        int32_t character = 0, number = 0;
        // Just the low byte of the width is kept, so 300 would become 44.
        if (text.FindKey("FontWidth" + std::to_string(k)) && text.ReadCharInt(&character, &number))
            advance[size_t(std::min(character, 255))] = number & 0xFF;
    }
    ZQRawImage image, alpha;
    // The cell size is tested first, as the column count below divides by it.
    if (charWidth <= 0 || charHeight <= 0 || !ReadBmpFile(FromPackPath(readString("image")), image) ||
        !ReadBmpFile(FromPackPath(readString("alphaimage")), alpha) || image.BitsPerPixel() != 24)
        return false;
    // At least one column, because Draw divides by this number even when the sheet is narrower
    // than a cell.
    columns = std::max(1, image.Width() / charWidth);
    sheet = Canvas(image.Width(), image.Height());
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            // BMP stores blue, green, red, hence the reversed indices. The alpha map has one byte
            // per pixel, read directly as opacity: 51 gives 0.2.
            const uint8_t* p = image.Row(y) + size_t(x) * 3;
            sheet.At(x, y) = Rgba{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, alpha.Row(y)[x] / 255.0f};
        }
    return true;
}

int LabelFont::TextWidth(const std::string& text) const
{
    int width = 0;
    for (char c : text)
        width += advance[uint8_t(c)];
    return width;
}

// cx is the middle of the text and y the top of its cells. A text 45 pixels wide at cx 60 starts
// at 60 - 22 = 38.
void LabelFont::Draw(Canvas& canvas, const std::string& text, float cx, int y, Rgba tint, float opacity) const
{
    int penX = int(cx) - TextWidth(text) / 2;
    for (char ch : text) {
        const uint8_t code = uint8_t(ch);
        // Cells run row by row: with 16 columns, cell 35 lies in column 3 of row 2, counted from
        // 0.
        const int left = (cell[code] % columns) * charWidth, top = (cell[code] / columns) * charHeight;
        for (int gy = 0; gy < charHeight; ++gy)
            for (int gx = 0; gx < charWidth; ++gx) {
                Rgba p = sheet.At(left + gx, top + gy);
                // The tint multiplies the sheet's colour, so white leaves it unchanged. Codes from
                // 128 up keep their own colours.
                if (code < 128)
                    p = Rgba{p.r * tint.r, p.g * tint.g, p.b * tint.b, p.a};
                canvas.Blend(penX + gx, y + gy, p, opacity);
            }
        // The pen moves by the character's advance and not by the cell width, so neighbouring
        // cells may overlap.
        penX += advance[code];
    }
}

Canvas ButtonFace(float w, float h, Rgba base, bool sunken)
{
    Canvas c{int(w), int(h)};
    BevelStyle style;
    style.radius = 7.0f;
    style.bevel = 3.5f;
    style.sunken = sunken;
    style.grain = 0.06f;
    // A sunken face is also darkened to 78 percent, so that it differs from the raised one by more
    // than its bevel.
    DrawBevelBox(c, 0.0f, 0.0f, w, h, sunken ? Scaled(base, 0.78f) : base, style);
    return c;
}

// The highlight drawn over the face while the pointer rests on the button.
Canvas HighlightFrame(float w, float h)
{
    Canvas c{int(w), int(h)};
    const Rgba light = Rgb(150, 215, 255);
    c.Paint([&](float px, float py) {
        const float d = BoxDistance(px, py, w / 2, h / 2, w / 2, h / 2, 7.0f);
        // The distance is negative inside the box. The ring is the band from -2.7 to -0.5, about
        // two pixels wide and just within the edge.
        const float ring = Coverage(std::fabs(d + 1.6f) - 1.1f);
        // The glow fades inwards from 0.45 at the edge to about 0.17 at three pixels.
        const float inner = d < 0 ? std::exp(d / 3.0f) * 0.45f : 0.0f;
        // Takes the stronger of the two and not their sum, so the ring is not brightened by the
        // glow beneath it.
        return WithAlpha(light, std::max(ring, inner) * 0.95f);
    });
    return c;
}

// The closing brace follows extra directly, so extra must be empty or end with a line break.
std::string InlineText(const std::string& font, int justify, const std::string& extra)
{
    return "@{\nclass text\nFontEnt font," + font + "\nDefaultJustify " + std::to_string(justify) + "\n" + extra + "}";
}

// The box finds its scene through the class name and type in SceneEnt, so both files are built
// from the same arguments. type and box must differ, or the second file would replace the first.
bool DialogLayout::Save(const std::string& className, const std::string& type, const std::string& box, int w, int h,
                        const std::string& title) const
{
    const std::string scene = "# Written by tools/" + tool + "; change the tool, not this file.\nclass " + className +
                              "\ntype " + type + "\n" + PlacementKeys(placed);
    const std::string dialog = "# Written by tools/" + tool + ".\nclass ZQDialogScene\ntype " + box +
                               "\nFrameEnt ZQImageFrame,dialogframe\nWidth " + std::to_string(w) + "\nHeight " +
                               std::to_string(h) + "\nTitle \"" + title + "\"\nSceneEnt " + className + "," + type + "\n";
    return SaveText(entities + type + ".ent", scene) && SaveText(entities + box + ".ent", dialog);
}

// The count is written ahead of the entries, so the list is walked twice. An unnamed entry, one
// named OK and another unnamed one give a count of 2 and the keys GUIElement1Ent, OKEnt and
// GUIElement2Ent; named entries use up no number.
std::string PlacementKeys(const std::vector<Placement>& placed)
{
    std::ostringstream out;
    int numbered = 0;
    for (const Placement& p : placed)
        numbered += p.name.empty() ? 1 : 0;
    out << "NumGUIElements " << numbered << "\n";
    int index = 0;
    for (const Placement& p : placed) {
        // Numbered: GUIElement<n>Ent, GUIElement<n>Pos; named: <name>Ent, <name>EntPos.
        const std::string key = p.name.empty() ? "GUIElement" + std::to_string(++index) : p.name + "Ent";
        // A named key already ends in Ent, so the suffix is added for numbered ones alone.
        // Position and priority extend the key as it is: OKEntPos, but GUIElement1Pos.
        out << (p.name.empty() ? key + "Ent" : key) << " " << p.ref << "\n" << key << "Pos " << p.x << "," << p.y
            << "\n" << key << "Priority " << p.priority << "\n";
    }
    return out.str();
}
