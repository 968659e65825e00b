// The in-game scene: its type and images, construction, the element
// helpers, the HUD's arrangement and the drawing over the board. Its phases
// up to the round's end, the results, the input and what follows a round
// stand in the KLVLocalGameScene*.cpp files beside it.
#include "app/scenes/play/KLVEntityLocalGameScene.h"

#include <algorithm>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntityHUD.h"
#include "app/scenes/play/KLVEntitySiren.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// The order must match the KLVGE_ indices, because the type's constructor looks each name up by
// its position. Red and blue entries stand side by side, so code adds the colour, 0 or 1, to the
// index of the red one. Power-ups use 2 * i + c: with i = 1 and c = 1 the icon is
// BlueFireballIcon.
constexpr const char* kElementNames[KLVGE_Count] = {
    "SlowIcon", "ChatIcon", "RedInfoBar", "BlueInfoBar", "RedNameTxt", "BlueNameTxt", "RedScoreTxt", "BlueScoreTxt",
    "RedPingTxt", "BluePingTxt", "RedLivesTxt", "BlueLivesTxt", "RedHUD", "BlueHUD", "BottomLeftSiren",
    "BottomRightSiren", "TopLeftSiren", "TopRightSiren", "InitStatusTxt", "InitTipTxt", "TopAnnouncementTxt",
    "BottomAnnouncementTxt", "RedAnnouncementBanner", "BlueAnnouncementBanner", "Trophy", "Logo", "VerdictTxt",
    "NextLifeTxt", "FreeLife", "NextButton", "ExitButton", "YoYoButton", "RedBannerNameTxt", "BlueBannerNameTxt",
    "RedScoringNameTxt", "BlueScoringNameTxt", "RedBrickPointsTxt", "BlueBrickPointsTxt", "BrickPointsTitleTxt",
    "RedGoalPointsTxt", "BlueGoalPointsTxt", "GoalPointsTitleTxt", "RedBlockingBonusTxt", "BlueBlockingBonusTxt",
    "BlockingBonusTitleTxt", "RedLastBrickBonusTxt", "BlueLastBrickBonusTxt", "LastBrickBonusTitleTxt",
    "RedBoardTotalTxt", "BlueBoardTotalTxt", "BoardTotalTitleTxt", "DifficultyMultTxt", "RedSetTotalTxt",
    "BlueSetTotalTxt", "SetTotalTitleTxt", "ChatHistory", "ChatPrompt", "ChatMessage", "RedMinigunIcon",
    "BlueMinigunIcon", "RedFireballIcon", "BlueFireballIcon", "RedFlamerIcon", "BlueFlamerIcon", "RedCatchIcon",
    "BlueCatchIcon", "RedScore2XIcon", "BlueScore2XIcon", "RedScore5XIcon", "BlueScore5XIcon", "RedMinigunProgress",
    "BlueMinigunProgress", "RedFireballProgress", "BlueFireballProgress", "RedFlamerProgress", "BlueFlamerProgress",
    "RedCatchProgress", "BlueCatchProgress", "RedScore2XProgress", "BlueScore2XProgress", "RedScore5XProgress",
    "BlueScore5XProgress"};

constexpr const char* kBannerImages[2] = {"Resources\\Images\\GUI\\RedBanner.bmp", "Resources\\Images\\GUI\\BlueBanner.bmp"};
// The same flags with the logo's socket at the other end, for a board seen
// turned round, where each colour's banner comes in on the other row.
constexpr const char* kTurnedBannerImages[2] = {"Resources\\Images\\GUI\\RedBannerTurned.bmp",
                                                "Resources\\Images\\GUI\\BlueBannerTurned.bmp"};
constexpr const char* kBarImages[2] = {"Resources\\Images\\GUI\\RedVertBanner.bmp",
                                       "Resources\\Images\\GUI\\BlueVertBanner.bmp"};
