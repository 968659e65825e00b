// kvtutorial: draws the pictures of the tutorial tips and the tutorial's
// pack picture, and writes the tips ("resources/entities/tutorials.ent")
// and the pictures' definitions, in the stage folder it runs in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Art.h"

namespace {

// The names are appended directly, so both folders need their trailing slash. The image path also
// goes into the sprite definitions, not just to the disk.
const std::string kImages = "resources/images/gui/tutorial/";
const std::string kEntities = "resources/entities/gui/tutorial/";

// Every picture is a strip this size, drawn over the tip box's dark panel.
constexpr int kWidth = 240, kHeight = 64;

// Placed by its centre, 60 wide and 14 high. With cy at 52 it covers 45 to 59 of the 64-pixel
// strip.
void Paddle(Canvas& c, float cx, float cy, Rgba team)
{
    BevelStyle style;
    style.radius = 5.0f;
    style.bevel = 2.5f;
    DrawBevelBox(c, cx - 30, cy - 7, cx + 30, cy + 7, team, style);
    FillBox(c, cx - 24, cy - 2, cx + 24, cy + 2, 2.0f, WithAlpha(Palette::White, 0.25f));
}

void Ball(Canvas& c, float cx, float cy, Rgba team)
{
    // The glow goes first so that the sphere covers its middle and just a halo shows.
    DrawGlow(c, cx, cy, 13, WithAlpha(team, 0.7f), 0.6f);
    DrawSphere(c, cx, cy, 7, team);
}

// Placed by its top left corner, unlike the paddle and the ball, and always 36 by 18. The hit
// count changes the frame: one hit has a thin bevel, two a deeper one, and three or more add a
// rivet in each corner.
void Brick(Canvas& c, float x, float y, Rgba colour, int hits)
{
    BevelStyle style;
    style.radius = 2.0f;
    style.bevel = hits > 1 ? 3.0f : 2.0f;
    DrawBevelBox(c, x, y, x + 36, y + 18, colour, style);
    if (hits > 2)
        for (float rx : {x + 4, x + 32})
            for (float ry : {y + 4, y + 14})
                FillCircle(c, rx, ry, 1.5f, Scaled(Palette::Steel, 1.3f));
}

// The head reaches 6 pixels beyond the end point, so leave room for it. In Serve the arrow from y
// 24 to y 6 has its tip at 0, the very edge of the strip, and its base corners at x 84 and 96.
void Arrow(Canvas& c, float ax, float ay, float bx, float by, Rgba colour)
{
    StrokeLine(c, ax, ay, bx, by, 3.0f, colour);
    const float dx = bx - ax, dy = by - ay;
    // The lower limit of 1 avoids a division by zero when both ends coincide. The direction is
    // then zero and the head shrinks to a point.
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
    const float ux = dx / length, uy = dy / length;
    FillPolygon(c, {{bx + ux * 6, by + uy * 6}, {bx - uy * 6, by + ux * 6}, {bx + uy * 6, by - ux * 6}}, colour);
}

// A mouse with its left button lit: "click".
void Mouse(Canvas& c, float cx, float cy)
{
    // The body reaches 18 pixels above and below the centre and the cable 28 above, so in a strip
    // 64 high cy has to lie between 28 and 46 to fit.
    FillBox(c, cx - 13, cy - 18, cx + 13, cy + 18, 12.0f, Scaled(Palette::Steel, 0.9f));
    FillBox(c, cx - 11, cy - 16, cx - 1, cy - 2, 6.0f, Palette::Gold);
    FillBox(c, cx + 1, cy - 16, cx + 11, cy - 2, 6.0f, Scaled(Palette::Steel, 0.6f));
    StrokeLine(c, cx, cy - 28, cx, cy - 18, 2.0f, Palette::Steel);
}

// Placed by its centre, 22 by 16. The corner radius of 7 is almost half the height, which makes
// the ends look round.
void Capsule(Canvas& c, float cx, float cy, Rgba colour)
{
    DrawGlow(c, cx, cy, 14, WithAlpha(colour, 0.6f), 0.5f);
    BevelStyle rim;
    rim.radius = 7.0f;
    rim.bevel = 2.5f;
    DrawBevelBox(c, cx - 11, cy - 8, cx + 11, cy + 8, colour, rim);
    FillCircle(c, cx, cy, 3.0f, Palette::White);
}

// The ball waits on the paddle; a click sends it up.
Canvas Serve()
{
    Canvas c(kWidth, kHeight);
    Paddle(c, 90, 52, Palette::Blue);
    // The ball's lower edge is at 43 and the paddle's top at 45, so it appears to rest there. Move
    // the two together.
    Ball(c, 90, 36, Palette::Blue);
    Arrow(c, 90, 24, 90, 6, Palette::Gold);
    Mouse(c, 180, 36);
    return c;
}

// A ball takes the colour of the paddle it touches.
Canvas Colours()
{
    // One ball shown twice, read from left to right: it arrives red, meets the blue paddle and
    // leaves blue.
    Canvas c(kWidth, kHeight);
    Paddle(c, 120, 52, Palette::Blue);
    Ball(c, 40, 14, Palette::Red);
    Arrow(c, 54, 20, 100, 36, Scaled(Palette::Steel, 1.2f));
    Arrow(c, 136, 34, 188, 16, Scaled(Palette::Steel, 1.2f));
    Ball(c, 204, 12, Palette::Blue);
    return c;
}

// A punch: the paddle jumps forward and the ball flies off fast.
Canvas Punch()
{
    Canvas c(kWidth, kHeight);
    // The paddle sits 8 pixels higher than in the serve picture. This leaves room below its edge
    // at 51 for the gold marks from 54 to 62.
    Paddle(c, 120, 44, Palette::Blue);
    for (float x : {96.0f, 110.0f, 130.0f, 144.0f})
        StrokeLine(c, x, 54, x, 62, 2.0f, WithAlpha(Palette::Gold, 0.8f));
    Ball(c, 150, 14, Palette::Blue);
    // Three streaks trail the ball, each 8 pixels further left, 2 lower and fainter: 0.6, 0.45 and
    // 0.3.
    for (float k : {0.0f, 1.0f, 2.0f})
        StrokeLine(c, 128 - 8 * k, 34 + 2 * k, 140 - 8 * k, 22 + 2 * k, 2.0f, WithAlpha(Palette::White, 0.6f - 0.15f * k));
    Mouse(c, 214, 36);
    return c;
}

// Bricks of one, two and three hits, and steel.
Canvas Bricks()
{
    Canvas c(kWidth, kHeight);
    Brick(c, 6, 22, Rgb(90, 190, 100), 1);
    Brick(c, 64, 22, Scaled(Rgb(90, 190, 100), 0.8f), 2);
    Brick(c, 122, 22, Rgb(150, 80, 200), 3);
    // Steel passes 3 to get the deep bevel and the rivets. It is no hit count here, as the tips
    // say that steel never breaks.
    Brick(c, 180, 22, Palette::Steel, 3);
    return c;
}

// The far end zone: a ball across its line is a goal.
Canvas Goal()
{
    Canvas c(kWidth, kHeight);
    // A red haze, strongest at the top edge and gone at y 24: opacity 0.55 at 0 and 0.275 at 12.
    // The clamp keeps it from going negative in the rows below.
    c.Paint([](float, float py) {
        const float t = std::max(0.0f, 1.0f - py / 24.0f);
        return WithAlpha(Palette::Red, 0.55f * t);
    });
    FillBox(c, 0, 22, kWidth, 25, 0, WithAlpha(Palette::Red, 0.95f));
    DrawGlow(c, 120, 22, 30, WithAlpha(Palette::Gold, 0.8f), 0.7f);
    // The ball covers 7 to 21, wholly beyond the line that starts at 22. The arrow's tip stops at
    // 26, just short of the line from below.
    Ball(c, 120, 14, Palette::Blue);
    Arrow(c, 120, 58, 120, 32, Palette::Gold);
    return c;
}

// A power-up falls from a brick toward the paddle.
Canvas PowerUp()
{
    Canvas c(kWidth, kHeight);
    Brick(c, 102, 2, Palette::Gold, 1);
    for (float y : {26.0f, 30.0f})
        FillCircle(c, 120, y, 1.5f, WithAlpha(Palette::White, 0.6f));
    Capsule(c, 120, 38, Rgb(80, 200, 220));
    Paddle(c, 120, 56, Palette::Blue);
    return c;
}

// A paddle with a gun firing up at the bricks.
Canvas Weapon()
{
    Canvas c(kWidth, kHeight);
    Brick(c, 60, 2, Palette::Red, 2);
    Brick(c, 144, 2, Palette::Red, 2);
    Paddle(c, 120, 56, Palette::Blue);
    // Drawn after the paddle and one pixel into it, 50 against the paddle's top at 49, so that the
    // gun looks mounted. It fires up the gap between the bricks, which end at x 96 and begin again
    // at 144.
    DrawMetal(c, 112, 36, 128, 50, 3.0f, Palette::Steel, 7);
    for (float y : {12.0f, 20.0f, 28.0f})
        StrokeLine(c, 120, y, 120, y + 4, 2.0f, Palette::Gold);
    DrawGlow(c, 120, 34, 8, Palette::Gold, 0.8f);
    return c;
}

// The tutorial's 22 x 22 tile beside the board-set lists: a gold
// mortarboard on a blue tile. The painter's edges are smooth at this size.
Canvas PackPicture()
{
    Canvas c(22, 22);
    BevelStyle style;
    style.radius = 3.0f;
    style.bevel = 2.0f;
    style.strength = 0.6f;
    DrawBevelBox(c, 0, 0, 22, 22, Scaled(Palette::Blue, 0.7f), style);
    FillPolygon(c, {{11, 4.5f}, {20, 8.5f}, {11, 12.5f}, {2, 8.5f}}, Palette::Gold);
    // Painted after the board in a darker gold, so the cap overlaps the board's lower half and
    // still stands out from it.
    FillBox(c, 6.5f, 10.5f, 15.5f, 16, 1.5f, Scaled(Palette::Gold, 0.8f));
    StrokeLine(c, 18, 9.2f, 18, 15.5f, 1.0f, Palette::White);
    return c;
}

// The small buttons of the tip box and the help box, lettered in the
// text font; three states. The tip box keeps 30 pixels under its text, so
// its OK button is 22 high.
Canvas SmallButton(const LabelFont& font, const std::string& label, int w, int h, int state)
{
    // State 0 is main, 1 is down and 2 is disabled, the order of kStates in WriteSmallButton.
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 6.0f;
    style.bevel = 2.5f;
    style.sunken = state == 1;
    DrawBevelBox(c, 0, 0, float(w), float(h), state == 2 ? Rgb(70, 74, 84) : Rgb(52, 72, 112), style);
    // The comparison adds one pixel to both coordinates when the button is down, so the label
    // moves with the sunken face. On an 80-wide button x is 40, or 41 when pressed.
    font.Draw(c, label, float(w / 2 + (state == 1)), (h - font.LineHeight()) / 2 + (state == 1), Palette::White);
    return c;
}

// Writes a picture and a sprite definition for each state, then the button that refers to those
// sprites by type. For "tutokbtn" these are tutokbtnmain, tutokbtndown and tutokbtndisabled.
bool WriteSmallButton(const LabelFont& font, const std::string& name, const std::string& label, int w, int h)
{
    static const char* const kStates[] = {"main", "down", "disabled"};
    // Runs in step with kStates and with the state number of SmallButton. Reordering one alone
    // would show the wrong face.
    static const char* const kKeys[] = {"MainImageEnt", "DownImageEnt", "DisabledImageEnt"};
    bool ok = true;
    std::string definition = "class button\ntype " + name + "\n";
    for (int s = 0; s < 3; ++s) {
        const std::string type = name + kStates[s];
        ok = SaveSprite(kImages + type, SmallButton(font, label, w, h, s)) && ok;
        ok = SaveText(kEntities + type + ".ent", SpriteDefinition(type, kImages + type)) && ok;
        definition += std::string(kKeys[s]) + " sprite," + type + "\n";
    }
    // These are paths that kvsounds writes, so renaming a sound there means changing it here too.
    definition += "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                  "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                  "ClickSound \"resources\\sounds\\gui\\click.wav\"\n";
    return SaveText(kEntities + name + ".ent", definition) && ok;
}

struct Picture {
    const char* name;
    std::function<Canvas()> draw;
};

// The tips in record order (record n is "Tip<n+1>"): the front end shows
// 0, 10, 11 and 15, board play the others as things happen for the first
// time. A picture is named by its sprite type.
struct Tip {
    // Written between double quotes without escaping, so a text must not contain a double quote.
    const char* text;
    // Must match a name in main's picture table, which nothing checks. It must not be null,
    // because SaveTips reads its first character.
    const char* picture;
};

// The position is the record number, so add new tips at the end: one inserted earlier would
// renumber all those after it.
const Tip kTips[] = {
    /* 0 */ {"Welcome to the tutorial! Your paddle is the blue one at the bottom. Move the mouse to steer it. "
             "A new ball waits on your paddle: aim, then left-click to release it.", "tutserve"},
    /* 1 */ {"A ball takes the colour of the last paddle it touched. Blue balls are yours: every brick they "
             "break scores for you.", "tutcolours"},
    /* 2 */ {"Keep the mouse moving: your paddle follows it left and right across the bottom of the board.", ""},
    /* 3 */ {"Your end zone is the strip behind your paddle. Keep the balls out of it.", ""},
    /* 4 */ {"Some bricks are hidden until a ball hits them. Keep an eye on the empty spaces!", ""},
    /* 5 */ {"Steel bricks never break. Use them to bounce your balls where you want them.", "tutbricks"},
    /* 6 */ {"A new ball sits on your paddle. Move to aim it, then left-click to send it off.", "tutserve"},
    /* 7 */ {"Goal! A ball that reaches the far end zone scores a goal for its colour. Guard your own end "
             "zone with your paddle.", "tutgoal"},
    /* 8 */ {"You let your own ball into your end zone. It scores nothing, and you have one ball less in play.",
             ""},
    /* 9 */ {"Only a few bricks are left. Breaking the last one ends the board and earns a bonus.", ""},
    /* 10 */ {"The board is over. The tally counts each player's points: bricks, goals, balls stopped and "
              "bonuses. The higher total wins the board. Click to go on.", ""},
    /* 11 */ {"Punching: press the left mouse button as a ball arrives and your paddle punches it back much "
              "faster. Two-hit bricks need a good punch.", "tutpunch"},
    /* 12 */ {"Score x2: every point you score counts twice while it lasts.", ""},
    /* 13 */ {"Score x5: every point you score counts five times while it lasts.", ""},
    /* 14 */ {"Lightning: hold the left mouse button to call bolts down on the bricks ahead of your paddle.", "tutweapon"},
    /* 15 */ {"Bricks take one, two or three hits; their frames show how strong they are. Steel never breaks. "
              "Send your balls through the gaps into the far end zone to score goals.", "tutbricks"},
    /* 16 */ {"Minigun: hold the left mouse button to fire at the bricks ahead of you.", "tutweapon"},
    /* 17 */ {"Flamer: hold the left mouse button to burn the bricks in front of your paddle.", "tutweapon"},
    /* 18 */ {"Swap Ball: your opponent's balls become yours, and yours theirs.", "tutpowerup"},
    /* 19 */ {"Destroy Ball: your opponent's balls explode.", "tutpowerup"},
    /* 20 */ {"Split Ball: each of your balls splits in two.", "tutpowerup"},
    /* 21 */ {"Catch Ball: your paddle pulls balls in and holds them. Aim, then click to launch.", "tutpowerup"},
    /* 22 */ {"Fireball: your ball burns straight through the bricks it touches. Catch the falling power-ups "
              "with your paddle to use them.", "tutpowerup"},
};

bool SaveTips()
{
    std::ostringstream out;
    out << "# The tutorial tips, by record (Tip<n> is record n - 1). Written by tools/kvtutorial.\n"
        << "NumTips " << std::size(kTips) << "\n";
    int n = 0;
    for (const Tip& tip : kTips) {
        // Counted up before use, so entry 0 is written as Tip1Text and Tip1Graphic.
        ++n;
        out << "Tip" << n << "Text \"" << tip.text << "\"\n";
        if (*tip.picture)
            out << "Tip" << n << "Graphic sprite," << tip.picture << "\n";
    }
    return SaveText("resources/entities/tutorials.ent", out.str());
}

} // namespace

