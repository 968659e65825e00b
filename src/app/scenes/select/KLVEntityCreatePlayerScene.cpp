/*
 * Lets a player profile be given a logo and a paddle, on top of the name and password handling of
 * the base scene. HandToProfileDialog supplies the player record, ShowPlayerData turns its logo
 * and paddle into list positions, the arrow buttons step through those, and StoreChoices writes
 * the result back on OK or Enter before the base class handles the same event. logoIndex counts
 * within the filtered list from OfferedLogos, so chosenLogo has to be brought in step with it
 * whenever the list or the index changes. Importing and deleting logos run through dialogs whose
 * outcome arrives in OnDialogClosed.
 */
#include "app/scenes/select/KLVEntityCreatePlayerScene.h"
#include "app/scenes/select/KLVEntityPlayerSelectScene.h"

#include <algorithm>

#include "app/KLVGame.h"
#include "app/KLVLogos.h"
#include "app/KLVPlayer.h"
#include "app/scenes/select/KLVEntityImportLogoScene.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQText.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// The built-in logos that OfferedLogos adds when adminEdit is set; AskToDeleteLogo refuses to
// remove them.
bool IsSelectableBuiltIn(const ZQGuid& id) { return id == kNewPlayerLogoId || id == kSecondBuiltInLogoId; }

}  // namespace