constexpr const char* kCircleLogo = "Resources\\Images\\GUI\\CircleLogoMed.bmp";
constexpr const char* kQuickChatFile = "QuickChat.txt";
constexpr const char* kMenuScene = "KLVMenuScene";
constexpr int32_t kMenuTransition = 3;
constexpr ZQRect kWholeScreen{0, 640, 0, 480};
constexpr int32_t kLogoSize = 64;

// Cuts towards zero: 119.9 gives 119 and -0.5 gives 0.
int32_t Trunc(float v) { return int32_t(v); }

// The caller's pointer is cleared even when the cache is already gone, so a second release does
// nothing and OpenImage can fill the entry again.
void ReleaseImage(ZQImageEntry*& entry)
{
    if (entry)
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImage(entry);
    entry = nullptr;
}

// An entry already held is left alone, so repeated loads do not open an image twice against a
// single release. Without a cache the entry stays null and a later load tries again.
void OpenImage(ZQImageEntry*& entry, const char* name)
{
    if (!entry)
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            entry = cache->OpenImage(name, 0);
}

} // namespace

// ---- Type ------------------------------------------------------------------------

KLVEntityLocalGameSceneType::KLVEntityLocalGameSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    for (int32_t k = 0; k < KLVGE_Count; ++k) {
        elements[size_t(k)] = ReadScenePlacement(kElementNames[k], text, placements);
        // The score font references are looked up at this point of the loop, between
        // BlueBannerNameTxt and RedScoringNameTxt. The flag becomes 1 only when the key is there
        // and its reference can be read, and LoadResources makes no font without it.
        if (k == KLVGE_BannerNameTxt + 1) {
            for (int32_t c = 0; c < 2; ++c)
                if (text.FindKey(c == 0 ? "RedScoreFontEnt" : "BlueScoreFontEnt"))
                    hasScoreFontRef[c] = text.ReadTypeRef(&scoreFontRefs[c]) ? 1 : 0;
        }
    }
}

KLVEntityLocalGameSceneType::~KLVEntityLocalGameSceneType() { FreeResources(); }

// An index outside the table gives an empty string, not null, so the result can be used as text
// without a test.
const char* KLVEntityLocalGameSceneType::ElementName(int32_t index)
{
    return index >= 0 && index < KLVGE_Count ? kElementNames[index] : "";
}

std::unique_ptr<ZQEntityBase> KLVEntityLocalGameSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityLocalGameScene>(this);
}

bool KLVEntityLocalGameSceneType::IsA(uint32_t code) const
{
    return code == KLVEntityLocalGameScene::kCode || ZQEntity2DSceneType::IsA(code);
}

bool KLVEntityLocalGameSceneType::LoadResources(bool force)
{
    auto lock = LockResources();
    if (force)
        FreeResources();
    // Images and fonts are filled in only where they are still empty, so an unforced call on a
    // loaded type keeps what it has and retries what failed before.
    for (int32_t c = 0; c < 2; ++c) {
        OpenImage(banners[c], kBannerImages[c]);
        OpenImage(turnedBanners[c], kTurnedBannerImages[c]);
        OpenImage(resultBars[c], kBarImages[c]);
    }
    OpenImage(circleLogo, kCircleLogo);
    ZQEntityManager* manager = ZQEntityManager::Instance();
    for (int32_t c = 0; c < 2; ++c) {
        if (!scoreFonts[c] && hasScoreFontRef[c] && manager)
            scoreFonts[c] = ZQEntityAs<ZQEntity2DGUIFont>(manager->CreateInstanceByRef(scoreFontRefs[c], ZQKindFont));
    }
    // False, because a forced load has already freed the base's resources through FreeResources
    // above.
    return ZQEntity2DSceneType::LoadResources(false);
}

