#pragma once
#include <cstdint>
#include <memory>
#include <set>

#include "lobby/room/ZQLobby.h"

class KLVEntityBoardObject;
class KLVLobbyCallback;

// The game's room: game ids that stay unique across runs (the next one is
// kept as the setting "LastGameID"), pruning of ended and abandoned games,
// the display order of games, and the tear-down of a removed game's paddles
// and of the scene that plays it.
class KLVLobby : public ZQLobby {
public:
    static constexpr int32_t kPlayerRecordVersion = 6;
    static constexpr int32_t kKeptEndedGames = 5;

    // The callback gives the online scene, the current game and the local
    // player; without one the process-wide callback is asked at each use.
    explicit KLVLobby(KLVLobbyCallback* callback = nullptr);

    std::unique_ptr<ZQLobbyGame> RemoveGame(int32_t gameId) override;
    void AddNewGame(std::unique_ptr<ZQLobbyGame> game) override;
    size_t AddGame(std::unique_ptr<ZQLobbyGame> game) override;
    void SortGames() override;
    void RemoveFinishedGames() override;
    std::unique_ptr<ChatRoom> RemoveChatRoom(int32_t chatRoomId) override;
    size_t RemoveChatRooms(const std::function<bool(ChatRoom&)>& gone) override;

    // Takes the object off every game's board layer at once; how many held it.
    int32_t RemoveObjectFromGames(KLVEntityBoardObject* object);

    // This program's players that asked for the room's news since it
    // opened: what a player received lives only as long as the program.
    std::set<uint32_t> roomNewsAskedBy;

private:
    KLVLobbyCallback* Callback() const;
    // A game the online scene shows, or the current game: never pruned.
    bool IsInUse(const ZQLobbyGame* game) const;

    KLVLobbyCallback* callback;
};
