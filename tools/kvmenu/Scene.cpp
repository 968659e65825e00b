// The main menu's buttons, title plate and scene definition. The layout keeps
// the middle (x 175 .. 450) free for the emblem, the description and the
// credits roll: play modes on the left, the other buttons on the right.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "Menu.h"

namespace {

// Draws the menu's buttons and title plate and writes the definitions that tie them into one
// scene. BuildMenuScene holds the button tables; WriteButton takes one entry, has ButtonFace draw
// it in three states and writes a button definition naming those sprites. The scene then lists the
// buttons, emblems and texts with positions and priorities. The pieces are joined by type names
// alone, so a name changed in one place must change wherever it is written out.
struct ButtonSize {
    float w, h;
};
constexpr ButtonSize kModeButton{180, 38};
constexpr ButtonSize kSideButton{160, 32};

const Rgba kPlate = Rgb(52, 72, 112);

// The lit frame drawn over a button while the pointer rests on it.
Canvas Highlight(ButtonSize size)
{
    Canvas c{int(size.w), int(size.h)};
    const Rgba light = Rgb(150, 215, 255);
    c.Paint([&](float px, float py) {
        // Negative inside the box. The corner radius of 8 matches the one in ButtonFace, so the
        // frame follows the plate's corners.
        const float d = BoxDistance(px, py, size.w / 2, size.h / 2, size.w / 2, size.h / 2, 8.0f);
        // A band from 0.5 to 2.7 pixels inside the edge; the softer glow below falls from 0.4 at
        // the edge to about 0.15 four pixels in. Taking the larger of the two keeps their alphas
        // from adding up.
        const float ring = Coverage(std::fabs(d + 1.6f) - 1.1f);
        const float inner = d < 0 ? std::exp(d / 4.0f) * 0.4f : 0.0f;
        return WithAlpha(light, std::max(ring, inner) * 0.95f);
    });
    return c;
}

// A steel plate with a coloured gem on its left and the label centred in the
// rest of it.
Canvas ButtonFace(const LabelFont& font, ButtonSize size, const std::string& label, Rgba accent, int state)
{
    // State numbers follow the order of kStates in WriteButton: 0 is the normal face.
    const bool down = state == 1, disabled = state == 2;
    Canvas c{int(size.w), int(size.h)};
    BevelStyle style;
    style.radius = 8.0f;
    style.bevel = 3.5f;
    style.sunken = down;
    style.grain = 0.05f;
    const Rgba base = disabled ? Rgb(70, 74, 84) : down ? Scaled(kPlate, 0.8f) : kPlate;
    DrawBevelBox(c, 0, 0, size.w, size.h, base, style);
    const float gemX = 17.0f, gemY = size.h / 2;
    FillCircle(c, gemX, gemY, 8.0f, Palette::Ink);
    DrawSphere(c, gemX, gemY, 6.5f, disabled ? Rgb(110, 112, 120) : accent, 35.0f);
    const int offset = down ? 1 : 0;
    const Rgba ink = disabled ? Rgb(160, 162, 170) : down ? Rgb(255, 236, 190) : Rgb(255, 255, 255);
    // The gem takes the left 34 pixels (2 × 17), so on a button 180 wide the label is centred at
    // (180 + 34) / 2 = 107 rather than 90. When the button is down, offset moves the text one
    // pixel right and down.
    const float centre = (size.w + 2 * gemX) / 2;
    font.Draw(c, label, centre + offset + 1, int(size.h - font.LineHeight()) / 2 + offset + 1, Palette::Ink, 0.6f);
    font.Draw(c, label, centre + offset, int(size.h - font.LineHeight()) / 2 + offset, ink, disabled ? 0.75f : 1.0f);
    return c;
}

// type is the stem of the sprite and file names: "menugobtn" gives "menugobtnmain",
// "menugobtndown" and "menugobtndisabled". A null tooltip leaves the tooltip keys out of the
// definition.
struct Button {
    const char* type;
    const char* label;
    Rgba accent;
    ButtonSize size;
    const char* tooltip;
};

bool WriteButton(const LabelFont& font, const Button& button, const std::string& highlight)
{
    static const char* const kStates[] = {"main", "down", "disabled"};
    bool ok = true;
    for (int state = 0; state < 3; ++state) {
        const std::string type = std::string(button.type) + kStates[state];
        const std::string file = kMenuImages + "buttons/" + type;
        // The save comes before && ok, so the remaining files are still written after a failure.
        ok = SaveSprite(file, ButtonFace(font, button.size, button.label, button.accent, state)) && ok;
        ok = SaveText(kMenuEntities + "buttons/" + type + ".ent", SpriteDefinition(type, file)) && ok;
    }
    std::string definition = "class button\ntype " + std::string(button.type) + "\n";
    for (auto [key, state] : {std::pair{"MainImageEnt", "main"}, {"DownImageEnt", "down"}, {"DisabledImageEnt", "disabled"}})
        definition += std::string(key) + " sprite," + button.type + state + "\n";
    definition += "HighlightImageEnt sprite," + highlight + "\n"
                  "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                  "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                  "ClickSound \"resources\\sounds\\gui\\click.wav\"\n"
                  "HighlightAsFrame 1\n";
    // The side buttons stand at the right edge: their tips open to the left.
    if (button.tooltip)
        definition += "tooltip \"" + std::string(button.tooltip) + "\"\ntooltippos -150,28\n";
    return SaveText(kMenuEntities + "buttons/" + button.type + ".ent", definition) && ok;
}

// The title: the word on a brushed plate between the two teams' balls.
Canvas TitlePlate(const LabelFont& font)
{
    Canvas c(300, 64);
    DrawGlow(c, 150, 32, 140, WithAlpha(Palette::Blue, 0.45f));
    DrawMetal(c, 22, 8, 278, 56, 14.0f, Rgb(74, 92, 132), 5);
    BevelStyle plate;
    plate.radius = 14.0f;
    plate.bevel = 5.0f;
    // Drawn over the metal at alpha 0.55 so that the brushing shows through the bevel.
    DrawBevelBox(c, 22, 8, 278, 56, Rgba{0.36f, 0.46f, 0.64f, 0.55f}, plate);
    font.Draw(c, "K O L V A N E", 151, 33 - font.LineHeight() / 2, Palette::Ink, 0.7f);
    font.Draw(c, "K O L V A N E", 150, 32 - font.LineHeight() / 2, Rgb(255, 255, 255));
    // The balls are centred on the plate's ends (x 22 and 278) and drawn after it, so they overlap
    // it; a glow goes under its ball.
    DrawGlow(c, 22, 32, 18, WithAlpha(Palette::Red, 0.8f));
    DrawSphere(c, 22, 32, 10, Palette::Red);
    DrawGlow(c, 278, 32, 18, WithAlpha(Palette::Blue, 0.8f));
    DrawSphere(c, 278, 32, 10, Palette::Blue);
    return c;
}

} // namespace

