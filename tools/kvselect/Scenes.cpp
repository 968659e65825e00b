// The scene definitions "KLVPlayerSelectScene" and "KLVBoardSelectScene",
// their buttons, toggles, wheel and list types, the message box's Yes and No
// buttons, and the two help texts.
#include <cstdio>
#include <sstream>

#include "Select.h"

namespace {

// Writes the controls, help texts and layouts of the two select scenes as definition files.
// BuildScenes runs the steps: WriteControls has the buttons and toggles drawn and adds the wheel
// and the list, WriteHelp checks and saves the texts, and the two scene writers list their
// elements as Placement rows, which SceneDefinition turns into one text behind the common cursor
// and tooltip keys. Scenes and controls are tied together only by type names in strings, so a name
// changed in one place must be changed in the other; the compiler will not notice.
const std::string kButtonImages = kGuiImages + "buttons/";
const std::string kButtonEntities = kGuiEntities + "buttons/";
// Relies on a blank colour having no alpha: Face draws a gem only where the accent's alpha is
// above zero.
const Rgba kNoGem{};

// The message box holds at most this much help, and breaks its lines at
// CR; it wraps at 56 characters and about 17 lines fit on the screen.
constexpr size_t kHelpBytes = 1023;
// Measured in bytes by SaveHelp, so a letter outside ASCII counts more than once in UTF-8. A line
// of exactly 56 passes.
constexpr size_t kHelpLineWidth = 56;
// The player help has 15 lines, blank ones included, so there is room for one more.
constexpr size_t kHelpLines = 16;

// Checks everything before it writes: a text that breaks a limit gives false and a message, and a
// file saved earlier stays as it was.
bool SaveHelp(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        // A longer line would be wrapped by the box and take up a row that the count of lines
        // below does not see.
        if (line.size() > kHelpLineWidth) {
            std::fprintf(stderr, "kvselect: %s: a line is longer than %zu characters\n", path.c_str(), kHelpLineWidth);
            return false;
        }
        text += line + "\r\n";
    }
    // The line limits bite first at present: 16 lines of 56 characters, each with its CR and LF,
    // come to 16 * 58 = 928 bytes. The byte limit starts to matter when those are raised; 18 such
    // lines would be 1044.
    if (text.size() > kHelpBytes || lines.size() > kHelpLines) {
        std::fprintf(stderr, "kvselect: %s does not fit the message box\n", path.c_str());
        return false;
    }
    return SaveText(path, text);
}

bool WriteHelp()
{
    bool ok = SaveHelp("resources/help/playerselect.help",
                       {"CHOOSE YOUR PLAYERS",
                        "",
                        "Player 1 is you. Click the logo wheel on the left to",
                        "choose your profile; turn it with its arrows, the",
                        "mouse wheel or the slider under it.",
                        "",
                        "Then choose Player 2 on the right: another human at",
                        "this computer, or one of the computer players. More",
                        "stars mean a harder opponent.",
                        "",
                        "Create makes a new profile with your name and logo;",
                        "Edit and Delete change or remove it.",
                        "Red or Blue picks your colour, Mouse or Keyboard how",
                        "you steer. Resume picks up a saved game.",
                        "Click Next when both players are chosen."});
    ok = SaveHelp("resources/help/boardselect.help",
                  {"CHOOSE AN ARENA",
                   "",
                   "Arenas come in packs. Click a pack in the list at the",
                   "top; a blinking mark shows a pack you have not looked",
                   "at yet.",
                   "",
                   "The wheel shows the arenas of the pack. Turn it with",
                   "its arrows, the mouse wheel or the slider, until the",
                   "arena you want faces you.",
                   "",
                   "Options chooses which power-ups drop and how often.",
                   "Click Play to start the match, or Back to choose",
                   "other players."}) &&
         ok;
    return ok;
}

