// kvoptions: the options box, its scene "KLVOptions" with the settings'
// controls, the Close button in the buttons' look, and the sample chord
// the volume slider plays while it is dragged. Runs in the pack's stage
// folder after kvfonts, whose title font letters the button.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Art.h"
#include "Synthesiser.h"
#include "WaveWriter.h"

namespace {

const std::string kImages = "resources/images/gui/options/";
const std::string kEntities = "resources/entities/gui/options/";
const std::string kSound = "resources/sounds/options/volumesample.wav";

constexpr int kBoxWidth = 440, kBoxHeight = 390;
constexpr int kButtonWidth = 150, kButtonHeight = 32;
const Rgba kButtonBase = Rgb(62, 88, 138);

// The face of a button in the game's look: a bevelled steel-blue plate
// with its label, pressed in while held, greyed while disabled.
Canvas ButtonFace(const LabelFont& font, const std::string& label, int state)
{
    Canvas c(kButtonWidth, kButtonHeight);
    BevelStyle style;
    style.radius = 7.0f;
    style.bevel = 3.5f;
    style.sunken = state == 1;
    style.grain = 0.06f;
    const Rgba base = state == 2 ? Rgb(78, 82, 92) : state == 1 ? Scaled(kButtonBase, 0.78f) : kButtonBase;
    DrawBevelBox(c, 0.0f, 0.0f, float(kButtonWidth), float(kButtonHeight), base, style);
    const Rgba ink = state == 2 ? Rgb(170, 172, 180) : state == 1 ? Rgb(255, 236, 190) : Rgb(255, 255, 255);
    const int offset = state == 1 ? 1 : 0;
    font.Draw(c, label, kButtonWidth / 2.0f + float(offset), (kButtonHeight - font.LineHeight()) / 2 + offset, ink,
              state == 2 ? 0.7f : 1.0f);
    return c;
}

bool WriteCloseButton(const LabelFont& font)
{
    static const char* const kStates[] = {"main", "down", "disabled"};
    bool ok = true;
    for (int s = 0; s < 3; ++s) {
        const std::string type = std::string("closebtn") + kStates[s];
        ok = SaveSprite(kImages + type, ButtonFace(font, "Close", s)) && ok;
        ok = SaveText(kEntities + type + ".ent", SpriteDefinition(type, kImages + type)) && ok;
    }
    return SaveText(kEntities + "closebtn.ent",
                    "class button\ntype closebtn\nMainImageEnt sprite,closebtnmain\nDownImageEnt sprite,closebtndown\n"
                    "HighlightImageEnt sprite,buttonhighlight\nDisabledImageEnt sprite,closebtndisabled\n"
                    "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                    "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                    "ClickSound \"resources\\sounds\\gui\\click.wav\"\nHighlightAsFrame 1\n") &&
           ok;
}

// A sunken well of the box's panel: behind the message, with the game's
// name engraved faintly so that an empty one still reads as meant, and
// behind the controls.
Canvas Well(const LabelFont& font, int w, int h, bool engraved)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 6.0f;
    style.bevel = 2.5f;
    style.sunken = true;
    style.faceGradient = 0.25f;
    style.grain = 0.04f;
    DrawBevelBox(c, 0.0f, 0.0f, float(w), float(h), Rgb(20, 27, 42), style);
    if (engraved) {
        DrawGlowEllipse(c, w / 2.0f, h / 2.0f, w * 0.42f, h * 0.32f, WithAlpha(Palette::Blue, 0.10f));
        font.Draw(c, "K O L V A N E", w / 2.0f, (h - font.LineHeight()) / 2, Rgb(120, 140, 180), 0.16f);
        DrawSphere(c, w / 2.0f - 110.0f, h / 2.0f, 6.0f, WithAlpha(Palette::Red, 0.25f));
        DrawSphere(c, w / 2.0f + 110.0f, h / 2.0f, 6.0f, WithAlpha(Palette::Blue, 0.25f));
    }
    return c;
}

bool WriteWells(const LabelFont& font)
{
    bool ok = true;
    for (const auto& [type, w, h, engraved] :
         {std::tuple{"optionsmessagewell", 404, 128, true}, std::tuple{"optionscontrolwell", 404, 150, false}}) {
        ok = SaveSprite(kImages + type, Well(font, w, h, engraved)) && ok;
        ok = SaveText(kEntities + type + ".ent", SpriteDefinition(type, kImages + type)) && ok;
    }
    return ok;
}

std::string Label(const std::string& text)
{
    return "@{\nclass text\nFontEnt font,sysfont\nDefaultJustify 1\nDefaultText \"" + text + "\"\n}";
}

