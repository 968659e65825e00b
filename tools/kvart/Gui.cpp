// The GUI's pictures: the cursor, the button skin in its states, toggles and
// the sprites the toolkit's scenes show.
#include <cmath>

#include "Art.h"

namespace {

// Both folders end in a slash because file names are appended to them directly.
const std::string kImages = "resources/images/gui/";
const std::string kEntities = "resources/entities/gui/";

// WriteButton compares against this width to decide which highlight a button uses, so the shared
// highlight must be drawn at the same size.
constexpr int kButtonWidth = 150, kButtonHeight = 32;
const Rgba kButtonBase = Rgb(62, 88, 138);

// A cursor frame: the arrow, the arrow with an hourglass, or a pointing hand;
// the hot spot of every frame is at (2, 1).
Canvas CursorFrame(int kind)
{
    Canvas c(24, 24);
    // The hand shares nothing with the arrow below, so it is finished and returned here. Its parts
    // are painted back to front: shadow, finger, then the palm over the finger's lower end, and
    // last the two lines that part the folded fingers.
    if (kind == 2) {
        // The finger points up at the hot spot.
        FillBox(c, 4.0f, 9.0f, 17.0f, 22.0f, 4.0f, Rgba{0, 0, 0, 0.35f});
        FillBox(c, 0.5f, 0.5f, 5.5f, 14.0f, 2.5f, Palette::Ink);
        FillBox(c, 1.5f, 1.5f, 4.5f, 13.0f, 1.5f, Rgb(250, 236, 210));
        FillBox(c, 0.5f, 7.0f, 15.5f, 20.5f, 4.0f, Palette::Ink);
        FillGradientBox(c, 1.5f, 8.0f, 14.5f, 19.5f, 3.5f, Rgb(255, 244, 222), Rgb(222, 190, 150));
        for (float x : {6.5f, 10.0f})
            StrokeLine(c, x, 9.0f, x, 12.0f, 0.8f, Rgb(160, 120, 90));
        return c;
    }
    // The first point is the tip and lies exactly on the hot spot. The points run in order round
    // the shape, since the outline below joins each one to the next.
    const std::vector<std::pair<float, float>> arrow{{2, 1}, {2, 18}, {6.2f, 14}, {9.2f, 21}, {12, 19.8f}, {9.2f, 13.4f}, {14.5f, 13.4f}};
    std::vector<std::pair<float, float>> shadow;
    for (auto [x, y] : arrow)
        shadow.push_back({x + 1.5f, y + 1.5f});
    FillPolygon(c, shadow, Rgba{0, 0, 0, 0.4f});
    // A dark outline along every edge, then the lit body inside it.
    FillPolygon(c, arrow, Palette::Ink);
    // The modulo joins the last of the seven points back to the first; without it the edge leading
    // up to the tip would get no stroke.
    for (size_t i = 0; i < arrow.size(); ++i) {
        const auto [ax, ay] = arrow[i];
        const auto [bx, by] = arrow[(i + 1) % arrow.size()];
        StrokeLine(c, ax, ay, bx, by, 1.6f, Palette::Ink);
    }
    // The body is the arrow shrunk to 86 percent about its tip and moved inwards, which leaves the
    // ink showing as a border. The tip (2, 1) goes to (2.9, 2.6), and the lower left corner (2,
    // 18) to (2.9, 17.22).
    std::vector<std::pair<float, float>> body;
    for (auto [x, y] : arrow)
        body.push_back({2.9f + (x - 2) * 0.86f, 2.6f + (y - 1) * 0.86f});
    FillPolygon(c, body, Rgb(250, 250, 250));
    FillPolygon(c, {{3.2f, 4}, {3.2f, 15.5f}, {6.0f, 12.8f}}, Rgb(214, 226, 245));
    // The hourglass goes on last, over the arrow's tail, and starts at x 12 and y 8 so the tip and
    // the hot spot stay visible.
    if (kind == 1) {
        FillBox(c, 12.0f, 8.0f, 23.5f, 23.5f, 2.0f, Palette::Ink);
        FillPolygon(c, {{13.5f, 9.5f}, {22, 9.5f}, {18.5f, 15.7f}, {22, 22}, {13.5f, 22}, {17, 15.7f}}, Palette::Gold);
        FillPolygon(c, {{15, 21}, {20.5f, 21}, {17.75f, 17.5f}}, Rgb(150, 95, 20));
    }
    return c;
}

struct ButtonLook {
    std::string name;  // type name prefix and file base
    std::string label; // empty: a blank skin
};

// Writes a picture and a sprite definition for each of the three states, then the button
// definition that refers to those sprites by type name. Each save stands to the left of "&& ok",
// so a failure is remembered but the remaining files are still attempted.
bool WriteButton(const LabelFont& font, const ButtonLook& look, float w, float h)
{
    const std::string base = kImages + "buttons/" + look.name;
    // The suffix ends both the picture's file name and the sprite's type name, and the button
    // definition below spells out the same three suffixes, so they must change together.
    struct State {
        const char* suffix;
        bool sunken;
        Rgba base;
        Rgba ink;
        float inkOpacity;
    };
    const State states[] = {
        {"main", false, kButtonBase, Rgb(255, 255, 255), 1.0f},
        {"down", true, kButtonBase, Rgb(255, 236, 190), 1.0f},
        {"disabled", false, Rgb(78, 82, 92), Rgb(170, 172, 180), 0.7f},
    };
    bool ok = true;
    for (const State& state : states) {
        Canvas face = ButtonFace(w, h, state.base, state.sunken);
        if (!look.label.empty()) {
            // The label moves one pixel right and down with the sunken face, so it seems to be
            // pressed in along with it.
            const int offset = state.sunken ? 1 : 0;
            font.Draw(face, look.label, w / 2 + offset, int(h - font.LineHeight()) / 2 + offset, state.ink, state.inkOpacity);
        }
        // The picture's name has an underscore but the type name has none: for "okbtn" the main
        // state is the picture okbtn_main and the type okbtnmain.
        const std::string file = base + "_" + state.suffix;
        ok = SaveSprite(file, face) && ok;
        ok = SaveText(kEntities + "buttons/" + look.name + state.suffix + ".ent", SpriteDefinition(look.name + state.suffix, file)) && ok;
    }
    // Buttons of the standard width share one highlight. A button of another width refers to its
    // own, such as "okbtnhighlight", which is not written here, so the caller has to make it with
    // WriteHighlight. Only the width is compared, not the height.
    const std::string highlight = w == kButtonWidth ? "buttonhighlight" : look.name + "highlight";
    const std::string definition = "class button\ntype " + look.name + "\n" +
                                   "MainImageEnt sprite," + look.name + "main\n" +
                                   "DownImageEnt sprite," + look.name + "down\n" +
                                   "HighlightImageEnt sprite," + highlight + "\n" +
                                   "DisabledImageEnt sprite," + look.name + "disabled\n" +
                                   "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                                   "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                                   "ClickSound \"resources\\sounds\\gui\\click.wav\"\n"
                                   "HighlightAsFrame 1\n";
    return SaveText(kEntities + "buttons/" + look.name + ".ent", definition) && ok;
}

// Unlike the button states, the definition is skipped when the picture cannot be saved.
bool WriteHighlight(const std::string& type, float w, float h)
{
    const std::string file = kImages + "buttons/" + type;
    return SaveSprite(file, HighlightFrame(w, h)) && SaveText(kEntities + "buttons/" + type + ".ent", SpriteDefinition(type, file));
}

// A check box: a sunken well inside a light steel rim, so that it shows on
// dark panels when off, with a lit tick when on.
Canvas CheckFace(bool on, bool pressed)
{
    Canvas c(24, 24);
    BevelStyle rim;
    rim.radius = 5.0f;
    rim.bevel = 1.5f;
    rim.outline = 0.7f;
    DrawBevelBox(c, 0, 0, 24, 24, Rgb(170, 190, 220), rim);
    BevelStyle well;
    well.radius = 3.0f;
    well.bevel = 2.0f;
    well.sunken = true;
    DrawBevelBox(c, 3, 3, 21, 21, pressed ? Rgb(40, 56, 90) : Rgb(30, 42, 70), well);
    if (on) {
        // The tick's shadow is drawn first, about a pixel to the right and down and slightly
        // wider, so the green strokes cover most of it and leave a dark edge.
        StrokeLine(c, 6.0f, 12.5f, 10.0f, 17.0f, 3.2f, Rgba{0, 0, 0, 0.5f});
        StrokeLine(c, 10.0f, 17.0f, 19.0f, 7.0f, 3.2f, Rgba{0, 0, 0, 0.5f});
        StrokeLine(c, 5.0f, 11.5f, 9.5f, 16.0f, 3.0f, Rgb(110, 230, 120));
        StrokeLine(c, 9.5f, 16.0f, 18.5f, 6.0f, 3.0f, Rgb(110, 230, 120));
    }
    return c;
}

// Makes four sprites, checkoffmain, checkoffdown, checkonmain and checkondown, then a button for
// each of off and on, and last the toggle that lists the two buttons. All of them share one
// highlight of the same 24 x 24 size as the box.
bool WriteCheckBox()
{
    bool ok = WriteHighlight("checkhighlight", 24, 24);
    for (bool on : {false, true}) {
        const std::string name = on ? "checkon" : "checkoff";
        for (bool pressed : {false, true}) {
            const std::string type = name + (pressed ? "down" : "main");
            const std::string file = kImages + "buttons/" + type;
            ok = SaveSprite(file, CheckFace(on, pressed)) && ok;
            ok = SaveText(kEntities + "buttons/" + type + ".ent", SpriteDefinition(type, file)) && ok;
        }
        ok = SaveText(kEntities + "buttons/" + name + ".ent",
                      "class button\ntype " + name + "\nMainImageEnt sprite," + name + "main\nDownImageEnt sprite," + name +
                          "down\nHighlightImageEnt sprite,checkhighlight\n"
                          "ClickSound \"resources\\sounds\\gui\\click.wav\"\n"
                          "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n") && ok;
    }
    return SaveText(kEntities + "checkbox.ent", "class togglebutton\ntype checkbox\nNumStates 2\nButton1Ent button,checkoff\nButton2Ent button,checkon\n") && ok;
}

// A dark glass panel with a bevelled steel rim.
Canvas PanelPicture(float w, float h)
{
    Canvas c{int(w), int(h)};
    BevelStyle rim;
    rim.radius = 10.0f;
    rim.bevel = 5.0f;
    rim.grain = 0.08f;
    DrawBevelBox(c, 0, 0, w, h, Palette::Steel, rim);
    BevelStyle glass;
    glass.radius = 6.0f;
    glass.bevel = 3.0f;
    glass.sunken = true;
    glass.faceGradient = 0.3f;
    DrawBevelBox(c, 7, 7, w - 7, h - 7, Palette::Panel, glass);
    return c;
}

Canvas LogoPicture(const LabelFont& font)
{
    Canvas c(320, 64);
    // Elliptical, so that the halo has faded out before the picture's edges.
    DrawGlowEllipse(c, 160, 32, 158, 31, WithAlpha(Palette::Blue, 0.5f));
    BevelStyle plate;
    plate.radius = 12.0f;
    plate.bevel = 5.0f;
    DrawMetal(c, 20, 10, 300, 54, 12.0f, Rgb(70, 90, 130), 7);
    // The plate's colour is only 55 percent opaque, so the metal drawn just before it shows
    // through. Both use the same rectangle and corner radius and need to be kept in step.
    DrawBevelBox(c, 20, 10, 300, 54, Rgba{0.35f, 0.45f, 0.62f, 0.55f}, plate);
    font.Draw(c, "K O L V A N E", 160, 32 - font.LineHeight() / 2, Rgb(255, 255, 255));
    DrawSphere(c, 40, 32, 9, Palette::Red);
    DrawSphere(c, 280, 32, 9, Palette::Blue);
    return c;
}

// An energy orb with three sparks circling it: one frame of eight.
Canvas OrbFrame(int frame)
{
    Canvas c(48, 48);
    DrawGlow(c, 24, 24, 24, WithAlpha(Rgb(90, 170, 255), 0.8f));
    DrawSphere(c, 24, 24, 10, Rgb(80, 150, 255), 30.0f);
    for (int k = 0; k < 3; ++k) {
        // The angle is in turns until the last factor: an eighth of a turn for each frame and a
        // third between sparks. Frame 2 with spark 1 gives 0.25 + 0.333, or 210 degrees. A ninth
        // frame would equal the first, so the cycle repeats without a jump.
        const float a = (frame / 8.0f + k / 3.0f) * 6.28318f;
        // The ring is 16 wide but only 7 high, so the circle looks tilted. With a glow of 6, the
        // sparks reach at most 22 pixels from the centre and stay inside the 48 pixel frame.
        const float x = 24 + std::cos(a) * 16, y = 24 + std::sin(a) * 7;
        DrawGlow(c, x, y, 6, Rgb(220, 240, 255));
        FillCircle(c, x, y, 1.6f, Rgb(255, 255, 255));
    }
    return c;
}

// A seamless tile of riveted steel plates for the scrolling sprite.
Canvas PlateTile()
{
    Canvas c(64, 64);
    for (int py = 0; py < 2; ++py)
        for (int px = 0; px < 2; ++px) {
            // Two plates of 32 pixels fill the 64 pixel tile each way, and every plate lies wholly
            // inside it, so no plate is cut at a seam. The seed runs from 3 to 6, giving each
            // plate its own grain.
            BevelStyle style;
            style.radius = 2.0f;
            style.bevel = 2.5f;
            style.grain = 0.2f;
            style.seed = uint32_t(3 + px + 2 * py);
            style.outline = 0.4f;
            DrawBevelBox(c, px * 32.0f, py * 32.0f, px * 32.0f + 32, py * 32.0f + 32, Rgb(88, 98, 118), style);
            // The rivets sit 5 pixels from the plate's edges on all sides, so their spacing
            // carries on evenly from one tile to the next.
            for (auto [rx, ry] : {std::pair{5.0f, 5.0f}, {27.0f, 5.0f}, {5.0f, 27.0f}, {27.0f, 27.0f}})
                DrawSphere(c, px * 32 + rx, py * 32 + ry, 1.8f, Rgb(170, 178, 195), 20.0f);
        }
    return c;
}

// A card: a bevelled frame round a team's ball.
Canvas CardFace(Rgba team)
{
    Canvas c(64, 80);
    BevelStyle frame;
    frame.radius = 8.0f;
    frame.bevel = 4.0f;
    DrawBevelBox(c, 0, 0, 64, 80, Scaled(team, 0.55f), frame);
    BevelStyle inner;
    inner.radius = 5.0f;
    inner.sunken = true;
    DrawBevelBox(c, 6, 6, 58, 74, Rgb(20, 26, 40), inner);
    // The glow's radius of 26 reaches from x 6 to 58, exactly the width of the inner well, so it
    // does not spill onto the frame.
    DrawGlow(c, 32, 40, 26, WithAlpha(team, 0.7f));
    DrawSphere(c, 32, 40, 13, team);
    return c;
}

bool WriteTestSprites(const LabelFont& title)
{
    bool ok = true;
    ok = SaveSprite(kImages + "panel", PanelPicture(320, 200)) && ok;
    ok = SaveText(kEntities + "panel.ent", SpriteDefinition("guipanel", kImages + "panel")) && ok;
    ok = SaveSprite(kImages + "logo", LogoPicture(title)) && ok;
    ok = SaveText(kEntities + "logo.ent", SpriteDefinition("kolvanelogo", kImages + "logo")) && ok;

    // The definition's timing follows from the frame count: 8 frames at 12 a second last 667
    // milliseconds. Changing the number of frames means changing AnimCycleTime and the divisor in
    // OrbFrame too.
    std::vector<Canvas> orb;
    for (int f = 0; f < 8; ++f)
        orb.push_back(OrbFrame(f));
    ok = SaveFrames(kImages + "orb", orb) && ok;
    ok = SaveText(kEntities + "orb.ent", "class animsprite\ntype testorb\nimage \"" + PackPath(kImages) + "orb.img\"\n"
                  "alphaimage \"" + PackPath(kImages) + "orb_alpha.img\"\ntransparent 1\nFrameRate 12\nAnimCycleTime 667\n") && ok;

    ok = SaveBmp(kImages + "plates.bmp", ToImage24(PlateTile(), KeyMode::Opaque)) && ok;
    // The box of 192 x 64 is three tile widths by one tile height.
    ok = SaveText(kEntities + "plates.ent", "class scrollingsprite\ntype testscroll\nimage \"" + PackPath(kImages) +
                  "plates.bmp\"\nBoxWidth 192\nBoxHeight 64\nHorizScrollSpeed 24\nVertScrollSpeed 8\n") && ok;

    // Both sides come from CardFace, so they have the same size and outline and differ only in the
    // team colour.
    ok = SaveBmp(kImages + "card_front.bmp", ToImage24(CardFace(Palette::Red), KeyMode::Half)) && ok;
    ok = SaveBmp(kImages + "card_back.bmp", ToImage24(CardFace(Palette::Blue), KeyMode::Half)) && ok;
    ok = SaveText(kEntities + "card.ent", "class spinningsprite\ntype testcard\nimage \"" + PackPath(kImages) +
                  "card_front.bmp\"\nbackimage \"" + PackPath(kImages) + "card_back.bmp\"\nhflipback 1\ntransparent 1\nspeed 1.0\n") && ok;
    return ok;
}

} // namespace

