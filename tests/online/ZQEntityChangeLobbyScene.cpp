// The game-room list dialog of the content pack: a search gathers the saved
// rooms, the master server's list and the LAN answers into one list merged
// by room id; the buttons' results, deleting a saved room, the find
// countdown and the failures of the master server.
#include "online/rooms/ZQEntityChangeLobbyScene.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ZQSettingsManager.h"
#include "net/ZQHttpRequest.h"
#include "online/RoomDialogWorld.h"
#include "online/RoomListTestLines.h"
#include "online/rooms/ZQEntityFindLobbyScene.h"

namespace {

// Every r.w.Save call below passes this name first, followed by the name of the moment it keeps,
// such as "list" or "delete".
const char* const kTest = "RoomListDialog";

TestRoomLine Line(const std::string& id, const std::string& name, const std::string& location, long online,
                  long total)
{
    TestRoomLine line;
    line.id = id;
    line.name = name;
    line.location = location;
    line.online = online;
    line.total = total;
    return line;
}

const TestRoomLine kMoonBase = Line("11111111-2222-3333-4444-555555555555", "Moon Base", "Lyon, France", 3, 12);
// Both texts are longer than their columns in the list, so this room shows how they are cut. The
// listed line keeps the first 28 characters of the name and the first 16 of the location.
const TestRoomLine kCellar = Line("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "The Cellar of Endless Rallies and Rebounds",
                                  "Reykjavik, Iceland and the Faroes", 0, 7);

// Each test gets its own RoomDialogWorld and room id. The usual path is Search, which starts the
// master server fixture, opens the dialog and steps frames until the search is over; then Select
// and clicks act on the rows. Tests that need another host name or no server call OpenList and
// FinishSearch themselves, and make their changes between the two, since the first frame already
// starts the search.
class RoomList : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(r.w.world.definitions, 0) << "the content pack is missing";
        ASSERT_TRUE(r.started);
        // The outcome is reached without an object and so outlives a test; it is cleared here so
        // that a result left by an earlier one cannot satisfy a check.
        PlayerDialogWorld::Outcome() = {};
        CreateGuid(&ownId);
    }

    // The list after a search whose master server answers with the body.
    void Search(const std::string& body)
    {
        // The server has to run before the dialog opens, because OpenList copies its port. Serve
        // also replaces the previous fixture, so r.master->Requests() counts from this search on.
        // A failed ASSERT in here only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        r.Serve(body);
        list = r.OpenList();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->GetType()->IsA(ZQKindChangeLobby));
        ASSERT_TRUE(r.FinishSearch(*list));
    }

    // Clicks the line of the row with this name.
    void Select(const std::string& name)
    {
        // The match is made on the text as displayed, and the first hit wins. A name the column
        // has cut short is therefore not found by its full length.
        const std::vector<std::string> lines = RoomDialogWorld::Lines(*list);
        auto* box = dynamic_cast<ZQEntity2DGUIListBox*>(list->ListType()->lobbyList->element.get());
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(name) != std::string::npos) {
                const int32_t pitch = box->Geometry().lineHeight;
                // The click lands in the middle of row i: with a line height of 16, row 2 is hit
                // at 2 * 16 + 8 = 40 below the top of the box. No scroll offset enters the sum, so
                // the row must be visible in an unscrolled list.
                r.w.world.Click(*r.w.host, {box->x + 40, box->y + pitch * int32_t(i) + pitch / 2});
                return;
            }
        ADD_FAILURE() << name << " is not listed";
    }

    // The file that SaveOwnRoom writes for ownId. The delete test's 'n' pass also proves this path
    // right, since it expects to read something there; with a wrong path the 'y' pass alone would
    // still succeed.
    std::string OwnRoomFile() const
    {
        return ZQSettingsManager::GetSingleton()->GetUserDataFolder("GameRooms") + GuidToText(ownId) + ".kvl";
    }

    RoomDialogWorld r;
    // Not owned here. Once the dialog has closed and a further frame has run, the pointer is stale
    // until Search or OpenList gives a new one.
    ZQEntityChangeLobbyScene* list = nullptr;
    ZQGuid ownId;
};

}  // namespace

