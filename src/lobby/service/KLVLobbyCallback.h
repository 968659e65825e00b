#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQSingleton.h"
#include "lobby/service/ZQLobbyCallback.h"

class KLVGameInstance;
class KLVPlayer;
class KLVOnlineScene;
class ZQHttpRequest;

// Type words of the lobby messages a networked match meets.
namespace KLVLobbyMsg {
constexpr uint32_t kPing = LobbyMsg::Type(LobbyMsg::Ping);    // u32 player id, u8 ping id
constexpr uint32_t kPong = LobbyMsg::Type(LobbyMsg::Pong);    // the same two, echoed
constexpr uint32_t kGameInit = KLVGameMsg::kLobbyGameInit;    // u32 opponent id, u32 host id, u32 game id
constexpr uint32_t kStartGame = LobbyMsg::Type(LobbyMsg::StartGame);  // u32 game id, the game description
constexpr uint32_t kGameData = KLVGameMsg::kLobbyGameData;    // u32 game id, a game payload
// The game's own extension codes.
constexpr uint32_t kPlayerEdit = 0xD8A30033;         // u32 id; str password, notes; GUID logo; str paddle class, type
constexpr uint32_t kTopPlayersRequest = 0xD8A30034;  // nothing
constexpr uint32_t kTopPlayers = 0xD8A30035;         // u32 count; count times u32 id, u32 counter, u16 status
constexpr uint32_t kLocalPort = 0xD8A30036;          // u32 player id; u16 port
constexpr uint32_t kSpectateRequest = 0xD8A30132;    // u32 game id; u32 player id
constexpr uint32_t kSpectateAnswer = 0xD8A30133;     // u32 game id; u32 player id; u8 result
constexpr uint32_t kMaxSpectators = 0xD8A30137;      // u32 game id; u32 sender id; u8 limit
constexpr uint32_t kOpenPortRequest = 0xD8A30138;    // u32 address; u16 port (network order)
constexpr uint32_t kOpenChatRoom = 0xD8A30163;       // u32 owner; str name; u32 count; count times u32 member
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
    // Tells the connection manager which of the match's unreliable messages
    // are whole states: a paddle, ball or brick update of one game and colour,
    // and a player's report to the room, each replace the one of theirs
    // still waiting for room, so none lands after the newer one.
    static void MarkMatchStates(ZQ2::PacketProcessor& processor);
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
    // Waits for a registration request still on its worker (it logs), so
    // that what the worker uses can go after it.
    void EndMasterServerRequest();
    // The master server: empty means the "Master Server Address" setting.
    std::string masterServerAddress;
    uint16_t masterServerPort = 8080;

    // The room's side of a player's start report; once both players of the
    // game reported, the room's own copy becomes the referee and both get
    // the start message.
    void OnGameInit(int32_t clientIndex, uint32_t opponentId, uint32_t hostId, uint32_t gameId) override;
    void OnStartGame(int32_t index, ZQBitReader& reader) override;
    int32_t GameDescriptionBits() const override { return KLVGameInfoRecord::kBits; }
    // The referee's verdict on a match that lost a connection.
    virtual void ReportConnectionResult(int32_t gameId, uint8_t hostConfirmed, uint8_t opponentConfirmed);
    // Sends the match's catch-up to a new subscriber.
    void SendCatchUp(int32_t clientIndex, KLVGameInstance* game);

