// Lettered buttons in the toolkit's steel blue, sized to their labels, with
// the lit frame that shows while the pointer rests on them.
#include "Campaign.h"

namespace {

// Draws the pictures of one button and writes the definitions that name them. A loop over a state
// table makes the main, down and disabled faces with the same steps, while the highlight is a
// separate frame without lettering. Type plus suffix ties the parts together, as picture file,
// sprite name and reference in the button's own definition, so a suffix changed in the table must
// change in that text too.
const Rgba kFace = Rgb(58, 84, 130);

} // namespace

bool WriteCampaignButton(const LabelFont& font, const std::string& type, const std::string& label, int width,
                         int height)
{
    const float w = float(width), h = float(height);
    struct State {
        const char* suffix;
        bool sunken;
        Rgba base, ink;
        float opacity;
    };
    const State states[] = {{"main", false, kFace, Rgb(255, 255, 255), 1.0f},
                            {"down", true, kFace, Rgb(255, 236, 190), 1.0f},
                            {"disabled", false, Rgb(78, 82, 92), Rgb(170, 172, 180), 0.7f}};
    const std::string folder = kCampaignImages + "buttons/";
    const std::string defs = kCampaignEntities + "buttons/";
    bool ok = SaveSprite(folder + type + "highlight", HighlightFrame(w, h)) &&
              SaveText(defs + type + "highlight.ent", SpriteDefinition(type + "highlight", folder + type + "highlight"));
    for (const State& state : states) {
        Canvas face = ButtonFace(w, h, state.base, state.sunken);
        // The pressed label moves one pixel right and down with its face. At height 30 and a line
        // height of 16, top is 7, or 8 when sunken.
        const int offset = state.sunken ? 1 : 0;
        const int top = (height - font.LineHeight()) / 2 + offset;
        // The shadow is drawn first, under the label, and fades with it: at opacity 0.7 it gets
        // 0.42.
        font.Draw(face, label, w / 2 + offset + 1, top + 1, Palette::Ink, 0.6f * state.opacity);
        font.Draw(face, label, w / 2 + offset, top, state.ink, state.opacity);
        const std::string name = type + state.suffix;
        // Saving stands before `&& ok`, so one failure does not skip the states after it.
        ok = SaveSprite(folder + name, face) && ok;
        ok = SaveText(defs + name + ".ent", SpriteDefinition(name, folder + name)) && ok;
    }
    const std::string definition = "class button\ntype " + type + "\nMainImageEnt sprite," + type + "main\n" +
                                   "DownImageEnt sprite," + type + "down\nHighlightImageEnt sprite," + type +
                                   "highlight\nDisabledImageEnt sprite," + type + "disabled\n"
                                   "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                                   "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                                   "ClickSound \"resources\\sounds\\gui\\click.wav\"\n"
                                   "HighlightAsFrame 1\n";
    return SaveText(defs + type + ".ent", definition) && ok;
}
