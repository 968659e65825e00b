// The change-player box of the content pack: OK by focus, a typed entry
// against the selected row, the logos beside the first visible rows, the
// tabs and buttons, Escape against Cancel, the masked password, and the
// login it hands to the lobby without the password reaching a log.
#include "online/dialogs/KLVEntityChangePlayerScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/core/ZQSingleton.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/KLVLobby.h"
#include "support/PlayerDialogWorld.h"
#include "support/RecordingLobby.h"

namespace {

// Drives the change-player box against a lobby that records what it sends, with no network behind
// it. The fixture sets up a room the lobby is connected to, Open fills the box with saved logins,
// and the tests act through PlayerDialogWorld's clicks and keys. When the box closes, ReadBack
// copies the chosen login into Handed and, if a test has set loginLobby, performs the login while
// the scene can still be used. Tests then read the sent bytes, the logs and the settings file. The
// lobby's connection state matters before Open, because the box takes its logged-in state from it.
const char* const kTest = "ChangePlayerDialog";

using Scene = KLVEntityChangePlayerScene;

// A member of a room whose server link is a direct call: what it sends is kept.
class MemberLobby : public RecordingLobby {
public:
    MemberLobby() { keepsLastRoom = false; }
    // Answers yes for whatever connection is asked about, so logins can go out with no real link
    // behind them.
    bool IsClientConnected(int32_t) const override { return true; }
    // Copies of the sent messages of one type, in sending order. The plain code is passed through
    // LobbyMsg::Type first, the form that CodeOf is compared with.
    std::vector<std::vector<uint8_t>> Of(uint32_t code) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const Sent& s : sent)
            if (CodeOf(s.bytes) == LobbyMsg::Type(code))
                out.push_back(s.bytes);
        return out;
    }
};

// The login request as the room reads it.
struct LoginRequest {
    std::string name, reserved, password;
    uint32_t version = 0, newPlayer = 0;
};

// The bits carry no field names, so the order and widths here are the message's layout: one read
// left out or resized would shift every later field.
LoginRequest ReadRequest(const std::vector<uint8_t>& bytes)
{
    LoginRequest r;
    ZQBitReader in(bytes.data(), int32_t(bytes.size()));
    uint32_t word = 0;
    // These two words are read only to move past them to the name.
    in.ReadBits(&word, 32);
    in.ReadBits(&word, 32);
    in.ReadString(&r.name, 8);
    in.ReadString(&r.reserved, 8);
    in.ReadBits(&r.version, 32);
    in.ReadString(&r.password, 8);
    // Sent as a single bit, read into a word that starts at 0.
    in.ReadBits(&r.newPlayer, 1);
    return r;
}

// Builds the room's answer to a login as raw bytes for Deliver: type, result, a value and a text.
// For an accepted login the test passes the player's id as the value and the name as the text.
std::vector<uint8_t> LoginResult(uint32_t result, uint32_t value, const std::string& text)
{
    std::vector<uint8_t> bytes(256, 0);
    ZQBitWriter out(bytes.data(), 256);
    out.WriteBits(LobbyMsg::Type(LobbyMsg::LoginResult), 32);
    out.WriteBits(result, 32);
    out.WriteBits(value, 32);
    out.WriteString(text.c_str(), 8);
    // The buffer starts with room for 256 bytes and is cut to what was written, so no zero padding
    // is delivered as part of the message.
    bytes.resize(size_t(out.GetBytesUsed()));
    return bytes;
}

// What the opener reads while the box closes; with a lobby given, it logs
// in as the lobby scene does.
struct HandedBack {
    std::string name, password;
    ZQGuid guid;
    uint8_t newPlayer = 0, remember = 0;
    // Null means ReadBack only copies. A test that wants the login sets it before clicking OK;
    // SetUp clears it again, Open does not.
    KLVLobbyCallback* loginLobby = nullptr;
    bool loggedIn = false;
};

HandedBack& Handed()
{
    static HandedBack handed;
    return handed;
}

