/*
 * Paints small status marks and emoticons, built from circles, boxes, lines and polygons, into a
 * square of s by s pixels at the canvas's top left. IsIconCode tells which character codes are
 * icons, and DrawIcon picks the picture for a code, either painting it in place or handing it to a
 * helper that several codes share. The two functions go together into kListIcons, through which
 * the font builder asks the first before it calls the second. No state is kept between calls: a
 * picture builds up on the canvas alone, later shapes covering earlier ones, with y growing
 * downwards.
 */
#include "Icons.h"

#include <cmath>

namespace {

const Rgba kWhite = Rgb(245, 245, 245);
const Rgba kDark = Rgb(20, 22, 30);
const Rgba kGreen = Rgb(70, 205, 90);
const Rgba kYellow = Rgb(245, 205, 60);
const Rgba kGrey = Rgb(140, 145, 155);
const Rgba kRed = Rgb(225, 60, 50);
const Rgba kBlue = Rgb(60, 125, 235);
const Rgba kGold = Rgb(240, 190, 60);
const Rgba kSkin = Rgb(250, 210, 70);

// A lit status dot: a small sphere with a dark ring.
void Dot(Canvas& c, float s, Rgba colour)
{
    // The dark disc goes first and is wider by 0.06 of s, so the sphere painted over it leaves a
    // rim: about 0.7 pixel at s = 12.
    FillCircle(c, s / 2, s / 2, s * 0.42f, kDark);
    DrawSphere(c, s / 2, s / 2, s * 0.36f, colour, 20.0f);
}

// lit must be 1 to 5, since it also picks the colour as colours[5 - lit]: 5 gives green, 1 gives
// red. The lit bars share that one colour and the rest are dark grey.
void Bars(Canvas& c, float s, int lit)
{
    const Rgba colours[5] = {kGreen, Rgb(160, 215, 70), kYellow, Rgb(240, 140, 50), kRed};
    const Rgba on = colours[5 - lit];
    for (int i = 0; i < 5; ++i) {
        // The width less a pixel is cut into five steps, with 0.6 pixel of each left as a gap. At
        // s = 11 a step is 2, so the bars start at 0.5, 2.5, 4.5, 6.5 and 8.5 and rise 2, 4, 6, 8
        // and 10 pixels from a common foot.
        const float x0 = 0.5f + i * (s - 1) / 5.0f;
        const float h = (i + 1) * (s - 1) / 5.0f;
        FillBox(c, x0, s - 0.5f - h, x0 + (s - 1) / 5.0f - 0.6f, s - 0.5f, 0.0f, i < lit ? on : Rgb(70, 75, 85));
    }
}

// Eyes, brows and mouth are chosen separately by mood, 0 to 7. Moods without a mouth of their own
// take the smile: 0 is the plain one, 2 adds the wink and 7 the sunglasses.
void Face(Canvas& c, float s, int mood)
{
    const float m = s / 2;
    FillCircle(c, m, m, s * 0.48f, Rgb(120, 80, 10));
    DrawSphere(c, m, m, s * 0.44f, kSkin, 25.0f);
    // The fixed 0.3 keeps the eyes visible in small fonts: at s = 10 the radius is 1 pixel instead
    // of 0.7.
    const float ey = s * 0.38f, ex = s * 0.18f, er = s * 0.07f + 0.3f;
    const Rgba ink = Rgb(60, 35, 10);
    if (mood == 7) { // sunglasses
        FillBox(c, m - ex - 2.0f, ey - 1.2f, m - 0.6f, ey + 1.2f, 0.8f, kDark);
        FillBox(c, m + 0.6f, ey - 1.2f, m + ex + 2.0f, ey + 1.2f, 0.8f, kDark);
    } else if (mood == 2) { // wink
        FillCircle(c, m - ex, ey, er, ink);
        StrokeLine(c, m + ex - 1.2f, ey, m + ex + 1.2f, ey, 0.9f, ink);
    } else {
        FillCircle(c, m - ex, ey, er, ink);
        FillCircle(c, m + ex, ey, er, ink);
    }
    if (mood == 5) { // angry brows
        StrokeLine(c, m - ex - 1.5f, ey - 2.0f, m - 0.8f, ey - 1.0f, 0.8f, ink);
        StrokeLine(c, m + ex + 1.5f, ey - 2.0f, m + 0.8f, ey - 1.0f, 0.8f, ink);
    }
    const float my = s * 0.66f;
    switch (mood) {
    case 1: case 5: // sad, angry: the mouth turns down
        StrokeLine(c, m - s * 0.18f, my + 1.0f, m, my - 0.3f, 0.9f, ink);
        StrokeLine(c, m, my - 0.3f, m + s * 0.18f, my + 1.0f, 0.9f, ink);
        break;
    case 3: // grin
        FillBox(c, m - s * 0.22f, my - 1.0f, m + s * 0.22f, my + 1.2f, 1.0f, ink);
        StrokeLine(c, m - s * 0.15f, my - 0.2f, m + s * 0.15f, my - 0.2f, 0.7f, kWhite);
        break;
    case 4: // surprised
        StrokeCircle(c, m, my, s * 0.1f, 0.9f, ink);
        break;
    case 6: // tongue
        StrokeLine(c, m - s * 0.18f, my - 0.5f, m + s * 0.18f, my - 0.5f, 0.9f, ink);
        FillCircle(c, m + s * 0.06f, my + 0.9f, s * 0.1f, Rgb(230, 80, 90));
        break;
    default: // smile
        StrokeLine(c, m - s * 0.2f, my - 0.8f, m, my + 0.6f, 0.9f, ink);
        StrokeLine(c, m, my + 0.6f, m + s * 0.2f, my - 0.8f, 0.9f, ink);
        break;
    }
}

void Envelope(Canvas& c, float s)
{
    // The lighter box is inset 0.7 pixel on each side, which leaves the darker one showing as an
    // outline.
    FillBox(c, 0.5f, s * 0.22f, s - 0.5f, s * 0.82f, 1.0f, Rgb(60, 60, 70));
    FillBox(c, 1.2f, s * 0.22f + 0.7f, s - 1.2f, s * 0.82f - 0.7f, 0.5f, Rgb(235, 230, 215));
    StrokeLine(c, 1.2f, s * 0.26f, s / 2, s * 0.55f, 0.9f, Rgb(120, 110, 95));
    StrokeLine(c, s / 2, s * 0.55f, s - 1.2f, s * 0.26f, 0.9f, Rgb(120, 110, 95));
}

void Arrow(Canvas& c, float s, float dx, float dy, Rgba colour)
{
    // An arrow pointing along (dx, dy): a triangle head on a short shaft.
    const float m = s / 2;
    // (px, py) is the direction turned a quarter, used to spread the head's two rear corners. The
    // direction must have length 1 or the arrow changes size. For (1, 0) and s = 10 the tip is at
    // (9.5, 5) and the corners at (4.5, 9) and (4.5, 1).
    const float px = -dy, py = dx;
    const float tipX = m + dx * s * 0.45f, tipY = m + dy * s * 0.45f;
    const float baseX = m - dx * s * 0.05f, baseY = m - dy * s * 0.05f;
    FillPolygon(c, {{tipX, tipY}, {baseX + px * s * 0.4f, baseY + py * s * 0.4f}, {baseX - px * s * 0.4f, baseY - py * s * 0.4f}}, colour);
    StrokeLine(c, baseX, baseY, m - dx * s * 0.42f, m - dy * s * 0.42f, s * 0.22f, colour);
}

void Person(Canvas& c, float s, Rgba colour)
{
    FillCircle(c, s / 2, s * 0.28f, s * 0.2f, colour);
    // The body runs two pixels below the square, so most of the rounding at its lower corners
    // falls outside and the shoulders end flat at the edge.
    FillBox(c, s * 0.18f, s * 0.55f, s * 0.82f, s + 2.0f, s * 0.3f, colour);
    FillCircle(c, s / 2 - s * 0.07f, s * 0.22f, s * 0.06f, Rgb(255, 255, 255, 0.6f));
}

} // namespace

