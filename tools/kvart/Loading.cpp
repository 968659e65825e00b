// The loading scene: a 640 × 480 picture of the wordmark over a dark brick
// wall, a ball spinner, and the scene's definition. The game shows it before
// anything but the boot definitions is loaded, so the definition uses only
// inline types and the two boot fonts.
#include <algorithm>
#include <cmath>

#include "Art.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kBrickW = 40, kBrickH = 20;
constexpr int kSpinnerSize = 48, kSpinnerFrames = 12;
// The letters are drawn at the font's size, then enlarged.
constexpr int kLetterScale = 3;
const std::string kImages = "resources/images/loading/";

// The wall: dim bricks in the team and steel tones, in running bond,
// darker towards the edges so the middle carries the eye.
Canvas BrickWall()
{
    Canvas c(kWidth, kHeight, Rgb(10, 12, 18));
    const Rgba tones[] = {Rgb(70, 34, 34), Rgb(36, 52, 86), Rgb(58, 64, 78), Rgb(44, 48, 60)};
    for (int row = 0; row * kBrickH < kHeight; ++row) {
        const int shift = row % 2 ? kBrickW / 2 : 0;
        for (int col = -1; col * kBrickW < kWidth; ++col) {
            const float x0 = float(col * kBrickW + shift), y0 = float(row * kBrickH);
            const float pick = Noise(col * 1.7f + 3, row * 2.3f + 5, 81);
            BevelStyle style;
            style.radius = 2.0f;
            style.bevel = 2.0f;
            style.strength = 0.45f;
            style.grain = 0.12f;
            style.seed = uint32_t(row * 97 + col + 200);
            DrawBevelBox(c, x0 + 1, y0 + 1, x0 + kBrickW - 1, y0 + kBrickH - 1,
                         Scaled(tones[int(pick * 3.99f)], 0.75f + 0.35f * Noise(col * 3.1f, row * 1.3f, 82)), style);
        }
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float dx = (x - kWidth / 2.0f) / (kWidth / 2.0f), dy = (y - kHeight / 2.0f) / (kHeight / 2.0f);
            const float shade = 0.26f + 0.4f * (1.0f - std::min(1.0f, (dx * dx + dy * dy) * 0.7f));
            c.At(x, y) = WithAlpha(Scaled(c.At(x, y), shade), 1.0f);
        }
    return c;
}

// The canvas enlarged by a whole factor, sampled bilinearly.
Canvas Enlarged(const Canvas& small, int factor)
{
    Canvas big(small.Width() * factor, small.Height() * factor);
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x) {
            const float sx = std::clamp((x + 0.5f) / factor - 0.5f, 0.0f, float(small.Width() - 1));
            const float sy = std::clamp((y + 0.5f) / factor - 0.5f, 0.0f, float(small.Height() - 1));
            const int x0 = int(sx), y0 = int(sy);
            const int x1 = std::min(x0 + 1, small.Width() - 1), y1 = std::min(y0 + 1, small.Height() - 1);
            const float fx = sx - x0, fy = sy - y0;
            const Rgba top = Mix(small.At(x0, y0), small.At(x1, y0), fx);
            const Rgba bottom = Mix(small.At(x0, y1), small.At(x1, y1), fx);
            big.At(x, y) = Mix(top, bottom, fy);
        }
    return big;
}

