// The game's logo files: the game's own ".sig" files and the two files of
// the user's "Logos" folder.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/KLVGame.h"
#include "app/KLVUserFiles.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQImageList.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// 256 cached logos at both sizes come to about 10 MB: a file far larger is
// not one of ours.
constexpr size_t kMaxLogoFileBytes = size_t(64) << 20;

// Decodes the whole file before the list is touched, so a file that fails to read adds none of its
// logos. The caller keeps ownership of the file and closes it.
void ReadLogoFile(KLVLogoList& logos, ZQFile* file, const std::string& path)
{
    std::vector<ZQRawImage> images;
    if (ReadImstFile(file, &images, 0) != ZQImst_Ok) {
        LogMessage("Logo file %s could not be read and is skipped", path.c_str());
        return;
    }
    logos.AddFileImages(images);
}

}  // namespace

// An empty result means there is no settings manager; LoadLogos then skips the user's files and
// SaveLogos reports failure.
std::string KLVGame::LogoFolder()
{
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    return settings ? settings->GetUserDataFolder(KLVLogoList::kFolder) : std::string{};
}

void KLVGame::LoadLogos()
{
    // Stays false until the end, so a load cut short by a quit request is not taken for a complete
    // one.
    logosLoaded = false;
    // Clear and AddImage both work through the list's screen, so it is set before either runs.
    logos.SetScreen(screen);
    logos.Clear();
    // The game's own files are read before the user's. AddFileImages keeps the image it meets
    // first for each id and size, so a user file cannot replace a logo already loaded here; it can
    // only add a missing size or a new id.
    if (ZQFileSystem* files = CurrentFileSystem) {
        std::vector<std::string> paths;
        files->FindFiles("*.sig", "", true, paths);
        for (const std::string& path : paths) {
            ZQFile* file = files->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
            if (!file)
                continue;
            ReadLogoFile(logos, file, path);
            files->CloseFile(file);
        }
    }
    const std::string folder = LogoFolder();
    if (!folder.empty()) {
        for (const std::string& path : FindUserFiles(folder, ".sig")) {
            if (IsQuitRequested())
                return;
            std::vector<uint8_t> bytes;
            if (!ReadUserFile(path, bytes, kMaxLogoFileBytes) || bytes.empty()) {
                LogMessage("Logo file %s could not be read and is skipped", path.c_str());
                continue;
            }
            ZQBuffer buffer;
            buffer.WriteBytes(int32_t(bytes.size()), bytes.data());
            // Rewound after the write, so that the decoder starts at the first byte.
            buffer.Seek(0, 0);
            ReadLogoFile(logos, &buffer, path);
        }
    }
    logosLoaded = !IsQuitRequested();
}

bool KLVGame::SaveLogos()
{
    const std::string folder = LogoFolder();
    if (folder.empty())
        return false;
    bool allSaved = true;
    // One pass per file, custom logos first. A failure in one pass is remembered in allSaved but
    // does not stop the other.
    for (const bool custom : {true, false}) {
        const std::vector<uint8_t> bytes = logos.EncodeFile(custom);
        const std::string path = folder + (custom ? KLVLogoList::kCustomFile : KLVLogoList::kCacheFile);
        if (bytes.empty()) {
            // The last logo of the file was deleted: the old file would bring
            // it back at the next start.
            const bool noneKept = std::none_of(logos.entries.begin(), logos.entries.end(), [custom](const LogoEntry& e) {
                // Needed because EncodeFile also returns nothing when there is no screen or no
                // image could be locked. The old file is then the only copy and must stay, so it
                // is removed only when no entry belongs in it.
                return e.saved && bool(e.custom) == custom && e.HasImage();
            });
            // A file that was never there (ENOENT) counts as removed.
            if (noneKept && std::remove(path.c_str()) != 0 && errno != ENOENT) {
                LogMessage("Logo file %s could not be removed", path.c_str());
                allSaved = false;
            }
            continue;
        }
        if (!ReplaceUserFile(path, bytes, 0644, "Logo file"))
            allSaved = false;
    }
    return allSaved;
}

bool KLVGame::OnLogoDownloadEvent(ContentTransferItem* item, void* game)
{
    // The user pointer must be the KLVGame itself; it is narrowed here to the logo list that the
    // static handler expects.
    return game && KLVLogoList::OnDownloadEvent(item, &static_cast<KLVGame*>(game)->logos);
}

bool KLVGame::OnLogoUploadRequest(ContentTransferItem* item, void* game)
{
    return game && KLVLogoList::OnUploadRequest(item, &static_cast<KLVGame*>(game)->logos);
}
