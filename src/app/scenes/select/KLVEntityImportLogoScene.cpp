/*
 * Walks folders in a list, shows the bitmap on the selected line as a scaled preview and adds that
 * picture to the game's logos. ListFolder rebuilds the list from folder and notes the result in
 * listedFolder; work on a line goes by listedFolder, because folder also takes the text being
 * typed. Moving the selection does not read a file at once: it starts a countdown that Think runs
 * down before it calls LoadPreview. Import takes the picture from the preview, not from the file,
 * so a preview has to be there first, and it leaves the id of the added logo in newLogoId.
 */
#include "app/scenes/select/KLVEntityImportLogoScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/KLVGame.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQText.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQPathCompare.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace fs = std::filesystem;

namespace {

constexpr ZQColour kFolderColour = ZQColour::FromRGBA(192, 192, 192);
constexpr ZQColour kBitmapColour = ZQColour::FromRGBA(255, 255, 255);

// No slash is put in after an empty folder or one that ends in '/', so "/" and "home" make "/home"
// rather than "//home".
std::string JoinFolder(const std::string& folderPath, const std::string& name)
{
    return folderPath.empty() || folderPath.back() == '/' ? folderPath + name : folderPath + "/" + name;
}

// The name must be longer than the ending, so a file called just ".bmp" does not count; the test
// also keeps the start of substr from wrapping below zero.
bool IsBitmapName(const std::string& name)
{
    return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".bmp");
}

void SortNames(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return PathSortsBefore(a, b); });
}

}  // namespace

KLVEntityImportLogoSceneType::KLVEntityImportLogoSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    refreshButton = ReadScenePlacement("RefreshBtn", *definition, placements);
    closeButton = ReadScenePlacement("CloseBtn", *definition, placements);
    importButton = ReadScenePlacement("ImportBtn", *definition, placements);
    folderText = ReadScenePlacement("FolderTxt", *definition, placements);
    fileList = ReadScenePlacement("FileList", *definition, placements);
    bitmapText = ReadScenePlacement("BitmapTxt", *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityImportLogoSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityImportLogoScene>(this);
}

bool KLVEntityImportLogoSceneType::IsA(uint32_t code) const
{
    return code == KLVKindImportLogo || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityImportLogoScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityImportLogoSceneType>(&definition);
}

// Each target pixel is a plain copy of one source pixel, at x * width / side and y * height / side
// rounded down. For a source 300 rows high and a side of 128, row 127 reads row 297, so the index
// stays below the height. The products are taken in 64 bits so that large images cannot overflow
// them.
bool ScaleRawImage(const ZQRawImage& source, int32_t side, ZQRawImage* out)
{
    // Create stands last in the chain, so a source or side that fails the earlier tests leaves the
    // output image untouched.
    if (!out || source.Width() <= 0 || source.Height() <= 0 || side <= 0 ||
        !out->Create(side, side, source.BitsPerPixel()))
        return false;
    const size_t bytes = size_t(source.BytesPerPixel());
    for (int32_t y = 0; y < side; ++y) {
        const uint8_t* from = source.Row(int32_t(int64_t(y) * source.Height() / side));
        uint8_t* to = out->Row(y);
        for (int32_t x = 0; x < side; ++x)
            std::memcpy(to + size_t(x) * bytes, from + size_t(int64_t(x) * source.Width() / side) * bytes, bytes);
    }
    // Pixels were copied as raw bytes, so in a palette image they are still indices and mean the
    // same colours only with the source's palette beside them.
    if (const ZQColour* palette = source.Palette())
        std::copy(palette, palette + ZQRawImage::kPaletteSize, out->CreatePalette(ZQColour{}));
    return true;
}

KLVEntityImportLogoScene::KLVEntityImportLogoScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    // With an error code the call does not throw; if the current folder cannot be found the result
    // is empty, and ListFolder then shows the places.
    std::error_code error;
    folder = fs::current_path(error).string();
    if (ScenePlacement* text = ImportType()->folderText; HasElement(text))
        text->element->SetIntProperty(GuiProp_TextEditing, 1);
    SetStatus("No Image Selected");
    // Long names are cut to the list's width instead of running over it.
    if (ZQEntity2DGUIElement* list = List())
        list->SetIntProperty(GuiProp_ListClipLines, 1);
    ListFolder();
}

KLVEntityImportLogoScene::~KLVEntityImportLogoScene() = default;

ZQEntity2DGUIElement* KLVEntityImportLogoScene::List() const
{
    ScenePlacement* list = ImportType()->fileList;
    return HasElement(list) ? list->element.get() : nullptr;
}

