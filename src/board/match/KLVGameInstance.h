#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/match/KLVGameMessages.h"
#include "engine/render/ZQRect.h"
#include "lobby/room/ZQLobbyGame.h"

class Board;
class BoardLayer;
class EffectsLayer;
class GlowLayer;
class KLVEntityBoardObject;
class KLVEntityEndZone;
class KLVEntityBallBase;
class KLVEntityPowerUp;
class KLVEntityLightning;
class KLVLobbyCallback;
class KLVPlayer;
struct KLVContact;
class ZQEntityBase;
class ZQEntityBaseType;
class ZQFileSystem;
class ZQScreen2D;

// Milliseconds left of each timed power-up, by power-up kind.
struct PowerUpMeters {
    float minigun = 0.0f;
    float fireball = 0.0f;
    float flamer = 0.0f;
    float catchBall = 0.0f;
    float score2x = 0.0f;
    float score5x = 0.0f;

    float* begin() { return &minigun; }
    float* end() { return &score5x + 1; }
};

// The running level's tally of one colour, kept for one player.
struct ColourTally {
    uint32_t score = 0;
    uint32_t award = 0;
    float factor = 0.0f;
    uint32_t brickPoints = 0;
    uint32_t goals = 0;
    uint32_t goalPoints = 0;
    uint32_t ballsStopped = 0;
    uint32_t ballsLost = 0;
    uint32_t blockingBonus = 0;
    uint32_t lastBrickBonus = 0;
};

struct ScorePopup {
    float x = 0.0f, y = 0.0f, alpha = 0.0f;
    std::string text;
    uint8_t colour = 0;
};

// Per colour: message order numbers and the ping timer of a networked match.
struct OrderRecord {
    uint32_t paddleSent = 0;
    uint32_t paddleReceived = 0;
    uint32_t ballSent = 0;
    uint32_t ballReceived = 0;
    uint32_t brickSent = 0;  // also advanced once per lost-ball message sent
    uint32_t brickReceived = 0;
    float pingTime = 0.0f;
};

struct Subscriber {
    int32_t clientIndex = 0;
    uint8_t spectator = 0;
};

// One match on one board set: the referee of the current level. Colours:
// 0 red, 1 blue; sides: 0 top (paddle at y 30), 1 bottom (y 450). Arrays are
// indexed by colour unless they say side.
class KLVGameInstance : public ZQLobbyGame {
public:
    KLVGameInstance();
    ~KLVGameInstance() override;

    void Cleanup();
    void Activate();
    bool SetBoardset(Board* newBoard);
    bool LoadBoardset(const std::string& filePath);
    bool StartBoardsetLoading();

    virtual int32_t ResetGame();
    void StartLevel(int32_t index);
    void AdvanceLevel();
    void RestartLevel() { StartLevel(levelIndex); }
    void SetPlayer(int32_t side, KLVPlayer* player);
    void EndGame();
    // Called by a player being destroyed: its paddle leaves the level with
    // what it held, and every seat here that names it (sides, colours, host
    // and opponent) is emptied.
    void Forget(KLVPlayer* player);

    virtual int32_t Update(float elapsedMs);
    virtual int32_t Draw(ZQScreen2D* screen);
    virtual int32_t DrawEffects(ZQScreen2D* screen);
    virtual int32_t OnMouseDown(const ZQPoint& position, int32_t button);
    virtual int32_t OnMouseUp(const ZQPoint& position, int32_t button);
    virtual int32_t OnKeyDown(int32_t key);
    virtual int32_t OnKeyUp(int32_t key);

    void ShowGameMessage(const std::string& text, float ms);
    void UpdateBanners();
    float EstimateTravelTime(float distance, float ballSpeed) const;
    float EstimateTravelDistance(float time, float ballSpeed) const;
    uint32_t GetLevelScore(uint32_t colour) const;
    bool AddSubscriber(int32_t clientIndex, uint8_t spectator);
    bool RemoveSubscriber(int32_t clientIndex);
    // The spectators among the recipients: the match's players never count.
    int32_t SpectatorCount() const;

