// The lobby screen's dialog answers, keys, refresh limits and open-game search,
// against a room this program is a member of (its messages kept) or hosts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "board/model/Board.h"
#include "engine/core/ZQInputEvent.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityInputBox.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "online/KLVLobbyNewsLine.h"
#include "support/LobbySceneWorld.h"

namespace {

using Codes = std::vector<uint32_t>;
// Expected codes are put in the form that CodeOf reads back from a sent message, so the two can be
// compared directly. KLVLobbyMsg::kPlayerEdit is compared as it stands, without this step.
constexpr uint32_t Msg(uint32_t code) { return LobbyMsg::Type(code); }

// The members are public because the tables in the tests hold lambdas that reach them through a
// LobbyInput reference. A TEST_F body is a class derived from this one, and C++ refuses protected
// access through a reference to the base. gtest builds a new fixture for each test, so one test's
// changes to the room do not reach the next.
class LobbyInput : public testing::Test, public LobbySceneWorld {
public:
    // The id of the one board set the constructor registers. AddGame gives it to its games, and
    // kBoards + 1 serves as a set this program does not have.
    static constexpr int32_t kBoards = 500;

    // The order matters: players are seated and the room link is set up before the screen opens,
    // then one frame runs. Whatever the opening and that frame sent is thrown away at the end, so
    // a test starts with a logged-in member and empty records.
    LobbyInput()
    {
        me = Seat("ME", ZQLobbyCallback::kOwnClient);
        bob = Seat("BOB", 2);
        carol = Seat("CAROL", 3);
        dave = Seat("DAVE", 4);
        auto board = std::make_unique<Board>();
        board->id = uint32_t(kBoards);
        // Games made by AddGame name this set, so the open-game search can accept them. Without
        // the entry they would be skipped, like the game with kBoards + 1 in the search test.
        game.Registry().boardsets.push_back({kBoards, "set.tbs", std::move(board)});
        BeMember();
        // No stored room reopens behind a test that leaves the room, and the
        // news poll, which has tests of its own, waits its five minutes.
        GameSettings::Get().lastLobbyId.clear();
        Open();
        // Set after Open and before the first frame, so Step counts down from the full interval
        // instead of from whatever opening the screen left there.
        scene->newsPollCountdown = KLVEntityLobbyScene::kNewsPollMs;
        Step();
        // Several tests expect an empty sent list, and the F9 test compares the complete status
        // lines, so anything left from opening the screen would fail them.
        lobby.sent.clear();
        lobby.statusLines.clear();
    }

    // This program as a member of the room: what it asks goes out on the
    // server link, where the test reads it.
    void BeMember()
    {
        // Also called in the middle of tests to undo BeHost, so it sets the mode each time and
        // does not rely on the constructor's call.
        lobby.mode = ZQLobbyCallback::kClient;
        lobby.serverLink = KLVLobbyCallback::kRoomLink;
        lobby.connected.insert(KLVLobbyCallback::kRoomLink);
        // The room on the link answered the room query as the chosen one:
        // logins may go there.
        lobby.ConfirmRoom();
    }
    // Changes the mode alone. The server link and the connected set stay as BeMember left them, so
    // a later BeMember gives the member role back.
    void BeHost() { lobby.mode = ZQLobbyCallback::kServer; }

    // Codes come in sending order. Comparing the result with a Codes value therefore checks the
    // number and the order of the messages as well, and an empty value means that nothing was
    // sent.
    Codes SentCodes() const
    {
        Codes codes;
        for (const auto& s : lobby.sent)
            codes.push_back(CodeOf(s.bytes));
        return codes;
    }
    // The 32-bit words after the code of the last message sent.
    std::vector<uint32_t> LastWords(size_t count) const
    {
        // With nothing sent the result is an empty list, which fails the comparison in the test.
        // Calling back() on the empty container would be undefined behaviour.
        return lobby.sent.empty() ? std::vector<uint32_t>{} : Words(lobby.sent.back().bytes, count);
    }
    // The same of the first message with that code.
    std::vector<uint32_t> WordsOf(uint32_t code, size_t count) const
    {
        // Needed where an answer sends more than one message, as a yes to a join question does:
        // the last message may then be another one. If the code was not sent, the result is empty
        // and the comparison fails.
        for (const auto& s : lobby.sent)
            if (CodeOf(s.bytes) == code)
                return Words(s.bytes, count);
        return {};
    }
    // Reads big-endian words that follow the four-byte message code. A message too short for the
    // count gives fewer words, so a test sees a list of the wrong length and no byte past the end
    // is read.
    static std::vector<uint32_t> Words(const std::vector<uint8_t>& b, size_t count)
    {
        std::vector<uint32_t> words;
        // Word i ends at byte 8 + 4 * i. A 12-byte message has room for i = 0 (8) and i = 1 (12),
        // so it yields two words; a 10-byte one yields one.
        for (size_t i = 0; i < count && 8 + 4 * i <= b.size(); ++i) {
            const uint8_t* p = b.data() + 4 + 4 * i;
            // Each byte is widened to unsigned before the shift, since a byte of 128 or more
            // shifted by 24 as a signed int would reach the sign bit. The bytes 0, 0, 1, 2 give
            // 258.
            words.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
        return words;
    }

    // The defaults describe a public game for six spectators on the registered boards. Tests that
    // look at one property change that property and leave the rest joinable.
    KLVGameInstance* AddGame(KLVPlayer* host, uint8_t isPrivate = 0, int32_t spectators = 6)
    {
        KLVGameInstance* made = Host(host);
        made->privateGame = isPrivate;
        made->maxSpectators = spectators;
        made->boardsetId = kBoards;
        return made;
    }

    // Hands the answer straight to OnDialogClosed without opening the dialog on the screen. Any
    // dialog found open afterwards was therefore opened by the answer itself. A box passed in
    // keeps its contents, such as typed text or a password, but gets its id and result
    // overwritten; answers that need nothing beyond those two can use the plain box.
    bool Close(int32_t id, int32_t result, ZQEntityDialogBox* dialog = nullptr)
    {
        ZQEntityDialogBox plain(nullptr);
        ZQEntityDialogBox* closing = dialog ? dialog : &plain;
        closing->dialogId = id;
        closing->result = result;
        return scene->OnDialogClosed(closing);
    }
    std::unique_ptr<ZQEntityInputBox> InputBox(const std::string& text)
    {
        auto box = world.Create<ZQEntityInputBox>("ZQInputBox", "inputbox", ZQKindInputBox);
        if (box)
            box->inputText = text;
        return box;
    }
    // The create-player box with the player and a typed password.
    std::unique_ptr<ZQEntityDialogScene> CreateBox(ZQLobbyPlayer* player, const std::string& password)
    {
        // The player and password belong to the scene inside the dialog, not to the dialog, so the
        // inner scene is looked up and filled. If it is missing or of another type, the box comes
        // back without them.
        auto box = CreateCentredDialog(KLVEntityLobbyScene::kCreatePlayerBox);
        auto* inner = box ? dynamic_cast<ZQEntityCreatePlayerScene*>(box->GetScene()) : nullptr;
        if (inner) {
            inner->player = player;
            inner->password = password;
        }
        return box;
    }
    ZQLobbyPlayer* NewPlayer(const std::string& name)
    {
        // The scene owns the new player and the returned pointer merely refers to it. It becomes
        // invalid once scene->newPlayer is reset or replaced, which a second call here does too.
        scene->newPlayer = std::make_unique<KLVPlayer>();
        scene->newPlayer->name = name;
        return scene->newPlayer.get();
    }

    std::string TopNotice() const
    {
        // The cast gives null for no dialog as well as for a dialog of another type. An empty
        // result therefore means that no message box is on top, not that no dialog is open.
        auto* box = dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog());
        return box ? box->text : std::string();
    }
    // -1 stands for no open dialog. LobbyDialog_None is a different value, carried by a plain
    // notice, and the chat-room button cases rely on telling the two apart.
    int32_t TopDialogId() const { return scene->GetTopDialog() ? scene->GetTopDialog()->GetDialogId() : -1; }
    void CloseDialogs() { scene->CloseAllDialogs(0); }

