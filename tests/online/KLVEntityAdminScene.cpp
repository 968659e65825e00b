// The admin box of the content pack: what each button hands back with and
// without a selected player, the two permission flags, the undelete name
// and the host-only Undelete.
#include "online/dialogs/KLVEntityAdminScene.h"

#include <gtest/gtest.h>

#include <string>

#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/PlayerDialogWorld.h"

namespace {

// Drives the admin box in a simulated dialog world and checks what its opener gets back. A test
// opens the box with Open, clicks or types through PlayerDialogWorld, then reads two records:
// Outcome, written by PlayerDialogWorld::Record, and Handed, filled by ReadBack while the box
// closes. Both records are shared by the tests and outlive a box, so they have to be cleared
// before the next one opens. The grant test at the end opens no box and asks HasGrant about
// lobbies it builds itself.
const char* const kTest = "AdminDialog";

// What the opener reads from the box while it closes.
struct HandedBack {
    std::string name;
    uint8_t mayEdit = 0, mayPostNews = 0;
    // The player's old permissions with the two flags merged in; 0 when the box had no player to
    // merge them into.
    uint16_t permissions = 0;
};

// ReadBack gets only the opener and the dialog and so cannot reach the fixture; it writes into
// this one shared record instead.
HandedBack& Handed()
{
    static HandedBack handed;
    return handed;
}

// Copies the values out during the close, so that no test has to touch the scene afterwards. If
// either cast fails, Handed keeps the empty state Open gave it.
bool ReadBack(ZQEntity2DScene* opener, ZQEntityDialogBox* dialog)
{
    if (auto* box = dynamic_cast<ZQEntityDialogScene*>(dialog))
        if (auto* admin = dynamic_cast<KLVEntityAdminScene*>(box->GetScene()))
            Handed() = {admin->name, admin->mayEdit, admin->mayPostNews,
                        admin->player ? admin->PermissionsFrom(admin->player->permissions) : uint16_t(0)};
    // Runs whatever the casts gave: Closed and Result read the outcome that Record writes, and its
    // answer is the one passed back to the host.
    return PlayerDialogWorld::Record(opener, dialog);
}

class AdminBox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(w.world.definitions, 0) << "the content pack is missing";
        // Left over from an earlier test, a count of closes would make Closed true before anything
        // was clicked.
        PlayerDialogWorld::Outcome() = {};
        target.name = "Bob";
        target.permissions = ZQLobbyPlayer::kNewPermissions;
    }

    // The box as the lobby opens it: the player (or none), then ShowPlayer.
    void Open(ZQLobbyPlayer* player, bool hosting = true)
    {
        // Clears Handed only. Outcome is left to the caller, which is why the loops below reset it
        // before each Open.
        Handed() = {};
        auto dialog = CreateCentredDialog("adminbox");
        ASSERT_NE(dialog, nullptr);
        // Taken before the dialog is moved into the host. The fixture owns neither the scene nor
        // w.box.
        scene = dynamic_cast<KLVEntityAdminScene*>(dialog->GetScene());
        ASSERT_NE(scene, nullptr);
        w.box = w.host->ShowDialog(KLVEntityAdminScene::kDialogId, std::move(dialog), ReadBack, nullptr, true);
        ASSERT_TRUE(scene->GetType()->IsA(KLVKindAdminScene));
        // Both fields have to be set before ShowPlayer, which puts them on the box; changing them
        // later shows nothing until ShowPlayer is called again.
        scene->player = player;
        scene->hostsRoom = hosting ? 1 : 0;
        scene->ShowPlayer();
        w.Step();
    }

    const KLVEntityAdminSceneType& Parts() const { return *scene->AdminType(); }
    std::string Text(const ScenePlacement* placement) const
    {
        std::string text;
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
    bool Closed() const { return PlayerDialogWorld::Outcome().closes > 0; }
    int32_t Result() const { return PlayerDialogWorld::Outcome().result; }
    int32_t Toggle(const ScenePlacement* placement) const
    {
        // Starts at a value that is neither on nor off, so a property that is not answered fails a
        // comparison with 0 as well as with 1.
        int32_t state = -1;
        placement->element->GetIntProperty(GuiProp_ToggleState, &state);
        return state;
    }

    PlayerDialogWorld w;
    KLVPlayer target;
    KLVEntityAdminScene* scene = nullptr;
};

}  // namespace

