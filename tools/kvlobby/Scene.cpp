// The scene definition "KLVLobbyScene": every element the lobby screen's
// code names, placed on the coordinates that code draws and hit-tests by.
#include <fstream>
#include <sstream>

#include "Lobby.h"

namespace {

std::string Sprite(const std::string& name)
{
    // Builds an inline definition, so a panel needs no .ent file of its own. The name must be one
    // that Pictures.cpp saves with an alpha picture, such as "lobbynewspanel" or "lobbynew".
    const std::string base = PackPath(kLobbyImages + name);
    return "@{\nclass sprite\nimage \"" + base + ".bmp\"\nalphaimage \"" + base + "_alpha.bmp\"\ntransparent 1\n}";
}

// Buttons and toggles are referred to by class and type instead of being written inline. The type
// must be in LobbyButtons() for this one and in LobbyToggles() for the next, where it stands
// without "off" or "on".
std::string Button(const std::string& type) { return "button," + type; }
std::string Toggle(const std::string& type) { return "togglebutton," + type; }

// A scroll-only list of rows of the line type, width in the font's pitch.
std::string List(const std::string& line, int rows, int width, int lineHeight)
{
    // The height is counted in rows and the line height in pixels, so a list takes rows ×
    // lineHeight pixels: StatusList with 4 rows of 10 is 40 high. That product must fit the well
    // drawn for the list in Pictures.cpp.
    return "@{\nclass ListBox\nTextEnt text," + line + "\nListHeight " + std::to_string(rows) + "\nListWidth " +
           std::to_string(width) + "\nLineHeight " + std::to_string(lineHeight) +
           "\nOutline 0\nBoxColor 96,136,190\nBoxLightColor 180,210,240\nBoxShadowColor 30,46,74\n"
           "HighlightColor 255,184,40\nBackgroundColor 0,0,0,0\nUpArrowEnt sprite,ListUpArrow\n"
           "DownArrowEnt sprite,ListDownArrow\n}";
}

std::string Text(const std::string& font, int justify, const std::string& extra = "")
{
    // The extra text is a run of further keys, and callers end each with a line break, as in
    // "WrapWidth 18\n".
    return InlineText(font, justify, extra);
}

// The header's room name: the system font's letters on a closer line pitch,
// so that a name wrapped to two lines stays inside its panel.
bool WriteRoomFont()
{
    // Read from the folder the tool runs in. If the file is missing the text stays empty, the
    // searches below find nothing and the function returns false without writing.
    std::ifstream in("sysfont.ent", std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // The type is matched with its line break, so a longer type name that merely starts with
    // "sysfont" does not count.
    const std::string type = "type sysfont\n", offset = "offsety ";
    const size_t typeAt = text.find(type);
    const size_t offsetAt = text.find(offset);
    if (typeAt == std::string::npos || offsetAt == std::string::npos)
        return false;
    // The whole value up to the end of the line is replaced, whatever its length. If the key is on
    // a last line without a line break, the count runs past the end and replace stops at the end
    // of the text.
    const size_t offsetEnd = text.find('\n', offsetAt);
    // Both positions were found before any edit, so the edits run from the back of the text to the
    // front. This relies on the type line standing before the offsety line; the other way round, a
    // new offset of another length would shift typeAt.
    text.replace(offsetAt, offsetEnd - offsetAt, offset + "-4");
    text.replace(typeAt, type.size(), "type lobbyroomfont\n");
    // The first line is replaced whole, so it has to be a comment in the system font's file and
    // not a key. It comes last because its new length moves everything after it.
    text.replace(0, text.find('\n'), "# Written by tools/kvlobby from the system font; change the tool, not this file.");
    return SaveText(kLobbyEntities + "lobbyroomfont.ent", text);
}

// A block whose texts break their lines at CR LF.
std::string Lines(const std::string& font, int justify)
{
    // BuildLobbyScene uses this for the tooltips and Placements for SpectateStatusTxt.
    return "@{\nclass MultiText\nMainFontEnt font," + font + "\nDefaultJustify " + std::to_string(justify) + "\n}";
}

// Drawn under the scene's own drawing (the preview, logos and flags), over
// it (what lies over the full view and the preview), and between.
constexpr int kBack = -10, kPanel = 10, kList = 100, kControl = 120, kChatPanel = 130, kChatControl = 150,
              kBadge = 160, kOverView = 600;

// Each entry gives the element's name, its definition, its x and y on the 640 × 480 screen and its
// layer. Contents are placed in screen coordinates, not relative to their panel: a text at (60,
// 353) lies at (55, 273) in the news panel, which stands at (5, 80). Moving a panel therefore
// means moving everything on it.
std::vector<Placement> Placements()
{
    // These are two of the line types that BuildLobbyControls writes; the third, LobbyStatusLine,
    // is named directly at StatusList.
    const std::string list = "LobbyListLine", news = "LobbyNewsLine";
    const std::string small = "lobbystatusfont", sys = "sysfont", title = "dialogtitlefont";
    // Elements of different tabs share the same places, such as PlayerPanel and GamesPanel at (5,
    // 80), so positions may repeat but names should not. Where elements overlap, the layer
    // decides: the "new" badge at (74, 45) covers the corner of the news tab at (6, 50) because
    // kBadge is above kControl. The chat texts and history use kOverView, since their panel
    // already stands above the ordinary lists.
    return {
        {"", "@{\nclass sprite\nimage \"" + PackPath(kLobbyImages) + "lobbyback.bmp\"\n}", 0, 0, kBack},
        // Header.
        {"GameRoomBtn", Button("lobbyroombtn"), 6, 11, kControl},
        {"GameRoomPanel", Sprite("lobbyroompanel"), 74, 6, kPanel},
        {"GameRoomTxt", Text("lobbyroomfont", 1, "WrapWidth 18\n"), 80, 20, kList},
        {"LocalPlayerBtn", Button("lobbyloginbtn"), 312, 11, kControl},
        {"LocalPlayerPanel", Sprite("lobbyplayerpanel"), 382, 6, kPanel},
        {"LocalPlayerTxt", Text(sys, 1), 390, 20, kList},
        {"NewsTab", Toggle("lobbynewstab"), 6, 50, kControl},
        {"PlayersTab", Toggle("lobbyplayerstab"), 107, 50, kControl},
        {"GamesTab", Toggle("lobbygamestab"), 208, 50, kControl},
        {"ChatTab", Toggle("lobbychattab"), 309, 50, kControl},
        {"StatusList", List("LobbyStatusLine", 4, 60, 10), 10, 428, kList},
        {"StatusBall", "@{\nclass animsprite\nimage \"" + PackPath(kLobbyImages) + "lobbystatusball.img\"\nalphaimage \"" +
                           PackPath(kLobbyImages) + "lobbystatusball_alpha.img\"\ntransparent 1\nFrameRate 12\n}",
         539, 435, kControl},
        {"BackBtn", Button("lobbybackbtn"), 572, 434, kControl},
        {"HelpBtn", Button("lobbyhelpbtn"), 430, 50, kControl},
        {"OptionsBtn", Button("lobbyoptionsbtn"), 500, 50, kControl},
        {"RefreshBtn", Button("lobbyrefreshbtn"), 570, 50, kControl},
        // News.
        {"NewsPanel", Sprite("lobbynewspanel"), 5, 80, kPanel},
        {"NewsList", List(news, 22, 42, 11), 10, 100, kList},
        {"NewsToTxt", Text(small, 1), 60, 353, kList},
        {"NewsSubjectTxt", Text(small, 1), 60, 366, kList},
        {"NewsMsgTxt", Text(small, 1, "WrapWidth 64\n"), 60, 378, kList},
        {"NewsSendBtn", Button("lobbynewssendbtn"), 470, 384, kControl},
        {"NewsRefreshBtn", Button("lobbynewsrefreshbtn"), 470, 104, kControl},
        {"NewsClearBtn", Button("lobbynewsclearbtn"), 470, 136, kControl},
        {"NewsNew", Sprite("lobbynew"), 74, 45, kBadge},
        // Players.
        {"PlayerPanel", Sprite("lobbyplayerlistpanel"), 5, 80, kPanel},
        {"PlayerDetailPanel", Sprite("lobbyplayerdetailpanel"), 325, 80, kPanel},
        {"PlayerList", List(list, 28, 36, 10), 10, 104, kList},
        {"PlayerDetailName", Text(title, 1), 406, 132, kList},
        {"PlayerDetailRank", Text(sys, 1), 420, 184, kList},
        {"PlayerDetailWins", Text(sys, 1), 420, 202, kList},
        {"PlayerDetailLosses", Text(sys, 1), 420, 220, kList},
        {"PlayerDetailQuits", Text(sys, 1), 420, 238, kList},
        {"PlayerDetailStatus", Text(sys, 1), 420, 256, kList},
        {"PlayerDetailNotes", Text(sys, 1, "WrapWidth 20\n"), 420, 274, kList},
        {"PlayerFilterOnline", Toggle("lobbyonlinefilter"), 8, 392, kControl},
        {"PlayerFilterFriends", Toggle("lobbyfriendsfilter"), 84, 392, kControl},
        {"PlayerFilterRank", Toggle("lobbyrankfilter"), 160, 392, kControl},
        {"FindPlayerBtn", Button("lobbyfindplayerbtn"), 242, 392, kControl},
        {"PlayerChatBtn", Button("lobbyplayerchatbtn"), 333, 356, kControl},
        {"PlayerGameBtn", Button("lobbyplayergamebtn"), 409, 356, kControl},
        {"PlayerMuteBtn", Toggle("lobbymutetoggle"), 561, 356, kControl},
        {"PlayerFriendBtn", Toggle("lobbyfriendtoggle"), 485, 356, kControl},
        {"AdminToggleBtn", Toggle("lobbyadmintoggle"), 333, 388, kControl},
        {"AdminBtn", Button("lobbyadminbtn"), 409, 388, kControl},
        // Games.
        {"GamesPanel", Sprite("lobbygamespanel"), 5, 80, kPanel},
        {"GamesList", List(list, 28, 36, 10), 10, 104, kList},
        {"GameStatus", Text(small, 1), 332, 325, kList},
        {"GameConnection", Text(small, 1), 420, 339, kList},
        {"GameSpectators", Text(small, 1), 420, 351, kList},
        {"GamePowerupFreq", Text(small, 1), 420, 363, kList},
        {"GamePowerups", Text(small, 1), 420, 375, kList},
        {"SpectatePanel", Sprite("lobbyspectatepanel"), 322, 80, kPanel},
        {"SpectateJoinPanel", Sprite("lobbyjoinpanel"), 322, 320, kPanel},
        {"SpectateScoresPanel", Sprite("lobbyscorespanel"), 322, 320, kPanel},
        {"SpectateStatusTxt", Lines(title, 3), 487, 200, kOverView},
        {"HostBtn", Button("lobbyhostbtn"), 8, 392, kControl},
        {"FindOpponentBtn", Button("lobbyfindgamebtn"), 84, 392, kControl},
        {"JoinBtn", Button("lobbyjoinbtn"), 160, 392, kControl},
        {"FullBtn", Button("lobbyfullbtn"), 560, 338, kControl},
        {"GameChatBtn", Button("lobbygamechatbtn"), 560, 370, kControl},
        {"GameRedName", Text(sys, 1), 356, 372, kList},
        {"GameBlueName", Text(sys, 1), 356, 393, kList},
        {"ScoreTxtRed", Text(sys, 3), 469, 370, kChatControl},
        {"ScoreTxtBlue", Text(sys, 3), 469, 391, kChatControl},
        {"BoardsWonTxtRed", Text(sys, 3), 525, 370, kChatControl},
        {"BoardsWonTxtBlue", Text(sys, 3), 525, 391, kChatControl},
        // The full-screen view's bar.
        {"SpectateFullPanel", Sprite("lobbyfullpanel"), 0, 440, kChatPanel},
        {"SpectateCloseBtn", Button("lobbyclosebtn"), 540, 450, kChatControl},
        {"RedNameTxt", Text(sys, 1), 270, 445, kChatControl},
        {"BlueNameTxt", Text(sys, 1), 270, 462, kChatControl},
        // Chat.
        {"ChatPanel", Sprite("lobbychatpanel"), 325, 80, kChatPanel},
        {"ChatListPanel", Sprite("lobbychatlistpanel"), 5, 80, kPanel},
        {"ChatRoomDetailsPanel", Sprite("lobbychatroompanel"), 5, 274, kPanel},
        {"ChatPlayerDetailsPanel", Sprite("lobbychatplayerpanel"), 5, 274, kPanel},
        {"ChatHistoryList", List(list, 22, 34, 10), 331, 105, kOverView},
        {"ChatList", List(list, 13, 36, 10), 10, 100, kList},
        {"ChatRoomPlayerList", List(list, 12, 25, 10), 10, 294, kList},
        {"ChatToTxt", Text(small, 1), 384, 337, kOverView},
        {"ChatMsgTxt", Text(small, 1, "WrapWidth 34\n"), 384, 351, kOverView},
        {"ChatSendBtn", Button("lobbychatsendbtn"), 545, 388, kChatControl},
        {"ChatJoinBtn", Button("lobbychatjoinbtn"), 238, 300, kControl},
        {"ChatLeaveBtn", Button("lobbychatleavebtn"), 238, 330, kControl},
        {"ChatCreateBtn", Button("lobbychatcreatebtn"), 8, 240, kControl},
        {"ChatNew", Sprite("lobbynew"), 378, 45, kBadge},
    };
}

} // namespace

bool BuildLobbyScene()
{
    // The header's GameRoomTxt uses this font, so it is written first, and without it no scene
    // file is written either.
    if (!WriteRoomFont())
        return false;
    // PlacementKeys turns the list into the keys that follow the scene's own settings, so the
    // whole screen ends up in one file. The result is that of the save alone; the panels, buttons
    // and icons the scene names come from BuildLobbyPictures and BuildLobbyControls and are not
    // checked here.
    const std::vector<Placement> placed = Placements();
    // The lists' legends are tooltips of several lines.
    return SaveText(kLobbyEntities + "KLVLobbyScene.ent",
                    "# The online lobby. Written by tools/kvlobby; change the tool, not this file.\n"
                    "class KLVLobbyScene\ntype KLVLobbyScene\n"
                    "CursorEnt animsprite,cursor\nCursorEntPos 320,240\nCursorMoveTimeOut 0\n"
                    "ToolTipTextEnt " + Lines("sysfont", 1) + "\n" + PlacementKeys(placed));
}
