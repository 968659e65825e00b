#pragma once
// kvselect: the player-select and board-select screens (their backdrops,
// buttons, toggles, wheels, pictures, help texts and scene definitions) and
// the message box's Yes and No buttons,
// written in the stage folder it runs in, after kvfonts.
#include <string>
#include <vector>

#include "Art.h"

inline const std::string kSelectImages = "resources/images/gui/select/";
inline const std::string kSelectEntities = "resources/entities/gui/select/";
inline const std::string kGuiImages = "resources/images/gui/";
inline const std::string kGuiEntities = "resources/entities/gui/";

struct Fonts {
    LabelFont title;  // dialogtitlefont
    LabelFont text;   // sysfont
};

// A lettered push button: base.bmp pictures for the main, down and disabled
// states and the definitions of the three sprites and the button.
struct ButtonLook {
    std::string type;
    std::string label;
    int width, height;
    Rgba accent;  // the gem's colour; a transparent accent draws no gem
    bool titleFont;
    const char* tooltip;
};
bool WriteButton(const Fonts& fonts, const ButtonLook& look, const std::string& images, const std::string& entities);
// A two-state toggle: its off and on faces, each a button, and the toggle.
bool WriteToggle(const Fonts& fonts, const ButtonLook& look);

// Pictures: the difficulty star, the "new" badge, the two backdrops and the wheels' definitions.
bool BuildPictures(const Fonts& fonts);
// The help texts and the two scene definitions.
bool BuildScenes(const Fonts& fonts);

std::string SceneDefinition(const std::string& header, const std::vector<Placement>& placed);
