// kvplayerdialogs: the create-player and import-logo dialogs (their scene
// definitions, small buttons and wells) and the paddle types a player picks
// from besides the default one, in the stage folder it runs in.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Art.h"
#include "Definitions.h"

namespace {

// Draws button faces, wells and paddles on canvases and saves each as a sprite, then writes text
// definitions that refer to one another by class and type, as in "sprite,logowell". main loads the
// fonts, then runs the two dialog builders and WritePaddles. Each of these carries on after a
// failed save and returns one combined result. Within a dialog, a Layout gathers the placements
// and turns them into a scene, and a separate box definition names that scene. The output paths
// are relative, so the working directory decides where it all lands.
const std::string kImages = "resources/images/gui/players/";
const std::string kEntities = "resources/entities/gui/players/";
const std::string kPaddleImages = "resources/images/paddles/";
// A folder handed to Definition::Save, so it has no trailing slash; the three paths above are
// joined to file names by plain concatenation and need theirs.
const std::string kBoardEntities = "resources/entities/board/objects";

const Rgba kButtonBase = Rgb(62, 88, 138);
// Runs parallel to kTeamNames: WritePaddles uses one index for both, so the colour and the name of
// a team must keep the same position.
const Rgba kTeams[2] = {Palette::Red, Palette::Blue};
const char* const kTeamNames[2] = {"red", "blue"};

// ---- Buttons and wells ------------------------------------------------------

enum class Glyph { None, Up, Down, Left, Right };

// Fills a triangle around (cx, cy), with y growing downwards. For Up at (13, 13) the base runs
// from (7, 16.6) to (19, 16.6) and the tip is at (13, 8.8). Glyph::None draws nothing, so lettered
// buttons can pass through here as well.
void DrawGlyph(Canvas& c, Glyph glyph, float cx, float cy, Rgba ink)
{
    const float s = 6.0f;
    switch (glyph) {
    case Glyph::Up: FillPolygon(c, {{cx - s, cy + s * 0.6f}, {cx + s, cy + s * 0.6f}, {cx, cy - s * 0.7f}}, ink); break;
    case Glyph::Down: FillPolygon(c, {{cx - s, cy - s * 0.6f}, {cx + s, cy - s * 0.6f}, {cx, cy + s * 0.7f}}, ink); break;
    case Glyph::Left: FillPolygon(c, {{cx + s * 0.6f, cy - s}, {cx + s * 0.6f, cy + s}, {cx - s * 0.7f, cy}}, ink); break;
    case Glyph::Right: FillPolygon(c, {{cx - s * 0.6f, cy - s}, {cx - s * 0.6f, cy + s}, {cx + s * 0.7f, cy}}, ink); break;
    case Glyph::None: break;
    }
}

// The pressed look comes from both the sunken bevel and a base darkened to 78%, so callers pass
// the unpressed colour even for a sunken face.
Canvas ButtonFace(int w, int h, Rgba base, bool sunken)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 6.0f;
    style.bevel = 3.0f;
    style.sunken = sunken;
    style.grain = 0.06f;
    DrawBevelBox(c, 0, 0, float(w), float(h), sunken ? Scaled(base, 0.78f) : base, style);
    return c;
}

// Computes each pixel's light from its distance to the rounded edge, which is negative inside. The
// canvas stays see-through towards the middle, so the button's face shows under it.
Canvas Highlight(int w, int h)
{
    Canvas c(w, h);
    const Rgba light = Rgb(150, 215, 255);
    c.Paint([&](float px, float py) {
        const float d = BoxDistance(px, py, w / 2.0f, h / 2.0f, w / 2.0f, h / 2.0f, 6.0f);
        // A line about two pixels wide, centred 1.5 pixels inside the edge: the term is negative
        // for d between -2.5 and -0.5.
        const float ring = Coverage(std::fabs(d + 1.5f) - 1.0f);
        // A glow that fades inwards from the edge: 0.4 at d = 0, about 0.15 at d = -3 and about
        // 0.05 at d = -6.
        const float inner = d < 0 ? std::exp(d / 3.0f) * 0.4f : 0.0f;
        // Takes the stronger of line and glow instead of their sum, which keeps the opacity at or
        // below 0.95 where they overlap.
        return WithAlpha(light, std::max(ring, inner) * 0.95f);
    });
    return c;
}

