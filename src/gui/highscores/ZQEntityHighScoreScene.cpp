/*
 * Enters a finished game's score into the current table and takes the player's name for it. The
 * constructor inserts the pending score and shows the congratulation lines, the first Think opens
 * the name dialog, and OnDialogClosed copies the typed name into the entry. FinishNameEntry then
 * settles the entry and corrects the lines; an Enter or click that nothing else took leads there
 * too. The flag entering guards this path: once it is 0, Entry gives null and FinishNameEntry does
 * nothing.
 */
#include "gui/highscores/ZQEntityHighScoreScene.h"

#include "engine/entities/ZQEntityManager.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/highscores/ZQEntityHighScoreInputScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

namespace {

ZQEntity2DGUIElement* ElementOf(const ScenePlacement* placement)
{
    return placement ? placement->element.get() : nullptr;
}

void ShowCentred(const ScenePlacement* placement, const std::string& text)
{
    if (ZQEntity2DGUIElement* element = ElementOf(placement)) {
        element->SetStringProperty(GuiProp_TextSet, text);
        element->SetIntProperty(GuiProp_Justify, ZQJustify_Centre);
    }
}

// The text with every occurrence of from replaced by to.
std::string ReplacedName(std::string text, const std::string& from, const std::string& to)
{
    // An empty search text matches at every position, so the loop below would never end.
    if (from.empty())
        return text;
    // The search goes on behind the inserted text. Otherwise replacing "Ann" by "Anna" would find
    // its own result again and again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::unique_ptr<ZQEntityDialogScene> CreateNameDialog()
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager)
        return nullptr;
    // The dedicated score box is tried first, and the general input box serves when it cannot be
    // created.
    for (const char* typeName : {"scoreinputbox", "inputbox"}) {
        auto dialog = ZQEntityAs<ZQEntityDialogScene>(manager->CreateInstance("ZQDialogScene", typeName, ZQKindDialogScene));
        if (dialog)
            return dialog;
    }
    return nullptr;
}

// Null unless the dialog hosts a name-entry scene. Both callers then skip the name and carry on.
ZQEntityHighScoreInputScene* NameScene(ZQEntityDialogBox* dialog)
{
    if (!dialog || !dialog->GetType() || !dialog->GetType()->IsA(ZQKindDialogScene))
        return nullptr;
    auto* host = dynamic_cast<ZQEntityDialogScene*>(dialog);
    ZQEntity2DScene* inner = host ? host->GetScene() : nullptr;
    if (!inner || !inner->GetType()->IsA(ZQKindHighScoreInput))
        return nullptr;
    return dynamic_cast<ZQEntityHighScoreInputScene*>(inner);
}

} // namespace

ZQEntityHighScoreSceneType::ZQEntityHighScoreSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    for (size_t row = 0; row < kRows; ++row) {
        // Rows count from 0 but placements from 1: row 0 reads "Name1" and "Score1", row 9
        // "Name10" and "Score10".
        const std::string number = std::to_string(row + 1);
        names[row] = ReadScenePlacement("Name" + number, *definition, placements);
        scores[row] = ReadScenePlacement("Score" + number, *definition, placements);
    }
    congrats = ReadScenePlacement("Congrats", *definition, placements);
    congrats2 = ReadScenePlacement("Congrats2", *definition, placements);
    done = ReadScenePlacement("Done", *definition, placements);
    registerButton = ReadScenePlacement("Register", *definition, placements);
    arrow = ReadScenePlacement("Arrow", *definition, placements);
    hourglass = ReadScenePlacement("Hourglass", *definition, placements);
}

ZQEntityHighScoreScene::ZQEntityHighScoreScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    // Insert returns null for a score too low for the table; no entry is then waiting and no
    // dialog opens.
    if (PendingHighScore && CurrentHighScoreTable.Insert(*PendingHighScore, true)) {
        newIndex = CurrentHighScoreTable.FindNewEntry();
        entering = 1;
        openDialogPending = 1;
    }
    const ZQEntityHighScoreSceneType* own = HighScoreType();
    if (own) {
        ShowCentred(own->congrats, HighScoreMessage);
        ShowCentred(own->congrats2, HighScoreMessage2);
    }
    // Own copies for RenameInCongratulations, since the globals are cleared below.
    congratsTexts = {HighScoreMessage, HighScoreMessage2};
    // Entry needs the entering flag set above. Without an entry presetName stays empty, which
    // turns renaming off.
    if (const ZQHighScore* entry = Entry())
        presetName = entry->name;
    // Emptied so that a later screen doesn't repeat these lines.
    HighScoreMessage.clear();
    HighScoreMessage2.clear();
    if (own) {
        for (const ScenePlacement* hidden : {own->registerButton, own->hourglass}) {
            if (ZQEntity2DGUIElement* element = ElementOf(hidden))
                element->SetVisible(false);
        }
    }
}

