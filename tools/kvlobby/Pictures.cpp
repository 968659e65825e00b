// The lobby's pictures: the backdrop and its panels, the header icons, the
// player flags, the spectate noise, the missing-arena card, the power-up
// icons, the news delete button, the status ball, the "new" badges and the
// chat colours.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ByteOutput.h"
#include "Icons.h"
#include "Lobby.h"
#include "RiffPaletteWriter.h"
#include "engine/files/ZQBuffer.h"

namespace {

const Rgba kWell = Rgb(12, 17, 28);
const Rgba kLabel = Rgb(150, 185, 230);

// The name has no extension: the scene's Sprite() adds ".bmp" and "_alpha.bmp" to the same name to
// find the two pictures of a panel.
bool SavePanel(const std::string& name, const Canvas& canvas) { return SaveSprite(kLobbyImages + name, canvas); }

// A sunken dark well, where a list or a text sits.
void Well(Canvas& c, float x0, float y0, float x1, float y1)
{
    // The corners are those of the hole itself, in the canvas's own coordinates, so callers place
    // the contents a few pixels inside them.
    BevelStyle glass;
    glass.radius = 3.0f;
    glass.bevel = 2.0f;
    glass.sunken = true;
    glass.faceGradient = 0.1f;
    DrawBevelBox(c, x0, y0, x1, y1, kWell, glass);
}

void Label(Canvas& c, const LabelFont& font, const std::string& text, int x, int y)
{
    // LabelFont centres; a label starts at x.
    const float cx = float(x) + float(font.TextWidth(text)) / 2;
    // The dark copy goes one pixel right and down and is drawn first, so the label colour lies on
    // top of its shadow. A text 40 pixels wide at x = 12 is centred on 32 and so begins at 12.
    font.Draw(c, text, cx + 1, y + 1, Palette::Ink, 0.7f);
    font.Draw(c, text, cx, y, kLabel);
}

Canvas Backdrop(const Fonts& fonts)
{
    Canvas c(640, 480, Rgb(14, 18, 28));
    c.Paint([](float px, float py) {
        const float n = FractalNoise(px / 90.0f, py / 90.0f, 29, 4);
        // The noise is strongest at mid-height and fades towards the edges: fall is 1 at y = 240
        // and 1 - 240 / 400 = 0.4 at the top and bottom. It scales only the noise, so the base
        // colour is the same everywhere.
        const float fall = 1.0f - std::fabs(py - 240.0f) / 400.0f;
        return Rgba{0.05f + 0.06f * n * fall, 0.07f + 0.07f * n * fall, 0.12f + 0.10f * n * fall, 1.0f};
    });
    // The header and footer bars go on after the noise, because painting the whole canvas later
    // would cover them.
    DrawMetal(c, 0, 0, 640, 46, 0.0f, Rgb(64, 80, 112), 31);
    StrokeLine(c, 0, 46, 640, 46, 1.5f, Palette::Ink);
    DrawMetal(c, 0, 422, 640, 480, 0.0f, Rgb(56, 70, 100), 37);
    StrokeLine(c, 0, 422, 640, 422, 1.5f, Palette::Ink);
    // The two icon seats of the header, and the status well.
    for (float x : {281.0f, 576.0f, 602.0f})
        Well(c, x, 12, x + 28, 40);
    // Holds the scene's StatusList, which starts at (10, 428) with 4 rows of 10 pixels and so ends
    // at 468, inside the well's bottom at 476.
    Well(c, 4, 425, 530, 476);
    // The seat of the status ball: its 24 × 24 frames are placed at (539, 435), which leaves 3
    // pixels on each side of this 30 × 30 well.
    Well(c, 536, 432, 566, 462);
    fonts.text.Draw(c, "KOLVANE ONLINE", 570, 28, Rgb(120, 150, 200), 0.0f);
    return c;
}

} // namespace

Canvas LobbyPanel(int w, int h, Rgba tint)
{
    // The well is drawn over the rim and 5 pixels inside it, so both sizes must be more than 10.
    // The tint colours the rim more strongly (0.25) than the well (0.12), which keeps the ground
    // dark behind the texts.
    Canvas c(w, h);
    BevelStyle rim;
    rim.radius = 8.0f;
    rim.bevel = 4.0f;
    rim.grain = 0.06f;
    DrawBevelBox(c, 0, 0, float(w), float(h), Mix(Palette::Steel, tint, 0.25f), rim);
    BevelStyle glass;
    glass.radius = 5.0f;
    glass.bevel = 3.0f;
    glass.sunken = true;
    glass.faceGradient = 0.3f;
    DrawBevelBox(c, 5, 5, float(w - 5), float(h - 5), Mix(Palette::Panel, tint, 0.12f), glass);
    return c;
}

