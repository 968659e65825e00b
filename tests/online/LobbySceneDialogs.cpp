// The lobby screen's room, login, host-game and administrator dialogs: what
// their buttons fill them with, and what each answer does to the room, the
// players and the games, as the room's host and as a member.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/GameSettings.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "board/model/Board.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "online/RoomListTestLines.h"
#include "online/dialogs/KLVEntityAdminScene.h"
#include "online/dialogs/KLVEntityChangePlayerScene.h"
#include "online/dialogs/KLVEntityHostGameScene.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"
#include "online/rooms/ZQEntityCreateLobbyScene.h"
#include "support/LobbySceneWorld.h"
#include "support/TestHttpServer.h"

namespace {

using Codes = std::vector<uint32_t>;
// Puts a message code into the form that CodeOf reads back from sent bytes, so the expected lists
// below compare directly with SentCodes.
constexpr uint32_t Msg(uint32_t code) { return LobbyMsg::Type(code); }
constexpr const char* kFrames = "lobby-dialogs";
// Where the lobby's own steps send more than the case is about.
const Codes kUnchecked{0};

// Fixture that keeps one open lobby scene for a whole test. It starts as a member of the test's
// room with three seated players; BeMember and BeHost switch sides at any time. A case usually
// presses a lobby button, takes the dialog's scene with Top, changes its fields in place of
// typing, closes it with Answer, and then looks at the room, the players and lobby.sent.
class LobbyDialogs : public testing::Test, public LobbySceneWorld {
public:
    // Id shared by the one arena the constructor registers and by the games that HostedBy makes.
    static constexpr int32_t kBoards = 500;

    // The players, the arena, the file paths and the member's link are all in place before Open
    // builds the scene. A setting moved below Open would miss whatever the scene reads while it
    // opens.
    LobbyDialogs()
    {
        room.name = "HOME ROOM";
        me = Seat("ME", ZQLobbyCallback::kOwnClient);
        bob = Seat("BOB", 2);
        carol = Seat("CAROL", 3);
        auto board = std::make_unique<Board>();
        board->id = uint32_t(kBoards);
        // The entry and the board inside it carry the same id. The registry takes over the board
        // through the move, so the local pointer is empty afterwards.
        game.Registry().boardsets.push_back({kBoards, "set.tbs", std::move(board)});
        // Rooms the lobby opens keep their files beside the test's room, and
        // the room list asks a port nobody listens on.
        lobby.roomFolder = folder.Join("rooms");
        lobby.secretKeyPath = folder.Join("secret.key");
        lobby.installationKeyPath = folder.Join("installation.key");
        lobby.masterServerPort = 1;
        // The settings are reached through Get() and not owned by the fixture, and a test that
        // closes the room list changes this address, so it is set afresh for each test.
        GameSettings::Get().masterServerAddress = "127.0.0.1";
        GameSettings::Get().lastLobbyId.clear();
        BeMember();
        Open();
        scene->newsPollCountdown = KLVEntityLobbyScene::kNewsPollMs;
        Step();
        // Opening the scene and running its first frame may already send messages. Dropping them
        // lets a test count from an empty list.
        lobby.sent.clear();
    }

    // Can be called again at any time, which the case loops do: the link goes into a set-like
    // container, so a repeated insert changes nothing.
    void BeMember()
    {
        lobby.mode = ZQLobbyCallback::kClient;
        lobby.serverLink = KLVLobbyCallback::kRoomLink;
        lobby.connected.insert(KLVLobbyCallback::kRoomLink);
        // The room on the link answered the room query as the chosen one:
        // logins may go there.
        lobby.ConfirmRoom();
    }
    // Changes the mode alone. The link and the connection that BeMember set up stay as they are,
    // so going back and forth needs no other cleanup.
    void BeHost() { lobby.mode = ZQLobbyCallback::kServer; }

    // Gives the codes in sending order with repeats kept, so comparing with an expected list
    // checks order and number as well as kind. It covers everything since the last
    // lobby.sent.clear().
    Codes SentCodes() const
    {
        Codes codes;
        for (const auto& s : lobby.sent)
            codes.push_back(CodeOf(s.bytes));
        return codes;
    }
    // The first 32-bit words after the code of the first message with it.
    std::vector<uint32_t> WordsOf(uint32_t code, size_t count) const
    {
        // Stops at the first message with the code; later ones with the same code are not looked
        // at.
        for (const auto& s : lobby.sent) {
            if (CodeOf(s.bytes) != code)
                continue;
            std::vector<uint32_t> words;
            // Word i fills bytes 4 + 4i up to 8 + 4i, so the bound keeps the read inside the
            // message. In a message of 12 bytes the words 0 and 1 fit, and word 2 would need 16. A
            // short message therefore gives fewer words than asked, which a comparison then shows
            // as a difference.
            for (size_t i = 0; i < count && 8 + 4 * i <= s.bytes.size(); ++i) {
                const uint8_t* p = s.bytes.data() + 4 + 4 * i;
                // Words are read with the high byte first: the bytes 0, 0, 1, 2 give 258.
                words.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
            }
            return words;
        }
        // No message with that code gives an empty list, which cannot equal an expected list of
        // ids.
        return {};
    }

    // The click's answer alone, without the frames around it.
    void Press(int32_t element)
    {
        // Releases the mouse at the middle of the element's rectangle, for example at x 30 for a
        // left edge of 10 and a right edge of 50. The element must exist, as the pointer is used
        // unchecked.
        ZQRect rect;
        scene->Element(element)->GetRect(&rect);
        scene->OnMouseUp({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, 1);
    }
    // Gives -1 when no dialog is open. Zero can't serve for that, because the plain notice box has
    // the id 0.
    int32_t TopId() const { return scene->GetTopDialog() ? scene->GetTopDialog()->GetDialogId() : -1; }
    std::string TopText() const
    {
        // The cast of a null pointer is null too, so having no dialog and having a dialog of
        // another class both end in an empty text.
        auto* box = dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog());
        return box ? box->text : std::string();
    }
    // The scene inside the top dialog, when it is of that class and code.
    template <typename Scene>
    Scene* Top(uint32_t code) const
    {
        // Two checks have to pass: the scene's own type code and the C++ class. A null result
        // means that no dialog is open, that the top one holds no scene, or that it holds another
        // kind, so callers assert on it before use.
        auto* box = dynamic_cast<ZQEntityDialogScene*>(scene->GetTopDialog());
        ZQEntity2DScene* inner = box ? box->GetScene() : nullptr;
        return inner && inner->GetType()->IsA(code) ? dynamic_cast<Scene*>(inner) : nullptr;
    }
    // Closes the top dialog with the result, as its own buttons do.
    void Answer(int32_t result)
    {
        // A fatal assertion leaves just this helper, not the test that called it. It prevents the
        // null access below, and the test goes on to its own checks.
        ASSERT_NE(scene->GetTopDialog(), nullptr);
        // The lobby handles the answer inside this call and may open a follow-up dialog, so TopId
        // and Top describe the state after the answer.
        scene->GetTopDialog()->Close(result);
    }

