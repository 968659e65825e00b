// Watching a game from the lobby screen against a scripted room: the
// permission, the refusals, the time-outs of the set-up, the connections,
// the subscriptions, the noise and the full view.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/effects/EffectsLayer.h"
#include "board/effects/KLVEntityParticleLayer.h"
#include "board/match/KLVGameMessages.h"
#include "board/match/KLVMessageStreams.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityObjectState.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "net/ZQ2PacketProcessor.h"
#include "support/LobbyWatchWorld.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

// The world as a member's program sees it: the room is another program's,
// and the link to it is up.
void AsMember(LobbyWatchWorld& w)
{
    w.lobby.mode = ZQLobbyCallback::kClient;
    w.room.serverMode = false;
    w.lobby.connected.insert(w.lobby.serverLink);
}

// The objects of a kind that the match's level still draws.
int32_t Drawn(const KLVGameInstance& game, uint32_t kind)
{
    int32_t drawn = 0;
    if (game.layer)
        for (const KLVEntityBoardObject* object : game.layer->Objects())
            drawn += object && object->IsA(kind) && !object->HasFlag(KLVObjectFlag::Removed);
    return drawn;
}

// The particles the level's objects still draw (a broken brick's debris).
size_t FlyingParticles(const KLVGameInstance& game)
{
    size_t flying = 0;
    if (game.layer)
        for (const KLVEntityBoardObject* object : game.layer->Objects())
            if (object && object->state)
                for (const auto& layer : object->state->layers)
                    if (const auto* burst = dynamic_cast<const KLVEntityParticleLayer*>(layer.get()))
                        flying += burst->particles.size();
    return flying;
}

// Breaks that many of the level's bricks, as a fire hit does.
void ShatterBricks(KLVGameInstance& game, int32_t count)
{
    std::vector<KLVEntityBrickBase*> bricks;
    for (KLVEntityBoardObject* object : game.layer->Objects())
        if (auto* brick = dynamic_cast<KLVEntityBrickBase*>(object); brick && !brick->IsBroken() && !brick->unbreakable)
            bricks.push_back(brick);
    for (int32_t i = 0; i < count && size_t(i) < bricks.size(); ++i)
        bricks[size_t(i)]->Shatter(0, 0);
}

// The cells of the match's effects layer that still show something.
int32_t LitEffectCells(const KLVGameInstance& game)
{
    int32_t lit = 0;
    if (const EffectsLayer* effects = game.effects.get())
        for (int32_t column = 0; column < effects->Columns(); ++column)
            for (int32_t row = 0; row < effects->Rows(); ++row)
                lit += effects->CellActive(column, row);
    return lit;
}

class LobbySpectate : public testing::Test, public LobbyWatchWorld {
protected:
    void SetUp() override { ASSERT_NE(classics, nullptr); }

    // The subscriptions of one kind that went out, by connection.
    std::vector<int32_t> SentTo(uint32_t code) const
    {
        std::vector<int32_t> clients;
        for (const auto& s : lobby.Of(code))
            clients.push_back(s.client);
        return clients;
    }

    // The weapons the watched level still draws.
    int32_t DrawnWeapons() const
    {
        int32_t drawn = 0;
        if (match->layer)
            for (const KLVEntityBoardObject* object : match->layer->Objects())
                drawn += object && object->IsA(KLVKindWeapon) && !object->HasFlag(KLVObjectFlag::Removed);
        return drawn;
    }

    // The preview's brightness: its 5-5-5 channels summed.
    uint64_t PreviewBrightness() const
    {
        const ZQImageSurface* surface = scene->previewSurface->GetSurface();
        uint64_t sum = 0;
        for (uint32_t y = 0; y < surface->Height(); ++y)
            for (uint32_t x = 0; x < surface->Width(); ++x) {
                const uint16_t p = surface->Row(y)[x];
                sum += (p >> 10 & 31) + (p >> 5 & 31) + (p & 31);
            }
        return sum;
    }
};