TEST_F(RoomList, ASearchListsTheSavedRoomsTheMasterServersAndAsksTheLocalNetwork)
{
    // Saved before the search, because the search is what gathers the room files.
    RoomDialogWorld::SaveOwnRoom(ownId, "OUR OWN ROOM", "Basement");
    // A room file another installation created is not ours to host.
    {
        ZQLobby other;
        other.serverMode = true;
        CreateGuid(&other.roomId);
        other.name = "SOMEONE ELSES";
        // A fixed text instead of the MakeAdminCode result that SaveOwnRoom stores. The room is
        // otherwise a server room as well, so the code is what keeps it out of the three lines
        // expected below.
        other.adminCode = "ABCDEFGHJK";
        other.Save();
    }
    ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,2,", {kMoonBase, kCellar})));
    const std::vector<std::string> lines = RoomDialogWorld::Lines(*list);
    ASSERT_EQ(lines.size(), 3u);
    // The first two bytes are the halves of the mark: 220 and 221 for a local room, 222 and 223
    // for Internet, 224 and 225 for LAN. A hex escape takes in every hex digit after it, so a name
    // starting with A to F or a digit would need the literal split after the mark.
    EXPECT_EQ(lines[0], "\xDC\xDDOUR OWN ROOM                  Basement            N/A");
    EXPECT_EQ(lines[1], "\xDE\xDFMoon Base                     Lyon, France     3 / 12");
    EXPECT_EQ(lines[2], "\xDE\xDFThe Cellar of Endless Rallie .Reykjavik, Icela 0 / 7");
    EXPECT_EQ(RoomDialogWorld::Text(list->ListType()->statusText), "Status: Idle");
    EXPECT_EQ(list->Selected(), list->rooms[0].get()) << "the first line is chosen";
    EXPECT_EQ(RoomDialogWorld::Text(list->ListType()->detailsText),
              "Name: OUR OWN ROOM\r\nLocation: Basement\r\nNotes: \r\n\r\nConnection: Local. (Game Room is hosted "
              "on this Computer.)");

    const std::vector<std::string> requests = r.master->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /cgi-bin/kvserverlist.pl ", 0), 0u) << requests[0];
    const auto heard = r.lan.ReceiveAll();
    ASSERT_EQ(heard.size(), 1u) << "one find query to the broadcast address";
    // The connection manager's out-of-band frame holds the lobby message.
    std::vector<uint8_t> query = Be32(LobbyMsg::Type(LobbyMsg::FindLobby));
    const std::vector<uint8_t> version = Be32(r.lobby.protocolVersion);
    query.insert(query.end(), version.begin(), version.end());
    ASSERT_GE(heard[0].size(), query.size());
    // Only the last 8 bytes are compared, 4 for the message type and 4 for the protocol version;
    // what comes before belongs to the frame. The size check above keeps end() - 8 inside the
    // datagram.
    EXPECT_EQ(std::vector<uint8_t>(heard[0].end() - 8, heard[0].end()), query);

    Select("Moon Base");
    r.w.Save(kTest, "list");
    EXPECT_EQ(RoomDialogWorld::Text(list->ListType()->detailsText),
              "Name: Moon Base\r\nLocation: Lyon, France\r\nNotes: Friendly games\r\n\r\nConnection: Internet. (Game "
              "Room is hosted by another computer on the Internet)\r\nAddress: 203.0.113.7\r\nPort: 24100");
}