    ZQEntityChangeLobbyScene* OpenRoomList()
    {
        // Null when the click opened something else or nothing. The list is filled by later
        // frames, so right after the click a test can add its own rows without a search getting in
        // between.
        Press(KLVLS_GameRoomBtn);
        return Top<ZQEntityChangeLobbyScene>(ZQKindChangeLobby);
    }
    // A row of the open list, selected.
    void ListRow(ZQEntityChangeLobbyScene& list, const GameRoomListEntry& row)
    {
        // The list takes ownership of a copy, so the caller's row can be used for several cases.
        list.AddGameRoom(std::make_unique<GameRoomListEntry>(row), true);
        // Selecting the last index relies on the new row standing at the end of the list.
        list.selected = int32_t(list.rooms.size()) - 1;
    }
    KLVEntityAdminScene* OpenAdmin(ZQLobbyPlayer* selected)
    {
        // The tab and the selection come before the click, since the box opens for the player
        // selected at that moment. A null player becomes id 0, which stands for no selection. The
        // result is null when the lobby refuses to open the box.
        scene->SelectTab(LobbyTab_Players);
        scene->selectedPlayerId = selected ? selected->id : 0;
        Press(KLVLS_AdminBtn);
        return Top<KLVEntityAdminScene>(KLVKindAdminScene);
    }
    void GrantAdmin(bool granted)
    {
        // Sets or clears the one administrator bit and leaves the other permissions alone. It
        // works on the record directly, as if the host's decision had already arrived, and sends
        // nothing.
        me->permissions = uint16_t(granted ? me->permissions | ZQLobbyPlayer::kAdministrator
                                           : me->permissions & ~ZQLobbyPlayer::kAdministrator);
    }
    KLVGameInstance* HostedBy(KLVPlayer* host)
    {
        // Gives the new game the fixture's arena. The caller decides whether it also becomes
        // lobby.currentGame.
        KLVGameInstance* made = Host(host);
        made->boardsetId = kBoards;
        return made;
    }
    // Has to follow the room folder that the constructor gives the lobby: the id as text, with the
    // ending .kvl.
    std::string RoomFile(const ZQGuid& id) const { return folder.Join("rooms/" + GuidToText(id) + ".kvl"); }
    static bool Exists(const std::string& path)
    {
        // Any failure of stat counts as a missing file, an unreadable folder included.
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    }
    void Frame(const std::string& name)
    {
        // Lets three frames pass before saving the picture, so time moves on in the lobby as well;
        // messages that those frames send land in lobby.sent.
        Step(3);
        Save(kFrames, name);
    }