TEST_F(LobbySpectate, APlayedGameIsWatchedASecondAfterItIsSelected)
{
    ASSERT_NE(OpenOnGames(), nullptr);
    Think(60, 16.0f);
    EXPECT_EQ(scene->spectateViewOn, 0) << "960 ms";
    Think(3, 16.0f);
    EXPECT_EQ(scene->spectateViewOn, 1);
    EXPECT_EQ(scene->spectateState, LobbySpectate_AskingPermission);
    // The room hears the request once, and the host gets it.
    Think(10, 16.0f);
    EXPECT_EQ(Text(KLVLS_SpectateStatusTxt), "Requesting Permission\r\nto Spectate ...");
    EXPECT_EQ(SentTo(KLVLobbyMsg::kSpectateRequest), (std::vector<int32_t>{kHost}));

    scene->OnSpectatePermission(match->gameId, vic->id, 0);
    EXPECT_EQ(scene->spectateState, LobbySpectate_LoadingBoards);
    EXPECT_TRUE(match->boardsetLoaded);
    EXPECT_GT(match->board->layers.size(), 1u);
    // The match plays on a board set of its own, not the game list's.
    EXPECT_NE(match->board, classics->board.get());
    Think(1, 16.0f);
    EXPECT_EQ(scene->spectateState, LobbySpectate_SettingUpPlayers);
    Think(1, 16.0f);
    EXPECT_EQ(scene->spectateState, LobbySpectate_Connecting);
    EXPECT_EQ(match->PlayerOf(1), hana);
    EXPECT_EQ(match->PlayerOf(0), rex);
    EXPECT_TRUE(hana->HasNetworkControl() && rex->HasNetworkControl());
    Think(1, 16.0f);
    ASSERT_EQ(scene->spectateState, LobbySpectate_Watching);
    EXPECT_EQ(SentTo(KLVGameMsg::kSubscribe), (std::vector<int32_t>{kHost, kOpponent}));
    EXPECT_EQ(match->backScreen, scene->gameSurface.get());
    EXPECT_EQ(lobby.chatState.GetState(), 104);
    int32_t chatRoom = -1;
    lobby.chatState.GetInt(1, chatRoom);
    EXPECT_EQ(chatRoom, kGameChat);
    EXPECT_TRUE(room.FindChatRoom(kGameChat)->IsMember(vic));
    Think(1, 16.0f);
    EXPECT_TRUE(Element(KLVLS_FullBtn) && !Element(KLVLS_FullBtn)->IsDisabled());
}

TEST_F(LobbySpectate, ARefusalShowsWhyAndGreysThePreview)
{
    struct Case {
        int32_t code;
        const char* text;  // null: none shown
    } cases[] = {
        {1, "Unable to Spectate\r\nGame not found ..."},
        {2, "Unable to Spectate\r\nError connecting to host ..."},
        {3, "Unable to Spectate\r\nToo many spectators ..."},
        {4, "Unable to Spectate\r\nBlocked by Host"},
        {5, "Unable to Spectate\r\nPrivate Game"},
        {9, nullptr},
    };
    ASSERT_NE(OpenOnGames(), nullptr);
    scene->UpdateGameDetails();
    const uint64_t clear = PreviewBrightness();
    ASSERT_GT(clear, 0u);
    for (const Case& c : cases) {
        scene->StartSpectating();
        scene->OnSpectatePermission(match->gameId, vic->id, c.code);
        EXPECT_EQ(scene->spectateViewOn, 0) << c.code;
        EXPECT_EQ(scene->spectateRefusal, c.code);
        EXPECT_TRUE(Shown(KLVLS_SpectateStatusTxt)) << c.code;
        if (c.text) {
            EXPECT_EQ(Text(KLVLS_SpectateStatusTxt), c.text);
        }
        EXPECT_LT(PreviewBrightness(), clear * 3 / 4) << c.code;
        // While the refusal stands no new attempt is made, however long.
        Think(100, 16.0f);
        EXPECT_EQ(scene->spectateViewOn, 0) << c.code;
        EXPECT_EQ(scene->spectateRefusal, c.code);
        if (c.code == 3) {
            Step(2);
            Save("lobby-spectate-refused", "too-many");
        }
    }
    // An answer for another game or another player changes nothing.
    scene->spectateRefusal = 0;
    scene->StartSpectating();
    scene->OnSpectatePermission(match->gameId + 1, vic->id, 3);
    scene->OnSpectatePermission(match->gameId, hana->id, 3);
    EXPECT_EQ(scene->spectateViewOn, 1);
    EXPECT_EQ(scene->spectateRefusal, 0);
}

