// The campaign screen: its type, the campaign and profile lists, the
// ladder of opponents with their stage texts and tooltips, the frame, and
// the match that Next starts. Its clicks and dialogs are in
// KLVCampaignSceneInput.cpp.
#include "app/scenes/campaign/KLVEntityCampaignScene.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "app/scenes/select/KLVArenaPackScene.h"
#include "app/scenes/select/KLVEntityPlayerSelectScene.h"
#include "app/scenes/select/KLVWheelSlider.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

constexpr const char* kGameScene = "KLVLocalGameScene";
constexpr int32_t kCentred = 3;
constexpr int32_t kPackRows = 3;
// A stage's text stands between its opponent's logo and the edge of its box:
// 32 px either side of its centre, less a margin.
constexpr int32_t kStageTextWidth = 60;
// A new campaign match starts with this many lives on its record.
constexpr int32_t kStartLives = 2;

// The opponents sit in a ladder of two columns, the first stage at the
// bottom left: columns 91 px apart for the texts, 219 px for the logos.
int32_t Column(int32_t stage) { return stage % 2; }
// Rows count upwards, so y falls by 112 px a row: stage 5 is column 1, row 2, and stands 224 px
// above the bottom row.
int32_t Row(int32_t stage) { return stage / 2; }

// The player's own paddle, else the content's default one, in the colour.
bool ReadyPaddle(KLVPlayer& player, int32_t colour)
{
    player.ResetPaddle();
    return PreparePaddle(player, colour);
}

} // namespace

// ---- The game object -------------------------------------------------------------

KLVGame* KLVEntityCampaignScene::Game() { return KLVGame::GetSingleton(); }

void KLVEntityCampaignScene::Switch(const char* scene, int32_t transition)
{
    if (ZQGame* game = ZQGame::GetSingleton())
        game->ChangeScene(scene, scene, transition);
}

void KLVEntityCampaignScene::SaveProfiles()
{
    if (KLVGame* game = Game())
        game->SaveProfiles();
}

// ---- Type ------------------------------------------------------------------------

KLVEntityCampaignSceneType::KLVEntityCampaignSceneType(ZQDefinitionText* definition) : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    auto read = [&](const std::string& name) { return ReadScenePlacement(name, text, placements); };
    playerSelectTitle = read("PlayerSelectTitle");
    playerSelect = read("PlayerSelect");
    playerSlider = read("PlayerSlider");
    playerName = read("PlayerName");
    arenaPackList = read("ArenaPackList");
    createButton = read("CreateBtn");
    editButton = read("EditBtn");
    deleteButton = read("DeleteBtn");
    redToggle = read("RedToggleBtn");
    blueToggle = read("BlueToggleBtn");
    mouseToggle = read("MouseToggleBtn");
    keyboardToggle = read("KeyboardToggleBtn");
    backButton = read("BackBtn");
    nextButton = read("NextBtn");
    helpButton = read("HelpBtn");
    optionsButton = read("OptionsBtn");
    resetMatchButton = read("ResetMatchBtn");
    resetCampaignButton = read("ResetCampaignBtn");
    campaignScore = read("CampaignScore");
    // The definition numbers stages from 1 and the arrays from 0: index 0 takes Opponent1ID,
    // SmallTrophy1, StageScore1 and X1.
    for (int32_t n = 0; n < kStages; ++n) {
        const std::string number = std::to_string(n + 1);
        if (text.FindKey("Opponent" + number + "ID"))
            text.ReadString(&opponentIds[size_t(n)]);
        trophies[size_t(n)] = read("SmallTrophy" + number);
        stageScores[size_t(n)] = read("StageScore" + number);
        marks[size_t(n)] = read("X" + number);
    }
    highlight = read("Highlight");
}

std::unique_ptr<ZQEntityBase> KLVEntityCampaignSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityCampaignScene>(this);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityCampaignScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityCampaignSceneType>(&definition);
}

// ---- Construction ----------------------------------------------------------------