// The type is the name scenes and buttons refer to; the base is the image path without an
// extension. The definition is written only once the image has been saved, so a failed save adds
// no new definition pointing at it.
bool WriteSprite(const std::string& type, const std::string& base, const Canvas& canvas)
{
    return SaveSprite(base, canvas) && SaveText(kEntities + type + ".ent", SpriteDefinition(type, base));
}

// A button of three faces and a highlight, lettered or with an arrow.
bool WriteButton(const LabelFont& font, const std::string& type, int w, int h, const std::string& label, Glyph glyph)
{
    // One row per face. The suffix ends both the sprite's type and its image name, and also picks
    // the definition key below.
    struct State {
        const char* suffix;
        bool sunken;
        Rgba base, ink;
        float inkOpacity;
    };
    const State states[] = {
        {"main", false, kButtonBase, Rgb(255, 255, 255), 1.0f},
        {"down", true, kButtonBase, Rgb(255, 236, 190), 1.0f},
        {"disabled", false, Rgb(78, 82, 92), Rgb(170, 172, 180), 0.7f},
    };
    // The highlight is a sprite of its own, shared by all faces of the button. For "cpupbtn" its
    // type is "cpupbtnhighlight" and its image "cpupbtn_highlight".
    bool ok = WriteSprite(type + "highlight", kImages + type + "_highlight", Highlight(w, h));
    std::string definition = "class button\ntype " + type + "\n";
    for (const State& state : states) {
        Canvas face = ButtonFace(w, h, state.base, state.sunken);
        // Moves the label and the arrow one pixel right and down on the pressed face, so they sink
        // together with the plate.
        const int offset = state.sunken ? 1 : 0;
        if (!label.empty())
            font.Draw(face, label, w / 2.0f + offset, (h - font.LineHeight()) / 2 + offset, state.ink, state.inkOpacity);
        // Drawn with the label's ink and opacity, so an arrow greys on the disabled face just as
        // lettering does.
        DrawGlyph(face, glyph, w / 2.0f + offset, h / 2.0f + offset, WithAlpha(state.ink, state.inkOpacity));
        const std::string sprite = type + state.suffix;
        // The write stands before "&& ok" so that it still runs after an earlier failure; the
        // other way round, one failed face would skip the rest.
        ok = WriteSprite(sprite, kImages + type + "_" + state.suffix, face) && ok;
        // Compared as std::string, so by content and not by pointer. Any suffix other than "main"
        // and "down" falls through to DisabledImageEnt, so a fourth state would need a case of its
        // own.
        definition += std::string(state.suffix == std::string("main") ? "MainImageEnt" :
                                  state.suffix == std::string("down") ? "DownImageEnt" : "DisabledImageEnt") +
                      " sprite," + sprite + "\n";
    }
    definition += "HighlightImageEnt sprite," + type + "highlight\nHighlightAsFrame 1\n"
                  "ContentSound \"resources\\sounds\\gui\\hover.wav\"\n"
                  "DownSound \"resources\\sounds\\gui\\press.wav\"\n"
                  "ClickSound \"resources\\sounds\\gui\\click.wav\"\n";
    return SaveText(kEntities + type + ".ent", definition) && ok;
}

// A sunken well behind a preview or a field.
Canvas Well(int w, int h)
{
    Canvas c(w, h);
    BevelStyle style;
    style.radius = 5.0f;
    style.bevel = 2.0f;
    style.sunken = true;
    style.outline = 0.8f;
    DrawBevelBox(c, 0, 0, float(w), float(h), Rgb(12, 16, 26), style);
    return c;
}

// ---- Paddles ------------------------------------------------------------------

constexpr int kPaddleWidth = 80, kPaddleHeight = 20;

