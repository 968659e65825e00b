#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/scenes/KLVOnlineScene.h"
#include "app/scenes/play/QuickChatMenu.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/entities/ZQFourCC.h"
#include "engine/render/ZQColour.h"
#include "gui/scenes/ZQEntity2DScene.h"

class KLVGameInstance;
class KLVPlayer;
class ZQEntityDialogBox;
class ZQLobbyPlayer;
struct CampaignProgress;
struct KLVTipRecord;
struct ZQImageEntry;
class ZQBackScreen2D;
class ZQEntity2DGUIFont;
class ZQEntity2DGUIText;

// Every placed element of the in-game scene, in the order the definition is
// read. Per-colour families hold red, then blue.
enum KLVGameElement : int32_t {
    KLVGE_SlowIcon,
    KLVGE_ChatIcon,
    KLVGE_InfoBar,          // red, blue
    KLVGE_NameTxt = KLVGE_InfoBar + 2,
    KLVGE_ScoreTxt = KLVGE_NameTxt + 2,
    KLVGE_PingTxt = KLVGE_ScoreTxt + 2,
    KLVGE_LivesTxt = KLVGE_PingTxt + 2,
    KLVGE_HUD = KLVGE_LivesTxt + 2,
    KLVGE_BottomLeftSiren = KLVGE_HUD + 2,
    KLVGE_BottomRightSiren,
    KLVGE_TopLeftSiren,
    KLVGE_TopRightSiren,
    KLVGE_InitStatusTxt,
    KLVGE_InitTipTxt,
    KLVGE_AnnouncementTxt,  // top (red), bottom (blue)
    KLVGE_AnnouncementBanner = KLVGE_AnnouncementTxt + 2,
    KLVGE_Trophy = KLVGE_AnnouncementBanner + 2,
    KLVGE_Logo,
    KLVGE_VerdictTxt,
    KLVGE_NextLifeTxt,
    KLVGE_FreeLife,
    KLVGE_NextButton,
    KLVGE_ExitButton,
    KLVGE_YoYoButton,
    KLVGE_BannerNameTxt,    // red, blue
    KLVGE_ScoringNameTxt = KLVGE_BannerNameTxt + 2,
    KLVGE_FirstTally = KLVGE_ScoringNameTxt + 2,
    KLVGE_ChatHistory = KLVGE_FirstTally + 19,
    KLVGE_ChatPrompt,
    KLVGE_ChatMessage,
    KLVGE_PowerUpIcon,      // power-up i of colour c at + 2 i + c
    KLVGE_PowerUpBar = KLVGE_PowerUpIcon + 12,
    KLVGE_Count = KLVGE_PowerUpBar + 12,
};

class KLVEntityLocalGameSceneType : public ZQEntity2DSceneType {
public:
    static constexpr int32_t kPowerUps = 6;

    explicit KLVEntityLocalGameSceneType(ZQDefinitionText* definition);
    ~KLVEntityLocalGameSceneType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    static const char* ElementName(int32_t index);

    std::array<ScenePlacement*, KLVGE_Count> elements{};
    ZQEntityTypeRef scoreFontRefs[2];
    uint8_t hasScoreFontRef[2] = {0, 0};
    ZQImageEntry* banners[2] = {nullptr, nullptr};
    ZQImageEntry* turnedBanners[2] = {nullptr, nullptr};
    ZQImageEntry* resultBars[2] = {nullptr, nullptr};
    ZQImageEntry* circleLogo = nullptr;
    std::unique_ptr<ZQEntity2DGUIFont> scoreFonts[2];
};

// The screen every match is played on. It does not referee: the current
// game instance plays; the scene runs the rounds through their phases and
// shows the HUD, the intro, the waits and the round's end around the board.
class KLVEntityLocalGameScene : public ZQEntity2DScene, public KLVOnlineScene {
public:
    static constexpr uint32_t kCode = ZQFourCC("KLVG");
    static constexpr int32_t kInfoBarAlpha = 169;
    static constexpr float kSirenHoldMs = 600.0f;
    static constexpr float kSirenFadeMs = 500.0f;
    static constexpr float kRoundOverMs = 1000.0f;
    static constexpr const char* kDefaultTip = "The player with the most points when the bricks are gone wins ...";
    static constexpr ZQColour kSnapshotTint{187, 103, 99, 255};  // blue, green, red, alpha
    // Full durations of the timed power-ups, in the icons' order.
    static constexpr float kPowerUpMs[6] = {5000.0f, 10000.0f, 5000.0f, 25000.0f, 5000.0f, 3000.0f};

    enum Phase : int32_t {
        kIntro = 1,
        kSetup = 2,
        kPlay = 3,
        kRoundOver = 4,
    };

    explicit KLVEntityLocalGameScene(ZQEntityBaseType* entityType);
    ~KLVEntityLocalGameScene() override;

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;
    int32_t OnKeyUp(int32_t key) override;