void KLVEntityImportLogoScene::ShowFolder()
{
    ScenePlacement* text = ImportType()->folderText;
    if (!HasElement(text))
        return;
    text->element->SetStringProperty(GuiProp_TextSet, folder);
    text->element->SetIntProperty(GuiProp_TextCaret, -1);
}

void KLVEntityImportLogoScene::SetStatus(const std::string& text)
{
    if (ScenePlacement* status = ImportType()->bitmapText; HasElement(status))
        status->element->SetStringProperty(GuiProp_TextSet, text);
}

// Blanks and slashes are stripped from the end in any mix: "/home/ " gives "/home".
std::string KLVEntityImportLogoScene::CleanFolder(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == ' ' || path[end - 1] == '/'))
        --end;
    // Nothing is left over. With a slash somewhere in the text it meant the root; an empty text or
    // one of blanks alone stays empty, which stands for the places.
    if (end == 0 && path.find('/') != std::string::npos)
        return "/";
    return path.substr(0, end);
}

std::string KLVEntityImportLogoScene::ParentFolder(const std::string& path)
{
    const std::string clean = CleanFolder(path);
    const size_t slash = clean.rfind('/');
    if (clean == "/" || slash == std::string::npos)
        return "";
    // For "/a" the slash is at 0 and the part before it is empty, which would mean the places, so
    // the root is named outright. A name without any slash has already gone to the places above.
    return slash == 0 ? "/" : clean.substr(0, slash);
}

// Adds a list item and its record together, so that the two stay in step. Without a list no record
// is made either, and lines stays empty.
void KLVEntityImportLogoScene::AddLine(LineKind kind, const std::string& name, const std::string& text)
{
    ZQEntity2DGUIElement* list = List();
    if (!list)
        return;
    const ZQColour colour = kind == kBitmap ? kBitmapColour : kFolderColour;
    list->SetIntProperty(GuiProp_ColourAlpha, colour.alpha);
    list->SetIntProperty(GuiProp_ColourRed, colour.red);
    list->SetIntProperty(GuiProp_ColourGreen, colour.green);
    list->SetIntProperty(GuiProp_ColourBlue, colour.blue);
    lines.push_back({kind, name});
    list->SetStringProperty(GuiProp_ListAddItem, text);
    // The new line is the selected one: its data is the index of its record.
    list->SetIntProperty(GuiProp_ListItemData, int32_t(lines.size() - 1));
}

// The home folder is left out when HOME is unset, blank or the root itself, so "/" is not listed
// twice.
void KLVEntityImportLogoScene::ListPlaces()
{
    AddLine(kPlace, "/", "/");
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home ? CleanFolder(home) : std::string{};
    if (!homeFolder.empty() && homeFolder != "/")
        AddLine(kPlace, homeFolder, homeFolder);
}

// The records are dropped along with the list items, because the items hold indexes into them. The
// folder is then cleaned, made absolute and shown before anything is read from disk, so the text
// shows the folder that was really tried.
void KLVEntityImportLogoScene::ListFolder()
{
    ZQEntity2DGUIElement* list = List();
    lines.clear();
    if (list)
        list->SetIntProperty(GuiProp_ListClear, 1);
    folder = CleanFolder(folder);
    std::error_code error;
    // "a/../b" and relative folders are listed as the absolute folder they
    // name, so that "up" always has somewhere to go.
    if (!folder.empty()) {
        const fs::path named = fs::path(folder).is_relative() ? fs::absolute(folder, error) : fs::path(folder);
        // Normalising can leave a slash at the end, as "/a/b/.." becomes "/a/", so the folder is
        // cleaned a second time. It works on the text alone: ".." removes the name before it, even
        // where that name is a link.
        folder = CleanFolder(named.lexically_normal().string());
    }
    listedFolder = folder;
    ShowFolder();
    if (list)
        list->SetIntProperty(GuiProp_ListScrollOnly, 0);
    if (folder.empty()) {
        ListPlaces();
    } else if (!fs::is_directory(folder, error)) {
        // A missing folder gets this one note and no "up" line, so the way on is to change the
        // folder text and list again.
        AddLine(kNote, "", "Folder not found!");
        if (list)
            list->SetIntProperty(GuiProp_ListScrollOnly, 1);
        return;
    } else {
        std::vector<std::string> folders, bitmaps;
        // The forms that take an error code are used throughout, since a plain ++ would throw when
        // a folder cannot be read further. An error ends the walk and keeps the names found so
        // far.
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Hidden files and folders stay hidden, as in the desktop's own browsers.
            if (name.empty() || name.front() == '.')
                continue;
            // A separate error code, because the loop stops on the other one: an entry that cannot
            // be examined is just passed over.
            std::error_code kindError;
            if (it->is_directory(kindError))
                folders.push_back(name);
            else if (IsBitmapName(name) && it->is_regular_file(kindError))
                bitmaps.push_back(name);
        }
        SortNames(folders);
        SortNames(bitmaps);
        // Added before the names, so the limit on lines can never push it out.
        AddLine(kUp, "", std::string(1, kUpGlyph));
        // Counts down what still has to be listed. With 2500 folders and 10 bitmaps the "up" line
        // and 1999 folders fill the 2000 lines, no bitmap fits, and the note says 511; the note
        // itself may go one past the limit.
        size_t left = folders.size() + bitmaps.size();
        for (const std::string& name : folders) {
            if (lines.size() >= kMaxLines)
                break;
            AddLine(kFolder, name, "(" + name + ")");
            --left;
        }
        for (const std::string& name : bitmaps) {
            if (lines.size() >= kMaxLines)
                break;
            AddLine(kBitmap, name, name);
            --left;
        }
        if (left > 0)
            AddLine(kNote, "", std::to_string(left) + " more not listed");
    }
    // Each added line became the selected one, so the selection is brought back from the last line
    // to the first.
    if (list)
        list->SetIntProperty(GuiProp_ListSelection, 0);
}