// Anyone on the network can answer in a listed room's name: the row the
// master server gave keeps its name and address, and Join goes there.
TEST_F(RoomList, ALanAnswerNeverChangesARowTheMasterServerGave)
{
    // Without an open list an answer has nowhere to go.
    r.AnswerFromLan(kMoonBase.Guid(), "Too Early", 24110);
    ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,1,", {kMoonBase})));
    ASSERT_EQ(list->rooms.size(), 1u);
    r.AnswerFromLan(kMoonBase.Guid(), "Moon Base (LAN)", 24111);
    ZQGuid other;
    CreateGuid(&other);
    // A protocol other than 0 takes the place of the lobby's own version in the answer.
    r.AnswerFromLan(other, "Wrong Protocol", 24112, 0x12345678);
    r.w.Step();
    ASSERT_EQ(list->rooms.size(), 1u) << "an answer of another protocol is dropped";
    const GameRoomListEntry& row = *list->rooms[0];
    EXPECT_EQ(row.name, "Moon Base");
    EXPECT_EQ(row.onlinePlayers, 3);
    EXPECT_EQ(row.address, "203.0.113.7");
    EXPECT_EQ(row.port, 24100);
    EXPECT_EQ(row.lanAddress, "");
    EXPECT_EQ(RoomDialogWorld::Lines(*list)[0].substr(0, 2), "\xDE\xDF");

    // A LAN room of its own is a row of its own.
    r.AnswerFromLan(other, "Garage Games", 24113);
    // The same id was refused a moment ago with the wrong protocol and is accepted now, so a
    // dropped answer leaves no trace. No frame is stepped in between: the row and its line are
    // there as soon as the call returns.
    ASSERT_EQ(list->rooms.size(), 2u);
    EXPECT_EQ(RoomDialogWorld::Lines(*list)[1].substr(0, 2), "\xE0\xE1");
    Select("Garage Games");
    const std::string details = RoomDialogWorld::Text(list->ListType()->detailsText);
    EXPECT_NE(details.find("Connection: LAN (Game Room is hosted by another computer on your local network)"
                           "\r\nAddress: 127.0.0.20\r\nPort: 24113"),
              std::string::npos)
        << details;
    r.w.Save(kTest, "lan");

    // When the master server lists that room too, its word stands.
    auto listed = std::make_unique<GameRoomListEntry>();
    listed->roomId = other;
    listed->name = "Garage Games";
    listed->address = "198.51.100.4";
    listed->port = 24100;
    // The list takes ownership of the entry. False means that it was merged into the row with the
    // same id; that row then loses its LAN address and turns from a LAN room into an Internet one.
    EXPECT_FALSE(list->AddGameRoom(std::move(listed), true));
    EXPECT_EQ(list->rooms[1]->lanAddress, "");
    EXPECT_EQ(list->rooms[1]->GetKind(), GameRoomListEntry::kInternet);
}

// An answer to a find query counts only as the answer to a question the
// list asked: its own broadcast, a moment ago, heard from the local
// network; or its find by address, heard from that address.
TEST_F(RoomList, AnswersAreTakenOnlyFromWhereTheListAskedAndOnlySoonAfter)
{
    // The 6000 ms cases lie past the time in which the search's broadcast may be answered. The two
    // finds use that delay on purpose: with the broadcast's window closed, only the address the
    // find asked can decide whether the answer counts.
    struct Case {
        const char* what;
        const char* source;
        float afterMs;         // since the search
        const char* findAt;    // a find by address waiting for this address; none
        bool listed;
    } cases[] = {
        {"the local network, at once", "127.0.0.20", 0.0f, nullptr, true},
        {"the local network, too late", "127.0.0.20", 6000.0f, nullptr, false},
        {"beyond the local network", "203.0.113.9", 0.0f, nullptr, false},
        {"the address a find asked", "203.0.113.9", 6000.0f, "203.0.113.9", true},
        {"another address while a find waits", "203.0.113.10", 6000.0f, "203.0.113.9", false},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,0,", {})));
        r.w.Step(c.afterMs);
        if (c.findAt) {
            // Set by hand in place of the find dialog: a countdown above zero means that a find is
            // waiting. It is set after the step above, as those 6000 ms would otherwise count
            // against it.
            list->findCountdown = ZQEntityChangeLobbyScene::kFindTimeoutMs;
            inet_pton(AF_INET, c.findAt, &list->findAddress);
        }
        sockaddr_in from = LoopbackAddress(24120);
        inet_pton(AF_INET, c.source, &from.sin_addr);
        ZQGuid id;
        CreateGuid(&id);
        // Handed straight to the callback, past the parsing of the message, because AnswerFromLan
        // can only speak from 127.0.0.20.
        r.lobby.OnLobbyFound(from, id, "Answer", "Somewhere", "", 4, 1);
        EXPECT_EQ(list->rooms.size(), c.listed ? 1u : 0u) << c.what;
        // An answer to a waiting find opens a notice over the list. Enter closes it first, then
        // Escape closes the list, and the step lets the dialog go before the next case opens a new
        // one.
        if (r.w.NoticeText() != "")
            r.w.Key(13);
        list->OnKeyDown(27);
        r.w.Step();
    }
}

