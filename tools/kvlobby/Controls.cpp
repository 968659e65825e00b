// The lobby's buttons, tab and filter toggles, list and text types: steel
// plates lettered in the generated fonts, as on the select screens.
#include "Lobby.h"
#include "Controls.h"

namespace {

// The zero colour, used as the accent of buttons that have no colour of their own.
const Rgba kNoGem{};
const Rgba kUnlit = Rgb(64, 70, 84);

bool WriteLobbyButton(const Fonts& fonts, const ButtonLook& look)
{
    // Pictures go to kLobbyImages and definitions to kLobbyEntities. Plain buttons and both halves
    // of a toggle pass through here, so they end up in the same two folders.
    return WriteButton(fonts, look, kLobbyImages, kLobbyEntities);
}

// A toggle of two buttons: off with a dark gem, on with the gem lit.
bool WriteLobbyToggle(const Fonts& fonts, const ButtonLook& look)
{
    // Both states start as copies, so the shared table entry stays untouched. They differ only in
    // the type suffix and the off state's accent: lobbynewstab becomes lobbynewstaboff and
    // lobbynewstabon.
    ButtonLook off = look, on = look;
    off.type += "off";
    off.accent = kUnlit;
    on.type += "on";
    bool ok = WriteLobbyButton(fonts, off);
    // The call stands left of && so that the second button is still written when the first one
    // failed, while ok keeps the earlier failure.
    ok = WriteLobbyButton(fonts, on) && ok;
    // The toggle itself keeps the type without a suffix, because that is the name the scene's
    // Toggle() refers to. The off button comes first, so it is the picture of the first state and
    // the on button that of the second.
    return SaveText(kLobbyEntities + look.type + ".ent", "class togglebutton\ntype " + look.type +
                                                              "\nNumStates 2\nButton1Ent button," + off.type +
                                                              "\nButton2Ent button," + on.type + "\n") &&
           ok;
}

// One line of a lobby list, in a list font.
bool WriteLine(const std::string& type, const std::string& font)
{
    // The scene's List() names these types as its TextEnt, so a type renamed here must be renamed
    // there as well.
    return SaveText(kLobbyEntities + type + ".ent", "# One line of a lobby list.\nclass text\ntype " + type +
                                                         "\nFontEnt font," + font + "\n");
}

} // namespace

// The scene refers to these buttons by type name through Button(), so the names in both places
// must agree.
const std::vector<ButtonLook>& LobbyButtons()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<ButtonLook> buttons = {
        {"lobbyroombtn", "Room", 64, 26, Rgb(90, 200, 230), false, "Choose a game room"},
        {"lobbyloginbtn", "Login", 64, 26, Rgb(110, 220, 140), false, "Log in or change player"},
        {"lobbyhelpbtn", "Help", 64, 26, kNoGem, false, "How the lobby works"},
        {"lobbyoptionsbtn", "Options", 64, 26, kNoGem, false, "Connection and sound"},
        {"lobbyrefreshbtn", "Refresh", 64, 26, kNoGem, false, "Ask the room again"},
        {"lobbybackbtn", "Back", 64, 26, kNoGem, false, "Back to the menu"},
        {"lobbynewssendbtn", "Send News", 150, 26, Palette::Gold, false, "Post the news below"},
        {"lobbynewsrefreshbtn", "Get News", 150, 26, Rgb(90, 200, 230), false, "Fetch the latest news"},
        {"lobbynewsclearbtn", "Clear", 150, 26, kNoGem, false, nullptr},
        {"lobbyfindplayerbtn", "Find", 72, 24, kNoGem, false, "Look a player up by name"},
        {"lobbyplayerchatbtn", "Chat", 72, 24, kNoGem, false, "Talk to this player"},
        {"lobbyplayergamebtn", "Game", 72, 24, kNoGem, false, "See this player's game"},
        {"lobbyadminbtn", "Manage", 72, 24, Palette::Gold, false, "Room administration"},
        {"lobbyhostbtn", "Host", 72, 24, Rgb(110, 220, 140), false, "Host a game"},
        {"lobbyfindgamebtn", "Find", 72, 24, kNoGem, false, "Find an open game"},
        {"lobbyjoinbtn", "Join", 72, 24, Palette::Gold, false, "Join the selected game"},
        {"lobbyfullbtn", "Full", 72, 24, kNoGem, false, "Watch on the whole screen"},
        {"lobbygamechatbtn", "Chat", 72, 24, kNoGem, false, "The game's chat, on or off"},
        {"lobbyclosebtn", "Close", 72, 24, kNoGem, false, "Back to the games"},
        {"lobbychatsendbtn", "Send", 72, 24, Palette::Gold, false, nullptr},
        {"lobbychatjoinbtn", "Join", 72, 24, kNoGem, false, "Ask to join this room"},
        {"lobbychatleavebtn", "Leave", 72, 24, kNoGem, false, "Leave this room"},
        {"lobbychatcreatebtn", "Create", 72, 24, kNoGem, false, "Open a chat room"},
    };
    return buttons;
}

const std::vector<ButtonLook>& LobbyToggles()
{
    // The types stand here without "off" or "on", which WriteLobbyToggle adds. The four tabs are
    // 98 wide and the scene sets them 101 apart (6, 107, 208, 309), which leaves gaps of 3 pixels;
    // a wider tab needs new positions there.
    static const std::vector<ButtonLook> toggles = {
        {"lobbynewstab", "News", 98, 26, Palette::Gold, true, nullptr},
        {"lobbyplayerstab", "Players", 98, 26, Palette::Gold, true, nullptr},
        {"lobbygamestab", "Games", 98, 26, Palette::Gold, true, nullptr},
        {"lobbychattab", "Chat", 98, 26, Palette::Gold, true, nullptr},
        {"lobbyonlinefilter", "Online", 72, 24, Rgb(110, 220, 140), false, "Players online"},
        {"lobbyfriendsfilter", "Friends", 72, 24, Palette::Red, false, "Your friends"},
        {"lobbyrankfilter", "Top 10", 72, 24, Palette::Gold, false, "The ten best"},
        {"lobbymutetoggle", "Mute", 72, 24, Palette::Red, false, "Block this player's messages"},
        {"lobbyfriendtoggle", "Friend", 72, 24, Palette::Red, false, "Mark as a friend"},
        {"lobbyadmintoggle", "Admin", 72, 24, Palette::Gold, false, "Make an administrator"},
    };
    return toggles;
}

bool BuildLobbyControls(const Fonts& fonts)
{
    // One failed file does not stop the run. The rest are still written, and the result is true
    // only if every write succeeded.
    bool ok = true;
    for (const ButtonLook& look : LobbyButtons())
        ok = WriteLobbyButton(fonts, look) && ok;
    for (const ButtonLook& look : LobbyToggles())
        ok = WriteLobbyToggle(fonts, look) && ok;
    ok = WriteLine("LobbyListLine", "lobbylistfont") && ok;
    ok = WriteLine("LobbyStatusLine", "lobbystatusfont") && ok;
    return WriteLine("LobbyNewsLine", "lobbynewsfont") && ok;
}
