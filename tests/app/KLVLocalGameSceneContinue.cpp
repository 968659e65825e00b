// What the in-game scene does after its verdict, on the content pack: the
// saved games kept and lowered between rounds, the next round and the
// replay, the end of the match into the high scores (down to the table's
// bytes on disk), the menu, the campaign and the lobby, the Exit button, and
// the networked round change against a lobby that records its calls.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVEntityHighScoreScene.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVHighScore.h"
#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQGame.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "gui/highscores/HighScoreTable.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "support/RecordingLobby.h"
#include "support/ResultScreenWorld.h"
#include "support/TestHomeFolders.h"

namespace {

using Scene = KLVEntityLocalGameScene;

// Records the scene switches asked of the game object.
class SceneRequests : public ZQGame {
public:
    void Init() override {}
    void Update(ZQEventQueue&) override {}
    // Joins the three arguments with slashes, so one string comparison checks the scene, its
    // definition and the transition together, as in "KLVMenuScene/KLVMenuScene/-1". A later
    // request overwrites an earlier one, and an empty string means that no switch was asked for.
    void ChangeScene(const std::string& sceneType, const std::string& definition, int32_t transition) override
    {
        requested = sceneType + "/" + definition + "/" + std::to_string(transition);
    }
    std::string requested;
};

// A lobby that also records the ends of games it is told of.
class EndRecordingLobby : public RecordingLobby {
public:
    struct End {
        uint32_t player;
        int32_t game, reason;
    };
    // Records the call and does nothing else: it neither forwards to the base class nor touches
    // the match. A match found ended after this call was therefore ended by its own side.
    void EndGame(uint32_t player, int32_t game, int32_t reason) override { ends.push_back({player, game, reason}); }
    std::vector<End> ends;
};

// Shared ground for the tests of this file. RoundOn plays a board to its verdict, the test then
// continues or clicks, and the outcome is read from the saved match, the pending high score or the
// recorded scene request.
class AfterTheVerdict : public ResultScreenTest {
protected:
    void SetUp() override
    {
        ResultScreenTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before the fixture is used any further.
        if (HasFatalFailure())
            return;
        campaign.match.reset();
    }
    void TearDown() override
    {
        // The pending entry and the current table are globals that outlive the fixture. Left
        // filled, they would reach the next test, which expects to start without either.
        PendingHighScore.reset();
        CurrentHighScoreTable.Clear();
        // The scene deletes only a local match.
        if (game)
            game->isNetworked = 0;
        ResultScreenTest::TearDown();
    }

    // A round on level index `level` won by `winner`, to the verdict.
    void RoundOn(int32_t level, int32_t winner, uint32_t winnerTotal, uint32_t loserTotal = 0)
    {
        game->StartLevel(level);
        // The sixth argument is the match total that later ends up in the saved game or the high
        // scores. The other side's results go in under winner ^ 1, which turns colour 0 into 1 and
        // 1 into 0.
        Results(winner, 900, 500, 0, 200, winnerTotal, 1.4f);
        Results(winner ^ 1, 300, 0, 0, 0, loserTotal, 1.4f);
        ToVerdict();
    }