    // Scoring, goals, match-wide power-up effects and level results
    // (KLVGameInstanceScoring.cpp).
    void AddScorePopup(float x, float y, uint32_t colour, uint32_t points);
    void UpdateScorePopups(float elapsedMs);
    void ClearScorePopups() { popups.clear(); }
    void ClearPopups() { ClearScorePopups(); }
    void DrawScorePopups(ZQScreen2D* screen);
    void SpawnPowerUp(KLVEntityBoardObject* object, uint32_t colour);
    void OnBallLost(KLVEntityEndZone* endZone, KLVEntityBoardObject* ball, const KLVContact* contact = nullptr);
    void OnRemoteBallLost(int32_t ballId, uint32_t ballColour, uint32_t zone, float x, bool goal);
    void OnBallCaught() {}
    void OnBallHit() {}
    void StartFireball(uint32_t colour);
    void StartDoubleScore(uint32_t colour);
    void StartQuintupleScore(uint32_t colour);
    void SplitBalls(uint32_t colour);
    void SwapBalls(uint32_t colour);
    void DestroyOpponentBalls(uint32_t colour);
    void StrikeLightning(uint32_t colour);
    void ComputeLevelResults();
    // The time-out warning and lightning, run every playing frame.
    void UpdateTimeOut();
    // The power-up types of the game's list that may drop on the layer.
    void PickPowerUpTypes();
    // The blocking bonus of a colour that stopped and lost that many balls.
    static uint32_t BlockingBonus(uint32_t stopped, uint32_t lost);
    // The difficulty factor of a computer player of that difficulty.
    static float DifficultyFactor(uint32_t difficulty);
    // The text of a pop-up of those points under the colour's meters.
    std::string ScorePopupText(uint32_t colour, uint32_t points) const;
    // Where the effects buffer would be told of a burn; it lands separately.
    void NotifyEffects(float, float) {}
    // The pop-ups' font ("font", "scorefont"), made on first draw.
    std::unique_ptr<ZQEntityBase> popupFont;

    // The player of a colour's record, host's or opponent's.
    ColourTally& TallyFor(const KLVPlayer* player, uint32_t colour);
    KLVPlayer* PlayerOf(uint32_t colour) const { return colour < 2 ? colourPlayers[colour] : nullptr; }
    bool IsNetworkDriven(uint32_t colour) const;

    // The multimedia timer in ms; tests may replace it.
    std::function<uint32_t()> clock;