    // The middle of the element's current rectangle, so clicks keep hitting it if the layout
    // moves. The element must exist, because the pointer is used unchecked.
    ZQPoint Centre(int32_t element) const
    {
        ZQRect rect;
        scene->Element(element)->GetRect(&rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    void ClickOn(int32_t element) { Click(Centre(element)); }
    // The click's answer alone, without the frames around it: the frame's
    // own update enables buttons and runs timers, which these tests set.
    void Press(int32_t element) { scene->OnMouseUp(Centre(element), 1); }
    std::string LoginText(int32_t key) const
    {
        std::string text;
        lobby.connectionState.GetString(key, text);
        return text;
    }
    int32_t LoginInt(int32_t key) const
    {
        // Starts at -1 so that a read which leaves the variable alone cannot pass for the stored 0
        // or 1 that the new-player and remember flags are compared with.
        int32_t value = -1;
        lobby.connectionState.GetInt(key, value);
        return value;
    }

    KLVPlayer* me = nullptr;
    KLVPlayer* bob = nullptr;
    KLVPlayer* carol = nullptr;
    KLVPlayer* dave = nullptr;
};

// ---- Dialog answers -----------------------------------------------------------------------

TEST_F(LobbyInput, IdsWithoutAnAnswerCloseWithoutAction)
{
    ASSERT_NE(scene, nullptr);
    KLVGameInstance* hosted = AddGame(bob);
    // A game and a player are selected on purpose: an id wrongly wired to joining or deleting
    // would then have something to act on, and the change would show.
    scene->selectedGameId = hosted->gameId;
    scene->selectedPlayerId = bob->id;
    // Taken after the game is added and the selections are made, so any later difference comes
    // from one of the answers.
    const std::string before = Snapshot();
    // None of these ids has a row in the answer table of the next test. With six results for each
    // of the 19 ids, 114 answers are tried in a row on the same room, without a reset, since none
    // of them may change anything.
    for (int32_t id : {0, 3, 11, 12, 14, 15, 17, 20, 21, 25, 2, 4, 8, 18, 19, 27, 31, 400, -1})
        for (int32_t result : {0, 1, 2, 3, 4, 99}) {
            SCOPED_TRACE("id " + std::to_string(id) + " result " + std::to_string(result));
            EXPECT_TRUE(Close(id, result));
            EXPECT_TRUE(lobby.sent.empty());
            EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
            EXPECT_EQ(scene->selectedGameId, hosted->gameId);
            EXPECT_EQ(scene->selectedPlayerId, bob->id);
            EXPECT_EQ(lobby.localPlayer, me);
            EXPECT_EQ(Snapshot(), before);
        }
}

// A single zero code marks rows whose messages are not compared. It cannot be an empty list,
// because that already means that nothing may be sent.
const Codes kUnchecked{0};

// One dialog answer with its preparation and its expected effect. The name goes into the failure
// trace, which is how a failing row is told from its neighbours.
struct AnswerCase {
    const char* name;
    int32_t id;
    int32_t result;
    // Runs after the common reset and before open dialogs and sent messages are cleared, so what
    // it sends or opens itself does not count against the row.
    std::function<void(LobbyInput&)> setUp;
    // What went to the room, in order; kUnchecked where the lobby's own
    // steps send more.
    Codes sent;
    // Runs right after the answer, while the dialogs the answer opened are still there to be
    // looked at.
    std::function<void(LobbyInput&)> check;
};

// Feeds each row's id and result to OnDialogClosed and compares the messages and the state left
// behind. In the question boxes result 2 is yes and 3 is no, and 99 stands for a box that timed
// out. The create-player box, id 1, differs: 1 is a player made, 2 its cancel, 3 an edit and 4 the
// edit's cancel.
TEST_F(LobbyInput, AnswersReachTheLobbyByIdAndResult)
{
    ASSERT_NE(scene, nullptr);
    using L = LobbyInput;
    auto none = [](L&) {};
    auto selectBobsGame = [](L& t) { t.scene->selectedGameId = t.AddGame(t.bob)->gameId; };
    // Leaves a waiting join in the game state alone and adds no game 12 to the room. Asking again
    // must therefore take the player, the host and the game from the stored keys.
    auto joinKept = [](L& t) {
        t.lobby.gameState.SetState(ZQLobbyCallback::kGameJoining, 0.0f, nullptr, nullptr);
        t.lobby.gameState.SetInt(ZQLobbyCallback::kKeyOpponent, int32_t(t.me->id));
        t.lobby.gameState.SetInt(ZQLobbyCallback::kKeyHost, int32_t(t.bob->id));
        t.lobby.gameState.SetInt(ZQLobbyCallback::kKeyGame, 12);
    };
    // Bob has asked to join a game that the local player hosts. The answer has to find Bob and the
    // game through the game state, as nothing is selected on the screen.
    auto askedToJoin = [](L& t) {
        KLVGameInstance* hosted = t.AddGame(t.me);
        t.lobby.gameState.SetState(ZQLobbyCallback::kGameAsked, 0.0f, nullptr, nullptr);
        t.lobby.gameState.SetInt(ZQLobbyCallback::kKeyOpponent, int32_t(t.bob->id));
        t.lobby.gameState.SetInt(ZQLobbyCallback::kKeyGame, hosted->gameId);
    };
    // The response carries the answer code and then the asking player's id: 1 for yes, 2 for no or
    // a closed box, 5 for a timeout. The code is captured by value because the returned lambda
    // outlives this call.
    auto response = [](uint32_t code) {
        return [code](L& t) {
            EXPECT_EQ(t.WordsOf(Msg(LobbyMsg::JoinResponse), 2), (std::vector<uint32_t>{code, t.bob->id}));
        };
    };
    auto noLocal = [](L& t) { t.lobby.SetLocalPlayer(nullptr); };
    // Key 1 of the chat state holds the chat room's id and key 3 the inviting player's. The answer
    // message must be built from these.
    auto invited = [](L& t) {
        t.AddChatRoom(2, "DEN");
        t.lobby.chatState.SetState(102, 0.0f, nullptr, nullptr);
        t.lobby.chatState.SetInt(3, int32_t(t.bob->id));
        t.lobby.chatState.SetInt(1, 2);
    };
    // The local player is inside the room this time, and key 4 holds Carol, who wants to come in.
    // Using another player than in the invitation shows which key the answer was read from.
    auto askedIn = [](L& t) {
        t.AddChatRoom(2, "DEN", {t.me});
        t.lobby.chatState.SetState(104, 0.0f, nullptr, nullptr);
        t.lobby.chatState.SetInt(1, 2);
        t.lobby.chatState.SetInt(4, int32_t(t.carol->id));
    };
    // Index 0 picks Bob, the one who invites, and 1 picks Carol, the one who asks. The expected
    // words are that player, room 2, the local player and the answer: 1 yes, 2 no, 3 timed out.
    // The ids are read when the check runs, not when the table is built.
    auto chatAnswer = [](uint32_t playerIndex, uint32_t answer) {
        return [=](L& t) {
            const uint32_t other = playerIndex == 0 ? t.bob->id : t.carol->id;
            EXPECT_EQ(t.LastWords(4), (std::vector<uint32_t>{other, 2, t.me->id, answer}));
        };
    };

    const AnswerCase cases[] = {
        // Create-player box.
        {"new player cancelled", 1, 2,
         [](L& t) {
             // The unfinished player is also the lobby's local player, so cancelling has to clear
             // both. If the scene dropped its object alone, the lobby would keep a pointer to a
             // destroyed player.
             ZQLobbyPlayer* made = t.NewPlayer("NEWBIE");
             t.lobby.SetLocalPlayer(made);
         },
         {},
         [](L& t) {
             EXPECT_EQ(t.scene->newPlayer, nullptr);
             EXPECT_EQ(t.lobby.localPlayer, nullptr);
         }},
        {"new player made", 1, 1, none, {Msg(LobbyMsg::LoginRequest)},
         [](L& t) {
             // The loop creates NEWBIE before the answer and puts it in the box with the password
             // "secret". The name stored for the login comes from the player, the password from
             // the box.
             EXPECT_EQ(t.lobby.localPlayer, t.scene->newPlayer.get());
             EXPECT_EQ(t.LoginText(ZQLobbyCallback::kLoginName), "NEWBIE");
             EXPECT_EQ(t.LoginText(ZQLobbyCallback::kLoginPassword), "secret");
             EXPECT_EQ(t.LoginInt(ZQLobbyCallback::kLoginNewPlayer), 1);
             EXPECT_EQ(t.LoginInt(ZQLobbyCallback::kLoginRemember), 1);
             EXPECT_EQ(t.LoginInt(ZQLobbyCallback::kLoginVersion), t.lobby.LoginVersion());
         }},
        {"player edited", 1, 3, none, {KLVLobbyMsg::kPlayerEdit}, none},
        {"edit cancelled", 1, 4, none, {}, [](L& t) { EXPECT_EQ(t.lobby.localPlayer, t.me); }},
        // The join question of a hosted game.
        {"join asked, yes", 5, 2, askedToJoin, kUnchecked, response(1)},
        {"join asked, no", 5, 3, askedToJoin, {Msg(LobbyMsg::JoinResponse)}, response(2)},
        {"join asked, closed", 5, 0, askedToJoin, {Msg(LobbyMsg::JoinResponse)}, response(2)},
        {"join asked, timed out", 5, 99, askedToJoin, {Msg(LobbyMsg::JoinResponse)}, response(5)},
        {"hosted game, delete", 6, 2,
         [](L& t) {
             // The game is both the lobby's current one and the selected one. Deleting it has to
             // clear the selection too, or the screen would keep the id of a game that is gone.
             t.lobby.currentGame = t.AddGame(t.me);
             t.scene->selectedGameId = t.lobby.currentGame->gameId;
         },
         {Msg(LobbyMsg::CancelGame)},
         [](L& t) {
             EXPECT_EQ(t.scene->selectedGameId, -1);
             EXPECT_TRUE(t.room.games.empty());
         }},
        {"hosted game, keep", 6, 3, [](L& t) { t.lobby.currentGame = t.AddGame(t.me); }, {},
         [](L& t) { EXPECT_EQ(t.room.games.size(), 1u); }},
        // Deleting the local player.
        {"delete local player as a member", 7, 2, none, {Msg(LobbyMsg::DeletePlayer), Msg(LobbyMsg::Logout)},
         [](L& t) { EXPECT_EQ(t.lobby.localPlayer, nullptr); }},
        {"delete local player as the host", 7, 2, [](L& t) { t.BeHost(); }, kUnchecked,
         [](L& t) {
             EXPECT_EQ(t.lobby.localPlayer, nullptr);
             // On the host the player's record remains and is marked as deleted by its owner,
             // while the lobby stops using it as the local player.
             EXPECT_TRUE(t.me->status & ZQLobbyPlayer::kDeletedByOwner);
         }},
        {"delete local player, no", 7, 3, none, {}, [](L& t) { EXPECT_EQ(t.lobby.localPlayer, t.me); }},
        {"delete local player without one", 7, 2, noLocal, {}, none},
        // Joining.
        {"join timed out, ask again", 9, 2, joinKept, {Msg(LobbyMsg::JoinRequest)},
         [](L& t) { EXPECT_EQ(t.LastWords(3), (std::vector<uint32_t>{t.me->id, t.bob->id, 12})); }},
        {"join timed out, give up", 9, 3, joinKept, {},
         [](L& t) { EXPECT_EQ(t.lobby.gameState.GetState(), ZQLobbyCallback::kGameIdle); }},
        {"join cancels another, yes", 10, 2, selectBobsGame, {Msg(LobbyMsg::JoinRequest)},
         [](L& t) {
             // The request names the selected game's host, and the selection is still set after
             // the answer.
             EXPECT_EQ(t.LastWords(3), (std::vector<uint32_t>{t.me->id, t.bob->id,
                                                              uint32_t(t.scene->selectedGameId)}));
         }},
        {"join cancels another, no", 10, 3, selectBobsGame, {}, none},
        {"open game found, yes", 13, 2, selectBobsGame, {Msg(LobbyMsg::JoinRequest)}, none},
        {"open game found, the game is gone", 13, 2,
         [](L& t) {
             // The id stays selected while the room empties, as when a game ends with the question
             // still open. A yes then finds no game for the id and must send nothing.
             t.scene->selectedGameId = t.AddGame(t.bob)->gameId;
             t.room.games.clear();
         },
         {}, none},
        {"open game found, hostless", 13, 2,
         [](L& t) {
             KLVGameInstance* hostless = t.AddGame(t.bob);
             // The game is in the room but has no host to send a request to, so the yes ends
             // without a message.
             hostless->hostPlayerId = -1;
             t.scene->selectedGameId = hostless->gameId;
         },
         {}, none},
        {"open game found without a local player", 13, 2,
         [=](L& t) {
             // Bob's game is there and selected, so the missing local player is the one thing that
             // stops the request. The lambda copies both helpers, which is why it captures by
             // value.
             selectBobsGame(t);
             noLocal(t);
         },
         {}, none},
        // Chat-room questions: the answer from the result, the rest from the
        // chat state.
        {"invitation, yes", 16, 2, invited, {Msg(LobbyMsg::ChatRoomInviteAnswer)}, chatAnswer(0, 1)},
        {"invitation, no", 16, 3, invited, {Msg(LobbyMsg::ChatRoomInviteAnswer)}, chatAnswer(0, 2)},
        {"invitation, timed out", 16, 99, invited, {Msg(LobbyMsg::ChatRoomInviteAnswer)}, chatAnswer(0, 3)},
        {"asks to join, yes", 22, 2, askedIn, {Msg(LobbyMsg::JoinChatRoom)}, chatAnswer(1, 1)},
        {"asks to join, no", 22, 3, askedIn, {Msg(LobbyMsg::JoinChatRoom)}, chatAnswer(1, 2)},
        // A taken name.
        {"name taken, take the suggestion", 23, 2,
         [](L& t) {
             // The remember flag is 0 here, unlike the 1 stored for a newly made player. Finding 0
             // after the second login shows that the earlier choice was carried over and not set
             // afresh.
             t.lobby.connectionState.SetString(ZQLobbyCallback::kLoginSuggestion, "ME2");
             t.lobby.connectionState.SetString(ZQLobbyCallback::kLoginPassword, "pw");
             t.lobby.connectionState.SetInt(ZQLobbyCallback::kLoginNewPlayer, 1);
             t.lobby.connectionState.SetInt(ZQLobbyCallback::kLoginRemember, 0);
         },
         {Msg(LobbyMsg::LoginRequest)},
         [](L& t) {
             // Taking the suggestion renames the player itself as well as the stored login, so the
             // two agree when the room answers.
             EXPECT_EQ(t.me->name, "ME2");
             EXPECT_EQ(t.LoginText(ZQLobbyCallback::kLoginName), "ME2");
             EXPECT_EQ(t.LoginText(ZQLobbyCallback::kLoginPassword), "pw");
             EXPECT_EQ(t.LoginInt(ZQLobbyCallback::kLoginNewPlayer), 1);
             EXPECT_EQ(t.LoginInt(ZQLobbyCallback::kLoginRemember), 0);
         }},
        {"name taken, choose another", 23, 3, none, {}, [](L& t) { EXPECT_EQ(t.TopDialogId(), 1); }},
        {"name taken without a local player", 23, 2, noLocal, {}, [](L& t) { EXPECT_EQ(t.TopDialogId(), -1); }},
        // Leaving a chat room for another.
        {"leave the room, yes", 24, 2,
         [](L& t) {
             // Room 2 is remembered as the one being left and room 3 is the new choice. The leave
             // message must name the old room, and the remembered id then moves on to 3.
             t.AddChatRoom(2, "DEN", {t.me});
             t.scene->lastChatSelectionKind = ChatTarget::kChatRoom;
             t.scene->lastChatSelectionId = 2;
             t.scene->chatSelection = ChatTarget{ChatTarget::kChatRoom, 3};
         },
         {Msg(LobbyMsg::LeaveChatRoom)},
         [](L& t) {
             EXPECT_EQ(t.LastWords(2), (std::vector<uint32_t>{2, t.me->id}));
             EXPECT_EQ(t.scene->lastChatSelectionId, 3);
         }},
        {"leave the room, no: the remembered room stays selected", 24, 3,
         [](L& t) {
             t.AddChatRoom(2, "DEN");
             // The targets are built after DEN is added, so room 2 is in the list and can be
             // selected again when the answer is no.
             t.scene->RebuildChatTargets();
             t.scene->lastChatSelectionKind = ChatTarget::kChatRoom;
             t.scene->lastChatSelectionId = 2;
             t.scene->chatSelection = ChatTarget{ChatTarget::kPlayer, int32_t(t.bob->id)};
         },
         {},
         [](L& t) {
             // Guards the dereference on the next line. A failed ASSERT in a lambda returns from
             // that lambda alone, so the loop still goes on with the next row.
             ASSERT_TRUE(t.scene->chatSelection);
             EXPECT_EQ(*t.scene->chatSelection, (ChatTarget{ChatTarget::kChatRoom, 2}));
         }},
        {"leave the room, no: a remembered room that is gone", 24, 3,
         [](L& t) {
             // No chat room is added in this row, so the rebuilt list has no entry for the
             // remembered room 2.
             t.scene->RebuildChatTargets();
             t.scene->lastChatSelectionKind = ChatTarget::kChatRoom;
             t.scene->lastChatSelectionId = 2;
             t.scene->chatSelection = ChatTarget{ChatTarget::kPlayer, int32_t(t.bob->id)};
         },
         {},
         [](L& t) {
             // The rebuilt list falls back to its first line.
             EXPECT_EQ(t.scene->chatSelection, t.scene->ChatListTarget());
             EXPECT_NE(t.scene->chatSelection, (ChatTarget{ChatTarget::kChatRoom, 2}));
             // The remembered room is forgotten as well; kind 0 with id 0 means that nothing is
             // remembered.
             EXPECT_EQ(t.scene->lastChatSelectionKind, 0);
             EXPECT_EQ(t.scene->lastChatSelectionId, 0);
         }},
        // Leaving the online mode.
        {"exit, no", 26, 3, none, {},
         [](L& t) {
             // With a no, nothing of the online session may be given up: the room and the local
             // player stay as they were.
             EXPECT_EQ(t.lobby.room, &t.room);
             EXPECT_EQ(t.lobby.localPlayer, t.me);
         }},
        // News.
        {"delete news, yes", 401, 2, none, {},
         [](L& t) {
             // Of items 5 and 6 the marked one, 5, is gone and 6 remains. The size is asserted
             // first because front() on an empty list is undefined behaviour.
             ASSERT_EQ(t.me->receivedNews.size(), 1u);
             EXPECT_EQ(t.me->receivedNews.front()->id, 6);
             EXPECT_FALSE(t.scene->newsToDelete);
         }},
        {"delete news, no", 401, 3, none, {},
         [](L& t) {
             EXPECT_EQ(t.me->receivedNews.size(), 2u);
             // The mark is cleared after a no as well, so it cannot carry over to a later
             // question.
             EXPECT_FALSE(t.scene->newsToDelete);
         }},
        {"delete news without a local player: the scene's own list", 401, 2, noLocal, {},
         [](L& t) {
             // The player's two items are untouched even though one of them has the marked id. The
             // scene's own list held item 5 alone and ends up empty.
             EXPECT_EQ(t.me->receivedNews.size(), 2u);
             EXPECT_TRUE(t.scene->newsList.empty());
         }},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        L& t = *this;
        // Every case starts from the same room: a member, logged in, with two
        // news items (one to delete) and nothing selected.
        t.BeMember();
        // Leaving the online mode sets both pointers to null, as the exit test below shows, so
        // they are set again for each row.
        t.lobby.room = &t.room;
        t.lobby.onlineScene = t.scene.get();
        t.room.games.clear();
        t.room.chatRooms.clear();
        // The suggestion row renames the player and the host's deletion row marks it as deleted.
        // Name and status are therefore put back before it becomes the local player again.
        t.me->name = "ME";
        t.me->status = ZQLobbyPlayer::kOnline;
        // Must come before newPlayer is reset below: after the row that makes NEWBIE the local
        // player still points at the scene's object, which that reset destroys.
        t.lobby.SetLocalPlayer(t.me);
        t.lobby.currentGame = nullptr;
        t.scene->newPlayer.reset();
        t.scene->selectedGameId = -1;
        t.scene->chatTargets.clear();
        t.scene->chatSelection.reset();
        t.lobby.gameState.SetState(ZQLobbyCallback::kGameIdle, 0.0f, nullptr, nullptr);
        t.lobby.chatState.SetState(100, 0.0f, nullptr, nullptr);
        t.me->receivedNews.clear();
        t.scene->newsList.clear();
        // The player receives items 5 and 6, the scene's own list item 5 alone. Item 5 exists in
        // both, so the rows can tell from which list a deletion took it.
        for (int32_t id : {5, 6}) {
            auto item = std::make_unique<NewsItem>();
            item->type = NewsItem::kRoom;
            item->id = id;
            // The copy is made first, because the original may be moved into the scene's list just
            // below and would then be null.
            t.me->receivedNews.push_back(std::make_unique<NewsItem>(*item));
            if (id == 5)
                t.scene->newsList.push_back(std::move(item));
        }
        // Set for each row, since an answer clears it. It names item 5 by kind and id, which fits
        // either list.
        t.scene->newsToDelete = std::pair<int32_t, int32_t>{NewsItem::kRoom, 5};
        // NEWBIE is made here just for the row that creates a player. The edit rows put the
        // existing local player in the box, and the cancel row makes its own player in setUp.
        ZQLobbyPlayer* boxPlayer = c.id == 1 && c.result == 1 ? t.NewPlayer("NEWBIE") : t.me;
        c.setUp(t);
        // Closes what setUp may have opened, then clears the messages, in that order, so that a
        // message sent by closing a dialog is dropped too.
        t.CloseDialogs();
        t.lobby.sent.clear();
        std::unique_ptr<ZQEntityDialogScene> box;
        if (c.id == 1) {
            // For the cancel row the scene's new player is read here and not earlier, because it
            // does not exist until setUp has run.
            box = t.CreateBox(c.result == 2 ? t.scene->newPlayer.get() : boxPlayer, "secret");
            ASSERT_NE(box, nullptr);
        }
        // For ids other than 1 the box is null, and Close falls back to its plain dialog.
        EXPECT_TRUE(t.Close(c.id, c.result, box.get()));
        if (c.sent != kUnchecked) {
            EXPECT_EQ(t.SentCodes(), c.sent);
        }
        c.check(t);
        t.CloseDialogs();
    }
}

TEST_F(LobbyInput, YesToTheExitQuestionLeavesTheOnlineModeForTheMenu)
{
    ASSERT_NE(scene, nullptr);
    scene->selectedPlayerId = bob->id;
    // A hosted game gives the exit something to drop. The expected messages show that it sends a
    // single logout and no separate cancel for the game.
    lobby.currentGame = AddGame(me);
    // Makes sure no scene change is already under way, so the pending change found at the end was
    // started by the answer.
    ASSERT_FALSE(game.IsChangePending());
    EXPECT_TRUE(Close(LobbyDialog_Exit, 2));
    EXPECT_EQ(SentCodes(), Codes{Msg(LobbyMsg::Logout)});
    EXPECT_EQ(lobby.room, nullptr);
    EXPECT_EQ(lobby.localPlayer, nullptr);
    EXPECT_EQ(lobby.currentGame, nullptr);
    EXPECT_EQ(lobby.onlineScene, nullptr);
    EXPECT_EQ(scene->selectedPlayerId, 0u);
    EXPECT_EQ(lobby.chatState.GetState(), 100);
    EXPECT_EQ(lobby.connectionState.GetState(), ZQLobbyCallback::kConnecting);
    // The connection state goes back to its start without a timer, so no timeout runs on after the
    // player has left.
    EXPECT_FALSE(lobby.connectionState.IsTimed());
    EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameIdle);
    EXPECT_TRUE(game.IsChangePending());
    // Points the lobby back at the fixture's room, as the other tests that set this pointer to
    // null also do.
    lobby.room = &room;
}

TEST_F(LobbyInput, TheFindPlayerBoxLooksTheNameUpInTheRoomOrAsksIt)
{
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* name;
        bool host;
        const char* typed;
        // An input box is accepted with 3 and cancelled with 4, unlike the question boxes, where 3
        // means no.
        int32_t result;
        // Works as a yes or no: any value but 0 expects Bob's id, whatever number he was given.
        uint32_t selected;  // 0: none
        Codes sent;
        const char* notice;
    } cases[] = {
        {"a member of the room, trimmed and upper-cased", false, "  bob ", 3, 1, {}, ""},
        {"unknown to a host", true, "zed", 3, 0, {}, "Player 'ZED' could not be found in this game room."},
        {"unknown to a member: the room is asked", false, "zed", 3, 0, {Msg(LobbyMsg::FindPlayer)}, ""},
        {"no name", false, "   ", 3, 0, {}, "You must select a game room\r\nbefore you can look up a player."},
        {"cancelled", false, "bob", 4, 0, {}, ""},
    };
    // The role is set on each pass because it outlasts the row. A host holds the complete player
    // list and can say at once that nobody has the name, while a member has to ask the room.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.host)
            BeHost();
        else
            BeMember();
        scene->selectedPlayerId = 0;
        lobby.sent.clear();
        auto box = InputBox(c.typed);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(Close(LobbyDialog_FindPlayer, c.result, box.get()));
        EXPECT_EQ(scene->selectedPlayerId, c.selected ? bob->id : 0u);
        EXPECT_EQ(SentCodes(), c.sent);
        EXPECT_EQ(TopNotice(), c.notice);
        // Removes the notice, which would otherwise still be on top when the next row reads it.
        CloseDialogs();
    }
}