    SceneRequests requests;
    // Declared after requests, so it is built from a finished object and destroyed before that
    // object goes.
    ZQSingleton<ZQGame> publishedGame{&requests};
    CampaignProgress campaign;
};

// All rows run on one scene and one match, so each row sets up its own controls, board set,
// campaign, saved games and lives. A loss costs its life at the verdict and continuing costs
// another: the replay row starts with 3 lives, saves 2 and is left with 1. On the last life the
// saved 1 drops to 0 and the saved game goes with it.
TEST_F(AfterTheVerdict, ASavedGameKeepsTheBoardToResumeOnAndContinuingCostsItALife)
{
    constexpr int32_t kNone = -1;
    struct Row {
        const char* what;
        Kind red;
        int32_t winner, level, lives;
        bool onCampaign, tutorial;
        int32_t verdict;
        int32_t savedBoard, savedLives;  // kNone: no saved game at the verdict
        int32_t livesAfterContinuing;    // kNone: none left
    } rows[] = {
        {"a won board against the computer", kComputer, 1, 3, 4, false, false, Scene::kNextRound, 4, 4, 3},
        {"a won board on the last life", kComputer, 1, 3, 1, false, false, Scene::kNextRound, 4, 1, kNone},
        {"a lost board is replayed", kComputer, 0, 2, 3, false, false, Scene::kReplay, 2, 2, 1},
        {"two humans keep their lives", kHuman, 1, 1, 3, false, false, Scene::kNextRound, 2, 3, 3},
        {"a campaign keeps it on its record", kComputer, 1, 2, 3, true, false, Scene::kNextRound, 3, 3, 2},
        {"the tutorial keeps nothing", kComputer, 1, 1, 3, false, true, Scene::kNextRound, kNone, kNone, kNone},
        {"game over drops it", kComputer, 0, 2, 1, false, false, Scene::kGameOver, kNone, kNone, kNone},
        {"the match won drops it", kComputer, 1, 4, 3, false, false, Scene::kMatchOver, kNone, kNone, kNone},
    };
    ASSERT_NO_FATAL_FAILURE(Build());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Controls(row.red, kHuman);
        game->boardsetId = row.tutorial ? Scene::kTutorialBoardset : 2;
        CurrentCampaign = row.onCampaign ? &campaign : nullptr;
        // Whatever was saved before is replaced or dropped.
        blue.savedMatch = std::make_unique<SavedMatch>();
        // No row expects board 99, so this number tells an untouched saved game from one the scene
        // has written.
        blue.savedMatch->boardIndex = 99;
        campaign.match.reset();
        game->lives[1] = row.lives;
        // Rounds won between humans, points against the computer.
        const uint32_t won = row.red == kHuman ? 1 : 3000, lost = row.red == kHuman ? 0 : 1000;
        // The larger total goes to whoever won, not to a fixed colour. In the replay row red wins,
        // so red gets 3000 and blue 1000.
        RoundOn(row.level, row.winner, won, lost);
        ASSERT_EQ(scene->verdict, row.verdict);
        // A reference to the owning pointer, not to the match it holds. The scene may replace or
        // drop the saved match while continuing, and the checks after that call must see the
        // pointer as it is then.
        const std::unique_ptr<SavedMatch>& slot = row.onCampaign ? campaign.match : blue.savedMatch;
        if (row.tutorial) {
            EXPECT_EQ(blue.savedMatch->boardIndex, 99) << "the tutorial leaves the profile alone";
            continue;
        }
        if (row.savedBoard == kNone) {
            EXPECT_FALSE(slot);
            continue;
        }
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->boardIndex, row.savedBoard);
        EXPECT_EQ(slot->lives, row.savedLives);
        EXPECT_EQ(slot->boardsetId, 2);
        // The saved game is written from blue's point of view, whoever won. In the replay row blue
        // lost, so the score is 1000 and the opponent's score 3000.
        EXPECT_EQ(slot->score, int32_t(row.winner == 1 ? won : lost)) << "blue's match total";
        EXPECT_EQ(slot->opponentScore, int32_t(row.winner == 1 ? lost : won));
        EXPECT_EQ(slot->opponentIsComputer, row.red == kComputer ? 1 : 0);
        if (!row.onCampaign) {
            EXPECT_EQ(slot->colour, 1);
            EXPECT_EQ(slot->inputMode, 0);
            EXPECT_EQ(slot->opponentId.data1, red.playerId.data1);
        } else {
            EXPECT_EQ(blue.savedMatch->boardIndex, 99) << "the profile's own match is not the campaign's";
        }
        scene->ContinueAfterRound();
        EXPECT_EQ(scene->phase, Scene::kIntro);
        // A replay starts the same board again, and another verdict that goes on moves up by one:
        // a win on level 3 continues on level 4, a loss on level 2 stays on level 2.
        EXPECT_EQ(game->levelIndex, row.verdict == Scene::kReplay ? row.level : row.level + 1);
        if (row.livesAfterContinuing == kNone) {
            EXPECT_FALSE(slot);
            continue;
        }
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->lives, row.livesAfterContinuing);
    }
}