bool BuildGui(const LabelFont& title, const LabelFont& text)
{
    (void)text;
    // The position in this list is the frame number, so the order must match the one stated in the
    // cursor's definition: arrow, busy, hand.
    std::vector<Canvas> cursor;
    for (int kind = 0; kind < 3; ++kind)
        cursor.push_back(CursorFrame(kind));
    bool ok = SaveFrames(kImages + "cursor", cursor);
    // The offsets are the hot spot negated, (-2, -1), which brings that pixel of the image onto
    // the pointer's position. If the hot spot in CursorFrame moves, these have to follow.
    ok = SaveText(kEntities + "cursor.ent", "# Frames: 0 arrow, 1 busy, 2 pointing hand; the hot spot is the image's (2, 1).\n"
                  "class animsprite\ntype cursor\nimage \"" + PackPath(kImages) + "cursor.img\"\nalphaimage \"" +
                  PackPath(kImages) + "cursor_alpha.img\"\nxoffset -2\nyoffset -1\ntransparent 1\nFrameRate 0\n") && ok;

    // Written once here, since every button in the list below has the standard width and refers to
    // this type.
    ok = WriteHighlight("buttonhighlight", kButtonWidth, kButtonHeight) && ok;
    // The first entry is the type name that other definitions use and the second is just the text
    // drawn on the face. The difficulty toggle below refers to easybtn, midbtn and hardbtn, so
    // renaming one of them here means changing it there as well.
    const ButtonLook looks[] = {{"blankbtn", ""}, {"okbtn", "OK"}, {"cancelbtn", "Cancel"}, {"backbtn", "Back"},
                                {"playbtn", "Play"}, {"optionsbtn", "Options"}, {"quitbtn", "Quit"},
                                {"easybtn", "Easy"}, {"midbtn", "Normal"}, {"hardbtn", "Hard"}};
    for (const ButtonLook& look : looks)
        ok = WriteButton(title, look, kButtonWidth, kButtonHeight) && ok;
    ok = SaveText(kEntities + "difficulty.ent", "class togglebutton\ntype difficultytoggle\nNumStates 3\n"
                  "Button1Ent button,easybtn\nButton2Ent button,midbtn\nButton3Ent button,hardbtn\n") && ok;
    ok = WriteCheckBox() && ok;
    return WriteTestSprites(title) && ok;
}
