// The lobby screen's lists and chat over the pack's scene: the rebuilds that
// keep their selections by id, the player filters, the chat targets with
// the auto-join, the chat lines with their colours and sound, game chat and
// sending.
#include <gtest/gtest.h>

#include "lobby/room/KLVLobby.h"
#include "online/LobbyListLines.h"
#include "support/LobbySceneWorld.h"

namespace {

// The two values of lobby.chatState the tests set and expect. kChatNone means in no chat room and
// is where each test starts; kChatIn goes with the room's id in the state's int 1, as
// EnterChatRoom sets it.
constexpr int32_t kChatNone = 100, kChatIn = 104;
constexpr const char* kNewMessageSound = "resources\\sounds\\chatmessage.wav";

// A world of its own for each test, with ANN seated first as this program's own player. Most tests
// seat the others and host games before Open, so that the first lists hold them; whatever comes
// after Open tests how the scene takes a change.
class LobbyLists : public testing::Test, public LobbySceneWorld {
protected:
    // Chat starts in no room, so a later kChatIn comes either from EnterChatRoom or from the scene
    // joining by itself.
    void SetUp() override
    {
        ann = Seat("ANN", ZQLobbyCallback::kOwnClient);
        lobby.chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    }

    // Null when the index has no element or one that is not a list box. Data, Selected and
    // SelectedData turn that into an empty vector, -2 and -1.
    ZQEntity2DGUIListBox* List(int32_t index) const { return dynamic_cast<ZQEntity2DGUIListBox*>(Element(index)); }
    // The names of a list's lines: the text after the glyph columns.
    std::vector<std::string> Names(int32_t index, size_t columns) const
    {
        // One more character than the glyph columns is cut, for the space after them: "     DEN"
        // with 4 columns loses 5 characters and leaves "DEN". A line too short for that is kept
        // whole, so that a comparison shows it as it is.
        std::vector<std::string> names;
        for (const std::string& line : Lines(index))
            names.push_back(line.size() > columns + 1 ? line.substr(columns + 1) : line);
        return names;
    }
    // What the lines carry: a player's id on the players list, a game's id on the games list, but
    // on the chat list an index into scene->chatTargets.
    std::vector<intptr_t> Data(int32_t index) const
    {
        std::vector<intptr_t> data;
        if (const ZQEntity2DGUIListBox* list = List(index))
            for (const ListItem& item : list->Model().Items())
                data.push_back(item.userData);
        return data;
    }
    // -2 stands for a missing list, so that it cannot pass for a line number.
    int32_t Selected(int32_t index) const
    {
        const ZQEntity2DGUIListBox* list = List(index);
        return list ? list->Model().selected : -2;
    }
    // -1 both for a missing list and for a list with no selection.
    intptr_t SelectedData(int32_t index) const
    {
        const ZQEntity2DGUIListBox* list = List(index);
        const ListItem* item = list ? list->Model().Selected() : nullptr;
        return item ? item->userData : -1;
    }
    // A click on a ChatList line, as the chat tab takes it.
    void PickChatLine(int32_t line)
    {
        // The number counts the lines shown, not the entries of chatTargets: a game's room has an
        // entry but no line.
        List(KLVLS_ChatList)->SetIntProperty(GuiProp_ListSelection, line);
        scene->AutoJoinChatRoom();
    }
    // Sets only this program's chat state. It does not make ANN a member of the room; a test that
    // needs that names her in AddChatRoom as well.
    void EnterChatRoom(int32_t id)
    {
        lobby.chatState.SetState(kChatIn, 0.0f, nullptr, nullptr);
        lobby.chatState.SetInt(1, id);
    }
    int32_t OpenDialogId() const
    {
        const ZQEntityDialogBox* top = scene->GetTopDialog();
        return top ? top->GetDialogId() : -1;
    }
    ChatRoom* PublicRoom()
    {
        ChatRoom* chat = AddChatRoom(ChatRoom::kPublicRoom, "PUBLIC");
        chat->permanent = 1;
        return chat;
    }
    // Frees a game the room let go of.
    static void Drop(std::unique_ptr<ZQLobbyGame> game)
    {
        // Cleanup has to run while the game still exists: the parameter owns it, and it is freed
        // once this call is done. The caller's pointers to the game dangle from then on, so tests
        // copy the ids they need beforehand.
        if (auto* klv = dynamic_cast<KLVGameInstance*>(game.get()))
            klv->Cleanup();
    }