bool WriteScene()
{
    struct Placed {
        std::string name, ref;
        int x, y;
        int priority = 10;
    };
    // Client coordinates, inside the frame's title bar and rim; the
    // instructions take up to six lines above the controls.
    const Placed named[] = {
        {"InstructionsTxt", "@{\nclass text\nFontEnt font,sysfont\nDefaultJustify 3\nWrapWidth 58\n}", 212, 8},
        {"SwapStereo", "togglebutton,checkbox", 190, 176},
        {"FullScreen", "togglebutton,checkbox", 190, 142},
    };
    const Placed controls[] = {
        {"VolumeSlider", "slider,VolumeSlider", 292, 222},
        // Over the buttons, which its open list covers.
        {"ConnectionCombo", "combobox,ChoiceCombo", 190, 248, 20},
        {"OK", "button,okbtn", 47, 302},
        {"Cancel", "button,cancelbtn", 227, 302},
        {"Close", "button,closebtn", 137, 302},
    };
    const Placed labels[] = {
        {"", "sprite,optionsmessagewell", 10, 0},
        {"", "sprite,optionscontrolwell", 10, 134},
        {"", Label("Full Screen"), 40, 146},
        {"", Label("Swap Stereo"), 40, 180},
        {"", Label("Sound Volume"), 40, 214},
        {"", Label("Connection"), 40, 252},
    };
    std::ostringstream out;
    out << "# The options box's scene. Written by tools/kvoptions; change the tool, not this file.\n"
           "class KLVOptions\ntype options\n"
           "NumGUIElements " << std::size(labels) << "\n";
    int n = 0;
    for (const Placed& label : labels) {
        ++n;
        out << "GUIElement" << n << "Ent " << label.ref << "\nGUIElement" << n << "Pos " << label.x << ","
            << label.y << "\n";
    }
    const auto place = [&out](const Placed& p) {
        out << p.name << "Ent " << p.ref << "\n" << p.name << "EntPos " << p.x << "," << p.y << "\n" << p.name
            << "EntPriority " << p.priority << "\n";
    };
    for (const Placed& p : named)
        place(p);
    out << "VolumeSound \"" << PackPath(kSound) << "\"\n";
    for (const Placed& p : controls)
        place(p);
    bool ok = SaveText(kEntities + "options.ent", out.str());
    return SaveText(kEntities + "optionsbox.ent",
                    "# The options box: the menu's Options, and the pause box of a match.\n"
                    "class ZQDialogScene\ntype optionsbox\nFrameEnt ZQImageFrame,dialogframe\nWidth " +
                        std::to_string(kBoxWidth) + "\nHeight " + std::to_string(kBoxHeight) +
                        "\nTitle \"Options\"\nSceneEnt KLVOptions,options\n") &&
           ok;
}

// A soft major chord that loops without a seam: every partial completes a
// whole number of cycles over the sound, and so does its slow swell.
bool WriteVolumeSample()
{
    constexpr uint32_t kRate = 22050;
    constexpr float kSeconds = 2.0f;
    const size_t frames = size_t(kRate * kSeconds);
    // C4, E4, G4 and C5, rounded to whole cycles over two seconds.
    const float notes[] = {261.5f, 329.5f, 392.0f, 523.0f};
    const float weights[] = {1.0f, 0.8f, 0.7f, 0.35f};
    std::vector<float> samples(frames, 0.0f);
    constexpr float kTwoPi = 6.2831853f;
    for (size_t i = 0; i < frames; ++i) {
        const float t = float(i) / float(kRate);
        const float swell = 0.85f + 0.15f * std::sin(kTwoPi * 0.5f * t);
        float sum = 0.0f;
        for (size_t k = 0; k < std::size(notes); ++k)
            sum += weights[k] * (std::sin(kTwoPi * notes[k] * t) + 0.2f * std::sin(kTwoPi * 2.0f * notes[k] * t));
        samples[i] = sum * swell;
    }
    Synthesiser::Normalise(samples, 0.45f);
    if (!WriteWaveFile(kSound, WaveFormat{1, kRate, 16}, samples)) {
        std::fprintf(stderr, "kvoptions: cannot write %s\n", kSound.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    LabelFont title;
    if (!title.Load("dialogtitle font.ent")) {
        std::fprintf(stderr, "kvoptions: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    bool ok = WriteCloseButton(title);
    ok = WriteWells(title) && ok;
    ok = WriteScene() && ok;
    return WriteVolumeSample() && ok ? 0 : 1;
}