// Follows one score along its whole way: from the match total to the pending entry, from there to
// the high-score screen, and from the screen to the bytes of the file. The path is asserted first,
// because the file is read back from it at the end.
TEST_F(AfterTheVerdict, AnArcadeMatchEndsInTheHighScoresWithItsEntryWrittenToTheTable)
{
    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    ZQSettingsManager::SetSingleton(&settings);
    auto board = std::make_unique<Board>();
    board->id = 2;
    board->name = "Kolvane Classics";
    // Hands the board over to the registry, which leaves the local pointer empty. The table's file
    // is named after the board's name, "Kolvane Classics", and not after "classics.tbs".
    world.registry.boardsets.push_back({2, "classics.tbs", std::move(board)});
    const std::string path = world.registry.GetHighScoreFilePath(2);
    ASSERT_EQ(path, home.Common() + "/scores/Kolvane Classics.ts");

    blue.name = "ZOE";
    ASSERT_NO_FATAL_FAILURE(Build());
    // Level index 4 is the last board here, so winning it ends the match. Counted from one it is
    // the fifth board, which is why the entry says that 5 boards were played.
    RoundOn(4, 1, 2750);
    ASSERT_EQ(scene->verdict, Scene::kMatchOver);
    scene->ContinueAfterRound();
    EXPECT_EQ(requests.requested, "KLVHighScores/highscores/-1");
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
    EXPECT_EQ(HighScoreMessage, "Congratulations! ZOE scored 2750 points!");
    EXPECT_EQ(HighScoreMessage2, "");
    const auto* pending = dynamic_cast<const KLVHighScore*>(PendingHighScore.get());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->name, "ZOE");
    EXPECT_EQ(pending->score, 2750);
    EXPECT_EQ(pending->boardsetId, 2);
    EXPECT_EQ(pending->boardsPlayed, 5);
    EXPECT_EQ(pending->opponentId.data1, 0x11111111u);
    EXPECT_EQ(pending->opponentDifficulty, 3);
    EXPECT_TRUE(CurrentHighScoreTable.Empty()) << "no table on disk yet";
    // A click before the high scores show hands nothing over again.
    scene->OnMouseUp({150, 300}, 1);
    ASSERT_TRUE(PendingHighScore);
    EXPECT_EQ(PendingHighScore->name, "ZOE");

    // The high-score screen takes it and, with its name, writes the table.
    auto scores = ZQEntityAs<KLVEntityHighScoreScene>(
        world.manager.CreateInstance("KLVHighScores", "highscores", ZQKindScene));
    ASSERT_NE(scores, nullptr);
    scores->FinishNameEntry();
    scores.reset();
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed. Without them the line would
    // declare a function named bytes instead of a vector filled from the file.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Name length 3, "ZOE", 2750, board set 2, 5 boards, the opponent's id
    // (first word 0x11111111), difficulty 3; then the check word, the sum
    // 3 + 2750 + 2 + 5 + 0x11111111 + 3 = 0x11111BDC.
    const std::vector<uint8_t> expected = {
        3, 0, 0, 0, 'Z', 'O', 'E', 0xBE, 0x0A, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0,
        0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        3, 0, 0, 0, 0xDC, 0x1B, 0x11, 0x11};
    // The size is asserted before the loop, since the loop counts over bytes but also indexes
    // expected. The 43 bytes are 4 + 3 for the name, 4 each for score, board set and boards, 16
    // for the id, 4 for the difficulty and 4 for the check word. Numbers go low byte first, so
    // 2750, which is 0x0ABE, shows as BE 0A. The check word adds the name's length but not its
    // letters.
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t k = 0; k < bytes.size(); ++k)
        EXPECT_EQ(int(bytes[k]), int(expected[k])) << "byte " << k;
    ZQSettingsManager::SetSingleton(nullptr);
}