// The item data gives the record and the selection tells whether a line is selected at all; both
// must hold. Both values start at -1, so a list that does not answer yields null. The pointer is
// good only until lines next changes.
const KLVEntityImportLogoScene::Line* KLVEntityImportLogoScene::CurrentLine() const
{
    ZQEntity2DGUIElement* list = List();
    int32_t index = -1;
    if (!list || !list->GetIntProperty(GuiProp_ListItemData, &index) || index < 0 || size_t(index) >= lines.size())
        return nullptr;
    int32_t selected = -1;
    list->GetIntProperty(GuiProp_ListSelection, &selected);
    return selected < 0 ? nullptr : &lines[size_t(index)];
}

// The image and its surface go together: HasPreview asks only for the surface, while Import reads
// the image.
void KLVEntityImportLogoScene::ForgetPreview()
{
    preview.Free();
    previewSurface.reset();
}

// A line that is not a bitmap leaves the present preview and status as they are. A bitmap that
// cannot be opened or decoded clears the preview, so the picture shown is never that of an earlier
// file under an error text.
void KLVEntityImportLogoScene::LoadPreview()
{
    const Line* line = CurrentLine();
    if (!line || line->kind != kBitmap)
        return;
    const std::string path = JoinFolder(listedFolder, line->name);
    std::error_code error;
    // Only a plain file: a pipe or a device named like a bitmap would block
    // or never end.
    FILE* stream = fs::is_regular_file(path, error) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!stream) {
        ForgetPreview();
        SetStatus("Unable to Open\r\nImage File");
    } else {
        ZQRawImage decoded;
        bool read = false;
        {
            ZQFileLE file(stream);
            read = decoded.ReadBmp(&file, 0);
        }
        ZQScreen2D* screen = ZQScreen2D::GetSingleton();
        ZQRawImage scaled;
        // The scaled image and the surface are built in locals and moved into the scene only when
        // both have succeeded, which keeps the pair matched.
        auto surface = std::make_unique<ZQImageSurface>();
        if (read && screen && ScaleRawImage(decoded, kPreviewSide, &scaled) &&
            surface->CreateFromRawImage(scaled, screen->GetPixelFormat(), 0)) {
            preview = std::move(scaled);
            previewSurface = std::move(surface);
            SetStatus(line->name);
        } else {
            ForgetPreview();
            SetStatus("Error Loading Image");
        }
    }
    InvalidateScreenRect({0, 640, 0, 480}, true);
}

// The small logo is scaled from the 128-pixel preview, not from the file. newLogoId changes only
// after a success with an id that is not zero, so a failed attempt keeps the id of an earlier
// import.
void KLVEntityImportLogoScene::Import()
{
    if (!HasPreview())
        return;
    KLVGame* game = KLVGame::GetSingleton();
    ZQRawImage small;
    ZQGuid id;
    if (game && ScaleRawImage(preview, kSmallSide, &small) && game->AddLogo(&preview, &small, true, &id) &&
        !id.IsZero()) {
        SetStatus("Logo Imported Successfully");
        // The logo list has its own copies now; the preview of the current
        // line comes back shortly.
        ForgetPreview();
        previewCountdown = kImportedDelayMs;
        newLogoId = id;
        return;
    }
    SetStatus("Error Importing Logo");
}

