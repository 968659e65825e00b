// The online road of a new player who opens a room of its own: from an
// empty home A goes online, creates a public room and hosts it (the master
// server gets its registration), logs in there as a new player, finds
// another host's room by its address, lets a member in, takes the member's
// right to post news away in the admin box, and leaves. The other host R and
// the member B are the headless peer program in processes of their own, in
// real time, and the master server is a fixture; every wait has a deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "engine/core/ZQGuid.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbySceneTypes.h"
#include "online/dialogs/KLVEntityAdminScene.h"
#include "online/dialogs/KLVEntityChangePlayerScene.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"
#include "online/rooms/ZQEntityCreateLobbyScene.h"
#include "online/rooms/ZQEntityFindLobbyScene.h"
#include "support/FileTestFolder.h"
#include "support/GameRoad.h"
#include "support/LobbyRoadSteps.h"
#include "support/MasterServerFixture.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

// A single test plays the whole road as a state machine that runs once a frame. Each step waits
// until the scenes, a peer's output or the fixture show what the step before should have caused,
// then checks it, clicks or types, and moves to the next step. What one step learns, such as the
// new room's id and port or the member's id, is kept in locals outside the frame callback for
// later steps. The fixture class must first have R hosting and registered, since the room list
// step waits for R's row.
const char* const kTest = "OwnRoomRoad";
using Clock = std::chrono::steady_clock;

// A room's registrations, with the newest last.
std::vector<MasterServerFixture::Form> RegistrationsOf(const MasterServerFixture& master,
                                                               const std::string& roomId)
{
    // Keeps the order in which the fixture holds them, so front() is the room's first registration
    // and back() its latest word. A room the master server never heard of gives an empty list,
    // which callers must test before using either end.
    std::vector<MasterServerFixture::Form> found;
    for (const auto& r : master.Registrations())
        if (MasterServerFixture::Field(r, "id") == roomId)
            found.push_back(r);
    return found;
}

// The settings a program starts with: both hosts have the same lobby port,
// as two installations left at the default have, but one of the test's own
// so that no other room on the machine answers there. The room a first
// visit opens is looked for past it, where nobody listens.
void WriteSettings(const std::string& file, uint16_t lobbyPort)
{
    // The ASSERT lines leave only this helper when they fail, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    ZQFileSettingsManager store("Moravest", "Kolvane", file);
    ASSERT_TRUE(store.OpenDefault());
    EXPECT_TRUE(store.SetInt("Lobby Port", lobbyPort));
    // With a lobby port of 5000, for example, this stores 5030.
    EXPECT_TRUE(store.SetInt("Last Lobby Port", lobbyPort + 30));
    EXPECT_TRUE(store.SetString("Master Server Address", "127.0.0.1"));
    // Flushed and closed before the program that reads the file is started, with the flush checked
    // so that a failed write shows up here and not as a wrong port later.
    EXPECT_TRUE(store.Flush());
    store.Close();
}

// A and R host rooms beside each other; B is a member of A's room.
class OwnRoomRoad : public OnlineRoad {
protected:
    // The order matters: the fixture needs its port before R can be told it, the settings must be
    // written before a program reads them, and R must be registered before A looks at the list.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_TRUE(master.Start());
        ASSERT_NE(master.Port(), 0);
        // Written first for the three homes; WriteSettings then puts its own values into the files
        // of R and A. B's home gets nothing further, as B hosts no room.
        ASSERT_NO_FATAL_FAILURE(WritePortSettings({homes.Join("r"), homes.Join("b"), HomeOfA()}));
        lobbyPort = ports.Lobby();
        ASSERT_NO_FATAL_FAILURE(WriteSettings(homes.Join("r") + "/config/Moravest/Kolvane/settings.ini", lobbyPort));
        ASSERT_NO_FATAL_FAILURE(WriteSettings(road.home.SettingsFile(), lobbyPort));