    int32_t boardsetId = -1;
    std::unique_ptr<Board> ownedBoard;  // set unless the board set is borrowed
    Board* board = nullptr;
    int32_t connectStep = 0;
    float connectTime = 0.0f;
    uint8_t mouseHeld = 0;
    std::list<Subscriber> recipients;
    float scoreReportTime = 0.0f;
    uint8_t isReferee = 0;
    uint8_t isNetworked = 0;
    // A room's match (or a networked one) logs its routine steps; an
    // offline match, the menu's background ones too, keeps them out of the log.
    bool LogsRoutine() const { return gameId >= 0 || isNetworked; }
    // Tells apart, in the log, the instances of one game (a room's relay
    // copy, a preview, the match itself): numbered from 1 in the order
    // they were made, where an address would say nothing to a reader.
    const uint32_t instanceNumber;
    uint8_t boardBorrowed = 0;
    uint8_t mirrored = 0;
    static constexpr uint32_t kFirstServedBallId = 32769;
    static constexpr uint32_t kLastServedBallId = 65535;
    uint32_t nextBallId = 32768;
    uint32_t nextSplitId[2] = {55000, 60000};
    uint32_t nextPowerUpId[2] = {1000, 5500};
    int32_t levelIndex = -1;
    int32_t nextLevelIndex = -1;
    BoardLayer* layer = nullptr;
    uint8_t peerReady = 0;
    uint8_t readySent = 0;
    uint8_t levelOver = 0;
    // The level's results were counted: once per level, until StartLevel.
    uint8_t resultsCounted = 0;
    uint8_t levelEndSent = 0;
    // The referee sent the results that end the match (the board set's last
    // level, or a player's deciding round): the match may end, and no
    // further level starts.
    uint8_t lastResultsSent = 0;
    uint8_t levelEndReceived[2] = {0, 0};
    float levelChangeTime = 0.0f;
    uint8_t resultsDone[2] = {0, 0};
    float levelStartCountdown = 0.0f;
    uint8_t spectating = 0;
    int32_t maxSpectators = 6;
    uint8_t privateGame = 0;
    int32_t chatRoomId = -1;
    KLVPlayer* sidePlayers[2] = {nullptr, nullptr};
    KLVPlayer* colourPlayers[2] = {nullptr, nullptr};
    KLVEntityEndZone* endZoneTop = nullptr;
    KLVEntityEndZone* endZoneBottom = nullptr;
    float serveTime[2] = {0.0f, 0.0f};
    uint8_t serveBlocked[2] = {0, 0};
    int32_t lives[2] = {0, 0};
    uint32_t ownedBalls[2][2] = {{0, 0}, {0, 0}};  // [host or opponent][colour]
    ColourTally hostTally[2];
    ColourTally opponentTally[2];
    ColourTally levelResults[2];
    int32_t bricksLeft = -1;
    int32_t lastBrickColour = -1;
    float idleTime[2] = {0.0f, 0.0f};
    uint8_t timedOut = 0;
    int32_t warningVoice = -1;
    OrderRecord orders[2];
    uint32_t sendPhase = 0;
    float sendClock = 0.0f;
    ZQScreen2D* backScreen = nullptr;
    ZQEntityBase* scene = nullptr;
    float previewLength = 750.0f;
    float previewStep = 2.0f;
    float minBallSpeed = 0.2f;
    float maxBallSpeed = 0.4f;
    uint8_t drawing = 0;
    PowerUpMeters meters[2];
    std::vector<ZQEntityBaseType*> enabledTypes;
    uint32_t enabledPowerUps = 0xFFFF;
    float powerUpFrequency = 1.0f;
    float powerUpRate = 1.0f;
    std::string bannerText;
    float bannerTime = 0.0f;
    uint32_t levelStartTime = 0, bricksBannerTime = 0, shown5 = 0, shown3 = 0, shownLast = 0, leadBannerTime = 0;
    int32_t leader = 0;
    uint8_t goalAgainst[2] = {0, 0};
    std::list<ScorePopup> popups;
    uint8_t soundOn = 1;
    float confirmTime = 0.0f;
    uint8_t hostConfirmed = 0;
    uint8_t opponentConfirmed = 0;
    // Every match here is offline until networked play lands.
    uint8_t localMatch = 1;
    // A game of the room's list: the list owns it, also once its networked
    // match has ended, so neither the in-game scene nor a change of the
    // current match deletes it.
    uint8_t ownedByRoom = 0;

