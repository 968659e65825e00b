#include "app/scenes/KLVSceneTools.h"

#include <algorithm>

#include "engine/entities/ZQEntityManager.h"

#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"
#include "gui/ZQEntity2DScene.h"
#include "gui/ZQEntityDialogScene.h"

bool ReadSceneHelp(const std::string& path, std::string* text)
{
    ZQFile* file =
        CurrentFileSystem ? CurrentFileSystem->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary) : nullptr;
    if (!file)
        return false;
    // An archive member answers a read past its end with nothing, so the
    // read asks for no more than the file holds.
    const int32_t wanted = std::clamp<int32_t>(file->GetSize(), 0, int32_t(kSceneHelpBytes));
    std::string bytes(size_t(wanted), '\0');
    const int32_t got = file->ReadBytes(wanted, bytes.data());
    CurrentFileSystem->CloseFile(file);
    bytes.resize(size_t(std::clamp<int32_t>(got, 0, wanted)));
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    if (text)
        *text = std::move(bytes);
    return true;
}

void ShowSceneHelp(ZQEntity2DScene& scene, const std::string& path)
{
    std::string text;
    if (ReadSceneHelp(path, &text))
        scene.ShowMessageBox(text, 0, 1, nullptr, nullptr);
}

std::unique_ptr<ZQEntityDialogScene> CreateCentredDialog(const std::string& definition)
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    auto box = manager ? ZQEntityAs<ZQEntityDialogScene>(
                             manager->CreateInstance("ZQDialogScene", definition, ZQKindDialogScene))
                       : nullptr;
    if (!box)
        return nullptr;
    ZQRect rect;
    box->GetRect(&rect);
    box->SetPosition({(640 - rect.Width()) / 2, (480 - rect.Height()) / 2});
    return box;
}