// A countdown of 0 means that no preview is due. Each move of the selection sets it back to 500
// ms, so stepping quickly through a long folder decodes only the bitmap where the user stops.
bool KLVEntityImportLogoScene::Think(float elapsedMs)
{
    if (previewCountdown > 0.0f) {
        previewCountdown -= elapsedMs;
        if (previewCountdown <= 0.0f) {
            previewCountdown = 0.0f;
            LoadPreview();
        }
    }
    guard = std::max(0.0f, guard - elapsedMs);
    return ZQEntity2DScene::Think(elapsedMs);
}

bool KLVEntityImportLogoScene::DrawOverlay()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (previewSurface && screen) {
        ZQPoint corner;
        // The preview is placed relative to the dialog's corner, so it follows the dialog when
        // that moves.
        if (hostDialog)
            hostDialog->GetPosition(&corner);
        screen->BlitImage(previewSurface.get(), corner.x + 251, corner.y + 72, 0, 0, kPreviewSide, kPreviewSide,
                          false);
    }
    return ZQEntity2DScene::DrawOverlay();
}

int32_t KLVEntityImportLogoScene::OnKeyDown(int32_t key)
{
    if (ZQEntity2DScene::OnKeyDown(key))
        return 1;
    const KLVEntityImportLogoSceneType* own = ImportType();
    // Typing is held to 100 characters; a longer folder reached by walking
    // stays whole and editable.
    EditPlacementText(own->folderText, key, &folder, std::max<uint32_t>(kMaxTyped, uint32_t(listedFolder.size())));
    // Tab (9) and Enter (13) list the typed folder. Until then listedFolder still names the folder
    // whose lines are on show.
    if (key == 9 || key == 13) {
        ListFolder();
    } else if (key == ZQKey_Up || key == ZQKey_Down) {
        if (ZQEntity2DGUIElement* list = List())
            list->SetIntProperty(key == ZQKey_Up ? GuiProp_ListLineUp : GuiProp_ListLineDown, 1);
        previewCountdown = kPreviewDelayMs;
    }
    return 0;
}

int32_t KLVEntityImportLogoScene::OnMouseWheel(int32_t delta)
{
    if (ZQEntity2DScene::OnMouseWheel(delta))
        return 1;
    if (ZQEntity2DGUIElement* list = List())
        list->SetIntProperty(delta > 0 ? GuiProp_ListLineUp : GuiProp_ListLineDown, 1);
    previewCountdown = kPreviewDelayMs;
    return 0;
}

int32_t KLVEntityImportLogoScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnMouseUp(point, button))
        return 1;
    // The button release that ends a double click arrives after the list may have been refilled;
    // without this wait it would count as a click on whatever line is now under the mouse.
    if (guard > 0.0f)
        return 0;
    const KLVEntityImportLogoSceneType* own = ImportType();
    if (ClickPlacement(own->fileList, point)) {
        // A click in the list drops text that was typed but not yet listed, so the folder shown is
        // again the one the lines belong to.
        folder = listedFolder;
        ShowFolder();
        previewCountdown = kPreviewDelayMs;
    } else if (ClickPlacement(own->importButton, point)) {
        Import();
    } else if (ClickPlacement(own->refreshButton, point)) {
        ListFolder();
    } else if (ClickPlacement(own->closeButton, point) && hostDialog) {
        hostDialog->Close(0);
    }
    return 0;
}

int32_t KLVEntityImportLogoScene::OnDoubleClick(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene::OnDoubleClick(point, button))
        return 1;
    if (!ClickPlacement(ImportType()->fileList, point))
        return 0;
    // The walk starts from the folder on show, not from half-typed text.
    folder = CleanFolder(listedFolder);
    ShowFolder();
    if (const Line* line = CurrentLine()) {
        const LineKind kind = line->kind;
        if (kind == kUp)
            folder = ParentFolder(folder);
        else if (kind == kPlace)
            folder = line->name;
        else if (kind == kFolder)
            folder = JoinFolder(folder, line->name);
        // ListFolder clears lines and leaves the line pointer dangling, so it is called only after
        // the new folder has been worked out. Bitmaps and notes do not lead anywhere.
        if (kind == kUp || kind == kPlace || kind == kFolder)
            ListFolder();
    }
    guard = kGuardMs;
    return 0;
}