KLVEntityCampaignScene::KLVEntityCampaignScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    KLVEntityCampaignSceneType* own = CampaignType();
    own->LoadResources(false);
    KLVGame* game = Game();
    // A stage whose id does not parse, or names no player the game knows, keeps a null opponent;
    // whatever uses the array has to test for that.
    for (int32_t n = 0; n < kStages; ++n) {
        ZQGuid id;
        KLVPlayer* opponent = nullptr;
        if (game && TextToGuid(own->opponentIds[size_t(n)], &id))
            opponent = game->FindPlayer(id);
        opponents[size_t(n)] = opponent;
        if (opponent)
            ReadyPaddle(*opponent, opponent->colour);
        if (ZQEntity2DGUIElement* trophy = Element(own->trophies[size_t(n)]))
            trophy->SetIntProperty(GuiProp_AnimFrame, int32_t(RandomInt(10)));
        if (ZQEntity2DGUIElement* score = Element(own->stageScores[size_t(n)]))
            score->SetIntProperty(GuiProp_Justify, kCentred);
    }
    powerUpMask = kDefaultPowerUps;
    powerUpFrequency = kDefaultFrequency;
    CampaignProgress* record = CurrentCampaign;
    // Both setters run before the lists exist, because UpdateDisplay touches the toggles only for
    // a record; without one they start at 1, blue side and mouse. The opponents are already filled
    // in, as SetBlueSide recolours them too.
    SetBlueSide(record ? record->flagA : 1);
    SetMouseInput(record ? record->flagB : 1);
    // This resets selectedCampaign to -1 through ReleasePacks, so the record's campaign has to be
    // looked up after it.
    BuildCampaignList();
    SetText(own->playerSelectTitle, packs.empty() ? "" : "Click logo to Select Player", kCentred);
    if (record) {
        for (size_t i = 0; i < packs.size(); ++i)
            if (packs[i].packId == record->packId)
                selectedCampaign = int32_t(i);
        if (KLVPlayer* owner = game ? game->FindCampaignOwner(record) : nullptr)
            selectedProfileId = owner->playerId;
    }
    if (!packs.empty()) {
        FillProfileWheel();
        if (ZQEntity2DGUIElement* list = Element(own->arenaPackList)) {
            if (selectedCampaign >= 0) {
                list->SetIntProperty(GuiProp_ListSelectData, selectedCampaign);
            } else {
                // With no record to follow, the first row is selected and its data read back as an
                // index into packs; 0 stands in when the list gives nothing usable.
                list->SetIntProperty(GuiProp_ListSelection, 0);
                intptr_t data = -1;
                if (auto* items = dynamic_cast<ZQEntity2DGUIDataProperties*>(list))
                    items->GetDataProperty(GuiProp_ListItemData, &data);
                selectedCampaign = data >= 0 && size_t(data) < packs.size() ? int32_t(data) : 0;
            }
        } else if (selectedCampaign < 0) {
            selectedCampaign = 0;
        }
    }
    if (selectedProfileId.IsZero())
        selectedProfileId = WheelProfile();
    else
        SelectWheelProfile(selectedProfileId);
    UpdateDisplay();
}

KLVEntityCampaignScene::~KLVEntityCampaignScene()
{
    // The toggles and the options box change the record in memory without saving, so leaving the
    // screen saves them.
    SaveProfiles();
    ReleasePacks();
}

void KLVEntityCampaignScene::ReleasePacks()
{
    // The rows carry indices into packs, so they are cleared before the packs go, and the
    // selection, an index too, becomes -1.
    if (ZQEntity2DGUIElement* list = Element(CampaignType()->arenaPackList))
        list->SetIntProperty(GuiProp_ListClear, 0);
    ReleaseArenaPacks(packs);
    selectedCampaign = -1;
}

ZQEntity2DGUIElement* KLVEntityCampaignScene::Element(const ScenePlacement* placement) const
{
    return HasElement(placement) ? placement->element.get() : nullptr;
}

void KLVEntityCampaignScene::SetText(const ScenePlacement* placement, const std::string& text, int32_t justify) const
{
    if (ZQEntity2DGUIElement* element = Element(placement)) {
        element->SetIntProperty(GuiProp_Justify, justify);
        element->SetStringProperty(GuiProp_TextSet, text);
    }
}

// ---- Lists -----------------------------------------------------------------------

