#include "lobby/room/KLVLobby.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

constexpr char kLastGameId[] = "LastGameID";
constexpr int32_t kChatNone = 100, kChatIn = 104, kChatRoomKey = 1;

// The next game id as stored; anything outside the ids a room hands out
// starts again at 1 (-1 means "no id yet" in a game record).
int32_t StoredNextGameId() {
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    int32_t stored = 1;
    if (!settings || !settings->OpenDefault()) return 1;
    const bool found = settings->GetInt(kLastGameId, &stored);
    settings->Close();
    if (!found) return 1;
    if (stored >= 1 && stored <= ZQLobby::kMaxGameId) return stored;
    LogMessage("Stored \"%s\" %d is out of range; game ids start at 1", kLastGameId, int(stored));
    return 1;
}

void StoreNextGameId(int32_t next) {
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    if (!settings || !settings->OpenDefault()) return;
    settings->SetInt(kLastGameId, next);
    settings->Close();
}

// Lets a player's paddle go of a game that is going away.
void ReleasePlayer(ZQLobby& room, KLVPlayer* player, const ZQLobbyGame* game, const char* role, const char* idName) {
    if (!player || player->hostedGame != game) return;
    room.LogText("Cleaning up %s paddle before delete (GameID: %d, %s: %u)", role, game->gameId, idName, player->id);
    // A paddle already seated in another match (a spectator's copy watching
    // the player's next game) is that match's now.
    KLVEntityPaddleBase* paddle = player->paddle.get();
    if (paddle && paddle->game == dynamic_cast<const KLVGameInstance*>(game)) {
        paddle->ForgetLayerObjects();
        paddle->game = nullptr;
        paddle->layer = nullptr;
    }
    player->hostedGame = nullptr;
}

}  // namespace

KLVLobby::KLVLobby(KLVLobbyCallback* owner) : callback(owner) {
    playerRecordVersion = kPlayerRecordVersion;
    createPlayer = [] { return std::make_unique<KLVPlayer>(); };
    nextGameId = StoredNextGameId();
}

KLVLobbyCallback* KLVLobby::Callback() const { return callback ? callback : KLVLobbyCallback::GetSingleton(); }

bool KLVLobby::IsInUse(const ZQLobbyGame* game) const {
    KLVLobbyCallback* lobby = Callback();
    if (!lobby) return false;
    if (lobby->currentGame == game) return true;
    const KLVOnlineScene* scene = lobby->onlineScene;
    return scene && scene->OnlineGame() == game &&
           (scene->OnlineKind() == KLVOnlineScene::kGameScene || scene->OnlineKind() == KLVOnlineScene::kLobbyScene);
}

void KLVLobby::AddNewGame(std::unique_ptr<ZQLobbyGame> game) {
    RemoveFinishedGames();
    ZQLobby::AddNewGame(std::move(game));
    StoreNextGameId(nextGameId);
}

size_t KLVLobby::AddGame(std::unique_ptr<ZQLobbyGame> game) {
    RemoveFinishedGames();
    return ZQLobby::AddGame(std::move(game));
}

void KLVLobby::SortGames() {
    std::stable_sort(games.begin(), games.end(),
                     [](const auto& a, const auto& b) { return CompareGamesByStateAndId(a.get(), b.get()); });
}

void KLVLobby::RemoveFinishedGames() {
    std::stable_sort(games.begin(), games.end(),
                     [](const auto& a, const auto& b) { return CompareGamesById(a.get(), b.get()); });
    // Marked first, removed after: removing a game may change the list.
    std::vector<int32_t> marked;
    int32_t ended = 0;
    for (const auto& game : games) {
        if (IsInUse(game.get())) continue;
        if (game->state == ZQLobbyGame::kEnded) {
            if (++ended > kKeptEndedGames) marked.push_back(game->gameId);
            continue;
        }
        const KLVPlayer* host = game->hostPlayer;
        if (host && !game->opponentPlayer && !(host->status & ZQLobbyPlayer::kOnline)) marked.push_back(game->gameId);
    }
    for (int32_t gameId : marked) {
        LogText("Removing Finished Game (ID: %d)", gameId);
        RemoveGame(gameId);
    }
    if (!marked.empty()) {
        ++gameListChanges;
        ++playerListChanges;
    }
}