TEST_F(LobbyInput, TheChatRoomNameBoxOpensAValidRoomOrSaysWhyNot)
{
    ASSERT_NE(scene, nullptr);
    // The spaces around the name are trimmed and do not make it invalid.
    auto box = InputBox("  den ");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Close(LobbyDialog_ChatRoomName, 3, box.get()));
    ASSERT_EQ(SentCodes(), Codes{Msg(LobbyMsg::OpenChatRoom)});
    EXPECT_EQ(TopNotice(), "");

    // A refused name sends nothing and shows the reason.
    lobby.sent.clear();
    // Trimming leaves "12", which has no letter in it, so the name is refused before any message
    // is made.
    auto refused = InputBox(" 12 ");
    EXPECT_TRUE(Close(LobbyDialog_ChatRoomName, 3, refused.get()));
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(TopNotice(), "Name must contain at least one alpha character.");
    CloseDialogs();

    lobby.sent.clear();
    auto cancelled = InputBox("den");
    EXPECT_TRUE(Close(LobbyDialog_ChatRoomName, 4, cancelled.get()));
    EXPECT_TRUE(lobby.sent.empty());
    // A count of 0 also rules out a notice: cancelling must not complain about the name.
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
}

// ---- Keys ----------------------------------------------------------------------------------

TEST_F(LobbyInput, F9FlipsTheRoomLogOnlyWithARoom)
{
    ASSERT_NE(scene, nullptr);
    // The log must start switched on, or the first press would turn it on and the two status lines
    // would come in the other order.
    ASSERT_EQ(room.logOn, 1);
    // The function keys have consecutive codes, so F1 + 8 is F9.
    scene->OnKeyDown(ZQKey_F1 + 8);
    EXPECT_EQ(room.logOn, 0);
    scene->OnKeyDown(ZQKey_F1 + 8);
    EXPECT_EQ(room.logOn, 1);
    EXPECT_EQ(std::vector<std::string>(lobby.statusLines.begin(), lobby.statusLines.end()),
              (std::vector<std::string>{"Lobby Log Turned Off", "Lobby Log Turned On"}));

    lobby.room = nullptr;
    lobby.statusLines.clear();
    scene->OnKeyDown(ZQKey_F1 + 8);
    // Read from the fixture's own room object, which still exists while the lobby has no room. The
    // key must neither change it nor report a change.
    EXPECT_EQ(room.logOn, 1);
    EXPECT_TRUE(lobby.statusLines.empty());
    lobby.room = &room;
}