// Called by the host while the box closes. The login is made here because LogIn is a method of the
// scene and needs the choice it still holds; it runs only for kLogIn, so a cancelled box never
// logs in.
bool ReadBack(ZQEntity2DScene* opener, ZQEntityDialogBox* dialog)
{
    auto* box = dynamic_cast<ZQEntityDialogScene*>(dialog);
    auto* scene = box ? dynamic_cast<Scene*>(box->GetScene()) : nullptr;
    if (scene) {
        HandedBack& h = Handed();
        h.name = scene->typedName;
        h.password = scene->typedPassword;
        h.guid = scene->chosenGuid;
        h.newPlayer = scene->chosenNewPlayer;
        h.remember = scene->remember;
        if (dialog->GetResult() == Scene::kLogIn && h.loginLobby)
            h.loggedIn = scene->LogIn(*h.loginLobby);
    }
    return PlayerDialogWorld::Record(opener, dialog);
}

// Only the first GUID field varies, so equal tags give equal GUIDs and different tags different
// ones. Tag 0 does not give the zero GUID, as the other fields stay filled.
SavedLogin Entry(const std::string& name, const std::string& password, uint32_t guidTag, int32_t id, uint8_t fromProfile)
{
    SavedLogin entry;
    entry.name = name;
    entry.password = password;
    entry.playerGuid = ZQGuid{guidTag, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    entry.playerId = id;
    entry.newPlayer = fromProfile;
    return entry;
}

class ChangePlayer : public testing::Test {
protected:
    ChangePlayer()
    {
        // The room's folder and both key files lie inside the test's own home folder, so the test
        // writes its room files and keys there.
        w.home.Folder().MakeFolder("rooms");
        room.SetFolder(w.home.Folder().Join("rooms"));
        room.SetKeyFiles(w.home.Folder().Join("secret.key"), w.home.Folder().Join("installation.key"));
        room.name = "Moon Base";
        room.roomId = ZQGuid{0xABCD, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
        room.address = "127.0.0.1";
        room.port = 24100;
        // A plain pointer to a fixture member, taken back in the destructor.
        lobby.room = &room;
        lobby.mode = ZQLobbyCallback::kClient;
        // A member whose connection to the room is open, unless a test says otherwise.
        lobby.connectionState.SetState(ZQLobbyCallback::kConnected, 0.0f, nullptr, nullptr);
        // The room on the link answered the room query as the chosen one:
        // logins may go there.
        lobby.ConfirmRoom();
    }
    // Members are destroyed in reverse order, the room before the lobby; clearing the pointer
    // first keeps the lobby from ending with one to a destroyed room.
    ~ChangePlayer() override { lobby.room = nullptr; }

    void SetUp() override
    {
        // Stands in SetUp and not in the constructor, because a fatal assertion returns from its
        // function and cannot be used in a constructor.
        ASSERT_GT(w.world.definitions, 0) << "the content pack is missing";
        PlayerDialogWorld::Outcome() = {};
        Handed() = {};
    }

    // The box as the lobby opens it, filled with the entries.
    void Open(const std::vector<SavedLogin>& entries)
    {
        auto dialog = CreateCentredDialog("changeplayerbox");
        ASSERT_NE(dialog, nullptr);
        scene = dynamic_cast<Scene*>(dialog->GetScene());
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->GetType()->IsA(ZQKindChangePlayer));
        // The list is emptied and filled before the box is shown, so row n is entries[n] for
        // SelectRow.
        scene->ClearPlayers();
        for (const SavedLogin& entry : entries)
            scene->AddPlayer(entry);
        w.box = w.host->ShowDialog(Scene::kDialogId, std::move(dialog), ReadBack, nullptr, true);
        w.Step();
    }

    const KLVEntityChangePlayerSceneType& Parts() const { return *scene->GameType(); }
    std::string Text(const ScenePlacement* placement) const
    {
        std::string text;
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
    int32_t Result() const { return PlayerDialogWorld::Outcome().result; }
    bool Closed() const { return PlayerDialogWorld::Outcome().closes > 0; }
    // Key 8 is Backspace. Surplus presses are expected to do nothing: eight of them also clear a
    // password of five letters.
    void Erase(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            w.Key(8);
    }
    // Sets the selection through the list's property, with no mouse click that could move the
    // focus as well.
    void SelectRow(int32_t row)
    {
        Parts().playerList->element->SetIntProperty(GuiProp_ListSelection, row);
        w.Step();
    }
    // Every 16-bit pixel of a placed element's first line, as one text.
    std::string LinePixels(const ScenePlacement* placement, int32_t width, int32_t height) const
    {
        ZQRect rect;
        placement->element->GetRect(&rect);
        std::string pixels;
        for (int32_t y = rect.top; y < rect.top + height; ++y)
            for (int32_t x = rect.left; x < rect.left + width; ++x) {
                const uint16_t p = w.world.screen.Pixel(x, y);
                // Low byte, then high byte, so two patches are equal as strings exactly when all
                // their pixels are.
                pixels.push_back(char(p & 0xFF));
                pixels.push_back(char(p >> 8));
            }
        return pixels;
    }

    PlayerDialogWorld w;
    MemberLobby lobby;
    // Declared after the lobby because it takes the lobby's address.
    KLVLobby room{&lobby};
    // Makes the lobby the current KLVLobbyCallback for as long as the fixture lives. Open hands
    // the box no lobby, so the box has to find it this way.
    ZQSingleton<KLVLobbyCallback> published{&lobby};
    Scene* scene = nullptr;
};

// Ann and Cid are accounts with an id; Bea has the profile flag and no id. The tags 1, 2 and 3
// tell in a result which row it came from.
const std::vector<SavedLogin> kThree = {Entry("Ann", "apple", 1, 5, 0), Entry("Bea", "berry", 2, 0, 1),
                                        Entry("Cid", "cherry", 3, 7, 0)};

}  // namespace

TEST_F(ChangePlayer, OkTakesTheListOrTheTypedFieldsByFocus)
{
    struct Case {
        const char* what;
        std::vector<SavedLogin> entries;
        int32_t row;            // selected before anything else; -1 none
        bool typeIn;            // focus on the name box, then what is typed
        size_t erase;           // Backspaces in the name first
        const char* typedName;
        const char* typedPassword;
        const char* notice;     // null: closes with kLogIn
        const char* name;
        uint32_t guidTag;       // 0: the zero GUID
        uint8_t newPlayer;
    };
    const char* const kSelect = "Select a player from the list or click 'Create' to add a new player.";
    const char* const kEmpty = "Name must not be empty.\r\nEnter a valid name and password or\r\nselect a player from the list";
    // Selecting a row also fills the fields, so typing starts from that row's name and password.
    // The row's GUID and flag go along only while both still match: 'x' after 'Ann' gives 'Annx'
    // with the zero GUID, and 'Ann' with 'pear' loses the GUID too.
    const Case cases[] = {
        {"list: the selected row", kThree, 2, false, 0, "", "", nullptr, "Cid", 3, 0},
        {"list: a profile's row keeps its flag", kThree, 1, false, 0, "", "", nullptr, "Bea", 2, 1},
        {"list: nothing listed", {}, -1, false, 0, "", "", kSelect, "", 0, 0},
        {"typed: the selected row's very name and password", kThree, 0, true, 0, "", "", nullptr, "Ann", 1, 0},
        {"typed: the profile row's name and password", kThree, 1, true, 0, "", "", nullptr, "Bea", 2, 1},
        {"typed: another name", kThree, 0, true, 0, "x", "", nullptr, "Annx", 0, 0},
        {"typed: a row's name with another password", kThree, 0, true, 0, "", "pear", nullptr, "Ann", 0, 0},
        {"typed: nothing listed", {}, -1, true, 0, "zed", "pw", nullptr, "zed", 0, 0},
        {"typed: an empty name", kThree, 0, true, 3, "", "", kEmpty, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerDialogWorld::Outcome() = {};
        // Without this, a name left by the previous case could satisfy the checks of a box that
        // handed back nothing.
        Handed() = {};
        ASSERT_NO_FATAL_FAILURE(Open(c.entries));
        if (c.row >= 0)
            SelectRow(c.row);
        if (c.typeIn) {
            w.Click(Parts().nameBox);
            // Typed keys go to the focused field, so a click that missed would make the rest of
            // the case meaningless.
            ASSERT_EQ(scene->focus, Scene::kFocusName);
            Erase(c.erase);
            w.Type(c.typedName);
            // An empty entry leaves the password the row filled in. Otherwise Tab, key 9, moves
            // from the name to the password, which is erased before typing.
            if (*c.typedPassword) {
                w.Key(9);
                Erase(8);
                w.Type(c.typedPassword);
            }
        }
        w.Click(Parts().okButton);
        if (c.notice) {
            EXPECT_FALSE(Closed());
            EXPECT_EQ(w.NoticeText(), c.notice);
            w.host->CloseAllDialogs(0);
            w.Step();
            continue;
        }
        ASSERT_EQ(Result(), Scene::kLogIn);
        EXPECT_EQ(Handed().name, c.name);
        // Tag 0 needs its own branch, since Entry would make a GUID that is not zero from it.
        const ZQGuid expected = c.guidTag ? Entry("", "", c.guidTag, 0, 0).playerGuid : ZQGuid{};
        EXPECT_EQ(Handed().guid, expected);
        EXPECT_EQ(Handed().newPlayer, c.newPlayer);
        // No case touches the remember box, so this pins that it starts ticked.
        EXPECT_EQ(Handed().remember, 1);
    }
}

TEST_F(ChangePlayer, EachButtonClosesWithItsResult)
{
    using Parts_ = KLVEntityChangePlayerSceneType;
    struct Case {
        const char* what;
        ScenePlacement* Parts_::*button;
        int32_t tab;
        bool loggedIn;
        int32_t result;  // 0: stays open
    };
    // Three kinds of refusal stand beside the working buttons: account buttons while not logged
    // in, login buttons on the player tab and account buttons on the login tab. The hidden ones
    // are tried with loggedIn true, so that only the tab can be what stops them.
    const Case cases[] = {
        {"New Player", &Parts_::createButton, Scene::kLoginTab, false, Scene::kCreate},
        {"Cancel", &Parts_::cancelButton, Scene::kLoginTab, false, Scene::kCancelled},
        {"Cancel on the player tab", &Parts_::cancelButton, Scene::kEditTab, false, Scene::kCancelled},
        {"Log Out", &Parts_::logoutButton, Scene::kLoginTab, true, Scene::kLogOut},
        {"Edit", &Parts_::editButton, Scene::kEditTab, true, Scene::kEdit},
        {"Delete", &Parts_::deleteButton, Scene::kEditTab, true, Scene::kDelete},
        {"Log Out, not logged in", &Parts_::logoutButton, Scene::kLoginTab, false, 0},
        {"Edit, not logged in", &Parts_::editButton, Scene::kEditTab, false, 0},
        {"Delete, not logged in", &Parts_::deleteButton, Scene::kEditTab, false, 0},
        {"Log In on the player tab (hidden)", &Parts_::okButton, Scene::kEditTab, true, 0},
        {"New Player on the player tab (hidden)", &Parts_::createButton, Scene::kEditTab, true, 0},
        {"Edit on the login tab (hidden)", &Parts_::editButton, Scene::kLoginTab, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Open(kThree));
        // The fixture's lobby is only connected, so the box opens as not logged in; this call sets
        // the state the case asks for without a real login.
        scene->EnableAccountButtons(c.loggedIn);
        w.Click(c.tab == Scene::kEditTab ? Parts().editTab : Parts().loginTab);
        // A click on a hidden button proves something only if the tab really changed.
        ASSERT_EQ(scene->tab, c.tab);
        w.Click(Parts().*c.button);
        // 0 marks a box that stays open, so the table relies on the closing results it lists not
        // being 0.
        if (c.result == 0) {
            EXPECT_FALSE(Closed());
            w.host->CloseAllDialogs(0);
            w.Step();
            continue;
        }
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(PlayerDialogWorld::Outcome().id, Scene::kDialogId);
    }
}

TEST_F(ChangePlayer, EscapeAndCancelBothCancel)
{
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Open(kThree));
        // Escape cancels whichever field has the focus.
        w.Click(Parts().passwordBox);
        if (escape)
            w.Key(27);
        else
            w.Click(Parts().cancelButton);
        EXPECT_EQ(Result(), Scene::kCancelled);
        // Exactly one close: a key or click handled twice would show here as 2.
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 1);
    }
}