// Ribbed steel with the team's colour in the grooves.
Canvas RibbedPaddle(Rgba team)
{
    Canvas c(kPaddleWidth, kPaddleHeight);
    DrawGlowEllipse(c, 40, 10, 40, 10, WithAlpha(team, 0.3f));
    // Later shapes cover earlier ones: the plate hides the middle of the glow, the grooves go over
    // the plate, and the rim comes last.
    DrawMetal(c, 2, 3, kPaddleWidth - 2, kPaddleHeight - 3, 4.0f, Rgb(150, 160, 180), 21);
    // Eight grooves, at x = 12, 20 and so on to 68, symmetrical about the middle at 40. A change
    // of width or step can break that symmetry.
    for (float x = 12; x < kPaddleWidth - 8; x += 8)
        StrokeLine(c, x, 5, x, kPaddleHeight - 5, 2.2f, Mix(team, Rgb(255, 255, 255), 0.25f));
    BevelStyle rim;
    rim.radius = 4.0f;
    rim.bevel = 2.0f;
    rim.strength = 0.5f;
    // Only a quarter opaque, so the bevel shades the edges while steel and grooves stay visible
    // beneath it.
    DrawBevelBox(c, 2, 3, kPaddleWidth - 2, kPaddleHeight - 3, Rgba{0.6f, 0.65f, 0.75f, 0.25f}, rim);
    return c;
}

// A rounded glass capsule with a glowing core of the team's colour.
Canvas CapsulePaddle(Rgba team)
{
    Canvas c(kPaddleWidth, kPaddleHeight);
    DrawGlowEllipse(c, 40, 10, 40, 10, WithAlpha(team, 0.45f));
    // The box is 16 pixels high, so a corner radius of 8 makes both ends half circles. The rings
    // below are centred on those ends, at x = 10 and x = 70.
    FillBox(c, 2, 2, kPaddleWidth - 2, kPaddleHeight - 2, 8.0f, WithAlpha(Scaled(team, 0.45f), 0.95f));
    DrawGlowEllipse(c, 40, 10, 30, 5, WithAlpha(Mix(team, Rgb(255, 255, 255), 0.55f), 0.9f));
    FillBox(c, 10, 4, kPaddleWidth - 10, 7, 2.0f, WithAlpha(Rgb(255, 255, 255), 0.45f));
    StrokeCircle(c, 10, 10, 7.5f, 1.2f, WithAlpha(Rgb(230, 240, 255), 0.7f));
    StrokeCircle(c, kPaddleWidth - 10, 10, 7.5f, 1.2f, WithAlpha(Rgb(230, 240, 255), 0.7f));
    return c;
}

// A heavy gold-trimmed bar in the team's colour.
Canvas GildedPaddle(Rgba team)
{
    Canvas c(kPaddleWidth, kPaddleHeight);
    // The glow is gold for both teams; the body alone carries the team's colour.
    DrawGlowEllipse(c, 40, 10, 40, 10, WithAlpha(Palette::Gold, 0.3f));
    BevelStyle body;
    body.radius = 5.0f;
    body.bevel = 3.0f;
    DrawBevelBox(c, 2, 2, kPaddleWidth - 2, kPaddleHeight - 2, Scaled(team, 0.9f), body);
    FillBox(c, 2, 2, 10, kPaddleHeight - 2, 4.0f, Palette::Gold);
    FillBox(c, kPaddleWidth - 10, 2, kPaddleWidth - 2, kPaddleHeight - 2, 4.0f, Palette::Gold);
    DrawSphere(c, 40, 10, 4.0f, Palette::Gold);
    return c;
}

// The type is the stem of the definition names, the file the stem of the image names, and draw
// paints the paddle for a given team colour.
struct PaddleLook {
    const char* type;
    const char* file;
    Canvas (*draw)(Rgba);
};

// WritePaddles works from this table alone, so a new look needs a drawing function and a row here.
// Types must differ, since the layer and state names are built from them.
const PaddleLook kPaddles[] = {
    {"ribbedpaddle", "ribbed", RibbedPaddle},
    {"capsulepaddle", "capsule", CapsulePaddle},
    {"gildedpaddle", "gilded", GildedPaddle},
};

// Gives left, right, top and bottom about the centre: Bounds(40, 10) yields "-40,40,-10,10".
std::string Bounds(int halfW, int halfH)
{
    return std::to_string(-halfW) + "," + std::to_string(halfW) + "," + std::to_string(-halfH) + "," + std::to_string(halfH);
}