// Must agree with the cases of DrawIcon: a code accepted here is not rasterised as a letter, so
// without a picture its cell would stay blank. Codes 233 to 239 remain letters.
bool IsIconCode(int code) { return (code >= 200 && code <= 232) || (code >= 240 && code <= 247); }

void DrawIcon(Canvas& c, int code, float s)
{
    const float m = s / 2;
    switch (code) {
    case 200: { // game over: a chequered flag
        StrokeLine(c, 1.2f, 0.8f, 1.2f, s - 0.5f, 1.2f, Rgb(200, 200, 200));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) {
                // Four columns fill the width right of the pole: at s = 11 each square is 2 wide
                // and the flag ends at x = 10.
                const float w = (s - 3.0f) / 4.0f, h = s * 0.55f / 3.0f;
                FillBox(c, 2.0f + col * w, 1.0f + row * h, 2.0f + (col + 1) * w, 1.0f + (row + 1) * h, 0.0f,
                        (row + col) % 2 ? kDark : kWhite);
            }
        break;
    }
    case 201: // in progress: a green play mark
        FillPolygon(c, {{2.0f, 1.0f}, {s - 1.0f, m}, {2.0f, s - 1.0f}}, kGreen);
        break;
    case 202: Dot(c, s, kGreen); break;          // online, waiting host
    case 203: Dot(c, s, kYellow); break;         // away
    case 204: Dot(c, s, kGrey); break;           // offline
    case 205: Dot(c, s, kRed); break;            // busy
    case 206: Person(c, s, kRed); break;         // red player
    case 207: // playing a game: a ball over a paddle
        FillBox(c, 0.5f, s - 3.0f, s - 0.5f, s - 0.5f, 1.0f, Rgb(190, 195, 205));
        DrawSphere(c, m, s * 0.38f, s * 0.3f, kBlue, 30.0f);
        break;
    case 208: // waiting: an hourglass
        // The points go round the outline, pinching to a waist 1.6 pixels wide at the middle. The
        // sand is painted after it, in the lower half.
        FillPolygon(c, {{1.5f, 0.5f}, {s - 1.5f, 0.5f}, {m + 0.8f, m}, {s - 1.5f, s - 0.5f}, {1.5f, s - 0.5f}, {m - 0.8f, m}}, kGold);
        FillPolygon(c, {{3.0f, s - 1.5f}, {s - 3.0f, s - 1.5f}, {m, m + 1.0f}}, Rgb(150, 95, 20));
        break;
    case 209: // can be watched: an eye
        FillPolygon(c, {{0.5f, m}, {m * 0.5f, m - s * 0.28f}, {m * 1.5f, m - s * 0.28f}, {s - 0.5f, m}, {m * 1.5f, m + s * 0.28f}, {m * 0.5f, m + s * 0.28f}}, kWhite);
        FillCircle(c, m, m, s * 0.22f, kBlue);
        FillCircle(c, m, m, s * 0.1f, kDark);
        break;
    case 210: // in a chat room: a speech bubble
        FillBox(c, 0.5f, 1.0f, s - 0.5f, s * 0.7f, 2.5f, kWhite);
        // The tail starts at 0.6 of s, inside the bubble that ends at 0.7, so the two join without
        // a seam.
        FillPolygon(c, {{2.5f, s * 0.6f}, {5.0f, s * 0.6f}, {2.0f, s - 0.5f}}, kWhite);
        for (int i = 0; i < 3; ++i)
            FillCircle(c, s * (0.28f + 0.22f * i), s * 0.36f, 0.9f, Rgb(80, 90, 110));
        break;
    case 211: // friend: a heart
        FillCircle(c, m - s * 0.2f, s * 0.36f, s * 0.24f, Rgb(235, 70, 110));
        FillCircle(c, m + s * 0.2f, s * 0.36f, s * 0.24f, Rgb(235, 70, 110));
        // The triangle's upper corners lie 0.43 of s from the middle, just within the circles'
        // reach of 0.44, so the sides run on smoothly.
        FillPolygon(c, {{m - s * 0.43f, s * 0.45f}, {m + s * 0.43f, s * 0.45f}, {m, s - 0.8f}}, Rgb(235, 70, 110));
        FillCircle(c, m - s * 0.24f, s * 0.3f, s * 0.08f, Rgb(255, 200, 215));
        break;
    case 212: { // administrator: a gold star
        std::vector<std::pair<float, float>> star;
        for (int i = 0; i < 10; ++i) {
            // Starts a quarter turn back, which is straight up, and steps a tenth of a turn. Even
            // points are the tips and odd ones the notches; at s = 10 the first tip is at (5,
            // 0.5).
            const float a = -1.5708f + i * 0.6283f;
            const float r = i % 2 ? s * 0.22f : s * 0.5f;
            star.push_back({m + std::cos(a) * r, m + 0.5f + std::sin(a) * r});
        }
        FillPolygon(c, star, kGold);
        break;
    }
    case 213: // private: a padlock
        // The shackle is a whole ring; the body, painted next from 0.45 of s down, hides its lower
        // part.
        StrokeCircle(c, m, s * 0.38f, s * 0.22f, 1.3f, Rgb(190, 195, 205));
        FillBox(c, 1.0f, s * 0.45f, s - 1.0f, s - 0.5f, 1.0f, kGold);
        FillCircle(c, m, s * 0.68f, 1.0f, kDark);
        break;
    case 214: Person(c, s, kBlue); break;        // blue player
    case 215: Arrow(c, s, 1, 0, kWhite); break;  // right
    case 216: Arrow(c, s, -1, 0, kWhite); break; // left
    case 217: Envelope(c, s); break;             // accepting messages
    case 218: // blocking messages: the envelope struck out
        Envelope(c, s);
        StrokeLine(c, 1.0f, 1.0f, s - 1.0f, s - 1.0f, 1.6f, kRed);
        StrokeLine(c, s - 1.0f, 1.0f, 1.0f, s - 1.0f, 1.6f, kRed);
        break;
    case 219: // room owner: a crown
        FillPolygon(c, {{0.5f, s * 0.3f}, {s * 0.3f, s * 0.55f}, {m, s * 0.15f}, {s * 0.7f, s * 0.55f}, {s - 0.5f, s * 0.3f}, {s - 1.5f, s * 0.85f}, {1.5f, s * 0.85f}}, kGold);
        break;
    // Code 220 gives five bars and 224 gives one, which stays within the range Bars needs. The
    // room font draws its own marks for these codes and does not come here.
    case 220: case 221: case 222: case 223: case 224: Bars(c, s, 224 - code + 1); break;
    case 225: // local network: three linked boxes
        // The wires come before the boxes, which cover their ends.
        StrokeLine(c, m, s * 0.3f, m, s * 0.7f, 1.0f, kGrey);
        StrokeLine(c, s * 0.2f, s * 0.7f, s * 0.8f, s * 0.7f, 1.0f, kGrey);
        FillBox(c, m - 2.5f, 0.5f, m + 2.5f, s * 0.35f, 0.8f, kBlue);
        FillBox(c, 0.5f, s * 0.62f, 4.5f, s - 0.5f, 0.8f, kBlue);
        FillBox(c, s - 4.5f, s * 0.62f, s - 0.5f, s - 0.5f, 0.8f, kBlue);
        break;
    case 226: case 227: case 228: case 229: case 230: Bars(c, s, 230 - code + 1); break;
    case 231: // done: a check mark
        StrokeLine(c, 1.5f, m, m - 1.0f, s - 2.0f, 2.0f, kGreen);
        StrokeLine(c, m - 1.0f, s - 2.0f, s - 1.0f, 1.5f, 2.0f, kGreen);
        break;
    case 232: // up one folder
        Arrow(c, s, 0, -1, kYellow);
        break;
    default:
        // Gives Face a mood of 0 to 7. Any other code leaves the canvas untouched.
        if (code >= 240 && code <= 247)
            Face(c, s, code - 240);
        break;
    }
}
