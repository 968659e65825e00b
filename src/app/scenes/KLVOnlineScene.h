#pragma once
#include <cstdint>
#include <string>

#include "engine/entities/ZQFourCC.h"

class ZQLobbyGame;

// What the lobby service asks of the scene showing the online side: which
// kind it is ('KLVL' the lobby scene, 'KLVG' the in-game scene of a
// networked match) and which game it plays or has selected.
class KLVOnlineScene {
public:
    static constexpr uint32_t kLobbyScene = ZQFourCC("KLVL");
    static constexpr uint32_t kGameScene = ZQFourCC("KLVG");

    virtual ~KLVOnlineScene() = default;
    virtual uint32_t OnlineKind() const = 0;
    // The game the scene plays (in-game scene) or has selected (lobby scene).
    virtual ZQLobbyGame* OnlineGame() const = 0;
    // The game is going away: the scene lets go of it.
    virtual void ForgetGame() = 0;
    // The room ended a networked level change: the in-game scene closes its
    // boxes and starts the round's intro when it is past its start.
    virtual void FollowLevelChange() {}

    // What the lobby service shows or asks: a message box under a dialog
    // id with the toolkit's buttons mask, closing after timeoutMs (0 never).
    // By default a scene of the toolkit shows it; other scenes show nothing.
    virtual void ShowLobbyMessage(const std::string& text, int32_t dialogId, uint32_t buttons, int32_t timeoutMs);
    // The mouse cursor, for a box during a match.
    virtual void ShowLobbyCursor();
    // The lobby scene's own steps; nothing on other scenes.
    virtual void OnSpectatePermission(int32_t, uint32_t, int32_t) {}
    virtual void RefreshPlayerList() {}
    virtual void StopSpectating() {}
    // Whether the scene is connecting to or watching a match.
    virtual bool Spectating() const { return false; }
    // A connection dropped: when one of the watched game's players used it,
    // the scene goes back to connecting to them (and leaves the full view)
    // and gives the game's id; -1 otherwise.
    virtual int32_t OnSpectatedLinkLost(int32_t) { return -1; }
    virtual void RefreshGameList() {}
    // A player the lobby service looked up becomes the selected one.
    virtual void ShowFoundPlayer(uint32_t) { RefreshPlayerList(); }
    // The room dropped a chat room; wasActive when the local player was in it.
    virtual void OnChatRoomRemoved(bool) {}
    // A line of the chat room this scene shows (the in-game scene's match
    // chat); true when the scene took it.
    virtual bool ShowRoomText(uint32_t, const std::string&) { return false; }
};