bool KLVEntityLocalGameSceneType::FreeResources()
{
    // A forced LoadResources calls this with its own lock still held, so LockResources has to let
    // the same thread in twice.
    auto lock = LockResources();
    for (int32_t c = 0; c < 2; ++c) {
        ReleaseImage(banners[c]);
        ReleaseImage(turnedBanners[c]);
        ReleaseImage(resultBars[c]);
        scoreFonts[c].reset();
    }
    ReleaseImage(circleLogo);
    return ZQEntity2DSceneType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> KLVEntityLocalGameScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityLocalGameSceneType>(&definition);
}

// ---- Construction and destruction ------------------------------------------------

KLVEntityLocalGameScene::KLVEntityLocalGameScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    GameType()->LoadResources(false);
    if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
        lobby->onlineScene = this;
    game = CurrentGameInstance;
    // Construction stops here when the match cannot be played: the HUD, the chat and the first
    // phase are never set up. The destructor still runs in full, and game may be set or null by
    // then.
    if (!Usable()) {
        LeaveToMenu(!game ? "no match" : !game->board ? "no board" : "a player missing");
        return;
    }
    // Both links are in place before the match is activated, and the destructor or ForgetGame must
    // undo the one to this scene before the scene is gone.
    game->backScreen = ZQScreen2D::GetSingleton();
    game->scene = this;
    game->Activate();
    // Usable() has proved both players present, so the red player is read without a test.
    ArrangeHud(game->PlayerOf(0)->side);
    for (int32_t c = 0; c < 2; ++c) {
        if (ZQEntity2DGUIElement* bar = Element(KLVGE_InfoBar + c))
            bar->SetAlpha(kInfoBarAlpha);
        // The icon of power-up i shows animation frame i, the same for both colours.
        for (int32_t i = 0; i < KLVEntityLocalGameSceneType::kPowerUps; ++i)
            if (ZQEntity2DGUIElement* icon = Element(KLVGE_PowerUpIcon + 2 * i + c))
                icon->SetUIntProperty(GuiProp_AnimFrame, uint32_t(i));
    }
    SetChatOpen(false);
    for (int32_t k = 0; k < 6; ++k)
        AddChatLine(-1, "      ", -1);
    quickChat.Load(kQuickChatFile);
    quickChatNode = quickChat.Root();
    // The blank lines are no news: the icon waits for a real one.
    chatIconTime = 0.0f;
    Show(KLVGE_ChatIcon, false);
    // Comes last, when the HUD and the chat are already in their starting state.
    SetPhase(kIntro);
}

KLVEntityLocalGameScene::~KLVEntityLocalGameScene()
{
    // A row's counting sound loops until it is destroyed.
    StopTallyVoice();
    // Cleared only while it still names this scene's match, so that a different match put there
    // meanwhile is kept.
    if (CurrentGameInstance == game)
        CurrentGameInstance = nullptr;
    if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
        if (lobby->onlineScene == this)
            lobby->onlineScene = nullptr;
    // After ForgetGame the pointer is null and nothing here touches the match.
    if (game) {
        game->backScreen = nullptr;
        if (game->scene == this)
            game->scene = nullptr;
        // A local match belongs to the scene. It leaves its board before it
        // goes, and deleting it joins the board-set loader. The room's
        // match is no longer networked once it has ended, and still the
        // room's.
        if (!game->isNetworked && !game->ownedByRoom) {
            game->EndGame();
            delete game;
        }
        game = nullptr;
    }
}

// The order matters: each test needs the one before it, and the players are asked for only once a
// match is known to exist.
bool KLVEntityLocalGameScene::Usable() const
{
    return game && game->board && game->PlayerOf(0) && game->PlayerOf(1);
}

// The reason serves the log alone; with null the scene leaves without a message.
void KLVEntityLocalGameScene::LeaveToMenu(const char* why)
{
    if (why)
        LogMessage("In-game scene without %s: back to the menu", why);
    if (ZQGame* owner = ZQGame::GetSingleton())
        owner->ChangeScene(kMenuScene, kMenuScene, kMenuTransition);
}