// Both limits are passed on purpose: 40 letters are cut to 32, and 3000000000 is held at
// 2147483647, the largest signed 32-bit value. A plain conversion would have wrapped it to
// -1294967296.
TEST_F(AfterTheVerdict, TheEntryTakesAtMostThirtyTwoBytesOfTheNameAndAThirtyTwoBitScore)
{
    blue.name = std::string(40, 'N');
    ASSERT_NO_FATAL_FAILURE(Build());
    game->lives[1] = 1;
    // Blue loses its last life here, so its entry comes from the loser's total. That is why the
    // large number has to be passed in the second place too.
    RoundOn(2, 0, 3000000000u, 3000000000u);
    ASSERT_EQ(scene->verdict, Scene::kGameOver);
    scene->ContinueAfterRound();
    ASSERT_TRUE(PendingHighScore);
    EXPECT_EQ(PendingHighScore->name, std::string(32, 'N'));
    EXPECT_EQ(PendingHighScore->score, 2147483647);
    EXPECT_EQ(dynamic_cast<const KLVHighScore*>(PendingHighScore.get())->boardsPlayed, 3);
}

// One way for a match to end and where it must lead. A stage of -1 plays without a campaign, and
// humanTotal is blue's total whether blue wins or loses.
struct MatchEnd {
    const char* what;
    ResultScreenTest::Kind red;
    int32_t winner, level;
    uint32_t humanTotal;
    int32_t stage;  // -1: no campaign
    const char* scene;
    int32_t stageAfter;
};

// GoogleTest finds this function by the type of its argument and prints the row's description for
// a parameter instead of its raw bytes.
void PrintTo(const MatchEnd& row, std::ostream* out) { *out << row.what; }

// The fixture already is a GoogleTest test class, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second test base.
class EndOfMatch : public AfterTheVerdict, public ::testing::WithParamInterface<MatchEnd> {};