TEST_F(AdminBox, EachButtonWithAndWithoutAPlayer)
{
    using Parts_ = KLVEntityAdminSceneType;
    struct Case {
        const char* what;
        // A pointer to member, because the table is built before Open and the placements belong to
        // a scene that does not exist yet.
        ScenePlacement* Parts_::*button;
        bool withPlayer;
        int32_t result;  // -1: stays open
    };
    // Undelete with a player needs no typing, since ShowPlayer fills the name field with the
    // player's name. Without a player it depends on the typed text, which has a test of its own
    // below.
    const Case cases[] = {
        {"Edit", &Parts_::editButton, true, KLVEntityAdminScene::kEdit},
        {"Delete", &Parts_::deleteButton, true, KLVEntityAdminScene::kDelete},
        {"Kick", &Parts_::kickButton, true, KLVEntityAdminScene::kKick},
        {"Undelete", &Parts_::undeleteButton, true, KLVEntityAdminScene::kUndelete},
        {"Close", &Parts_::closeButton, true, KLVEntityAdminScene::kClosed},
        {"Edit", &Parts_::editButton, false, -1},
        {"Delete", &Parts_::deleteButton, false, -1},
        {"Kick", &Parts_::kickButton, false, -1},
        {"Close", &Parts_::closeButton, false, KLVEntityAdminScene::kClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.withPlayer ? " with a player" : " without a player"));
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Open(c.withPlayer ? &target : nullptr));
        w.Click(Parts().*c.button);
        if (c.result < 0) {
            EXPECT_FALSE(Closed());
            EXPECT_TRUE(w.IsOpen(w.box));
            // The refused click left the box open, so it is closed here and stepped once before
            // the next case opens another.
            w.host->CloseAllDialogs(0);
            w.Step();
            continue;
        }
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(PlayerDialogWorld::Outcome().id, KLVEntityAdminScene::kDialogId);
        EXPECT_FALSE(w.IsOpen(w.box));
    }
}

TEST_F(AdminBox, TheInstructionsNameThePlayerOrNone)
{
    ASSERT_NO_FATAL_FAILURE(Open(&target));
    EXPECT_EQ(Text(Parts().instruction),
              "Selected Player: Bob\r\n\r\nTo Undelete a player, type their name and click 'Undelete'.");
    EXPECT_EQ(Text(Parts().undeleteName), "Bob");
    w.Save(kTest, "with-player");
    // The same open box is switched to no player, so the second ShowPlayer has to replace the name
    // and the instruction left by the first.
    scene->player = nullptr;
    scene->ShowPlayer();
    w.Step();
    const std::string none = Text(Parts().instruction);
    // A search from the end limited to position 0 returns 0 only when the text starts with this
    // sentence; what follows it is not compared.
    EXPECT_EQ(none.rfind("No Player Selected. To use admin controls, select a player", 0), 0u) << none;
    EXPECT_EQ(Text(Parts().undeleteName), "");
    EXPECT_TRUE(Parts().editButton->element->IsDisabled());
    w.Save(kTest, "no-player");
}

TEST_F(AdminBox, TheBoxesShowAndHandBackTheTwoPermissionBits)
{
    struct Case {
        uint16_t permissions;
        bool clickEdit, clickNews;
        uint8_t mayEdit, mayPostNews;
    };
    // Bit 0x08 is the edit flag and 0x10 the news flag. In the first row both are on and the news
    // click turns one off, so 0x18 becomes 0x08; in the last row 0x11 with an edit click becomes
    // 0x19, bit 0x01 untouched.
    const Case cases[] = {
        {0x18, false, true, 1, 0},
        {0x18, true, false, 0, 1},
        {0x00, true, true, 1, 1},
        {0x08 | 0x04, false, false, 1, 0},
        {0x10 | 0x01, true, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "permissions " << c.permissions);
        PlayerDialogWorld::Outcome() = {};
        target.permissions = c.permissions;
        ASSERT_NO_FATAL_FAILURE(Open(&target));
        // Read before the clicks, to show that the boxes start from the player's bits and not from
        // the previous case.
        EXPECT_EQ(Toggle(Parts().editCheck), (c.permissions & 0x08) ? 1 : 0);
        EXPECT_EQ(Toggle(Parts().newsCheck), (c.permissions & 0x10) ? 1 : 0);
        if (c.clickEdit)
            w.Click(Parts().editCheck);
        if (c.clickNews)
            w.Click(Parts().newsCheck);
        w.Click(Parts().closeButton);
        ASSERT_EQ(Result(), KLVEntityAdminScene::kClosed);
        EXPECT_EQ(Handed().mayEdit, c.mayEdit);
        EXPECT_EQ(Handed().mayPostNews, c.mayPostNews);
        // The other bits (administrator, muted, friend) stay as they were.
        const uint16_t expected = uint16_t((c.permissions & ~0x18) | (c.mayEdit ? 0x08 : 0) | (c.mayPostNews ? 0x10 : 0));
        // PermissionsFrom is compared with a value built by hand: bits 0x18 cleared, then set
        // again from the two flags. For 0x0C without clicks that gives 0x0C.
        EXPECT_EQ(Handed().permissions, expected);
    }
}