namespace {

// The panels, in the scene's coordinates less the panel's own corner.
bool WritePanels(const Fonts& fonts, const LabelFont& listFont)
{
    const Rgba steel = Palette::Steel, blue = Palette::Blue, gold = Palette::Gold, red = Palette::Red;
    const LabelFont& small = fonts.text;
    // Saved opaque and without an alpha picture, since it is the bottom layer; the scene places it
    // with only an image key.
    bool ok = SaveBmp(kLobbyImages + "lobbyback.bmp", ToImage24(Backdrop(fonts), KeyMode::Opaque));

    // Tall enough for a room name of two lines.
    Canvas room = LobbyPanel(200, 40, blue);
    // Here and below the save stands left of && ok, so each panel is still written after an
    // earlier one has failed, and the failure is kept for the return value.
    ok = SavePanel("lobbyroompanel", room) && ok;
    ok = SavePanel("lobbyplayerpanel", LobbyPanel(186, 40, gold)) && ok;

    // News: the list's well, the three compose wells (x 9-450, y 352-410)
    // and the buttons' column.
    Canvas news = LobbyPanel(630, 340, steel);
    // The scene puts this panel at (5, 80), so the well covers y 98 to 348 on the screen. The news
    // list starts at y = 100 and its 22 rows of 11 pixels end at 342. Moving a well means moving
    // its element in Scene.cpp too.
    Well(news, 4, 18, 446, 268);
    Label(news, small, "Kolvane news and messages", 12, 3);
    // These three wells take the To, Subject and Message texts, which the scene starts at y 353,
    // 366 and 378. Less the panel's 80 that is 273, 286 and 298, each 2 pixels below the top of
    // its well.
    Well(news, 50, 271, 446, 283);
    Well(news, 50, 284, 446, 296);
    Well(news, 50, 296, 446, 331);
    Label(news, small, "To", 12, 270);
    Label(news, small, "Subject", 6, 283);
    Label(news, small, "Message", 6, 297);
    ok = SavePanel("lobbynewspanel", news) && ok;

    // Players: the list and the filters under it; the details with the logo
    // frame at (335, 105) and the labels of the detail texts.
    Canvas players = LobbyPanel(315, 340, blue);
    // On the screen the well runs from y 100 to 386. The player list starts at 104 and its 28 rows
    // of 10 pixels end at 384, so there is no room for another row.
    Well(players, 3, 20, 312, 306);
    Label(players, small, "Players", 10, 3);
    ok = SavePanel("lobbyplayerlistpanel", players) && ok;
    Canvas details = LobbyPanel(310, 340, blue);
    // With the panel at (325, 80) this well begins at (333, 103), 2 pixels left of and above the
    // logo's corner.
    Well(details, 8, 23, 76, 91);
    Well(details, 8, 96, 302, 268);
    // The rows are 18 pixels apart, as are the detail texts in the scene: "Rank" at 104 plus the
    // panel's 80 gives 184, the y of PlayerDetailRank. The first entry spells out std::pair so
    // that the list's type can be deduced; the others convert to it.
    for (const auto& [text, y] : {std::pair{"Rank", 104}, {"Wins", 122}, {"Losses", 140}, {"Quits", 158},
                                  {"Status", 176}, {"Notes", 194}})
        Label(details, small, text, 16, y);
    Label(details, small, "Player details", 10, 5);
    ok = SavePanel("lobbyplayerdetailpanel", details) && ok;

    Canvas games = LobbyPanel(315, 340, gold);
    // The same well as in the player list panel, because the scene gives both lists the same place
    // and number of rows.
    Well(games, 3, 20, 312, 306);
    Label(games, small, "Games in this room", 10, 3);
    ok = SavePanel("lobbygamespanel", games) && ok;
    // The preview's frame: the 305 × 216 picture sits at (328, 100).
    Canvas frame = LobbyPanel(316, 240, gold);
    Label(frame, small, "Preview", 10, 1);
    // With the panel at (322, 80) the well covers (326, 96) to (634, 316). The picture ends at 328
    // + 305 = 633 and 100 + 216 = 316, so it just fits.
    Well(frame, 4, 16, 312, 236);
    ok = SavePanel("lobbyspectatepanel", frame) && ok;
    Canvas join = LobbyPanel(316, 100, gold);
    // In the details' own font, on their rows.
    for (const auto& [text, y] : {std::pair{"Connection", 19}, {"Spectators", 31}, {"Frequency", 43},
                                  {"Power-ups", 55}})
        Label(join, listFont, text, 10, y);
    Well(join, 8, 66, 230, 92);
    ok = SavePanel("lobbyjoinpanel", join) && ok;
    // The same size and place in the scene as the join panel, so the two are alternatives for one
    // spot.
    Canvas scores = LobbyPanel(316, 100, gold);
    Label(scores, small, "Player", 34, 18);
    Label(scores, small, "Score", 132, 18);
    Label(scores, small, "Boards", 186, 18);
    // The first well ends at 66 and the next begins at 65, so the red and blue rows share an edge
    // instead of showing a double line.
    Well(scores, 4, 42, 230, 66);
    Well(scores, 4, 65, 230, 89);
    ok = SavePanel("lobbyscorespanel", scores) && ok;
    // The scene places the bar at y = 440, so its 40 rows reach the bottom of the 480-pixel
    // screen. The well spans y 442 to 478 there and holds the two name lines at 445 and 462.
    Canvas bar(640, 40);
    DrawMetal(bar, 0, 0, 640, 40, 0.0f, Rgb(64, 80, 112), 41);
    StrokeLine(bar, 0, 0.5f, 640, 0.5f, 1.0f, Palette::Ink);
    Well(bar, 246, 2, 560, 38);
    ok = SavePanel("lobbyfullpanel", bar) && ok;

    // Chat: the history, the recipient and message wells and the emoticon
    // faces under their click squares at (9, 311), 20 pixels apart.
    Canvas chat = LobbyPanel(310, 340, red);
    Well(chat, 4, 22, 306, 252);
    Label(chat, small, "Chat", 10, 5);
    Label(chat, small, "To", 10, 256);
    Label(chat, small, "Say", 10, 270);
    Well(chat, 56, 255, 306, 268);
    Well(chat, 56, 269, 306, 304);
    // Eight icons with consecutive codes from 240 are each drawn on their own small canvas and
    // pasted in. The left edges run from 9 to 149, and a face of 15 pixels leaves a gap of 5
    // before the next. The click squares follow the same spacing, so the two must stay in step.
    for (int i = 0; i < 8; ++i) {
        Canvas face(15, 15);
        DrawIcon(face, 240 + i, 15.0f);
        chat.Draw(face, 9 + 20 * i, 311);
    }
    ok = SavePanel("lobbychatpanel", chat) && ok;
    // Placed at y = 80 and 190 high, it ends at 270, which leaves 4 pixels before the lower chat
    // panels at 274.
    Canvas rooms = LobbyPanel(315, 190, red);
    Well(rooms, 3, 18, 312, 152);
    Label(rooms, small, "Chat rooms and players", 10, 2);
    ok = SavePanel("lobbychatlistpanel", rooms) && ok;
    Canvas roomDetails = LobbyPanel(315, 146, red);
    Well(roomDetails, 3, 18, 224, 140);
    Label(roomDetails, small, "Members", 10, 2);
    ok = SavePanel("lobbychatroompanel", roomDetails) && ok;
    // The same size and place as the room details, since only one kind of details belongs under
    // the chat list at a time.
    ok = SavePanel("lobbychatplayerpanel", LobbyPanel(315, 146, red)) && ok;
    return ok;
}

// The "new" badge over a tab's corner.
Canvas NewBadge(const LabelFont& small)
{
    Canvas c(28, 13);
    // The dark box is one pixel larger on each side than the red one drawn over it, which leaves a
    // thin outline.
    FillBox(c, 0.5f, 0.5f, 27.5f, 12.5f, 5.0f, Palette::Ink);
    FillGradientBox(c, 1.5f, 1.5f, 26.5f, 11.5f, 4.5f, Rgb(255, 110, 80), Rgb(200, 40, 30));
    small.Draw(c, "NEW", 14, 0, Palette::White);
    return c;
}

// The status ball: a blue sphere whose glint turns round it.
std::vector<Canvas> StatusBall()
{
    std::vector<Canvas> frames;
    // Twelve frames make a full turn in steps of 30 degrees. Frame 12 would repeat frame 0, so it
    // is left out and the loop closes without a pause.
    for (int f = 0; f < 12; ++f) {
        Canvas c(24, 24);
        const float a = float(f) / 12.0f * 6.2831853f;
        // The glow pulses with the turn: its alpha is 0.55 in frame 0, where the cosine is 1, and
        // 0.3 in frame 6, where it is -1.
        DrawGlow(c, 12, 12, 12, WithAlpha(Rgb(90, 170, 255), 0.3f + 0.25f * (1 + std::cos(a)) / 2));
        DrawSphere(c, 12, 12, 8, Rgb(70, 130, 230));
        // The glint circles at radius 5 and is 2 in radius, so it reaches 7 and stays within the
        // sphere's 8.
        FillCircle(c, 12 + 5 * std::cos(a), 12 + 5 * std::sin(a), 2.0f, WithAlpha(Rgb(230, 245, 255), 0.9f));
        frames.push_back(c);
    }
    return frames;
}

// 24 × 24 header icons: a plug out, a plug in, a speech bubble.
Canvas HeaderIcon(int kind)
{
    Canvas c(24, 24);
    // The bubble returns early, so the lamp code below sees only kinds 0 and 1. The kinds are the
    // positions in the icons array of BuildLobbyPictures.
    if (kind == 2) {
        FillBox(c, 2, 3, 22, 17, 5, Palette::Ink);
        FillBox(c, 3, 4, 21, 16, 4, Rgb(240, 190, 60));
        FillPolygon(c, {{7, 15}, {12, 15}, {6, 21}}, Rgb(240, 190, 60));
        for (int k = 0; k < 3; ++k)
            FillCircle(c, 8 + 4 * k, 10, 1.4f, Palette::Ink);
        return c;
    }
    const Rgba lamp = kind == 1 ? Rgb(70, 205, 90) : Rgb(200, 50, 45);
    DrawGlow(c, 12, 12, 12, WithAlpha(lamp, 0.5f));
    FillCircle(c, 12, 12, 8.5f, Palette::Ink);
    DrawSphere(c, 12, 12, 7.5f, lamp, 30.0f);
    // Kind 0 gets a slash across the red lamp. Otherwise two strokes meeting at (11, 15) make a
    // tick; the comma keeps both under the else.
    if (kind == 0)
        StrokeLine(c, 8, 8, 16, 16, 2.0f, Palette::White);
    else
        StrokeLine(c, 8, 12, 11, 15, 2.0f, Palette::White), StrokeLine(c, 11, 15, 16, 9, 2.0f, Palette::White);
    return c;
}

// A flag: the list font's icon of the code, drawn 16 × 16.
Canvas Flag(int code)
{
    Canvas c(16, 16);
    DrawIcon(c, code, 16.0f);
    return c;
}

// Noise tiles 0-3, a blank at 4 and a bright band at 5.
std::vector<Canvas> StaticTiles()
{
    std::vector<Canvas> tiles;
    for (int t = 0; t < 6; ++t) {
        Canvas c(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // A hash of the position and tile number stands in for a random generator, so each
                // run writes the same noise. Unsigned arithmetic wraps by definition, and t + 1
                // keeps tile 0 from dropping out of the mix.
                uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(t + 1) * 83492791u;
                h ^= h >> 13;
                h *= 0x5bd1e995u;
                h ^= h >> 15;
                // The low byte gives a grey from 0 to 1. Tile 4 then replaces it with a flat 0.2,
                // and tile 5 squeezes it into 0.75 to 1, so the band stays grainy.
                float v = float(h & 0xFF) / 255.0f;
                if (t == 4)
                    v = 0.2f;
                if (t == 5)
                    v = 0.75f + 0.25f * v;
                // Blue is 5 percent stronger for a cold tone and is capped at 1: a grey of 0.5
                // gives 0.525, while 0.98 would give 1.029 and becomes 1.
                c.At(x, y) = Rgba{v, v, v * 1.05f > 1 ? 1 : v * 1.05f, 1.0f};
            }
        tiles.push_back(c);
    }
    return tiles;
}

Canvas ArenaNotAvailable(const Fonts& fonts)
{
    Canvas c(221, 50);
    BevelStyle plate;
    plate.radius = 8;
    plate.bevel = 3;
    DrawBevelBox(c, 0, 0, 221, 50, Rgb(70, 40, 40), plate);
    fonts.title.Draw(c, "ARENA NOT AVAILABLE", 111, 6, Rgb(255, 200, 120));
    fonts.text.Draw(c, "This arena pack is not installed", 111, 28, Rgb(220, 220, 230));
    return c;
}

Canvas DeleteNewsButton(const LabelFont& small)
{
    Canvas c(26, 12);
    FillBox(c, 0.5f, 0.5f, 25.5f, 11.5f, 3.0f, Palette::Ink);
    FillGradientBox(c, 1.5f, 1.5f, 24.5f, 10.5f, 2.5f, Rgb(230, 90, 70), Rgb(160, 40, 30));
    small.Draw(c, "DEL", 13, -1, Palette::White);
    return c;
}

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    // A file that cannot be opened yields no characters, so the result is empty, which ReadSprite
    // takes as missing.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A 24-bit picture with its alpha map, as a canvas; empty when missing.
Canvas ReadSprite(const std::string& base)
{
    ZQRawImage image, alpha;
    // The colour and alpha pictures go through the same steps, and if either is missing or
    // unreadable the caller gets an empty canvas.
    for (auto [path, out] : {std::pair{base + ".bmp", &image}, {base + "_alpha.bmp", &alpha}}) {
        const std::vector<uint8_t> bytes = ReadWhole(path);
        ZQBuffer file;
        if (bytes.empty())
            return {};
        file.Allocate(int32_t(bytes.size()), 0);
        std::memcpy(file.GetData(), bytes.data(), bytes.size());
        if (!out->ReadBmp(&file, 0))
            return {};
    }
    // The loop below takes three bytes for each colour pixel and reads the alpha at the same
    // coordinates, so the depth must be 24 and both sizes must match.
    if (image.BitsPerPixel() != 24 || alpha.Width() != image.Width() || alpha.Height() != image.Height())
        return {};
    Canvas c(image.Width(), image.Height());
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            // BMP pixels are stored as blue, green, red, so p[2] is the red channel.
            const uint8_t* p = image.Row(y) + size_t(x) * 3;
            c.At(x, y) = Rgba{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, alpha.Row(y)[x] / 255.0f};
        }
    return c;
}

