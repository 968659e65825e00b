// Buttons and toggles of the select screens, and the message box's Yes and
// No: steel-blue plates like the toolkit's OK and Cancel, lettered in the
// generated fonts, with a coloured gem where the button has an accent.
#include <cmath>

#include "Select.h"

namespace {

// Paints button faces and saves each as a sprite, then writes the button definition that names
// those sprites. WriteButton and WriteToggle both take a ButtonLook, let Face draw one canvas a
// state and hand it to SaveState; HighlightFor adds the frame for the button's size. A toggle is a
// short definition over two complete buttons, one for off and one for on. Failures are collected
// in a flag while the remaining files are still written.
const Rgba kPlate = Rgb(62, 88, 138);

// WriteButton uses the first three; WriteToggle uses all but Disabled, so a toggle has no greyed
// face.
enum class State { Main, Down, Disabled, On, OnDown };

Canvas Face(const Fonts& fonts, const ButtonLook& look, State state, bool isToggle = false)
{
    const bool down = state == State::Down || state == State::OnDown;
    const bool disabled = state == State::Disabled;
    const bool on = state == State::On || state == State::OnDown;
    const float w = float(look.width), h = float(look.height);
    Canvas c{look.width, look.height};
    BevelStyle style;
    style.radius = 7.0f;
    style.bevel = 3.5f;
    style.sunken = down;
    style.grain = 0.06f;
    Rgba base = disabled ? Rgb(78, 82, 92) : kPlate;
    // A toggle that is on glows in its accent.
    if (on)
        base = Mix(kPlate, look.accent, 0.45f);
    DrawBevelBox(c, 0, 0, w, h, down ? Scaled(base, 0.8f) : base, style);
    // Toggles show their state by the plate's glow: no gem.
    const bool gem = look.accent.a > 0 && !isToggle;
    // The gem sits as far from the left edge as from top and bottom. Its radius is 7 for the
    // heights 26 and 32; h / 2 - 5 takes over below 24, so that the gem keeps clear of the rim.
    const float gemX = h / 2, gemY = h / 2, gemR = std::min(7.0f, h / 2 - 5);
    if (gem) {
        const Rgba lit = disabled ? Rgb(110, 112, 120) : look.accent;
        FillCircle(c, gemX, gemY, gemR + 1.5f, Palette::Ink);
        DrawSphere(c, gemX, gemY, gemR, lit, 35.0f);
    }
    const LabelFont& font = look.titleFont ? fonts.title : fonts.text;
    // With a gem the label is centred in the space to its right: at 120 x 32 the gem ends at 16 +
    // 7 = 23, which puts the centre at 71.5 instead of 60.
    const float centre = gem ? (w + gemX + gemR) / 2 : w / 2;
    const int offset = down ? 1 : 0;
    const int top = int(h - font.LineHeight()) / 2 + offset;
    const Rgba ink = disabled ? Rgb(170, 172, 180) : down ? Rgb(255, 236, 190) : Rgb(255, 255, 255);
    // The shadow goes down first, one pixel right and below, so that the lettering covers it.
    font.Draw(c, look.label, centre + offset + 1, top + 1, Palette::Ink, 0.6f);
    font.Draw(c, look.label, centre + offset, top, ink, disabled ? 0.7f : 1.0f);
    return c;
}

// The lit frame over a button under the pointer.
Canvas Highlight(int width, int height)
{
    const float w = float(width), h = float(height);
    Canvas c{width, height};
    const Rgba light = Rgb(150, 215, 255);
    c.Paint([&](float px, float py) {
        // The distance is negative inside the box. The ring is centred 1.6 pixels within the edge
        // and reaches 1.1 to either side, from 0.5 to 2.7 pixels in; the inner glow starts at 0.45
        // on the edge and is down to about 0.17 three pixels in. The radius 7 follows the plate's
        // in Face.
        const float d = BoxDistance(px, py, w / 2, h / 2, w / 2, h / 2, 7.0f);
        const float ring = Coverage(std::fabs(d + 1.6f) - 1.1f);
        const float inner = d < 0 ? std::exp(d / 3.0f) * 0.45f : 0.0f;
        return WithAlpha(light, std::max(ring, inner) * 0.95f);
    });
    return c;
}

const char* kSounds = "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                      "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                      "ClickSound \"resources\\sounds\\gui\\click.wav\"\n"
                      "HighlightAsFrame 1\n";

// Names are simply appended to both folders, so these must end in a slash.
bool SaveState(const Canvas& face, const std::string& type, const std::string& images, const std::string& entities)
{
    const std::string file = images + type;
    return SaveSprite(file, face) && SaveText(entities + type + ".ent", SpriteDefinition(type, file));
}

// One highlight a button size, shared by every button of that size.
std::string HighlightFor(int width, int height, const std::string& images, const std::string& entities, bool* ok)
{
    // The name holds the size, as in "selhighlight120x32". Buttons of equal size write the same
    // file again, with the same content, since the picture depends on nothing else.
    const std::string type = "selhighlight" + std::to_string(width) + "x" + std::to_string(height);
    *ok = SaveState(Highlight(width, height), type, images, entities) && *ok;
    return type;
}

std::string Tooltip(const ButtonLook& look)
{
    // Without a tooltip the key is left out altogether.
    return look.tooltip ? "tooltip \"" + std::string(look.tooltip) + "\"\n" : std::string();
}

} // namespace

