#pragma once
// Shared pieces of kvart, the generator of the pack's pictures and their
// definitions. It runs in the pack's stage folder, after kvfonts, whose fonts
// it uses to letter buttons and banners.
#include <array>
#include <string>
#include <vector>

#include "Painter.h"

// Team colours and the metal and panel tones every picture draws from.
namespace Palette {
inline const Rgba Red = Rgb(225, 60, 50);
inline const Rgba Blue = Rgb(60, 125, 235);
inline const Rgba Gold = Rgb(240, 190, 60);
inline const Rgba Steel = Rgb(120, 135, 160);
inline const Rgba Panel = Rgb(38, 52, 82);
inline const Rgba Ink = Rgb(14, 16, 24);
inline const Rgba White = Rgb(250, 250, 250);
} // namespace Palette

// base.bmp with base_alpha.bmp beside it (base is relative to the stage).
bool SaveSprite(const std::string& base, const Canvas& canvas, KeyMode mode = KeyMode::Alpha);
// base.img (15-bit frames) with base_alpha.img (8-bit alpha maps).
bool SaveFrames(const std::string& base, const std::vector<Canvas>& frames);
// The same with 8-bit frames, for pictures that the game loads flipped or
// mirrored: the flags turn 8-bit frames as they turn the alpha maps, and
// leave 15-bit frames as they are.
bool SaveFlippableFrames(const std::string& base, const std::vector<Canvas>& frames);
bool SaveText(const std::string& path, const std::string& text);
// A stage path as definitions write it: '\' between folders.
std::string PackPath(const std::string& path);

// A button's face in its base colour, raised (or pressed in), and the lit
// frame drawn over it while the pointer rests on the button.
Canvas ButtonFace(float w, float h, Rgba base, bool sunken);
Canvas HighlightFrame(float w, float h);

// One placement of a scene definition: named, or numbered when name is empty.
struct Placement {
    std::string name;
    std::string ref;  // class,type or an inline definition "@{ ... }"
    int x, y, priority;
};
// The placement keys of a scene definition, the numbered ones counted first.
std::string PlacementKeys(const std::vector<Placement>& placed);

// A dialog box's scene, placed from the box's screen corner: the dialog
// frame's client area starts (10, 38) in. Save writes the scene and the
// "ZQDialogScene" box that shows it, both under entities.
struct DialogLayout {
    static constexpr int kClientX = 10, kClientY = 38;
    std::string tool;      // named in the files' first line
    std::string entities;  // the stage folder of both definitions
    std::vector<Placement> placed;

    void Named(const std::string& name, const std::string& ref, int x, int y, int priority = 10)
    {
        placed.push_back({name, ref, x - kClientX, y - kClientY, priority});
    }
    void Plain(const std::string& ref, int x, int y, int priority = 10) { Named("", ref, x, y, priority); }
    bool Save(const std::string& className, const std::string& type, const std::string& box, int w, int h,
              const std::string& title) const;
};
// An inline text element in a font with a justification (1 left, 2 right,
// 3 centred).
std::string InlineText(const std::string& font, int justify, const std::string& extra = "");

// A sprite definition of one still image with its alpha map.
std::string SpriteDefinition(const std::string& type, const std::string& base, int xOffset = 0, int yOffset = 0);

// A generated bitmap font, read back from its definition to letter pictures.
class LabelFont {
public:
    bool Load(const std::string& definitionPath);
    int TextWidth(const std::string& text) const;
    int LineHeight() const { return charHeight; }
    // Draws text centred on cx with its cell top at y; letters below 128
    // are multiplied by tint.
    void Draw(Canvas& canvas, const std::string& text, float cx, int y, Rgba tint, float opacity = 1.0f) const;

private:
    int charWidth = 0, charHeight = 0, columns = 1;
    std::array<int, 256> cell{};
    std::array<int, 256> advance{};
    Canvas sheet;
};

bool BuildGui(const LabelFont& title, const LabelFont& text);
bool BuildBoard();
bool BuildBackgrounds();
// The loading scene's picture, spinner and definition.
bool BuildLoadingScene(const LabelFont& title);
// The fire palette and the glow texture of the board's effect layers.
bool BuildEffectsArt();
// The weapons' halves, flames, casings, arc palette, fog and definitions.
bool BuildWeapons();
// The arena packs' pictures, resources/images/packs/pack<id>.bmp.
bool BuildPackPictures();