TEST_F(LobbySpectate, SettingUpAndConnectingEachGiveUpAfter30Seconds)
{
    struct Case {
        const char* what;
        bool opponentKnown;
        bool connected;
        int32_t stuckIn;
        const char* logged;
    } cases[] = {
        {"an opponent nobody knows", false, true, LobbySpectate_SettingUpPlayers,
         "Timeout while initializing spectating."},
        {"players not reached", true, false, LobbySpectate_Connecting, "Timeout while connecting for spectating"},
    };
    for (const Case& c : cases) {
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        if (!c.opponentKnown) {
            w.match->opponentPlayer = nullptr;
            w.match->opponentPlayerId = 999;
        }
        ASSERT_NE(w.OpenOnGames(), nullptr);
        w.Think(70, 16.0f);
        w.scene->OnSpectatePermission(w.match->gameId, w.vic->id, 0);
        // The room let the request through; then both players drop.
        if (!c.connected) {
            w.lobby.connected.clear();
            w.hana->address = w.rex->address = 0;
        }
        w.Think(3, 16.0f);
        ASSERT_EQ(w.scene->spectateState, c.stuckIn) << c.what;
        // The preview shows noise while the set-up waits.
        w.Step(12);
        w.Save("lobby-spectate", c.stuckIn == LobbySpectate_Connecting ? "noise-connecting" : "noise-initialising");
        w.Think(29, 1000.0f);
        EXPECT_EQ(w.scene->spectateState, c.stuckIn) << c.what << ": 29 s";
        EXPECT_EQ(w.RoomLog().find(c.logged), std::string::npos) << c.what;
        w.Think(1, 1000.0f);
        EXPECT_EQ(w.scene->spectateViewOn, 0) << c.what;
        EXPECT_EQ(w.scene->spectateState, LobbySpectate_Idle) << c.what;
        EXPECT_NE(w.RoomLog().find(c.logged), std::string::npos) << c.what;
        // The game still plays: a second later a fresh attempt starts.
        w.Think(1, 1000.0f);
        EXPECT_EQ(w.scene->spectateState, LobbySpectate_AskingPermission) << c.what;
        // Whoever was missing was asked for once, not every frame.
        const auto asked = w.lobby.Of(LobbyMsg::PlayerUpdateRequest);
        EXPECT_LE(asked.size(), 2u) << c.what;
    }
}

TEST_F(LobbySpectate, LeavingTheGamesTabUnsubscribesFromBothPlayers)
{
    ASSERT_NE(OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
    lobby.sent.clear();
    scene->SelectTab(LobbyTab_Players);
    EXPECT_EQ(SentTo(KLVGameMsg::kUnsubscribe), (std::vector<int32_t>{kHost, kOpponent}));
    const auto sent = lobby.Of(KLVGameMsg::kUnsubscribe);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].bytes, Words({KLVGameMsg::kUnsubscribe, vic->id, uint32_t(match->gameId)}));
    EXPECT_EQ(sent[0].channel, ZQLobbyCallback::kReliable);
    EXPECT_EQ(scene->spectateViewOn, 0);
    EXPECT_EQ(match->spectating, 0);
    EXPECT_EQ(match->backScreen, ZQScreen2D::GetSingleton());
    EXPECT_FALSE(room.FindChatRoom(kGameChat)->IsMember(vic));
    EXPECT_NE(lobby.chatState.GetState(), 104);
}