    // The three records are made once in the constructor and changed in place, so a case that
    // alters their status or permissions leaves that for the next one unless its loop resets it.
    KLVPlayer* me = nullptr;
    KLVPlayer* bob = nullptr;
    KLVPlayer* carol = nullptr;
    // A record of no room.
    KLVPlayer stranger;
};

// An online arena of the content.
constexpr int32_t kClassicDuel = 3;
// The tests find the joined room again by this id, after the row that carried it has been closed
// with its list.
const ZQGuid kListedRoom{0xBEEF, 7, 8, {8, 7, 6, 5, 4, 3, 2, 1}};

// ---- Opening -------------------------------------------------------------------------------

TEST_F(LobbyDialogs, EachButtonOpensItsDialogFilledFromTheLobby)
{
    // The constructor can't stop a test with a fatal assertion, so each test first checks that the
    // scene was really opened.
    ASSERT_NE(scene, nullptr);
    TestRoomLine moonBase, cellar;
    cellar.id = "1B2C3D4E-5F60-7182-93A4-B5C6D7E8F90A";
    cellar.name = "The Cellar";
    cellar.location = "Oslo";
    const std::string body = TestRoomReply("success,2,", {moonBase, cellar});
    // The length is counted from the body just built, so the header stays right when the rows
    // change.
    TestHttpServer master({"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body});
    // A row opens a dialog, names the id expected on top, and then checks the contents. The id -1
    // stands for no dialog at all.
    struct Case {
        const char* name;
        std::function<void(LobbyDialogs&)> open;
        int32_t dialogId;
        std::function<void(LobbyDialogs&)> check;
    };
    const Case cases[] = {
        {"room list from the master server of the settings",
         [&](LobbyDialogs& t) {
             GameSettings::Get().masterServerAddress = "127.0.0.1";
             // The port has to be replaced before the click, because the constructor left it at
             // one where no server answers.
             t.lobby.masterServerPort = master.Port();
             t.Press(KLVLS_GameRoomBtn);
         },
         18,
         [&](LobbyDialogs& t) {
             auto* list = t.Top<ZQEntityChangeLobbyScene>(ZQKindChangeLobby);
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->listScript, "/cgi-bin/klvserverlist.pl");
             EXPECT_EQ(list->port, "24100");
             // The search runs on the dialog's frames; its answer comes over
             // a real socket.
             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             // One frame has to run before the loop. The search starts on a frame, so a state
             // still idle from before would end the waiting at once.
             t.Step();
             while (list->searchState != ZQEntityChangeLobbyScene::kIdle && std::chrono::steady_clock::now() < until) {
                 // The pause is in real time, since the reply needs it to cross the socket, while
                 // the step after it gives the dialog a frame to pick the reply up. The deadline
                 // turns a lost reply into a failed check instead of an endless loop.
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 t.Step(1, 1.0f);
             }
             // Fatal, because the next line reads the first request. It also shows that opening
             // the list asks the server once and not once per frame.
             ASSERT_EQ(master.Requests().size(), 1u);
             // rfind with start position 0 can match at the very beginning or nowhere, so this is
             // a test for the prefix.
             EXPECT_EQ(master.Requests()[0].rfind("GET /cgi-bin/klvserverlist.pl ", 0), 0u);
             EXPECT_EQ(list->rooms.size(), 2u);
             // Puts the dead port back, so that later cases don't reach this server.
             t.lobby.masterServerPort = 1;
             t.Frame("room-list");
         }},
        {"login box with the room's saved logins",
         [](LobbyDialogs& t) {
             t.lobby.connectionState.SetString(ZQLobbyCallback::kLoginPassword, "hunter2");
             // Bob's is the one login on record for the room, so the box is expected to list
             // exactly that name.
             t.lobby.SaveLogin(&t.room, t.bob);
             t.Press(KLVLS_LocalPlayerBtn);
         },
         2,
         [](LobbyDialogs& t) {
             auto* change = t.Top<KLVEntityChangePlayerScene>(ZQKindChangePlayer);
             ASSERT_NE(change, nullptr);
             std::vector<std::string> names;
             for (const SavedLogin& entry : change->entries)
                 names.push_back(entry.name);
             EXPECT_EQ(names, std::vector<std::string>{"BOB"});
             t.Frame("change-player");
         }},
        {"login box without a room: a notice",
         [](LobbyDialogs& t) {
             // The room is missing during the click and then put back, as the checks and the
             // following cases need it.
             t.lobby.room = nullptr;
             t.Press(KLVLS_LocalPlayerBtn);
             t.lobby.room = &t.room;
         },
         0, [](LobbyDialogs& t) { EXPECT_EQ(t.TopText(), "You must choose a game room before logging in."); }},
        {"host box preset from the hosted game",
         [](LobbyDialogs& t) {
             // The content's arenas, so that the box shows the hosted one.
             KLVGameRegistry& registry = t.game.Registry();
             registry.LoadPalette(t.world.screen.GetPixelFormat());
             registry.GatherPowerUpTypes();
             // A failure here leaves the lambda before the click, so the id check in the loop
             // fails as well.
             ASSERT_GE(registry.ScanBoardsets(), 5);
             GameSettings::Get().internetConnection = 5;
             KLVGameInstance* hosted = t.HostedBy(t.me);
             // Five values are set on the game and read back from the box below; maxSpectators
             // arrives there as spectators. Replacing kBoards makes the box show an arena loaded
             // from the content.
             hosted->boardsetId = kClassicDuel;
             hosted->maxSpectators = 2;
             hosted->privateGame = 1;
             hosted->enabledPowerUps = 0x00F3;
             hosted->powerUpFrequency = 0.5f;
             // The box takes its preset from the current game, so this has to be set before the
             // click.
             t.lobby.currentGame = hosted;
             t.scene->SelectTab(LobbyTab_Games);
             t.Press(KLVLS_HostBtn);
         },
         4,
         [](LobbyDialogs& t) {
             auto* host = t.Top<KLVEntityHostGameScene>(KLVEntityHostGameScene::kCode);
             ASSERT_NE(host, nullptr);
             EXPECT_EQ(host->boardsetId, kClassicDuel);
             EXPECT_EQ(host->spectators, 2u);
             EXPECT_EQ(host->privateGame, 1);
             EXPECT_EQ(host->enabledPowerUps, 0x00F3u);
             EXPECT_FLOAT_EQ(host->powerUpFrequency, 0.5f);
             t.Frame("host-game");
         }},
        {"admin box on the host for the selected player",
         [](LobbyDialogs& t) {
             // No grant is given here: the loop has just removed it, and the host gets the box
             // without it.
             t.BeHost();
             t.OpenAdmin(t.bob);
         },
         27,
         [](LobbyDialogs& t) {
             auto* admin = t.Top<KLVEntityAdminScene>(KLVKindAdminScene);
             ASSERT_NE(admin, nullptr);
             EXPECT_EQ(admin->player, t.bob);
             EXPECT_EQ(admin->name, "BOB");
             EXPECT_EQ(admin->hostsRoom, 1);
             t.Frame("admin-host");
         }},
        {"admin box on a member the host made an administrator",
         [](LobbyDialogs& t) {
             t.GrantAdmin(true);
             t.OpenAdmin(t.bob);
         },
         27,
         [](LobbyDialogs& t) {
             auto* admin = t.Top<KLVEntityAdminScene>(KLVKindAdminScene);
             ASSERT_NE(admin, nullptr);
             EXPECT_EQ(admin->player, t.bob);
             // This tells the two admin cases apart: the box opens the same way, but on a member
             // it knows that it doesn't host the room.
             EXPECT_EQ(admin->hostsRoom, 0);
             t.Frame("admin-member");
         }},
        {"admin box refused to a member without the grant",
         [](LobbyDialogs& t) {
             // The toggle is the host's alone: a member's own copy never
             // gains the bit that would open the box.
             t.scene->SelectTab(LobbyTab_Players);
             // The member selects itself, so the toggle would hit the very bit that the next step
             // needs.
             t.scene->selectedPlayerId = t.me->id;
             t.Press(KLVLS_AdminToggleBtn);
             EXPECT_FALSE(t.me->permissions & ZQLobbyPlayer::kAdministrator);
             t.OpenAdmin(t.bob);
         },
         -1, [](LobbyDialogs&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one scene and one lobby, so the side, the grant, the hosted game, the
        // dialogs and the tab go back to a known start. Without that a grant or a game from one
        // case would decide the next.
        BeMember();
        GrantAdmin(false);
        lobby.currentGame = nullptr;
        scene->CloseAllDialogs(0);
        scene->SelectTab(LobbyTab_News);
        c.open(*this);
        // Compared before the check runs, so a wrong dialog is reported by its id even when the
        // check has nothing to look at.
        EXPECT_EQ(TopId(), c.dialogId);
        c.check(*this);
    }
    scene->CloseAllDialogs(0);
}

// ---- The room list and the room box --------------------------------------------------------

TEST_F(LobbyDialogs, TheRoomListsAnswerJoinsTheChosenRoomAtItsAddress)
{
    ASSERT_NE(scene, nullptr);
    GameRoomListEntry internet;
    internet.roomId = kListedRoom;
    internet.name = "FAR ROOM";
    internet.address = "203.0.113.5";
    internet.port = 24100;
    // This row carries both pairs of address and port. The local network's pair is expected to
    // win, which shows in port 24200 being used instead of 24100.
    GameRoomListEntry lan = internet;
    lan.lanAddress = "192.168.1.7";
    lan.lanPort = 24200;
    // Keeps the internet address and adds just the mark of this installation, so the mark alone
    // turns joining into hosting.
    GameRoomListEntry local = internet;
    local.local = 1;
    struct Case {
        const char* name;
        int32_t result;
        // With null no row is added, and the join is answered without a choice.
        const GameRoomListEntry* row;
        // The room open afterwards: none for the test's own room.
        const char* address;
        int32_t port;
        int32_t mode;
    };
    const Case cases[] = {
        {"a room on the internet", ZQEntityChangeLobbyScene::kJoin, &internet, "203.0.113.5", 24100,
         ZQLobbyCallback::kClient},
        {"a room that answered on the local network", ZQEntityChangeLobbyScene::kJoin, &lan, "192.168.1.7", 24200,
         ZQLobbyCallback::kClient},
        {"a room of this installation is hosted", ZQEntityChangeLobbyScene::kJoin, &local, "203.0.113.5", 24100,
         ZQLobbyCallback::kServer},
        {"join without a row", ZQEntityChangeLobbyScene::kJoin, nullptr, nullptr, 0, ZQLobbyCallback::kClient},
        {"cancelled", ZQEntityChangeLobbyScene::kCancelled, &internet, nullptr, 0, ZQLobbyCallback::kClient},
        {"the close box", 0, &internet, nullptr, 0, ZQLobbyCallback::kClient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the room that the last case joined, then puts the fixture's room back by hand.
        // BeMember follows, so that its confirmation applies to that room.
        lobby.ChangeLobby(nullptr, "", "", 0);
        lobby.room = &room;
        BeMember();
        // Three counters of 5 make the sum 15 before the answer, so the 0 expected below shows
        // that all three were reset, for a cancelled list too.
        scene->playersCounterSeen = scene->gamesCounterSeen = scene->chatRoomsCounterSeen = 5;
        GameSettings::Get().masterServerAddress = "127.0.0.1";
        ZQEntityChangeLobbyScene* list = OpenRoomList();
        ASSERT_NE(list, nullptr);
        if (c.row)
            ListRow(*list, *c.row);
        // Stands for typing another server into the list before closing it.
        list->masterHost = "master.example";
        Answer(c.result);

        // Whatever the answer, the typed master server is kept.
        EXPECT_EQ(GameSettings::Get().masterServerAddress, "master.example");
        EXPECT_EQ(scene->playersCounterSeen + scene->gamesCounterSeen + scene->chatRoomsCounterSeen, 0u);
        EXPECT_EQ(lobby.mode, c.mode);
        ASSERT_NE(lobby.room, nullptr);
        if (!c.address) {
            // The same object and not just an equal one: a refused or cancelled join must leave
            // the open room untouched.
            EXPECT_EQ(lobby.room, &room);
            continue;
        }
        EXPECT_NE(lobby.room, &room);
        EXPECT_EQ(lobby.room->roomId, kListedRoom);
        EXPECT_EQ(lobby.room->name, "FAR ROOM");
        EXPECT_EQ(lobby.room->address, c.address);
        EXPECT_EQ(lobby.room->port, c.port);
        // The flag on the room must agree with the lobby's mode; it is true just for the row
        // marked as local.
        EXPECT_EQ(lobby.room->serverMode, c.mode == ZQLobbyCallback::kServer);
    }
}

// Goes through two dialogs. Choosing to create closes the open room and shows a box over a fresh
// room record. Accepting that box writes the record to its file and hosts the room; cancelling
// leaves no file and no room open.
TEST_F(LobbyDialogs, ANewRoomIsHostedOnceAcceptedAndForgottenWhenCancelled)
{
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* name;
        int32_t result;
        bool hosted;
    };
    const Case cases[] = {
        {"accepted", ZQEntityCreateLobbyScene::kCreated, true},
        {"cancelled", ZQEntityCreateLobbyScene::kCreateCancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.ChangeLobby(nullptr, "", "", 0);
        lobby.room = &room;
        // Starting as the host makes the drop to client mode visible once the old room is closed.
        BeHost();
        ZQEntityChangeLobbyScene* list = OpenRoomList();
        ASSERT_NE(list, nullptr);
        Answer(ZQEntityChangeLobbyScene::kCreate);
        // The old room is closed while the new one is being described.
        EXPECT_EQ(lobby.room, nullptr);
        EXPECT_EQ(lobby.mode, ZQLobbyCallback::kClient);
        EXPECT_EQ(TopId(), 19);
        auto* create = Top<ZQEntityCreateLobbyScene>(ZQKindFindLobby);
        ASSERT_NE(create, nullptr);
        ASSERT_NE(create->room, nullptr);
        EXPECT_EQ(create->editing, 0);
        // The record gets its id before anything is typed: neither the empty id nor that of the
        // room just closed.
        EXPECT_NE(create->room->roomId, ZQGuid{});
        EXPECT_NE(create->room->roomId, room.roomId);
        if (c.hosted)
            Frame("create-room");
        create->room->name = "MY ROOM";
        create->room->location = "HOME";
        create->room->isPublic = 1;
        // Copied before the answer, because after a cancel neither the box nor the lobby has a
        // room to read it from.
        const ZQGuid made = create->room->roomId;
        Answer(c.result);

        // The file exists exactly when the box was accepted, so a cancelled room leaves nothing to
        // list later.
        EXPECT_EQ(Exists(RoomFile(made)), c.hosted);
        if (!c.hosted) {
            EXPECT_EQ(lobby.room, nullptr);
            EXPECT_EQ(lobby.mode, ZQLobbyCallback::kClient);
            continue;
        }
        ASSERT_NE(lobby.room, nullptr);
        EXPECT_EQ(lobby.mode, ZQLobbyCallback::kServer);
        EXPECT_TRUE(lobby.room->serverMode);
        EXPECT_EQ(lobby.room->roomId, made);
        EXPECT_EQ(lobby.room->name, "MY ROOM");
        EXPECT_EQ(lobby.room->location, "HOME");
        EXPECT_EQ(lobby.room->isPublic, 1);
        // The code that tells this installation's rooms apart survived the
        // trip through the file.
        EXPECT_EQ(lobby.room->adminCode, MakeAdminCode("MY ROOM", ZQLobby::kAdminCodeLength, made,
                                                       folder.Join("installation.key")));
        EXPECT_TRUE(lobby.room->IsOwnRoom());
    }
}

// First makes a room through the same dialogs a player would use, then edits it twice. Cancelling
// an edit isn't the same as cancelling a new room: the saved room is opened and hosted again.
TEST_F(LobbyDialogs, EditingARoomOfThisInstallationHostsItAgainEitherWay)
{
    ASSERT_NE(scene, nullptr);
    // A room of this installation, on file.
    ASSERT_NE(OpenRoomList(), nullptr);
    Answer(ZQEntityChangeLobbyScene::kCreate);
    auto* create = Top<ZQEntityCreateLobbyScene>(ZQKindFindLobby);
    ASSERT_NE(create, nullptr);
    create->room->name = "OLD NAME";
    const ZQGuid own = create->room->roomId;
    Answer(ZQEntityCreateLobbyScene::kCreated);
    ASSERT_NE(lobby.room, nullptr);

    struct Case {
        const char* name;
        int32_t result;
        const char* newName;
        const char* kept;
    };
    // The order of the rows matters: the second expects the name that the first one saved.
    const Case cases[] = {
        {"accepted with a new name", ZQEntityCreateLobbyScene::kEdited, "NEW NAME", "NEW NAME"},
        {"cancelled", ZQEntityCreateLobbyScene::kEditCancelled, "NOT KEPT", "NEW NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZQEntityChangeLobbyScene* list = OpenRoomList();
        ASSERT_NE(list, nullptr);
        // Reads the saved rooms at once, without waiting for the dialog's frames.
        list->LoadSavedRooms();
        // Clears any earlier choice, so that a room missing from the list fails the assertion
        // below instead of editing another row. The id alone is not enough for a match; the row
        // must also be this installation's own.
        list->selected = -1;
        for (size_t i = 0; i < list->rooms.size(); ++i)
            if (list->rooms[i]->roomId == own && list->rooms[i]->local)
                list->selected = int32_t(i);
        ASSERT_GE(list->selected, 0);
        Answer(ZQEntityChangeLobbyScene::kEdit);
        create = Top<ZQEntityCreateLobbyScene>(ZQKindFindLobby);
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->editing, 1);
        ASSERT_NE(lobby.room, nullptr);
        // The box works on the open room itself and not on a copy, so a name written through
        // either pointer is seen through both.
        EXPECT_EQ(create->room, lobby.room);
        EXPECT_EQ(lobby.room->roomId, own);
        // Not hosted while its details change.
        EXPECT_EQ(lobby.mode, ZQLobbyCallback::kClient);
        if (c.result == ZQEntityCreateLobbyScene::kEdited)
            create->room->name = c.newName;
        Answer(c.result);

        ASSERT_NE(lobby.room, nullptr);
        EXPECT_EQ(lobby.mode, ZQLobbyCallback::kServer);
        EXPECT_EQ(lobby.room->roomId, own);
        EXPECT_EQ(lobby.room->name, c.kept);
        EXPECT_TRUE(lobby.room->IsOwnRoom());
    }
}

// ---- Login box -----------------------------------------------------------------------------

TEST_F(LobbyDialogs, TheLoginBoxsAnswers)
{
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* name;
        int32_t result;
        // Runs while the box is open and already filled, right before the answer, so it can stand
        // for typing or for a change in the lobby meanwhile.
        std::function<void(LobbyDialogs&, KLVEntityChangePlayerScene&)> setUp;
        Codes sent;
        std::function<void(LobbyDialogs&)> check;
    };
    auto none = [](LobbyDialogs&, KLVEntityChangePlayerScene&) {};
    // Takes the local player away after the box was opened, so the answer meets a lobby that has
    // changed since the click.
    auto noLocal = [](LobbyDialogs& t, KLVEntityChangePlayerScene&) { t.lobby.SetLocalPlayer(nullptr); };
    const Case cases[] = {
        {"cancelled", ZQEntityChangePlayerScene::kCancelled, none, {},
         [](LobbyDialogs& t) {
             EXPECT_EQ(t.lobby.localPlayer, t.me);
             EXPECT_EQ(t.TopId(), -1);
         }},
        {"the close box", 0, none, {}, [](LobbyDialogs& t) { EXPECT_EQ(t.lobby.localPlayer, t.me); }},
        {"new player: the online player logs out first", ZQEntityChangePlayerScene::kCreate, none,
         {Msg(LobbyMsg::Logout)},
         [](LobbyDialogs& t) {
             // The old player is gone from the lobby as soon as the box for the new one opens, not
             // when that box is accepted.
             EXPECT_EQ(t.lobby.localPlayer, nullptr);
             EXPECT_EQ(t.TopId(), 1);
             auto* create = t.Top<ZQEntityCreatePlayerScene>(ZQKindCreatePlayer);
             ASSERT_NE(create, nullptr);
             ASSERT_NE(t.scene->newPlayer, nullptr);
             // The scene owns the unfinished record and the box just points at it, so the record
             // has to outlive the box.
             EXPECT_EQ(create->player, t.scene->newPlayer.get());
             EXPECT_EQ(create->editing, 0);
         }},
        {"new player after an offline one", ZQEntityChangePlayerScene::kCreate,
         [](LobbyDialogs& t, KLVEntityChangePlayerScene&) { t.me->status = 0; }, {},
         [](LobbyDialogs& t) { EXPECT_EQ(t.TopId(), 1); }},
        {"edit the local player", ZQEntityChangePlayerScene::kEdit, none, {},
         [](LobbyDialogs& t) {
             auto* create = t.Top<ZQEntityCreatePlayerScene>(ZQKindCreatePlayer);
             ASSERT_NE(create, nullptr);
             EXPECT_EQ(create->player, t.me);
             EXPECT_EQ(create->editing, 1);
             // Zero for a player editing his own record; the administrator's way into the same box
             // gives 1.
             EXPECT_EQ(create->adminEdit, 0);
             t.Frame("edit-player");
         }},
        {"edit without a local player", ZQEntityChangePlayerScene::kEdit, noLocal, {},
         [](LobbyDialogs& t) { EXPECT_EQ(t.TopId(), -1); }},
        {"log in with the typed name", ZQEntityChangePlayerScene::kLogIn,
         [](LobbyDialogs&, KLVEntityChangePlayerScene& change) {
             change.typedName = "bob";
             // A striking text, so that the loop can search the status lines for it.
             change.typedPassword = "s3cr3t-pw";
             change.chosenNewPlayer = 0;
         },
         {Msg(LobbyMsg::Logout), Msg(LobbyMsg::LoginRequest)},
         [](LobbyDialogs& t) {
             std::string name;
             t.lobby.connectionState.GetString(ZQLobbyCallback::kLoginName, name);
             // Typed in small letters and expected in capitals: "bob" is sent as "BOB".
             EXPECT_EQ(name, "BOB");
         }},
        {"delete asks first", ZQEntityChangePlayerScene::kDelete, none, {},
         [](LobbyDialogs& t) {
             // The local player's question has the id 7, the administrator's has 8. The id decides
             // which player a yes would delete, so the two must stay different.
             EXPECT_EQ(t.TopId(), 7);
             EXPECT_EQ(t.TopText(), "Are you sure you want to delete the local player?");
             EXPECT_EQ(t.lobby.localPlayer, t.me);
         }},
        {"log out", ZQEntityChangePlayerScene::kLogOut, none, {Msg(LobbyMsg::Logout)}, [](LobbyDialogs&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->CloseAllDialogs(0);
        lobby.SetLocalPlayer(me);
        // One case sets the status to 0, and a player who isn't online sends no Logout. Left that
        // way, the later cases that expect a Logout would fail.
        me->status = ZQLobbyPlayer::kOnline;
        scene->SelectTab(LobbyTab_News);
        Press(KLVLS_LocalPlayerBtn);
        auto* change = Top<KLVEntityChangePlayerScene>(ZQKindChangePlayer);
        ASSERT_NE(change, nullptr);
        c.setUp(*this, *change);
        // Cleared after the set-up, so that just the messages caused by the answer are compared.
        lobby.sent.clear();
        lobby.statusLines.clear();
        Answer(c.result);
        EXPECT_EQ(SentCodes(), c.sent);
        // Holds for each case, though just one types a password: no status line may show it.
        for (const std::string& line : lobby.statusLines)
            EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
        c.check(*this);
    }
    scene->CloseAllDialogs(0);
}

// ---- Host box ------------------------------------------------------------------------------

TEST_F(LobbyDialogs, TheHostBoxsAnswers)
{
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* name;
        bool host;
        int32_t result;
        // The value -1 stands for no arena chosen; accepting the box then neither makes a game nor
        // sends anything.
        int32_t boardset;
        bool alreadyHosting;
        Codes sent;
        // The question asks to withdraw the hosted game.
        bool asks;
        // Whether the lobby has a current game after the answer. It stays true while the question
        // to withdraw is open, as nothing is deleted before that is answered.
        bool hosted;
    };
    const Case cases[] = {
        {"OK on the host", true, KLVEntityHostGameScene::kResultOK, kBoards, false, kUnchecked, false, true},
        {"OK on a member is sent to the room", false, KLVEntityHostGameScene::kResultOK, kBoards, false,
         {Msg(LobbyMsg::GameInfo)}, false, true},
        {"OK without an arena", true, KLVEntityHostGameScene::kResultOK, -1, false, {}, false, false},
        {"cancel while hosting asks to withdraw", false, KLVEntityHostGameScene::kResultCancel, kBoards, true, {},
         true, true},
        {"the close box while hosting", false, 0, kBoards, true, {}, true, true},
        {"cancel with nothing hosted", false, KLVEntityHostGameScene::kResultCancel, kBoards, false, {}, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->CloseAllDialogs(0);
        if (c.host)
            BeHost();
        else
            BeMember();
        // The game is set before the click, because the box must open on a hosted game for a
        // cancel to lead to the question.
        lobby.currentGame = c.alreadyHosting ? HostedBy(me) : nullptr;
        scene->SelectTab(LobbyTab_Games);
        Press(KLVLS_HostBtn);
        auto* host = Top<KLVEntityHostGameScene>(KLVEntityHostGameScene::kCode);
        ASSERT_NE(host, nullptr);
        host->boardsetId = c.boardset;
        host->spectators = 2;
        lobby.sent.clear();
        Answer(c.result);
        // kUnchecked holds a single 0 and so differs from the empty list, which demands that
        // nothing at all was sent.
        if (c.sent != kUnchecked) {
            EXPECT_EQ(SentCodes(), c.sent);
        }
        EXPECT_EQ(TopId(), c.asks ? 6 : -1);
        if (c.asks) {
            EXPECT_EQ(TopText(), "Do you want to delete this hosted game?");
        }
        ASSERT_EQ(lobby.currentGame != nullptr, c.hosted);
        if (c.hosted) {
            // The player's id is unsigned and the game's field signed, hence the cast; it also
            // lets -1 mean that no opponent has joined yet.
            EXPECT_EQ(lobby.currentGame->hostPlayerId, int32_t(me->id));
            EXPECT_EQ(lobby.currentGame->opponentPlayerId, -1);
        }
        if (c.host && c.hosted) {
            // On the host the game is in the room's list at once, and the lobby points at the same
            // object.
            EXPECT_EQ(room.FindGame(lobby.currentGame->gameId), lobby.currentGame);
        }
        // A member's game waits for the room's answer; the room owns the
        // rest.
        if (!c.host && c.hosted && !c.alreadyHosting)
            delete lobby.currentGame;
        // Comes after the delete, so that the lobby doesn't keep a pointer to a freed game into
        // the next case.
        lobby.currentGame = nullptr;
    }
    scene->CloseAllDialogs(0);
}

// ---- Admin box -----------------------------------------------------------------------------

enum class Role { kHost, kGrantedMember, kMemberLosingTheGrant };

// One answer of the admin box. The loop opens the box for Bob, runs setUp on it, takes the grant
// away if the role says so, answers, compares the messages and then runs check.
struct AdminCase {
    const char* name;
    Role role;
    int32_t result;
    std::function<void(LobbyDialogs&, KLVEntityAdminScene&)> setUp;
    Codes sent;
    std::function<void(LobbyDialogs&)> check;
};

// The grant is looked at when the box is answered and not just when it opens. A granted member
// closing the box with a player sends SetPermissions first, whichever button was used and even
// with nothing changed, so a kick sends two messages. The host applies the change itself and tells
// the player just when something differs.
TEST_F(LobbyDialogs, TheAdminBoxsAnswersNeedTheHostsGrant)
{
    ASSERT_NE(scene, nullptr);
    using L = LobbyDialogs;
    using A = KLVEntityAdminScene;
    auto none = [](L&, A&) {};
    // Stands for clearing the tick box by hand; the player's record is not touched until the
    // answer.
    auto noNews = [](L&, A& admin) { admin.mayPostNews = 0; };
    auto bobInAGame = [](L& t, A&) {
        // A running game needs three things to agree: Carol as the opponent, the playing state,
        // and the in-game bit on Bob that the kick is expected to clear.
        KLVGameInstance* playing = t.HostedBy(t.bob);
        playing->opponentPlayerId = int32_t(t.carol->id);
        playing->state = ZQLobbyGame::kPlaying;
        t.bob->status |= ZQLobbyPlayer::kInGame;
    };
    auto carolDeleted = [](L& t, A& admin) {
        t.carol->status |= ZQLobbyPlayer::kDeletedByRoom;
        // The name is what undelete goes by. Bob stays the box's player, so the cases show that
        // Carol is found by name and not by selection.
        admin.name = "CAROL";
    };
    auto nothingChanged = [](L& t) { EXPECT_EQ(t.TopId(), -1); };
    const AdminCase cases[] = {
        // The two permission boxes, on every close with a player.
        // The member is sent its changed record at once.
        {"host closes with news taken away", Role::kHost, A::kClosed, noNews, {Msg(LobbyMsg::PlayerDetails)},
         [](L& t) {
             // Both permissions are there at the start, so one going and the other staying shows
             // that the two boxes are applied separately. The counter rises from 0 to 1 for a
             // single change.
             EXPECT_FALSE(t.bob->permissions & ZQLobbyPlayer::kMayPostNews);
             EXPECT_TRUE(t.bob->permissions & ZQLobbyPlayer::kMayEditOwn);
             EXPECT_EQ(t.bob->updateCounter, 1u);
         }},
        {"host closes with nothing changed", Role::kHost, A::kClosed, none, {},
         [](L& t) { EXPECT_EQ(t.bob->updateCounter, 0u); }},
        {"member asks the host", Role::kGrantedMember, A::kClosed, noNews, {Msg(LobbyMsg::SetPermissions)},
         [](L& t) {
             // May edit, may not post news.
             ASSERT_FALSE(t.lobby.sent.empty());
             // The order is the sender, the player concerned, then one bit for editing and one for
             // news: 1 and 0 here.
             EXPECT_EQ(t.lobby.sent.front().bytes,
                       Fields(LobbyMsg::SetPermissions).U32(t.me->id).U32(t.bob->id).Bits(1, 1).Bits(0, 1).Done());
             // The member just asks. Its own copy of Bob stays as it was until the host replies.
             EXPECT_TRUE(t.bob->permissions & ZQLobbyPlayer::kMayPostNews);
         }},
        {"member whose grant went meanwhile", Role::kMemberLosingTheGrant, A::kClosed, noNews, {},
         [](L& t) { EXPECT_TRUE(t.bob->permissions & ZQLobbyPlayer::kMayPostNews); }},
        // Edit.
        {"host edits", Role::kHost, A::kEdit, none, {},
         [](L& t) {
             auto* create = t.Top<ZQEntityCreatePlayerScene>(ZQKindCreatePlayer);
             ASSERT_NE(create, nullptr);
             EXPECT_EQ(t.TopId(), 1);
             EXPECT_EQ(create->player, t.bob);
             EXPECT_EQ(create->editing, 1);
             // Marks the box as opened by an administrator for somebody else's record.
             EXPECT_EQ(create->adminEdit, 1);
         }},
        {"member edits", Role::kGrantedMember, A::kEdit, none, {Msg(LobbyMsg::SetPermissions)},
         [](L& t) { EXPECT_EQ(t.TopId(), 1); }},
        {"edit without a player", Role::kHost, A::kEdit, [](L&, A& admin) { admin.player = nullptr; }, {},
         nothingChanged},
        {"edit of a record the room dropped", Role::kHost, A::kEdit,
         [](L& t, A& admin) { admin.player = &t.stranger; },
         {}, nothingChanged},
        {"edit by a member whose grant went", Role::kMemberLosingTheGrant, A::kEdit, none, {}, nothingChanged},
        // Delete asks first.
        {"host deletes", Role::kHost, A::kDelete, none, {},
         [](L& t) {
             EXPECT_EQ(t.TopId(), 8);
             EXPECT_EQ(t.TopText(), "Are you sure you want to delete BOB?");
             // The question itself names no player to the code that handles a yes; the selection
             // carries that, so it must be set when the question opens.
             EXPECT_EQ(t.scene->selectedPlayerId, t.bob->id);
             // Asking alone must not mark the record.
             EXPECT_FALSE(t.bob->status & ZQLobbyPlayer::kDeleted);
         }},
        {"member deletes", Role::kGrantedMember, A::kDelete, none, {Msg(LobbyMsg::SetPermissions)},
         [](L& t) { EXPECT_EQ(t.TopId(), 8); }},
        {"delete by a member whose grant went", Role::kMemberLosingTheGrant, A::kDelete, none, {}, nothingChanged},
        // Kick.
        {"host kicks a player from his game", Role::kHost, A::kKick, bobInAGame, kUnchecked,
         [](L& t) { EXPECT_FALSE(t.bob->status & ZQLobbyPlayer::kInGame); }},
        {"host kicks a player not in a game", Role::kHost, A::kKick, none, {},
         [](L& t) { EXPECT_TRUE(t.bob->status & ZQLobbyPlayer::kOnline); }},
        {"member kicks", Role::kGrantedMember, A::kKick, none,
         {Msg(LobbyMsg::SetPermissions), Msg(LobbyMsg::KickPlayer)},
         [](L& t) {
             // The sender comes first and the kicked player second. DeletePlayer is laid out
             // differently: its first word is the player to delete.
             EXPECT_EQ(t.WordsOf(Msg(LobbyMsg::KickPlayer), 2), (std::vector<uint32_t>{t.me->id, t.bob->id}));
         }},
        {"kick by a member whose grant went", Role::kMemberLosingTheGrant, A::kKick, none, {}, nothingChanged},
        // Undelete, on the host alone.
        {"host undeletes", Role::kHost, A::kUndelete, carolDeleted, {},
         [](L& t) {
             EXPECT_FALSE(t.carol->status & ZQLobbyPlayer::kDeleted);
             EXPECT_EQ(t.carol->updateCounter, 1u);
             // The selection moves from Bob to the restored player.
             EXPECT_EQ(t.scene->selectedPlayerId, t.carol->id);
         }},
        {"host undeletes without a selected player", Role::kHost, A::kUndelete,
         [=](L& t, A& admin) {
             // Without a player in the box the permission part is skipped, yet undelete still
             // works, since it needs just the name.
             carolDeleted(t, admin);
             admin.player = nullptr;
         },
         {}, [](L& t) { EXPECT_FALSE(t.carol->status & ZQLobbyPlayer::kDeleted); }},
        {"host undeletes an unknown name", Role::kHost, A::kUndelete,
         [](L&, A& admin) { admin.name = "NOBODY"; }, {},
         [](L& t) { EXPECT_EQ(t.TopText(), "Unable to restore player NOBODY.\r\n\r\nName not found."); }},
        {"a member cannot undelete", Role::kGrantedMember, A::kUndelete, carolDeleted,
         {Msg(LobbyMsg::SetPermissions)},
         [](L& t) {
             // The set-up set the bit kDeletedByRoom, and this tests kDeleted, which covers it.
             // The member's request for permissions went out, but the undelete had no effect.
             EXPECT_TRUE(t.carol->status & ZQLobbyPlayer::kDeleted);
             EXPECT_EQ(t.TopId(), -1);
         }},
    };
    for (const AdminCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene->CloseAllDialogs(0);
        // Goes back to fresh records, so that permissions, marks and counters from one case don't
        // count in the next. The pointers to hosted games are cleared before the games themselves
        // are destroyed below.
        for (KLVPlayer* p : {bob, carol}) {
            p->permissions = ZQLobbyPlayer::kNewPermissions;
            p->status = ZQLobbyPlayer::kOnline;
            p->updateCounter = 0;
            p->hostedGame = nullptr;
        }
        // Each game is cleaned up while the list still owns it; clearing the list then frees them.
        for (const auto& g : room.games)
            if (auto* klv = dynamic_cast<KLVGameInstance*>(g.get()))
                klv->Cleanup();
        room.games.clear();
        if (c.role == Role::kHost)
            BeHost();
        else
            BeMember();
        // Both member roles begin with the grant, as the box wouldn't open without it. The host
        // goes without and so shows that it needs none.
        GrantAdmin(c.role != Role::kHost);
        KLVEntityAdminScene* admin = OpenAdmin(bob);
        ASSERT_NE(admin, nullptr);
        c.setUp(*this, *admin);
        // Taken away with the box already open, which leaves a box on screen that its owner may no
        // longer use.
        if (c.role == Role::kMemberLosingTheGrant)
            GrantAdmin(false);
        // Read after the box was opened and set up, so the comparison below covers the answer
        // alone.
        const uint32_t listChanges = room.playerListChanges;
        lobby.sent.clear();
        Answer(c.result);
        if (c.sent != kUnchecked) {
            EXPECT_EQ(SentCodes(), c.sent);
        }
        if (c.role == Role::kMemberLosingTheGrant) {
            EXPECT_EQ(room.playerListChanges, listChanges);
        }
        c.check(*this);
    }
    scene->CloseAllDialogs(0);
}

// Opens the question directly instead of going through the admin box, so the selection, the side
// and the grant can be set freely at the moment of the answer.
TEST_F(LobbyDialogs, TheAdminsDeleteQuestionNeedsTheGrantAndAPlayer)
{
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* name;
        Role role;
        int32_t result;
        bool localSelected;
        Codes sent;
        // Whether the record is marked here and now. For a member's yes it is false: the request
        // goes out, and the mark is left to the room.
        bool deleted;
    };
    const Case cases[] = {
        {"host, yes", Role::kHost, ZQDialogResult_Yes, false, {}, true},
        {"host, no", Role::kHost, ZQDialogResult_No, false, {}, false},
        {"member, yes", Role::kGrantedMember, ZQDialogResult_Yes, false, {Msg(LobbyMsg::DeletePlayer)}, false},
        {"member without the grant, yes", Role::kMemberLosingTheGrant, ZQDialogResult_Yes, false, {}, false},
        {"host deletes its own player", Role::kHost, ZQDialogResult_Yes, true, kUnchecked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->CloseAllDialogs(0);
        KLVPlayer* target = c.localSelected ? me : bob;
        // An earlier case may have marked this record as deleted or taken the local player out of
        // the lobby; both are put right first.
        target->status = ZQLobbyPlayer::kOnline;
        lobby.SetLocalPlayer(me);
        if (c.role == Role::kHost)
            BeHost();
        else
            BeMember();
        // Here the role that loses the grant simply has none when the question is answered.
        GrantAdmin(c.role == Role::kGrantedMember);
        scene->selectedPlayerId = target->id;
        scene->ShowMessageBox("Are you sure you want to delete " + target->name + "?", 8, 6,
                              DefaultDialogClosedCallback, nullptr);
        lobby.sent.clear();
        Answer(c.result);
        if (c.sent != kUnchecked) {
            EXPECT_EQ(SentCodes(), c.sent);
        }
        EXPECT_EQ(bool(target->status & ZQLobbyPlayer::kDeletedByOwner), c.deleted);
        // An answer has acted if it marked the player or sent a request. For "member, yes" nothing
        // is marked but one message is expected, so it acted and the selection goes to 0; for
        // "host, no" neither holds and the target stays selected.
        const bool acted = c.deleted || !c.sent.empty();
        EXPECT_EQ(scene->selectedPlayerId, acted ? 0u : target->id);
        // Deleting one's own player also leaves the lobby without a local player; deleting Bob
        // must not.
        EXPECT_EQ(lobby.localPlayer, c.localSelected && acted ? nullptr : me);
        if (c.role == Role::kGrantedMember) {
            EXPECT_EQ(WordsOf(Msg(LobbyMsg::DeletePlayer), 1), std::vector<uint32_t>{bob->id});
        }
    }
    // Without a selected player a yes deletes nobody.
    BeHost();
    scene->selectedPlayerId = 0;
    // Taken before the question opens and compared after the yes, so any trace left by the whole
    // exchange would show.
    const std::string before = Snapshot();
    scene->ShowMessageBox("Are you sure?", 8, 6, DefaultDialogClosedCallback, nullptr);
    Answer(ZQDialogResult_Yes);
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