        other = StartPeer(homes.Join("r"), {"--computer"});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*other));
        // Sent before R hosts, so that the registration of its room goes to the fixture.
        other->Send("master " + std::to_string(master.Port()));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*other, "Harbour Lights", "Rex harbour1"));
        // R really holds the lobby port that A is also set to. This is what makes A's own room
        // take another port, as the Hosting step checks.
        ASSERT_EQ(roomPort, std::to_string(lobbyPort));
        // The registration arrives from another process, so it is polled for, for at most 30
        // seconds. The loop ends on success and on timeout alike, and the assertion after it tells
        // the two apart.
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (RegistrationsOf(master, roomId).empty() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(RegistrationsOf(master, roomId).empty()) << "the other room never registered";

        // B is only made ready here. It can't join yet, because the id and port of A's room are
        // not known until the Hosting step.
        member = StartPeer(homes.Join("b"), {"--computer"});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*member));
    }

    // Runs even when an assertion in SetUp failed, so either peer may never have been started and
    // is tested for null.
    void TearDown() override
    {
        if (member)
            member->Stop();
        if (other)
            other->Stop();
    }

    // Declared before the peers and so destroyed after them: the fixture outlives the programs
    // that talk to it.
    MasterServerFixture master;
    // R, whose room roomId and roomPort name: the other room A finds.
    std::unique_ptr<PeerProcess> other, member;
    // Read from the ports in SetUp and shared by R and A.
    uint16_t lobbyPort = 0;
};