    // Board-set loader and effect layers (KLVGameInstanceLoading.cpp).
    // The loader reads the further levels into a list of its own; the main
    // thread takes them over in PollBoardsetLoading (called by Update), and
    // only then raises boardsetLoaded, so it never walks a board set that
    // is still being filled. Anything that drops the board set joins the
    // loader first.
    std::atomic<uint8_t> boardsetLoading{0};  // the loader's files are ready
    std::atomic<uint8_t> boardsetLoaded{0};   // the further levels are in the board set
    std::unique_ptr<EffectsLayer> effects;
    std::unique_ptr<GlowLayer> glow;
    // Takes the loader's levels over once it is done; true when loaded.
    bool PollBoardsetLoading();
    // The further levels in the board set before it returns: read here, or
    // taken from the loader once it ends when one runs; true when loaded.
    bool LoadBoardsetNow();
    // Builds the loader's own file system: by default the disk, then every
    // archive of the working folder. Tests may point it elsewhere.
    std::function<std::unique_ptr<ZQFileSystem>()> loaderFiles;

private:
    static void LoadBoardsetThread(KLVGameInstance* game);
    static std::unique_ptr<ZQFileSystem> GameFiles();
    // Joins a running loader and forgets what it read and both flags.
    void StopBoardsetLoading();
    void CreateEffectLayers();
    void ClearEffectLayers();
    void UpdateEffectLayers(float elapsedMs);
    std::thread boardsetThread;
    std::atomic<bool> boardsetFilled{false};
    std::vector<std::unique_ptr<BoardLayer>> furtherLayers;
    // End of the loader and effect layers.

public:
    // ---- Networked play (KLVGameInstanceNetwork.cpp) ----
    // Applies one received message whose header named this match. The
    // message is read whole first: one cut short or malformed changes
    // nothing and is counted, as is one from a program that may not send
    // it; a stale one is dropped.
    void ProcessGameMessage(int32_t fromClient, uint32_t code, ZQBitReader& reader);
    // What the match refused of what peers sent it, counted rather than
    // logged each time.
    struct MessageRefusals {
        uint64_t cutShort = 0;     // ended before their last field
        uint64_t malformed = 0;    // a field out of its range, or a level or a brick count this match lacks
        uint64_t wrongSender = 0;  // from a program that may not say that about the match
    };
    const MessageRefusals& GetMessageRefusals() const { return messageRefusals; }
    // One phase of the 25 ms send cycle.
    void SendGameUpdates();
    // The send cycle's clock, run each frame of a networked match in play.
    void RunSendCycle(float elapsedMs);
    uint32_t NextPaddleOrder(uint32_t colour);
    uint32_t NextBallOrder(uint32_t colour);
    uint32_t NextBrickOrder(uint32_t colour);
    // The receiver's order check for kind "Paddle", "Ball" or "Brick":
    // true when n is newer than last (or the sender wrapped).
    static bool AcceptOrder(const char* kind, uint32_t n, uint32_t last);
    void WriteGameInfo(ZQBitWriter& writer) override;
    void ReadGameInfo(ZQBitReader& reader) override;
    // Whether this program plays the match (or hosts it, or shows it as
    // its own): it then keeps its own scores and seats.
    bool TakesPartHere() const;
    void OnNetworkSplit(const KLVBallSplitMsg& m);
    // The catch-up records of this match's level, as the room sends them.
    void SendCatchUp(int32_t clientIndex);
    // The lobby this match talks through; the process-wide one by default.
    KLVLobbyCallback* Lobby() const;
    KLVLobbyCallback* lobby = nullptr;
    // Balls that messages may create per colour.
    static constexpr uint32_t kMaxNetworkBalls = 64;

private:
    void SendToRecipients(int32_t channel, const std::vector<uint8_t>& bytes);
    void SendToRoom(int32_t channel, const std::vector<uint8_t>& bytes);
    // Whether the sender may send this code about this colour (-1: none).
    bool SenderMayAct(int32_t fromClient, uint32_t code, int32_t colour) const;
    bool FromDriverOf(int32_t fromClient, uint32_t colour) const;
    // The room's player of that id (or one the lobby was given); none for -1.
    KLVPlayer* FindRoomPlayer(int32_t playerId) const;
    // The empty seats of a match this program only lists: blue and the
    // bottom the host's, red and the top the opponent's.
    void FillEmptySeats();
    bool FromReferee(int32_t fromClient) const;
    bool IsSpectatorClient(int32_t fromClient) const;
    // The table of the codes the match takes, and how a message of each is
    // taken: read whole, its sender checked, then handed to its handler
    // (KLVGameInstanceReceive.cpp).
    struct MessageRoute;
    static const MessageRoute* FindMessageRoute(uint32_t code);
    template <class Message, void (KLVGameInstance::*Handle)(int32_t, const Message&)>
    static void Take(KLVGameInstance& game, const MessageRoute& route, int32_t fromClient, ZQBitReader& reader);
    // Whether the match is in a state to take a message of a route.
    bool TakesNow(uint8_t needs) const;
    // A refusal, counted and logged within the log's limits.
    void Refuse(uint64_t& counter, int32_t fromClient, uint32_t code, const char* why);
    void RefuseRead(int32_t fromClient, uint32_t code, const KLVMessageReader& reader);
    // Whether the sender may send this code about this colour (-1: none);
    // a refusal is counted.
    bool Admit(int32_t fromClient, uint32_t code, int32_t colour);
    MessageRefusals messageRefusals;
    // The handlers, one a code (KLVGameInstanceReceive.cpp and
    // KLVGameInstanceReceiveEvents.cpp).
    void ApplyPaddleUpdate(int32_t fromClient, const KLVPaddleUpdateMsg& m);
    void ApplyBallUpdate(int32_t fromClient, const KLVBallUpdateMsg& m);
    void ApplyBrickUpdate(int32_t fromClient, const KLVBrickUpdateMsg& m);
    void ApplyBrickHit(int32_t fromClient, const KLVBrickHitMsg& m);
    void ApplyBallSpawn(int32_t fromClient, const KLVBallSpawnMsg& m);
    void ApplyBallLost(int32_t fromClient, const KLVBallLostMsg& m);
    void ApplyServerUpdate(int32_t fromClient, const KLVServerUpdateMsg& m);
    void ApplyCatchUp(int32_t fromClient, const KLVCatchUpMsg& m);
    void ApplyReady(int32_t fromClient, const KLVReadyMsg& m);
    void ApplyPowerUpSpawn(int32_t fromClient, const KLVPowerUpSpawnMsg& m);
    void ApplyLightning(int32_t fromClient, const KLVLightningMsg& m);
    void ApplyBallSwap(int32_t fromClient, const KLVBallSwapMsg& m);
    void ApplyBallExplosion(int32_t fromClient, const KLVBallExplosionMsg& m);
    void ApplyBallSplit(int32_t fromClient, const KLVBallSplitMsg& m);
    void ApplyTimeOut(int32_t fromClient, const KLVTimeOutMsg& m);
    void ApplyLevelEndState(int32_t fromClient, const KLVLevelEndStateMsg& m);
    void ApplyBonusResults(int32_t fromClient, const KLVBonusResultsMsg& m);
    void ApplyResultsDone(int32_t fromClient, const KLVResultsDoneMsg& m);
    void ApplyLevelChange(int32_t fromClient, const KLVLevelChangeMsg& m);
    void ApplyConnectionConfirmation(int32_t fromClient, const KLVGameDataMsg& m);
    // A ball made from a message: refused when the id is taken or the
    // colour already has kMaxNetworkBalls.
    KLVEntityBallBase* CreateNetworkBall(uint32_t id, uint32_t owner, uint32_t colour);
    void ReconcileBall(KLVEntityBallBase* ball, uint32_t colour, const float position[2], const float direction[2],
                       float speed, float pathValue);
    // Forwarders to the effects other parts of the match own.
    void NetSwapBalls(uint32_t colour);
    void NetDestroyOpponentBalls(uint32_t colour);
    void NetStrikeLightning(uint32_t colour);
    void NetSpawnPowerUp(uint32_t colour, uint32_t id, uint32_t kind, const float position[2],
                         const float velocity[2], float accelerationY);
    void NetLightning(uint32_t colour, const std::vector<std::pair<int32_t, float>>& targets);
    void NetComputeLevelResults();
    void NetApplyWeapon(KLVPlayer* player, const KLVPaddleUpdateMsg& update);
    KLVEntityBallBase* NetSplitRequested(KLVEntityBallBase* ball, uint32_t colour);
    // ---- end of networked play ----