// Text after the second comma of the reply's first line is shown in place of the rows, while the
// rooms below it are still read into the list's data.
TEST_F(RoomList, AReplyMessageStandsAloneUntilTheNextRebuild)
{
    ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,1,Server moving on Monday", {kMoonBase})));
    EXPECT_EQ(RoomDialogWorld::Lines(*list), std::vector<std::string>{"Server moving on Monday"});
    EXPECT_EQ(list->rooms.size(), 1u) << "the room was read all the same";
    EXPECT_EQ(list->Selected(), nullptr);
    list->OnMouseWheel(-1);
    EXPECT_EQ(list->Selected(), nullptr) << "the message line carries no room";
    r.w.Step();
    r.w.Save(kTest, "message");
    r.AnswerFromLan(kCellar.Guid(), "Cellar", 24120);
    // The message has given way to two rows, Moon Base from the reply and the room that just
    // answered.
    EXPECT_EQ(RoomDialogWorld::Lines(*list).size(), 2u) << "a LAN answer rebuilds the list";
}

// Two failures are told apart by their notices: a server that answers with an error status, and
// one that cannot be reached at all. In both, the room saved on disk remains listed.
TEST_F(RoomList, TheMasterServersFailuresAreNoticesAndTheRowsStay)
{
    // In the first case the body is a good list, so the status alone must rule it out; Moon Base
    // would otherwise make a second room. In the second case there is no fixture and OpenList
    // falls back to port 1, where the connection fails; its status is not used.
    const struct {
        bool serve;
        int status;
        const char* notice;
    } rows[] = {
        {true, 500, "Error retrieving Game Room list from Master Server.\r\nMake sure you are connected to the "
                    "Internet\r\nand then click Refresh to try again."},
        {false, 0, "Error connecting to Master Server for Game Room List.\r\nMake sure you are connected to the "
                   "Internet\r\nand then click Refresh to try again."},
    };
    for (const auto& row : rows) {
        RoomDialogWorld::SaveOwnRoom(ownId, "OUR OWN ROOM", "Basement");
        r.master.reset();
        if (row.serve)
            r.Serve("success,1,\n" + kMoonBase.Text() + "\n", row.status);
        list = r.OpenList();
        ASSERT_NE(list, nullptr);
        // OpenList has put in 127.0.0.1. A name that leads to the same machine makes it visible if
        // the search overwrites the field with an address.
        list->masterHost = "localhost";
        ASSERT_TRUE(r.FinishSearch(*list));
        EXPECT_EQ(r.w.NoticeText(), row.notice) << row.status;
        EXPECT_EQ(list->masterHost, "localhost") << "only a good list names the server's address";
        EXPECT_EQ(list->rooms.size(), 1u) << "the saved room stays: " << row.status;
        EXPECT_EQ(list->Request()->GetState(), ZQHttpRequest::StateIdle) << "the request was reset";
        r.w.Key(13);
        list->OnKeyDown(27);
        r.w.Step();
    }
}

// Two values are kept apart: masterHost, the configured name, and SearchHost(), the host the next
// search will ask, which uses the address that last answered with a good list.
TEST_F(RoomList, AGoodListSendsTheNextSearchToItsAddressAndKeepsTheConfiguredName)
{
    r.Serve(TestRoomReply("success,1,", {kMoonBase}));
    list = r.OpenList();
    ASSERT_NE(list, nullptr);
    list->masterHost = "localhost";
    ASSERT_TRUE(r.FinishSearch(*list));
    EXPECT_EQ(list->masterHost, "localhost") << "the name the player gave stays, and is what gets saved";
    EXPECT_EQ(list->SearchHost(), "127.0.0.1");
    r.w.Click(list->ListType()->refreshButton);
    ASSERT_TRUE(r.FinishSearch(*list));
    EXPECT_EQ(r.master->Requests().size(), 2u) << "the next search asks the same server";

    // The answering address takes the name's place only: scheme and port
    // stay, and a secure server keeps the name its certificate is for.
    const struct {
        const char* configured;
        const char* next;
    } rows[] = {
        {"master.example", "127.0.0.1"},
        {"http://master.example:8080", "http://127.0.0.1:8080"},
        {"HTTP://master.example/list", "HTTP://127.0.0.1/list"},
        {"https://master.example", "https://master.example"},
        {"https://master.example:8443", "https://master.example:8443"},
    };
    for (const auto& row : rows) {
        list->masterHost = row.configured;
        EXPECT_EQ(list->SearchHost(), row.next) << row.configured;
    }
}