TEST_F(LobbyInput, EscapeLeavesTheFullViewElseAsksBeforeLeaving)
{
    ASSERT_NE(scene, nullptr);
    // In the full view Escape goes back to the games tab and asks nothing, hence the -1. On the
    // other four tabs the tab stays and the exit question, id 26, opens.
    struct Case {
        int32_t tab;
        int32_t tabAfter;
        int32_t dialog;
    } cases[] = {
        {LobbyTab_FullView, LobbyTab_Games, -1},    {LobbyTab_News, LobbyTab_News, LobbyDialog_Exit},
        {LobbyTab_Players, LobbyTab_Players, 26}, {LobbyTab_Games, LobbyTab_Games, 26},
        {LobbyTab_Chat, LobbyTab_Chat, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        scene->SelectTab(c.tab);
        // The key, 27, is reported as handled in both situations, whether it switched the tab or
        // opened the question.
        EXPECT_EQ(scene->OnKeyDown(27), 1);
        EXPECT_EQ(scene->currentTab, c.tabAfter);
        EXPECT_EQ(TopDialogId(), c.dialog);
        if (c.dialog >= 0) {
            EXPECT_EQ(TopNotice(), "Are you sure you want to exit KLV Online?");
        }
        CloseDialogs();
    }
}

TEST_F(LobbyInput, TypingGoesToTheChatOrTheFocusedNewsField)
{
    ASSERT_NE(scene, nullptr);
    // Longer than the limits of 80 and 50, so the length left in a field shows where its limit
    // lies. The news message keeps the full 100, so its limit is not reached here.
    const std::string longText(100, 'x');
    struct Case {
        const char* name;
        int32_t tab;
        uint8_t gameChat;
        bool online;
        int32_t newsFocus;
        // The length expected in each text after 100 keys. Zero means that the key did not reach
        // that field, so each row also proves that no other field received the text.
        size_t chat, recipient, subject, message;
    } cases[] = {
        {"chat tab", LobbyTab_Chat, 0, true, 0, 80, 0, 0, 0},
        {"chat tab, offline", LobbyTab_Chat, 0, false, 0, 0, 0, 0, 0},
        {"games tab without game chat", LobbyTab_Games, 0, true, 0, 0, 0, 0, 0},
        {"games tab with game chat", LobbyTab_Games, 1, true, 0, 80, 0, 0, 0},
        {"full view with game chat", LobbyTab_FullView, 1, true, 0, 50, 0, 0, 0},
        {"players tab", LobbyTab_Players, 0, true, 0, 0, 0, 0, 0},
        {"news, nothing focused", LobbyTab_News, 0, true, 0, 0, 0, 0, 0},
        {"news recipient", LobbyTab_News, 0, true, 1, 0, 50, 0, 0},
        {"news subject", LobbyTab_News, 0, true, 2, 0, 0, 50, 0},
        {"news message", LobbyTab_News, 0, true, 3, 0, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->SelectTab(c.tab);
        scene->gameChatMode = c.gameChat;
        me->status = c.online ? ZQLobbyPlayer::kOnline : 0;
        // Set after the tab is selected, so the row's focus holds whatever switching tabs does to
        // it.
        scene->newsComposeFocus = c.newsFocus;
        // The text is kept twice, in the widget and in the scene's strings. Both are emptied for
        // each row, so that a limit is counted from zero and nothing of the previous row is left.
        for (int32_t element : {KLVLS_ChatMsgTxt, KLVLS_NewsToTxt, KLVLS_NewsSubjectTxt, KLVLS_NewsMsgTxt})
            scene->Element(element)->SetStringProperty(GuiProp_TextSet, "");
        scene->chatText.clear();
        scene->newsRecipient.clear();
        scene->newsSubject.clear();
        scene->newsMessage.clear();
        for (char ch : longText)
            scene->OnKeyDown(int32_t(ch));
        EXPECT_EQ(scene->chatText.size(), c.chat);
        EXPECT_EQ(scene->newsRecipient.size(), c.recipient);
        EXPECT_EQ(scene->newsSubject.size(), c.subject);
        EXPECT_EQ(scene->newsMessage.size(), c.message);
    }
}

TEST_F(LobbyInput, TabMovesTheNewsFocusRound)
{
    ASSERT_NE(scene, nullptr);
    std::vector<int32_t> focus;
    for (int i = 0; i < 5; ++i) {
        scene->OnKeyDown(9);
        focus.push_back(scene->newsComposeFocus);
    }
    // From no focus, key 9 goes to recipient, subject and message, and then back to the recipient.
    // It does not pass through 0 again, so a field keeps the focus once Tab has been used.
    EXPECT_EQ(focus, (std::vector<int32_t>{1, 2, 3, 1, 2}));
}

TEST_F(LobbyInput, EnterSendsChatAtMostOncePerSecondWhereChatIsTyped)
{
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* name;
        int32_t tab;
        uint8_t gameChat;
        uint32_t after;  // ms after the last send
        // Whether the press is taken as a send, read from the time of the last send: it moves to
        // the present if so and stays put if not.
        bool counts;
    } cases[] = {
        {"chat tab, at once", LobbyTab_Chat, 0, 0, false},
        {"chat tab, within the second", LobbyTab_Chat, 0, 1000, false},
        {"chat tab, after it", LobbyTab_Chat, 0, 1001, true},
        {"games tab with game chat", LobbyTab_Games, 1, 1001, true},
        {"full view with game chat", LobbyTab_FullView, 1, 1001, true},
        {"games tab without game chat", LobbyTab_Games, 0, 5000, false},
        {"players tab", LobbyTab_Players, 0, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->SelectTab(c.tab);
        scene->gameChatMode = c.gameChat;
        // The last send is set to the present, then the clock is moved on by the row's amount. At
        // exactly 1000 ms the press is still refused; at 1001 ms it counts.
        const uint32_t last = game.gameTime;
        scene->lastChatSendMs = last;
        game.gameTime += c.after;
        // On these tabs Enter returns 0 whether or not the press counted, so the return value
        // cannot be used to tell a sent message.
        EXPECT_EQ(scene->OnKeyDown(13), 0);
        EXPECT_EQ(*scene->lastChatSendMs, c.counts ? game.gameTime : last);
    }
    // The first message of a session needs no wait, and the clock's wrap
    // does not stop the chat.
    scene->SelectTab(LobbyTab_Chat);
    // An empty value means that nothing has been sent yet. It is kept apart from a time of 0,
    // which is a valid clock reading.
    scene->lastChatSendMs.reset();
    scene->OnKeyDown(13);
    EXPECT_EQ(scene->lastChatSendMs, game.gameTime);
    // The clock wraps between the two times. Unsigned subtraction of 0xFFFFFF00 from 0x400 gives
    // 0x500, or 1280 ms, so more than a second has passed although the clock shows a smaller
    // number.
    scene->lastChatSendMs = 0xFFFFFF00u;
    game.gameTime = 0x400;
    scene->OnKeyDown(13);
    EXPECT_EQ(scene->lastChatSendMs, 0x400u);

    // Enter on the news tab is the compose's and ends there.
    scene->SelectTab(LobbyTab_News);
    EXPECT_EQ(scene->OnKeyDown(13), 1);
}

TEST_F(LobbyInput, EveryPressOfTheChatSendButtonRestartsTheSecond)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_Chat);
    // Press runs no frame, and it is the frame update that would enable the button, so it is
    // enabled by hand.
    scene->Element(KLVLS_ChatSendBtn)->SetDisabled(false);
    Press(KLVLS_ChatSendBtn);
    EXPECT_EQ(scene->lastChatSendMs, game.gameTime);
    // A press inside the second sends nothing but still counts as the last.
    game.gameTime += 600;
    // Pressed 600 ms after the first time. The stored time still moves, unlike with an early
    // Enter, which leaves it where it was.
    Press(KLVLS_ChatSendBtn);
    EXPECT_EQ(scene->lastChatSendMs, game.gameTime);
}

