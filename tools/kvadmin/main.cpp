// kvadmin: the administrator's box ("adminbox") and the change-player box
// ("changeplayerbox") with their lettered buttons, tabs and wells, in the
// stage folder it runs in. It letters with the fonts of kvfonts and places
// the shared widgets of the pack (check boxes, edit fields, list lines and
// arrows, the dialog frame, OK, Cancel and Close).
#include <cstdio>
#include <string>
#include <vector>

#include "Art.h"

namespace {

// Definitions read "\n", "\r" and "\t" in quoted file names as escapes: no
// file of this folder starts with n, r or t.
const std::string kImages = "resources/images/gui/online/";
const std::string kEntities = "resources/entities/gui/online/";

const Rgba kButtonBase = Rgb(62, 88, 138);
constexpr int kWide = 150, kNarrow = 124, kButtonHeight = 32;
constexpr int kTabWidth = 120, kTabHeight = 28;
// Placements are given from the box's corner; the scene's own coordinates
// start at the frame's client origin.

bool WriteSprite(const std::string& type, const Canvas& canvas)
{
    return SaveSprite(kImages + type, canvas) && SaveText(kEntities + type + ".ent", SpriteDefinition(type, kImages + type));
}

struct Face {
    const char* suffix;
    bool sunken;
    Rgba base, ink;
    float inkOpacity;
};

Canvas Lettered(const LabelFont& font, int w, int h, const Face& face, const std::string& label)
{
    Canvas c = ButtonFace(float(w), float(h), face.base, face.sunken);
    const int offset = face.sunken ? 1 : 0;
    font.Draw(c, label, w / 2.0f + float(offset), (h - font.LineHeight()) / 2 + offset, face.ink, face.inkOpacity);
    return c;
}

std::string ButtonDefinition(const std::string& type, const std::vector<std::string>& faces, const std::string& highlight)
{
    static const char* const kKeys[] = {"MainImageEnt", "DownImageEnt", "DisabledImageEnt"};
    std::string text = "class button\ntype " + type + "\n";
    for (size_t i = 0; i < faces.size(); ++i)
        text += std::string(kKeys[i]) + " sprite," + faces[i] + "\n";
    return text + "HighlightImageEnt sprite," + highlight + "\nHighlightAsFrame 1\n"
                  "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                  "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                  "ClickSound \"resources\\sounds\\gui\\click.wav\"\n";
}

// A lettered button in the pack's look: raised, pressed in while held,
// greyed while disabled; the wide ones share the pack's highlight.
bool WriteButton(const LabelFont& font, const std::string& type, int w, const std::string& label)
{
    const Face faces[] = {
        {"main", false, kButtonBase, Rgb(255, 255, 255), 1.0f},
        {"down", true, kButtonBase, Rgb(255, 236, 190), 1.0f},
        {"disabled", false, Rgb(78, 82, 92), Rgb(170, 172, 180), 0.7f},
    };
    bool ok = true;
    std::vector<std::string> sprites;
    for (const Face& face : faces) {
        sprites.push_back(type + face.suffix);
        ok = WriteSprite(sprites.back(), Lettered(font, w, kButtonHeight, face, label)) && ok;
    }
    std::string highlight = "buttonhighlight";
    if (w != kWide) {
        highlight = "onlinehighlight" + std::to_string(w);
        ok = WriteSprite(highlight, HighlightFrame(float(w), float(kButtonHeight))) && ok;
    }
    return SaveText(kEntities + type + ".ent", ButtonDefinition(type, sprites, highlight)) && ok;
}

// A tab: dim and raised while another tab is shown, lit and pressed in
// while its own page is.
bool WriteTab(const LabelFont& font, const std::string& type, const std::string& label)
{
    const Face off[] = {{"main", false, Scaled(kButtonBase, 0.62f), Rgb(190, 200, 220), 0.85f},
                        {"down", true, Scaled(kButtonBase, 0.62f), Rgb(255, 236, 190), 1.0f}};
    const Face on[] = {{"main", true, Mix(kButtonBase, Palette::Gold, 0.25f), Rgb(255, 240, 200), 1.0f},
                       {"down", true, Mix(kButtonBase, Palette::Gold, 0.25f), Rgb(255, 255, 255), 1.0f}};
    bool ok = WriteSprite("pagetabhighlight", HighlightFrame(float(kTabWidth), float(kTabHeight)));
    for (const auto& [state, set] : {std::pair{"off", off}, std::pair{"on", on}}) {
        std::vector<std::string> sprites;
        for (int i = 0; i < 2; ++i) {
            sprites.push_back(type + state + set[i].suffix);
            ok = WriteSprite(sprites.back(), Lettered(font, kTabWidth, kTabHeight, set[i], label)) && ok;
        }
        ok = SaveText(kEntities + type + state + ".ent", ButtonDefinition(type + state, sprites, "pagetabhighlight")) && ok;
    }
    return SaveText(kEntities + type + ".ent", "class togglebutton\ntype " + type + "\nNumStates 2\nButton1Ent button," +
                                                   type + "off\nButton2Ent button," + type + "on\n") && ok;
}

// A sunken well of the box's panel behind a group of its controls.
Canvas Well(int w, int h)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 6.0f;
    style.bevel = 2.5f;
    style.sunken = true;
    style.faceGradient = 0.25f;
    style.grain = 0.04f;
    DrawBevelBox(c, 0.0f, 0.0f, float(w), float(h), Rgb(20, 27, 42), style);
    return c;
}

