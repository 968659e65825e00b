// kvingame: draws the in-game scene's banners, bars, sirens, power-up icons
// and buttons and writes the scene definition "KLVLocalGameScene", the
// loading tips and the quick-chat lines, in the stage folder it runs in.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "Art.h"

namespace {

const std::string kImages = "resources/images/gui/";
const std::string kGameImages = "resources/images/gui/ingame/";
const std::string kEntities = "resources/entities/gui/ingame/";

const Rgba kTeam[2] = {Palette::Red, Palette::Blue};
const char* const kTeamName[2] = {"red", "blue"};

// A 640 x 15 bar behind the HUD: a dark panel with the team's colour
// glowing along its inner edge.
Canvas InfoBar(int colour, bool forBottom)
{
    Canvas c(640, 15);
    c.Paint([&](float px, float py) {
        const float edge = forBottom ? py : 15.0f - py;
        const float glow = std::exp(-edge / 3.0f);
        Rgba base = Mix(Palette::Panel, kTeam[colour], 0.25f + 0.55f * glow);
        const float shade = 0.85f + 0.15f * std::sin(px * 0.05f);
        return Scaled(base, shade);
    });
    return c;
}

// 480 x 15: the announcement ribbon, fading out to the right.
Canvas AnnouncementBanner(int colour)
{
    Canvas c(480, 15);
    c.Paint([&](float px, float py) {
        const float fade = px > 400 ? (480 - px) / 80.0f : 1.0f;
        const float rim = (py < 1.5f || py > 13.5f) ? 1.0f : 0.0f;
        Rgba base = Mix(Scaled(kTeam[colour], 0.6f), Palette::Gold, rim * 0.7f);
        return WithAlpha(base, 0.9f * fade);
    });
    return c;
}

// 520 x 80: the intro banner, a team flag with a round socket for the
// player's logo: at the right end for the top row, at the left for the
// bottom one. Red comes in at the top and blue at the bottom; a member who
// sees the board turned round gets each colour in the other row, and the
// turned banners.
Canvas IntroBanner(int colour, bool turned)
{
    Canvas c(520, 80);
    const float socket = (colour == 0) != turned ? 480.0f : 40.0f;
    BevelStyle style;
    style.radius = 10.0f;
    style.bevel = 4.0f;
    DrawBevelBox(c, 0, 12, 520, 68, Scaled(kTeam[colour], 0.85f), style);
    FillBox(c, 0, 12, 520, 16, 0, WithAlpha(Palette::Gold, 0.8f));
    FillBox(c, 0, 64, 520, 68, 0, WithAlpha(Palette::Gold, 0.8f));
    FillCircle(c, socket, 40, 38, Palette::Ink);
    StrokeCircle(c, socket, 40, 37, 3, Palette::Gold);
    return c;
}

// The result bar behind a player's column on the round's end: 80 wide, and
// tall enough to stand from its highest top (y 62) to the screen's foot.
Canvas VertBanner(int colour)
{
    Canvas c(80, 420);
    BevelStyle style;
    style.radius = 10.0f;
    style.bevel = 4.0f;
    FillGradientBox(c, 0, 0, 80, 420, 10.0f, Scaled(kTeam[colour], 0.75f), Scaled(kTeam[colour], 0.35f));
    DrawBevelBox(c, 0, 0, 80, 14, Scaled(kTeam[colour], 0.9f), style);
    FillBox(c, 6, 12, 74, 14, 0, WithAlpha(Palette::Gold, 0.9f));
    return c;
}

Canvas CircleLogo();

// The round's plate, behind the verdict: a dark panel with a gold rim. Its
// front carries the round emblem; it turns half over to its plain back, on
// which the verdict appears.
Canvas ResultPlate(bool front)
{
    Canvas c(272, 190);
    BevelStyle style;
    style.radius = 14.0f;
    style.bevel = 5.0f;
    DrawBevelBox(c, 0, 0, 272, 190, Mix(Palette::Ink, Palette::Panel, 0.7f), style);
    FillBox(c, 8, 8, 264, 182, 10.0f, Mix(Palette::Ink, Palette::Panel, 0.45f));
    FillBox(c, 8, 8, 264, 10, 0, WithAlpha(Palette::Gold, 0.8f));
    FillBox(c, 8, 180, 264, 182, 0, WithAlpha(Palette::Gold, 0.8f));
    if (front) {
        Canvas emblem = CircleLogo();
        c.Draw(emblem, 136 - 32, 95 - 32);
        StrokeCircle(c, 136, 95, 44, 3, WithAlpha(Palette::Gold, 0.7f));
    }
    return c;
}

// 36 x 36: the free life flying off, a golden ball with a white plus.
Canvas FreeLifeIcon()
{
    Canvas c(36, 36);
    DrawGlow(c, 18, 18, 17, Palette::Gold, 0.6f);
    DrawSphere(c, 18, 18, 12, Palette::Gold);
    FillBox(c, 16, 10, 20, 26, 1, Palette::White);
    FillBox(c, 10, 16, 26, 20, 1, Palette::White);
    return c;
}

// A yo-yo on its string, the result screen's toy: a click on it goes on
// like a click anywhere.
Canvas YoYo(int state)
{
    Canvas c(36, 48);
    const float drop = state == 1 ? 4.0f : 0.0f;
    StrokeLine(c, 18, 0, 18, 20 + drop, 1.5f, Palette::White);
    const Rgba body = state == 2 ? Palette::Steel : Palette::Red;
    FillCircle(c, 18, 30 + drop, 15, Scaled(body, 0.6f));
    FillCircle(c, 18, 30 + drop, 12, body);
    FillCircle(c, 18, 30 + drop, 4, Palette::Gold);
    return c;
}

// 64 x 64: the game's round emblem, a shield with crossed paddles.
Canvas CircleLogo()
{
    Canvas c(64, 64);
    FillCircle(c, 32, 32, 31, Palette::Ink);
    DrawMetal(c, 3, 3, 61, 61, 29.0f, Palette::Steel, 7);
    FillCircle(c, 32, 32, 22, Palette::Panel);
    StrokeLine(c, 18, 18, 46, 46, 6, Palette::Red);
    StrokeLine(c, 46, 18, 18, 46, 6, Palette::Blue);
    DrawSphere(c, 32, 32, 7, Palette::Gold);
    StrokeCircle(c, 32, 32, 30, 2, Palette::Gold);
    return c;
}

// Additive frames: a turning beacon whose beam sweeps across the frame.
std::vector<Canvas> SirenFrames()
{
    std::vector<Canvas> frames;
    constexpr int kFrames = 6;
    for (int f = 0; f < kFrames; ++f) {
        Canvas c(64, 48);
        const float angle = float(f) / kFrames * 6.2831853f;
        c.Paint([&](float px, float py) {
            const float dx = px - 16.0f, dy = py - 40.0f;
            const float r = std::sqrt(dx * dx + dy * dy) + 0.001f;
            const float beam = std::pow(std::max(0.0f, std::cos(std::atan2(dy, dx) - angle)), 8.0f);
            const float core = std::exp(-r / 6.0f);
            const float v = std::min(1.0f, core + beam * std::exp(-r / 30.0f) * 0.8f);
            return Rgba{v, v * 0.85f, v * 0.6f, v > 0.02f ? 1.0f : 0.0f};
        });
        frames.push_back(c);
    }
    return frames;
}

// Six 12 x 11 symbols: minigun, fireball, flamer, catch, score x2, score x5.
std::vector<Canvas> PowerUpIcons(const LabelFont& font)
{
    std::vector<Canvas> icons;
    for (int i = 0; i < 6; ++i) {
        Canvas c(12, 11);
        FillBox(c, 0, 0, 12, 11, 2, Palette::Ink);
        switch (i) {
        case 0: for (int k = 0; k < 3; ++k) StrokeLine(c, 2, 3 + 2.5f * k, 10, 3 + 2.5f * k, 1.2f, Palette::Steel); break;
        case 1: DrawSphere(c, 6, 5.5f, 4, Rgb(250, 120, 30)); break;
        case 2: FillPolygon(c, {{2, 9}, {6, 1}, {10, 9}}, Rgb(250, 170, 40)); break;
        case 3: StrokeCircle(c, 6, 5.5f, 3.5f, 1.5f, Rgb(110, 220, 140)); break;
        default: font.Draw(c, i == 4 ? "2" : "5", 6, -3, Palette::Gold); break;
        }
        icons.push_back(c);
    }
    return icons;
}

// The power-up bar: a line under its icon (the rows above are clear).
Canvas PowerUpBar()
{
    Canvas c(12, 13);
    FillBox(c, 0, 11, 12, 13, 0, Palette::Gold);
    return c;
}

// 40 x 64: the round winner's cup, centred over its column (x + 20).
Canvas Trophy()
{
    Canvas c(40, 64);
    FillPolygon(c, {{7, 4}, {33, 4}, {28, 30}, {12, 30}}, Palette::Gold);
    FillPolygon(c, {{10, 6}, {15, 6}, {16, 26}, {13, 26}}, Mix(Palette::Gold, Palette::White, 0.5f));
    StrokeCircle(c, 7, 13, 5, 2.5f, Palette::Gold);
    StrokeCircle(c, 33, 13, 5, 2.5f, Palette::Gold);
    FillBox(c, 17, 30, 23, 48, 0, Scaled(Palette::Gold, 0.8f));
    FillBox(c, 9, 48, 31, 58, 3, Scaled(Palette::Gold, 0.7f));
    return c;
}

constexpr int kButtonWidth = 112;

Canvas Button(const LabelFont& font, const std::string& label, int state)
{
    Canvas c(kButtonWidth, 32);
    BevelStyle style;
    style.radius = 8.0f;
    style.bevel = 3.5f;
    style.sunken = state == 1;
    DrawBevelBox(c, 0, 0, kButtonWidth, 32, state == 2 ? Rgb(70, 74, 84) : Rgb(52, 72, 112), style);
    font.Draw(c, label, kButtonWidth / 2 + (state == 1), int(32 - font.LineHeight()) / 2 + (state == 1),
              state == 2 ? Rgb(150, 154, 164) : Palette::White);
    return c;
}

bool WriteSprite(const std::string& type, const std::string& base, const Canvas& canvas)
{
    return SaveSprite(base, canvas) && SaveText(kEntities + type + ".ent", SpriteDefinition(type, base));
}

// A button of three states; label null draws the yo-yo instead.
bool WriteButton(const LabelFont& font, const std::string& type, const char* label)
{
    static const char* const kStates[] = {"main", "down", "disabled"};
    bool ok = true;
    std::string definition = "class button\ntype " + type + "\n";
    for (int s = 0; s < 3; ++s) {
        const Canvas picture = label ? Button(font, label, s) : YoYo(s);
        if (label && font.TextWidth(label) > kButtonWidth - 12)
            std::fprintf(stderr, "kvingame: \"%s\" (%d px) is wider than its button\n", label, font.TextWidth(label));
        ok = WriteSprite(type + kStates[s], kGameImages + type + kStates[s], picture) && ok;
        definition += std::string(s == 0 ? "MainImageEnt" : s == 1 ? "DownImageEnt" : "DisabledImageEnt") +
                      " sprite," + type + kStates[s] + "\n";
    }
    definition += "ClickSound \"resources\\sounds\\gui\\click.wav\"\n";
    return SaveText(kEntities + type + ".ent", definition) && ok;
}

struct Placement {
    std::string name;
    std::string ref;
    int x, y, priority;
};

std::string Text(const std::string& font, int justify, const std::string& extra = "")
{
    return "@{\nclass text\nFontEnt font," + font + "\nDefaultJustify " + std::to_string(justify) + "\n" + extra + "}";
}

std::string Sprite(const std::string& type) { return "sprite," + type; }

// Six rows of 11 px in the lobby's small status face, as wide as the chat's
// backdrop: the system font's 20 px rows would leave room for three.
std::string ChatHistoryList()
{
    // No scroll arrows: the mouse steers the paddle, and the newest line
    // is always the one shown last.
    return "@{\nclass ListBox\nTextEnt text,LobbyStatusLine\nListHeight 6\nListWidth 34\nLineHeight 11\nWrap 1\n"
           "Outline 0\nBoxColor 96,136,190\nBoxLightColor 180,210,240\nBoxShadowColor 30,46,74\n"
           "HighlightColor 255,184,40\nBackgroundColor 0,0,0,0\n}";
}

std::string Siren(const std::string& flips)
{
    return "@{\nclass KLVSiren\nimage \"" + PackPath(kGameImages) + "siren.img\"\nFrameRate 12\n" + flips + "}";
}

// The buttons are lettered in the bold score face, which fits their width.
bool BuildScene(const LabelFont& label, const LabelFont& text)
{
    bool ok = true;
    for (int c = 0; c < 2; ++c) {
        const std::string team = kTeamName[c];
        ok = WriteSprite(team + "infobar", kGameImages + team + "infobar", InfoBar(c, c == 1)) && ok;
        ok = WriteSprite(team + "announcebanner", kGameImages + team + "announcebanner", AnnouncementBanner(c)) && ok;
        ok = SaveBmp(kImages + team + "banner.bmp", ToImage24(IntroBanner(c, false), KeyMode::Half)) && ok;
        ok = SaveBmp(kImages + team + "bannerturned.bmp", ToImage24(IntroBanner(c, true), KeyMode::Half)) && ok;
        ok = SaveBmp(kImages + team + "vertbanner.bmp", ToImage24(VertBanner(c), KeyMode::Half)) && ok;
    }
    ok = SaveBmp(kImages + "circlelogomed.bmp", ToImage24(CircleLogo(), KeyMode::Half)) && ok;
    ok = WriteSprite("freelife", kGameImages + "freelife", FreeLifeIcon()) && ok;
    ok = WriteSprite("trophy", kGameImages + "trophy", Trophy()) && ok;
    for (const bool front : {true, false})
        ok = SaveBmp(kGameImages + (front ? "resultplate_front.bmp" : "resultplate_back.bmp"),
                     ToImage24(ResultPlate(front), KeyMode::Half)) && ok;
    // One half turn a second: the verdict shows a second after the totals.
    ok = SaveText(kEntities + "resultplate.ent",
                  "class spinningsprite\ntype resultplate\nimage \"" + PackPath(kGameImages) +
                      "resultplate_front.bmp\"\nbackimage \"" + PackPath(kGameImages) +
                      "resultplate_back.bmp\"\nhflipback 1\ntransparent 1\nspeed 1.0\n") && ok;
    ok = WriteSprite("poweruphudbar", kGameImages + "poweruphudbar", PowerUpBar()) && ok;
    ok = SaveImageList(kGameImages + "siren.img", [] {
        std::vector<ZQRawImage> frames;
        for (const Canvas& frame : SirenFrames())
            frames.push_back(ToImage15(frame, KeyMode::Half));
        return frames;
    }()) && ok;
    ok = SaveFrames(kGameImages + "powerupicons", PowerUpIcons(text)) && ok;
    ok = SaveText(kEntities + "powerupicons.ent",
                  "class animsprite\ntype powerupicons\nimage \"" + PackPath(kGameImages) + "powerupicons.img\"\n"
                  "alphaimage \"" + PackPath(kGameImages) + "powerupicons_alpha.img\"\ntransparent 1\nFrameRate 0\n") && ok;
    ok = SaveText(kEntities + "poweruphudprogress.ent",
                  "class progressbar\ntype PowerUpTimeBar\nimage \"" + PackPath(kGameImages) + "poweruphudbar.bmp\"\n") && ok;
    ok = WriteButton(label, "ingamenextbtn", "Next") && ok;
    ok = WriteButton(label, "ingameexitbtn", "Save & Quit") && ok;
    ok = WriteButton(label, "ingameyoyobtn", nullptr) && ok;

    std::vector<Placement> placed;
    const auto add = [&](const std::string& name, const std::string& ref, int x, int y, int priority = 600) {
        placed.push_back({name, ref, x, y, priority});
    };
    add("SlowIcon", Text("sysfont", 1, "DefaultText \"SLOW\"\n"), 600, 20);
    add("ChatIcon", Text("sysfont", 1, "DefaultText \"\xd2\"\n"), 0, 0);
    for (int c = 0; c < 2; ++c)
        add(std::string(c ? "Blue" : "Red") + "InfoBar", Sprite(std::string(kTeamName[c]) + "infobar"), 0, c ? 465 : 0, 590);
    for (const char* family : {"NameTxt", "ScoreTxt", "PingTxt", "LivesTxt"})
        for (int c = 0; c < 2; ++c)
            add(std::string(c ? "Blue" : "Red") + family, Text("sysfont", 1), 0, 0);
    add("RedHUD", "@{\nclass KLVHUD\n}", 0, 0, 595);
    add("BlueHUD", "@{\nclass KLVHUD\n}", 0, 465, 595);
    add("BottomLeftSiren", Siren(""), 0, 402, 580);
    add("BottomRightSiren", Siren("HFlip 1\n"), 576, 402, 580);
    add("TopLeftSiren", Siren("VFlip 1\n"), 0, 30, 580);
    add("TopRightSiren", Siren("HFlip 1\nVFlip 1\n"), 576, 30, 580);
    add("InitStatusTxt", Text("scorefont", 3, "WrapWidth 50\n"), 320, 240, 650);
    add("InitTipTxt", Text("sysfont", 3, "WrapWidth 36\n"), 320, 420, 650);
    add("TopAnnouncementTxt", Text("sysfont", 3), -240, 2, 620);
    add("BottomAnnouncementTxt", Text("sysfont", 3), -240, 467, 620);
    add("RedAnnouncementBanner", Sprite("redannouncebanner"), -480, 0, 610);
    add("BlueAnnouncementBanner", Sprite("blueannouncebanner"), -480, 465, 610);
    // The result screen: the verdict's plate on the left, above the row
    // titles; the bars and columns at x 300 .. 520; the buttons and the
    // next free life on the right.
    add("Trophy", Sprite("trophy"), 320, 10);
    add("Logo", "spinningsprite,resultplate", 147, 110, 600);
    add("VerdictTxt", Text("scorefont", 3, "WrapWidth 30\n"), 147, 40, 650);
    add("NextLifeTxt", Text("sysfont", 3, "WrapWidth 12\n"), 580, 60);
    add("FreeLife", Sprite("freelife"), 324, 420, 670);
    add("NextButton", "button,ingamenextbtn", 524, 440);
    add("ExitButton", "button,ingameexitbtn", 524, 400);
    add("YoYoButton", "button,ingameyoyobtn", 562, 160);
    add("RedBannerNameTxt", Text("dialogtitlefont", 2), 430, 140, 660);
    add("BlueBannerNameTxt", Text("dialogtitlefont", 1), 210, 300, 660);
    // The scene moves the names and values to their columns; the titles
    // stay where they are placed, on the rows' lines.
    add("RedScoringNameTxt", Text("sysfont", 3), 480, 165);
    add("BlueScoringNameTxt", Text("sysfont", 3), 340, 165);
    const char* rows[] = {"BrickPoints", "GoalPoints", "BlockingBonus", "LastBrickBonus", "BoardTotal"};
    const int rowY[] = {210, 245, 280, 315, 365};
    for (int r = 0; r < 5; ++r) {
        add(std::string("Red") + rows[r] + "Txt", Text("scorefont", 3), 480, rowY[r]);
        add(std::string("Blue") + rows[r] + "Txt", Text("scorefont", 3), 340, rowY[r]);
        add(std::string(rows[r]) + "TitleTxt", Text("sysfont", 1), 40, rowY[r]);
        if (r == 4)
            add("DifficultyMultTxt", Text("sysfont", 1), 40, 400);
    }
    add("RedSetTotalTxt", Text("scorefont", 3), 480, 440);
    add("BlueSetTotalTxt", Text("scorefont", 3), 340, 440);
    add("SetTotalTitleTxt", Text("sysfont", 1), 40, 440);
    // The scene lays the chat out from the box's top: six lines of history
    // above the input line 70 px down, on the scene's own dark backdrop, and
    // a prompt that fits the 18 px before the typed text.
    add("ChatHistory", ChatHistoryList(), 5, 350, 700);
    add("ChatPrompt", Text("sysfont", 1, "DefaultText \">\"\n"), 10, 455, 700);
    // Wrapped, so that the quick-chat menu shows one entry a line.
    add("ChatMessage", Text("sysfont", 1, "MaxLength 32\nWrapWidth 40\n"), 50, 455, 700);
    const char* powerUps[] = {"Minigun", "Fireball", "Flamer", "Catch", "Score2X", "Score5X"};
    for (const char* kind : {"Icon", "Progress"})
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 2; ++c)
                add(std::string(c ? "Blue" : "Red") + powerUps[i] + kind,
                    std::string(kind) == "Icon" ? "animsprite,powerupicons" : "progressbar,PowerUpTimeBar",
                    41 + 14 * i, c ? 466 : 1, std::string(kind) == "Icon" ? 630 : 631);