// Each paddle plays as the default one (the same bounds, sounds, life icons
// and spawn fonts); only its looks differ.
bool WritePaddles()
{
    bool ok = true;
    for (const PaddleLook& look : kPaddles) {
        // Five definitions per look: a layer and a state for each team, then the paddle itself.
        std::vector<Definition> defs;
        std::vector<std::string> states;
        for (int t = 0; t < 2; ++t) {
            // The base has no extension, and the layer below adds ".bmp" and "_alpha.bmp" to it.
            // Red ribbed gives "ribbed_red.bmp" and "ribbed_red_alpha.bmp".
            const std::string base = kPaddleImages + look.file + "_" + kTeamNames[t];
            ok = SaveSprite(base, look.draw(kTeams[t])) && ok;
            Definition layer{"KLVSpriteLayer", std::string(look.type) + kTeamNames[t] + "layer", {}};
            layer.File("image", base + ".bmp").File("alphaimage", base + "_alpha.bmp").Key("transparent", 1);
            defs.push_back(layer);
            Definition state{"KLVObjectState", std::string(look.type) + kTeamNames[t], {}};
            // Refers to the layer by class and type, for example
            // "KLVSpriteLayer,ribbedpaddleredlayer", so the class here must match the one the
            // layer was made with.
            state.Key("NumLayers", 1).Key("Layer1", "KLVSpriteLayer," + layer.typeName);
            // Covers the whole 80 x 20 canvas, although the bodies are drawn two or three pixels
            // inside it.
            state.Key("collisiontype", "rect").Key("collisionbounds", Bounds(kPaddleWidth / 2, kPaddleHeight / 2));
            // Red goes in first, then blue, and SpritePaddle receives the states in that order.
            states.push_back(state.typeName);
            defs.push_back(state);
        }
        const Definition paddle = SpritePaddle(look.type, states);
        defs.push_back(paddle);
        for (const Definition& d : defs)
            ok = d.Save(kBoardEntities) && ok;
    }
    return ok;
}

// ---- Scene definitions ----------------------------------------------------------

struct Placement {
    // The name is the key prefix of a named control and stays empty for plain elements, which
    // SceneText numbers. The ref is either "class,type" or an inline "@{ }" definition.
    std::string name, ref;
    int x, y, priority;
};

// Makes an inline definition, usable wherever a "class,type" reference is. The text goes between
// the quotes unescaped, so it must hold no double quote.
std::string Label(const std::string& text, int justify)
{
    return "@{\nclass text\nFontEnt font,sysfont\nDefaultJustify " + std::to_string(justify) + "\nDefaultText \"" + text +
           "\"\n}";
}

std::string Field(int maxLength, bool password)
{
    // The Password line appears only when asked for; a plain field leaves the key out instead of
    // setting it to 0.
    return "@{\nclass text\nFontEnt font,sysfont\nDefaultJustify 1\nClickWidth 150\nMaxLength " +
           std::to_string(maxLength) + "\n" + (password ? "Password 1\n" : "") + "}";
}

// Named placements, then the plain ones (labels and wells) as numbered
// elements under them.
std::string SceneText(const std::string& className, const std::string& type, const std::vector<Placement>& named,
                      const std::vector<Placement>& plain)
{
    std::ostringstream out;
    out << "# Written by tools/kvplayerdialogs; change the tool, not this file.\n"
        << "class " << className << "\ntype " << type << "\nNumGUIElements " << plain.size() << "\n";
    // Numbers start at 1 and run up to NumGUIElements. The position key is "GUIElement1Pos" here,
    // but "OKBtnEntPos" for a named control below, so the two loops cannot share their keys.
    for (size_t i = 0; i < plain.size(); ++i)
        out << "GUIElement" << i + 1 << "Ent " << plain[i].ref << "\nGUIElement" << i + 1 << "Pos " << plain[i].x << ","
            << plain[i].y << "\nGUIElement" << i + 1 << "Priority " << plain[i].priority << "\n";
    for (const Placement& p : named)
        out << p.name << "Ent " << p.ref << "\n" << p.name << "EntPos " << p.x << "," << p.y << "\n"
            << p.name << "EntPriority " << p.priority << "\n";
    return out.str();
}

// The scene argument is "class,type" and must match what the caller gave to Layout::Text, since
// the box finds its scene through it.
std::string DialogText(const std::string& type, int w, int h, const std::string& title, const std::string& scene)
{
    return "# Written by tools/kvplayerdialogs.\nclass ZQDialogScene\ntype " + type +
           "\nFrameEnt ZQImageFrame,dialogframe\nWidth " + std::to_string(w) + "\nHeight " + std::to_string(h) +
           "\nTitle \"" + title + "\"\nSceneEnt " + scene + "\n";
}