// "KOLVANE" in large bright letters on a brushed plate, a red and a blue
// ball at its ends, with a soft glow round it.
void DrawWordmark(Canvas& c, const LabelFont& title)
{
    const std::string word = "KOLVANE";
    Canvas letters(title.TextWidth(word) + 8, title.LineHeight() + 4);
    title.Draw(letters, word, letters.Width() / 2.0f, 2, Palette::White);
    const Canvas big = Enlarged(letters, kLetterScale);
    const float cx = kWidth / 2.0f, cy = 190.0f;
    const float halfW = big.Width() / 2.0f + 50, halfH = big.Height() / 2.0f + 16;
    DrawGlow(c, cx, cy, halfW + 40, WithAlpha(Palette::Blue, 0.35f));
    DrawMetal(c, cx - halfW, cy - halfH, cx + halfW, cy + halfH, 18.0f, Rgb(62, 78, 112), 11);
    BevelStyle plate;
    plate.radius = 18.0f;
    plate.bevel = 6.0f;
    DrawBevelBox(c, cx - halfW, cy - halfH, cx + halfW, cy + halfH, Rgba{0.35f, 0.45f, 0.62f, 0.5f}, plate);
    const int lx = int(cx - big.Width() / 2.0f), ly = int(cy - big.Height() / 2.0f);
    // A dark drop shadow down and right, away from the light.
    Canvas shadow = big;
    for (int y = 0; y < shadow.Height(); ++y)
        for (int x = 0; x < shadow.Width(); ++x)
            shadow.At(x, y) = WithAlpha(Palette::Ink, shadow.At(x, y).a * 0.8f);
    c.Draw(shadow, lx + 4, ly + 4);
    c.Draw(big, lx, ly);
    DrawSphere(c, cx - halfW + 26, cy, 13, Palette::Red);
    DrawSphere(c, cx + halfW - 26, cy, 13, Palette::Blue);
}

// One frame of the spinner: eight balls on a ring, the leading one bright
// gold, the trail fading.
Canvas SpinnerFrame(int frame)
{
    Canvas c(kSpinnerSize, kSpinnerSize);
    const float centre = kSpinnerSize / 2.0f;
    constexpr int kBalls = 8;
    for (int k = 0; k < kBalls; ++k) {
        const float a = (float(frame) / kSpinnerFrames - float(k) / kBalls) * 6.2831853f;
        const float x = centre + std::sin(a) * 16.0f, y = centre - std::cos(a) * 16.0f;
        const float strength = 1.0f - float(k) / kBalls;
        if (k == 0)
            DrawGlow(c, x, y, 9.0f, WithAlpha(Palette::Gold, 0.7f));
        DrawSphere(c, x, y, 2.0f + 2.5f * strength, Mix(Palette::Steel, Palette::Gold, strength), 30.0f);
    }
    return c;
}

std::string Definition()
{
    const std::string images = PackPath(kImages);
    return "# The first scene: shown while the game loads. Only inline types and\n"
           "# the boot fonts, since nothing else is defined yet.\n"
           "class KLVLoadingScene\n"
           "type loadingscene\n"
           "NumGUIElements 3\n"
           "GUIElement1Ent @{\nclass sprite\nimage \"" + images + "loadingback.bmp\"\n}\n"
           "GUIElement1Pos 0,0\nGUIElement1Priority -10\n"
           "GUIElement2Ent @{\nclass text\nFontEnt font,dialogtitlefont\nDefaultText \"LOADING ...\"\nDefaultJustify 3\n}\n"
           "GUIElement2Pos 320,330\nGUIElement2Priority 10\n"
           "GUIElement3Ent @{\nclass animsprite\nimage \"" + images + "spinner.img\"\nalphaimage \"" + images +
           "spinner_alpha.img\"\ntransparent 1\nFrameRate 12\nAnimCycleTime 1000\n}\n"
           "GUIElement3Pos 296,370\nGUIElement3Priority 10\n";
}

} // namespace

bool BuildLoadingScene(const LabelFont& title)
{
    Canvas back = BrickWall();
    DrawWordmark(back, title);
    bool ok = SaveBmp(kImages + "loadingback.bmp", ToImage24(back, KeyMode::Opaque));
    std::vector<Canvas> spinner;
    for (int f = 0; f < kSpinnerFrames; ++f)
        spinner.push_back(SpinnerFrame(f));
    ok = SaveFrames(kImages + "spinner", spinner) && ok;
    return SaveText("resources/entities/gui/LoadingScene.ent", Definition()) && ok;
}