    std::ostringstream out;
    out << "# The in-game scene. Written by tools/kvingame; change the tool, not this file.\n"
           "class KLVLocalGameScene\ntype KLVLocalGameScene\n"
           "CursorEnt animsprite,cursor\nCursorEntPos 320,240\nCursorMoveTimeOut 0\n"
           "ToolTipTextEnt @{\nclass text\nFontEnt font,sysfont\n}\n"
           "NumGUIElements 0\n";
    for (const Placement& p : placed) {
        out << p.name << "Ent " << p.ref << "\n" << p.name << "EntPos " << p.x << "," << p.y << "\n"
            << p.name << "EntPriority " << p.priority << "\n";
        if (p.name == "BlueBannerNameTxt")
            out << "RedScoreFontEnt font,scorefont\nBlueScoreFontEnt font,scorefont\n";
    }
    if (placed.size() != 82)
        std::fprintf(stderr, "kvingame: %zu placements written\n", placed.size());
    return SaveText(kEntities + "KLVLocalGameScene.ent", out.str()) && ok;
}

bool BuildTips()
{
    const char* tips[] = {
        "Move the mouse to steer your paddle; click to release a caught ball.",
        "Break the last brick of a board for a bonus.",
        "A ball that gets past your opponent scores a goal for you.",
        "Stop the balls that come your way: blocking earns a bonus at the end of the round.",
        "Catch a falling power-up with your paddle to use it.",
        "Score x2 and Score x5 multiply every brick you break while they last.",
    };
    std::ostringstream out;
    out << "# Loading tips, shown while the boards load. Written by tools/kvingame.\n"
           "NumTips " << std::size(tips) << "\n";
    int n = 0;
    for (const char* tip : tips) {
        ++n;
        out << "Tip" << n << "Text \"" << tip << "\"\n";
        if (n == 5)
            out << "Tip" << n << "Graphic animsprite,powerupicons\n";
    }
    return SaveText("resources/entities/tips.ent", out.str());
}

bool BuildQuickChat()
{
    return SaveText("QuickChat.txt",
                    "; Quick chat: a digit path, a space and the line. Written by tools/kvingame.\r\n"
                    "1 Greetings\r\n11 Hello!\r\n12 Good luck, have fun!\r\n13 Ready when you are.\r\n"
                    "2 Game talk\r\n21 Nice shot!\r\n22 Wow!\r\n23 Close one!\r\n24 Oops.\r\n"
                    "3 Good game\r\n31 Good game!\r\n32 Well played.\r\n33 Rematch?\r\n"
                    "4 Thanks\r\n41 Thanks!\r\n42 No problem.\r\n43 Sorry, my connection.\r\n");
}

} // namespace

int main()
{
    LabelFont title, text, buttons;
    if (!title.Load("dialogtitle font.ent") || !text.Load("sysfont.ent") ||
        !buttons.Load("resources/entities/fonts/scorefont.ent")) {
        std::fprintf(stderr, "kvingame: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    bool ok = BuildScene(buttons, text);
    ok = BuildTips() && ok;
    ok = BuildQuickChat() && ok;
    return ok ? 0 : 1;
}