TEST_F(ChangePlayer, TheConstructorAsksTheLobbyWhetherAPlayerIsLoggedIn)
{
    for (int32_t state : {ZQLobbyCallback::kConnected, ZQLobbyCallback::kLoggedIn}) {
        // Set before Open, because the box asks for it while it is being made.
        lobby.connectionState.SetState(state, 0.0f, nullptr, nullptr);
        ASSERT_NO_FATAL_FAILURE(Open(kThree));
        EXPECT_EQ(Parts().logoutButton->element->IsDisabled(), state != ZQLobbyCallback::kLoggedIn) << state;
        // Each page's buttons keep the state when their page comes up.
        w.Click(Parts().editTab);
        for (const ScenePlacement* button : {Parts().editButton, Parts().deleteButton})
            EXPECT_EQ(button->element->IsDisabled(), state != ZQLobbyCallback::kLoggedIn) << state;
        w.Click(Parts().loginTab);
        EXPECT_EQ(Parts().logoutButton->element->IsDisabled(), state != ZQLobbyCallback::kLoggedIn) << state;
        w.host->CloseAllDialogs(0);
        w.Step();
    }
}

TEST_F(ChangePlayer, LogosAreDrawnForThreeRowsFromTheFirstVisible)
{
    // Registers a logo in both sizes, 128 and 64 pixels square, and returns its new id. It checks
    // with EXPECT because a fatal assertion cannot be used in a function that returns a value.
    auto logo = [&](ZQColour colour) {
        const ZQRawImage large = PlayerDialogWorld::Picture(128, 128, colour);
        const ZQRawImage small = PlayerDialogWorld::Picture(64, 64, colour);
        ZQGuid id;
        EXPECT_TRUE(w.game.AddLogo(&large, &small, true, &id));
        return id;
    };
    const ZQGuid red = logo(ZQColour::FromRGBA(220, 60, 50)), gold = logo(ZQColour::FromRGBA(240, 190, 60)),
                 blue = logo(ZQColour::FromRGBA(60, 125, 235)), green = logo(ZQColour::FromRGBA(80, 200, 90));
    // In the room by id; in the room by GUID; a local profile by GUID; unknown.
    auto seat = [&](uint32_t id, uint32_t guidTag, const ZQGuid& logoId) {
        auto made = std::make_unique<KLVPlayer>();
        made->id = id;
        made->name = "P" + std::to_string(id);
        made->playerId = Entry("", "", guidTag, 0, 0).playerGuid;
        made->logoId = logoId;
        room.AddPlayer(std::move(made));
    };
    // Ann matches this seat by id 5, as her GUID tag 1 is not 90. The next seat has id 6 but Bea's
    // tag 2, so she is found by GUID.
    seat(5, 90, red);
    seat(6, 2, gold);
    auto profile = std::make_unique<KLVPlayer>();
    profile->name = "Dot";
    profile->logoId = blue;
    // Kept because the profile is moved into the game on the next line, while its GUID and logo
    // are still needed.
    KLVPlayer* dot = profile.get();
    ASSERT_TRUE(w.game.AddPlayer(std::move(profile)));
    seat(9, 91, green);
    SavedLogin byProfile = Entry("Dot", "dot", 0, 0, 1);
    // Replaces the GUID Entry made up with the profile's own, the only link between this row and
    // the profile.
    byProfile.playerGuid = dot->playerId;
    // Eve has neither a seat nor a profile and so must show no logo. Gus has tag 92 where the seat
    // has 91, but shares id 9 and gets green.
    const std::vector<SavedLogin> five = {Entry("Ann", "apple", 1, 5, 0), Entry("Bea", "berry", 2, 0, 1), byProfile,
                                          Entry("Eve", "elder", 4, 0, 1), Entry("Gus", "grape", 92, 9, 0)};
    ASSERT_NO_FATAL_FAILURE(Open(five));
    ZQRect box;
    w.box->GetRect(&box);
    struct Case {
        int32_t wheelSteps;  // down, with the list in browse mode
        std::vector<ZQGuid> logos;
    };
    // Five rows with three visible leave two steps of scrolling, so five steps down show the same
    // rows as two. A row without a logo keeps its place with the zero GUID.
    const Case cases[] = {
        {0, {red, gold, blue}},
        {1, {gold, blue, ZQGuid{}}},
        {2, {blue, ZQGuid{}, green}},
        {5, {blue, ZQGuid{}, green}},
    };
    w.Click(Parts().nameBox);
    w.Save(kTest, "logos-top");
    // Counted across the cases, because the box stays open: the last case turns the wheel three
    // more times after the two already made.
    int32_t stepped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wheelSteps << " rows down");
        for (; stepped < c.wheelSteps; ++stepped)
            scene->OnMouseWheel(-1);
        w.Step();
        const std::vector<Scene::LogoSpot> spots = scene->VisibleLogos();
        ASSERT_EQ(spots.size(), c.logos.size());
        for (size_t row = 0; row < spots.size(); ++row) {
            EXPECT_EQ(spots[row].logo, c.logos[row]) << "row " << row;
            // The logos stand 24 pixels apart, starting 100 below the box's top, so the third one
            // is at 148.
            EXPECT_EQ(spots[row].at.x, box.left + 41);
            EXPECT_EQ(spots[row].at.y, box.top + 100 + 24 * int32_t(row));
        }
    }
    w.Save(kTest, "logos-scrolled");
    // With fewer rows than three, fewer logos.
    w.host->CloseAllDialogs(0);
    w.Step();
    ASSERT_NO_FATAL_FAILURE(Open({five[0], five[2]}));
    EXPECT_EQ(scene->VisibleLogos().size(), 2u);
}

