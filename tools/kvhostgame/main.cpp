// kvhostgame: the host-game box of the lobby, its scene "KLVHostGame" (the
// pack list, the carousel's well, the spectator slider, the Private and
// Public pair, Options, OK and Cancel) and its pictures, in the stage folder
// it runs in, after kvfonts.
#include <cstdio>
#include <string>
#include <vector>

#include "Select.h"

namespace {

const std::string kImages = "resources/images/gui/online/";
const std::string kEntities = "resources/entities/gui/online/";

constexpr int kBoxWidth = 460, kBoxHeight = 352;
// The dialog's client area starts this far from the box's corner; the
// layout below is given from the corner, as the scene draws its overlay.
constexpr int kClientX = 10, kClientY = 38;
// The thumbnails slide over 170 px from x 36 at y 128, 120 px high; the
// well leaves a rim of 5 around that.
constexpr int kWellX = 31, kWellY = 123, kWellWidth = 180, kWellHeight = 130;

// A sunken well, dark as the board seen through it.
Canvas Well(int w, int h)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 6.0f;
    style.bevel = 3.0f;
    style.sunken = true;
    style.outline = 0.8f;
    style.grain = 0.04f;
    DrawBevelBox(c, 0.0f, 0.0f, float(w), float(h), Rgb(10, 14, 24), style);
    return c;
}

bool WritePictures(const Fonts& fonts)
{
    bool ok = SaveSprite(kImages + "hgwell", Well(kWellWidth, kWellHeight));
    ok = SaveText(kEntities + "hgwell.ent", SpriteDefinition("hgwell", kImages + "hgwell")) && ok;
    const ButtonLook toggles[] = {
        {"hgpublictoggle", "Public", 90, 26, Rgb(110, 220, 140), false, "Anybody in the room may join"},
        {"hgprivatetoggle", "Private", 90, 26, Palette::Gold, false, "Only your friends may join"},
    };
    for (const ButtonLook& look : toggles)
        ok = WriteToggle(fonts, look) && ok;
    // Four blank characters lead each line; the scene draws the pack's
    // picture there, 24 px a row.
    return SaveText(kEntities + "hgpacklist.ent",
                    "# The host-game box's arena packs: three rows of 24 pixels.\n"
                    "class ListBox\ntype hgpacklist\nTextEnt text,ListLine\nListHeight 3\nListWidth 16\n"
                    "LineHeight 24\nWrap 0\nOutline 1\nBoxColor 96,136,190\nBoxLightColor 180,210,240\n"
                    "BoxShadowColor 30,46,74\nHighlightColor 255,184,40\nBackgroundColor 14,20,32,255\n"
                    "UpArrowEnt sprite,ListUpArrow\nDownArrowEnt sprite,ListDownArrow\n") &&
           ok;
}

std::string Label(const std::string& text) { return InlineText("sysfont", 3, "DefaultText \"" + text + "\"\n"); }

bool WriteScene()
{
    // Given from the box's corner; moved into the client area below.
    std::vector<Placement> placed{
        {"", "sprite,hgwell", kWellX, kWellY, 5},
        {"", Label("Game"), 342, 46, 10},
        {"", Label("Spectators"), 342, 112, 10},
        {"PackList", "ListBox,hgpacklist", 24, 38, 10},
        {"SetName", InlineText("sysfont", 3), 121, 265, 10},
        {"LeftBtn", "button,cpleftbtn", 22, 260, 10},
        {"RightBtn", "button,cprightbtn", 194, 260, 10},
        {"SpectatorTxt", InlineText("sysfont", 3, "WrapWidth 34\n"), 342, 134, 10},
        {"SpectatorSlider", "slider,VolumeSlider", 334, 196, 10},
        {"PrivateBtn", "togglebutton,hgprivatetoggle", 347, 66, 10},
        {"PublicBtn", "togglebutton,hgpublictoggle", 247, 66, 10},
        {"Options", "button,seloptionsbtn", 282, 256, 10},
        {"OK", "button,okbtn", 72, 304, 10},
        {"Cancel", "button,cancelbtn", 238, 304, 10},
    };
    for (Placement& p : placed) {
        p.x -= kClientX;
        p.y -= kClientY;
    }
    bool ok = SaveText(kEntities + "hostgame.ent",
                       "# The host-game box's scene. Written by tools/kvhostgame; change the tool, not this file.\n"
                       "class KLVHostGame\ntype hostgame\n" +
                           PlacementKeys(placed));
    return SaveText(kEntities + "hostgamebox.ent",
                    "# The lobby's Host: the arena, spectators, privacy and power-ups of a new game.\n"
                    "class ZQDialogScene\ntype hostgamebox\nFrameEnt ZQImageFrame,dialogframe\nWidth " +
                        std::to_string(kBoxWidth) + "\nHeight " + std::to_string(kBoxHeight) +
                        "\nTitle \"Host Game\"\nSceneEnt KLVHostGame,hostgame\n") &&
           ok;
}

} // namespace

int main()
{
    Fonts fonts;
    if (!fonts.title.Load("dialogtitle font.ent") || !fonts.text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvhostgame: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    const bool pictures = WritePictures(fonts);
    return WriteScene() && pictures ? 0 : 1;
}
