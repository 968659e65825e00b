// The campaign screen. The left panel chooses the campaign, the player and
// the side and controls; the right one is the ladder of the six opponents,
// stage 1 at the bottom left, stage 6 at the top right. The cells' places
// are the ones the scene draws logos, paddles, scores and the highlight at.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "Campaign.h"

namespace {

// Draws the pictures of a screen and writes the text definitions that place them.
// BuildCampaignScene saves the canvases made by the drawing functions, then gathers the controls
// in one list of placements that becomes the scene's text. The backdrop holds the fixed art, and
// the live parts are placed over it by coordinates of their own. The ladder's row step of 112
// pixels is therefore repeated in CellOf and in the placement loop, and these must change
// together. BuildGauntletPicture stands apart and writes a single small picture.
const Rgba kNight = Rgb(16, 22, 38);
const Rgba kGold = Palette::Gold;

// A ladder cell: where the scene tests the pointer for opponent n.
struct Cell {
    int left, top, right, bottom;
};
// Counts n from 0, one less than the stage number, and fills the ladder two cells a row from the
// bottom up. n = 0 gives {327, 323, 468, 415}; n = 5 is column 1, row 2 and gives {491, 99, 632,
// 191}.
Cell CellOf(int n)
{
    const int column = n % 2, row = n / 2;
    return {327 + 164 * column, 323 - 112 * row, 468 + 164 * column, 415 - 112 * row};
}

// Draws a translucent dark copy one pixel right and down, then the ink over it. In the other order
// the shadow would darken the letters.
void Letter(Canvas& c, const LabelFont& font, const std::string& text, float cx, int y, Rgba ink)
{
    font.Draw(c, text, cx + 1, y + 1, Palette::Ink, 0.7f);
    font.Draw(c, text, cx, y, ink);
}

Canvas Backdrop(const CampaignFonts& fonts)
{
    Canvas c(640, 480);
    // The noise counts less towards the bottom: its factor 1 - y / 640 falls from 1 at the top to
    // 0.25 at y 480.
    c.Paint([&](float x, float y) {
        const float n = FractalNoise(x / 90.0f, y / 90.0f, 41, 3);
        return Mix(kNight, Rgb(34, 44, 70), 0.25f + 0.5f * n * (1.0f - y / 640.0f));
    });
    DrawGlowEllipse(c, 320, 30, 260, 40, WithAlpha(Palette::Blue, 0.35f));
    Letter(c, fonts.title, "C A M P A I G N", 320, 12, Palette::White);

    BevelStyle rim;
    rim.radius = 10.0f;
    rim.bevel = 4.0f;
    rim.grain = 0.06f;
    BevelStyle glass;
    glass.radius = 6.0f;
    glass.bevel = 2.5f;
    glass.sunken = true;
    glass.faceGradient = 0.25f;
    // The two panels.
    DrawBevelBox(c, 8, 50, 312, 430, Palette::Steel, rim);
    // Each panel is a steel box with a sunken dark box drawn over it 6 pixels further in, which
    // leaves the steel showing as a rim.
    DrawBevelBox(c, 14, 56, 306, 424, Palette::Panel, glass);
    DrawBevelBox(c, 316, 50, 634, 436, Palette::Steel, rim);
    DrawBevelBox(c, 322, 56, 628, 430, Palette::Panel, glass);

    // The left panel's captions.
    Letter(c, fonts.text, "Campaign", 160, 62, Rgb(200, 215, 240));
    // These two captions share the rows y 380 and 406 with the Red/Blue and Mouse/Keyboard texts
    // that BuildCampaignScene places.
    Letter(c, fonts.text, "Side", 50, 380, Rgb(200, 215, 240));
    Letter(c, fonts.text, "Controls", 50, 406, Rgb(200, 215, 240));
    // The pack list's well: three rows of 24 from y 84.
    BevelStyle well = glass;
    well.radius = 4.0f;
    // Three rows end at y 156, so 4 pixels of the well remain above and below them. ArenaPackList
    // is placed to fit, so move both together.
    DrawBevelBox(c, 66, 80, 300, 160, Rgb(14, 20, 32), well);

    // The ladder: a gold path from stage to stage, under the cells.
    for (int n = 0; n + 1 < 6; ++n) {
        const Cell a = CellOf(n), b = CellOf(n + 1);
        // The path joins the centres of the pointer cells: (397.5, 369) for stage 1, (561.5, 369)
        // for stage 2, then back left and up to (397.5, 257) for stage 3. The plates are drawn
        // over it later, so it shows mainly in the gaps, such as the 23 pixels between the
        // columns.
        const float ax = (a.left + a.right) / 2.0f, ay = (a.top + a.bottom) / 2.0f;
        const float bx = (b.left + b.right) / 2.0f, by = (b.top + b.bottom) / 2.0f;
        StrokeLine(c, ax, ay, bx, by, 6.0f, WithAlpha(Palette::Ink, 0.6f));
        StrokeLine(c, ax, ay, bx, by, 3.0f, WithAlpha(kGold, 0.8f));
    }
    for (int n = 0; n < 6; ++n) {
        const Cell cell = CellOf(n);
        BevelStyle plate;
        plate.radius = 8.0f;
        plate.bevel = 3.0f;
        plate.grain = 0.05f;
        plate.seed = uint32_t(7 + n);
        // The plate reaches below the pointer's cell: the stage's five-line
        // start text and the stage's name under the paddle need the room.
        const float top = float(cell.top - 4), bottom = float(cell.top + 106);
        // Red is mixed in by 0.08 a stage, from none on stage 1 to 0.4 on stage 6. The plate is
        // 110 pixels high against a row step of 112, so only 2 pixels part the rows; the lowest
        // plate ends at y 429, just inside the panel's 430.
        DrawBevelBox(c, float(cell.left), top, float(cell.right), bottom,
                     Mix(Palette::Steel, Palette::Red, 0.08f * float(n)), plate);
        DrawBevelBox(c, float(cell.left + 4), top + 4, float(cell.right - 4), bottom - 4, Rgb(22, 30, 48), glass);
        // The caption is centred on the logo, not on the cell: 338 + 219 * column is where the
        // stage's cross is placed, and 32 is half the cross's width. The centres are 370 and 589.
        const float logoCentre = 338.0f + 219.0f * float(n % 2) + 32.0f;
        Letter(c, fonts.text, "Stage " + std::to_string(n + 1), logoCentre, cell.top + 88, kGold);
    }
    return c;
}

// A gold cup on a dark base; frame f turns a glint across it.
Canvas TrophyFrame(int frame)
{
    Canvas c(32, 44);
    DrawGlow(c, 16, 16, 16, WithAlpha(kGold, 0.35f));
    const Rgba gold = Rgb(235, 185, 60);
    FillPolygon(c, {{5, 5}, {27, 5}, {24, 18}, {19, 24}, {13, 24}, {8, 18}}, gold);
    StrokeCircle(c, 5, 11, 4.5f, 2.2f, Scaled(gold, 0.85f));
    StrokeCircle(c, 27, 11, 4.5f, 2.2f, Scaled(gold, 0.85f));
    FillBox(c, 14, 24, 18, 32, 1.0f, Scaled(gold, 0.8f));
    BevelStyle base;
    base.radius = 2.0f;
    base.bevel = 1.5f;
    DrawBevelBox(c, 8, 32, 24, 42, Rgb(90, 60, 40), base);
    // Light from the top-left, and the glint sweeping over the cup.
    FillPolygon(c, {{8, 7}, {12, 7}, {12, 17}, {10, 17}}, WithAlpha(Rgb(255, 245, 200), 0.55f));
    // At y 14 the glint moves from x 4 in frame 0 to 30.4 in frame 11. Both lie outside the lit
    // span of 6 to 26, so the jump back to the first frame hardly shows. Another frame count needs
    // another step.
    const float glintX = 4.0f + 2.4f * float(frame);
    c.Paint([&](float x, float y) {
        const bool cup = y > 5 && y < 24 && x > 6 && x < 26;
        // This measures sideways from a slanted line that shifts half a pixel a row. The glint has
        // alpha 0.6 on the line and fades to nothing 1.8 pixels from it.
        const float d = std::fabs((x - glintX) + (y - 14) * 0.5f);
        return cup ? WithAlpha(Rgb(255, 255, 235), std::max(0.0f, 0.6f - d / 3.0f)) : Rgba{};
    });
    return c;
}

// A red cross over a beaten opponent's logo.
Canvas Cross()
{
    Canvas c(64, 64);
    // Each diagonal gets its shadow, red stroke and light edge before the next begins, so the
    // second arm lies over the first with its shadow between them.
    for (auto [ax, ay, bx, by] : {std::array<float, 4>{10, 10, 54, 54}, {54, 10, 10, 54}}) {
        StrokeLine(c, ax + 1, ay + 2, bx + 1, by + 2, 11.0f, WithAlpha(Palette::Ink, 0.55f));
        StrokeLine(c, ax, ay, bx, by, 9.0f, WithAlpha(Palette::Red, 0.85f));
        StrokeLine(c, ax - 1, ay - 1, bx - 1, by - 1, 2.5f, WithAlpha(Rgb(255, 170, 150), 0.6f));
    }
    return c;
}

// The lit frame round the logo and paddle of the stage to play.
Canvas StageHighlight()
{
    Canvas c(66, 90);
    c.Paint([&](float x, float y) {
        // d is negative inside the box. The ring is centred 2 pixels in from the edge, and the
        // glow falls from 0.5 at the edge to about 0.18 four pixels in. Taking the larger of the
        // two keeps them from adding up where they overlap.
        const float d = BoxDistance(x, y, 33, 45, 33, 45, 6.0f);
        const float ring = Coverage(std::fabs(d + 2.0f) - 1.6f);
        const float inner = d < 0 ? std::exp(d / 4.0f) * 0.5f : 0.0f;
        return WithAlpha(Rgb(255, 215, 90), std::max(ring, inner));
    });
    return c;
}

// The message box wraps at 56 characters: every line is shorter.
const char* const kHelp =
    "CAMPAIGN\r\n"
    "\r\n"
    "Beat six computer champions in a row, one a stage.\r\n"
    "Each stage is an arena of 25 boards: win the match\r\n"
    "to take its trophy and climb the ladder.\r\n"
    "\r\n"
    "Choose your player on the wheel and a campaign in\r\n"
    "the list, pick your side and controls, click Next.\r\n"
    "Options sets the power-ups of the campaign's matches.\r\n"
    "\r\n"
    "A match you quit waits for you: Next resumes it, at\r\n"
    "the cost of a life. Reset Match plays the stage anew;\r\n"
    "Reset Campaign starts again from stage 1.\r\n";

} // namespace