// The capsule scaled down to 16 × 16 by area.
Canvas Shrink(const Canvas& from, int size)
{
    Canvas c(size, size);
    // Source pixels per target pixel, taken from the width and used on both axes, which fits a
    // square picture.
    const float k = float(from.Width()) / float(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba sum{};
            int n = 0;
            // Each block ends where the next begins, so no source pixel is skipped or counted
            // twice. From 40 to 16 pixels k is 2.5: target 0 takes source columns 0 and 1, target
            // 1 takes 2 to 4.
            for (int sy = int(y * k); sy < int((y + 1) * k); ++sy)
                for (int sx = int(x * k); sx < int((x + 1) * k); ++sx) {
                    const Rgba& p = from.At(sx, sy);
                    // Colours are weighted by alpha, so clear pixels do not darken or tint the rim
                    // of the capsule.
                    sum = {sum.r + p.r * p.a, sum.g + p.g * p.a, sum.b + p.b * p.a, sum.a + p.a};
                    ++n;
                }
            // The colour is divided by the summed alpha and the coverage by the pixel count. One
            // opaque white pixel among three clear ones gives white at alpha 0.25. A block that is
            // wholly clear is skipped, which also avoids dividing by zero.
            if (n && sum.a > 0)
                c.At(x, y) = Rgba{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / float(n)};
        }
    return c;
}