TEST_F(LobbyInput, ArrowsAndPagesMoveTheTabsList)
{
    ASSERT_NE(scene, nullptr);
    auto fill = [&](int32_t element) {
        ZQEntity2DGUIElement* list = scene->Element(element);
        list->SetIntProperty(GuiProp_ListClear, 0);
        for (int i = 0; i < 40; ++i)
            list->SetStringProperty(GuiProp_ListAddItem, "line " + std::to_string(i));
        list->SetIntProperty(GuiProp_ListSelection, 20);
    };
    auto selection = [&](int32_t element) {
        int32_t selected = -1;
        scene->Element(element)->GetIntProperty(GuiProp_ListSelection, &selected);
        return selected;
    };
    struct Case {
        const char* name;
        int32_t tab;
        int32_t focus;
        int32_t key;
        int32_t list;
        bool moves;
        // The sign of the movement. How many lines a page key covers is left open, so the table
        // does not depend on the height of the list.
        int32_t direction;
    } cases[] = {
        {"players down", LobbyTab_Players, 0, ZQKey_Down, KLVLS_PlayerList, true, 1},
        {"players up", LobbyTab_Players, 0, ZQKey_Up, KLVLS_PlayerList, true, -1},
        {"players page down", LobbyTab_Players, 0, ZQKey_PageDown, KLVLS_PlayerList, true, 1},
        {"games page up", LobbyTab_Games, 0, ZQKey_PageUp, KLVLS_GamesList, true, -1},
        {"games down", LobbyTab_Games, 0, ZQKey_Down, KLVLS_GamesList, true, 1},
        {"news down", LobbyTab_News, 0, ZQKey_Down, KLVLS_NewsList, true, 1},
        {"news down while the message has the focus", LobbyTab_News, 3, ZQKey_Down, KLVLS_NewsList, false, 0},
        {"news page down whatever the focus", LobbyTab_News, 3, ZQKey_PageDown, KLVLS_NewsList, true, 1},
        {"chat tab leaves the games list", LobbyTab_Chat, 0, ZQKey_Down, KLVLS_GamesList, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->SelectTab(c.tab);
        scene->newsComposeFocus = c.focus;
        // Filled after the tab is selected, so these 40 lines and this selection are what the key
        // finds.
        fill(c.list);
        scene->OnKeyDown(c.key);
        const int32_t moved = selection(c.list) - 20;
        if (c.moves)
            EXPECT_EQ(moved > 0 ? 1 : moved < 0 ? -1 : 0, c.direction);
        else
            EXPECT_EQ(moved, 0);
    }
}

// ---- Clicks --------------------------------------------------------------------------------

TEST_F(LobbyInput, RefreshWaitsTwoSecondsFromTheLastNewsRefreshOnEveryTab)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_News);
    const uint32_t refreshed = game.gameTime;
    // Lowered first, so that the press has to raise it again. Over 290000 shows that the countdown
    // was set back to about its five minutes.
    scene->newsPollCountdown = 1000.0f;
    Press(KLVLS_RefreshBtn);
    EXPECT_EQ(scene->lastNewsRefreshMs, refreshed);
    EXPECT_GT(scene->newsPollCountdown, 290000.0f);

    struct Case {
        const char* name;
        int32_t tab;
        // Milliseconds since the news refresh, not since the previous row. 1900 and 2100 lie on
        // either side of the two-second limit.
        uint32_t after;
        bool refreshes;
    } cases[] = {
        {"players within the limit", LobbyTab_Players, 1900, false},
        {"players after it", LobbyTab_Players, 2100, true},
        {"games within the limit", LobbyTab_Games, 1900, false},
        {"games after it", LobbyTab_Games, 2100, true},
        {"chat within the limit", LobbyTab_Chat, 1900, false},
        {"chat after it", LobbyTab_Chat, 2100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->SelectTab(c.tab);
        // Values a refresh does not leave behind. If they are still there after the press, the
        // press did nothing.
        scene->playerDetailsTimer = scene->gameDetailsTimer = scene->chatDetailsTimer = 5.0f;
        scene->chatNew = 1;
        scene->spectateRefusal = 3;
        // Computed from the news refresh each time, so the clock steps back from 2100 to 1900
        // between tabs. A tab that had recorded a time of its own would give a different answer.
        game.gameTime = refreshed + c.after;
        Press(KLVLS_RefreshBtn);
        // A refresh sets the open tab's timer to 750, while a refused press leaves the 5 set
        // above.
        const float expected = c.refreshes ? 750.0f : 5.0f;
        switch (c.tab) {
        case LobbyTab_Players: EXPECT_FLOAT_EQ(scene->playerDetailsTimer, expected); break;
        case LobbyTab_Games:
            EXPECT_FLOAT_EQ(scene->gameDetailsTimer, expected);
            EXPECT_EQ(scene->spectateRefusal, c.refreshes ? 0 : 3);
            break;
        default:
            EXPECT_FLOAT_EQ(scene->chatDetailsTimer, expected);
            EXPECT_EQ(scene->chatNew, c.refreshes ? 0 : 1);
            break;
        }
        // Only the news tab moves the time the others count from.
        EXPECT_EQ(scene->lastNewsRefreshMs, refreshed);
    }
}