// Positions are within the dialog's client area, which starts 10 pixels in
// and 38 down from the box's corner; the previews the scenes draw
// themselves are placed from the corner.
constexpr int kClientX = 10, kClientY = 38;

// A scene's placements, given from the dialog box's corner.
struct Layout {
    // Named and Plain convert to client coordinates as they store: OKBtn given at (64, 356) is
    // kept as (54, 318). Text writes the stored values unchanged, so anything added to these lists
    // directly must already be converted.
    std::vector<Placement> named, plain;
    void Named(const std::string& name, const std::string& ref, int x, int y, int priority = 10)
    {
        named.push_back({name, ref, x - kClientX, y - kClientY, priority});
    }
    void Plain(const std::string& ref, int x, int y, int priority = 10) { plain.push_back({"", ref, x - kClientX, y - kClientY, priority}); }
    std::string Text(const std::string& className, const std::string& type) const
    {
        return SceneText(className, type, named, plain);
    }
};

bool BuildCreatePlayer(const LabelFont& text)
{
    // Sized from what the scene draws inside: the 64 x 64 logo plus a margin of 6 on each side
    // gives 76.
    bool ok = WriteSprite("logowell", kImages + "logowell", Well(76, 76));
    ok = WriteSprite("paddlewell", kImages + "paddlewell", Well(104, 62)) && ok;
    ok = WriteButton(text, "cpupbtn", 26, 26, "", Glyph::Up) && ok;
    ok = WriteButton(text, "cpdownbtn", 26, 26, "", Glyph::Down) && ok;
    ok = WriteButton(text, "cpleftbtn", 26, 26, "", Glyph::Left) && ok;
    ok = WriteButton(text, "cprightbtn", 26, 26, "", Glyph::Right) && ok;
    ok = WriteButton(text, "cpimportbtn", 84, 24, "Import", Glyph::None) && ok;
    ok = WriteButton(text, "cpdeletebtn", 84, 24, "Delete", Glyph::None) && ok;

    // The logo is drawn at (100, 126) from the corner, 64 x 64; the paddles
    // centred on (197, 292) and (197, 317).
    Layout layout;
    // Justification 3 goes with an x in the middle of the thing labelled: the well starts at 94
    // and is 76 wide, so its centre is 132. The Paddle label follows the same rule with 145 + 104
    // / 2 = 197.
    layout.Plain(Label("Logo", 3), 132, 96);
    // Priority 5 puts the wells and field boxes behind the controls, which keep the default of 10.
    layout.Plain("sprite,logowell", 94, 120, 5);
    layout.Plain(Label("Paddle", 3), 197, 256);
    layout.Plain("sprite,paddlewell", 145, 274, 5);
    // The three arrays share the index i, and the tests on i below depend on this order: 1 and 2
    // are the password fields, 3 is the longer notes field.
    const char* captions[] = {"Name", "Password", "Confirm", "Notes"};
    const char* fields[] = {"PlayerName", "Password", "Confirm", "PlayerNotes"};
    const char* boxes[] = {"NameBox", "PasswordBox", "ConfirmBox", "NotesBox"};
    for (int i = 0; i < 4; ++i) {
        // Rows are 50 apart, at y = 52, 102, 152 and 202. In each, the box starts 16 below the
        // caption, and the text 4 lower and 6 further right, inside the box.
        const int y = 52 + 50 * i;
        layout.Plain(Label(captions[i], 1), 232, y);
        layout.Named(fields[i], Field(i == 3 ? 80 : 14, i == 1 || i == 2), 238, y + 20);
        layout.Named(boxes[i], "sprite,editfield", 232, y + 16, 5);
    }
    layout.Named("OKBtn", "button,okbtn", 64, 356);
    layout.Named("CancelBtn", "button,cancelbtn", 234, 356);
    layout.Named("UpBtn", "button,cpupbtn", 60, 126);
    layout.Named("DownBtn", "button,cpdownbtn", 60, 164);
    layout.Named("ImportBtn", "button,cpimportbtn", 90, 208);
    layout.Named("DeleteBtn", "button,cpdeletebtn", 90, 236);
    // Both arrows stand 8 pixels from the paddle well: 111 + 26 + 8 = 145 on the left, and 145 +
    // 104 + 8 = 257 on the right. Moving or resizing the well means moving them too.
    layout.Named("LeftPaddleBtn", "button,cpleftbtn", 111, 292);
    layout.Named("RightPaddleBtn", "button,cprightbtn", 257, 292);
    ok = SaveText(kEntities + "createplayer.ent", layout.Text("KLVCreatePlayer", "createplayer")) && ok;
    return SaveText(kEntities + "createplayerbox.ent",
                    DialogText("createplayerbox", 420, 408, "Create Player", "KLVCreatePlayer,createplayer")) && ok;
}