    KLVPlayer* ann = nullptr;
};

// ---- Players ----------------------------------------------------------------------

TEST_F(LobbyLists, EachFilterListsItsPlayersAndNeverTheDeleted)
{
    // BOB is plainly online and CID an offline friend. DEE and EVE would pass filters too, DEE as
    // online, EVE as online and a friend, so only their deletion flags keep them out.
    KLVPlayer* bob = Seat("BOB", 1);
    KLVPlayer* cid = Seat("CID", 2, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kFriend);
    cid->status = 0;
    KLVPlayer* dee = Seat("DEE", 3);
    dee->status |= ZQLobbyPlayer::kDeletedByOwner;
    KLVPlayer* eve = Seat("EVE", 4);
    eve->status |= ZQLobbyPlayer::kDeletedByRoom;
    eve->permissions |= ZQLobbyPlayer::kFriend;
    // Ranks count from 0. The deleted get good ones on purpose: DEE's 1 and EVE's 2 would put them
    // between BOB at 0 and ANN at 9 if the top ten ignored the deletion flags.
    const std::pair<KLVPlayer*, int32_t> ranks[] = {{ann, 9}, {bob, 0}, {cid, 10}, {dee, 1}, {eve, 2}};
    for (const auto& [player, rank] : ranks)
        player->rank = rank;
    Open();
    scene->SelectTab(LobbyTab_Players);

    // The order of the names is checked too: the top ten goes by rank, so BOB (0) comes before ANN
    // (9), the other way round from the online list.
    struct Case {
        int32_t filter;
        std::vector<std::string> names;
    } cases[] = {
        {LobbyPlayerFilter_Online, {"ANN", "BOB"}},
        {LobbyPlayerFilter_Friends, {"ANN", "CID"}},
        // Rank 9 is the tenth place and listed; rank 10, the eleventh, not.
        {LobbyPlayerFilter_TopTen, {"BOB", "ANN"}},
    };
    for (const Case& c : cases) {
        scene->SetPlayerFilter(c.filter);
        scene->RefreshPlayerList();
        EXPECT_EQ(Names(KLVLS_PlayerList, 6), c.names) << "filter " << c.filter;
    }
    // The rebuild selected BOB, its first line, and a selected player stays listed whatever the filter:
    // ANN is selected before the ranks go.
    scene->ShowFoundPlayer(ann->id);
    // A rank of -1 is less than ten, so a check of the upper bound alone would list CID. BOB's 20
    // is past the tenth place, and only ANN with rank 9 is left.
    cid->rank = -1;
    bob->rank = 20;
    scene->RefreshPlayerList();
    EXPECT_EQ(Names(KLVLS_PlayerList, 6), (std::vector<std::string>{"ANN"})) << "no rank is no place";
}

// The login makes one's own record a friend of itself: its rows show no
// friend mark, another friend's do.
TEST_F(LobbyLists, OnesOwnRowCarriesNoFriendMark)
{
    ann->permissions |= ZQLobbyPlayer::kFriend;
    Seat("BOB", 1, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kFriend);
    Open();
    scene->SelectTab(LobbyTab_Players);
    scene->RefreshPlayerList();
    const std::vector<std::string> rows = Lines(KLVLS_PlayerList);
    ASSERT_EQ(rows.size(), 2u);
    // Glyph codes lie above 127, where a plain char may be negative, so both sides are compared as
    // unsigned char.
    const unsigned char friendMark = LobbyLines::kFriend;
    // The comparison works both ways: BOB's row must have the mark in column 4, and the other row,
    // ANN's, must not.
    for (const std::string& row : rows)
        EXPECT_EQ(static_cast<unsigned char>(row[4]) == friendMark, row.find("BOB") != std::string::npos) << row;
    scene->SelectTab(LobbyTab_Chat);
    // The chat list has its friend mark in column 2, not 4. ANN need not be listed here at all;
    // the check only rules out a marked row of hers.
    for (const std::string& row : Lines(KLVLS_ChatList)) {
        if (row.find("ANN") != std::string::npos) {
            EXPECT_NE(static_cast<unsigned char>(row[2]), friendMark) << row;
        }
    }
}

TEST_F(LobbyLists, ASelectedPlayerOutsideTheFilterIsListedLastAndStaysSelected)
{
    KLVPlayer* bob = Seat("BOB", 1);
    KLVPlayer* cid = Seat("CID", 2);
    ann->rank = 0;
    bob->rank = 1;
    // Rank 10 is the first one outside the top ten, so CID is listed only for being selected: at
    // index 2, after ranks 0 and 1.
    cid->rank = 10;
    Open();
    scene->SelectTab(LobbyTab_Players);
    scene->SetPlayerFilter(LobbyPlayerFilter_TopTen);
    scene->selectedPlayerId = cid->id;
    scene->RefreshPlayerList();
    EXPECT_EQ(Names(KLVLS_PlayerList, 6), (std::vector<std::string>{"ANN", "BOB", "CID"}));
    EXPECT_EQ(Data(KLVLS_PlayerList), (std::vector<intptr_t>{ann->id, bob->id, cid->id}));
    EXPECT_EQ(Selected(KLVLS_PlayerList), 2);
    EXPECT_EQ(scene->selectedPlayerId, cid->id);
    EXPECT_EQ(lobby.selectedPlayer, cid) << "the lobby service sees the same selection";
}

TEST_F(LobbyLists, APlayerTheLobbyServiceLooksUpBecomesTheSelection)
{
    KLVPlayer* bob = Seat("BOB", 1);
    Seat("CID", 2);
    Open();
    scene->SelectTab(LobbyTab_Players);
    // BOB must not be selected yet, or the checks below would pass without the lookup doing
    // anything.
    ASSERT_NE(SelectedData(KLVLS_PlayerList), bob->id);
    // The answer repeats the status and counter BOB's record already has; what is tested is that
    // the scene and the lobby service both move their selection to him.
    lobby.OnFindPlayerResult(bob->id, bob->status, bob->updateCounter);
    EXPECT_EQ(scene->selectedPlayerId, bob->id);
    EXPECT_EQ(SelectedData(KLVLS_PlayerList), bob->id);
    EXPECT_EQ(lobby.selectedPlayer, bob);
}

TEST_F(LobbyLists, EveryRebuildKeepsItsSelectionByIdWhileTheRoomsListsChange)
{
    KLVPlayer* zed = Seat("ZED", 1);
    KLVPlayer* bob = Seat("BOB", 2);
    KLVGameInstance* first = Host(zed);
    KLVGameInstance* second = Host(bob);
    AddChatRoom(5, "LOUNGE", {zed});
    Open();

    scene->SelectTab(LobbyTab_Players);
    scene->selectedPlayerId = zed->id;
    scene->RefreshPlayerList();
    // Two more players arrive while ZED is selected. The checks look at the id on the selected
    // line and at the name shown there, so a selection kept by line number fails once ZED's line
    // has moved.
    Seat("ABE", 3);
    Seat("CAT", 4);
    scene->RefreshPlayerList();
    EXPECT_EQ(SelectedData(KLVLS_PlayerList), zed->id);
    EXPECT_EQ(Names(KLVLS_PlayerList, 6)[size_t(Selected(KLVLS_PlayerList))], "ZED");

    scene->SelectTab(LobbyTab_Games);
    scene->selectedGameId = first->gameId;
    scene->RefreshGameList();
    // DAN's game goes to the top and pushes the others down a line, yet the selection has to stay
    // with ZED's game. Host numbers games in sequence, which is why the new one is expected at
    // second->gameId + 1.
    Host(Seat("DAN", 5));
    scene->RefreshGameList();
    EXPECT_EQ(Data(KLVLS_GamesList).size(), 3u);
    EXPECT_EQ(Data(KLVLS_GamesList).front(), second->gameId + 1) << "the newest waiting game first";
    EXPECT_EQ(SelectedData(KLVLS_GamesList), first->gameId);
    EXPECT_EQ(scene->selectedGameId, first->gameId);
    EXPECT_EQ(scene->SelectedGame(), first);

    scene->SelectTab(LobbyTab_Chat);
    scene->SelectChatTarget(ChatTarget::kChatRoom, 5);
    // Chat lines carry indexes that a rebuild may change, so the selection is held as a kind and
    // an id. Room 3 arrives after room 5 was selected, and the selected line must still read
    // LOUNGE.
    AddChatRoom(3, "ATTIC");
    scene->RefreshChatRoomList();
    ASSERT_TRUE(scene->chatSelection);
    EXPECT_EQ(*scene->chatSelection, (ChatTarget{ChatTarget::kChatRoom, 5}));
    EXPECT_EQ(Lines(KLVLS_ChatList)[size_t(Selected(KLVLS_ChatList))], "     LOUNGE");
}

TEST_F(LobbyLists, AGameTheRoomDeletesIsNoLongerTheSelection)
{
    KLVPlayer* bob = Seat("BOB", 1);
    KLVPlayer* cid = Seat("CID", 2);
    KLVGameInstance* kept = Host(bob);
    KLVGameInstance* doomed = Host(cid);
    // Copied now, because Drop frees the games and their ids could not be read through the
    // pointers afterwards.
    const int32_t keptId = kept->gameId, doomedId = doomed->gameId;
    Open();
    scene->SelectTab(LobbyTab_Games);
    scene->selectedGameId = doomedId;
    scene->RefreshGameList();
    ASSERT_EQ(SelectedData(KLVLS_GamesList), doomedId);

    // No refresh is called here: the removal itself has to rebuild the list and move the selection
    // to the game that is left.
    Drop(room.RemoveGame(doomedId));
    EXPECT_EQ(Data(KLVLS_GamesList), (std::vector<intptr_t>{keptId})) << "the list is rebuilt at once";
    EXPECT_NE(scene->selectedGameId, doomedId);
    EXPECT_EQ(scene->SelectedGame(), kept);

    // Set outright, so that the second removal surely hits the selected game. With no game left
    // the selection becomes -1, and both lookups give null.
    scene->selectedGameId = keptId;
    Drop(room.RemoveGame(keptId));
    EXPECT_TRUE(Data(KLVLS_GamesList).empty());
    EXPECT_EQ(scene->selectedGameId, -1);
    EXPECT_EQ(scene->SelectedGame(), nullptr);
    EXPECT_EQ(scene->OnlineGame(), nullptr);
}

TEST_F(LobbyLists, GameLinesNameBothPlayersWithTheHostsConnection)
{
    KLVPlayer* bob = Seat("BOB", 1);
    KLVPlayer* cid = Seat("CID", 2);
    bob->ping = 151;
    KLVGameInstance* game = Host(bob);
    game->privateGame = 1;
    game->maxSpectators = 0;
    Open();
    scene->SelectTab(LobbyTab_Games);
    ASSERT_EQ(Lines(KLVLS_GamesList).size(), 1u);
    EXPECT_EQ(Lines(KLVLS_GamesList)[0], "\xCA\xD5\xE4  BOB vs ?");
    // The opponent's id alone is enough for the line to name CID; with none set it shows "?".
    // Between the two expected lines the first and fourth glyph columns change, while the second
    // and third stay, as do the ping and the private flag.
    game->opponentPlayerId = int32_t(cid->id);
    game->state = ZQLobbyGame::kPlaying;
    game->maxSpectators = 2;
    scene->RefreshGameList();
    EXPECT_EQ(Lines(KLVLS_GamesList)[0], "\xC9\xD5\xE4\xD1 BOB vs CID");
}

// ---- Chat targets and the chat tab ------------------------------------------------

TEST_F(LobbyLists, TheChatListOffersRoomsThenReachablePlayersButNeverAGameRoom)
{
    KLVPlayer* bob = Seat("BOB", 1, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kFriend);
    KLVPlayer* cid = Seat("CID", 2);
    // CID is online but in a game and DEE is offline, so neither can be reached by chat and BOB is
    // the one player offered.
    cid->status |= ZQLobbyPlayer::kInGame;
    Seat("DEE", 3)->status = 0;
    PublicRoom();
    AddChatRoom(6, "BOB VS. CID", {bob, cid})->gameRoom = 1;
    AddChatRoom(7, "DEN", {bob})->owner = int32_t(bob->id);
    Open();
    scene->SelectTab(LobbyTab_Chat);
    EXPECT_EQ(Lines(KLVLS_ChatList),
              (std::vector<std::string>{"     PUBLIC", "     DEN", "  \xD3\xD9 BOB"}));
    // Four entries, PUBLIC, DEN, the game's room and BOB, against three lines. A line's number is
    // therefore no index into chatTargets, and its userData has to be used, as the loop below
    // does.
    EXPECT_EQ(scene->chatTargets.size(), 4u) << "the game's room is a target all the same";
    EXPECT_NE(scene->FindChatTarget(ChatTarget::kChatRoom, 6), nullptr);
    const auto& items = List(KLVLS_ChatList)->Model().Items();
    EXPECT_EQ(items[0].colour, ZQColour::FromRGBA(0, 255, 0)) << "public";
    EXPECT_EQ(items[1].colour, ZQColour::FromRGBA(255, 255, 0)) << "private";
    EXPECT_EQ(items[2].colour, ZQColour::FromRGBA(255, 255, 255)) << "player";
    // Each line carries its entry's index.
    for (size_t i = 0; i < items.size(); ++i) {
        const ChatTarget& entry = scene->chatTargets[size_t(items[i].userData)];
        EXPECT_EQ(entry.kind, i < 2 ? ChatTarget::kChatRoom : ChatTarget::kPlayer) << i;
    }
}

TEST_F(LobbyLists, SelectingThePublicRoomJoinsItAndLeavingItAsksNothing)
{
    KLVPlayer* bob = Seat("BOB", 1);
    ChatRoom* lounge = PublicRoom();
    AddChatRoom(7, "DEN", {bob})->owner = int32_t(bob->id);
    Open();
    // Opening the tab is all it takes: the rebuilt list selects its first line, the public room,
    // and the scene joins it. The test never calls EnterChatRoom, so kChatIn and the two notices
    // come from that join.
    scene->SelectTab(LobbyTab_Chat);
    EXPECT_EQ(lobby.chatState.GetState(), kChatIn) << "the public room is selected first and joined";
    EXPECT_TRUE(lounge->IsMember(ann));
    EXPECT_EQ(Lines(KLVLS_ChatHistoryList),
              (std::vector<std::string>{"ANN is attempting to auto-join chatroom: PUBLIC",
                                        "ANN has entered chatroom: PUBLIC"}))
        << "each notice fits the history's width in one line";
    EXPECT_TRUE(Shown(KLVLS_ChatLeaveBtn));
    EXPECT_TRUE(Element(KLVLS_ChatLeaveBtn)->IsDisabled()) << "the public room is not left by the button";
    EXPECT_FALSE(Shown(KLVLS_ChatJoinBtn));
    EXPECT_EQ(Names(KLVLS_ChatRoomPlayerList, 2), (std::vector<std::string>{"ANN"}));

    PickChatLine(1);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    EXPECT_EQ(lobby.chatState.GetState(), kChatNone);
    EXPECT_FALSE(lounge->IsMember(ann));
    // The scene remembers the last pick as kind and id; the next pick goes by it when deciding
    // whether a room is being left.
    EXPECT_EQ(scene->lastChatSelectionKind, ChatTarget::kChatRoom);
    EXPECT_EQ(scene->lastChatSelectionId, 7);
    EXPECT_TRUE(Shown(KLVLS_ChatJoinBtn)) << "a private room is asked to join";
    EXPECT_FALSE(Element(KLVLS_ChatJoinBtn)->IsDisabled());
    EXPECT_FALSE(Shown(KLVLS_ChatLeaveBtn));
    EXPECT_EQ(Names(KLVLS_ChatRoomPlayerList, 2), (std::vector<std::string>{"BOB"}));
    EXPECT_EQ(Lines(KLVLS_ChatRoomPlayerList)[0].substr(0, 2), "\x20\xDB") << "its owner";
}

TEST_F(LobbyLists, LeavingAnyOtherRoomAsksFirstAndARoomOnlyLookedAtIsNotLeft)
{
    KLVPlayer* bob = Seat("BOB", 1);
    PublicRoom();
    // ANN is made a member here and the state is set by EnterChatRoom below; together they put her
    // in room 7. The list's lines are then PUBLIC, DEN and BOB, numbered 0 to 2.
    ChatRoom* den = AddChatRoom(7, "DEN", {bob, ann});
    den->owner = int32_t(bob->id);
    EnterChatRoom(7);
    Open();
    scene->SelectTab(LobbyTab_Chat);
    PickChatLine(1);
    ASSERT_EQ(scene->lastChatSelectionId, 7);

    // Moving from the active room to BOB only opens the question. Until it is answered the state,
    // the membership and the remembered selection all stay with room 7.
    PickChatLine(2);
    EXPECT_EQ(OpenDialogId(), LobbyDialog_LeaveChatRoom);
    EXPECT_EQ(lobby.chatState.GetState(), kChatIn) << "nothing happens before the answer";
    EXPECT_EQ(scene->lastChatSelectionId, 7);
    EXPECT_TRUE(den->IsMember(ann));

    // In room 7, the public room was only looked at: moving on from it
    // leaves nothing.
    scene->CloseAllDialogs(3);
    // Set by hand so that the remembered pick and the active room differ. The same click on BOB
    // now opens no dialog, because the pick being left is not the room ANN is in.
    scene->lastChatSelectionKind = ChatTarget::kChatRoom;
    scene->lastChatSelectionId = ChatRoom::kPublicRoom;
    PickChatLine(2);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    EXPECT_EQ(lobby.chatState.GetState(), kChatIn);
    EXPECT_TRUE(den->IsMember(ann));
    EXPECT_EQ(scene->lastChatSelectionKind, ChatTarget::kPlayer);
    EXPECT_EQ(scene->lastChatSelectionId, int32_t(bob->id));
}

TEST_F(LobbyLists, SelectChatTargetFindsARoomTheListHasNotSeenYet)
{
    Open();
    scene->SelectTab(LobbyTab_Chat);
    // With no rooms and no other players the list is empty, so there is neither a selection nor
    // anybody to write to.
    EXPECT_FALSE(scene->chatSelection);
    EXPECT_EQ(Text(KLVLS_ChatToTxt), "Nobody");
    // Added after the list was built and with no refresh, so SelectChatTarget has to find the room
    // itself. The line break in the name must be gone from the label, which has one line.
    AddChatRoom(9, "NEW\r\nROOM", {ann});
    EnterChatRoom(9);
    scene->SelectChatTarget(ChatTarget::kChatRoom, 9);
    ASSERT_TRUE(scene->chatTarget);
    EXPECT_EQ(*scene->chatTarget, (ChatTarget{ChatTarget::kChatRoom, 9}));
    EXPECT_EQ(Text(KLVLS_ChatToTxt), "NEWROOM (Chat Room)");
    EXPECT_FALSE(Element(KLVLS_ChatSendBtn)->IsDisabled());
    EXPECT_TRUE(Element(KLVLS_ChatLeaveBtn)->IsVisible());
    EXPECT_FALSE(Element(KLVLS_ChatLeaveBtn)->IsDisabled());
}

TEST_F(LobbyLists, TheRoomRemovingTheActiveChatRoomLeavesItAndRebuildsTheList)
{
    KLVPlayer* bob = Seat("BOB", 1);
    AddChatRoom(7, "DEN", {bob, ann})->owner = int32_t(bob->id);
    EnterChatRoom(7);
    // EnterChatRoom leaves the status alone, so the flag is set here; otherwise its clearing by
    // the removal could not be seen.
    ann->status |= ZQLobbyPlayer::kInChatRoom;
    Open();
    scene->SelectTab(LobbyTab_Chat);
    PickChatLine(0);
    ASSERT_EQ(Lines(KLVLS_ChatList).front(), "     DEN");

    // The removal alone must reset the state, clear the flag and rebuild the list. DEN was the
    // selected line, so selection and target pass to BOB, the one line left.
    room.RemoveChatRoom(7);
    EXPECT_EQ(lobby.chatState.GetState(), kChatNone);
    EXPECT_FALSE(ann->status & ZQLobbyPlayer::kInChatRoom);
    EXPECT_EQ(Names(KLVLS_ChatList, 4), (std::vector<std::string>{"BOB"}));
    ASSERT_TRUE(scene->chatSelection);
    EXPECT_EQ(scene->chatSelection->kind, ChatTarget::kPlayer);
    EXPECT_EQ(Text(KLVLS_ChatToTxt), "BOB");
}

// ---- Chat lines -------------------------------------------------------------------

TEST_F(LobbyLists, ChatLinesAreShownCleanedOfForgedBreaksAndMarks)
{
    KLVPlayer* eve = Seat("EVE\r\nAdmin ZED", 1);
    Open();
    scene->SelectTab(LobbyTab_Chat);
    // If breaks got through, one message could show a second header line in somebody else's name.
    // The breaks and \xC8 are dropped while \xF3 stays, so not every byte above 127 is removed.
    scene->ShowChatMessage(eve->id, "hi\r\nAdmin ZED says:\r\n\xC8obey\xF3", "", LobbyLines::kPrivateText);
    // No player has the id 4242, so the name sent along is shown instead, cleaned in the same way:
    // "GH\nOST\xD4" becomes "GHOST".
    scene->ShowChatMessage(4242, "boo", "GH\nOST\xD4", LobbyLines::kPrivateText);
    // The literal is split because D and E are hex digits: joined up, \xCADE would be read as one
    // escape. A room event has no header line, so the three calls give 2 + 2 + 1 = 5 lines and the
    // last index is 4.
    scene->ShowChatMessage(0, "ANN has entered chatroom: \xCA" "DEN", "", LobbyLines::kRoomEvent);
    EXPECT_EQ(Lines(KLVLS_ChatHistoryList),
              (std::vector<std::string>{"EVEAdmin ZED says to you:", "hiAdmin ZED says:obey\xF3",
                                        "GHOST says to you:", "boo", "ANN has entered chatroom: DEN"}));
    EXPECT_EQ(Selected(KLVLS_ChatHistoryList), 4) << "the list follows the last line";
}

TEST_F(LobbyLists, ChatLineColoursComeFromTheColourTable)
{
    KLVPlayer* bob = Seat("BOB", 1);
    KLVPlayer* cid = Seat("CID", 2);
    KLVPlayer* zed = Seat("ZED", 3, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kAdministrator);
    KLVPlayer* dan = Seat("DAN", 4);
    AddChatRoom(7, "DEN", {ann, bob, cid, zed});
    EnterChatRoom(7);
    Open();
    // A reference into the scene's own table, so that the change of count further down reaches the
    // scene.
    LobbyTextColours& colours = scene->LobbyType()->colours;
    ASSERT_GE(colours.count, 12) << "the pack's table has member colours";
    const auto entry = [&](int32_t i) { return colours.entries[size_t(i)]; };
    // Entry 0 is the default, 1 is for room events and 2 for administrators; the rest go to
    // members by their place in the room. In DEN ANN is 0, BOB 1 and CID 2, so with 12 entries (9
    // for members) BOB gets entry 4 and CID entry 5. DAN is not in the room and gets the default.
    const int32_t members = colours.count - 3;

    struct Case {
        uint32_t sender;
        int32_t kind;
        ZQColour colour;
    } cases[] = {
        {bob->id, LobbyLines::kRoomText, entry(3 + 1 % members)},
        {cid->id, LobbyLines::kRoomText, entry(3 + 2 % members)},
        {zed->id, LobbyLines::kRoomText, entry(2)},
        {dan->id, LobbyLines::kRoomText, entry(0)},
        {bob->id, LobbyLines::kPrivateText, entry(0)},
        {zed->id, LobbyLines::kPrivateText, entry(2)},
        {0, LobbyLines::kRoomEvent, entry(1)},
    };
    // The last line is the message's text, as a header naming the sender comes before it.
    for (const Case& c : cases) {
        scene->ShowChatMessage(c.sender, "x", "", c.kind);
        EXPECT_EQ(List(KLVLS_ChatHistoryList)->Model().Items().back().colour, c.colour)
            << "sender " << c.sender << " kind " << c.kind;
    }

    // With the three default colours every member's text is white.
    colours.count = 3;
    // A count of 3 leaves no member colours, and a remainder by zero must not be taken; the text
    // falls back to white.
    for (KLVPlayer* sender : {bob, cid}) {
        scene->ShowChatMessage(sender->id, "x", "", LobbyLines::kRoomText);
        EXPECT_EQ(List(KLVLS_ChatHistoryList)->Model().Items().back().colour, ZQColour::FromRGBA(255, 255, 255));
    }
}

TEST_F(LobbyLists, MessagesFromOthersMarkChatNewAwayFromTheChatTabAndRingAtMostEveryQuarterSecond)
{
    KLVPlayer* bob = Seat("BOB", 1);
    Open();
    scene->SelectTab(LobbyTab_Players);
    scene->ShowChatMessage(ann->id, "mine", "", LobbyLines::kPrivateText);
    EXPECT_EQ(scene->chatNew, 0);
    EXPECT_EQ(PlaysOf(kNewMessageSound), 0) << "one's own line rings nothing";

    scene->ShowChatMessage(bob->id, "one", "", LobbyLines::kPrivateText);
    EXPECT_EQ(scene->chatNew, 1);
    EXPECT_EQ(PlaysOf(kNewMessageSound), 1);
    // The quarter second runs from the last ring, not the last message: "two" at 249 ms is silent,
    // and "three" rings at 250 ms although it comes only 1 ms after "two".
    game.gameTime += 249;
    scene->ShowChatMessage(bob->id, "two", "", LobbyLines::kPrivateText);
    EXPECT_EQ(PlaysOf(kNewMessageSound), 1);
    game.gameTime += 1;
    scene->ShowChatMessage(bob->id, "three", "", LobbyLines::kPrivateText);
    EXPECT_EQ(PlaysOf(kNewMessageSound), 2);
    // A full second passes, so the time limit cannot be what keeps the notice silent.
    game.gameTime += 1000;
    scene->ShowChatMessage(0, "BOB has left chatroom: DEN", "", LobbyLines::kRoomEvent);
    EXPECT_EQ(PlaysOf(kNewMessageSound), 2) << "notices ring nothing";

    scene->SelectTab(LobbyTab_Chat);
    EXPECT_EQ(scene->chatNew, 0);
    // The sound does not depend on the tab: this message rings for the third time though chatNew
    // stays 0. The second added above still counts, since the notice did not ring.
    scene->ShowChatMessage(bob->id, "four", "", LobbyLines::kPrivateText);
    EXPECT_EQ(scene->chatNew, 0) << "the chat tab shows it already";
    EXPECT_EQ(PlaysOf(kNewMessageSound), 3);
}

// ---- Sending ----------------------------------------------------------------------

TEST_F(LobbyLists, TypedTextGoesToThePlayerOrToTheRoomOneIsIn)
{
    KLVPlayer* bob = Seat("BOB", 1);
    ChatRoom* den = AddChatRoom(7, "DEN", {ann, bob});
    den->owner = int32_t(ann->id);
    Open();
    scene->SelectTab(LobbyTab_Chat);

    scene->SelectChatTarget(ChatTarget::kPlayer, int32_t(bob->id));
    scene->chatText = "hello";
    EXPECT_TRUE(scene->SendChatText(false, LobbyLines::kRoomText));
    EXPECT_EQ(lobby.Of(LobbyMsg::Chat).size(), 1u);
    EXPECT_EQ(scene->chatText, "") << "the field is emptied";
    EXPECT_EQ(Lines(KLVLS_ChatHistoryList), (std::vector<std::string>{"ANN says:", "hello"}));

    // ANN is a member of DEN, but her chat state is still kChatNone, and that is what refuses the
    // send. The typed text must survive the refusal.
    scene->SelectChatTarget(ChatTarget::kChatRoom, 7);
    scene->chatText = "all";
    EXPECT_FALSE(scene->SendChatText(false, LobbyLines::kRoomText)) << "Enter sends to a room only from inside";
    EXPECT_EQ(scene->chatText, "all");
    EnterChatRoom(7);
    EXPECT_TRUE(scene->SendChatText(false, LobbyLines::kRoomText));
    // The room has two members and the sender gets no copy, so one message goes out.
    EXPECT_EQ(lobby.Of(LobbyMsg::ChatRoomText).size(), 1u) << "relayed to the other member";
    EXPECT_EQ(Lines(KLVLS_ChatHistoryList).back(), "all");
    EXPECT_EQ(Lines(KLVLS_ChatHistoryList)[2], "ANN says to chat room:");

    // Relies on the send before having emptied the field.
    EXPECT_FALSE(scene->SendChatText(true, LobbyLines::kRoomText)) << "nothing typed";
    scene->chatTarget.reset();
    scene->chatText = "lost";
    EXPECT_FALSE(scene->SendChatText(true, LobbyLines::kRoomText)) << "nobody to send to";
}

// ---- Game chat --------------------------------------------------------------------

class GameChat : public LobbyLists {
protected:
    void SetUp() override
    {
        // Must come before the rest: it seats ANN and resets the chat state, and Open below needs
        // both done.
        LobbyLists::SetUp();
        bob = Seat("BOB", 1);
        cid = Seat("CID", 2);
        played = Host(bob);
        played->opponentPlayerId = int32_t(cid->id);
        played->opponentPlayer = cid;
        played->state = ZQLobbyGame::kPlaying;
        Open();
        scene->SelectTab(LobbyTab_Games);
        scene->selectedGameId = played->gameId;
        // Set by hand, with no watch actually running, because JoinGameChatRoom opens game chat
        // only in this state.
        scene->spectateState = LobbySpectate_Watching;
    }
    ZQPoint At(int32_t index) const
    {
        const ZQEntity2DGUIElement* element = Element(index);
        return element ? ZQPoint{element->x, element->y} : ZQPoint{-1, -1};
    }

