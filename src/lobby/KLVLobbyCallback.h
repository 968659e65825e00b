#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQSingleton.h"
#include "lobby/ZQLobbyCallback.h"

class KLVGameInstance;
class KLVOnlineScene;
class ZQHttpRequest;

// Type words of the lobby messages a networked match meets.
namespace KLVLobbyMsg {
constexpr uint32_t kPing = LobbyMsg::Type(LobbyMsg::Ping);    // u32 player id, u8 ping id
constexpr uint32_t kPong = LobbyMsg::Type(LobbyMsg::Pong);    // the same two, echoed
constexpr uint32_t kGameInit = KLVGameMsg::kLobbyGameInit;    // u32 opponent id, u32 host id, u32 game id
constexpr uint32_t kStartGame = LobbyMsg::Type(LobbyMsg::StartGame);  // u32 game id, the game description
constexpr uint32_t kGameData = KLVGameMsg::kLobbyGameData;    // u32 game id, a game payload
static_assert(kGameInit == LobbyMsg::Type(LobbyMsg::GameInit) && kGameData == LobbyMsg::Type(LobbyMsg::GameData));
}  // namespace KLVLobbyMsg

// The game's lobby callback: the game's own messages (the match messages it
// routes by game id, subscriptions with their catch-up), peer connections
// between the two programs of a match, the room's start of a match, and the
// game's rooms and players.
class ZQContentTransfer;

class KLVLobbyCallback : public ZQLobbyCallback {
public:
    // The connection index under which a room's own programs reach each
    // other by direct calls; tests use it for a room without connections.
    static constexpr int32_t kRoomLink = kOwnClient;
    static constexpr uint32_t kGameProtocolVersion = 0x4B4C5606;

    explicit KLVLobbyCallback(ZQ2::PacketProcessor* processor = nullptr);
    ~KLVLobbyCallback() override;

    void OnConnected(int32_t index) override;
    void OnDisconnected(int32_t index, int32_t reason) override;
    void Update(float elapsedMs) override;
    void OnMessage(int32_t index, const uint8_t* data, int32_t length) override;
    void ChangeLobby(const ZQGuid* roomId, const std::string& name, const std::string& address,
                     int32_t port) override;
    void SetLocalPlayer(ZQLobbyPlayer* player) override;
    std::unique_ptr<ZQLobby> CreateLobby() override;
    std::unique_ptr<ZQLobbyPlayer> CreatePlayer() override;
    // Upper-cases the name in place, then the engine's rules, the length
    // limit and the reserved guest name (unless guests are allowed).
    bool ValidateName(std::string& name, std::string* message, bool allowGuest) override;
    static bool ValidateGameName(std::string& name, std::string* message, bool allowGuest);
    static constexpr size_t kMaxNameLength = 14;
    // Registers the open public room with the master server, or withdraws
    // it (active false).
    void UpdateMasterServer(bool active) override;
    // The form the master server gets; its key binds the room id to this
    // installation, so nobody else can change or withdraw the room.
    std::string MasterServerForm(bool active) const;
    // The master server: empty means the "Master Server Address" setting.
    std::string masterServerAddress;
    uint16_t masterServerPort = 8080;

    // Asks the room for the player's details (player records, later).
    virtual void RequestPlayerUpdate(uint32_t playerId, uint32_t counter);
    // The room's side of a player's start report; once both players of the
    // game reported, the room's own copy becomes the referee and both get
    // the start message.
    void OnGameInit(int32_t clientIndex, uint32_t opponentId, uint32_t hostId, uint32_t gameId) override;
    void OnStartGame(int32_t index, ZQBitReader& reader) override;
    // The referee's verdict on a match that lost a connection.
    virtual void ReportConnectionResult(int32_t gameId, uint8_t hostConfirmed, uint8_t opponentConfirmed);
    // Sends the match's catch-up to a new subscriber.
    void SendCatchUp(int32_t clientIndex, KLVGameInstance* game);
    // Subscribes this program to a game on the program at the client index.
    bool Subscribe(int32_t clientIndex, uint32_t playerId, uint32_t gameId);
    // A player's side of the room's start message: the match reads the
    // room's description and plays, when it is starting and has a level.
    void StartMatch(int32_t gameId, ZQBitReader& reader);

    // Games and players this program was given besides its room's (not
    // owned). The room's own lists are searched first.
    void AddGame(KLVGameInstance* game);
    void RemoveGame(KLVGameInstance* game);
    KLVGameInstance* FindGame(int32_t gameId) const;
    void AddPlayer(ZQLobbyPlayer* player);

    // The scene that shows the online side: the lobby scene, or the in-game
    // scene of a networked match; none otherwise.
    KLVOnlineScene* onlineScene = nullptr;
    // Whether an opened room becomes the settings' last room (tests that
    // open rooms leave the settings alone).
    bool keepsLastRoom = true;

    // ---------------------------------------------------------------- login
    using ZQLobbyCallback::OnLogin;
    using ZQLobbyCallback::OnLoginResult;
    // A new player named exactly "GUEST" gets the room's next id after it.
    void OnLogin(int32_t clientIndex, LoginAttempt& request) override;
    // The room keeps its own copy of a profile that logs in.
    void OnLoginResult(uint32_t result, uint32_t value, const std::string* text) override;
    // Under "Logins\<room id>\<player id>" in the settings, the password
    // protected, with the room's address and port it was saved for.
    void SaveLogin(ZQLobby* saved, ZQLobbyPlayer* player) override;
    void LoadLogin(const ZQGuid& roomId, std::vector<SavedLogin>& logins) override;
    void DeleteLogin(const ZQGuid& roomId, uint32_t playerId) override;

    // The process-wide lobby callback; null until published.
    static KLVLobbyCallback* GetSingleton() { return ZQSingleton<KLVLobbyCallback>::Get(); }

private:
    static ZQContentTransfer* LogoTransfer();
    // The game's own messages; false for those the lobby protocol handles.
    bool HandleGameMessage(int32_t index, uint32_t code, ZQBitReader& reader);
    // A connection of the match's two programs.
    void OnPeerConnected(int32_t index);

    std::map<uint32_t, uint8_t> initReports;  // game id -> bit 1 host, bit 2 opponent reported
    std::vector<KLVGameInstance*> games;
    std::unique_ptr<ZQHttpRequest> masterServerRequest;
};