TEST_F(ChangePlayer, TheTabsShowTheirOwnParts)
{
    // Logged in before Open, so the account buttons are enabled and only the tab decides what is
    // seen.
    lobby.connectionState.SetState(ZQLobbyCallback::kLoggedIn, 0.0f, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(Open(kThree));
    const KLVEntityChangePlayerSceneType& p = Parts();
    const std::vector<const ScenePlacement*> login = {p.playerList, p.nameText, p.passwordText, p.okButton,
                                                      p.createButton, p.logoutButton, p.saveCheck, p.loginHelp};
    const std::vector<const ScenePlacement*> edit = {p.editButton, p.deleteButton, p.editHelp, p.localPlayerText,
                                                     p.editTitle};
    // Goes to the player tab and back, so the login parts have to hide and also return.
    for (int32_t tab : {Scene::kEditTab, Scene::kLoginTab}) {
        w.Click(tab == Scene::kEditTab ? p.editTab : p.loginTab);
        for (const ScenePlacement* part : login)
            EXPECT_EQ(part->element->IsVisible(), tab == Scene::kLoginTab) << tab;
        for (const ScenePlacement* part : edit)
            EXPECT_EQ(part->element->IsVisible(), tab == Scene::kEditTab) << tab;
        EXPECT_TRUE(p.cancelButton->element->IsVisible());
    }
    w.Click(p.editTab);
    EXPECT_EQ(Text(p.localPlayerText), "No Local Player");
    KLVPlayer local;
    local.name = "ANN";
    lobby.SetLocalPlayer(&local);
    // The box stays open here: the new player's name has to appear with the next step.
    w.Step();
    EXPECT_EQ(Text(p.localPlayerText), "ANN");
    w.Save(kTest, "player-tab");
    // The local player lives on this test's stack and the lobby in the fixture, so the pointer has
    // to go before the test returns.
    lobby.SetLocalPlayer(nullptr);
}

TEST_F(ChangePlayer, ThePasswordIsMaskedAndTheRememberBoxFollowsItsClicks)
{
    ASSERT_NO_FATAL_FAILURE(Open(kThree));
    w.Click(Parts().nameBox);
    Erase(3);
    w.Type("NEWCOMER");
    std::vector<std::string> drawn;
    // Both are eight characters long but made of different letters, so any letter drawn in clear
    // would change the pixels. Eight Backspaces clear the saved password in the first round and
    // the typed one in the second.
    for (const char* password : {"abcdefgh", "WXYZWXYZ"}) {
        w.Click(Parts().passwordBox);
        Erase(8);
        w.Type(password);
        // Away from the field, so that no caret blinks in what is compared.
        w.Click(Parts().nameBox);
        w.Step();
        drawn.push_back(LinePixels(Parts().passwordText, 120, 14));
        // The field itself still holds the real text; the mask exists in the drawing alone.
        EXPECT_EQ(Text(Parts().passwordText), password);
    }
    EXPECT_EQ(drawn[0], drawn[1]) << "two passwords of one length must draw alike";
    w.Click(Parts().passwordBox);
    w.Save(kTest, "masked-password");
    EXPECT_EQ(scene->remember, 1);
    w.Click(Parts().saveCheck);
    EXPECT_EQ(scene->remember, 0);
    // The last click before OK was on the remember box, and the typed password must still be the
    // one that is taken.
    w.Click(Parts().okButton);
    ASSERT_EQ(Result(), Scene::kLogIn);
    EXPECT_EQ(Handed().password, "WXYZWXYZ");
    EXPECT_EQ(Handed().remember, 0);
}

TEST_F(ChangePlayer, ARememberedLoginReachesOnlyTheRoomAndTheSavedLogins)
{
    const std::string secret = "Zq7secretPw";
    // Switches the room's log on; with no log there would be nothing to search for the password.
    room.logOn = 1;
    // Capturing starts before the trace is switched on, so that whatever it prints during the
    // login can be searched.
    testing::internal::CaptureStdout();
    TestHomeFolders::Set("KOLVANE_TRACE", "1");
    ASSERT_NO_FATAL_FAILURE(Open({Entry("Ann", secret, 1, 5, 0)}));
    Handed().loginLobby = &lobby;
    // No row is selected by the test: OK takes the single listed entry as the box opened with it.
    w.Click(Parts().okButton);
    ASSERT_EQ(Result(), Scene::kLogIn);
    ASSERT_TRUE(Handed().loggedIn);
    const auto requests = lobby.Of(LobbyMsg::LoginRequest);
    ASSERT_EQ(requests.size(), 1u);
    const LoginRequest request = ReadRequest(requests[0]);
    EXPECT_EQ(request.name, "ANN") << "the name goes upper-cased";
    EXPECT_EQ(request.password, secret);
    EXPECT_EQ(request.newPlayer, 0u);
    EXPECT_EQ(request.version, uint32_t(lobby.LoginVersion()));
    // The answer names id 5, so the room gets a player with that id first, for the lobby to make
    // its local player.
    auto ann = std::make_unique<KLVPlayer>();
    ann->id = 5;
    ann->name = "ANN";
    room.AddPlayer(std::move(ann));
    lobby.Deliver(KLVLobbyCallback::kRoomLink, LoginResult(ZQLobbyCallback::LoginOk, 5, "ANN"));
    lobby.Update(16.0f);
    // Switched off again once the login is complete, so the trace does not carry on into later
    // tests.
    TestHomeFolders::Set("KOLVANE_TRACE", nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(lobby.localPlayer, nullptr);
    EXPECT_EQ(lobby.localPlayer->id, 5u);

    const std::string log = FileTestFolder::ReadPath(w.home.LogFile());
    const std::string roomLog = FileTestFolder::ReadPath(room.LogPath());
    // Proves that the login was logged at all; without it, an empty log would pass the search for
    // the password.
    EXPECT_NE(roomLog.find("Login"), std::string::npos) << "the room log was written";
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(roomLog.find(secret), std::string::npos);
    EXPECT_EQ(printed.find(secret), std::string::npos);
    for (const std::string& line : lobby.statusLines)
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Remembered through the lobby's saved logins: protected on disk, whole
    // when read back.
    w.settings.Flush();
    const std::string settings = FileTestFolder::ReadPath(w.home.SettingsFile());
    EXPECT_NE(settings.find("Player Name"), std::string::npos);
    EXPECT_EQ(settings.find(secret), std::string::npos);
    std::vector<SavedLogin> saved;
    // Reads the login back through the lobby, which shows that the password missing from the file
    // as plain text can still be recovered.
    lobby.LoadLogin(room.roomId, saved);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved[0].name, "ANN");
    EXPECT_EQ(saved[0].password, secret);
}

TEST_F(ChangePlayer, AProfileLogsInAsANewPlayerMadeFromTheProfile)
{
    ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
    auto made = std::make_unique<KLVPlayer>();
    made->name = "Dot";
    made->notes = "likes blue";
    made->paddleRef = {"KLVSpritePaddle", "capsulepaddle"};
    // Stored under a scope that uses the default key, not the room's; the last check of this test
    // depends on the difference.
    ASSERT_TRUE(made->SetPassword("dotpw", ZQLobbyRecordScope{false, &secrets}));
    KLVPlayer* profile = made.get();
    ASSERT_TRUE(w.game.AddPlayer(std::move(made)));
    SavedLogin entry = Entry("Dot", "dotpw", 0, 0, 1);
    // The entry leads to the profile by this GUID; the one Entry made belongs to nobody.
    entry.playerGuid = profile->playerId;
    // Logged in as another player before: that one logs out first.
    KLVPlayer before;
    before.name = "OLD";
    before.id = 3;
    before.status = ZQLobbyPlayer::kOnline;
    lobby.SetLocalPlayer(&before);
    ASSERT_NO_FATAL_FAILURE(Open({entry}));
    Handed().loginLobby = &lobby;
    w.Click(Parts().okButton);
    ASSERT_TRUE(Handed().loggedIn);
    EXPECT_EQ(lobby.Of(LobbyMsg::Logout).size(), 1u);
    const auto requests = lobby.Of(LobbyMsg::LoginRequest);
    ASSERT_EQ(requests.size(), 1u);
    const LoginRequest request = ReadRequest(requests[0]);
    // The request carries the upper-cased name and the new-player flag, since the room has no
    // account for this profile yet.
    EXPECT_EQ(request.name, "DOT");
    EXPECT_EQ(request.password, "dotpw");
    EXPECT_EQ(request.newPlayer, 1u);
    // Present although no answer has been delivered: for a new player the record is made when the
    // login is sent.
    auto* local = dynamic_cast<KLVPlayer*>(lobby.localPlayer);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, profile) << "the room gets a record of its own";
    EXPECT_EQ(local->playerId, profile->playerId);
    EXPECT_EQ(local->logoId, profile->logoId);
    EXPECT_EQ(local->notes, "likes blue");
    EXPECT_EQ(local->paddleRef.typeName, "capsulepaddle");
    // Read through the room's scope and not the one used for the profile, so the copy has to hold
    // the password in a form the room can open.
    EXPECT_EQ(local->GetPassword(room.RecordScope()), "dotpw");
}