    KLVPlayer* bob = nullptr;
    KLVPlayer* cid = nullptr;
    KLVGameInstance* played = nullptr;
};

TEST_F(GameChat, TheGamesRoomIsTheTargetThoughTheChatListNeverShowsIt)
{
    played->chatRoomId = 6;
    ChatRoom* gameRoom = AddChatRoom(6, "BOB VS. CID", {bob, cid, ann});
    gameRoom->gameRoom = 1;
    scene->JoinGameChatRoom(true);
    EXPECT_EQ(scene->gameChatMode, 1);
    ASSERT_TRUE(scene->chatTarget);
    EXPECT_EQ(*scene->chatTarget, (ChatTarget{ChatTarget::kChatRoom, 6}));
    EXPECT_EQ(Text(KLVLS_ChatToTxt), "BOB VS. CID (Chat Room)");

    // A rebuild of the chat list keeps the game's room and the typing.
    scene->chatText = "gg";
    // The rebuilt list has no line for the game's room, so a target derived from the lines would
    // be lost; it has to be kept, together with the half-typed text.
    AddChatRoom(8, "ATTIC");
    scene->RefreshChatRoomList();
    for (const std::string& line : Lines(KLVLS_ChatList))
        EXPECT_EQ(line.find("BOB VS. CID"), std::string::npos);
    ASSERT_TRUE(scene->chatTarget);
    EXPECT_EQ(scene->chatTarget->id, 6);
    EXPECT_EQ(scene->chatText, "gg");

    // Passing true sends to the room although the chat state was never set to kChatIn; with false
    // such a send is refused. ANN is the third member, so two copies go out.
    EXPECT_TRUE(scene->SendChatText(true, LobbyLines::kPrivateText));
    EXPECT_EQ(lobby.Of(LobbyMsg::ChatRoomText).size(), 2u) << "to both players";
    EXPECT_EQ(Lines(KLVLS_ChatHistoryList), (std::vector<std::string>{"ANN says:", "gg"}))
        << "the echo is a private line";
}

TEST_F(GameChat, AGameRoomTheRoomDoesNotKnowIsMadeAndAGameWithoutOneIsRefused)
{
    played->chatRoomId = 11;
    // The scene makes its own record of room 11: owned by the host, with host, opponent and
    // watcher as members in that order, and marked neither as a game room nor as permanent.
    scene->JoinGameChatRoom(true);
    const ChatRoom* made = scene->FindChatRoom(11);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "BOB vs. CID");
    EXPECT_EQ(made->owner, int32_t(bob->id));
    EXPECT_EQ(made->gameRoom, 0);
    EXPECT_EQ(made->permanent, 0);
    EXPECT_EQ(made->members, (std::vector<ZQLobbyPlayer*>{bob, cid, ann}));
    EXPECT_EQ(scene->gameChatMode, 1);