TEST_F(LobbyInput, FriendAndMuteExcludeEachOther)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_Players);
    scene->selectedPlayerId = bob->id;
    bob->permissions = ZQLobbyPlayer::kMuted;
    Press(KLVLS_PlayerFriendBtn);
    // Just the two bits in question are compared, so other permissions do not matter. Becoming a
    // friend must clear the mute, and muting below must clear the friend mark.
    EXPECT_EQ(bob->permissions & (ZQLobbyPlayer::kFriend | ZQLobbyPlayer::kMuted), ZQLobbyPlayer::kFriend);
    Press(KLVLS_PlayerMuteBtn);
    EXPECT_EQ(bob->permissions & (ZQLobbyPlayer::kFriend | ZQLobbyPlayer::kMuted), ZQLobbyPlayer::kMuted);
    Press(KLVLS_PlayerMuteBtn);
    // A second press on the same button takes the mark away and does not bring the earlier friend
    // mark back.
    EXPECT_EQ(bob->permissions & (ZQLobbyPlayer::kFriend | ZQLobbyPlayer::kMuted), 0);

    // The administrator mark is the host's to give.
    // A member's press is refused even past the button's greying.
    BeMember();
    scene->Element(KLVLS_AdminToggleBtn)->SetDisabled(false);
    Press(KLVLS_AdminToggleBtn);
    EXPECT_FALSE(bob->permissions & ZQLobbyPlayer::kAdministrator);
    BeHost();
    // The role has just changed and Press runs no frame, so the details and their buttons are
    // brought up to date by hand.
    scene->UpdatePlayerDetails();
    const uint32_t counter = bob->updateCounter;
    Press(KLVLS_AdminToggleBtn);
    EXPECT_TRUE(bob->permissions & ZQLobbyPlayer::kAdministrator);
    // The counter moves by exactly one, so the change is counted once for the one press.
    EXPECT_EQ(bob->updateCounter, counter + 1);
}

