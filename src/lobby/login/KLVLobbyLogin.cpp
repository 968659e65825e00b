// The game's part of logging in: guests, the room's own copy of a profile,
// and the remembered logins in the settings.
#include <sodium.h>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/core/ZQSettingsManager.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

std::string LoginsKey(const ZQGuid& roomId) { return "Logins\\" + GuidToText(roomId); }

bool SameName(std::string a, std::string b)
{
    ToUpperInPlace(a);
    ToUpperInPlace(b);
    return a == b;
}

}  // namespace

void KLVLobbyCallback::OnLogin(int32_t clientIndex, LoginAttempt& request)
{
    if (request.newPlayer && request.name == "GUEST" && room) {
        request.name = "GUEST" + std::to_string(room->nextPlayerId);
        request.guest = true;
    }
    ZQLobbyCallback::OnLogin(clientIndex, request);
}

void KLVLobbyCallback::OnLoginResult(uint32_t result, uint32_t value, const std::string* text)
{
    if ((result == LoginCreated || result == LoginNameTaken) && localPlayer && room) {
        // The room holds a copy of its own, made from the profile that
        // logged in, with the password that was sent.
        auto* profile = dynamic_cast<KLVPlayer*>(localPlayer);
        std::unique_ptr<KLVPlayer> copy = profile ? profile->NewInstance() : std::make_unique<KLVPlayer>();
        copy->name = text ? *text : localPlayer->name;
        copy->notes = localPlayer->notes;
        if (profile) {
            copy->playerId = profile->playerId;
            copy->logoId = profile->logoId;
            // The paddle too: the room tells the others what this player
            // plays with, and a fresh record names no paddle of the content.
            copy->paddleRef = profile->paddleRef;
        }
        copy->reserved.clear();
        copy->id = value;
        if (mode == kClient) {
            std::string password;
            connectionState.GetString(kLoginPassword, password);
            copy->SetPassword(password, room->RecordScope());
            sodium_memzero(password.data(), password.size());
        }
        AdoptLocalPlayer(std::move(copy));
        // A new record holds only what the login carried: the room learns
        // the logo, the profile's id, the paddle and the notes from the
        // details message (the game's own send is the local port only).
        if (mode == kClient && result == LoginCreated)
            ZQLobbyCallback::SendOwnPlayerDetails();
    }
    // The text goes on: the suggestion and the room's reason for refusing
    // must reach the player.
    ZQLobbyCallback::OnLoginResult(result, value, text);
}

void KLVLobbyCallback::SaveLogin(ZQLobby* saved, ZQLobbyPlayer* player)
{
    ZQSettingsManager* store = ZQSettingsManager::GetSingleton();
    if (!saved || !player || !store)
        return;
    std::string password = player->GetPassword(saved->RecordScope());
    if (password.empty())
        connectionState.GetString(kLoginPassword, password);
    ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
    const std::string stored = secrets.Protect(password);
    sodium_memzero(password.data(), password.size());
    if (stored.empty() || !store->OpenSubKey(LoginsKey(saved->roomId) + "\\" + std::to_string(player->id)))
        return;
    store->SetString("Lobby Name", saved->name);
    store->SetInt("Player ID", int32_t(player->id));
    store->SetString("Player Name", player->name);
    store->SetString("Password", stored);
    store->SetString("Lobby Address", saved->address);
    store->SetInt("Lobby Port", saved->port);
    if (auto* kp = dynamic_cast<KLVPlayer*>(player))
        store->SetString("Player GUID", GuidToText(kp->playerId));
    store->Close();
}

void KLVLobbyCallback::LoadLogin(const ZQGuid& roomId, std::vector<SavedLogin>& logins)
{
    ZQSettingsManager* store = ZQSettingsManager::GetSingleton();
    if (!store)
        return;
    ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
    const std::string key = LoginsKey(roomId);
    std::vector<std::string> names;
    if (store->OpenSubKey(key))
        store->EnumSubKeys(names);
    for (const std::string& sub : names) {
        if (!store->OpenSubKey(key + "\\" + sub))
            continue;
        SavedLogin entry;
        std::string guid, password;
        const bool complete = store->GetString("Player GUID", &guid) && TextToGuid(guid, &entry.playerGuid) &&
                              store->GetString("Player Name", &entry.name) &&
                              store->GetString("Password", &password) && store->GetInt("Player ID", &entry.playerId);
        entry.password = complete ? secrets.Unprotect(password) : std::string();
        // Without the address it was saved for, a login is only listed.
        store->GetString("Lobby Address", &entry.roomAddress);
        store->GetInt("Lobby Port", &entry.roomPort);
        if (complete && !entry.password.empty())
            logins.push_back(std::move(entry));
    }
    store->Close();
    // A room opened while the loader still reads the profiles lists only the
    // logins saved for it: the profiles are not the main thread's yet.
    const KLVGame* game = KLVGame::GetSingleton();
    if (!game || !game->PlayersAreSettled())
        return;
    for (const auto& profile : game->Players()) {
        if (profile->computer || !profile->userProfile)
            continue;
        bool listed = false;
        for (const SavedLogin& entry : logins)
            listed = listed || entry.playerGuid == profile->playerId || SameName(entry.name, profile->name);
        if (listed)
            continue;
        SavedLogin entry;
        entry.playerGuid = profile->playerId;
        entry.name = profile->name;
        entry.password = profile->GetPassword({false, &secrets});
        entry.newPlayer = 1;
        logins.push_back(std::move(entry));
    }
}

void KLVLobbyCallback::DeleteLogin(const ZQGuid& roomId, uint32_t playerId)
{
    ZQSettingsManager* store = ZQSettingsManager::GetSingleton();
    if (!store || !store->OpenSubKey(LoginsKey(roomId)))
        return;
    store->DeleteSubKey(std::to_string(playerId));
    store->Close();
}