ZQLobbyGame* KLVEntityLocalGameScene::OnlineGame() const { return game; }

// Cuts the links between scene and match without ending or deleting the match. The pointer is
// cleared last because both tests above compare against it. Afterwards DrawOverlay draws only the
// base's part, and the destructor skips its match cleanup.
void KLVEntityLocalGameScene::ForgetGame()
{
    if (game && game->scene == this)
        game->scene = nullptr;
    if (CurrentGameInstance == game)
        CurrentGameInstance = nullptr;
    game = nullptr;
}

// ---- Element helpers -------------------------------------------------------------

ZQEntity2DGUIElement* KLVEntityLocalGameScene::Element(int32_t index) const
{
    // A bad index looks the same to callers as a widget that the layout lacks, and the helpers
    // below skip both.
    if (index < 0 || index >= KLVGE_Count)
        return nullptr;
    const ScenePlacement* placement = GameType()->elements[size_t(index)];
    return HasElement(placement) ? placement->element.get() : nullptr;
}

void KLVEntityLocalGameScene::SetText(int32_t index, const std::string& text, int32_t justify)
{
    ZQEntity2DGUIElement* element = Element(index);
    if (!element)
        return;
    // A justify of 0 leaves the alignment as it is. Any other value is applied even when the text
    // turns out to be unchanged.
    if (justify)
        element->SetIntProperty(GuiProp_Justify, justify);
    // The present text is read back so that callers may set the same text again and again without
    // touching the widget.
    std::string old;
    if (element->GetStringProperty(GuiProp_TextGet, &old) && old == text)
        return;
    element->SetStringProperty(GuiProp_TextSet, text);
}

void KLVEntityLocalGameScene::Show(int32_t index, bool show)
{
    if (ZQEntity2DGUIElement* element = Element(index))
        element->SetVisible(show);
}

void KLVEntityLocalGameScene::MoveElement(int32_t index, int32_t x, int32_t y)
{
    ZQEntity2DGUIElement* element = Element(index);
    if (!element)
        return;
    // Marked before and after the move: the first call covers the place being left, whose old
    // picture would otherwise stay on the screen, and the second covers the new place.
    element->Invalidate();
    element->SetPosition({x, y});
    element->Invalidate();
}

void KLVEntityLocalGameScene::MarkDirty(const ZQRect& rect)
{
    if (ZQScreen2D* screen = ZQScreen2D::GetSingleton())
        screen->AddDirtyRect(&rect, false);
}

// Without a match or player the colour itself serves as the side, which puts red at 0 and blue at
// 1.
int32_t KLVEntityLocalGameScene::SideOf(int32_t colour) const
{
    const KLVPlayer* player = game ? game->PlayerOf(uint32_t(colour)) : nullptr;
    return player ? player->side : colour;
}

// ---- HUD ---------------------------------------------------------------------------