// A dialog's placements, written by this tool into its folder.
struct Layout : DialogLayout {
    Layout() : DialogLayout{"kvadmin", kEntities, {}} {}
};

std::string Label(const std::string& text, const std::string& font = "sysfont")
{
    return InlineText(font, 1, "DefaultText \"" + text + "\"\n");
}

std::string Field(bool password)
{
    return InlineText("sysfont", 1, std::string("ClickWidth 150\nMaxLength 32\n") + (password ? "Password 1\n" : ""));
}

std::string Wrapped(int columns, const std::string& text = {})
{
    return InlineText("sysfont", 1,
                      "WrapWidth " + std::to_string(columns) + "\n" + (text.empty() ? "" : "DefaultText \"" + text + "\"\n"));
}

bool BuildAdmin(const LabelFont& title)
{
    bool ok = WriteSprite("adminmessagewell", Well(400, 90));
    ok = WriteSprite("adminundeletewell", Well(400, 66)) && ok;
    const std::pair<const char*, const char*> buttons[] = {
        {"admineditbtn", "Edit"}, {"admindeletebtn", "Delete"}, {"adminkickbtn", "Kick"}, {"adminundeletebtn", "Undelete"}};
    for (const auto& [type, label] : buttons)
        ok = WriteButton(title, type, kNarrow, label) && ok;

    Layout layout;
    layout.Plain("sprite,adminmessagewell", 20, 44, 5);
    layout.Named("InstructionTxt", Wrapped(52), 30, 52);
    layout.Named("EditBtn", "button,admineditbtn", 20, 146);
    layout.Named("DeleteBtn", "button,admindeletebtn", 158, 146);
    layout.Named("KickBtn", "button,adminkickbtn", 296, 146);
    layout.Named("EditChk", "togglebutton,checkbox", 30, 192);
    layout.Plain(Label("May edit own record"), 62, 196);
    layout.Named("NewsChk", "togglebutton,checkbox", 236, 192);
    layout.Plain(Label("May post news"), 268, 196);
    layout.Plain("sprite,adminundeletewell", 20, 228, 5);
    layout.Plain(Label("Undelete a player by name"), 30, 234);
    layout.Plain("sprite,editfield", 30, 258, 6);
    layout.Named("UndeleteTxt", InlineText("sysfont", 1, "ClickWidth 150\nMaxLength 16\n"), 36, 261);
    layout.Named("UndeleteBtn", "button,adminundeletebtn", 286, 248);
    layout.Named("Close", "button,closebtn", 145, 306);
    return layout.Save("KLVAdmin", "admin", "adminbox", 440, 360, "Game Room Admin") && ok;
}

// The login page's panel: the wells of the two fields and their captions
// and the remember box's caption are part of the picture, so that the page
// comes and goes with the list frame it is.
Canvas LoginPanel(const LabelFont& text)
{
    Canvas c = Well(400, 200);
    const Rgba caption = Rgb(200, 210, 228);
    const std::pair<const char*, int> captions[] = {{"Name", 118}, {"Password", 146}};
    for (const auto& [label, y] : captions)
        text.Draw(c, label, 16.0f + text.TextWidth(label) / 2.0f, y, caption);
    const std::string remember = "Remember my password";
    text.Draw(c, remember, 48.0f + text.TextWidth(remember) / 2.0f, 174, caption);
    return c;
}