int main()
{
    std::error_code error;
    // Folders that already exist are no error. Creating kEntities also creates its parent
    // resources/entities, where SaveTips puts the tips.
    for (const std::string& folder : {kImages, kEntities, std::string("resources/images/packs/")})
        std::filesystem::create_directories(folder, error);
    const Picture pictures[] = {{"tutserve", Serve},   {"tutcolours", Colours}, {"tutpunch", Punch},
                                {"tutbricks", Bricks}, {"tutgoal", Goal},       {"tutpowerup", PowerUp},
                                {"tutweapon", Weapon}};
    LabelFont text;
    // Checked before the first file is written, because the buttons need the font for their
    // labels.
    if (!text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvtutorial: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    bool ok = WriteSmallButton(text, "tutokbtn", "OK", 80, 22);
    ok = WriteSmallButton(text, "helpprevbtn", "< Prev", 100, 26) && ok;
    ok = WriteSmallButton(text, "helpnextbtn", "Next >", 100, 26) && ok;
    ok = WriteSmallButton(text, "helpclosebtn", "Close", 100, 26) && ok;
    for (const Picture& picture : pictures) {
        // One name serves as the image's base path, the definition's file name and the sprite type
        // that the tips refer to.
        const std::string base = kImages + picture.name;
        ok = SaveSprite(base, picture.draw()) && ok;
        ok = SaveText(kEntities + picture.name + ".ent", SpriteDefinition(picture.name, base)) && ok;
    }
    // The pack tile is saved as a plain opaque 24-bit bitmap, with no sprite definition beside it.
    ok = SaveBmp("resources/images/packs/tutorial.bmp", ToImage24(PackPicture(), KeyMode::Opaque)) && ok;
    ok = SaveTips() && ok;
    if (!ok)
        std::fprintf(stderr, "kvtutorial: some files could not be written\n");
    return ok ? 0 : 1;
}