void KLVEntityCampaignScene::BuildCampaignList()
{
    ReleasePacks();
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (!registry)
        return;
    ZQEntity2DGUIElement* list = Element(CampaignType()->arenaPackList);
    // Several board sets can share a pack. insert reports false for an id seen before, so a pack
    // is considered once, at its first eligible board set, whether or not it proves complete.
    std::set<int32_t> seen;
    for (const BoardsetEntry& entry : registry->boardsets) {
        if (!KLVArenaPackScene::Eligible(entry))
            continue;
        const Board* board = entry.board.get();
        const int32_t packId = int32_t(board->packId);
        // The profile keeps a campaign's pack in one byte; and a pack is a
        // campaign only when Next can find every stage's board set.
        if (board->packId > uint32_t(kMaxCampaignPack) || !seen.insert(packId).second)
            continue;
        bool complete = true;
        for (int32_t stage = 0; stage < kStages && complete; ++stage)
            complete = registry->FindCampaignBoardset(packId, stage) != -1;
        if (!complete)
            continue;
        packs.push_back(MakeArenaPack(*board));
        if (list) {
            // The leading spaces make room for the pack's image, which DrawOverlay paints beside
            // the name.
            list->SetStringProperty(GuiProp_ListAddItem, "    " + board->packName);
            if (auto* items = dynamic_cast<ZQEntity2DGUIDataProperties*>(list)) {
                // The item data goes to the selected row, so the new row is selected by its text
                // before its index in packs is attached. The constructor and OnMouseUp read that
                // index back.
                list->SetStringProperty(GuiProp_ListSelectText, "    " + board->packName);
                items->SetDataProperty(GuiProp_ListItemData, intptr_t(packs.size() - 1));
            }
        }
    }
}

void KLVEntityCampaignScene::FillProfileWheel()
{
    auto* wheel = dynamic_cast<ZQEntity2DGUIImageWheel*>(Element(CampaignType()->playerSelect));
    KLVGame* game = Game();
    // wheelProfiles runs parallel to the wheel: an item's key is its position here. It is cleared
    // even without a wheel, so that no old ids remain.
    wheelProfiles.clear();
    if (!wheel)
        return;
    wheel->ClearItems();
    int32_t selected = 0;
    if (game) {
        for (const auto& player : game->Players()) {
            // Computer players are left out, so keys count human profiles alone: for a human, a
            // computer and a second human, the last gets key 1.
            if (player->computer)
                continue;
            if (player->playerId == selectedProfileId)
                selected = int32_t(wheelProfiles.size());
            wheel->AddItem(game->GetLogoImage(player->logoId, false), int32_t(wheelProfiles.size()),
                           intptr_t(wheelProfiles.size()));
            wheelProfiles.push_back(player->playerId);
        }
    }
    // An empty wheel is arranged on nothing.
    if (wheelProfiles.empty())
        return;
    selected = std::min(selected, int32_t(wheelProfiles.size()) - 1);
    wheel->ArrangeItems(selected);
    wheel->SetCurrent(selected);
    wheel->SetTarget(selected);
}

ZQGuid KLVEntityCampaignScene::WheelProfile() const
{
    auto* wheel = dynamic_cast<ZQEntity2DGUIImageWheel*>(Element(CampaignType()->playerSelect));
    intptr_t key = -1;
    if (!wheel || wheelProfiles.empty() || !wheel->GetDataProperty(GuiProp_WheelCurrentData, &key))
        return {};
    // The key was given by FillProfileWheel. An empty wheel or a key out of range yields an empty
    // id, for which SelectedProfile gives null.
    return key >= 0 && size_t(key) < wheelProfiles.size() ? wheelProfiles[size_t(key)] : ZQGuid{};
}

void KLVEntityCampaignScene::SelectWheelProfile(const ZQGuid& id)
{
    auto* wheel = dynamic_cast<ZQEntity2DGUIImageWheel*>(Element(CampaignType()->playerSelect));
    if (!wheel)
        return;
    const auto it = std::find(wheelProfiles.begin(), wheelProfiles.end(), id);
    // An id that is not on the wheel turns it to the first item instead, and FollowWheel then
    // makes that item's profile the selected one.
    if (it != wheelProfiles.end())
        wheel->SetDataProperty(GuiProp_WheelSelectData, intptr_t(it - wheelProfiles.begin()));
    else if (!wheelProfiles.empty())
        wheel->SetIntProperty(GuiProp_WheelCurrent, 0);
}