// The fonts must be loaded before this call, since the backdrop and the button labels are drawn
// with them. A failed write does not stop the rest; the result is true only if all of them
// succeeded.
bool BuildCampaignScene(const CampaignFonts& fonts)
{
    bool ok = SaveBmp(kCampaignImages + "backdrop.bmp", ToImage24(Backdrop(fonts), KeyMode::Opaque));
    std::vector<Canvas> trophy;
    for (int f = 0; f < 12; ++f)
        trophy.push_back(TrophyFrame(f));
    ok = SaveFrames(kCampaignImages + "smalltrophy", trophy) && ok;
    // Twelve frames at a rate of 10 take 1.2 seconds, which the cycle time of 1200 matches. A
    // change to the number of frames above has to be carried into this text.
    ok = SaveText(kCampaignEntities + "smalltrophy.ent",
                  "# Twelve frames: each trophy starts at a random one of the first ten.\n"
                  "class animsprite\ntype SmallTrophy\nimage \"" + PackPath(kCampaignImages) + "smalltrophy.img\"\n"
                  "alphaimage \"" + PackPath(kCampaignImages) + "smalltrophy_alpha.img\"\ntransparent 1\n"
                  "FrameRate 10\nAnimCycleTime 1200\n") && ok;
    ok = SaveSprite(kCampaignImages + "x", Cross()) && ok;
    ok = SaveText(kCampaignEntities + "x.ent", SpriteDefinition("X", kCampaignImages + "x")) && ok;
    ok = SaveSprite(kCampaignImages + "highlight", StageHighlight()) && ok;
    ok = SaveText(kCampaignEntities + "highlight.ent", SpriteDefinition("Highlight", kCampaignImages + "highlight")) && ok;
    // The widths fit the x positions given further down, with 8 pixels between neighbours: Back
    // ends at 8 + 90 = 98 and Help starts at 106, and so on until Next ends at 632, 8 short of the
    // screen's edge. A wider button means moving those after it.
    const struct {
        const char* type;
        const char* label;
        int width;
    } buttons[] = {{"campbackbtn", "Back", 90},          {"camphelpbtn", "Help", 90},
                   {"campoptionsbtn", "Options", 90},    {"campnextbtn", "Next", 90},
                   {"campcreatebtn", "Create", 88},      {"campeditbtn", "Edit", 88},
                   {"campdeletebtn", "Delete", 88},      {"campresetmatchbtn", "Reset Match", 104},
                   {"campresetcampaignbtn", "Reset Campaign", 120}};
    for (const auto& button : buttons)
        ok = WriteCampaignButton(fonts.text, button.type, button.label, button.width, 30) && ok;
    ok = SaveText("resources/help/Campaign.help", kHelp) && ok;

    const std::string backdrop = "@{\nclass sprite\nimage \"" + PackPath(kCampaignImages) + "backdrop.bmp\"\n}";
    // Named entries are the ones the scene can look up; fixed pictures and texts have an empty
    // name. The last number runs from -10 for the opaque backdrop to 610 for the highlight, larger
    // for what belongs on top.
    std::vector<Placement> placed{
        {"", backdrop, 0, 0, -10},
        {"", InlineText("sysfont", 1, "DefaultText \"Red\"\n"), 118, 380, 20},
        {"", InlineText("sysfont", 1, "DefaultText \"Blue\"\n"), 226, 380, 20},
        {"", InlineText("sysfont", 1, "DefaultText \"Mouse\"\n"), 118, 406, 20},
        {"", InlineText("sysfont", 1, "DefaultText \"Keyboard\"\n"), 226, 406, 20},
        {"PlayerSelectTitle", InlineText("sysfont", 3), 160, 170, 20},
        {"PlayerSelect", "imagewheel,PlayerWheel", 160, 230, 10},
        {"PlayerSlider", "slider,VolumeSlider", 160, 292, 10},
        {"PlayerName", InlineText("dialogtitlefont", 3), 160, 304, 20},
        {"ArenaPackList", "@{\nclass ListBox\nTextEnt text,ListLine\nListHeight 3\nListWidth 15\nLineHeight 24\n"
                          "Wrap 0\nOutline 1\nBoxColor 96,136,190\nBoxLightColor 180,210,240\nBoxShadowColor 30,46,74\n"
                          "HighlightColor 255,184,40\nBackgroundColor 14,20,32,255\n"
                          "UpArrowEnt sprite,ListUpArrow\nDownArrowEnt sprite,ListDownArrow\n}",
         100, 84, 10},
        {"CreateBtn", "button,campcreatebtn", 20, 338, 10},
        {"EditBtn", "button,campeditbtn", 116, 338, 10},
        {"DeleteBtn", "button,campdeletebtn", 212, 338, 10},
        {"RedToggleBtn", "togglebutton,checkbox", 90, 376, 10},
        {"BlueToggleBtn", "togglebutton,checkbox", 198, 376, 10},
        {"MouseToggleBtn", "togglebutton,checkbox", 90, 402, 10},
        {"KeyboardToggleBtn", "togglebutton,checkbox", 198, 402, 10},
        // The commands along the bottom, the score over the ladder.
        {"BackBtn", "button,campbackbtn", 8, 442, 10},
        {"HelpBtn", "button,camphelpbtn", 106, 442, 10},
        {"OptionsBtn", "button,campoptionsbtn", 204, 442, 10},
        {"ResetMatchBtn", "button,campresetmatchbtn", 302, 442, 10},
        {"ResetCampaignBtn", "button,campresetcampaignbtn", 414, 442, 10},
        {"NextBtn", "button,campnextbtn", 542, 442, 10},
        {"CampaignScore", InlineText("sysfont", 3), 475, 62, 20},
    };
    // The two columns mirror each other, with logos on the outer sides and trophies and scores on
    // the inner, hence steps of 219 and 91 instead of the cells' 164. For n = 3 (column 1, row 1)
    // this gives SmallTrophy4 at 509, 218, StageScore4 at 525, 223 and X4 at 557, 213.
    for (int n = 0; n < 6; ++n) {
        const std::string number = std::to_string(n + 1);
        const int column = n % 2, row = n / 2;
        placed.push_back({"SmallTrophy" + number, "animsprite,SmallTrophy", 418 + 91 * column, 330 - 112 * row, 30});
        placed.push_back({"StageScore" + number, InlineText("sysfont", 3, "WrapWidth 12\n"), 434 + 91 * column,
                          335 - 112 * row, 30});
        placed.push_back({"X" + number, "sprite,X", 338 + 219 * column, 325 - 112 * row, 600});
    }
    // Starts on stage 1, one pixel left of and above X1, because the frame is 66 wide and the
    // cross 64.
    placed.push_back({"Highlight", "sprite,Highlight", 337, 324, 610});

    // Opponents 1 .. 6 in the order of their difficulty.
    static const char* const kOpponents[] = {
        "891D6B1E-3439-4F42-BC7A-23EC4CC46A84", "128C332C-42FE-4C80-BCCB-A2671F4534C8",
        "1666156E-3764-4DA9-84B0-5E3EC891BB76", "74F812C5-5A13-467A-84A4-DAC2017BDBEC",
        "1958338E-F855-44E2-8824-D44B7880BE9F", "E21BCF74-9D65-4126-8426-845CEE14316D"};
    std::ostringstream out;
    out << "# The campaign screen. Written by tools/kvcampaign; change the tool, not this file.\n"
           "class KLVCampaignScene\ntype KLVCampaignScene\n"
           "CursorEnt animsprite,cursor\nCursorEntPos 320,240\nCursorMoveTimeOut 0\n"
           "ToolTipTextEnt @{\nclass text\nFontEnt font,sysfont\nWrapWidth 40\n}\n";
    // The position in the table alone decides the stage an opponent gets, so reordering the ids
    // reorders the ladder.
    for (int n = 0; n < 6; ++n)
        out << "Opponent" << n + 1 << "ID \"" << kOpponents[n] << "\"\n";
    out << PlacementKeys(placed);
    return SaveText(kCampaignEntities + "KLVCampaignScene.ent", out.str()) && ok;
}