bool WriteControls(const Fonts& fonts)
{
    // The message box's answers, in the toolkit's own button size. A file
    // name after '\' in a definition may not begin with "n", hence the
    // prefix.
    bool ok = true;
    // These two go to the general button folders, not to the select screens' own. Naming
    // ButtonLook in each entry is what lets the loop deduce the list's type.
    for (const ButtonLook& look : {ButtonLook{"answeryesbtn", "Yes", 150, 32, kNoGem, true, nullptr},
                                   ButtonLook{"answernobtn", "No", 150, 32, kNoGem, true, nullptr}})
        ok = WriteButton(fonts, look, kButtonImages, kButtonEntities) && ok;
    // The 32-pixel buttons in the title font form the bottom rows of the scenes; the 26-pixel ones
    // in the text font stand under the player wheels, once for each player.
    const ButtonLook buttons[] = {
        {"selbackbtn", "Back", 120, 32, kNoGem, true, nullptr},
        {"selscoresbtn", "Scores", 120, 32, Palette::Gold, true, "See the high scores"},
        {"selhelpbtn", "Help", 120, 32, Rgb(90, 200, 230), true, "How this screen works"},
        {"selresumebtn", "Resume", 120, 32, Rgb(110, 220, 140), true, nullptr},
        {"selnextbtn", "Next", 120, 32, Palette::Gold, true, "On to the arena"},
        {"seloptionsbtn", "Options", 120, 32, Palette::Steel, true, "Power-ups of the match"},
        {"selplaybtn", "Play", 120, 32, Rgb(110, 220, 140), true, "Start the match"},
        {"selcreatebtn", "Create", 88, 26, kNoGem, false, "Make a new profile"},
        {"seleditbtn", "Edit", 88, 26, kNoGem, false, "Change this profile"},
        {"seldeletebtn", "Delete", 88, 26, kNoGem, false, "Remove this profile"},
    };
    for (const ButtonLook& look : buttons)
        ok = WriteButton(fonts, look, kSelectImages, kSelectEntities) && ok;
    // The accent tints the plate while the toggle is on. Widths belong with the positions in
    // WritePlayerSelect: Red starts at 22 and is 50 wide, so it ends at 72, four pixels before
    // Blue at 76. A wider toggle needs its neighbours moved.
    const ButtonLook toggles[] = {
        {"selredtoggle", "Red", 50, 26, Palette::Red, false, "Play in red"},
        {"selbluetoggle", "Blue", 50, 26, Palette::Blue, false, "Play in blue"},
        {"selmousetoggle", "Mouse", 74, 26, Palette::Gold, false, "Steer with the mouse"},
        {"selkeyboardtoggle", "Keyboard", 86, 26, Palette::Gold, false, "Steer with the arrow keys"},
        {"selhumantoggle", "Human", 84, 26, Palette::Gold, false, "A second player at this computer"},
        {"selcomputertoggle", "Computer", 96, 26, Palette::Gold, false, "Play against the computer"},
    };
    for (const ButtonLook& look : toggles)
        ok = WriteToggle(fonts, look) && ok;
    // Thumbnails of 213 x 160 are a third of the 640 x 480 screen in each direction, rounded down.
    ok = SaveText(kSelectEntities + "selboardwheel.ent",
                  "# The wheel of arena thumbnails.\nclass imagewheel\ntype selboardwheel\nRadius 170\n"
                  "RotateSpeed 1.0\nItemSpacing 55\nImageWidth 213\nImageHeight 160\nLeftArrowOffset -300,-16\n"
                  "RightArrowOffset 276,-16\nLeftArrowEnt sprite,WheelLeftArrow\nRightArrowEnt sprite,WheelRightArrow\n"
                  "RotateSound \"resources\\sounds\\menuspin.wav\"\n") && ok;
    ok = SaveText(kSelectEntities + "selpacklist.ent",
                  "# The arena packs: three rows of 24 pixels; the scene draws each pack's picture in the\n"
                  "# room its five leading spaces leave.\n"
                  "class ListBox\ntype selpacklist\nTextEnt text,ListLine\nListHeight 3\nListWidth 12\nLineHeight 24\n"
                  "Outline 1\nBoxColor 96,136,190\nBoxLightColor 180,210,240\nBoxShadowColor 30,46,74\n"
                  "HighlightColor 255,184,40\nBackgroundColor 14,20,32,255\nUpArrowEnt sprite,ListUpArrow\n"
                  "DownArrowEnt sprite,ListDownArrow\n") && ok;
    return ok;
}

// Defines the sprite inline within the scene, so the backdrop needs no definition file of its own.
// The file name must be one that BuildPictures saves.
std::string Backdrop(const std::string& file)
{
    return "@{\nclass sprite\nimage \"" + PackPath(kSelectImages) + file + "\"\n}";
}

// Gives the "class,type" form in which a scene refers to a definition, as in "button,selbackbtn".
std::string Button(const char* type) { return std::string("button,") + type; }
std::string Toggle(const char* type) { return std::string("togglebutton,") + type; }