std::unique_ptr<ZQLobbyGame> KLVLobby::RemoveGame(int32_t gameId) {
    KLVLobbyCallback* lobby = Callback();
    KLVOnlineScene* scene = lobby ? lobby->onlineScene : nullptr;
    // Asked while the game is still listed: the lobby scene finds its
    // selection by id, which the unlink below takes away.
    const ZQLobbyGame* listed = FindGame(gameId);
    const bool shown = scene && listed && scene->OnlineGame() == listed;
    std::unique_ptr<ZQLobbyGame> game = ZQLobby::RemoveGame(gameId);
    if (!game) return nullptr;
    if (game->gameLayer) game->gameLayer->RemoveObjectsOfKind(KLVKindPaddle, true);
    ReleasePlayer(*this, game->hostPlayer, game.get(), "host", "HostID");
    ReleasePlayer(*this, game->opponentPlayer, game.get(), "opponent", "OppID");

    if (!shown) return game;
    if (scene->OnlineKind() == KLVOnlineScene::kLobbyScene) {
        // A match called off while watched (a player lost, the host gone)
        // is told as a lost link to it is, not left to vanish without a word.
        if (scene->Spectating()) lobby->PostStatusLine("Lost connection to spectated game ...");
        scene->StopSpectating();
        scene->ForgetGame();
        scene->RefreshGameList();
        return game;
    }
    if (scene->OnlineKind() != KLVOnlineScene::kGameScene) return game;
    DebugTrace("*** Deleting current game!! ***\n");
    lobby->EndGame(lobby->localPlayerId, gameId, 1);
    scene->ForgetGame();
    if (ZQGame* program = ZQGame::GetSingleton())
        program->ChangeScene("KLVLobbyScene", "KLVLobbyScene", 3);
    return game;
}

std::unique_ptr<ChatRoom> KLVLobby::RemoveChatRoom(int32_t chatRoomId) {
    std::unique_ptr<ChatRoom> chat = ZQLobby::RemoveChatRoom(chatRoomId);
    KLVLobbyCallback* lobby = Callback();
    KLVOnlineScene* scene = lobby ? lobby->onlineScene : nullptr;
    if (!chat || !scene || scene->OnlineKind() != KLVOnlineScene::kLobbyScene) return chat;
    int32_t current = 0;
    lobby->chatState.GetInt(kChatRoomKey, current);
    const bool active = lobby->chatState.GetState() == kChatIn && current == chatRoomId;
    if (active) {
        lobby->LeaveChatRoom(chatRoomId);
        lobby->chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
        LogText("Removing active chat room. (Room ID: %d)", chatRoomId);
    }
    scene->OnChatRoomRemoved(active);
    return chat;
}

size_t KLVLobby::RemoveChatRooms(const std::function<bool(ChatRoom&)>& gone) {
    // The room the player is in leaves as a single removal does; the rest
    // go in one pass, and the scene hears of them once.
    KLVLobbyCallback* lobby = Callback();
    int32_t current = 0;
    if (lobby) lobby->chatState.GetInt(kChatRoomKey, current);
    if (lobby && lobby->chatState.GetState() == kChatIn)
        if (ChatRoom* chat = FindChatRoom(current); chat && gone(*chat)) RemoveChatRoom(current);
    const size_t removed = ZQLobby::RemoveChatRooms(gone);
    KLVOnlineScene* scene = lobby ? lobby->onlineScene : nullptr;
    if (removed && scene && scene->OnlineKind() == KLVOnlineScene::kLobbyScene) scene->OnChatRoomRemoved(false);
    return removed;
}

int32_t KLVLobby::RemoveObjectFromGames(KLVEntityBoardObject* object) {
    int32_t removed = 0;
    for (const auto& game : games) {
        if (!game->gameLayer || !game->gameLayer->RemoveObject(object, false)) continue;
        LogText("Removed Object From Board (GameID: %d, ObjID: %d)", game->gameId, object->id);
        ++removed;
    }
    return removed;
}