TEST_F(LobbySpectate, ClosingTheSceneWhileWatchingGivesTheMatchItsScreenBack)
{
    ASSERT_NE(OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
    lobby.sent.clear();
    scene.reset();
    EXPECT_EQ(match->backScreen, ZQScreen2D::GetSingleton());
    EXPECT_EQ(SentTo(KLVGameMsg::kUnsubscribe), (std::vector<int32_t>{kHost, kOpponent}));
    // The match goes on drawing where it now points.
    PlayByComputer();
    match->Update(16.0f);
}

TEST_F(LobbySpectate, AGameTheRoomDropsEndsTheWatchingAndTheSelection)
{
    ASSERT_NE(OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
    const int32_t id = match->gameId;
    match->Cleanup();
    room.RemoveGame(id);
    match = nullptr;
    Step(2);
    EXPECT_EQ(scene->selectedGameId, -1);
    EXPECT_EQ(scene->spectateViewOn, 0);
    EXPECT_EQ(scene->SelectedGame(), nullptr);
}

// A match played on this program ends in its in-game scene, which takes
// the paddles off the level; the room keeps the game in its list. The
// preview shows the board as the match left it, without the weapons the
// paddles carried hanging where they were.
TEST_F(LobbySpectate, AnEndedMatchsPreviewShowsNoWeaponsWithoutTheirPaddles)
{
    ASSERT_NE(OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
    PlayByComputer();
    for (KLVPlayer* p : {hana, rex})
        ASSERT_NE(p->paddle->AttachWeapon({"KLVGattling", "minigun"}), nullptr);
    Step(40);  // the halves slide in
    ASSERT_EQ(DrawnWeapons(), 2);
    Save("lobby-spectate-ended", "armed");

    lobby.EndGame(hana->id, match->gameId, 3);
    match->EndGame();
    Step(2);
    EXPECT_EQ(scene->spectateViewOn, 0);
    EXPECT_EQ(Text(KLVLS_GameStatus), "Game Over. HANA forfeited the match.");
    EXPECT_EQ(DrawnWeapons(), 0);
    Save("lobby-spectate-ended", "ended");
}

// On a member's program the watched copy of a match is never ended by its
// own play: the room says it is over, or its last results decide it. Its
// preview then shows the board as the match left it, with none of the
// weapons, lightning and effects of the play frozen over it.
TEST(LobbySpectateClient, AnEndedGamesPreviewDrawsNothingOfThePlay)
{
    struct Case {
        const char* what;
        bool decidedByResults;
    } cases[] = {{"the room ended it", false}, {"its results decided it", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        AsMember(w);
        ASSERT_NE(w.OpenOnGames(), nullptr);
        ASSERT_NO_FATAL_FAILURE(w.WatchToTheEnd());
        w.PlayByComputer();
        for (KLVPlayer* p : {w.hana, w.rex})
            ASSERT_NE(p->paddle->AttachWeapon({"KLVGattling", "minigun"}), nullptr);
        w.Step(40);
        w.match->StrikeLightning(0);
        ShatterBricks(*w.match, 6);
        w.Step(3);
        ASSERT_GT(FlyingParticles(*w.match), 0u) << "the debris of the broken bricks";
        ASSERT_EQ(Drawn(*w.match, KLVKindWeapon), 2);
        ASSERT_GT(Drawn(*w.match, KLVKindLightning) + LitEffectCells(*w.match), 0);
        w.Save("lobby-spectate-ended-member", std::string(c.decidedByResults ? "decided" : "ended") + "-live");

        if (c.decidedByResults) {
            KLVBonusResultsMsg m;
            m.rows[0].award = 1;
            m.rows[1].award = 3;
            m.nextLevel = 1;
            w.lobby.Deliver(w.lobby.serverLink, EncodeGameMessage(uint32_t(w.match->gameId), m));
        } else {
            w.match->state = ZQLobbyGame::kEnded;
            w.match->result = 8;
            w.scene->UpdateGameDetails();
        }
        w.Step(2);
        EXPECT_EQ(w.scene->spectateViewOn, 0);
        EXPECT_EQ(w.Text(KLVLS_GameStatus), "Game Over. HANA won the match.");
        // Shown again later, the preview stays as it was left.
        w.Think(70, 16.0f);
        w.scene->UpdateGameDetails();
        w.Step(2);
        EXPECT_EQ(Drawn(*w.match, KLVKindWeapon), 0);
        EXPECT_EQ(Drawn(*w.match, KLVKindLightning), 0);
        EXPECT_EQ(LitEffectCells(*w.match), 0);
        EXPECT_EQ(FlyingParticles(*w.match), 0u) << "no debris hangs where the play left it";
        w.Save("lobby-spectate-ended-member", c.decidedByResults ? "decided" : "ended");
    }
}

TEST_F(LobbySpectate, TheNoiseFadesWithin300MsOfWatching)
{
    for (float frame : {10.0f, 16.0f, 25.0f, 50.0f}) {
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        ASSERT_NE(w.OpenOnGames(), nullptr);
        w.Think(70, 16.0f);
        w.scene->OnSpectatePermission(w.match->gameId, w.vic->id, 0);
        w.Think(1, frame);
        // Connecting shows noise of the gradient's strength.
        EXPECT_GT(w.scene->staticAlpha, 0u) << frame;
        for (int i = 0; i < 3 && w.scene->spectateState != LobbySpectate_Watching; ++i)
            w.Think(1, frame);
        ASSERT_EQ(w.scene->spectateState, LobbySpectate_Watching) << frame;
        w.scene->staticAlpha = 255;
        float watched = 0.0f;
        while (w.scene->staticAlpha > 0 && watched < 1000.0f) {
            w.Think(1, frame);
            watched += frame;
        }
        EXPECT_LT(watched, 300.0f + frame) << frame;
        EXPECT_EQ(w.scene->staticAlpha, 0u);
    }
}

TEST_F(LobbySpectate, TheFullViewGrowsFromThePreviewToTheScreenInHalfASecond)
{
    ASSERT_NE(OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WatchToTheEnd());
    PlayByComputer();
    Step(30);
    Save("lobby-spectate", "preview");

    scene->SelectTab(LobbyTab_FullView);
    EXPECT_FLOAT_EQ(scene->viewGrowth, 0.0f);
    Step(1);
    EXPECT_EQ(Element(KLVLS_SpectateFullPanel)->y, 480);
    EXPECT_EQ(Element(KLVLS_RedNameTxt)->y, 485);
    EXPECT_EQ(Element(KLVLS_BlueNameTxt)->y, 502);
    EXPECT_EQ(Element(KLVLS_SpectateCloseBtn)->y, 490);
    EXPECT_EQ(Text(KLVLS_RedNameTxt), "REX");
    EXPECT_EQ(Text(KLVLS_BlueNameTxt), "HANA");
    EXPECT_GT(scene->viewRect.left, 0);
    EXPECT_LT(scene->viewRect.Width(), 640);
    Step(3);
    Save("lobby-spectate", "full-view-growing");
    // 16 ms frames: the 32nd passes 500 ms.
    Step(28);
    EXPECT_FLOAT_EQ(scene->viewGrowth, 1.0f);
    EXPECT_EQ(scene->viewRect.left, 0);
    EXPECT_EQ(scene->viewRect.right, 640);
    EXPECT_EQ(scene->viewRect.top, 0);
    EXPECT_EQ(scene->viewRect.bottom, 440);
    Step(1);
    EXPECT_EQ(Element(KLVLS_SpectateFullPanel)->y, 440);
    EXPECT_EQ(Element(KLVLS_SpectateCloseBtn)->y, 450);
    EXPECT_EQ(Element(KLVLS_RedNameTxt)->y, 445);
    EXPECT_EQ(Element(KLVLS_ScoreTxtRed)->x, 430);
    EXPECT_EQ(Element(KLVLS_ScoreTxtRed)->y, 445);
    EXPECT_EQ(Element(KLVLS_BoardsWonTxtBlue)->x, 517);
    EXPECT_EQ(Element(KLVLS_BoardsWonTxtBlue)->y, 462);
    Step(60);
    Save("lobby-spectate", "full-view");
}

TEST(LobbySpectateClient, AHostThatIsTheRoomServerIsReachedThroughTheServerLink)
{
    LobbyWatchWorld w;
    ASSERT_NE(w.classics, nullptr);
    // This program is a member; the room server plays Hana's side.
    ZQ2::PacketProcessor packets;
    ASSERT_TRUE(StartOnLoopback(packets, 8));
    ZQSingleton<ZQ2::PacketProcessor> publishedPackets{&packets};
    w.lobby.mode = ZQLobbyCallback::kClient;
    w.room.serverMode = false;
    const sockaddr_in server = LoopbackAddress(24100);
    w.lobby.serverLink = packets.Connect(server);
    ASSERT_NE(w.lobby.serverLink, ZQ2::ConnectionNone);
    w.lobby.connected = {w.lobby.serverLink, LobbyWatchWorld::kOpponent};
    w.hana->clientIndex = ZQLobbyPlayer::kNoClient;
    w.hana->address = server.sin_addr.s_addr;
    w.hana->port = server.sin_port;

    ASSERT_NE(w.OpenOnGames(), nullptr);
    w.Think(70, 16.0f);
    ASSERT_EQ(w.scene->spectateState, LobbySpectate_AskingPermission);
    w.scene->OnSpectatePermission(w.match->gameId, w.vic->id, 0);
    w.Think(3, 16.0f);
    ASSERT_EQ(w.scene->spectateState, LobbySpectate_Watching);
    EXPECT_EQ(w.hana->clientIndex, w.lobby.serverLink);
    // No connection beyond the server link was opened.
    int32_t open = 0;
    for (int32_t i = 0; i < packets.GetConnectionCount(); ++i)
        open += packets.GetState(i) != ZQ2::ConnFree;
    EXPECT_EQ(open, 1);
    // The server link hears the subscription once: it is the host.
    std::vector<int32_t> subscribed;
    for (const auto& s : w.lobby.Of(KLVGameMsg::kSubscribe))
        subscribed.push_back(s.client);
    EXPECT_EQ(subscribed, (std::vector<int32_t>{w.lobby.serverLink, LobbyWatchWorld::kOpponent}));

    w.lobby.sent.clear();
    w.scene->SelectTab(LobbyTab_Players);
    // Leaving closes no connection of the room's.
    EXPECT_NE(packets.GetState(w.lobby.serverLink), ZQ2::ConnFree);
    w.scene.reset();
    packets.FreeConnections();
}

TEST(LobbySpectateClient, ALostLinkToAWatchedPlayerGoesBackToConnectingAndAsksTheRoomAgain)
{
    LobbyWatchWorld w;
    ASSERT_NE(w.classics, nullptr);
    // This program is a member; Rex's program stands at an address of its own.
    ZQ2::PacketProcessor packets, rexProgram;
    ASSERT_TRUE(StartOnLoopback(packets, 8));
    ASSERT_TRUE(StartOnLoopback(rexProgram, 2));
    ZQSingleton<ZQ2::PacketProcessor> publishedPackets{&packets};
    // The room stays up: only the link to Rex drops.
    AsMember(w);
    const sockaddr_in rexAt = LoopbackAddress(rexProgram.GetBoundPort());
    w.rex->address = rexAt.sin_addr.s_addr;
    w.rex->port = rexAt.sin_port;
    ASSERT_NE(w.OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(w.WatchToTheEnd());
    w.scene->SelectTab(LobbyTab_FullView);
    // The noise has faded.
    w.Think(25, 16.0f);
    ASSERT_EQ(w.scene->staticAlpha, 0u);

    // A connection no player of the game used changes nothing.
    const size_t lines = w.lobby.statusLines.size();
    w.lobby.OnDisconnected(11, ZQ2::ReasonRequestTimedOut);
    EXPECT_EQ(w.scene->spectateState, LobbySpectate_Watching);
    EXPECT_EQ(w.scene->currentTab, LobbyTab_FullView);
    EXPECT_EQ(w.lobby.statusLines.size(), lines);

    // Rex's link drops.
    w.lobby.sent.clear();
    w.lobby.connected.erase(LobbyWatchWorld::kOpponent);
    w.lobby.OnDisconnected(LobbyWatchWorld::kOpponent, ZQ2::ReasonRequestTimedOut);
    EXPECT_EQ(w.scene->spectateViewOn, 1);
    EXPECT_EQ(w.scene->spectateState, LobbySpectate_Connecting);
    EXPECT_EQ(w.scene->currentTab, LobbyTab_Games);
    const auto& posted = w.lobby.statusLines;
    EXPECT_NE(std::find(posted.begin(), posted.end(), "Lost connection to spectated game ..."), posted.end());
    EXPECT_EQ(w.rex->clientIndex, ZQLobbyPlayer::kNoClient);
    // The room is asked about the game again.
    const auto asked = w.lobby.Of(LobbyMsg::GameInfoRequest);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].client, w.lobby.serverLink);
    EXPECT_EQ(asked[0].bytes, Words({LobbyMsg::Type(LobbyMsg::GameInfoRequest), uint32_t(w.match->gameId)}));

    // The next frame reaches for Rex again under the noise, and once the
    // link is back the watch goes on, subscribed on it anew.
    w.Think(1, 16.0f);
    const int32_t again = w.rex->clientIndex;
    ASSERT_NE(again, ZQLobbyPlayer::kNoClient);
    EXPECT_NE(packets.GetState(again), ZQ2::ConnFree);
    EXPECT_GT(w.scene->staticAlpha, 0u);
    EXPECT_EQ(w.scene->spectateState, LobbySpectate_Connecting);
    w.lobby.connected.insert(again);
    w.Think(1, 16.0f);
    EXPECT_EQ(w.scene->spectateState, LobbySpectate_Watching);
    std::vector<int32_t> subscribed;
    for (const auto& s : w.lobby.Of(KLVGameMsg::kSubscribe))
        subscribed.push_back(s.client);
    EXPECT_NE(std::find(subscribed.begin(), subscribed.end(), again), subscribed.end());
    w.scene.reset();
    packets.FreeConnections();
}

// A member watched Hana play Rex until the match ended; then the room and the
// host came back. One of them hosts again, the member previews the waiting
// game, and the member's copy of the room deletes the two old games (the one
// watched and an older one of Rex's) at some moment while the new game
// starts and is watched. The new watch seats the same player records whose
// paddles last played in the old match, at varied frame lengths.
TEST(LobbySpectateClient, AGameThatStartsWhileOldGamesAreDeletedIsWatchedWithoutFault)
{
    enum When { BeforeTheStart, AfterTheStart, WhileSettingUp, WhileConnecting, WhileWatching };
    struct Case {
        When when;
        bool rexHosts;  // the roles of the old match swapped
        float frameMs;
    } cases[] = {
        {BeforeTheStart, false, 16.0f}, {BeforeTheStart, true, 16.0f},  {BeforeTheStart, false, 33.0f},
        {AfterTheStart, false, 10.0f},  {AfterTheStart, true, 25.0f},   {WhileSettingUp, false, 16.0f},
        {WhileSettingUp, true, 50.0f},  {WhileConnecting, false, 16.0f}, {WhileConnecting, true, 10.0f},
        {WhileWatching, false, 16.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "deleted at " << int(c.when) << (c.rexHosts ? ", Rex hosts" : "")
                                        << ", frames of " << c.frameMs << " ms");
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        AsMember(w);
        KLVGameInstance* older = w.Host(w.rex);
        older->state = ZQLobbyGame::kEnded;
        older->result = 8;
        w.rex->hostedGame = w.match;
        ASSERT_NE(w.OpenOnGames(), nullptr);
        ASSERT_NO_FATAL_FAILURE(w.WatchToTheEnd());
        // The paddles moved while the old match played, and it ended.
        w.hana->paddle->PlaceAt(200.0f + c.frameMs, 450.0f);
        w.rex->paddle->PlaceAt(440.0f - c.frameMs, 30.0f);
        w.match->state = ZQLobbyGame::kEnded;
        w.match->result = 8;
        w.scene->UpdateGameDetails();
        w.Step(2, c.frameMs);
        ASSERT_EQ(w.scene->spectateViewOn, 0);

        KLVPlayer* host = c.rexHosts ? w.rex : w.hana;
        KLVPlayer* joiner = c.rexHosts ? w.hana : w.rex;
        KLVGameInstance* next = w.Host(host);
        next->soundOn = 0;
        next->chatRoomId = LobbyWatchWorld::kGameChat;
        next->SetBoardset(w.classics->board.get());
        w.SelectLine(KLVLS_GamesList, next->gameId);
        w.scene->UpdateGameDetails();
        w.Step(5, c.frameMs);
        const std::vector<int32_t> old{w.match->gameId, older->gameId};
        const auto deleteOld = [&] {
            for (int32_t id : old)
                EXPECT_NE(w.room.RemoveGame(id), nullptr);
        };
        if (c.when == BeforeTheStart)
            deleteOld();
        next->opponentPlayerId = int32_t(joiner->id);
        next->opponentPlayer = joiner;
        next->state = ZQLobbyGame::kPlaying;
        w.match = next;
        for (float waited = 0.0f; waited < 1500.0f && w.scene->spectateState != LobbySpectate_AskingPermission;
             waited += c.frameMs)
            w.Step(1, c.frameMs);
        ASSERT_EQ(w.scene->spectateState, LobbySpectate_AskingPermission);
        if (c.when == AfterTheStart)
            deleteOld();
        w.scene->OnSpectatePermission(next->gameId, w.vic->id, 0);
        w.Step(1, c.frameMs);
        ASSERT_EQ(w.scene->spectateState, LobbySpectate_SettingUpPlayers);
        if (c.when == WhileSettingUp)
            deleteOld();
        w.Step(1, c.frameMs);
        ASSERT_EQ(w.scene->spectateState, LobbySpectate_Connecting);
        if (c.when == WhileConnecting)
            deleteOld();
        w.Step(1, c.frameMs);
        ASSERT_EQ(w.scene->spectateState, LobbySpectate_Watching);
        if (c.when == WhileWatching)
            deleteOld();
        // The new match runs and draws on its players' paddles.
        w.PlayByComputer();
        w.Step(30, c.frameMs);
        EXPECT_EQ(w.scene->spectateState, LobbySpectate_Watching);
        EXPECT_EQ(next->PlayerOf(1), host);
        for (KLVPlayer* p : {w.hana, w.rex}) {
            EXPECT_EQ(p->game, next);
            EXPECT_EQ(p->paddle->game, next);
        }
        if (c.when == BeforeTheStart && !c.rexHosts && c.frameMs == 16.0f)
            w.Save("lobby-spectate-restarted", "watched");
    }
}

// A member's room dies while it asks to watch, or while it reaches for the
// players: nobody will answer, so the attempt ends with a line that says
// why, and the room's last word on the match (still "playing") starts no new
// one while the room is down. Once the member is back in the room, the games
// tab asks again as it always does.
TEST(LobbySpectateClient, ARoomThatDiesEndsTheAttemptAndItsOldListAsksNothingUntilItIsBack)
{
    struct Case {
        const char* what;
        bool granted;
        int32_t stuckIn;
    } cases[] = {
        {"asking", false, LobbySpectate_AskingPermission},
        {"connecting", true, LobbySpectate_Connecting},
    };
    for (const Case& c : cases) {
        LobbyWatchWorld w;
        ASSERT_NE(w.classics, nullptr);
        AsMember(w);
        const int32_t link = w.lobby.serverLink;
        ASSERT_NE(w.OpenOnGames(), nullptr);
        w.Think(70, 16.0f);
        ASSERT_EQ(w.scene->spectateState, LobbySpectate_AskingPermission) << c.what;
        if (c.granted) {
            w.scene->OnSpectatePermission(w.match->gameId, w.vic->id, 0);
            // Neither player is reached.
            w.lobby.connected = {link};
            w.hana->address = w.rex->address = 0;
            w.Think(3, 16.0f);
        }
        ASSERT_EQ(w.scene->spectateState, c.stuckIn) << c.what;

        w.lobby.connected.erase(link);
        w.lobby.OnDisconnected(link, ZQ2::ReasonRequestTimedOut);
        w.Step(1);
        EXPECT_EQ(w.scene->spectateViewOn, 0) << c.what;
        EXPECT_EQ(w.scene->spectateState, LobbySpectate_Idle) << c.what;
        EXPECT_EQ(w.scene->currentTab, LobbyTab_Games) << c.what;
        EXPECT_FALSE(w.Shown(KLVLS_SpectateStatusTxt)) << c.what;
        const auto lines = w.Lines(KLVLS_StatusList);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Spectating cancelled. No connection to game room ..."), 1)
            << c.what;
        if (!c.granted)
            w.Save("lobby-spectate-room-lost", "games-tab");

        // A minute on the old list: no attempt, no request into the void.
        const size_t asked = w.lobby.Of(KLVLobbyMsg::kSpectateRequest).size();
        const size_t infoAsked = w.lobby.Of(LobbyMsg::GameInfoRequest).size();
        w.Think(120, 500.0f);
        EXPECT_EQ(w.scene->spectateViewOn, 0) << c.what;
        EXPECT_EQ(w.lobby.Of(KLVLobbyMsg::kSpectateRequest).size(), asked) << c.what;
        EXPECT_EQ(w.lobby.Of(LobbyMsg::GameInfoRequest).size(), infoAsked) << c.what;

        // Connected and logged in again.
        w.lobby.serverLink = link;
        w.lobby.connected.insert(link);
        w.vic->status |= ZQLobbyPlayer::kOnline;
        w.Think(70, 16.0f);
        EXPECT_EQ(w.scene->spectateState, LobbySpectate_AskingPermission) << c.what;
        EXPECT_EQ(w.lobby.Of(KLVLobbyMsg::kSpectateRequest).size(), asked + 1) << c.what;
        w.scene.reset();
    }
}

// A match already watched goes on when only the room goes: its players
// still send it.
TEST(LobbySpectateClient, AWatchedMatchGoesOnWhenOnlyTheRoomIsLost)
{
    LobbyWatchWorld w;
    ASSERT_NE(w.classics, nullptr);
    AsMember(w);
    const int32_t link = w.lobby.serverLink;
    ASSERT_NE(w.OpenOnGames(), nullptr);
    ASSERT_NO_FATAL_FAILURE(w.WatchToTheEnd());
    w.scene->SelectTab(LobbyTab_FullView);
    w.lobby.connected.erase(link);
    w.lobby.OnDisconnected(link, ZQ2::ReasonRequestTimedOut);
    w.PlayByComputer();
    w.Step(30);
    EXPECT_EQ(w.scene->spectateState, LobbySpectate_Watching);
    EXPECT_EQ(w.scene->currentTab, LobbyTab_FullView);
    w.scene.reset();
}

}  // namespace