TEST_F(RoomList, ARefreshSearchesAgainOnlyWhenIdleAndKeepsTheRows)
{
    ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,1,", {kMoonBase})));
    r.w.Click(list->ListType()->refreshButton);
    ASSERT_TRUE(r.FinishSearch(*list));
    EXPECT_EQ(r.master->Requests().size(), 2u);
    // The reply holds the same id both times, and rooms are merged by id.
    EXPECT_EQ(list->rooms.size(), 1u) << "the same room again is merged";
    // Forced by hand, since a real search would run to its end by itself and leave no steady state
    // to click in.
    list->searchState = ZQEntityChangeLobbyScene::kSearching;
    list->OnMouseUp({0, 0}, 1);
    r.w.Click(list->ListType()->refreshButton);
    EXPECT_EQ(list->searchState, ZQEntityChangeLobbyScene::kSearching) << "no new search while one runs";
}

TEST_F(RoomList, EachButtonClosesWithItsResult)
{
    // The button is a pointer to a member, so one loop can click a different button of the
    // dialog's type in each pass. The local room's activate button closes with the same result as
    // Join.
    const struct {
        const char* name;
        const char* row;  // the row chosen first
        ScenePlacement* ZQEntityChangeLobbySceneType::*button;
        int32_t result;   // -2: the dialog stays open
    } rows[] = {
        {"join", "Moon Base", &ZQEntityChangeLobbySceneType::okButton, ZQEntityChangeLobbyScene::kJoin},
        {"host", "OUR OWN ROOM", &ZQEntityChangeLobbySceneType::activateButton, ZQEntityChangeLobbyScene::kJoin},
        {"create", "Moon Base", &ZQEntityChangeLobbySceneType::createButton, ZQEntityChangeLobbyScene::kCreate},
        {"edit", "OUR OWN ROOM", &ZQEntityChangeLobbySceneType::editButton, ZQEntityChangeLobbyScene::kEdit},
        {"edit another's", "Moon Base", &ZQEntityChangeLobbySceneType::editButton, -2},
        {"cancel", "Moon Base", &ZQEntityChangeLobbySceneType::cancelButton, ZQEntityChangeLobbyScene::kCancelled},
    };
    RoomDialogWorld::SaveOwnRoom(ownId, "OUR OWN ROOM", "Basement");
    for (const auto& row : rows) {
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,1,", {kMoonBase})));
        Select(row.row);
        // Copied as text before the click, because the selected entry goes away with the dialog.
        const std::string chosen = list->Selected() ? list->Selected()->name : "";
        r.w.Click(list->ListType()->*row.button);
        // A closed dialog is gone after its next frame: only the outcome is read.
        if (row.result == -2) {
            EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 0) << row.name;
            EXPECT_TRUE(r.w.IsOpen(r.w.box)) << row.name;
            // The dialog is still open in this case, so it is closed by hand to let the next pass
            // start without one.
            list->OnKeyDown(27);
        } else {
            EXPECT_EQ(PlayerDialogWorld::Outcome().id, 18) << row.name;
            EXPECT_EQ(PlayerDialogWorld::Outcome().result, row.result) << row.name;
            EXPECT_EQ(chosen, row.row) << row.name;
            EXPECT_FALSE(r.w.IsOpen(r.w.box)) << row.name;
        }
        r.w.Step();
    }
    // The loop's last row has just left kCancelled behind; without this reset the Escape check
    // could pass on that old value.
    PlayerDialogWorld::Outcome() = {};
    ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,0,", {})));
    r.w.Key(27);
    EXPECT_EQ(PlayerDialogWorld::Outcome().result, ZQEntityChangeLobbyScene::kCancelled) << "Escape cancels";
}

TEST_F(RoomList, DeletingASavedRoomAsksAndOnYesRemovesItsFileAndRow)
{
    // The answer 'n' comes first and must leave both file and row in place; 'y' must remove both.
    // The room is saved again in each pass under the same id, so the passes do not depend on each
    // other.
    const struct {
        int32_t key;
        bool gone;
    } rows[] = {{'n', false}, {'y', true}};
    for (const auto& row : rows) {
        RoomDialogWorld::SaveOwnRoom(ownId, "OUR OWN ROOM", "Basement");
        ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,1,", {kMoonBase})));
        Select("Moon Base");
        r.w.Click(list->ListType()->deleteButton);
        // With an Internet room selected the button does not even ask.
        EXPECT_EQ(r.w.NoticeText(), "") << "only a saved room can be deleted";
        Select("OUR OWN ROOM");
        r.w.Click(list->ListType()->deleteButton);
        EXPECT_EQ(r.w.NoticeText(), "Are you sure you want to delete this Game Room?");
        if (row.gone)
            r.w.Save(kTest, "delete");
        r.w.Key(row.key);
        // Reading a file that is gone gives empty content, which stands for its absence here.
        EXPECT_EQ(FileTestFolder::ReadPath(OwnRoomFile()).empty(), row.gone) << char(row.key);
        EXPECT_EQ(list->rooms.size(), row.gone ? 1u : 2u) << char(row.key);
        EXPECT_EQ(RoomDialogWorld::Lines(*list).size(), row.gone ? 1u : 2u) << char(row.key);
        list->OnKeyDown(27);
        r.w.Step();
    }
}