KLVEntityCreatePlayerSceneType::KLVEntityCreatePlayerSceneType(ZQDefinitionText* definition)
    : ZQEntityCreatePlayerSceneType(definition)
{
    if (!definition)
        return;
    upButton = ReadScenePlacement("UpBtn", *definition, placements);
    downButton = ReadScenePlacement("DownBtn", *definition, placements);
    importButton = ReadScenePlacement("ImportBtn", *definition, placements);
    deleteButton = ReadScenePlacement("DeleteBtn", *definition, placements);
    leftPaddleButton = ReadScenePlacement("LeftPaddleBtn", *definition, placements);
    rightPaddleButton = ReadScenePlacement("RightPaddleBtn", *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityCreatePlayerSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityCreatePlayerScene>(this);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityCreatePlayerScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityCreatePlayerSceneType>(&definition);
}

KLVEntityCreatePlayerScene::KLVEntityCreatePlayerScene(ZQEntityBaseType* entityType)
    : ZQEntityCreatePlayerScene(entityType)
{
    nameLimit = kGameLimit;
    passwordLimit = kGameLimit;
    if (ZQEntityManager* manager = ZQEntityManager::Instance()) {
        // Only the names are gathered here; a paddle's preview is made by Think once it is the
        // current one. Without a manager the list stays empty and StoreChoices falls back to the
        // default paddle.
        for (ZQEntityBaseType* paddleType : manager->TypesAnswering(KLVKindPaddle)) {
            paddleType->LoadResources(false);
            auto entry = std::make_unique<PaddleEntry>();
            entry->ref = paddleType->GetNames();
            paddles.push_back(std::move(entry));
        }
    }
}

KLVEntityCreatePlayerScene::~KLVEntityCreatePlayerScene() = default;

KLVPlayer* KLVEntityCreatePlayerScene::Player() const { return dynamic_cast<KLVPlayer*>(player); }

KLVEntityCreatePlayerScene::PaddleEntry* KLVEntityCreatePlayerScene::CurrentPaddle() const
{
    // The size test also covers an empty list, where index 0 gives null.
    return paddleIndex >= 0 && size_t(paddleIndex) < paddles.size() ? paddles[size_t(paddleIndex)].get() : nullptr;
}

// The result points into the game's own logo list, so it must not be kept across a change such as
// Remove; callers build it afresh. Positions differ from those in the full list: with entries
// built-in A, custom B and custom C and no adminEdit, index 0 is B.
std::vector<const LogoEntry*> KLVEntityCreatePlayerScene::OfferedLogos() const
{
    std::vector<const LogoEntry*> offered;
    const KLVGame* game = KLVGame::GetSingleton();
    if (!game)
        return offered;
    for (const LogoEntry& entry : game->Logos().entries)
        if (entry.HasImage() && (entry.custom || (adminEdit && IsSelectableBuiltIn(entry.id))))
            offered.push_back(&entry);
    return offered;
}

int32_t KLVEntityCreatePlayerScene::IndexOfLogo(const ZQGuid& id) const
{
    const std::vector<const LogoEntry*> offered = OfferedLogos();
    for (size_t i = 0; i < offered.size(); ++i)
        if (offered[i]->id == id)
            return int32_t(i);
    // Also the answer for a logo that exists but is not offered, for instance a built-in one
    // without adminEdit.
    return -1;
}

void KLVEntityCreatePlayerScene::ChooseLogo()
{
    const std::vector<const LogoEntry*> offered = OfferedLogos();
    // Leaves chosenLogo as it was, and keeps clamp from getting an upper bound of -1 below its
    // lower bound of 0, which is undefined.
    if (offered.empty())
        return;
    // The list can shrink under the index: with index 4 and four logos left, 3 is chosen.
    logoIndex = std::clamp(logoIndex, 0, int32_t(offered.size()) - 1);
    chosenLogo = offered[size_t(logoIndex)]->id;
}

void KLVEntityCreatePlayerScene::StoreChoices()
{
    KLVPlayer* record = Player();
    if (!record)
        return;
    // Without an offered logo the player keeps the one it has.
    if (LogoCount() > 0) {
        ChooseLogo();
        record->logoId = chosenLogo;
    }
    const PaddleEntry* paddle = CurrentPaddle();
    // With no paddle type to choose from, the record still gets a usable reference and not an
    // empty one.
    record->paddleRef = paddle ? paddle->ref : ZQEntityTypeRef{"KLVPaddleBase", "defaultpaddle"};
}

void KLVEntityCreatePlayerScene::StepLogo(int32_t step)
{
    const int32_t count = LogoCount();
    if (count == 0)
        return;
    // Wraps both ways. In C++ the remainder of a negative number is negative, hence the added
    // count: from 0 one step back among 3 gives -1, then 2, then 2 % 3 = 2. From 2 one step on
    // gives 3 % 3 = 0.
    logoIndex = ((logoIndex + step) % count + count) % count;
    ChooseLogo();
}

void KLVEntityCreatePlayerScene::StepPaddle(int32_t step)
{
    const int32_t count = int32_t(paddles.size());
    if (count == 0)
        return;
    // The same wrap as in StepLogo. Nothing else needs updating, since CurrentPaddle looks the
    // entry up by this index.
    paddleIndex = ((paddleIndex + step) % count + count) % count;
}

void KLVEntityCreatePlayerScene::ShowPlayerData()
{
    if (KLVPlayer* record = Player()) {
        if (const int32_t at = IndexOfLogo(record->logoId); at >= 0)
            logoIndex = at;
        // The exact type first; else one of the same type name, as a match
        // makes the paddle (records name the default paddle by its base class).
        const auto found = std::find_if(paddles.begin(), paddles.end(),
                                        [&](const auto& entry) { return entry->ref.Equals(record->paddleRef); });
        // Used only when no exact match was found, and compares the type name without regard to
        // case. When this fails as well, paddleIndex stays where it was.
        const auto named = std::find_if(paddles.begin(), paddles.end(), [&](const auto& entry) {
            return EqualsNoCase(entry->ref.typeName, record->paddleRef.typeName);
        });
        if (found != paddles.end())
            paddleIndex = int32_t(found - paddles.begin());
        else if (named != paddles.end())
            paddleIndex = int32_t(named - paddles.begin());
    }
    ZQEntityCreatePlayerScene::ShowPlayerData();
}

bool KLVEntityCreatePlayerScene::ValidateName(std::string& text, std::string* message)
{
    return KLVLobbyCallback::ValidateGameName(text, message, false);
}

bool KLVEntityCreatePlayerScene::Think(float elapsedMs)
{
    if (PaddleEntry* entry = CurrentPaddle()) {
        // Made the first time the paddle is current and then kept, so stepping back to it costs
        // nothing. If it cannot be made, the next frame tries again.
        if (!entry->preview)
            if (ZQEntityManager* manager = ZQEntityManager::Instance())
                entry->preview = ZQEntityAs<KLVEntityPaddleBase>(manager->CreateInstanceByRef(entry->ref, KLVKindPaddle));
        if (entry->preview) {
            // One preview object stands for both colours, so the colour is set before each pass;
            // both passes get the full elapsed time.
            for (uint32_t colour : {0u, 1u}) {
                entry->preview->SetColour(colour);
                entry->preview->Think(elapsedMs);
            }
        }
    }
    return ZQEntityCreatePlayerScene::Think(elapsedMs);
}

bool KLVEntityCreatePlayerScene::DrawOverlay()
{
    ZQPoint corner;
    if (hostDialog)
        hostDialog->GetPosition(&corner);
    // Repeated each frame so that the picture follows logoIndex even after the list of logos has
    // changed.
    ChooseLogo();
    const KLVGame* game = KLVGame::GetSingleton();
    // Without an offered logo the well shows the one the player keeps.
    const KLVPlayer* record = Player();
    // record is read only when no logo is offered, and in that case this condition has made sure
    // it is not null.
    if (game && (LogoCount() > 0 || record))
        game->DrawLogo(LogoCount() > 0 ? chosenLogo : record->logoId, corner.x + 100, corner.y + 126, 64, 64);
    const PaddleEntry* paddle = CurrentPaddle();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (paddle && paddle->preview && screen) {
        for (uint32_t colour : {0u, 1u}) {
            paddle->preview->SetColour(colour);
            // Positions count from the dialog's corner, so the previews move with it. Colour 0 is
            // drawn first and colour 1 lies 25 pixels below it.
            paddle->preview->PlaceAt(float(corner.x + 197), float(corner.y + (colour == 0 ? 292 : 317)));
            paddle->preview->DrawOn(screen, 3);
        }
    }
    return ZQEntityCreatePlayerScene::DrawOverlay();
}

void KLVEntityCreatePlayerScene::AskToDeleteLogo()
{
    const std::vector<const LogoEntry*> offered = OfferedLogos();
    const LogoEntry* entry =
        logoIndex >= 0 && size_t(logoIndex) < offered.size() ? offered[size_t(logoIndex)] : nullptr;
    // The question and the removal concern the same offered logo; the
    // built-in ones are never removed.
    if (!entry || !entry->custom || !entry->saved || IsSelectableBuiltIn(entry->id) || entry->id == kFallbackLogoId) {
        Notice("You cannot delete any of the default logos.");
        return;
    }
    // The answer comes later through OnDialogClosed, when an index or pointer might no longer fit
    // the list; the id still names the logo asked about.
    logoToDelete = entry->id;
    Owner()->ShowMessageBox("Are you sure you want to delete this logo?\r\n\r\nWarning: Any other player using this "
                            "logo will appear as 'No Image'.",
                            kDeleteLogoId, 6, DefaultDialogClosedCallback, this);
}

void KLVEntityCreatePlayerScene::OpenImportDialog()
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager)
        return;
    auto dialog = ZQEntityAs<ZQEntityDialogBox>(manager->CreateInstance("ZQDialogScene", "importlogobox", ZQKindDialogScene));
    if (!dialog)
        return;
    ZQRect rect;
    dialog->GetRect(&rect);
    // Centres the box on a 640 x 480 screen: one 300 wide and 200 high goes to (170, 140).
    dialog->SetPosition({(640 - (rect.right - rect.left)) / 2, (480 - (rect.bottom - rect.top)) / 2});
    // Ownership passes to the owner scene here, so the local pointer is empty afterwards.
    // OnDialogClosed recognises the box by this id.
    Owner()->ShowDialog(kImportDialogId, std::move(dialog), DefaultDialogClosedCallback, this, true);
}

int32_t KLVEntityCreatePlayerScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // Once the dialog is closed its own buttons do nothing, and the record is not written again.
    if (closed)
        return ZQEntityCreatePlayerScene::OnMouseUp(point, button);
    const KLVEntityCreatePlayerSceneType* own = GameType();
    if (ClickPlacement(own->upButton, point))
        StepLogo(-1);
    else if (ClickPlacement(own->downButton, point))
        StepLogo(1);
    else if (ClickPlacement(own->leftPaddleButton, point))
        StepPaddle(-1);
    else if (ClickPlacement(own->rightPaddleButton, point))
        StepPaddle(1);
    else if (ClickPlacement(own->deleteButton, point))
        AskToDeleteLogo();
    else if (ClickPlacement(own->importButton, point))
        OpenImportDialog();
    else if (ClickPlacement(own->okButton, point))
        StoreChoices();
    return ZQEntityCreatePlayerScene::OnMouseUp(point, button);
}

int32_t KLVEntityCreatePlayerScene::OnKeyDown(int32_t key)
{
    // Enter (13) confirms like the OK button, so the choices are stored in the same way before the
    // base class sees the key.
    if (key == 13 && !closed)
        StoreChoices();
    return ZQEntityCreatePlayerScene::OnKeyDown(key);
}

bool KLVEntityCreatePlayerScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    KLVGame* game = KLVGame::GetSingleton();
    if (!dialog || !game)
        return true;
    if (dialog->GetDialogId() == kImportDialogId) {
        auto* host = dynamic_cast<ZQEntityDialogScene*>(dialog);
        ZQEntity2DScene* inner = host ? host->GetScene() : nullptr;
        auto* import = inner && inner->GetType() && inner->GetType()->IsA(KLVKindImportLogo)
                           ? dynamic_cast<KLVEntityImportLogoScene*>(inner)
                           : nullptr;
        // A zero id means the box was closed without a new logo, and the current choice then
        // stands.
        if (import && !import->newLogoId.IsZero() && player) {
            chosenLogo = import->newLogoId;
            // The index has to follow the new id: DrawOverlay calls ChooseLogo, which derives
            // chosenLogo from logoIndex and would otherwise put the old logo back.
            if (const int32_t at = IndexOfLogo(chosenLogo); at >= 0)
                logoIndex = at;
            game->SaveLogos();
        }
    } else if (dialog->GetDialogId() == kDeleteLogoId && dialog->GetResult() == ZQDialogResult_Yes &&
               !logoToDelete.IsZero()) {
        game->Logos().Remove(logoToDelete);
        // Forgotten once used, so that the zero test above stops the same removal from running
        // twice.
        logoToDelete = ZQGuid{};
        // LogoCount already reflects the removal. Deleting the last of three at index 2 gives
        // min(2, 1) = 1; deleting the sole logo gives min(0, -1) = -1, which is raised to 0.
        logoIndex = std::max(0, std::min(logoIndex, LogoCount() - 1));
        ChooseLogo();
        game->SaveLogos();
    }
    return true;
}

bool HandToProfileDialog(ZQEntity2DScene& scene, KLVPlayer* player, bool editing, int32_t slot)
{
    auto* dialog = dynamic_cast<KLVEntityCreatePlayerScene*>(&scene);
    if (!dialog || !player)
        return false;
    // The scene keeps the bare pointer and does not own the player, who must stay alive while the
    // dialog uses it. The fields are set before ShowPlayerData, which reads the logo and paddle
    // from this record.
    dialog->player = player;
    dialog->editing = editing ? 1 : 0;
    dialog->slot = slot;
    dialog->ShowPlayerData();
    return true;
}