    // Player records: the game's fields (KLVLobbyPlayers.cpp).
    void SendOwnPlayerDetails() override;
    void SendPlayerEdit(ZQLobbyPlayer* player) override;
    void OnFindPlayerResult(uint32_t playerId, uint16_t status, uint32_t counter) override;
    // Whether the room may fetch this player's logo from the player's own
    // program: only from the first player whose record named the id (while
    // it still names it), since a logo shows by its id for everyone and a
    // member naming another player's id would otherwise replace it.
    bool MayFetchLogo(const KLVPlayer& player);
    static constexpr size_t kMaxLogoOwners = 4096;
    // For the ranking answers: fetches the details of a player listed there.
    virtual void RequestPlayerDetails(uint32_t playerId, uint32_t counter, uint16_t status);
    // Whether a paddle reference names a registered paddle class whose type
    // is a paddle.
    static bool IsPaddleReference(const std::string& className, const std::string& typeName);
    void ShowNotice(const std::string& text, int32_t dialogId, uint32_t buttons, int32_t timeoutMs) override;
    // A room on the local network answered the find query: a row for the
    // game-room list open on the online scene, if one is (KLVLobbyRoomFound.cpp).
    void OnLobbyFound(const sockaddr_in& from, const ZQGuid& roomId, const std::string& name,
                      const std::string& location, const std::string& notes, uint32_t visiblePlayers,
                      uint32_t onlinePlayers) override;

    // Games: the game's side (KLVLobbyGames.cpp).
    std::unique_ptr<ZQLobbyGame> CreateGame() override;
    void HandleJoinRequest(int32_t index, uint32_t opponentId, uint32_t hostId, int32_t gameId) override;
    void InitializeGame(uint32_t opponentId, uint32_t hostId, int32_t gameId) override;
    void EndGame(uint32_t playerId, int32_t gameId, int32_t reason) override;
    void OnEndGame(int32_t index, ZQBitReader& reader) override;
    // A player's side of the room's end message (also the room's own player).
    void ProcessEndGame(uint32_t playerId, int32_t gameId, int32_t reason);
    // Whether the room's copy has sent the results of the match's last level.
    static bool SentLastResults(const KLVGameInstance& game);
    void OnStateTimeout(TimedState& state) override;
    // The spectator limit this program's player offers as an opponent.
    int32_t ownMaxSpectators = 6;