bool WriteButton(const Fonts& fonts, const ButtonLook& look, const std::string& images, const std::string& entities)
{
    bool ok = true;
    const std::string highlight = HighlightFor(look.width, look.height, images, entities, &ok);
    ok = SaveState(Face(fonts, look, State::Main), look.type + "main", images, entities) && ok;
    ok = SaveState(Face(fonts, look, State::Down), look.type + "down", images, entities) && ok;
    ok = SaveState(Face(fonts, look, State::Disabled), look.type + "disabled", images, entities) && ok;
    const std::string definition = "class button\ntype " + look.type + "\nMainImageEnt sprite," + look.type +
                                   "main\nDownImageEnt sprite," + look.type + "down\nDisabledImageEnt sprite," +
                                   look.type + "disabled\nHighlightImageEnt sprite," + highlight + "\n" + kSounds +
                                   Tooltip(look);
    return SaveText(entities + look.type + ".ent", definition) && ok;
}

// For "selredtoggle" this writes the buttons "selredtoggleoff" and "selredtoggleon", each with a
// main and a down sprite, and then the toggle that lists them as Button1Ent and Button2Ent.
// NumStates must equal the number of rows in faces.
bool WriteToggle(const Fonts& fonts, const ButtonLook& look)
{
    bool ok = true;
    const std::string highlight = HighlightFor(look.width, look.height, kSelectImages, kSelectEntities, &ok);
    std::string toggle = "class togglebutton\ntype " + look.type + "\nNumStates 2\n";
    const struct {
        const char* name;
        State main, down;
    } faces[] = {{"off", State::Main, State::Down}, {"on", State::On, State::OnDown}};
    int index = 0;
    for (const auto& face : faces) {
        const std::string button = look.type + face.name;
        ok = SaveState(Face(fonts, look, face.main, true), button + "main", kSelectImages, kSelectEntities) && ok;
        ok = SaveState(Face(fonts, look, face.down, true), button + "down", kSelectImages, kSelectEntities) && ok;
        ok = SaveText(kSelectEntities + button + ".ent",
                      "class button\ntype " + button + "\nMainImageEnt sprite," + button + "main\nDownImageEnt sprite," +
                          button + "down\nHighlightImageEnt sprite," + highlight + "\n" + kSounds + Tooltip(look)) &&
             ok;
        toggle += "Button" + std::to_string(++index) + "Ent button," + button + "\n";
    }
    return SaveText(kSelectEntities + look.type + ".ent", toggle) && ok;
}