KLVPlayer* KLVEntityCampaignScene::SelectedProfile() const
{
    KLVGame* game = Game();
    // The profile is looked up by id at each call, so no pointer is kept that a deletion could
    // leave dangling. Computer players are refused even if their id was selected.
    KLVPlayer* player = game && !selectedProfileId.IsZero() ? game->FindPlayer(selectedProfileId) : nullptr;
    return player && !player->computer ? player : nullptr;
}

const CampaignPack* KLVEntityCampaignScene::SelectedCampaign() const
{
    // The pointer leads into packs and holds only until BuildCampaignList or ReleasePacks changes
    // them.
    return selectedCampaign >= 0 && size_t(selectedCampaign) < packs.size() ? &packs[size_t(selectedCampaign)]
                                                                             : nullptr;
}

int32_t KLVEntityCampaignScene::StageOf(const CampaignProgress* record)
{
    // No record counts as stage 0. The result can lie past the last opponent once the campaign is
    // finished, so it must be compared with kStages before it serves as an index.
    return record ? std::clamp(record->stage, 0, int32_t(KLVPlayer::kMaxStage)) : 0;
}

void KLVEntityCampaignScene::SelectProfile(const ZQGuid& id)
{
    selectedProfileId = id;
    SelectWheelProfile(id);
    UpdateDisplay();
}

// ---- Toggles and the display -----------------------------------------------------

void KLVEntityCampaignScene::ShowTogglePair(const ScenePlacement* shown, const ScenePlacement* partner, uint8_t flag) const
{
    if (ZQEntity2DGUIElement* toggle = Element(shown))
        toggle->SetIntProperty(GuiProp_ToggleState, flag);
    // The flag must be 0 or 1: 1 gives the partner 0, but 2 would give it 3. Both callers reduce
    // theirs to 0 or 1 first.
    if (ZQEntity2DGUIElement* toggle = Element(partner))
        toggle->SetIntProperty(GuiProp_ToggleState, flag ^ 1);
}

void KLVEntityCampaignScene::SetBlueSide(uint8_t flag)
{
    playerBlue = flag ? 1 : 0;
    ShowTogglePair(CampaignType()->blueToggle, CampaignType()->redToggle, playerBlue);
    // The choice is written straight into the current record, so a caller switching campaigns must
    // have changed CurrentCampaign before this runs.
    if (CurrentCampaign)
        CurrentCampaign->flagA = playerBlue;
    for (KLVPlayer* opponent : opponents)
        if (opponent)
            opponent->SetColour(playerBlue ? 0 : 1);
}

void KLVEntityCampaignScene::SetMouseInput(uint8_t flag)
{
    playerMouse = flag ? 1 : 0;
    ShowTogglePair(CampaignType()->mouseToggle, CampaignType()->keyboardToggle, playerMouse);
    if (CurrentCampaign)
        CurrentCampaign->flagB = playerMouse;
}

