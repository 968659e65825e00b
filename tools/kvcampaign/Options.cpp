// The advanced options box: a check box, the power-up's own capsule and its
// name for each of the ten kinds in two columns, then the frequency slider
// with its reading, OK and Cancel.
#include <sstream>

#include "Campaign.h"

namespace {

struct Kind {
    const char* toggle;   // the placement the scene reads
    const char* picture;  // the power-up's capsule under resources/images/powerups/
    const char* label;
};
// In the order the box shows them: weapons, then the balls, then the scores.
const Kind kKinds[] = {
    {"MinigunsToggle", "puminigun", "Minigun"},        {"FlamerToggle", "puflamer", "Flamer"},
    {"CatchToggle", "pucatchball", "Catch Ball"},      {"LightningToggle", "pulightning", "Lightning"},
    {"FireballToggle", "pufireball", "Fireball"},      {"SplitBallToggle", "pusplitball", "Split Ball"},
    {"SwapBallToggle", "puswapball", "Swap Ball"},     {"BombBallToggle", "pudestroyoppball", "Destroy Ball"},
    {"Score2XToggle", "puscore2x", "Score x2"},        {"Score5XToggle", "puscore5x", "Score x5"},
};

std::string Capsule(const std::string& picture)
{
    const std::string base = "resources\\images\\powerups\\" + picture;
    return "@{\nclass sprite\nimage \"" + base + ".bmp\"\nalphaimage \"" + base + "_alpha.bmp\"\ntransparent 1\n}";
}

} // namespace

bool BuildAdvancedOptionsBox(const CampaignFonts&)
{
    std::vector<Placement> placed;
    for (int k = 0; k < 10; ++k) {
        const int x = 18 + 196 * (k % 2), y = 8 + 34 * (k / 2);
        placed.push_back({kKinds[k].toggle, "togglebutton,checkbox", x, y, 10});
        placed.push_back({"", Capsule(kKinds[k].picture), x + 32, y, 10});
        placed.push_back({"", InlineText("sysfont", 1, std::string("DefaultText \"") + kKinds[k].label + "\"\n"),
                          x + 64, y + 5, 10});
    }
    placed.push_back({"PowerupFreqTxt", InlineText("sysfont", 3), 196, 182, 10});
    placed.push_back({"PowerupFreqSlider", "slider,VolumeSlider", 196, 212, 10});
    placed.push_back({"OK", "button,okbtn", 28, 240, 10});
    placed.push_back({"Cancel", "button,cancelbtn", 214, 240, 10});

    std::ostringstream scene;
    scene << "# The advanced options box's content. Written by tools/kvcampaign.\n"
             "class KLVAdvancedOptions\ntype advancedoptions\n"
          << PlacementKeys(placed);
    const std::string box = "# The power-ups of a match. Written by tools/kvcampaign.\n"
                            "class ZQDialogScene\ntype advancedoptionsbox\nFrameEnt ZQImageFrame,dialogframe\n"
                            "Width 410\nHeight 330\nTitle \"Power-Ups\"\nSceneEnt KLVAdvancedOptions,advancedoptions\n";
    return SaveText(kCampaignEntities + "advancedoptions.ent", scene.str()) &&
           SaveText(kCampaignEntities + "advancedoptionsbox.ent", box);
}