    // KLVOnlineScene.
    uint32_t OnlineKind() const override { return kCode; }
    ZQLobbyGame* OnlineGame() const override;
    void ForgetGame() override;
    // The match's chat room: the opponent's lines, and the spectators'.
    bool ShowRoomText(uint32_t senderId, const std::string& text) override;

    void SetPhase(int32_t next);
    void ArrangeHud(int32_t redSide);
    void HideMatchElements();
    void BuildRoundText();
    void SnapshotBoard();

    // "", "+n" or "++" for a locally controlled player with that many lives.
    static std::string LivesText(int32_t lives);
    // The pop-up's opacity for drawing, 0 .. 255.
    static uint32_t PopupAlpha(float alpha);
    // The heading of round n of count; rounds won count only between humans.
    static std::string RoundHeading(int32_t n, int32_t count, const KLVPlayer& red, const KLVPlayer& blue,
                                    uint32_t redWon, uint32_t blueWon);
    // The start stage's whole seconds; a negative timer counts as 0.
    static uint32_t StageSeconds(float timerMs);

    KLVEntityLocalGameSceneType* GameType() const { return static_cast<KLVEntityLocalGameSceneType*>(type); }
    ZQEntity2DGUIElement* Element(int32_t index) const;

    KLVGameInstance* game = nullptr;
    std::unique_ptr<ZQBackScreen2D> snapshot;
    int32_t phase = 0;
    float bannerPosition = 0.0f;
    float bannerSpeed = 0.0f;
    std::string announcement;
    float announcementSlide = 0.0f;
    std::array<std::array<int32_t, 12>, 2> tally{};
    float phaseTimer = 0.0f;
    uint32_t topSirenTime = 0, bottomSirenTime = 0;
    float waitTime = 0.0f;
    int32_t verdict = 0;
    int32_t tallyVoice = -1;
    int32_t introVoice = -1;
    std::string roundText;
    KLVTipRecord* tip = nullptr;
    std::string chatLine;
    uint8_t chatOpen = 0;
    uint8_t quickChatOpen = 0;
    QuickChatMenu quickChat;
    const QuickChatNode* quickChatNode = nullptr;
    ZQPoint chatBox{5, 350};
    float chatIconTime = 0.0f;

    // ---- Input, chat, the pause box and dialog results ----------------------------
    static constexpr size_t kChatLineBytes = 32;
    static constexpr int32_t kChatHistoryLines = 10;
    // Lines from the room are cut here: the history wraps what it keeps.
    static constexpr size_t kReceivedLineBytes = 200;
    static constexpr uint32_t kNewMessageGapMs = 250;
    static constexpr float kChatIconMs = 5000.0f;
    static constexpr int32_t kChatKind = 10;
    enum DialogId : int32_t {
        kInitTimeoutBox = 11, kServerTimeoutBox = 12, kQuitQuestion = 14, kGameOverNotice = 15,
        kPauseBox = 102, kTutorialTipBox = 200,
    };
    static constexpr const char* kQuitQuestionText =
        "Are you sure you want to quit?\r\nQuitting now will forfeit the game and\r\n"
        "count as a loss towards your ranking.";

    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;
    // The first modal dialog fades out the voices playing under it (looping
    // weapon fire would go on under a pause); sounds the dialog starts itself
    // are left alone.
    ZQEntityDialogBox* ShowDialog(int32_t id, std::unique_ptr<ZQEntityDialogBox> dialog,
                                  DialogClosedCallback callback, ZQEntity2DScene* callbackScene,
                                  bool modalDialog) override;
    static constexpr float kModalFadeMs = 1000.0f;
    void AddChatLine(int32_t senderId, const std::string& text, int32_t kind);
    void SendChat();
    void SetChatOpen(bool open);
    void SetQuickChatOpen(bool open);
    void ShowQuickChatMenu();
    // The pause box of a local match, or the quit question of a networked one.
    void OpenPauseBox();
    // The pause box's instruction text for the match as it stands; its close
    // mode is OK and Cancel in play, else Close alone.
    static std::string PauseInstructions(int32_t phase, bool tutorial, bool bothLocal,
                                         const CampaignProgress* campaign, const KLVPlayer* localHuman);
    // The colour of a chat line from that sender (found in the room or not).
    ZQColour ChatColour(int32_t senderId, const ZQLobbyPlayer* sender, int32_t kind) const;

    // When NewMessage last played (game time, ms); it plays at most once a gap.
    uint32_t newMessageTime = 0;
    uint8_t newMessagePlayed = 0;