bool BuildImportLogo(const LabelFont& title, const LabelFont& text)
{
    // The 128 x 128 preview plus a margin of 4 on each side, hence the position (247, 68) below
    // for a preview drawn at (251, 72).
    bool ok = WriteSprite("previewwell", kImages + "previewwell", Well(136, 136));
    // The large buttons are lettered in the title font and the small Refresh button in the text
    // font, which is why this builder takes both.
    ok = WriteButton(title, "ilimportbtn", 150, 32, "Import", Glyph::None) && ok;
    ok = WriteButton(title, "ilclosebtn", 150, 32, "Close", Glyph::None) && ok;
    ok = WriteSprite("folderfield", kImages + "folderfield", Well(292, 24)) && ok;
    ok = WriteButton(text, "ilrefreshbtn", 80, 24, "Refresh", Glyph::None) && ok;
    // The list's lines are drawn with the system font, whose 232 is the
    // "up one folder" arrow.
    ok = SaveText(kEntities + "importlistline.ent", "class text\ntype ImportListLine\nFontEnt font,sysfont\n") && ok;
    // Refers to its line text as "text,ImportListLine", the class and type written just above.
    // Nine lines of 18 pixels take 162, so from y = 80 the lines end near 242, clear of the
    // buttons at 290.
    ok = SaveText(kEntities + "importfilelist.ent",
                  "# The folders and bitmaps of the import dialog: nine lines, names cut to the width.\n"
                  "class ListBox\ntype ImportFileList\nTextEnt text,ImportListLine\nListHeight 9\nListWidth 14\n"
                  "LineHeight 18\nWrap 0\nOutline 1\nBoxColor 96,136,190\nBoxLightColor 180,210,240\n"
                  "BoxShadowColor 30,46,74\nHighlightColor 255,184,40\nBackgroundColor 14,20,32,255\n"
                  "UpArrowEnt sprite,ListUpArrow\nDownArrowEnt sprite,ListDownArrow\n") && ok;
    // The preview is drawn at (251, 72) from the corner, 128 x 128.
    Layout layout;
    layout.Plain("sprite,folderfield", 20, 42, 5);
    layout.Plain("sprite,previewwell", 247, 68, 5);
    // Inset by 6 in the 292-pixel field at x = 20, and the click width of 280 leaves the same 6 at
    // the right end.
    layout.Named("FolderTxt",
        "@{\nclass text\nFontEnt font,sysfont\nDefaultJustify 1\nClickWidth 280\nMaxLength 4096\n}", 26, 47);
    layout.Named("RefreshBtn", "button,ilrefreshbtn", 318, 42);
    layout.Named("FileList", "ListBox,ImportFileList", 26, 80);
    // Centred under the preview well: 247 + 136 / 2 = 315, and 10 pixels below its lower edge at
    // 204.
    layout.Named("BitmapTxt", "@{\nclass text\nFontEnt font,sysfont\nDefaultJustify 3\nWrapWidth 24\n}", 315, 214);
    layout.Named("ImportBtn", "button,ilimportbtn", 62, 290);
    layout.Named("CloseBtn", "button,ilclosebtn", 232, 290);
    ok = SaveText(kEntities + "importlogo.ent", layout.Text("KLVImportLogo", "importlogo")) && ok;
    return SaveText(kEntities + "importlogobox.ent",
                    DialogText("importlogobox", 420, 340, "Import Logo", "KLVImportLogo,importlogo")) && ok;
}

} // namespace

int main()
{
    LabelFont title, text;
    // Both fonts must load before anything is written, so a run without them leaves the stage
    // folder untouched.
    if (!title.Load("dialogtitle font.ent") || !text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvplayerdialogs: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    // Each step runs even if an earlier one failed, so one run attempts every output; any failure
    // still makes the exit code 1.
    bool ok = BuildCreatePlayer(text);
    ok = BuildImportLogo(title, text) && ok;
    ok = WritePaddles() && ok;
    return ok ? 0 : 1;
}