void KLVEntityLocalGameScene::ArrangeHud(int32_t redSide)
{
    for (int32_t c = 0; c < 2; ++c) {
        // True for the colour that sits at the bottom. With redSide 0, red compares true with
        // false and goes to the top, while blue compares false with false and goes to the bottom.
        const bool bottom = (c == 0) == (redSide == 1);
        const int32_t barY = bottom ? 465 : 0;
        const int32_t textY = bottom ? 466 : 1;
        const KLVPlayer* player = game ? game->PlayerOf(uint32_t(c)) : nullptr;
        SetText(KLVGE_NameTxt + c, player ? player->name : std::string());
        // The HUD element finds the lives through its own match pointer and colour, so it draws no
        // pictures until both are set here.
        if (auto* hud = dynamic_cast<KLVEntityHUD*>(Element(KLVGE_HUD + c))) {
            hud->game = game;
            hud->colour = c;
        }
        MoveElement(KLVGE_InfoBar + c, 0, barY);
        MoveElement(KLVGE_HUD + c, 0, barY);
        MoveElement(KLVGE_ScoreTxt + c, 492, textY);
        MoveElement(KLVGE_NameTxt + c, 270, textY);
        MoveElement(KLVGE_PingTxt + c, 10, textY);
        MoveElement(KLVGE_LivesTxt + c, 240, textY);
        for (int32_t i = 0; i < KLVEntityLocalGameSceneType::kPowerUps; ++i) {
            // The icon and the progress bar of one power-up share a place; successive power-ups
            // stand 14 pixels apart, at 41, 55, 69 and so on.
            MoveElement(KLVGE_PowerUpIcon + 2 * i + c, 41 + 14 * i, textY);
            MoveElement(KLVGE_PowerUpBar + 2 * i + c, 41 + 14 * i, textY);
        }
    }
    // The sirens at the red player's end glow red.
    const int32_t topChannel = redSide == 0 ? 0 : 1;
    for (int32_t k = KLVGE_BottomLeftSiren; k <= KLVGE_TopRightSiren; ++k) {
        // Relies on the four siren indices being consecutive with the bottom pair first. With
        // redSide 1 the top pair gets channel 1 and the bottom pair channel 0.
        const bool top = k >= KLVGE_TopLeftSiren;
        if (auto* siren = dynamic_cast<KLVEntitySiren*>(Element(k)))
            siren->channel = top ? topChannel : topChannel ^ 1;
    }
}

// Adds in text what the HUD's three pictures cannot show: 3 lives give an empty string, 4 give
// "+1", 12 give "+9" and 13 or more give "++".
std::string KLVEntityLocalGameScene::LivesText(int32_t lives)
{
    if (lives > 12)
        return "++";
    // Appended rather than put in front of the number: GCC 12 takes the
    // inlined insertion for an overlapping copy (-Wrestrict).
    std::string text;
    if (lives >= 4)
        text.append("+").append(std::to_string(lives - 3));
    return text;
}

// Brings a popup's alpha into 0 to 255 with the fraction cut off, so 127.9 gives 127. NaN fails
// the first comparison and gives 0.
uint32_t KLVEntityLocalGameScene::PopupAlpha(float alpha)
{
    // Clamped: a low byte would show a full 256 as nothing.
    if (!(alpha > 0.0f))
        return 0;
    return alpha >= 255.0f ? 255u : uint32_t(alpha);
}

// Whole seconds, cut off and not rounded: 2999 ms gives 2. Zero, negative and NaN times give 0.
uint32_t KLVEntityLocalGameScene::StageSeconds(float timerMs)
{
    if (!(timerMs > 0.0f))
        return 0;
    // The cap is tested before the cast, because a float beyond the range of uint32_t, about
    // 4.29e9, has no defined conversion. 4.0e9 ms is exactly 4000000 seconds, so the result does
    // not jump at the limit.
    return timerMs >= 4.0e9f ? 4000000u : uint32_t(timerMs) / 1000u;
}

// ---- Drawing -----------------------------------------------------------------------

bool KLVEntityLocalGameScene::DrawOverlay()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen || !game)
        return ZQEntity2DScene::DrawOverlay();
    // During play the match itself is drawn afresh. Every other phase shows the still picture from
    // SnapshotBoard, or no board when none was taken.
    if (phase == kPlay) {
        game->Draw(screen);
        DrawPopups();
    } else if (snapshot) {
        screen->BlitImage(snapshot->GetSurface(), 0, 0, 0, 0, -1, -1, false);
    }
    // Compares phases by order, so the result phases must stay together between kRoundOver and
    // kVerdict in the enumeration.
    if (phase >= kRoundOver && phase <= kVerdict)
        DrawResults();
    else if (phase == kIntro)
        DrawIntroPictures(bannerPosition);
    else if (phase == kSetup) {
        // A position of 1 holds the banners where the intro's slide ends.
        DrawIntroPictures(1.0f);
        if (tip)
            if (auto* graphic = dynamic_cast<ZQEntity2DGUIElement*>(tip->entity.get()))
                graphic->Draw();
    }
    // Drawn before the base's overlay, which it would otherwise cover.
    DrawChatBackdrop();
    return ZQEntity2DScene::DrawOverlay();
}