    // ---- The round's end: the tally, the verdict and what follows it
    // (KLVLocalGameSceneResults.cpp, KLVLocalGameSceneContinue.cpp) ----
    enum ResultPhase : int32_t {
        kBricksRow = 5,
        kGoalsRow,
        kBlockingRow,
        kLastBrickRow,
        kVerdict,
    };
    // The round's verdict: what the click after it does.
    enum RoundVerdict : int32_t {
        kNoVerdict = 0,
        kNextRound = 1,
        kReplay = 2,
        kGameOver = 3,
        kMatchOver = 4,
    };
    // A colour's tally values: rows r = 0..3 keep shown at 2 r and target
    // at 2 r + 1; then the round total and the set total.
    enum TallySlot : int32_t {
        kBoardShown = 8,
        kBoardFinal = 9,
        kSetShown = 10,
        kSetTarget = 11,
    };
    static constexpr int32_t kRows = 4;
    static constexpr float kEmptyRowMs = 1000.0f;
    static constexpr float kRowMs = 200.0f;
    static constexpr float kFirstRowMs = 500.0f;
    static constexpr ZQRect kTallyRect{280, 540, 62, 480};
    static constexpr ZQPoint kFreeLifeStart{324, 420};
    static constexpr int32_t kTutorialBoardset = 1;

    // One counting frame: shown moves toward target (from either side) by
    // max(target / 2, 400) points a second, at least one point, never past.
    static int32_t CountToward(int32_t shown, int32_t target, float elapsedMs);
    // shown / final within 0 .. 1; 0 when the final is not above 0.
    static float TallyProgress(int32_t shown, int32_t final);
    // The top of a result bar: 462 at 0, 62 when shown is the maximum.
    static int32_t BarTop(int32_t shown, int32_t maximum);
    // A 64-bit total held to the 32-bit range.
    static int32_t HoldToS32(int64_t value);
    // The next free life's threshold above the match total, or -1 when the
    // step gives none (0, negative or not a number).
    static int64_t NextLifeAt(double matchTotal, double step);

    // The click that leaves the verdict; and the result screen's Exit.
    void ContinueAfterRound();
    void ExitAfterRound();
    // KLVOnlineScene: the room's level change ended.
    void FollowLevelChange() override;

    float freeLifeX = 0.0f, freeLifeY = 0.0f;

private:
    void EnterRow(int32_t next);
    void ThinkRow(float elapsedMs);
    void EnterVerdict();
    void ThinkVerdict(float elapsedMs);
    // The plate behind the verdict, and the verdict laid out within it.
    ZQRect VerdictPlate() const;
    void FitVerdict(ZQEntity2DGUIText& shown) const;
    void UpdateTallyPitch();
    void StopTallyVoice();
    int32_t PlayTallySound(int32_t key, float pitch, bool loop);
    void ShowTallyRows();
    void CompleteRow(int32_t row);
    void SetTitleHighlight(int32_t element, bool on);
    void AwardFreeLife(int32_t winner);
    int32_t DecideVerdict(int32_t winner, std::string& text);
    // After the last board: the leader's match, or a draw.
    int32_t MatchEndVerdict(std::string& text);
    void KeepSavedGames();
    void LowerSavedLives();
    void EndMatch();
    void EndNetworkedMatch();
    void EndMatchForHighScores();
    void DrawResults();
    int32_t ColumnX(int32_t colour) const;
    int32_t RoundWinner() const;
    bool ComputerPlays() const;
    bool OnTutorial() const;
    int32_t BoardCount() const;
    // ---- end of the round's end ----

private:
    void StepResultPhase();
    bool ExitTakes(const ZQPoint& point) const;
    void QuitMatch();
    void MoveChatBox();
    void DrawChatBackdrop();
    void UpdateChatIcon(float elapsedMs);
    void SayQuickChat(const QuickChatNode& node);
    void SayLine(const std::string& line);
    int32_t BottomPlayerId() const;
    bool IsLocalSender(int32_t senderId) const;
    // ---- end of input, chat and dialogs ------------------------------------------------

    bool Usable() const;
    void LeaveToMenu(const char* why);
    void EnterIntro();
    void EnterSetup();
    void EnterPlay();
    void EnterRoundOver();
    void ThinkIntro(float elapsedMs);
    void ThinkSetup(float elapsedMs);
    void ThinkPlay(float elapsedMs);
    void ThinkRoundOver(float elapsedMs);
    void StartOfflineMatch();
    void KeepMouseInBand();
    void UpdateHudTexts();
    void UpdateAnnouncement(float elapsedMs);
    void UpdateSirens();
    void UpdateSirenPair(int32_t topIndex, int32_t bottomIndex, uint32_t now);
    void PlaceTip();
    void PlaceStatusText();
    void DrawIntroPictures(float t);
    // The colour whose banner takes the row (0 top, 1 bottom): a match seen
    // from the other end of the board turns its banners round with it.
    uint32_t BannerColour(int32_t row) const;
    void DrawPopups();
    void MarkDirty(const ZQRect& rect);
    void SetText(int32_t index, const std::string& text, int32_t justify = 0);
    void Show(int32_t index, bool show);
    void MoveElement(int32_t index, int32_t x, int32_t y);
    int32_t SideOf(int32_t colour) const;
};

class KLVEntityLocalGameScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