TEST_F(ChangePlayer, NoLoginWithoutARoom)
{
    ASSERT_NO_FATAL_FAILURE(Open(kThree));
    // Taken away after Open, so the box itself works as usual and only the login meets a lobby
    // without a room.
    lobby.room = nullptr;
    Handed().loginLobby = &lobby;
    w.Click(Parts().okButton);
    // The box still closes with kLogIn; it is LogIn, called from ReadBack, that answers false and
    // sends nothing.
    ASSERT_EQ(Result(), Scene::kLogIn);
    EXPECT_FALSE(Handed().loggedIn);
    EXPECT_TRUE(lobby.sent.empty());
}

TEST_F(ChangePlayer, LoginWaitsUntilTheRoomsConnectionIsOpen)
{
    lobby.connectionState.SetState(ZQLobbyCallback::kConnecting, 0.0f, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(Open(kThree));
    // With a row selected, the missing connection is the only reason left for OK to be disabled.
    SelectRow(0);
    EXPECT_TRUE(Parts().okButton->element->IsDisabled());
    w.Click(Parts().okButton);
    // Key 13 is Enter, a second way to confirm that must be held back like the button.
    w.Key(13);
    EXPECT_FALSE(Closed()) << "nothing is sent into a connection still opening";

    // The connection opens while the box is showing; after one step OK has to work without
    // reopening the box.
    lobby.connectionState.SetState(ZQLobbyCallback::kConnected, 0.0f, nullptr, nullptr);
    w.Step();
    EXPECT_FALSE(Parts().okButton->element->IsDisabled());
    w.Click(Parts().okButton);
    ASSERT_EQ(Result(), Scene::kLogIn);
    EXPECT_EQ(Handed().name, "Ann");
}