void KLVEntityCampaignScene::UpdateDisplay()
{
    KLVEntityCampaignSceneType* own = CampaignType();
    KLVPlayer* profile = SelectedProfile();
    const CampaignPack* campaign = SelectedCampaign();
    CampaignProgress* record = nullptr;
    if (profile && campaign) {
        // The map is searched with find, as operator[] would add an empty entry for a campaign the
        // player is merely looking at. Its key is one byte, which BuildCampaignList's limit on
        // pack ids allows for.
        const auto it = profile->campaigns.find(uint8_t(campaign->packId));
        record = it != profile->campaigns.end() ? it->second.get() : nullptr;
    }
    // This comes before the setters below, which write their flags through CurrentCampaign; with
    // the old pointer, this record's choices would land in the campaign shown before.
    CurrentCampaign = record;
    if (record) {
        powerUpMask = uint32_t(record->value);
        powerUpFrequency = record->powerUpFrequency;
        SetBlueSide(record->flagA);
        SetMouseInput(record->flagB);
    } else {
        // Without a record the options return to their defaults, while the side and input toggles
        // stay as the player left them.
        powerUpMask = kDefaultPowerUps;
        powerUpFrequency = kDefaultFrequency;
    }
    const int32_t stage = StageOf(record);
    const bool saved = record && record->match;
    if (ZQEntity2DGUIElement* button = Element(own->resetMatchButton))
        button->SetDisabled(!saved);
    if (ZQEntity2DGUIElement* button = Element(own->resetCampaignButton))
        button->SetDisabled(!record || (stage == 0 && !saved));
    if (!record) {
        SetText(own->campaignScore, "CLICK NEXT TO START CAMPAIGN", kCentred);
    } else {
        int64_t total = 0;
        // The stage is the number of opponents beaten, so the sum takes the scores below it: at
        // stage 2, entries 0 and 1. The limit keeps a finished campaign inside the array.
        for (int32_t i = 0; i < std::min(stage, kStages); ++i)
            total += record->stageScores[i];
        char line[64];
        std::snprintf(line, sizeof line, "Campaign Score: %lld", static_cast<long long>(total));
        SetText(own->campaignScore, line, kCentred);
    }
    for (int32_t i = 0; i < kStages; ++i)
        ShowStageScore(i, record);
    if (ZQEntity2DGUIElement* highlight = Element(own->highlight)) {
        // After the last stage there is nothing to highlight. Otherwise it goes to the current
        // stage's logo, 1 px up and left of it: stage 3 gives (556, 212) against a logo at (557,
        // 213).
        const bool shown = !packs.empty() && stage <= kStages - 1;
        highlight->SetVisible(shown);
        if (shown)
            highlight->SetPosition({337 + 219 * Column(stage), 324 - 112 * Row(stage)});
    }
}

void KLVEntityCampaignScene::ShowStageScore(int32_t i, const CampaignProgress* record)
{
    KLVEntityCampaignSceneType* own = CampaignType();
    const bool beaten = record && record->stageScores[i] != 0;
    for (ScenePlacement* mark : {own->trophies[size_t(i)], own->marks[size_t(i)]})
        if (ZQEntity2DGUIElement* element = Element(mark))
            element->SetVisible(beaten);
    ZQEntity2DGUIElement* text = Element(own->stageScores[size_t(i)]);
    if (!text)
        return;
    std::string line;
    bool softBreaks = false;
    // Stage 3 is column 1, row 1, so its text goes to (525, 223); a beaten stage's text starts 44
    // px lower, at y 267.
    ZQPoint at{434 + 91 * Column(i), 335 - 112 * Row(i)};
    if (beaten) {
        at.y = 379 - 112 * Row(i);
        char score[32];
        std::snprintf(score, sizeof score, "Score:\r\n%d", record->stageScores[i]);
        line = score;
    } else if (!packs.empty()) {
        const int32_t stage = StageOf(record);
        // A word a line would be a column beside the logo: it is wrapped
        // to the stage's box below instead.
        softBreaks = (record && i == stage) || (!record && i == 0);
        // Resume has to be tested before Start, because softBreaks is set for the current stage in
        // both cases.
        if (record && i == stage && record->match)
            line = "Click\r\nNext\r\nTo\r\nResume\r\nMatch!";
        else if (softBreaks)
            line = "Click\r\nNext\r\nTo\r\nStart\r\nMatch!";
        else if (const CampaignPack* campaign = SelectedCampaign()) {
            KLVGameRegistry* registry = KLVGameRegistry::Get();
            // -1 stands both for no registry and for no board set, so the test on the next line
            // also keeps a null registry from being used; the text is then left empty.
            const int32_t id = registry ? registry->FindCampaignBoardset(campaign->packId, i) : -1;
            const Board* board = id != -1 ? registry->FindBoardset(id) : nullptr;
            line = board ? board->name : "";
        }
    }
    text->Invalidate();
    text->SetPosition(at);
    text->SetIntProperty(GuiProp_Justify, kCentred);
    text->SetStringProperty(GuiProp_TextSet, line);
    if (auto* shown = dynamic_cast<ZQEntity2DGUIText*>(text)) {
        shown->Think(0.0f);
        // The pixel wrap comes after Think so that its lines replace any the element has laid out
        // by character count.
        FitTextLines(*shown, kStageTextWidth, softBreaks);
    }
    text->Invalidate();
}