// The row is a place on the screen, 0 for the upper banner and 1 for the lower. On a mirrored
// match the colours change rows, so row 0 belongs to blue, colour 1.
uint32_t KLVEntityLocalGameScene::BannerColour(int32_t row) const
{
    return game && game->mirrored ? uint32_t(1 - row) : uint32_t(row);
}

void KLVEntityLocalGameScene::DrawIntroPictures(float t)
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    KLVEntityLocalGameSceneType* own = GameType();
    // The upper banner slides in from the left and the lower from the right. At t = 0 they stand
    // at x -550 and 670, both off the 640-pixel screen; at 0.5 the slide is 275 and they are at
    // -275 and 395; at 1 they rest at 0 and 120. The logos use the same slide, so they keep their
    // offsets of 448 and 8 pixels inside the banners.
    const int32_t slide = Trunc(550.0f * t);
    const ZQPoint bannerAt[2] = {{slide - 550, 120}, {670 - slide, 280}};
    const ZQPoint logoAt[2] = {{slide - 102, 128}, {678 - slide, 288}};
    for (int32_t c = 0; c < 2; ++c) {
        const ZQImageEntry* const* banners = game->mirrored ? own->turnedBanners : own->banners;
        if (const ZQImageEntry* banner = banners[BannerColour(c)])
            screen->Blit(banner->handle, bannerAt[c].x, bannerAt[c].y, 0, 0, banner->width, banner->height, true);
        // Asked with the same colour as the banner, so the logo on a row is that of the player
        // whose flag it is.
        const KLVPlayer* player = game->PlayerOf(BannerColour(c));
        KLVGame* owner = KLVGame::GetSingleton();
        if (owner && player && owner->DrawLogo(player->logoId, logoAt[c].x, logoAt[c].y, kLogoSize, kLogoSize))
            continue;
        // Without the logo list the game's round emblem stands in.
        if (const ZQImageEntry* logo = own->circleLogo)
            screen->Blit(logo->handle, logoAt[c].x, logoAt[c].y, 0, 0, std::min(logo->width, kLogoSize),
                         std::min(logo->height, kLogoSize), true);
    }
}

void KLVEntityLocalGameScene::DrawPopups()
{
    KLVEntityLocalGameSceneType* own = GameType();
    for (const ScorePopup& popup : game->popups) {
        // The mask keeps the index within the two fonts whatever the popup's colour holds. A
        // colour whose font was not made shows no popups.
        ZQEntity2DGUIFont* font = own->scoreFonts[popup.colour & 1].get();
        if (font)
            font->DrawText(popup.text, {Trunc(popup.x), Trunc(popup.y)}, 3, PopupAlpha(popup.alpha), nullptr);
    }
}

void KLVEntityLocalGameScene::SnapshotBoard()
{
    if (!game)
        return;
    // The surface is made on first use and kept for later snapshots. If it cannot be made,
    // snapshot stays null and DrawOverlay leaves the board out.
    if (!snapshot)
        snapshot = ZQBackScreen2D::Make(ZQScreen2D::GetSingleton(), 640, 480);
    if (!snapshot)
        return;
    // Drawing is limited to the dirty parts, so the whole surface is marked first; otherwise the
    // still could miss pieces of the board.
    snapshot->AddDirtyRect(&kWholeScreen, false);
    game->Draw(snapshot.get());
    // The tint goes into the stored picture once, after the board, so DrawOverlay has only to copy
    // it each frame.
    snapshot->FillRectBlend(0, 0, -1, -1, &kSnapshotTint);
    // The marks are dropped so that they do not pile up from one snapshot to the next.
    snapshot->ResetDirtyRects();
}