    // Spectating, open ports, ranking and the game's own messages
    // (KLVLobbySpectate.cpp, KLVLobbyGameMessages.cpp).
    void RequestSpectate(int32_t gameId, uint32_t playerId);
    void AnswerSpectateRequest(int32_t gameId, uint32_t playerId);
    void SendSpectateAnswer(int32_t gameId, uint32_t playerId, uint32_t result);
    // Steps the open-port pings; the game's Update calls it every frame.
    void OnOpenPortRequest(float elapsedMs);
    void SendTopPlayers(int32_t clientIndex);
    void RequestTopPlayers();
    void RefreshLobbyScene() {}
    enum SpectateResult : uint32_t {
        kSpectateAccepted = 0, kSpectateNoGame = 1, kSpectateHostError = 2, kSpectateTooMany = 3,
        kSpectateMuted = 4, kSpectatePrivate = 5,
    };
    // One address the room asked this program to open toward a spectator.
    struct OpenPort {
        float countdown = 0.0f;
        int32_t tries = 0;
        uint32_t address = 0;  // network order
        uint16_t port = 0;     // network order
    };
    std::vector<OpenPort> openPorts;
    static constexpr size_t kMaxOpenPorts = 16;
    // The most spectators a player's program lets watch its match: its
    // connection places less the room's link and the other player's. The
    // limits it announces stay within them.
    static constexpr int32_t kMostSpectators = kClientConnections - 2;
    static_assert(size_t(kMostSpectators) <= kMaxOpenPorts, "every admitted spectator's address is remembered");
    static constexpr int32_t kOpenPortTries = 9;
    static constexpr float kOpenPortIntervalMs = 2500.0f;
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
    // Logo id (as text) -> the player whose record named it first.
    std::map<std::string, uint32_t> logoOwners;
    void OnGameInfoRead(ZQLobbyGame* game) override;
    // A room server's per-frame run of the games it referees alone.
    void UpdateRoomGames(float elapsedMs);
    void OnGameEnded(ZQLobbyGame* game, uint32_t playerId, int32_t reason) override;
    // During a networked match its scene shows the match's chat room.
    void ShowRoomText(uint32_t senderId, const std::string& text) override;
    // The game's own messages; false for those the lobby protocol handles.
    bool HandleGameMessage(int32_t index, uint32_t code, ZQBitReader& reader);
    // A connection other than the room's: the match's other program, a
    // spectator or a watched player.
    void OnPeerConnected(int32_t index);
    // The current match's other program; false for any other connection.
    bool OnMatchPeerConnected(int32_t index, uint32_t address, uint16_t port);
    // Gives the record the connection unless it keeps a live one of its own.
    bool BindPeer(ZQLobbyPlayer* player, int32_t index);
    // Whether the connection comes from where the room says the player is,
    // or from a LAN address that the player's own program gave.
    bool ComesFrom(const ZQLobbyPlayer* player, uint32_t address, uint16_t port) const;
    // A dropped connection that a watched game's player used; true when it was.
    bool LoseSpectatedLink(int32_t index);
    // A dropped connection that the networked match on the in-game scene
    // needs (the room's, or the other player's) ends it with a lost connection.
    void EndMatchOfLostLink(int32_t index);
    // The game's player messages and spectating, ranking and chat-room codes.
    void HandleGameExtension(int32_t index, uint32_t code, ZQBitReader& reader);
    void OnGamePlayerEdit(int32_t index, ZQBitReader& reader);
    void OnLocalPort(int32_t index, ZQBitReader& reader);
    void OnSubscription(int32_t index, uint32_t code, ZQBitReader& reader);
    void OnSpectateRequest(int32_t index, ZQBitReader& reader);
    void OnSpectateAnswer(int32_t index, ZQBitReader& reader);
    void OnMaxSpectators(int32_t index, ZQBitReader& reader);
    void OnOpenPortMessage(int32_t index, ZQBitReader& reader);
    void OnGameOpenChatRoom(int32_t index, ZQBitReader& reader);
    void OnTopPlayers(int32_t index, ZQBitReader& reader);
    // Whether a subscription may come from this connection: the other
    // player's, or an address the room asked this program to open.
    bool MaySubscribe(int32_t index, uint32_t playerId, const KLVGameInstance* game) const;
    // Whether a subscription gives the record it names its connection.
    bool MayBindSubscriber(const ZQLobbyPlayer* player, int32_t index) const;
    // A lost connection leaves every match it was subscribed to, and its
    // player's grants of spectator places with it.
    void DropSubscriberLink(int32_t index);
    // Spectate requests the room forwarded to this host: game, player.
    std::vector<std::pair<int32_t, uint32_t>> forwardedSpectates;
    static constexpr size_t kMaxForwardedSpectates = 64;
    void RememberSpectate(int32_t gameId, uint32_t playerId);
    // Addresses the room sent in open-port requests (network order).
    std::vector<std::pair<uint32_t, uint16_t>> openedAddresses;
    // Spectators the room let into its games. A grant counts against the
    // game's limit from the moment it is given (while the spectator has
    // kAdmissionWaitMs to subscribe, and as long as it watches), and only a
    // granted spectator's subscription is taken.
    struct Admission {
        int32_t gameId = 0;
        uint32_t playerId = 0;
        uint32_t grantedAt = 0;  // network clock
    };
    std::vector<Admission> admissions;
    // A spectator's program has 30 s to set the match's players up and 30 s
    // more to reach both of their programs, and subscribes here last.
    static constexpr uint32_t kAdmissionWaitMs = 75000;
    static constexpr size_t kMaxAdmissions = 1024;
    // The spectators a game of the room holds or has let in; forgets grants
    // that lapsed.
    int32_t SpectatorsAdmitted(const KLVGameInstance& game);
    bool Watches(const KLVGameInstance& game, uint32_t playerId) const;
    // Whether the room granted this player a place in the game.
    bool IsAdmitted(int32_t gameId, uint32_t playerId) const;

    std::vector<KLVGameInstance*> games;
    std::unique_ptr<ZQHttpRequest> masterServerRequest;
};
