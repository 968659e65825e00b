/*
 * Shows the online help one page at a time inside a dialog. The scene type looks up the four
 * placements by name in the definition; the scene collects the help files once when it is built
 * and then hands the current path to the text list. Clicks and Escape end in either a page turn or
 * the closing of the host dialog, and the wheel scrolls the text.
 */
#include "app/scenes/KLVEntityHelpScene.h"

#include <algorithm>
#include <cctype>

#include "engine/files/ZQFileSystem.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

constexpr int32_t kEscape = 27;

// A path compared without regard to case or to which separator it uses.
std::string PathKey(const std::string& path)
{
    // Both separators become a backslash and letters go lower case, so "Help/A.help" and
    // "help\a.help" give the same key.
    std::string key;
    for (const char c : path)
        key.push_back(c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c))));
    return key;
}

// Every help file under the folder. Archives match the pattern's ending
// anywhere, so what lies elsewhere is left out here; a loose file that an
// archive also holds is one page, not two.
std::vector<std::string> FindPages()
{
    std::vector<std::string> found;
    if (ZQFileSystem* files = CurrentFileSystem)
        files->FindFiles(std::string(KLVEntityHelpScene::kFolder) + "*.help", KLVEntityHelpScene::kFolder, true, found);
    const std::string folder = PathKey(KLVEntityHelpScene::kFolder);
    std::vector<std::string> pages, keys;
    for (const std::string& path : found) {
        const std::string key = PathKey(path);
        if (key.compare(0, folder.size(), folder) != 0 || std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        keys.push_back(key);
        pages.push_back(path);
    }
    return pages;
}

} // namespace

KLVEntityHelpSceneType::KLVEntityHelpSceneType(ZQDefinitionText* definition) : ZQEntity2DSceneType(definition)
{
    // Without a definition the four placements stay null.
    if (!definition)
        return;
    helpText = ReadScenePlacement("HelpTxt", *definition, placements);
    prev = ReadScenePlacement("Prev", *definition, placements);
    close = ReadScenePlacement("Close", *definition, placements);
    next = ReadScenePlacement("Next", *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityHelpSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityHelpScene>(this);
}

bool KLVEntityHelpSceneType::IsA(uint32_t code) const
{
    return code == KLVKindHelpScene || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityHelpScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityHelpSceneType>(&definition);
}

KLVEntityHelpScene::KLVEntityHelpScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType), pages(FindPages())
{
    current = 0;
    if (!pages.empty())
        ShowPage();
}

void KLVEntityHelpScene::ShowPage()
{
    const ScenePlacement* text = HelpType()->helpText;
    if (current >= pages.size() || !HasElement(text))
        return;
    text->element->SetStringProperty(GuiProp_ListTextFile, pages[current]);
    text->element->SetIntProperty(GuiProp_ListScrollOnly, 1);
    text->element->SetIntProperty(GuiProp_ListSelection, 1);
}

void KLVEntityHelpScene::Turn(int32_t step)
{
    if (pages.empty())
        return;
    const size_t count = pages.size();
    // Stepping back adds count - 1 so that the unsigned index never drops below zero. With 3
    // pages, back from 0 gives (0 + 3 + 2) % 3 = 2, and on from 2 gives (2 + 3 + 1) % 3 = 0.
    current = current >= count ? 0 : (current + count + size_t(step > 0 ? 1 : count - 1)) % count;
    ShowPage();
}

void KLVEntityHelpScene::CloseHost()
{
    if (hostDialog)
        hostDialog->Close(kClosed);
}

// Escape counts as handled even when there is no host dialog to close.
int32_t KLVEntityHelpScene::OnKeyDown(int32_t key)
{
    if (key != kEscape)
        return 0;
    CloseHost();
    return 1;
}

int32_t KLVEntityHelpScene::OnMouseUp(const ZQPoint& point, int32_t)
{
    const KLVEntityHelpSceneType* own = HelpType();
    // The text gets the click first and its result is ignored, so the buttons are still tried.
    ClickPlacement(own->helpText, point);
    if (ClickPlacement(own->close, point)) {
        CloseHost();
        return 1;
    }
    if (ClickPlacement(own->next, point)) {
        Turn(1);
        return 1;
    }
    if (ClickPlacement(own->prev, point)) {
        Turn(-1);
        return 1;
    }
    return 0;
}

int32_t KLVEntityHelpScene::OnMouseWheel(int32_t delta)
{
    const ScenePlacement* text = HelpType()->helpText;
    if (!HasElement(text))
        return ZQEntity2DScene::OnMouseWheel(delta);
    // A delta of zero or less moves down a line, a positive one up; the size of the delta does not
    // matter.
    text->element->SetIntProperty(delta < 1 ? GuiProp_ListLineDown : GuiProp_ListLineUp, 0);
    return 1;
}