// Gives an empty string when the placement or its element is missing. A step that compares the
// result with the text it typed then simply goes on waiting.
std::string PlacedText(const ScenePlacement* placement)
{
    std::string text;
    if (placement && placement->element)
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

// Gives -1 when there is no element to ask, which is neither 0 (cleared) nor 1 (checked). A caller
// can thus neither click nor go on because of a box that is not there.
int32_t Toggle(const ScenePlacement* placement)
{
    int32_t state = -1;
    if (placement && placement->element)
        placement->element->GetIntProperty(GuiProp_ToggleState, &state);
    return state;
}

// Rooms are matched by id, compared as text because the peer program reports ids in that form.
// Names would not do, as they can change case on the way.
bool Listed(const ZQEntityChangeLobbyScene& list, const std::string& roomId)
{
    for (const auto& row : list.rooms)
        if (GuidToText(row->roomId) == roomId)
            return true;
    return false;
}

TEST_F(OwnRoomRoad, ANewPlayerHostsAPublicRoomFindsAnotherLetsAMemberInAndTakesItsNewsRightAway)
{
    // The order ties the steps to the deadlines below. The first four belong to the way in that
    // WayInThen puts in front, so LobbyShown, with the value 4, goes with the first entry listed
    // there. A step added or moved here needs the same change in that list.
    enum Step {
        ToMenu, ToLobby, OptionsBox, HelpBox, LobbyShown, RoomList, CreateBox, NameTyped, LocationTyped, Hosting,
        ChangePlayer, CreatePlayer, PlayerName, PlayerPassword, PlayerConfirm, LoggedIn, ListAgain, FindBox,
        AddressTyped, PortTyped, Found, ListClosed, MemberJoins, MemberOnline, PickMember, AdminBox, NewsCleared,
        MemberSees, Leave, Menu, Withdrawn, Done
    };
    // Each entry names what its step waits for, followed by its deadline in seconds. Steps that
    // depend on another process or on a login get 60, those that only wait for a box or typed text
    // mostly 30.
    RoadStages stages(kTest, WayInThen({
                                 {"the lobby without boxes", 30},
                                 {"the room list with the other room", 60},
                                 {"the create-room box", 30},
                                 {"the room's name typed", 30},
                                 {"the room's location typed", 30},
                                 {"the own room hosted and registered", 60},
                                 {"the change-player box", 30},
                                 {"the create-player box", 30},
                                 {"the player's name typed", 30},
                                 {"the password typed", 30},
                                 {"the password confirmed", 30},
                                 {"the login in the own room", 60},
                                 {"the room list again", 60},
                                 {"the find box", 30},
                                 {"the address typed", 30},
                                 {"the port typed", 30},
                                 {"the other room found", 30},
                                 {"the list closed in the own room", 30},
                                 {"the member connected", 60},
                                 {"the member in the player list", 60},
                                 {"the member selected", 30},
                                 {"the admin box on the member", 30},
                                 {"the news box cleared", 30},
                                 {"the member told of its permissions", 60},
                                 {"the exit question", 30},
                                 {"the menu again", 60},
                                 {"the room withdrawn", 30},
                                 {"done", 1},
                             }));
    // Filled in the Hosting step and needed to the end: the last step looks up the room's
    // registrations by this id when the room itself is gone from the game.
    std::string ownId;
    int32_t ownPort = 0;
    uint32_t memberId = 0;
    // The member's line, looked for from the second line on.
    LinePicker players{KLVLS_PlayerList, 1};
    // These flags live across frames because Take hands out a peer's line only once. A line read
    // in a frame where the rest of the step isn't ready would otherwise be lost.
    bool memberOnline = false;
    bool memberTold = false;
    // References, not copies: stages.Next changes the step, and the callback must see the new
    // value in the next frame.
    int32_t& step = stages.step;
    int32_t& waited = stages.waited;
    // A field's text replaced: the caret to its end, the old text rubbed out.
    auto retype = [](const std::string& text) {
        // Rubs out at most 30 characters, so the field must not hold more than that beforehand.
        // Without it the new text would be added to what the box already shows.
        GameRoad::PressKey(SDLK_END);
        for (int i = 0; i < 30; ++i)
            GameRoad::PressKey(SDLK_BACKSPACE);
        GameRoad::TypeText(text);
    };

    // Puts the text together when it is called, so it holds what both peers have said up to that
    // moment.
    const auto peersSaid = [&] {
        return "the member said:\n" + member->Said() + "\nthe other host said:\n" + other->Said();
    };
    // The callback returns true to be called again and false to end the road. Returning true early
    // is how a step waits; its deadline is what stops it if nothing ever comes.
    RunRoad(stages, Done, peersSaid, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
        // The master server's port is no setting (its address is): the
        // lobby service holds it, and it is set there before any request.
        if (frame.index == 1 && lobby)
            lobby->masterServerPort = master.Port();
        // Each is null while its scene isn't the one showing, which happens on every change
        // between menu and lobby, so the steps below test them first.
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* scene = GameRoad::Showing<KLVEntityLobbyScene>(game);
        ZQLobby* room = scene ? scene->Room() : nullptr;
        // Handles the steps before LobbyShown and returns true while it does, so the switch has no
        // cases for them.
        if (WayIntoLobby(stages, menu, scene, {"1-menu", "2-options-box", "3-help-box"}))
            return true;
        switch (step) {
        // The count in waited starts again with each step. Asking for 10 gives the scene some
        // frames to settle before it is photographed and clicked.
        case LobbyShown:
            if (!scene || scene->GetOpenDialogCount() != 0 || waited < 10)
                return true;
            stages.ShotThenClick("4-lobby", CentreOf(*scene, KLVLS_GameRoomBtn), RoomList);
            return true;
        case RoomList: {
            // The master server's list names the other host's room.
            auto* list = TopBox<ZQEntityChangeLobbyScene>(scene);
            // An idle search alone isn't enough: R's row must be there too, which shows that the
            // list came through the fixture's port.
            if (!list || list->searchState != ZQEntityChangeLobbyScene::kIdle || !Listed(*list, roomId) ||
                waited < 10)
                return true;
            stages.ShotThenClick("5-room-list", PlacementCentre(list->ListType()->createButton), CreateBox);
            return true;
        }
        case CreateBox: {
            auto* create = TopBox<ZQEntityCreateLobbyScene>(scene);
            if (!create || waited < 10)
                return true;
            // The click only gives the field the focus. Typing belongs to the next step, so that
            // the click is handled first.
            const ZQPoint box = PlacementCentre(create->CreateType()->nameBox);
            GameRoad::Click(box.x, box.y);
            stages.Next(NameTyped);
            return true;
        }
        case NameTyped: {
            auto* create = TopBox<ZQEntityCreateLobbyScene>(scene);
            if (!create)
                return true;
            // Exactly 3, so the text is typed once and a few frames after the click. With a lower
            // bound instead, it would be typed again in each frame.
            if (waited == 3)
                GameRoad::TypeText("Lantern Hall");
            if (PlacedText(create->CreateType()->lobbyName) != "Lantern Hall")
                return true;
            const ZQPoint box = PlacementCentre(create->CreateType()->locationBox);
            GameRoad::Click(box.x, box.y);
            stages.Next(LocationTyped);
            return true;
        }
        case LocationTyped: {
            auto* create = TopBox<ZQEntityCreateLobbyScene>(scene);
            if (!create)
                return true;
            if (waited == 3)
                GameRoad::TypeText("North Quay");
            const ScenePlacement* check = create->CreateType()->masterCheck;
            if (PlacedText(create->CreateType()->location) != "North Quay")
                return true;
            // Listed by the master server: the box checked.
            if (Toggle(check) == 0 && waited % 20 == 0) {
                // A box that still reads 0 is clicked again only at each 20th count, say at 20 and
                // then 40. A click in every frame could clear the box again before the first one
                // shows.
                const ZQPoint at = PlacementCentre(check);
                GameRoad::Click(at.x, at.y);
            }
            if (Toggle(check) != 1 || waited < 10)
                return true;
            stages.ShotThenClick("6-create-room", PlacementCentre(create->CreateType()->okButton), Hosting);
            return true;
        }
        case Hosting: {
            // The room typed as "Lantern Hall" is held in upper case, so that form is waited for.
            // The location, checked below, keeps its case.
            if (!scene || !room || !scene->HostsRoom() || room->name != "LANTERN HALL" ||
                scene->GetOpenDialogCount() != 0)
                return true;
            ownId = GuidToText(room->roomId);
            const auto registered = RegistrationsOf(master, ownId);
            if (registered.empty() || waited < 10)
                return true;
            ownPort = room->port;
            // The first registration is the one checked, as later ones may carry other player
            // counts. Both counts are 0 here because nobody has logged in to the room yet.
            const MasterServerFixture::Form& form = registered.front();
            EXPECT_EQ(MasterServerFixture::Field(form, "name"), "LANTERN HALL");
            EXPECT_EQ(MasterServerFixture::Field(form, "location"), "North Quay");
            EXPECT_EQ(MasterServerFixture::Field(form, "notes"), "");
            EXPECT_EQ(MasterServerFixture::Field(form, "active"), "1");
            EXPECT_EQ(MasterServerFixture::Field(form, "totalplayers"), "0");
            EXPECT_EQ(MasterServerFixture::Field(form, "onlineplayers"), "0");
            EXPECT_EQ(MasterServerFixture::Field(form, "key").size(), 64u);
            // Where the room listens, which is not the other host's port.
            EXPECT_EQ(MasterServerFixture::Field(form, "port"), std::to_string(ownPort));
            // R already listens on the lobby port that both were given, so an equal port would
            // mean that the registration points members at R's room.
            EXPECT_NE(std::to_string(ownPort), roomPort);
            EXPECT_EQ(room->isPublic, 1);
            stages.ShotThenClick("7-own-room", CentreOf(*scene, KLVLS_LocalPlayerBtn), ChangePlayer);
            return true;
        }
        case ChangePlayer: {
            auto* change = TopBox<KLVEntityChangePlayerScene>(scene);
            if (!change || waited < 10)
                return true;
            EXPECT_TRUE(change->entries.empty()) << "a new player has no logins here";
            stages.ShotThenClick("8-change-player", PlacementCentre(change->ChangeType()->createButton), CreatePlayer);
            return true;
        }
        case CreatePlayer: {
            auto* create = TopBox<ZQEntityCreatePlayerScene>(scene);
            if (!create || waited < 10)
                return true;
            const ZQPoint box = PlacementCentre(create->CreateType()->nameBox);
            GameRoad::Click(box.x, box.y);
            stages.Next(PlayerName);
            return true;
        }
        // Three steps share this code, and the step picks both the text typed and the field
        // checked. In PlayerPassword, for instance, "seaside1" is typed and compared with
        // create->password, then the confirm box is clicked.
        case PlayerName:
        case PlayerPassword:
        case PlayerConfirm: {
            auto* create = TopBox<ZQEntityCreatePlayerScene>(scene);
            if (!create)
                return true;
            const ZQEntityCreatePlayerSceneType* own = create->CreateType();
            const char* typed = step == PlayerName ? "Ada" : "seaside1";
            if (waited == 3)
                GameRoad::TypeText(typed);
            // Reads the strings the scene holds and not the text drawn, since the password fields
            // show a mask.
            const std::string& held = step == PlayerName       ? create->name
                                      : step == PlayerPassword ? create->password
                                                               : create->confirmation;
            if (held != typed || waited < 10)
                return true;
            if (step == PlayerName) {
                const ZQPoint box = PlacementCentre(own->passwordBox);
                GameRoad::Click(box.x, box.y);
                stages.Next(PlayerPassword);
            } else if (step == PlayerPassword) {
                // Both password fields draw masked.
                for (const ScenePlacement* field : {own->password, own->confirm}) {
                    auto* text = field && field->element
                                     ? dynamic_cast<ZQEntity2DGUITextType*>(field->element->GetType())
                                     : nullptr;
                    // A missing field or an element of another type leaves text null, which fails
                    // here instead of crashing.
                    EXPECT_TRUE(text && text->password);
                }
                const ZQPoint box = PlacementCentre(own->confirmBox);
                GameRoad::Click(box.x, box.y);
                stages.Next(PlayerConfirm);
            } else {
                stages.ShotThenClick("9-create-player", PlacementCentre(own->okButton), LoggedIn);
            }
            return true;
        }
        case LoggedIn: {
            // Logging in must not move the player: the id and the hosting checked below show that
            // A is still in the room it opened.
            if (!scene || !room || scene->GetOpenDialogCount() != 0 || !scene->LocalPlayerOnline() ||
                waited < 10)
                return true;
            ZQLobbyPlayer* local = scene->LocalPlayer();
            EXPECT_EQ(local ? local->name : std::string(), "ADA");
            EXPECT_EQ(TextOf(*scene, KLVLS_LocalPlayerTxt), "ADA");
            EXPECT_EQ(GuidToText(room->roomId), ownId);
            EXPECT_TRUE(scene->HostsRoom());
            stages.ShotThenClick("10-logged-in", CentreOf(*scene, KLVLS_GameRoomBtn), ListAgain);
            return true;
        }
        case ListAgain: {
            auto* list = TopBox<ZQEntityChangeLobbyScene>(scene);
            if (!list || list->searchState != ZQEntityChangeLobbyScene::kIdle || waited < 10)
                return true;
            // Its own room is listed as one it hosts.
            bool ownLocal = false;
            // Collected over the whole list, so the place of the row doesn't matter and R's row,
            // also listed, does no harm.
            for (const auto& row : list->rooms)
                ownLocal |= GuidToText(row->roomId) == ownId && row->local;
            EXPECT_TRUE(ownLocal);
            stages.ShotThenClick("11-room-list-again", PlacementCentre(list->ListType()->findButton), FindBox);
            return true;
        }
        case FindBox: {
            auto* find = TopBox<ZQEntityFindLobbyScene>(scene);
            if (!find || waited < 10)
                return true;
            const ZQPoint box = PlacementCentre(find->FindType()->addressBox);
            GameRoad::Click(box.x, box.y);
            stages.Next(AddressTyped);
            return true;
        }
        // Address and port go the same way one after the other, the address first. Only the port's
        // turn presses OK, as the search needs both.
        case AddressTyped:
        case PortTyped: {
            auto* find = TopBox<ZQEntityFindLobbyScene>(scene);
            if (!find)
                return true;
            const ZQEntityFindLobbySceneType* own = find->FindType();
            const bool address = step == AddressTyped;
            const std::string wanted = address ? "127.0.0.1" : roomPort;
            if (waited == 3)
                retype(wanted);
            if (PlacedText(address ? own->addressText : own->portText) != wanted || waited < 10)
                return true;
            if (address) {
                const ZQPoint box = PlacementCentre(own->portBox);
                GameRoad::Click(box.x, box.y);
                stages.Next(PortTyped);
            } else {
                stages.ShotThenClick("12-find-room", PlacementCentre(own->okButton), Found);
            }
            return true;
        }
        case Found: {
            // The list tells of the room that answered at that address.
            ZQEntityMessageBox* notice = TopMessage(scene);
            // Waiting for the room's name in the text skips any other message that may be on top
            // before R has answered.
            if (!notice || notice->text.find("Harbour Lights") == std::string::npos || waited < 10)
                return true;
            EXPECT_NE(notice->text.find("found at 127.0.0.1"), std::string::npos) << notice->text;
            stages.ShotThenClick("13-room-found", MessageButton(*notice, ZQEntityMessageBoxType::OKButton), ListClosed);
            return true;
        }
        case ListClosed: {
            auto* list = TopBox<ZQEntityChangeLobbyScene>(scene);
            // At exactly 10, so that the picture is taken and Cancel clicked once. The step then
            // stays until the dialogs are gone.
            if (list && waited == 10) {
                EXPECT_TRUE(Listed(*list, roomId));
                GameRoad::SaveFrame(game, kTest, "14-room-list-found");
                const ZQPoint cancel = PlacementCentre(list->ListType()->cancelButton);
                GameRoad::Click(cancel.x, cancel.y);
            }
            if (!scene || scene->GetOpenDialogCount() != 0 || waited < 20)
                return true;
            // Still in its own room, hosting it, logged in.
            EXPECT_EQ(room ? GuidToText(room->roomId) : std::string(), ownId);
            EXPECT_TRUE(scene->HostsRoom());
            EXPECT_TRUE(scene->LocalPlayerOnline());
            // Sent only now, with A's room checked and no box open, using the port the room really
            // got and not the one in the settings.
            member->Send("join " + ownId + " 127.0.0.1 " + std::to_string(ownPort));
            stages.Next(MemberJoins);
            return true;
        }
        case MemberJoins: {
            // The scene is tested first on purpose: Take uses the line up, so it must not run in a
            // frame that can't act on it.
            if (!scene || member->Take("connected").empty())
                return true;
            member->Send("login Bea meadow1");
            // The players tab is opened now because the next step waits for it to be current and
            // for its list to have two lines.
            const ZQPoint tab = CentreOf(*scene, KLVLS_PlayersTab);
            GameRoad::Click(tab.x, tab.y);
            stages.Next(MemberOnline);
            return true;
        }
        case MemberOnline: {
            if (!memberOnline) {
                // A line "online 7" splits into two words and gives the id 7. The id comes from
                // the member's own program, and the room must then know a player by it.
                const std::vector<std::string> online = Words(member->Take("online "));
                if (online.size() == 2) {
                    memberOnline = true;
                    memberId = uint32_t(std::stoul(online[1]));
                }
            }
            ZQLobbyPlayer* bea = room && memberOnline ? room->FindPlayer(memberId) : nullptr;
            // A player found here means that room, and with it scene, is not null, so scene is
            // used without a test of its own.
            if (!bea || !(bea->status & ZQLobbyPlayer::kOnline) || scene->currentTab != LobbyTab_Players ||
                ListLines(*scene, KLVLS_PlayerList) < 2 || waited < 10)
                return true;
            // The right has to be there at the start, or its absence at the end would prove
            // nothing.
            EXPECT_TRUE(bea->permissions & ZQLobbyPlayer::kMayPostNews) << "a new player may post news";
            GameRoad::SaveFrame(game, kTest, "15-member-in");
            stages.Next(PickMember);
            return true;
        }
        case PickMember:
            // A click on a line counts only once the scene's selected id is the member's. Opening
            // the admin box earlier could show another player.
            if (!scene || !players.Pick(*scene, scene->selectedPlayerId == memberId, waited) || waited <= 10)
                return true;
            GameRoad::Click(CentreOf(*scene, KLVLS_AdminBtn));
            stages.Next(AdminBox);
            return true;
        case AdminBox: {
            auto* admin = TopBox<KLVEntityAdminScene>(scene);
            if (!admin || waited < 10)
                return true;
            // Without a player this gives 0, which fails against the member's id instead of
            // reading through a null pointer.
            EXPECT_EQ(admin->player ? admin->player->id : 0u, memberId);
            EXPECT_EQ(admin->mayPostNews, 1);
            stages.ShotThenClick("16-admin-box", PlacementCentre(admin->AdminType()->newsCheck), NewsCleared);
            return true;
        }
        case NewsCleared: {
            auto* admin = TopBox<KLVEntityAdminScene>(scene);
            // The box's own value is waited for before it is closed, so the click is known to have
            // been taken.
            if (!admin || admin->mayPostNews != 0 || waited < 10)
                return true;
            EXPECT_EQ(admin->mayEdit, 1) << "only the news box was cleared";
            stages.ShotThenClick("17-news-cleared", PlacementCentre(admin->AdminType()->closeButton), MemberSees);
            return true;
        }
        case MemberSees: {
            // The member's program hears of its own record's new word.
            const std::string prefix = "permissions " + std::to_string(memberId) + " ";
            // Takes all the lines that have come by now, as there may be several. With the id 7
            // the prefix is "permissions 7 ", whose last space keeps player 70 out. A line
            // "permissions 7 0" has three words and no news bit, so memberTold becomes true and
            // stays so.
            for (std::string line; !(line = member->Take(prefix)).empty();) {
                const std::vector<std::string> words = Words(line);
                memberTold |= words.size() == 3 && !(std::stoul(words[2]) & ZQLobbyPlayer::kMayPostNews);
            }
            if (!scene || scene->GetOpenDialogCount() != 0 || !memberTold)
                return true;
            // And the room's own record has lost the bit, the other kept.
            ZQLobbyPlayer* bea = room ? room->FindPlayer(memberId) : nullptr;
            // Checked apart from what the member was told: the host's record and the member's must
            // agree, and only the one right may have gone.
            EXPECT_TRUE(bea && !(bea->permissions & ZQLobbyPlayer::kMayPostNews));
            EXPECT_TRUE(bea && (bea->permissions & ZQLobbyPlayer::kMayEditOwn));
            stages.ShotThenClick("18-member-told", CentreOf(*scene, KLVLS_BackBtn), Leave);
            return true;
        }
        case Leave: {
            ZQEntityMessageBox* question = TopMessage(scene);
            // The dialog id makes sure that Yes answers the exit question and not some other
            // message box.
            if (!question || scene->GetTopDialog()->GetDialogId() != LobbyDialog_Exit || waited < 10)
                return true;
            // Ends the road at once with a clear message, as there is no button to click and
            // waiting wouldn't bring one.
            if (!question->shown[ZQEntityMessageBoxType::YesButton]) {
                ADD_FAILURE() << "the exit question has no Yes";
                return false;
            }
            stages.ShotThenClick("19-exit-question", MessageButton(*question, ZQEntityMessageBoxType::YesButton), Menu);
            return true;
        }
        case Menu:
            if (!menu || waited < 10)
                return true;
            GameRoad::SaveFrame(game, kTest, "20-menu-again");
            stages.Next(Withdrawn);
            return true;
        case Withdrawn: {
            // Leaving closes the room, and the master server hears it.
            const auto registered = RegistrationsOf(master, ownId);
            // The newest registration counts, since the earlier one from the Hosting step says "1"
            // and stays in the list. The room's withdrawal may arrive some time after the menu
            // shows, hence a step of its own.
            if (registered.empty() || MasterServerFixture::Field(registered.back(), "active") != "0")
                return true;
            stages.Next(Done);
            return false;
        }
        default:
            return false;
        }
    });
}

}  // namespace
