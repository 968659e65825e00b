// kvrooms: the game-room dialogs (the room list, find and create), their
// scene definitions, lettered buttons, field wells and the room list's
// fixed-pitch list type, in the pack's stage folder. Runs after kvfonts,
// whose fonts letter the buttons and draw the list.
#include <cstdio>
#include <string>
#include <vector>

#include "Art.h"

namespace {

const std::string kImages = "resources/images/gui/rooms/";
const std::string kEntities = "resources/entities/gui/rooms/";
const Rgba kButtonBase = Rgb(62, 88, 138);

// Positions are given from the dialog box's corner; the scene's elements
// are placed within its client area, which starts 10 pixels in and 38 down.

bool WriteSprite(const std::string& type, const Canvas& canvas)
{
    return SaveSprite(kImages + type, canvas) && SaveText(kEntities + type + ".ent", SpriteDefinition(type, kImages + type));
}

// A button in the pack's look: a steel-blue plate lettered in the title
// font, pressed in while held, greyed while disabled, lit under the pointer.
bool WriteButton(const LabelFont& font, const std::string& type, int w, int h, const std::string& label)
{
    struct State {
        const char* suffix;
        const char* key;
        bool sunken;
        Rgba base, ink;
        float inkOpacity;
    };
    const State states[] = {
        {"main", "MainImageEnt", false, kButtonBase, Rgb(255, 255, 255), 1.0f},
        {"down", "DownImageEnt", true, kButtonBase, Rgb(255, 236, 190), 1.0f},
        {"disabled", "DisabledImageEnt", false, Rgb(78, 82, 92), Rgb(170, 172, 180), 0.7f},
    };
    bool ok = WriteSprite(type + "highlight", HighlightFrame(float(w), float(h)));
    std::string definition = "class button\ntype " + type + "\n";
    for (const State& state : states) {
        Canvas face = ButtonFace(float(w), float(h), state.base, state.sunken);
        const int offset = state.sunken ? 1 : 0;
        font.Draw(face, label, w / 2.0f + offset, (h - font.LineHeight()) / 2 + offset, state.ink, state.inkOpacity);
        ok = WriteSprite(type + state.suffix, face) && ok;
        definition += std::string(state.key) + " sprite," + type + state.suffix + "\n";
    }
    definition += "HighlightImageEnt sprite," + type + "highlight\nHighlightAsFrame 1\n"
                  "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                  "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                  "ClickSound \"resources\\sounds\\gui\\click.wav\"\n";
    return SaveText(kEntities + type + ".ent", definition) && ok;
}

// A sunken well behind a field, a list or a text.
Canvas Well(int w, int h)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 4.0f;
    style.bevel = 2.0f;
    style.sunken = true;
    style.faceGradient = 0.1f;
    DrawBevelBox(c, 0.0f, 0.0f, float(w), float(h), Rgb(14, 20, 32), style);
    return c;
}

// A dialog's placements, written by this tool into its folder.
struct Layout : DialogLayout {
    Layout() : DialogLayout{"kvrooms", kEntities, {}} {}
};

std::string Label(const std::string& text, int justify = 1)
{
    return InlineText("sysfont", justify, "DefaultText \"" + text + "\"\n");
}

// An edit field of the system font; its click width keeps a long text
// within its well.
std::string Field(int clickWidth, int maxLength, const std::string& extra = "")
{
    return InlineText("sysfont", 1, "ClickWidth " + std::to_string(clickWidth) + "\nMaxLength " +
                                        std::to_string(maxLength) + "\n" + extra);
}

// The list's lines in the fixed-pitch font: the columns are cut by
// character count, 62 of them to the players' figures.
bool WriteRoomList()
{
    bool ok = SaveText(kEntities + "roomlistline.ent", "class text\ntype RoomListLine\nFontEnt font,roomlistfont\n");
    return SaveText(kEntities + "roomlist.ent",
                    "# The game rooms: eight lines of 62 fixed-pitch characters, one room a line.\n"
                    "class ListBox\ntype RoomList\nTextEnt text,RoomListLine\nListHeight 8\nListWidth 62\n"
                    "LineHeight 19\nWrap 0\nOutline 1\nBoxColor 96,136,190\nBoxLightColor 180,210,240\n"
                    "BoxShadowColor 30,46,74\nHighlightColor 255,184,40\nBackgroundColor 14,20,32,255\n"
                    "UpArrowEnt sprite,ListUpArrow\nDownArrowEnt sprite,ListDownArrow\n") &&
           ok;
}

constexpr int kListX = 22, kListY = 78, kCellPitch = 7;