bool WritePlayerSelect()
{
    // The shift from the first player's half to the second's, equal to the distance between the
    // two panels that BuildPictures paints at 8 and 324. Moving a panel means changing this too.
    constexpr int kPanel[2] = {0, 316};
    // The last number goes by kind: -10 for the backdrop, 100 for texts, 110 for wheels, sliders
    // and lists, 120 for buttons. A new element should take the number of its kind.
    std::vector<Placement> placed{{"", Backdrop("playerselectback.bmp"), 0, 0, -10}};
    for (int slot = 0; slot < 2; ++slot) {
        const int dx = kPanel[slot];
        const std::string n = std::to_string(slot + 1);
        // Justification 3 goes with a centre, here 162, the middle of the panel from 8 to 316;
        // justification 1 goes with a left edge, as for the name and notes below.
        placed.push_back({"Player" + n + "SelectTitle", InlineText("sysfont", 3), 162 + dx, 56, 100});
        placed.push_back({"Name" + n, InlineText("dialogtitlefont", 1), 165 + dx, 92, 100});
        placed.push_back({"Notes" + n, InlineText("sysfont", 1, "WrapWidth 12\n"), 165 + dx, 120, 100});
        placed.push_back({"Player" + n + "Select", "imagewheel,PlayerWheel", 162 + dx, 264, 110});
        placed.push_back({"Player" + n + "Slider", "slider,VolumeSlider", 162 + dx, 314, 110});
        // Three buttons of 88 pixels at steps of 92 leave gaps of four. In the second half the
        // same row starts at 22 + 316 = 338.
        placed.push_back({"Create" + n + "Btn", Button("selcreatebtn"), 22 + dx, 330, 120});
        placed.push_back({"Edit" + n + "Btn", Button("seleditbtn"), 114 + dx, 330, 120});
        placed.push_back({"Delete" + n + "Btn", Button("seldeletebtn"), 206 + dx, 330, 120});
    }
    // Elements that exist once and so stay out of the loop: colour and steering under the first
    // player, Human and Computer under the second. The bottom row puts five buttons of 120 pixels
    // at steps of 126, from 8 to 632, which leaves the same margin of 8 on both sides.
    const Placement rest[] = {
        {"RedToggleBtn", Toggle("selredtoggle"), 22, 364, 120},
        {"BlueToggleBtn", Toggle("selbluetoggle"), 76, 364, 120},
        {"MouseToggleBtn", Toggle("selmousetoggle"), 138, 364, 120},
        {"KeyboardToggleBtn", Toggle("selkeyboardtoggle"), 216, 364, 120},
        {"HumanToggleBtn", Toggle("selhumantoggle"), 382, 364, 120},
        {"ComputerToggleBtn", Toggle("selcomputertoggle"), 470, 364, 120},
        {"BackBtn", Button("selbackbtn"), 8, 436, 120},
        {"HighScoresBtn", Button("selscoresbtn"), 134, 436, 120},
        {"HelpBtn", Button("selhelpbtn"), 260, 436, 120},
        {"ResumeGameBtn", Button("selresumebtn"), 386, 436, 120},
        {"NextBtn", Button("selnextbtn"), 512, 436, 120},
    };
    placed.insert(placed.end(), std::begin(rest), std::end(rest));
    return SaveText(kSelectEntities + "KLVPlayerSelectScene.ent",
                    SceneDefinition("# The player select. Written by tools/kvselect; change the tool, not this file.\n"
                                    "class KLVPlayerSelectScene\ntype KLVPlayerSelectScene\n",
                                    placed));
}

// Player 1 stands on the right here and Player 2 on the left, the reverse of the player select.
// The notes start 21 pixels left of each name's centre: 532 - 21 = 511 and 107 - 21 = 86. The
// element NextBtn carries the Play button in this scene.
bool WriteBoardSelect()
{
    const std::vector<Placement> placed{
        {"", Backdrop("boardselectback.bmp"), 0, 0, -10},
        {"", InlineText("sysfont", 3, "DefaultText \"Arena Packs\"\n"), 320, 62, 100},
        {"Player1NameTxt", InlineText("sysfont", 3), 532, 80, 100},
        {"Player2NameTxt", InlineText("sysfont", 3), 107, 80, 100},
        {"Player1NotesTxt", InlineText("sysfont", 1, "WrapWidth 20\n"), 511, 112, 100},
        {"Player2NotesTxt", InlineText("sysfont", 1, "WrapWidth 20\n"), 86, 112, 100},
        {"BackBtn", Button("selbackbtn"), 8, 440, 120},
        {"NextBtn", Button("selplaybtn"), 512, 440, 120},
        {"HelpBtn", Button("selhelpbtn"), 134, 440, 120},
        {"OptionsBtn", Button("seloptionsbtn"), 386, 440, 120},
        {"BoardSelect", "imagewheel,selboardwheel", 320, 322, 110},
        {"BoardSlider", "slider,VolumeSlider", 320, 416, 110},
        {"ArenaPackList", "ListBox,selpacklist", 230, 105, 110},
        {"ArenaNameTxt", InlineText("dialogtitlefont", 3), 320, 200, 100},
    };
    return SaveText(kSelectEntities + "KLVBoardSelectScene.ent",
                    SceneDefinition("# The board select. Written by tools/kvselect; change the tool, not this file.\n"
                                    "class KLVBoardSelectScene\ntype KLVBoardSelectScene\n",
                                    placed));
}

} // namespace

// The header must end with a line break, because the cursor keys follow it directly. The cursor
// starts at 320,240, the middle of the 640 x 480 screen.
std::string SceneDefinition(const std::string& header, const std::vector<Placement>& placed)
{
    return header +
           "CursorEnt animsprite,cursor\nCursorEntPos 320,240\nCursorMoveTimeOut 0\n"
           "ToolTipTextEnt @{\nclass text\nFontEnt font,sysfont\n}\n" +
           PlacementKeys(placed);
}

// Each step runs even if an earlier one failed, so one run reports all the help texts and files
// that have trouble. The steps pass nothing to one another but the result, and their order is
// free.
bool BuildScenes(const Fonts& fonts)
{
    bool ok = WriteControls(fonts);
    ok = WriteHelp() && ok;
    ok = WritePlayerSelect() && ok;
    return WriteBoardSelect() && ok;
}