TEST_P(EndOfMatch, GoesToTheSceneOfItsKind)
{
    const MatchEnd& row = GetParam();
    SCOPED_TRACE(row.what);
    Controls(row.red, kHuman);
    blue.name = "ZOE";
    CurrentCampaign = row.stage < 0 ? nullptr : &campaign;
    campaign.stage = row.stage;
    ASSERT_NO_FATAL_FAILURE(Build());
    // The computer's win comes with the human's last life.
    game->lives[1] = 1;
    const uint32_t other = row.winner == 1 ? 0 : 9000;
    // Puts humanTotal on blue's side whichever colour wins. For the campaign lost to the computer
    // this passes winner 0 with 9000 and loser blue with 500.
    RoundOn(row.level, row.winner, row.winner == 1 ? row.humanTotal : other, row.winner == 1 ? other : row.humanTotal);
    // Relies on the order of the verdict values: those that end a match must not be numbered below
    // kGameOver.
    ASSERT_GE(scene->verdict, Scene::kGameOver) << "a match over";
    scene->ContinueAfterRound();
    EXPECT_EQ(requests.requested, row.scene);
    if (row.red == kComputer && row.stage < 0) {
        EXPECT_EQ(HighScoreMessage, "Sorry ZOE. You did not score any points.");
        EXPECT_FALSE(PendingHighScore);
    }
    if (row.stage >= 0) {
        EXPECT_EQ(campaign.stage, row.stageAfter);
        // The score is kept under the stage that was beaten. Stage 5 won with 8000 points leaves
        // 8000 in slot 5 and moves the stage to 6, while stage 6 won again leaves both the stage
        // and slot 5 alone.
        EXPECT_EQ(campaign.stageScores[5], row.stage == 5 ? int32_t(row.humanTotal) : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EndOfMatch,
    ::testing::Values(
        MatchEnd{"no points: no entry, and the high scores all the same", ResultScreenTest::kComputer, 0, 2, 0, -1,
                 "KLVHighScores/highscores/-1", -1},
        MatchEnd{"two humans go back to the menu", ResultScreenTest::kHuman, 1, 2, 3, -1,
                 "KLVMenuScene/KLVMenuScene/-1", -1},
        MatchEnd{"the sixth campaign opponent beaten", ResultScreenTest::kComputer, 1, 4, 8000, 5,
                 "KLVCampaignScene/KLVCampaignScene/-1", 6},
        MatchEnd{"a campaign lost to the computer", ResultScreenTest::kComputer, 0, 1, 500, 2,
                 "KLVCampaignScene/KLVCampaignScene/-1", 2},
        MatchEnd{"a campaign already complete stays at 6", ResultScreenTest::kComputer, 1, 4, 8000, 6,
                 "KLVCampaignScene/KLVCampaignScene/-1", 6}));

TEST_F(AfterTheVerdict, TwoHumansTiedAfterTheLastBoardEndTheMatchInsteadOfRunningOffIt)
{
    Controls(kHuman, kHuman);
    ASSERT_NO_FATAL_FAILURE(Build());
    // Four layers make index 3 the last board. With the totals tied at 2 each, going on would ask
    // for index 4, which this board does not have.
    game->board->layers.resize(4);
    RoundOn(3, 1, 2, 2);
    ASSERT_EQ(scene->verdict, Scene::kMatchOver);
    EXPECT_FALSE(blue.savedMatch) << "the match is over";
    scene->ContinueAfterRound();
    EXPECT_EQ(requests.requested, "KLVMenuScene/KLVMenuScene/-1");
    EXPECT_EQ(game->levelIndex, 3);
}

class SaveAndQuit : public AfterTheVerdict, public ::testing::WithParamInterface<bool> {};

TEST_P(SaveAndQuit, EndsTheMatchWithItsSavedGameKept)
{
    const bool onCampaign = GetParam();
    CurrentCampaign = onCampaign ? &campaign : nullptr;
    ASSERT_NO_FATAL_FAILURE(Build());
    RoundOn(1, 1, 2000);
    ZQEntity2DGUIElement* exit = scene->Element(KLVGE_ExitButton);
    ASSERT_TRUE(exit && exit->IsVisible() && !exit->IsDisabled());
    scene->Think(0.0f);
    // Ten pixels in from the button's corner, so that the click lands on it. A click that misses
    // the button would continue to the next round instead of leaving.
    scene->OnMouseUp({exit->x + 10, exit->y + 10}, 1);
    EXPECT_EQ(requests.requested,
              onCampaign ? "KLVCampaignScene/KLVCampaignScene/-1" : "KLVMenuScene/KLVMenuScene/-1");
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
    const std::unique_ptr<SavedMatch>& slot = onCampaign ? campaign.match : blue.savedMatch;
    ASSERT_TRUE(slot);
    // Level 1 was won, so the saved game already names level 2. Leaving through Exit must not drop
    // it or count it on once more.
    EXPECT_EQ(slot->boardIndex, 2) << "resumes on the next board";
}

INSTANTIATE_TEST_SUITE_P(ArcadeAndCampaign, SaveAndQuit, ::testing::Bool());

// ---- Networked ------------------------------------------------------------------------

class NetworkedVerdict : public AfterTheVerdict {
protected:
    static constexpr int32_t kGameId = 77;
    void SetUp() override
    {
        AfterTheVerdict::SetUp();
        if (HasFatalFailure())
            return;
        Controls(kRemote, kHuman);
        ASSERT_NO_FATAL_FAILURE(Build());
        game->isNetworked = 1;
        game->gameId = kGameId;
        game->lobby = &lobby;
        // The lobby holds plain pointers to the scene and the match and owns neither. TearDown
        // therefore clears them before the base class takes those objects apart.
        lobby.onlineScene = scene.get();
        lobby.localPlayerId = 42;
        lobby.currentGame = game;
    }
    void TearDown() override
    {
        lobby.onlineScene = nullptr;
        lobby.currentGame = nullptr;
        AfterTheVerdict::TearDown();
    }
    // Takes a whole encoded message, reads off the 32-bit code and the 32-bit game id, and passes
    // on the reader standing at the message's body. It returns void because ASSERT_TRUE needs
    // that, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Deliver(const std::vector<uint8_t>& bytes)
    {
        ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
        uint32_t code = 0, id = 0;
        ASSERT_TRUE(reader.ReadBits(&code, 32) && reader.ReadBits(&id, 32));
        game->ProcessGameMessage(lobby.serverLink, code, reader);
    }
    EndRecordingLobby lobby;
};

// A networked match is the room's game list's. The lobby ends it and clears
// its networked flag before the scene goes back to the lobby; the scene must
// still leave it to the list.
TEST_F(AfterTheVerdict, AnEndedNetworkedMatchOutlivesItsScene)
{
    Controls(kRemote, kHuman);
    game->isNetworked = 1;
    game->ownedByRoom = 1;
    game->gameId = 77;
    ASSERT_NO_FATAL_FAILURE(Build());
    // Plays the part of the room's list, which owns the match. If the scene deleted the match as
    // well, this pointer would be left with a dead object and delete it a second time.
    std::unique_ptr<KLVGameInstance> roomsGame(game);
    game->isNetworked = 0;
    game->state = ZQLobbyGame::kEnded;
    scene.reset();
    EXPECT_EQ(roomsGame->gameId, 77) << "the scene deleted the room's match";
    EXPECT_EQ(roomsGame->scene, nullptr);
    roomsGame.reset();
    // The match is already deleted, and TearDown tests this pointer before it writes to the match.
    game = nullptr;
}

TEST_F(NetworkedVerdict, TheNextRoundIsTheRoomsAndThePlayerSaysItLeftTheResults)
{
    game->state = ZQLobbyGame::kLevelChange;
    game->StartLevel(1);
    RoundOn(1, 1, 1, 0);
    // In a networked match the next level is the one the room has named, so it is set here by hand
    // before continuing.
    game->nextLevelIndex = 2;
    ASSERT_EQ(scene->verdict, Scene::kNextRound);
    EXPECT_FALSE(blue.savedMatch) << "a networked match keeps nothing";
    scene->ContinueAfterRound();
    EXPECT_EQ(scene->phase, Scene::kIntro);
    EXPECT_EQ(game->levelIndex, 2);
    EXPECT_EQ(game->resultsDone[1], 1);
    // The size is asserted first because the next lines index the first message. Its 32 + 32 + 1
    // bits fill nine bytes, with the colour in the top bit of the last one, hence 0x80.
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(lobby.sent[0].client, lobby.serverLink);
    EXPECT_EQ(lobby.sent[0].channel, KLVLobbyCallback::kReliable);
    // Code, game id 77, colour 1 in one bit.
    EXPECT_EQ(lobby.sent[0].bytes, (std::vector<uint8_t>{0xD8, 0xA3, 0x01, 0x52, 0, 0, 0, 77, 0x80}));
}

TEST_F(NetworkedVerdict, TheMatchOverReportsTheEndToTheRoomAndGoesBackToTheLobby)
{
    game->state = ZQLobbyGame::kPlaying;
    RoundOn(2, 1, 3, 0);
    ASSERT_EQ(scene->verdict, Scene::kMatchOver);
    // Puts the lobby into another, timed state first, so that the later checks for state 5 without
    // a timer can pass through the scene's own change alone.
    lobby.gameState.SetState(7, 5000.0f, nullptr, nullptr);
    scene->ContinueAfterRound();
    ASSERT_EQ(lobby.ends.size(), 1u);
    EXPECT_EQ(lobby.ends[0].player, 42u);
    EXPECT_EQ(lobby.ends[0].game, kGameId);
    EXPECT_EQ(lobby.ends[0].reason, 0);
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded) << "the match ended in the instance too";
    EXPECT_EQ(lobby.gameState.GetState(), 5);
    EXPECT_FALSE(lobby.gameState.IsTimed());
    EXPECT_EQ(requests.requested, "KLVLobbyScene/KLVLobbyScene/3");
    // A second click before the lobby shows ends nothing again.
    lobby.ends.clear();
    scene->OnMouseUp({150, 300}, 1);
    scene->OnKeyUp(' ');
    EXPECT_TRUE(lobby.ends.empty());
    EXPECT_EQ(requests.requested, "KLVLobbyScene/KLVLobbyScene/3");
}

// The room's end can come while this player still reads the verdict (the
// other one clicked on first): the click on still leads back to the lobby.
TEST_F(NetworkedVerdict, TheRoomsEndBeforeTheClickStillLeadsBackToTheLobby)
{
    // With the networked flag cleared further down, this mark is what still tells the scene that
    // the match came from a room and that the way back is the lobby, not the menu.
    game->ownedByRoom = 1;
    game->state = ZQLobbyGame::kPlaying;
    RoundOn(2, 1, 3, 0);
    ASSERT_EQ(scene->verdict, Scene::kMatchOver);
    // What the room's end does on this program.
    game->isNetworked = 0;
    game->state = ZQLobbyGame::kEnded;
    lobby.currentGame = nullptr;
    scene->ContinueAfterRound();
    EXPECT_TRUE(lobby.ends.empty()) << "the room ended it already";
    EXPECT_EQ(requests.requested, "KLVLobbyScene/KLVLobbyScene/3");
    // Gives the match back to the fixture. The scene leaves a room's match alone when it goes, so
    // with the mark still set nobody would delete this one.
    game->ownedByRoom = 0;
}

TEST_F(NetworkedVerdict, TheRoomsLevelChangeClosesTheBoxesAndStartsTheRound)
{
    struct Row {
        const char* what;
        int32_t phase;
        int32_t phaseAfter;
    } rows[] = {
        {"on the result screen", Scene::kVerdict, Scene::kIntro},
        {"during the tally", Scene::kGoalsRow, Scene::kIntro},
        {"while waiting in the setup", Scene::kSetup, Scene::kSetup},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Brings the scene back to a verdict on level 1 for each row, since the row before left it
        // on level 2.
        RoundOn(1, 1, 1, 0);
        if (row.phase != Scene::kVerdict)
            scene->SetPhase(row.phase);
        scene->ShowMessageBox("Are you sure you want to quit?", 14, 6, nullptr, nullptr);
        ASSERT_EQ(scene->GetOpenDialogCount(), 1u);
        game->resultsDone[1] = 1;
        KLVLevelChangeMsg change;
        change.levelIndex = 2;
        ASSERT_NO_FATAL_FAILURE(Deliver(EncodeGameMessage(uint32_t(kGameId), change)));
        EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
        // On the result screen and in the tally the new round starts with its intro. A scene still
        // waiting in the setup takes the new level but stays in its phase.
        EXPECT_EQ(scene->phase, row.phaseAfter);
        EXPECT_EQ(game->levelIndex, 2);
        EXPECT_EQ(game->resultsDone[1], 0);
        EXPECT_EQ(game->levelStartCountdown, 5000.0f);
        EXPECT_TRUE(lobby.ends.empty()) << "99 on the quit question forfeits nothing";
    }
}

TEST_F(NetworkedVerdict, TheRefereeEndsTheLevelChangeFromTheResultScreenAndNeverNamesALevelPastTheEnd)
{
    game->isReferee = 1;
    lobby.mode = KLVLobbyCallback::kServer;
    // The last board's results name the last board again, not one past it.
    game->StartLevel(4);
    game->state = ZQLobbyGame::kPlaying;
    // The referee holds the level end of both sides, which is what lets the next update move on to
    // the level change.
    game->levelEndReceived[0] = game->levelEndReceived[1] = 1;
    game->Update(10.0f);
    EXPECT_EQ(game->state, ZQLobbyGame::kLevelChange);
    EXPECT_EQ(game->nextLevelIndex, 4);
    EXPECT_EQ(game->lastResultsSent, 1) << "those results end the match";

    // A match short of its end.
    game->lastResultsSent = 0;
    // Starts the second half on a level with boards still to come, so this time the change has to
    // go from 1 to 2.
    game->StartLevel(1);
    RoundOn(1, 1, 1, 0);
    game->state = ZQLobbyGame::kLevelChange;
    game->nextLevelIndex = 2;
    // With both sides done reading their results, the referee has nobody left to wait for, and the
    // next Think ends the level change.
    game->resultsDone[0] = game->resultsDone[1] = 1;
    scene->Think(25.0f);
    EXPECT_EQ(game->state, ZQLobbyGame::kPlaying);
    EXPECT_EQ(scene->phase, Scene::kIntro) << "the scene follows its own room's change";
    EXPECT_EQ(game->levelIndex, 2);
    EXPECT_FALSE(scene->Element(KLVGE_VerdictTxt)->IsVisible());
}

}  // namespace