bool BuildChangePlayer(const LabelFont& title, const LabelFont& text)
{
    bool ok = WriteSprite("loginpanel", LoginPanel(text));
    const std::pair<const char*, const char*> buttons[] = {{"loginbtn", "Log In"},       {"logoutbtn", "Log Out"},
                                                          {"addplayerbtn", "New Player"}, {"editplayerbtn", "Edit"},
                                                          {"deleteplayerbtn", "Delete"}};
    for (const auto& [type, label] : buttons)
        ok = WriteButton(title, type, kWide, label) && ok;
    ok = WriteTab(title, "logintab", "Log In") && ok;
    ok = WriteTab(title, "edittab", "Player") && ok;
    // Names in the title font: its four blanks leave the room, 24 pixels
    // wide, where the scene draws each row's logo, 20 pixels square from
    // (41, 100); three rows of 24 pixels, names not wrapped.
    ok = SaveText(kEntities + "changeplayerline.ent",
                  "class text\ntype changeplayerline\nFontEnt font,dialogtitlefont\n") && ok;
    ok = SaveText(kEntities + "changeplayerlist.ent",
                  "# The logins of the change-player box.\n"
                  "class ListBox\ntype changeplayerlist\nTextEnt text,changeplayerline\nListHeight 3\nListWidth 11\n"
                  "LineHeight 24\nWrap 0\nOutline 1\nBoxColor 96,136,190\nBoxLightColor 180,210,240\n"
                  "BoxShadowColor 30,46,74\nHighlightColor 255,184,40\nBackgroundColor 14,20,32,255\n"
                  "UpArrowEnt sprite,ListUpArrow\nDownArrowEnt sprite,ListDownArrow\n") && ok;

    Layout layout;
    layout.Named("LoginTab", "togglebutton,logintab", 20, 44);
    layout.Named("EditTab", "togglebutton,edittab", 144, 44);
    // The login page.
    layout.Named("Title1", Label("Saved players"), 30, 74);
    layout.Named("PlayerListFrame", "sprite,loginpanel", 20, 92, 4);
    layout.Named("PlayerList", "ListBox,changeplayerlist", 34, 98);
    layout.Named("LoginHelp", Wrapped(17, "Choose a saved player, or type a name and password. New Player makes a new profile."), 290, 102);
    layout.Named("Title2", Label("Or type a name and password"), 30, 188);
    layout.Named("NameBox", "sprite,editfield", 130, 206, 6);
    layout.Named("NameTxt", Field(false), 136, 209);
    layout.Named("PasswordBox", "sprite,editfield", 130, 234, 6);
    layout.Named("PasswordTxt", Field(true), 136, 237);
    layout.Named("SaveCheck", "togglebutton,checkbox", 36, 262);
    layout.Named("OKBtn", "button,loginbtn", 60, 302);
    layout.Named("CreateBtn", "button,addplayerbtn", 230, 302);
    layout.Named("LogoutBtn", "button,logoutbtn", 60, 344);
    // The player page.
    layout.Named("EditTitle", Label("Current player"), 30, 88);
    layout.Named("LocalPlayerTxt", InlineText("dialogtitlefont", 3), 220, 116);
    layout.Named("EditHelp", Wrapped(52, "Edit changes the notes, logo and paddle of the player logged in here. Delete removes that player from this game room for good."), 30, 160);
    layout.Named("EditBtn", "button,editplayerbtn", 60, 272);
    layout.Named("DelBtn", "button,deleteplayerbtn", 230, 272);
    layout.Named("CancelBtn", "button,cancelbtn", 230, 344);
    return layout.Save("KLVChangePlayer", "changeplayer", "changeplayerbox", 440, 400, "Change Player") && ok;
}

}  // namespace

int main()
{
    LabelFont title, text;
    if (!title.Load("dialogtitle font.ent") || !text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvadmin: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    bool ok = BuildAdmin(title);
    ok = BuildChangePlayer(title, text) && ok;
    return ok ? 0 : 1;
}
