// The game's list of players: profiles from the user's folder and computer
// players from the game data, and keeping the profiles on disk.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileFile.h"
#include "app/KLVUserFiles.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "lobby/service/KLVGameRoom.h"


// Empty when there is no settings manager. Callers append a file name straight to the result, with
// no separator in between.
std::string KLVGame::ProfileFolder()
{
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    return settings ? settings->GetUserDataFolder("players") : std::string{};
}

// Rebuilds the list in three steps: profiles from disk, computer players into a list of their own,
// then a merge by difficulty. Returns how many players are listed. The former players are
// destroyed, so pointers to them end here.
int32_t KLVGame::LoadProfiles()
{
    // Stays false until the whole list is built; the early return on a quit leaves it so.
    profilesLoaded = false;
    players.clear();
    const std::string folder = ProfileFolder();
    if (!folder.empty()) {
        ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
        // The paths come sorted, so of two files holding the same player id the one earlier in
        // that order is kept.
        for (const std::string& path : FindUserFiles(folder, KLVProfileFile::kExtension)) {
            if (IsQuitRequested())
                return int32_t(players.size());
            std::vector<uint8_t> bytes;
            if (!ReadUserFile(path, bytes, KLVProfileFile::kMaxFileBytes)) {
                LogMessage("Player file %s could not be read", path.c_str());
                continue;
            }
            auto player = std::make_unique<KLVPlayer>();
            switch (KLVProfileFile::Read(bytes.data(), bytes.size(), *player, &secrets)) {
            case KLVProfileFile::ReadResult::kOk:
                break;
            case KLVProfileFile::ReadResult::kNotProfile:
                continue;
            case KLVProfileFile::ReadResult::kDamaged:
            case KLVProfileFile::ReadResult::kCorrupted:
                LogString("Player file has been corrupted.");
                continue;
            }
            if (player->playerId.IsZero() || FindPlayer(player->playerId)) {
                LogMessage("Player file %s has no id of its own and is left out", path.c_str());
                continue;
            }
            // Set whatever the record held: SaveProfiles and DeletePlayer pass over players
            // without this flag.
            player->userProfile = 1;
            players.push_back(std::move(player));
        }
    }
    // Kept apart from players while the definitions are read, because the two kinds of id clash
    // end differently: against an earlier definition the new one is dropped, against a profile the
    // definition wins.
    std::vector<std::unique_ptr<KLVPlayer>> computers;
    if (ZQFileSystem* files = CurrentFileSystem) {
        std::vector<std::string> paths;
        files->FindFiles("*.plyr", "", true, paths);
        for (const std::string& path : paths) {
            ZQFile* file = files->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
            if (!file)
                continue;
            ZQDefinitionText definition;
            const bool loaded = definition.LoadFromFile(file);
            // Closed before the result is tested, so a definition that fails to load leaves no
            // file open.
            files->CloseFile(file);
            if (!loaded)
                continue;
            auto player = std::make_unique<KLVPlayer>();
            player->LoadDefinition(definition);
            const bool taken = std::any_of(computers.begin(), computers.end(),
                                           [&](const auto& other) { return other->playerId == player->playerId; });
            if (player->playerId.IsZero() || taken) {
                LogMessage("Player definition %s has no id of its own and is left out", path.c_str());
                continue;
            }
            if (KLVPlayer* profile = FindPlayer(player->playerId)) {
                // A computer player's id is the definition's: the profile goes.
                LogMessage("A player file uses the id of player definition %s and is left out", path.c_str());
                // Destroys the listed player only; its file stays on disk. The profile pointer is
                // dead afterwards.
                players.erase(std::find_if(players.begin(), players.end(),
                                           [&](const auto& p) { return p.get() == profile; }));
            }
            computers.push_back(std::move(player));
        }
    }
    // Easiest first, each after every player of equal or lower difficulty.
    for (auto& computer : computers) {
        // The strict comparison puts equals behind one another. With players of difficulty 0, 0
        // and computers 2, 1, 2 the list grows to 0, 0, 2, then 0, 0, 1, 2, then 0, 0, 1, 2, 2
        // with the later 2 last.
        auto at = std::find_if(players.begin(), players.end(),
                               [&](const auto& p) { return p->difficulty > computer->difficulty; });
        players.insert(at, std::move(computer));
    }
    profilesLoaded = !IsQuitRequested();
    return int32_t(players.size());
}

// One failed file does not stop the others: the loop goes on and the result turns false. Computer
// opponents and players with a zero id are passed over.
bool KLVGame::SaveProfiles()
{
    const std::string folder = ProfileFolder();
    if (folder.empty())
        return false;
    ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
    bool allSaved = true;
    for (const auto& player : players) {
        if (!player->userProfile || player->playerId.IsZero())
            continue;
        const std::string path = folder + KLVProfileFile::FileName(*player);
        const std::vector<uint8_t> bytes = KLVProfileFile::Write(*player, &secrets);
        if (!ReplaceUserFile(path, bytes, 0600, "Player file"))
            allSaved = false;
    }
    return allSaved;
}

// Takes ownership, so a refused player is destroyed. An id that is already listed is refused;
// otherwise the player gets a fresh id, even if it came with one. True means the player is listed,
// whether or not its file could be written.
bool KLVGame::AddPlayer(std::unique_ptr<KLVPlayer> player)
{
    if (!player || (!player->playerId.IsZero() && FindPlayer(player->playerId)))
        return false;
    ZQGuid id;
    do {
        if (!CreateGuid(&id))
            return false;
    } while (FindPlayer(id));
    player->playerId = id;
    player->userProfile = 1;
    players.push_back(std::move(player));
    SaveProfiles();
    return true;
}

// Only user profiles are found, so a computer opponent's id gives false. Everything that refers to
// the player is dropped first, and the erase at the end destroys it.
bool KLVGame::DeletePlayer(const ZQGuid& id)
{
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const auto& p) { return p->userProfile && p->playerId == id; });
    if (id.IsZero() || it == players.end())
        return false;
    KLVPlayer* player = it->get();
    // Nothing may point at the player once it is gone.
    if (KLVGameInstance* match = CurrentGameInstance)
        if (match->PlayerOf(0) == player || match->PlayerOf(1) == player)
            SetCurrentGameInstance(nullptr);
    // Has to run before the erase, since the owner is found by searching the campaign maps of the
    // listed players. With no current campaign the search gives null, which never equals player.
    if (FindCampaignOwner(CurrentCampaign) == player)
        CurrentCampaign = nullptr;
    if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
        lobby->ForgetPlayer(player);
    const std::string folder = ProfileFolder();
    if (!folder.empty()) {
        // Built while the player still exists, as id may be a reference to that player's own
        // playerId. A missing file is no error below: the profile may never have been saved.
        const std::string path = folder + GuidToText(id) + KLVProfileFile::kExtension;
        // unlink removes a link itself, never what it points at.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            LogMessage("Unable to delete player file: %s", path.c_str());
    }
    players.erase(it);
    return true;
}

// Compares addresses without following the pointer, so it can be asked about a player that is
// already gone.
bool KLVGame::HasPlayer(const KLVPlayer* player) const
{
    return player && std::any_of(players.begin(), players.end(), [&](const auto& p) { return p.get() == player; });
}

KLVPlayer* KLVGame::FindCampaignOwner(const CampaignProgress* progress) const
{
    // Compared by address only: the record may already be gone.
    if (!progress)
        return nullptr;
    for (const auto& player : players)
        for (const auto& [pack, record] : player->campaigns)
            if (record.get() == progress)
                return player.get();
    return nullptr;
}