bool BuildChangeLobby(const LabelFont& title)
{
    const struct {
        const char* type;
        const char* label;
    } buttons[] = {{"roomjoinbtn", "Join"},     {"roomhostbtn", "Host"},   {"roomfindbtn", "Find"},
                   {"roomrefreshbtn", "Refresh"}, {"roomcreatebtn", "Create"}, {"roomeditbtn", "Edit"},
                   {"roomdeletebtn", "Delete"}, {"roomcancelbtn", "Cancel"}};
    bool ok = WriteRoomList();
    for (const auto& button : buttons)
        ok = WriteButton(title, button.type, 96, 28, button.label) && ok;
    ok = WriteSprite("roomdetailswell", Well(588, 142)) && ok;

    Layout layout;
    // Column heads over the list's columns: after the mark, at 32 and at 49.
    layout.Plain(Label("Game Room"), kListX + 2 * kCellPitch, kListY - 18);
    layout.Plain(Label("Location"), kListX + 32 * kCellPitch, kListY - 18);
    layout.Plain(Label("Players"), kListX + 49 * kCellPitch, kListY - 18);
    layout.Plain("sprite,roomdetailswell", 16, 290, 5);
    layout.Named("LobbyList", "ListBox,RoomList", kListX, kListY);
    // Join and Host share a place: one of them shows, by the selected row.
    const int column = 508;
    layout.Named("OKBtn", "button,roomjoinbtn", column, 50);
    layout.Named("ActivateBtn", "button,roomhostbtn", column, 50);
    layout.Named("FindBtn", "button,roomfindbtn", column, 82);
    layout.Named("RefreshBtn", "button,roomrefreshbtn", column, 114);
    layout.Named("CreateBtn", "button,roomcreatebtn", column, 152);
    layout.Named("EditBtn", "button,roomeditbtn", column, 184);
    layout.Named("DelBtn", "button,roomdeletebtn", column, 216);
    layout.Named("CancelBtn", "button,roomcancelbtn", column, 254);
    // Cleared and otherwise unused; their boxes are left out, so nothing
    // shows an empty field.
    layout.Named("NameTxt", InlineText("sysfont", 1), 30, 438);
    layout.Named("PasswordTxt", InlineText("sysfont", 1), 250, 438);
    // Wide enough that the connection line stays one line.
    layout.Named("DetailsTxt", InlineText("sysfont", 1, "WrapWidth 96\n"), 26, 296);
    layout.Named("StatusTxt", InlineText("sysfont", 1), 22, 436);
    return layout.Save("ZQChangeLobby", "changelobby", "changelobbybox", 620, 458, "Select Game Room") && ok;
}

bool BuildFindLobby(const LabelFont& title)
{
    bool ok = WriteButton(title, "findlobbyokbtn", 130, 32, "Find");
    ok = WriteButton(title, "findlobbycancelbtn", 130, 32, "Cancel") && ok;
    ok = WriteSprite("addressfield", Well(232, 22)) && ok;
    ok = WriteSprite("portfield", Well(80, 22)) && ok;
    Layout layout;
    layout.Plain(InlineText("sysfont", 3, "DefaultText \"Enter the address and the port of a Game Room.\"\n"), 180,
                 56);
    layout.Plain(Label("Address"), 30, 92);
    layout.Plain(Label("Port"), 30, 126);
    layout.Named("AddressBox", "sprite,addressfield", 96, 88, 5);
    layout.Named("AddressTxt", Field(220, 255), 102, 92);
    layout.Named("PortBox", "sprite,portfield", 96, 122, 5);
    layout.Named("PortTxt", Field(68, 5, "NumbersOnly 1\n"), 102, 126);
    layout.Named("OKButton", "button,findlobbyokbtn", 36, 164);
    layout.Named("CancelButton", "button,findlobbycancelbtn", 194, 164);
    return layout.Save("ZQFindLobby", "findlobby", "findlobbybox", 360, 214, "Find Game Room") && ok;
}

bool BuildCreateLobby()
{
    bool ok = WriteSprite("roomtextfield", Well(286, 22));
    Layout layout;
    const char* captions[] = {"Name", "Location", "Notes"};
    const char* fields[] = {"LobbyName", "Location", "LobbyNotes"};
    const char* boxes[] = {"NameBox", "LocationBox", "NotesBox"};
    const int limits[] = {26, 26, 80};
    for (int i = 0; i < 3; ++i) {
        const int y = 56 + 44 * i;
        layout.Plain(Label(captions[i]), 30, y);
        layout.Named(boxes[i], "sprite,roomtextfield", 30, y + 16, 5);
        layout.Named(fields[i], Field(274, limits[i]), 36, y + 20);
    }
    layout.Named("MasterChk", "togglebutton,checkbox", 30, 196);
    layout.Plain(Label("Public (listed on the master server)"), 62, 200);
    layout.Named("OKBtn", "button,okbtn", 24, 240);
    layout.Named("CancelBtn", "button,cancelbtn", 194, 240);
    return layout.Save("ZQCreateLobby", "createlobby", "createlobbybox", 368, 292, "Create Game Room") && ok;
}

}  // namespace

int main()
{
    LabelFont title;
    if (!title.Load("dialogtitle font.ent")) {
        std::fprintf(stderr, "kvrooms: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    bool ok = BuildChangeLobby(title);
    ok = BuildFindLobby(title) && ok;
    ok = BuildCreateLobby() && ok;
    return ok ? 0 : 1;
}