TEST_F(LobbyInput, JoinAsksFirstWhileAnotherJoinWaits)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_Games);
    KLVGameInstance* bobs = AddGame(bob);
    scene->selectedGameId = bobs->gameId;
    lobby.sent.clear();
    Press(KLVLS_JoinBtn);
    EXPECT_EQ(SentCodes(), Codes{Msg(LobbyMsg::JoinRequest)});
    // The first press leaves a join waiting in the game state. That is what makes the second press
    // ask a question and send nothing.
    EXPECT_EQ(lobby.gameState.GetState(), ZQLobbyCallback::kGameJoining);

    lobby.sent.clear();
    Press(KLVLS_JoinBtn);
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_EQ(TopDialogId(), LobbyDialog_JoinCancelsOther);
    Save("lobby-input", "join-question");
}

TEST_F(LobbyInput, ADeleteClickOnALineWithoutANewsItemDoesNothing)
{
    ASSERT_NE(scene, nullptr);
    auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(scene->Element(KLVLS_NewsList));
    ASSERT_NE(list, nullptr);
    list->SetIntProperty(GuiProp_ListClear, 0);
    // The lines of one news item as the list shows it: subject, heading, body and an empty line.
    // Just the subject line is given the item's kind and id below, so the others have nothing to
    // delete.
    for (const char* line : {"Subject", "  Room Post From BOB", "body", ""})
        list->SetStringProperty(GuiProp_ListAddItem, line);
    list->SetIntProperty(GuiProp_ListSelection, 0);
    list->SetDataProperty(GuiProp_ListItemData, NewsLineData(NewsItem::kRoom, 5));
    list->SetIntProperty(GuiProp_ListSelection, 0);
    Step();

    // Rows are 11 pixels high and the first starts at 110, so 121 falls on row 1.
    scene->OnMouseUp({20, 110 + 11}, 1);  // row 1: the heading
    EXPECT_FALSE(scene->newsToDelete);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    scene->OnMouseUp({20, 110}, 1);  // row 0: the subject
    ASSERT_TRUE(scene->newsToDelete);
    EXPECT_EQ(*scene->newsToDelete, (std::pair<int32_t, int32_t>{NewsItem::kRoom, 5}));
    EXPECT_EQ(TopDialogId(), LobbyDialog_DeleteNews);
    CloseDialogs();

    // Without a local player there is nothing to delete from.
    scene->newsToDelete.reset();
    lobby.SetLocalPlayer(nullptr);
    scene->OnMouseUp({20, 110}, 1);
    EXPECT_FALSE(scene->newsToDelete);
}

TEST_F(LobbyInput, SubjectsMakeRoomForTheDeleteMarkOnlyWhileItShows)
{
    ASSERT_NE(scene, nullptr);
    ZQLobbyPlayer* local = scene->LocalPlayer();
    ASSERT_NE(local, nullptr);
    auto item = std::make_unique<NewsItem>();
    item->id = 7;
    item->subject = "HIGH TIDE";
    local->receivedNews.push_back(std::move(item));
    auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(scene->Element(KLVLS_NewsList));
    ASSERT_NE(list, nullptr);

    scene->ShowNewsList();
    ASSERT_FALSE(list->Model().Items().empty());
    // The three spaces in front leave room for the delete mark, which is offered for the player's
    // own received news.
    EXPECT_EQ(list->Model().Items()[0].text, "   HIGH TIDE");
    Step();
    Save("lobby-input", "news-delete-mark");

    // Logged out, there are no marks, and the scene's own news shows.
    lobby.SetLocalPlayer(nullptr);
    auto global = std::make_unique<NewsItem>();
    global->id = 8;
    global->subject = "LOW TIDE";
    // Given a different subject from the player's item, which still exists, so the first line
    // shows which of the two lists was used.
    scene->newsList.push_back(std::move(global));
    scene->ShowNewsList();
    ASSERT_FALSE(list->Model().Items().empty());
    EXPECT_EQ(list->Model().Items()[0].text, "LOW TIDE");
}

TEST_F(LobbyInput, EmoticonSquaresTypeTheirGlyphWhereChatIsOpen)
{
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* name;
        int32_t tab;
        uint8_t gameChat;
        bool online;
        // The row of squares starts at 334 on the chat tab and at 14 on the games tab.
        int32_t left;  // the row's first square
        bool types;
    } cases[] = {
        {"chat tab", LobbyTab_Chat, 0, true, 334, true},
        {"chat tab, offline", LobbyTab_Chat, 0, false, 334, false},
        {"games tab with game chat", LobbyTab_Games, 1, true, 14, true},
        {"games tab without game chat", LobbyTab_Games, 0, true, 14, false},
    };
    for (const Case& c : cases)
        for (int32_t i : {0, 7}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(i));
            scene->SelectTab(c.tab);
            scene->gameChatMode = c.gameChat;
            me->status = c.online ? ZQLobbyPlayer::kOnline : 0;
            // The text is set in the widget and in the scene, so the glyph is added to the same
            // "hi" in both.
            scene->Element(KLVLS_ChatMsgTxt)->SetStringProperty(GuiProp_TextSet, "hi");
            scene->chatText = "hi";
            // Squares are 20 pixels apart, and 7 pixels in is inside one. For i = 7 on the chat
            // tab that is 334 + 140 + 7 = 481, and the glyph is 240 + 7 = 247.
            scene->OnMouseUp({c.left + 20 * i + 7, 398}, 1);
            EXPECT_EQ(scene->chatText, c.types ? "hi" + std::string(1, char(240 + i)) : "hi");
            // The squares' edges are not theirs.
            scene->OnMouseUp({c.left + 20 * i, 398}, 1);
            scene->OnMouseUp({c.left + 20 * i + 7, 391}, 1);
            // Both clicks miss, so the length is still 3 where the first click typed its glyph and
            // 2 where it did not.
            EXPECT_EQ(scene->chatText.size(), c.types ? 3u : 2u);
        }
}

TEST_F(LobbyInput, ChatRoomButtonsLeaveJoinAndCreate)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_Chat);
    // The local player is in this permanent room, which the cases treat as the public one. DEN is
    // an ordinary room with Bob in it.
    AddChatRoom(1, "PUBLIC", {me})->permanent = 1;
    AddChatRoom(2, "DEN", {bob});
    struct Case {
        const char* name;
        int32_t button;
        int32_t chatState;
        int32_t selectedRoom;  // 0: a player is selected
        Codes sent;
        int32_t dialog;
    } cases[] = {
        {"create outside a room asks the name", KLVLS_ChatCreateBtn, 100, 0, {}, LobbyDialog_ChatRoomName},
        // Leaving rebuilds the list, whose selected public room then asks
        // to be let in again, as any public room does outside a room.
        {"create from the public room leaves it first", KLVLS_ChatCreateBtn, 104, 1,
         {Msg(LobbyMsg::LeaveChatRoom), Msg(LobbyMsg::AskToJoinChatRoom)}, LobbyDialog_ChatRoomName},
        {"create from a private room is refused", KLVLS_ChatCreateBtn, 104, 2, {}, LobbyDialog_None},
        // Only a room that is not public offers Leave.
        {"leave", KLVLS_ChatLeaveBtn, 104, 2, {Msg(LobbyMsg::LeaveChatRoom)}, -1},
        {"leave with a player selected", KLVLS_ChatLeaveBtn, 104, 0, {}, -1},
        {"join asks the owner", KLVLS_ChatJoinBtn, 100, 2, {Msg(LobbyMsg::AskToJoinChatRoom)}, -1},
        {"join with a player selected", KLVLS_ChatJoinBtn, 100, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.chatState.SetState(c.chatState, 0.0f, nullptr, nullptr);
        // Key 1 names the room of the chat state. Rows with a player selected have no room of
        // their own, so room 1 is used for them.
        lobby.chatState.SetInt(1, c.selectedRoom ? c.selectedRoom : 1);
        scene->chatSelection = c.selectedRoom ? ChatTarget{ChatTarget::kChatRoom, c.selectedRoom}
                                              : ChatTarget{ChatTarget::kPlayer, int32_t(bob->id)};
        lobby.sent.clear();
        // The buttons' enabling is the frame update's; here they are on.
        scene->Element(c.button)->SetDisabled(false);
        Press(c.button);
        EXPECT_EQ(SentCodes(), c.sent);
        EXPECT_EQ(TopDialogId(), c.dialog);
        // A notice with no answer attached has the id LobbyDialog_None, so this is the row where
        // the refusal's text has to be checked.
        if (c.dialog == LobbyDialog_None) {
            EXPECT_EQ(TopNotice(), "You must leave your current chat room before creating a new one.");
        }
        CloseDialogs();
    }
}