// ---- Frames ----------------------------------------------------------------------

int32_t KLVEntityCampaignScene::OpponentAt(const ZQPoint& p)
{
    for (int32_t n = 0; n < kStages; ++n) {
        // Both edges are exclusive. For stage 3, left is 491 and top 211, so the box takes x 492
        // to 631 and y 212 to 302.
        const int32_t left = 327 + 164 * Column(n), top = 323 - 112 * Row(n);
        if (p.x > left && p.x < left + 141 && p.y > top && p.y < top + 92)
            return n;
    }
    return -1;
}

// The columns mirror each other: the left one has its logo at x 338 and its text centred on 434,
// the right one its text on 525 and its logo at 557. This is why logos lie 219 px apart but texts
// 91.
ZQPoint KLVEntityCampaignScene::OpponentLogoAt(int32_t n) { return {338 + 219 * Column(n), 325 - 112 * Row(n)}; }

std::string KLVEntityCampaignScene::OpponentTooltip(int32_t n) const
{
    if (n < 0 || n >= kStages || !opponents[size_t(n)])
        return {};
    const CampaignProgress* record = CurrentCampaign;
    const int32_t stage = StageOf(record);
    if (record && n == stage && record->match) {
        // The stage's own board set says how many boards it has.
        KLVGameRegistry* registry = KLVGameRegistry::Get();
        const int32_t id = registry ? registry->FindCampaignBoardset(record->packId, stage) : -1;
        const Board* board = id != -1 ? registry->FindBoardset(id) : nullptr;
        const int32_t boards = board && board->levelCount > 0 ? int32_t(board->levelCount) : kBoardsPerStage;
        char text[128];
        // boardIndex counts from 0, so a saved index of 4 in a set of 10 reads Board: 5/10.
        std::snprintf(text, sizeof text, "Game In Progress\r\n\r\nBoard: %d/%d\r\nScore: %d\r\nLives: %d",
                      record->match->boardIndex + 1, boards, record->match->score, record->match->lives);
        return text;
    }
    if (record && n < stage)
        return "Opponent Defeated!";
    return opponents[size_t(n)]->notes;
}

void KLVEntityCampaignScene::ThinkOpponents(float elapsedMs)
{
    const ZQPoint mouse = MousePosition;
    const int32_t over = OpponentAt(mouse);
    for (KLVPlayer* opponent : opponents)
        if (opponent && opponent->paddle)
            opponent->paddle->Think(elapsedMs);
    const int32_t hovered = over >= 0 && opponents[size_t(over)] ? over : -1;
    // Time adds up while the same opponent stays under the mouse and restarts at 0 on a change.
    // Over empty ground it grows too, as -1 equals -1, but entering a box restarts it.
    hoverTime = hovered == hoveredOpponent ? hoverTime + elapsedMs : 0.0f;
    hoveredOpponent = hovered;
    if (modal || hovered < 0 || hoverTime < kHoverDelayMs)
        return;
    // An opponent without a story shows no empty box.
    const std::string tip = OpponentTooltip(hovered);
    if (!tip.empty())
        ShowTooltip(Element(CampaignType()->highlight), mouse.x + 24, mouse.y, tip);
}

void KLVEntityCampaignScene::FollowWheel()
{
    KLVEntityCampaignSceneType* own = CampaignType();
    CoupleWheelAndSlider(Element(own->playerSelect), Element(own->playerSlider));
    const ZQGuid shown = WheelProfile();
    // UpdateDisplay runs on a change of profile, not at every frame: without a record it restores
    // the default options, which would undo a choice from the options box before the first match.
    if (!(shown == selectedProfileId)) {
        selectedProfileId = shown;
        UpdateDisplay();
    }
}