    // ---- Networked match events: what this program saw, told to the
    // recipients (KLVGameInstanceScoring.cpp) ----
    // Whether this program reports the events of the colour's player: its
    // network role is set and no peer drives it. A peer's player never
    // qualifies, so what a peer reported is never reported again.
    bool ReportsFor(uint32_t colour) const;
    // Whether one of the two players is played on this program (a human at
    // this machine or the computer player).
    bool PlaysHere() const;
    // A "lightning" at the board's centre, on the level, for the colour;
    // none (with a log line) when it cannot be made.
    KLVEntityLightning* SpawnLightning(uint32_t colour);
    // The served ball's announcement to the recipients.
    void AnnounceServe(uint32_t colour, uint32_t ballId);
    // Puts a new power-up on the level at `at` with that id and sends it
    // toward the colour's side.
    void LaunchPowerUp(KLVEntityPowerUp* powerUp, const float at[2], uint32_t colour, uint32_t id);
    // A ball split off the source the way the split-ball power-up splits
    // one, not on the level yet; a held source's copy moves away from the
    // paddle of `paddleColour`. None when it cannot be made.
    std::unique_ptr<KLVEntityBallBase> MakeSplitBall(KLVEntityBallBase* source, uint32_t paddleColour);
    // Puts a split ball on the level, a held one on that colour's paddle.
    KLVEntityBallBase* AddSplitBall(std::unique_ptr<KLVEntityBallBase> ball, uint32_t paddleColour);
    // Tells the recipients of split balls and of the balls the peer is asked
    // to split, in as many messages as the counts need.
    void SendBallSplit(uint32_t colour, uint32_t owner, const std::vector<KLVEntityBallBase*>& balls,
                       const std::vector<uint32_t>& requests);
    // ---- end of networked match events ----
public:
    // ---- Match flow: start-up, level end and change, confirmations
    // (KLVGameInstanceMatchFlow.cpp) ----
    // The in-game scene calls these when it enters and leaves its results.
    void EnterResults();
    void LeaveResults();
    // Whether the player's paddle is moved on this program (a human here or
    // the computer), as opposed to by a peer's messages.
    static bool IsLocallyDriven(const KLVPlayer* player);
    // The joint serve's wait of a networked match, from the players' pings.
    float NetworkServeWait() const;
    // The longest the slower player's results may hold up the level change,
    // and the countdown a level starts with after one (ms).
    static constexpr float kResultsCutOff = 15000.0f;
    static constexpr float kLevelStartCountdown = 5000.0f;
    // Rounds that win a networked match before its last board.
    static constexpr uint32_t kRoundsToWinMatch = 3;
    // A colour's player has left the results; on the referee, the first of
    // the two starts the cut-off.
    void MarkResultsDone(uint32_t colour);
    // The level results at hand end the match: the last board was played,
    // or a player has won the rounds a match needs.
    bool ResultsEndMatch() const;
    // The last level's results are in: the match is over whatever the room
    // has said of it yet (its players may sit on their verdicts a while).
    bool MatchDecided() const { return state == kLevelChange && levelOver && ResultsEndMatch(); }
    // The room's verdict on a match the rounds decided: 8 the host won, 9 the
    // opponent; equal rounds go to the host, as the room counts them.
    int32_t DecidedResult() const;
    // An ended match shows its board as it was left: the weapons the paddles
    // carried, the lightning and the effects of the play are taken off.
    void ClearLiveMatch();
    // A level change ended: the in-game scene showing this match closes its
    // boxes and goes back to the round's start.
    void FollowLevelChangeInScene();

private:
    void UpdateStarting(float elapsedMs);        // state 1
    void UpdateConfirming(float elapsedMs);      // state 10
    void UpdateLevelChange(float elapsedMs);     // state 100, on the referee
    // Once connected to the peer: the ready exchange and the start report.
    void UpdateConnected(KLVPlayer* peer, float elapsedMs);
    // The level end of a networked match: reported to the room, or noted
    // on the referee.
    void ReportLevelEnd();
    // The referee's level results once both level ends are in.
    void UpdateLevelResults();
    void RunClientDuties(uint32_t colour, float elapsedMs);
    void PingRemotePlayer(uint32_t colour, float elapsedMs);
    // Pings the player in band once the time since the last ping passes the
    // interval, else counts the time.
    void PingEvery(KLVPlayer* player, float& sincePing, float interval, float elapsedMs);
    // The serve rule of an offline match or the referee, for one colour.
    void ServeRule(uint32_t colour, float elapsedMs, bool& jointServe, bool& jointKnown);
    // ---- end of match flow ----

private:
    // Takes the current level down: paddles off, spawned kinds removed, the
    // grid freed, every object back in state 0.
    void TearDownLevel();
    // Paddles off the level and the kinds a level spawns removed.
    void RemoveSpawnedObjects();
    // Empties every paddle's hold and drops its weapon.
    void ClearPaddles();
    // Clears the player's and its paddle's pointers to this match, when
    // they still point here.
    void LetGoOf(KLVPlayer* player);
    // Links this match and every player its seats name, both ways, and
    // drops the links to players no seat names any more: whichever of a
    // match and its players is destroyed first, the other is told.
    void RememberSeated();
    bool Names(const KLVPlayer* player) const;
    std::vector<KLVPlayer*> seatedPlayers;
    void UpdatePlaying(float elapsedMs);
    void UpdateColour(uint32_t colour, float elapsedMs, bool& jointServe, bool& jointKnown);
    void Serve(uint32_t colour, bool joint);
    void UpdateMeters(float elapsedMs);
    void CountBricks();
    uint32_t Now() const { return clock(); }
    bool IsHostRow(const KLVPlayer* player) const { return player == hostPlayer; }
};

// The path points of a ball's preview: position and direction.
struct KLVPathPoint {
    float x = 0.0f, y = 0.0f, dirX = 0.0f, dirY = 0.0f;
};

void NormaliseVector(float v[2]);
uint32_t AdvanceAlongPath(std::list<KLVPathPoint>& path, float position[2], float direction[2], float distance,
                          bool consume);
bool CompareGamesByStateAndId(const ZQLobbyGame* a, const ZQLobbyGame* b);
bool CompareGamesById(const ZQLobbyGame* a, const ZQLobbyGame* b);