    // Game chat is closed first, so that the 0 expected after the refusal is not mixed up with the
    // mode still on from before.
    scene->JoinGameChatRoom(false);
    played->chatRoomId = -1;
    scene->JoinGameChatRoom(true);
    EXPECT_EQ(scene->gameChatMode, 0);
    EXPECT_EQ(scene->GetOpenDialogCount(), 1u) << "the notice";

    scene->CloseAllDialogs(1);
    // A valid room again, so that the state, connecting and not yet watching, is the only reason
    // left to refuse.
    played->chatRoomId = 11;
    scene->spectateState = LobbySpectate_Connecting;
    scene->JoinGameChatRoom(true);
    EXPECT_EQ(scene->gameChatMode, 0) << "only while watching";
}

TEST_F(GameChat, TheChatMovesToTheGamesTabAndTheFullViewAndBack)
{
    played->chatRoomId = 6;
    AddChatRoom(6, "BOB VS. CID", {bob, cid, ann})->gameRoom = 1;
    // Where each element stands in game chat on the games tab, in the full view and at home on the
    // chat tab. The games tab places are the home ones moved 320 to the left, 331 to 11 for the
    // history; {-1, -1} means the full view's place is not checked.
    struct Case {
        int32_t element;
        ZQPoint games, full, home;
    } cases[] = {
        {KLVLS_ChatHistoryList, {11, 105}, {5, 190}, {331, 105}},
        {KLVLS_ChatToTxt, {64, 336}, {30, 445}, {384, 336}},
        {KLVLS_ChatMsgTxt, {64, 350}, {30, 456}, {384, 350}},
        {KLVLS_ChatSendBtn, {225, 388}, {-1, -1}, {545, 388}},
        {KLVLS_ChatPanel, {5, 80}, {-1, -1}, {325, 80}},
    };
    scene->JoinGameChatRoom(true);
    for (const Case& c : cases) {
        EXPECT_EQ(At(c.element).x, c.games.x) << kLobbyElementNames[c.element];
        EXPECT_EQ(At(c.element).y, c.games.y) << kLobbyElementNames[c.element];
        EXPECT_TRUE(Shown(c.element)) << kLobbyElementNames[c.element];
    }
    // Set directly instead of through SelectTab, so the move can only come from JoinGameChatRoom,
    // which here is called again with game chat already on.
    scene->currentTab = LobbyTab_FullView;
    scene->JoinGameChatRoom(true);
    for (const Case& c : cases) {
        if (c.full.x < 0)
            continue;
        EXPECT_EQ(At(c.element).x, c.full.x) << kLobbyElementNames[c.element];
        EXPECT_EQ(At(c.element).y, c.full.y) << kLobbyElementNames[c.element];
    }
    EXPECT_FALSE(Shown(KLVLS_ChatSendBtn));
    // Closing while the full view is still the current tab must bring each element home and hide
    // it, as the chat tab is not the one open.
    scene->JoinGameChatRoom(false);
    EXPECT_EQ(scene->gameChatMode, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(At(c.element).x, c.home.x) << kLobbyElementNames[c.element];
        EXPECT_EQ(At(c.element).y, c.home.y) << kLobbyElementNames[c.element];
        EXPECT_FALSE(Shown(c.element)) << "shown only on the chat tab: " << kLobbyElementNames[c.element];
    }
}