TEST_F(LobbyInput, HeaderAndLookUpButtonsNeedARoom)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_Players);
    ClickOn(KLVLS_FindPlayerBtn);
    EXPECT_EQ(TopDialogId(), LobbyDialog_FindPlayer);
    CloseDialogs();

    // Without a room the same button gives a notice in place of the name box, so no name can be
    // typed that nobody could look up.
    lobby.room = nullptr;
    ClickOn(KLVLS_FindPlayerBtn);
    EXPECT_EQ(TopNotice(), "You must select a game room before looking up a player.");
    CloseDialogs();
    ClickOn(KLVLS_LocalPlayerBtn);
    EXPECT_EQ(TopNotice(), "You must choose a game room before logging in.");
    CloseDialogs();
    lobby.room = &room;

    ClickOn(KLVLS_BackBtn);
    EXPECT_EQ(TopDialogId(), LobbyDialog_Exit);
    Step(2);
    Save("lobby-input", "exit-question");
    CloseDialogs();
}

TEST_F(LobbyInput, PlayerButtonsLeadToTheGameAndTheChat)
{
    ASSERT_NE(scene, nullptr);
    // Carol's game is added first, so that Bob's is not simply the first in the room. A games tab
    // that opened on its first line would then be likely to fail the test.
    AddGame(carol);
    KLVGameInstance* bobs = AddGame(bob);
    scene->SelectTab(LobbyTab_Players);
    scene->selectedPlayerId = bob->id;
    Press(KLVLS_PlayerGameBtn);
    EXPECT_EQ(scene->currentTab, LobbyTab_Games);
    const auto* games = dynamic_cast<const ZQEntity2DGUIListBox*>(scene->Element(KLVLS_GamesList));
    ASSERT_NE(games, nullptr);
    const ListItem* shown = games->Model().Selected();
    ASSERT_NE(shown, nullptr);
    // The list line and the scene's selected id are checked separately, because a join uses the id
    // while the player sees the line.
    EXPECT_EQ(shown->userData, bobs->gameId) << "the games tab opens on the player's game";
    EXPECT_EQ(scene->selectedGameId, bobs->gameId);

    scene->SelectTab(LobbyTab_Players);
    // Selected again after returning to the players tab, so this half does not depend on what the
    // first button did to the selection.
    scene->selectedPlayerId = bob->id;
    Press(KLVLS_PlayerChatBtn);
    EXPECT_EQ(scene->currentTab, LobbyTab_Chat);
    EXPECT_EQ(scene->chatSelection, (ChatTarget{ChatTarget::kPlayer, int32_t(bob->id)}));
}

TEST_F(LobbyInput, TheWheelMovesTheTabsListUnlessADialogIsOpen)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_Players);
    ZQEntity2DGUIElement* list = scene->Element(KLVLS_PlayerList);
    for (int i = 0; i < 10; ++i)
        list->SetStringProperty(GuiProp_ListAddItem, "line " + std::to_string(i));
    list->SetIntProperty(GuiProp_ListSelection, 5);
    auto selected = [&] {
        int32_t line = -1;
        list->GetIntProperty(GuiProp_ListSelection, &line);
        return line;
    };
    // One wheel notch is 120, and a positive value moves the selection up: from 5 to 4, and then
    // two notches down to 6.
    scene->OnMouseWheel(120);
    EXPECT_EQ(selected(), 4);
    scene->OnMouseWheel(-120);
    scene->OnMouseWheel(-120);
    EXPECT_EQ(selected(), 6);
    ClickOn(KLVLS_BackBtn);
    ASSERT_EQ(TopDialogId(), LobbyDialog_Exit);
    scene->OnMouseWheel(120);
    // Still 6: with the exit question open the wheel must not move the list behind it.
    EXPECT_EQ(selected(), 6);
}

// ---- The open-game search -------------------------------------------------------------------

TEST_F(LobbyInput, TheOpenGameSearchPrefersPublicThenFasterHostsThenMoreSpectators)
{
    ASSERT_NE(scene, nullptr);
    GameSettings::Get().internetConnection = 4;  // four spectators at most
    struct Game {
        int32_t ping;
        uint8_t isPrivate;
        int32_t spectators;
    };
    // Each row compares two games, Bob's first and Carol's second. Where neither is better the
    // first one stays, so a winner of 1 means that the second had to beat it. A ping of -1 stands
    // for a host that has not been measured; it loses to 150 ms but wins against 250 ms.
    struct Case {
        const char* name;
        Game first, second;
        int winner;  // 0 first, 1 second
    } cases[] = {
        {"public beats private", {10, 1, 1}, {300, 0, 1}, 1},
        {"a private game never wins by its ping", {300, 0, 1}, {10, 1, 4}, 0},
        {"more than 25 ms faster", {100, 0, 1}, {74, 0, 1}, 1},
        {"exactly 25 ms faster is a tie", {100, 0, 1}, {75, 0, 1}, 0},
        {"a tie goes to more spectators", {100, 0, 1}, {80, 0, 4}, 1},
        {"a slower host does not win by spectators", {50, 0, 1}, {150, 0, 4}, 0},
        {"unmeasured against a fast host", {-1, 0, 1}, {150, 0, 1}, 1},
        {"unmeasured against a slow host", {-1, 0, 1}, {250, 0, 1}, 0},
        {"a slow host against an unmeasured one", {250, 0, 1}, {-1, 0, 1}, 1},
        {"a fast host against an unmeasured one", {150, 0, 4}, {-1, 0, 1}, 0},
        {"both unmeasured: spectators", {-1, 0, 1}, {-1, 0, 4}, 1},
        {"spectators beyond the local limit", {-1, 0, 2}, {-1, 0, 6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room.games.clear();
        // A braced list is evaluated from left to right, so Bob's game is in the room before
        // Carol's. The tie rows depend on that order.
        KLVGameInstance* games[2] = {AddGame(bob, c.first.isPrivate, c.first.spectators),
                                     AddGame(carol, c.second.isPrivate, c.second.spectators)};
        bob->ping = c.first.ping;
        carol->ping = c.second.ping;
        EXPECT_EQ(scene->FindOpenGame(), games[c.winner]->gameId);
    }
}

TEST_F(LobbyInput, TheOpenGameSearchSkipsGamesThatCannotBeJoined)
{
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->FindOpenGame(), -1);
    AddGame(me);                                          // our own
    AddGame(bob)->state = ZQLobbyGame::kPlaying;          // under way
    AddGame(carol)->boardsetId = kBoards + 1;             // boards we lack
    // Each of the three games has one fault, so the search has to reject every one of them for its
    // own reason. The next game has none and is found.
    EXPECT_EQ(scene->FindOpenGame(), -1);
    KLVGameInstance* open = AddGame(dave);
    EXPECT_EQ(scene->FindOpenGame(), open->gameId);

    // A game whose host record is missing is still a candidate; pings then
    // cannot decide.
    room.games.clear();
    // Raised from the 4 of the previous test, where a game for six spectators could not win by its
    // size. Here those six have to count.
    GameSettings::Get().internetConnection = 5;
    bob->ping = 10;
    AddGame(bob, 0, 1);
    KLVGameInstance* orphan = AddGame(carol, 0, 6);
    // No player in the room has this id. Bob's ping of 10 must not win against a host that cannot
    // be looked up, so the spectators decide, six against one.
    orphan->hostPlayerId = 999;
    EXPECT_EQ(scene->FindOpenGame(), orphan->gameId);
}

TEST_F(LobbyInput, FindOpponentOffersTheBestGameOrSaysThereIsNone)
{
    ASSERT_NE(scene, nullptr);
    scene->SelectTab(LobbyTab_Games);
    ClickOn(KLVLS_FindOpponentBtn);
    EXPECT_EQ(TopNotice(), "There are no games available to join.\r\nTo host your own game, click 'Host Game'.");
    CloseDialogs();

    KLVGameInstance* bobs = AddGame(bob);
    ClickOn(KLVLS_FindOpponentBtn);
    // The game found is selected before the question opens, because a yes joins whatever game is
    // selected at that moment.
    EXPECT_EQ(scene->selectedGameId, bobs->gameId);
    EXPECT_EQ(TopDialogId(), LobbyDialog_OpenGameFound);
    EXPECT_EQ(TopNotice(), "BOB is looking for an opponent.\r\nWould you like to join their game?");
    Step(2);
    Save("lobby-input", "open-game-found");
    CloseDialogs();

    lobby.room = nullptr;
    ClickOn(KLVLS_FindOpponentBtn);
    EXPECT_EQ(TopNotice(), "You just be logged into a game room before you can start a game.");
    CloseDialogs();
    lobby.room = &room;
}

}  // namespace