void KLVEntityCampaignScene::EnableButtons()
{
    KLVEntityCampaignSceneType* own = CampaignType();
    const KLVPlayer* profile = SelectedProfile();
    const bool editable = profile && profile->userProfile;
    ZQEntityManager* manager = ZQEntityManager::Instance();
    const bool optionsBox = manager && manager->FindType("ZQDialogScene", "advancedoptionsbox");
    auto enable = [&](const ScenePlacement* placement, bool live) {
        // IsDisabled equal to live means the element is in the wrong state, so SetDisabled is
        // called on a change alone.
        if (ZQEntity2DGUIElement* element = Element(placement))
            if (element->IsDisabled() == live)
                element->SetDisabled(!live);
    };
    enable(own->optionsButton, optionsBox);
    enable(own->createButton, true);
    enable(own->editButton, editable);
    enable(own->deleteButton, editable);
    enable(own->nextButton, profile && SelectedCampaign() && StageOf(CurrentCampaign) <= kStages - 1);
}

bool KLVEntityCampaignScene::Think(float elapsedMs)
{
    GameSettings& settings = GameSettings::Get();
    // The help box opens over a frame the base class has already processed. Clearing and saving
    // the flag keeps it from opening again on the next frame or visit.
    if (settings.showCampaignHelp) {
        const bool result = ZQEntity2DScene::Think(elapsedMs);
        ShowHelp();
        settings.showCampaignHelp = 0;
        settings.Save();
        return result;
    }
    ThinkOpponents(elapsedMs);
    const KLVPlayer* profile = SelectedProfile();
    SetText(CampaignType()->playerName, profile ? profile->name : "", kCentred);
    // The wheel is followed before the buttons are enabled, so that they judge the profile
    // selected in this frame.
    FollowWheel();
    EnableButtons();
    return ZQEntity2DScene::Think(elapsedMs);
}

bool KLVEntityCampaignScene::DrawOverlay()
{
    KLVGame* game = Game();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    for (int32_t n = 0; n < kStages; ++n) {
        KLVPlayer* opponent = opponents[size_t(n)];
        if (!opponent)
            continue;
        const ZQPoint at = OpponentLogoAt(n);
        if (game)
            game->DrawLogo(opponent->logoId, at.x, at.y, 64, 64);
        // The preview hangs 2 px below the 64 px logo and is 80 px wide, so it sticks out 8 px on
        // both sides.
        if (opponent->paddle && screen)
            opponent->paddle->DrawPreview(screen, at.x - 8, at.y + 66, 80, 20);
    }
    int32_t first = 0;
    if (ZQEntity2DGUIElement* list = Element(CampaignType()->arenaPackList))
        list->GetIntProperty(GuiProp_ListFirstVisible, &first);
    for (int32_t row = 0; screen && row < kPackRows; ++row) {
        // The images scroll with the list: with a first visible row of 2, row 1 shows pack 3 at y
        // 110. A negative first row counts as 0.
        const int32_t index = std::max(first, 0) + row;
        if (size_t(index) >= packs.size())
            break;
        if (const ZQImageEntry* image = packs[size_t(index)].image)
            screen->Blit(image->handle, 74, 86 + 24 * row, 0, 0, image->width, image->height, false);
    }
    return ZQEntity2DScene::DrawOverlay();
}

// ---- The match -------------------------------------------------------------------