TEST_F(GameChat, TheRoomRemovingTheGamesActiveChatRoomClosesGameChat)
{
    played->chatRoomId = 6;
    AddChatRoom(6, "BOB VS. CID", {bob, cid, ann})->gameRoom = 1;
    // Makes room 6 the active one, so that its removal has to end both the chat state and the game
    // chat.
    EnterChatRoom(6);
    scene->JoinGameChatRoom(true);
    ASSERT_EQ(scene->gameChatMode, 1);
    room.RemoveChatRoom(6);
    EXPECT_EQ(scene->gameChatMode, 0);
    EXPECT_EQ(lobby.chatState.GetState(), kChatNone);
    EXPECT_FALSE(Shown(KLVLS_ChatHistoryList));
    EXPECT_EQ(At(KLVLS_ChatHistoryList).x, 331);
    // The target may be empty or have moved on to another entry; it only must not name the removed
    // room.
    EXPECT_FALSE(scene->chatTarget && scene->chatTarget->id == 6) << "the room is gone";
}

// ---- Frames -----------------------------------------------------------------------

TEST_F(LobbyLists, APopulatedRoomOnThePlayersGamesAndChatTabs)
{
    KLVPlayer* bob = Seat("BOB", 1, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kFriend);
    KLVPlayer* cid = Seat("CID", 2);
    KLVPlayer* zed = Seat("ZED", 3, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kAdministrator);
    KLVPlayer* moe = Seat("MOE", 4, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kMuted);
    KLVPlayer* lin = Seat("LIN", 5);
    Seat("OLD TIMER", 6)->status = 0;
    bob->ping = 40;
    cid->ping = 180;
    zed->ping = 400;
    // One game of each sort for the picture: waiting with room for spectators, playing, private
    // and ended.
    KLVGameInstance* waiting = Host(bob);
    waiting->maxSpectators = 4;
    KLVGameInstance* playing = Host(cid);
    playing->opponentPlayerId = int32_t(moe->id);
    playing->state = ZQLobbyGame::kPlaying;
    cid->status |= ZQLobbyPlayer::kInGame;
    moe->status |= ZQLobbyPlayer::kInGame;
    KLVGameInstance* secret = Host(zed);
    secret->privateGame = 1;
    KLVGameInstance* over = Host(lin);
    over->state = ZQLobbyGame::kEnded;
    ChatRoom* lounge = PublicRoom();
    lounge->AddMember(bob);
    lounge->AddMember(zed);
    lounge->AddMember(lin);
    AddChatRoom(7, "DEN", {lin})->owner = int32_t(lin->id);
    Open();

    scene->SelectTab(LobbyTab_Players);
    Step(3);
    Save("lobby-lists", "players");

    scene->SelectTab(LobbyTab_Games);
    Step(3);
    Save("lobby-lists", "games");

    scene->SelectTab(LobbyTab_Chat);
    scene->ShowChatMessage(bob->id, "Anyone up for a match? \xF0", "", LobbyLines::kRoomText);
    scene->ShowChatMessage(zed->id, "Welcome to the room, be nice.", "", LobbyLines::kRoomText);
    scene->ShowChatMessage(lin->id, "gg last night \xF5", "", LobbyLines::kRoomText);
    scene->ShowChatMessage(moe->id, "brb", "", LobbyLines::kPrivateText);
    scene->chatText = "sure, one round";
    // The text is put into the element as well as into the scene, so that the saved picture shows
    // it typed.
    scene->Element(KLVLS_ChatMsgTxt)->SetStringProperty(GuiProp_TextSet, scene->chatText);
    Step(3);
    Save("lobby-lists", "chat");
    EXPECT_EQ(lobby.chatState.GetState(), kChatIn);
    // ANN comes last because the auto-join on opening the tab adds her after the three members put
    // in above.
    EXPECT_EQ(Names(KLVLS_ChatRoomPlayerList, 2), (std::vector<std::string>{"BOB", "ZED", "LIN", "ANN"}));
}

}  // namespace