TEST_F(RoomList, AFindByAddressReportsTheAnswerOrItsAbsence)
{
    const struct {
        bool answered;
        const char* notice;
    } rows[] = {
        {true, "Game Room 'Garage Games'\r\n found at 127.0.0.20"},
        {false, "Kolvane could not find a Game Room at the given address"},
    };
    for (const auto& row : rows) {
        ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,0,", {})));
        // The find dialog takes its port field from the list, as the check on portText shows.
        list->port = "24100";
        r.w.Click(list->ListType()->findButton);
        ZQEntityDialogBox* box = r.w.host->GetTopDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetDialogId(), ZQEntityChangeLobbyScene::kFindDialogId);
        auto* find = dynamic_cast<ZQEntityFindLobbyScene*>(r.w.host->FindDialogScene(ZQKindFindLobby));
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(RoomDialogWorld::Text(find->FindType()->addressText), "192.168.1.1");
        EXPECT_EQ(RoomDialogWorld::Text(find->FindType()->portText), "24100");
        find->SetAddress("127.0.0.1", "24100");
        r.w.Key(13);
        EXPECT_FALSE(r.w.IsOpen(box)) << "the query went out";
        EXPECT_NEAR(list->findCountdown, ZQEntityChangeLobbyScene::kFindTimeoutMs, 20.0f) << "less the key's frame";
        r.w.Step();
        EXPECT_EQ(RoomDialogWorld::Text(list->ListType()->statusText), "Status: Finding Game Room ...");
        ZQGuid id;
        CreateGuid(&id);
        if (row.answered) {
            r.AnswerFromLan(id, "Garage Games", 24130);
        } else {
            // The time limit lies between the two steps: after 5000 ms the find is still waiting,
            // after 10000 ms it has given up and says so.
            r.w.Step(5000.0f);
            EXPECT_EQ(r.w.NoticeText(), "") << "still waiting";
            r.w.Step(5000.0f);
        }
        EXPECT_EQ(r.w.NoticeText(), row.notice);
        EXPECT_LE(list->findCountdown, 0.0f);
        r.w.Key(13);
        // The list under the notice was rebuilt with the room that answered.
        if (row.answered)
            r.w.Save(kTest, "found");
        list->OnKeyDown(27);
        r.w.Step();
    }
}

TEST_F(RoomList, TheListTakesAtMostItsLimitOfRooms)
{
    ASSERT_NO_FATAL_FAILURE(Search(TestRoomReply("success,0,", {})));
    for (size_t i = 0; i < ZQEntityChangeLobbyScene::kMaxRooms + 20; ++i) {
        auto entry = std::make_unique<GameRoomListEntry>();
        // Ids run from 1 and are all different, so no entry merges with another and the limit
        // alone stops the growth. The first row gets id 1, which the merge below relies on.
        entry->roomId.data1 = uint32_t(i + 1);
        entry->lanAddress = "127.0.0.20";
        list->AddGameRoom(std::move(entry), false);
    }
    EXPECT_EQ(list->rooms.size(), ZQEntityChangeLobbyScene::kMaxRooms);
    auto known = std::make_unique<GameRoomListEntry>();
    known->roomId.data1 = 1;
    // Only the escape byte is dropped; the printable "[2J" behind it stays in the name.
    known->name = "Merged \x1B[2Jstill";
    EXPECT_FALSE(list->AddGameRoom(std::move(known), true)) << "merged";
    EXPECT_EQ(list->rooms[0]->name, "Merged [2Jstill") << "a full list still merges; control bytes are dropped";
}