TEST_F(AdminBox, UndeleteHandsBackTheTrimmedUpperCaseName)
{
    struct Case {
        const char* typed;
        int32_t result;  // -1: the hint, and the box stays open
        const char* name;
    };
    // Outer blanks go and inner ones stay. Twenty typed letters come back as the first sixteen, A
    // to P, and a name of blanks counts as empty.
    const Case cases[] = {
        {"carla", KLVEntityAdminScene::kUndelete, "CARLA"},
        {"  Mixed Case  ", KLVEntityAdminScene::kUndelete, "MIXED CASE"},
        {"abcdefghijklmnopqrst", KLVEntityAdminScene::kUndelete, "ABCDEFGHIJKLMNOP"},
        {"   ", -1, ""},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed '") + c.typed + "'");
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Open(nullptr));
        // Nothing is clicked first, so this also relies on the name field taking the keyboard as
        // soon as the box opens.
        w.Type(c.typed);
        w.Click(Parts().undeleteButton);
        if (c.result < 0) {
            EXPECT_FALSE(Closed());
            EXPECT_EQ(w.NoticeText(), "To undelete a player, type their name and click 'Undelete'.");
            w.host->CloseAllDialogs(0);
            w.Step();
            continue;
        }
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(Handed().name, c.name);
    }
}

TEST_F(AdminBox, OnlyTheHostingProgramUndeletes)
{
    ASSERT_NO_FATAL_FAILURE(Open(nullptr, false));
    EXPECT_TRUE(Parts().undeleteButton->element->IsDisabled());
    const std::string text = Text(Parts().instruction);
    EXPECT_NE(text.find("only on the program that hosts the game room"), std::string::npos) << text;
    // The name that undeletes for a host in the test above. Here the click may neither close the
    // box nor raise the hint, which tells a disabled button from one that only refuses an empty
    // name.
    w.Type("carla");
    w.Click(Parts().undeleteButton);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(w.NoticeText(), "");
    w.Save(kTest, "member");
}

TEST(AdminGrant, OnlyTheHostOrAGrantFromTheHostOpensTheBox)
{
    struct Case {
        int32_t mode;
        bool room, local;
        uint16_t permissions;
        bool granted;
    };
    // A server with a room is granted even without a local player. A client needs the room, a
    // local player and bit 0x04 together; the edit and news bits in 0x18 are not enough.
    const Case cases[] = {
        {ZQLobbyCallback::kServer, true, false, 0, true},
        {ZQLobbyCallback::kServer, true, true, 0x18, true},
        {ZQLobbyCallback::kClient, true, true, 0x18 | 0x04, true},
        {ZQLobbyCallback::kClient, true, true, 0x18, false},
        {ZQLobbyCallback::kClient, true, false, 0, false},
        {ZQLobbyCallback::kClient, false, true, 0x04, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " permissions " << c.permissions);
        KLVLobbyCallback lobby;
        KLVLobby room{&lobby};
        KLVPlayer local;
        local.permissions = c.permissions;
        lobby.mode = c.mode;
        lobby.room = c.room ? &room : nullptr;
        lobby.localPlayer = c.local ? &local : nullptr;
        EXPECT_EQ(KLVEntityAdminScene::HasGrant(lobby), c.granted);
        // Both objects are destroyed before the lobby, being declared after it, so the lobby must
        // let go of them while they still exist.
        lobby.localPlayer = nullptr;
        lobby.room = nullptr;
    }
}