bool BuildMenuScene(const LabelFont& title)
{
    const Button modes[] = {
        {"menututorialbtn", "Tutorial", Rgb(110, 220, 140), kModeButton, nullptr},
        {"menugobtn", "Quick Start", Palette::Gold, kModeButton, nullptr},
        {"menuarcadebtn", "Arcade", Palette::Red, kModeButton, nullptr},
        {"menucampaignbtn", "Campaign", Rgb(180, 110, 240), kModeButton, nullptr},
        {"menuonlinebtn", "Online", Palette::Blue, kModeButton, nullptr},
    };
    const Button others[] = {
        {"menuoptionsbtn", "Options", Palette::Steel, kSideButton, "Sound, screen and network settings"},
        {"menucreditsbtn", "Credits", Palette::Gold, kSideButton, "Who made Kolvane"},
        {"menuwebbtn", "Web Site", Rgb(90, 200, 230), kSideButton, "Visit the Kolvane web site"},
        {"menuquitbtn", "Quit", Palette::Red, kSideButton, "Leave the game"},
    };
    bool ok = true;
    // A highlight is drawn at the size of its button group, so the sizes here must stay the same
    // as in the tables above.
    for (auto [type, size] : {std::pair{"menumodehighlight", kModeButton}, {"menusidehighlight", kSideButton}}) {
        const std::string file = kMenuImages + "buttons/" + type;
        ok = SaveSprite(file, Highlight(size)) && ok;
        ok = SaveText(kMenuEntities + "buttons/" + type + ".ent", SpriteDefinition(type, file)) && ok;
    }
    for (const Button& button : modes)
        ok = WriteButton(title, button, "menumodehighlight") && ok;
    for (const Button& button : others)
        ok = WriteButton(title, button, "menusidehighlight") && ok;
    ok = SaveSprite(kMenuImages + "title", TitlePlate(title)) && ok;
    ok = SaveText(kMenuEntities + "menutitle.ent", SpriteDefinition("menutitle", kMenuImages + "title")) && ok;

    // Overlay priorities (500 and above) draw over the background match.
    std::vector<Placement> placed{
        {"", "@{\nclass sprite\nimage \"resources\\\\images\\\\backgrounds\\\\steelhall.bmp\"\n}", 0, 0, -10},
        {"", "sprite,menutitle", 170, 8, 510},
    };
    // Matched to modes by index, so reordering either list alone would give a button another one's
    // name.
    const char* modeNames[] = {"TutorialBtn", "GoBtn", "ArcadeBtn", "CampaignBtn", "OnlineBtn"};
    for (int k = 0; k < 5; ++k)
        placed.push_back({modeNames[k], std::string("button,") + modes[k].type, 12, 116 + k * 50, 520});
    const char* otherNames[] = {"OptionsBtn", "CreditsBtn", "WebBtn", "QuitBtn"};
    // Side buttons are 32 high against 38, so starting at 119 instead of 116 puts both columns on
    // the same centre lines (135, 185 and so on). Quit gets 50 more and lands at y 319, level with
    // the fifth mode button.
    for (int k = 0; k < 4; ++k)
        placed.push_back({otherNames[k], std::string("button,") + others[k].type, 466, 119 + k * 50 + (k == 3 ? 50 : 0), 520});
    const char* emblemNames[] = {"DefaultSpin", "TutorialSpin", "BattleSpin", "CampaignSpin", "OnlineSpin"};
    // These must be the types BuildEmblems writes. The five share one position and priority.
    const char* emblemTypes[] = {"menuballemblem", "menubookemblem", "menubattleemblem", "menubanneremblem", "menuglobeemblem"};
    for (int k = 0; k < 5; ++k)
        placed.push_back({emblemNames[k], std::string("spinningsprite,") + emblemTypes[k], 318, 204, 530});
    placed.push_back({"ModeText", InlineText("sysfont", 3, "WrapWidth 30\n"), 318, 296, 540});
    placed.push_back({"TextTop", InlineText("dialogtitlefont", 3), 320, 80, 550});
    placed.push_back({"TextBottom", InlineText("sysfont", 3), 320, 405, 550});
    placed.push_back({"VersionTxt", InlineText("sysfont", 2), 630, 458, 540});

    std::ostringstream out;
    out << "# The main menu. Written by tools/kvmenu; change the tool, not this file.\n"
           "class KLVMenuScene\ntype KLVMenuScene\n"
           "CursorEnt animsprite,cursor\nCursorEntPos 320,240\nCursorMoveTimeOut 0\n"
           "ToolTipTextEnt @{\nclass text\nFontEnt font,sysfont\n}\n"
           "CreditsBodyFont font,sysfont\n"
           "TutorialDesc \"Learn the game in a guided match against the computer, with tips along the way.\"\n"
           "GoDesc \"Jump straight back in: your last match, players and arena, with one click.\"\n"
           "BattleDesc \"Pick two players and an arena pack and play for the high score.\"\n"
           "CampaignDesc \"Take on six computer champions, one arena pack after another.\"\n"
           "OnlineDesc \"Meet other players in a game room: chat, host a match or watch one.\"\n";
    out << PlacementKeys(placed);
    // An earlier failed write doesn't stop the scene file from being saved, but it does make the
    // result false.
    return SaveText(kMenuEntities + "KLVMenuScene.ent", out.str()) && ok;
}