bool KLVEntityCampaignScene::StartMatch()
{
    // Lookups that can fail come before the match is made, and a new record joins the profile
    // after the board set has loaded. A start that fails therefore leaves the profile's campaigns
    // as they were.
    KLVGame* game = Game();
    KLVPlayer* player = SelectedProfile();
    const CampaignPack* campaign = SelectedCampaign();
    CampaignProgress* record = CurrentCampaign;
    const int32_t stage = StageOf(record);
    // Every opponent is beaten: there is no match to play.
    if (!game || stage >= kStages)
        return false;
    KLVPlayer* opponent = opponents[size_t(stage)];
    if (!opponent) {
        ShowMessageBox("Could not find current Campaign Opponent", 0, 1, nullptr, nullptr);
        return false;
    }
    if (!player || !campaign)
        return false;
    const int32_t boardset = game->FindCampaignBoardset(campaign->packId, stage);
    const std::string path = boardset != -1 ? game->GetBoardsetPath(boardset) : std::string();
    if (path.empty()) {
        ShowMessageBox("Could not find Campaign Arena Set", 0, 1, nullptr, nullptr);
        return false;
    }
    const int32_t colour = playerBlue ? 1 : 0;
    if (!ReadyPaddle(*player, colour) || !ReadyPaddle(*opponent, colour ^ 1)) {
        ShowMessageBox("Could not find current Campaign Opponent", 0, 1, nullptr, nullptr);
        return false;
    }
    // Owned here until the profile's map takes it.
    std::unique_ptr<CampaignProgress> fresh;
    // The new record takes the toggles and options as the screen shows them. From here record
    // points to it, while fresh still owns it, so an early return frees it without touching
    // CurrentCampaign.
    if (!record) {
        fresh = std::make_unique<CampaignProgress>();
        fresh->packId = campaign->packId;
        fresh->flagA = playerBlue;
        fresh->flagB = playerMouse;
        fresh->value = int32_t(powerUpMask);
        fresh->powerUpFrequency = powerUpFrequency;
        record = fresh.get();
    }

    auto owned = std::make_unique<KLVGameInstance>();
    owned->backScreen = ZQScreen2D::GetSingleton();
    SetCurrentGameInstance(std::move(owned));
    KLVGameInstance* match = CurrentGameInstance;
    using Mode = KLVLocalPlayerControl::InputMode;
    player->SetControl(
        std::make_unique<KLVLocalPlayerControl>(player, playerMouse ? KLVLocalPlayerControl::kMouse : Mode::kKeyboard));
    // Slot 1 is the player and slot 0 the computer whatever their colours; lives and tallies below
    // go by colour.
    match->SetPlayer(1, player);
    match->hostPlayer = player;
    opponent->SetControl(std::make_unique<KLVAIPlayerControl>(opponent));
    match->SetPlayer(0, opponent);
    match->opponentPlayer = opponent;
    match->enabledPowerUps = uint32_t(record->value);
    match->powerUpFrequency = record->powerUpFrequency;
    if (!match->LoadBoardset(path) || !match->board) {
        SetCurrentGameInstance(nullptr);
        ShowMessageBox("Could not load Campaign Arena Set", 0, 1, nullptr, nullptr);
        return false;
    }

    if (SavedMatch* saved = record->match.get()) {
        // The layers are counted after LoadFull, as the count is what the saved index is tested
        // against: 5 layers allow 0 to 4.
        match->board->LoadFull();
        const int32_t count = int32_t(match->board->layers.size());
        if (saved->boardIndex < 0 || saved->boardIndex >= count || saved->lives < 1) {
            LogMessage("Campaign: the saved match (board %d of %d, %d lives) cannot be resumed", saved->boardIndex,
                       count, saved->lives);
            // The saved match stays in the record, so the player can still clear it with the reset
            // button.
            SetCurrentGameInstance(nullptr);
            ShowMessageBox("Could not load Campaign Arena Set", 0, 1, nullptr, nullptr);
            return false;
        }
        match->StartLevel(saved->boardIndex);
        match->lives[colour] = saved->lives;
        // A negative score is raised to 0 because the cast would turn -1 into 4294967295.
        match->TallyFor(player, uint32_t(colour)).score = uint32_t(std::max(saved->score, 0));
        match->TallyFor(opponent, uint32_t(colour ^ 1)).score = 0;
        // Resuming costs a life; the last one ends the saved match.
        if (saved->lives > 1)
            --saved->lives;
        else
            record->match.reset();
    } else {
        // The saved match is made at the start, so a match that is broken off can be resumed. A
        // negative level index is stored as 0, since the resume test above refuses negative ones.
        record->match = std::make_unique<SavedMatch>();
        record->match->boardIndex = std::max(match->levelIndex, 0);
        record->match->lives = kStartLives;
    }
    // No failure return follows from here. Moving the owner leaves the object in place, so record
    // stays valid after the profile's map has taken it.
    if (fresh)
        player->campaigns[uint8_t(campaign->packId)] = std::move(fresh);
    CurrentCampaign = record;
    SaveProfiles();
    match->state = 2;
    match->localMatch = 1;
    Switch(kGameScene, 3);
    return true;
}