// The power-up capsules of kvpowerups, in the order of the mask bits.
bool WritePowerUps()
{
    // The position in this array becomes the position in the image list, so entries must not be
    // reordered or removed on their own.
    const char* const types[] = {"puminigun",   "pufireball",  "puflamer",    "pucatchball",      "puscore2x",
                                 "puscore5x",   "pusplitball", "puswapball",  "pudestroyoppball", "pulightning"};
    std::vector<ZQRawImage> icons;
    for (const char* type : types) {
        const Canvas capsule = ReadSprite(std::string("resources/images/powerups/") + type);
        // Catches a missing picture, which comes back as an empty canvas, and one smaller than the
        // target, where some blocks would hold no source pixels.
        if (capsule.Width() < 16) {
            std::fprintf(stderr, "kvlobby: the power-up picture %s is missing (run kvpowerups first)\n", type);
            return false;
        }
        icons.push_back(ToImage15(Shrink(capsule, 16), KeyMode::Half));
    }
    // Reached only when all the capsules were read, so an incomplete list with shifted positions
    // is never saved.
    return SaveImageList(kLobbyImages + "Powerups16x16.img", std::move(icons));
}

// White, grey and yellow, then member colours that read on the dark wells,
// then black, which ends the table.
bool WriteTextColours()
{
    const std::vector<ZQColour> colours = {
        ZQColour::FromRGBA(255, 255, 255), ZQColour::FromRGBA(196, 196, 196), ZQColour::FromRGBA(255, 255, 0),
        ZQColour::FromRGBA(120, 200, 255), ZQColour::FromRGBA(255, 150, 120), ZQColour::FromRGBA(140, 235, 140),
        ZQColour::FromRGBA(255, 180, 230), ZQColour::FromRGBA(255, 200, 90),  ZQColour::FromRGBA(170, 160, 255),
        ZQColour::FromRGBA(110, 235, 220), ZQColour::FromRGBA(230, 230, 140), ZQColour::FromRGBA(255, 130, 170),
        ZQColour::FromRGBA(180, 230, 100), ZQColour::FromRGBA(200, 170, 255), ZQColour::FromRGBA(255, 170, 60),
        ZQColour::FromRGBA(0, 0, 0)};
    // This goes straight into resources, not into the lobby's image folder.
    return SaveBytesToFile("resources/TextColor.pal", EncodeRiffPalette(colours));
}

} // namespace