// Insert took only a copy, so the pending score is dropped here; left in place, it would be
// entered again by the next screen.
ZQEntityHighScoreScene::~ZQEntityHighScoreScene() { PendingHighScore.reset(); }

bool ZQEntityHighScoreScene::Think(float elapsedMs)
{
    const ZQEntityHighScoreSceneType* own = HighScoreType();
    if (ZQEntity2DGUIElement* second = own ? ElementOf(own->congrats2) : nullptr)
        second->SetIntProperty(GuiProp_Justify, ZQJustify_Centre);
    if (!openDialogPending)
        return ZQEntity2DScene::Think(elapsedMs);
    // The frame that opens the dialog passes no time to the scene.
    ZQEntity2DScene::Think(0.0f);
    if (ZQHighScore* entry = Entry())
        ShowNameInputDialog(entry->name);
    // Cleared whether or not a dialog came up, so it is tried once. Without a dialog the entry
    // still waits for Enter or a click.
    openDialogPending = 0;
    return true;
}

void ZQEntityHighScoreScene::ShowNameInputDialog(const std::string& name)
{
    std::unique_ptr<ZQEntityDialogScene> dialog = CreateNameDialog();
    if (!dialog)
        return;
    ZQRect rect;
    dialog->GetRect(&rect);
    // Centres the dialog on a 640 by 480 screen: with left 100 and right 420, (100 - 420 + 640) >>
    // 1 = 160, which leaves 160 on either side.
    dialog->SetPosition({(rect.left - rect.right + 640) >> 1, (rect.top - rect.bottom + 480) >> 1});
    // The name goes in before ShowDialog, which is handed ownership of the dialog.
    if (ZQEntityHighScoreInputScene* scene = NameScene(dialog.get()))
        scene->SetName(name);
    ShowDialog(kNameDialogId, std::move(dialog), DefaultDialogClosedCallback, nullptr, true);
}

bool ZQEntityHighScoreScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    if (!dialog || dialog->dialogId != kNameDialogId)
        return true;
    // However the dialog closed (Enter, OK, the close box, a time-out), the
    // typed name is taken.
    ZQEntityHighScoreInputScene* scene = NameScene(dialog);
    ZQHighScore* entry = Entry();
    if (scene && entry)
        entry->name = scene->GetName();
    // Must follow the copying of the name: it clears the new flag, after which Entry finds
    // nothing. It also runs when no name could be read, so the entry doesn't stay open.
    FinishNameEntry();
    return true;
}

void ZQEntityHighScoreScene::FinishNameEntry()
{
    // Several events can lead here, such as the dialog closing and a later click; only the first
    // one counts.
    if (!entering)
        return;
    if (ZQHighScore* entry = Entry()) {
        if (entry->name.empty())
            entry->name = ZQHighScore::kDefaultName;
        // From here on Entry no longer finds this entry, though the local pointer still serves for
        // the next line.
        entry->isNew = 0;
        RenameInCongratulations(entry->name);
    }
    entering = 0;
}

void ZQEntityHighScoreScene::RenameInCongratulations(const std::string& name)
{
    // The game wrote the lines with the name the entry came with; once the
    // player has named it, they greet the name that goes into the table.
    const ZQEntityHighScoreSceneType* own = HighScoreType();
    if (!own || presetName.empty() || name == presetName)
        return;
    const std::array<const ScenePlacement*, 2> lines{own->congrats, own->congrats2};
    for (size_t k = 0; k < lines.size(); ++k) {
        // With the preset "Bob" and the name "Ann", "Well done, Bob!" becomes "Well done, Ann!". A
        // line that doesn't contain the preset is left untouched on screen.
        const std::string renamed = ReplacedName(congratsTexts[k], presetName, name);
        if (renamed != congratsTexts[k])
            ShowCentred(lines[k], renamed);
        congratsTexts[k] = renamed;
    }
    // The lines now hold the new name, so that is what a further renaming has to look for.
    presetName = name;
}

int32_t ZQEntityHighScoreScene::OnKeyDown(int32_t key)
{
    // The base sees the key first, and one it takes doesn't finish the entry here.
    if (ZQEntity2DScene::OnKeyDown(key) == 1)
        return 1;
    if (key == 13)
        FinishNameEntry();
    return 0;
}

int32_t ZQEntityHighScoreScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnMouseUp(point, button) == 1)
        return 1;
    // A click anywhere counts, as long as the base did not take it.
    FinishNameEntry();
    return 0;
}