namespace {

// The Gauntlet's picture: a steel gauntlet's fist on a red tile, drawn at
// four times the size and reduced like the other packs' pictures.
Canvas GauntletPicture()
{
    Canvas big(88, 88);
    BevelStyle tile;
    tile.radius = 14.0f;
    tile.bevel = 8.0f;
    DrawBevelBox(big, 0, 0, 88, 88, Rgb(150, 40, 40), tile);
    DrawGlow(big, 44, 44, 40, WithAlpha(Palette::Gold, 0.35f));
    const Rgba steel = Rgb(190, 198, 214);
    BevelStyle plate;
    plate.radius = 6.0f;
    plate.bevel = 4.0f;
    DrawBevelBox(big, 26, 50, 62, 76, Scaled(steel, 0.8f), plate);  // the cuff
    DrawBevelBox(big, 22, 22, 66, 54, steel, plate);                 // the fist
    // The centres lie on the fist's top edge, so half of each knuckle stands above it. They are
    // 10.5 apart with a radius of 6, so neighbours overlap slightly.
    for (int k = 0; k < 4; ++k)
        DrawSphere(big, 28.0f + 10.5f * float(k), 22.0f, 6.0f, steel, 30.0f);  // the knuckles
    StrokeLine(big, 30, 38, 58, 38, 2.0f, WithAlpha(Palette::Ink, 0.5f));
    Canvas small(22, 22);
    small.Paint([&](float x, float y) {
        Rgba sum{};
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                // Subtracting 0.5 turns a pixel's centre into its index, which picks a 4 by 4
                // block: x = 3.5 reads columns 12 to 15, and the last, 21.5, ends at 87.
                const Rgba& p = big.At(int(x - 0.5f) * 4 + i, int(y - 0.5f) * 4 + j);
                // Colour is weighted by alpha so that clear samples at the rounded corners do not
                // darken the edge. Eight opaque samples of red 150 and eight clear ones sum to 75
                // at alpha 0.5, and the division below restores 150.
                sum.r += p.r * p.a / 16;
                sum.g += p.g * p.a / 16;
                sum.b += p.b * p.a / 16;
                sum.a += p.a / 16;
            }
        // A fully clear block keeps its zeros, as dividing by its alpha would give NaN.
        if (sum.a > 0)
            sum.r /= sum.a, sum.g /= sum.a, sum.b /= sum.a;
        return sum;
    });
    return small;
}

} // namespace

bool BuildGauntletPicture()
{
    return SaveBmp("resources/images/packs/pack6.bmp", ToImage24(GauntletPicture(), KeyMode::Opaque));
}