// A master server out of reach says nothing while the local network lists
// a room; the status line tells the search's end at once, as it does when a
// room found by its address answers.
TEST_F(RoomList, ARoomOnTheLocalNetworkSpeaksForAMasterServerOutOfReach)
{
    r.master.reset();
    list = r.OpenList();
    ASSERT_NE(list, nullptr);
    list->masterHost = "localhost";
    // This frame starts the search and sends the broadcast. It has to come before the answer,
    // which is not taken without a question.
    r.w.Step();
    ZQGuid id;
    CreateGuid(&id);
    // Given before the search ends, so the room is already listed when the failure to reach the
    // master server would raise its notice.
    r.AnswerFromLan(id, "Garage Games", 24130);
    ASSERT_TRUE(r.FinishSearch(*list));
    EXPECT_EQ(r.w.NoticeText(), "") << "no box over the listed room";
    EXPECT_EQ(list->rooms.size(), 1u);
    EXPECT_EQ(RoomDialogWorld::Text(list->ListType()->statusText), "Status: Idle");
    r.w.Save(kTest, "lan-room-master-unreachable");

    // Found by its address: the status leaves "Finding" with the answer.
    list->port = "24100";
    r.w.Click(list->ListType()->findButton);
    auto* find = dynamic_cast<ZQEntityFindLobbyScene*>(r.w.host->FindDialogScene(ZQKindFindLobby));
    ASSERT_NE(find, nullptr);
    // The address AnswerFromLan speaks from. By now FinishSearch may have stepped past the
    // broadcast's answer window, so the answer has to match the find itself.
    find->SetAddress("127.0.0.20", "24100");
    r.w.Key(13);
    r.w.Step();
    ASSERT_EQ(RoomDialogWorld::Text(list->ListType()->statusText), "Status: Finding Game Room ...");
    ZQGuid other;
    CreateGuid(&other);
    r.AnswerFromLan(other, "Attic Arena", 24131);
    EXPECT_NE(r.w.NoticeText(), "");
    // Read without another frame in between: the answer itself updates the status line.
    EXPECT_EQ(RoomDialogWorld::Text(list->ListType()->statusText), "Status: Idle");
    r.w.Key(13);
    list->OnKeyDown(27);
    r.w.Step();
}

// A member that cannot reach its room moves its connection manager to
// another port now and then: the answers to a query sent from the old one
// find nobody. The list asks again from the new port, and takes the answers
// for a window of their own, before the master server's box may come.
TEST_F(RoomList, AQueryLeftBehindOnAMovedPortIsAskedAgainFromTheNewOne)
{
    r.master.reset();
    list = r.OpenList();
    ASSERT_NE(list, nullptr);
    r.w.Step();
    EXPECT_EQ(r.lan.ReceiveAll().size(), 1u);
    // 20 frames of 100 ms make 2000 ms in which no second query may go out, since the port has not
    // changed.
    for (int frame = 0; frame < 20; ++frame)
        r.w.Step(100.0f);
    EXPECT_TRUE(r.lan.ReceiveAll().empty()) << "a port that stays is asked from once";

    const uint16_t before = r.packets.GetBoundPort();
    ASSERT_TRUE(StartOnLoopback(r.packets, 4));
    // If the new socket got the same port, the list would have no reason to ask again and the rest
    // would prove nothing.
    ASSERT_NE(r.packets.GetBoundPort(), before);
    r.w.Step(100.0f);
    EXPECT_EQ(r.lan.ReceiveAll().size(), 1u) << "asked again from the new port";
    // Past the first query's window, within the second's.
    for (int frame = 0; frame < 40; ++frame)
        r.w.Step(100.0f);
    // Since the first query 20 + 1 + 40 frames of 100 ms have passed, about 6100 ms, and the test
    // of answer sources shows 6000 ms to be too late. The second query is only about 4000 ms old,
    // so the answer can count only for that one.
    ZQGuid id;
    CreateGuid(&id);
    r.AnswerFromLan(id, "Garage Games", 24130);
    ASSERT_TRUE(r.FinishSearch(*list));
    EXPECT_EQ(list->rooms.size(), 1u);
    EXPECT_EQ(r.w.NoticeText(), "") << "no master server box over the room found";
    // One move of the port leads to one repeated query and no more.
    EXPECT_TRUE(r.lan.ReceiveAll().empty());
    r.w.Save(kTest, "lan-room-after-port-move");
}