bool BuildLobbyPictures(const Fonts& fonts)
{
    LabelFont small;
    // Checked before anything is written, because the labels, the badge and the delete button are
    // lettered in this font.
    if (!small.Load("resources/entities/fonts/lobbynewsfont.ent")) {
        std::fprintf(stderr, "kvlobby: the lobby's list font is missing (run kvfonts first)\n");
        return false;
    }
    bool ok = WritePanels(fonts, small);
    ok = SaveSprite(kLobbyImages + "lobbynew", NewBadge(small)) && ok;
    ok = SaveFrames(kLobbyImages + "lobbystatusball", StatusBall()) && ok;
    // The order follows the kinds of HeaderIcon: 0 is the slashed red lamp, 1 the ticked green one
    // and 2 the bubble.
    const char* const icons[] = {"DisconnectedIcon", "ConnectedIcon", "ChatRoomIcon"};
    for (int k = 0; k < 3; ++k)
        ok = SaveBmp(kLobbyImages + icons[k] + ".bmp", ToImage24(HeaderIcon(k), KeyMode::Half)) && ok;
    const std::pair<const char*, int> flags[] = {
        {"Admin16x16", 212}, {"Friend16x16", 211}, {"Mute16x16", 218}, {"Unmute16x16", 217}};
    for (const auto& [name, code] : flags)
        ok = SaveBmp(kLobbyImages + name + ".bmp", ToImage24(Flag(code), KeyMode::Half)) && ok;
    std::vector<ZQRawImage> tiles;
    // The tiles keep their order, so list positions 0 to 3 are noise, 4 the blank and 5 the bright
    // band.
    for (const Canvas& tile : StaticTiles())
        tiles.push_back(ToImage15(tile, KeyMode::Opaque));
    ok = SaveImageList(kLobbyImages + "Static.img", std::move(tiles)) && ok;
    ok = SaveBmp(kLobbyImages + "ArenaNotAvailable_A.bmp", ToImage24(ArenaNotAvailable(fonts), KeyMode::Opaque)) && ok;
    ok = SaveBmp(kLobbyImages + "DeleteNewsBtn.bmp", ToImage24(DeleteNewsButton(small), KeyMode::Half)) && ok;
    // Missing power-up pictures make the result false, but the text colours are still written
    // afterwards.
    ok = WritePowerUps() && ok;
    return WriteTextColours() && ok;
}
