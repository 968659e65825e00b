#pragma once
#include <cstdint>
#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "lobby/guard/ZQRelayBudget.h"
#include "lobby/guard/ZQRoomGuard.h"
#include "lobby/login/SavedLogin.h"
#include "lobby/login/ZQLobbyLoginState.h"
#include "lobby/room/TimedState.h"
#include "lobby/service/LobbyMsg.h"
#include "net/ZQ2PacketProcessor.h"

struct Subscriber;
class ZQBitReader;
class ZQBitWriter;
class ZQLobby;
class ZQLobbyGame;
class ZQLobbyPlayer;
class KLVChatView;
class KLVLoginView;
struct ChatRoom;
struct NewsItem;

// The lobby protocol engine of a game room, at either end: in server mode
// this program hosts the room and the others are its clients; in client
// mode it is a member with one connection to the room server, the server
// link. It is the connection manager's listener (the process-wide manager
// unless given another, so that several programs can run in one process),
// owns the room it opened and knows the local player, the current game and
// the selected player. Main thread only.
class ZQLobbyCallback : public ZQ2::PacketProcessorCallback, public ZQLobbyLoginState {
public:
    static constexpr int32_t kNoClient = 0x3FFFFFFF;
    static constexpr int32_t kOwnClient = 0x7FFFFFFF;  // the host's own player: direct calls
    static constexpr int32_t kEveryClient = -1;
    static constexpr size_t kMaxStatusLines = 20;
    static constexpr int32_t kRoomFileVersion = 15;
    enum Mode : int32_t { kClient = 0, kServer = 1 };
    enum Channel : int32_t { kUnreliable = 0, kReliable = 1, kOrdered = 2 };
    enum SearchState : int32_t { kSearchNotStarted = 0, kSearchRunning = 1, kSearchFound = 2, kSearchFailed = 3 };
    // Connection timed state.
    enum ConnectionState : int32_t {
        kStopped = 0, kConnecting = 1, kConnected = 2, kAwaitingLogin = 3, kLoggedIn = 4,
    };
    static constexpr float kReconnectWaitMs = 7500.0f;
    static constexpr float kFirstConnectMs = 100.0f;
    static constexpr float kLoginWaitMs = 20000.0f;
    static constexpr int32_t kMaxPortOffset = 20;
    // Connection places of a member's program: the room, the other player
    // of a match and its spectators.
    static constexpr int32_t kClientConnections = 10;

    explicit ZQLobbyCallback(ZQ2::PacketProcessor* processor = nullptr);
    ~ZQLobbyCallback() override;
    ZQLobbyCallback(const ZQLobbyCallback&) = delete;
    ZQLobbyCallback& operator=(const ZQLobbyCallback&) = delete;

    // Connection manager's entry points.
    void OnConnected(int32_t index) override;
    void OnDisconnected(int32_t index, int32_t reason) override;
    void OnMessage(int32_t index, const uint8_t* data, int32_t length) override;
    void OnOutOfBandMessage(const sockaddr_in& from, const uint8_t* data, int32_t length) override;
    void OnTimeoutWarning(int32_t index) override;

    // Expiry of the connection and game states.
    virtual void OnStateTimeout(TimedState& state);
    void SendUpdateNumber(int32_t clientIndex);
    void RequestLobbyInfo();
    void SendLobbyInfo(int32_t clientIndex);
    // The frame's step: starts networking when needed, steps the timed
    // states and the port search, pumps the connection manager.
    virtual void Update(float elapsedMs);
    // Opens the room with this id (closing any other first), or with none
    // only closes the open room. Port 0 means the callback's room port.
    virtual void ChangeLobby(const ZQGuid* roomId, const std::string& name, const std::string& address,
                             int32_t port);
    virtual void SetLocalPlayer(ZQLobbyPlayer* player);
    // Saves and closes the open room, if any. The game calls it on its way
    // out, while the boards and profiles the room's games play on still
    // stand.
    void CloseOpenRoom();
    // A local player record this callback keeps until the room takes it
    // (the room's own copy of a profile); the one kept before goes after
    // the switch.
    void AdoptLocalPlayer(std::unique_ptr<ZQLobbyPlayer> player);
    // Master-server registration; the registration itself comes later.
    virtual void UpdateMasterServer(bool) {}

    // Pings and out-of-band queries.
    virtual void SendPing(ZQLobbyPlayer* player, bool outOfBand);
    // ICMP ping on a worker thread; the result is applied by Update.
    virtual void MeasurePing(ZQLobbyPlayer* player);
    virtual void FindLocalPlayer(uint32_t playerId, uint16_t port);
    // Whether that address is the player's own LAN address: its program's
    // answer to our question, settled and uncontested.
    bool IsTrustedLanAddress(uint32_t playerId, uint32_t address, uint16_t port) const;
    virtual void StartSafePortSearch();
    int32_t GetSearchState() const { return searchState.load(std::memory_order_acquire); }

    // Rooms found on the local network; the game-room list takes them.
    virtual void OnLobbyFound(const sockaddr_in&, const ZQGuid&, const std::string&, const std::string&,
                              const std::string&, uint32_t, uint32_t) {}

    // ---------------------------------------------------------------- login
    int32_t LoginVersion() const { return kRoomFileVersion + playerRecordVersion; }
    virtual void Login(const ZQGuid& roomId, const std::string& name, const std::string& password,
                       const std::string& reserved, int32_t version, bool newPlayer, bool remember);
    // The request's message, and the host's decision on it.
    virtual void OnLogin(int32_t clientIndex, ZQBitReader& reader);
    virtual void OnLogin(int32_t clientIndex, LoginAttempt& request);
    // The answer's message, and what a member (or the host's own player)
    // does with it; text is null for none.
    virtual void OnLoginResult(int32_t index, ZQBitReader& reader);
    virtual void OnLoginResult(uint32_t result, uint32_t value, const std::string* text);
    virtual void Logout(bool stayConnected);
    virtual void OnLogout(int32_t index, ZQBitReader& reader);
    virtual void OnLogout(int32_t clientIndex, uint32_t playerId, const std::string& name, bool stayConnected);
    // Remembered logins; the game keeps them in its settings.
    virtual void SaveLogin(ZQLobby*, ZQLobbyPlayer*) {}
    virtual void LoadLogin(const ZQGuid&, std::vector<SavedLogin>&) {}
    virtual void DeleteLogin(const ZQGuid&, uint32_t) {}
    // The address a connection comes from (network order); 0 unknown.
    virtual uint32_t ClientAddress(int32_t clientIndex) const
    {
        const ZQ2::PacketProcessor* processor = Packets();
        return processor ? processor->GetAddress(clientIndex) : 0;
    }
    // Changes whenever a connection's record is reset: what is kept about a
    // connection is its index's and its generation's.
    uint32_t ClientGeneration(int32_t clientIndex) const
    {
        const ZQ2::PacketProcessor* processor = Packets();
        return processor ? processor->GetGeneration(clientIndex) : 0;
    }
    // When anything last came from the connection (network clock); 0 unknown.
    virtual uint32_t ClientLastHeard(int32_t clientIndex) const
    {
        ZQ2::PacketProcessor* processor = Packets();
        const ZQ2::Connection* record = processor ? processor->GetConnection(clientIndex) : nullptr;
        return record ? record->lastHeard : 0;
    }
    // Where the version-mismatch box sends the player for a newer program.
    std::string updateAddress = "http://www.moravest.com/kolvane/";
    KLVLoginView* loginView = nullptr;

    // Whether a player name is acceptable; when it is not, why (into message
    // when given). The engine's rules; the game adds its own.
    virtual bool ValidateName(std::string& name, std::string* message, bool allowGuest);
    static bool ValidateNameRules(const std::string& name, std::string* message);

    // Factories: the only way the protocol makes rooms, players and games.
    virtual std::unique_ptr<ZQLobby> CreateLobby();
    virtual std::unique_ptr<ZQLobbyPlayer> CreatePlayer();

    // Player records (ZQLobbyPlayers.cpp). The dispatcher's handlers:
    virtual void OnPlayerDetails(int32_t index, ZQBitReader& reader);
    virtual void OnPlayerDetailsRequest(int32_t index, ZQBitReader& reader);
    virtual void OnPlayerUpdateList(int32_t index, ZQBitReader& reader);
    virtual void OnPlayerListRequest(int32_t index, ZQBitReader& reader);
    virtual void OnPlayerUpdateRequest(int32_t index, ZQBitReader& reader);
    virtual void OnPlayerEdit(int32_t index, ZQBitReader& reader);
    virtual void OnDeletePlayer(int32_t index, ZQBitReader& reader);
    virtual void OnSetPermissions(int32_t index, ZQBitReader& reader);
    virtual void OnKickPlayer(int32_t index, ZQBitReader& reader);
    virtual void OnFindPlayer(int32_t index, ZQBitReader& reader);
    virtual void OnResultText(int32_t index, uint32_t code, ZQBitReader& reader);
    virtual void OnFindPlayerResult(int32_t index, ZQBitReader& reader);
    // The operations.
    virtual void SendPlayerDetails(int32_t clientIndex, uint32_t playerId);
    // The room changed a record's permission word: its counter moves, the
    // room saves it, and the record's own player is sent it at once, since
    // the room's quarter-minute lists name every record with counter 0 and a
    // member whose copy has counter 0 too would never fetch it.
    void PermissionsChanged(ZQLobbyPlayer& player);
    virtual void SendOwnPlayerDetails();
    virtual void SendPlayerUpdate(int32_t clientIndex, uint32_t playerId);
    // To one client, or kEveryClient for the periodic broadcast (which
    // stores the marks); a full list names every record not deleted.
    virtual void SendPlayerUpdateList(int32_t clientIndex, bool fullList);
    // One entry of a received list (or a find result).
    virtual void OnPlayerUpdateList(uint32_t playerId, uint32_t counter, uint16_t status);
    virtual void RequestPlayerUpdate(uint32_t playerId, uint32_t counter);
    virtual void SendPlayerEdit(ZQLobbyPlayer* player);
    virtual void SendDeletePlayer(uint32_t playerId);
    // Marks the record deleted (by its owner or by the room); false when
    // it is unknown, deleted already or playing.
    virtual bool RemovePlayer(uint32_t playerId, bool byOwner);
    virtual void OnFindPlayerResult(uint32_t playerId, uint16_t status, uint32_t counter);
    // An administrator's requests, and a name to look up.
    void SendSetPermissions(uint32_t targetId, bool mayEditOwn, bool mayPostNews);
    void SendKickPlayer(uint32_t targetId);
    void SendFindPlayer(const std::string& name);
    // Lets every record on the connection go of it, as a disconnect does.
    void ReleaseConnection(int32_t clientIndex);
    // The record an edit names (none, with its status line, when unknown)
    // and whether the sender may edit it: its own record with the right to,
    // or as an administrator.
    ZQLobbyPlayer* EditTarget(int32_t index, uint32_t playerId, bool& allowed);
    // An allowed edit's password (the record's own player's only) and
    // notes; true when the notes changed.
    bool ApplyEdit(int32_t index, ZQLobbyPlayer* player, const std::string& password, const std::string& notes);
    // Asks the room for a player's details.
    void RequestDetails(uint32_t playerId);
    // A client's record of a player a list named: "New Player" until its
    // details come; none past the players a member keeps.
    ZQLobbyPlayer* AddListedPlayer(uint32_t playerId, uint16_t status);
    // A player object is going away (a deleted profile): nothing of the
    // lobby's points at it afterwards.
    void ForgetPlayer(const ZQLobbyPlayer* player);
    static constexpr size_t kUpdateListEntries = 50;
    // The player dialog's limit on notes.
    static constexpr size_t kMaxNotes = 80;
    // Chat and chat rooms: the dispatcher's handlers.
    virtual void OnChat(int32_t index, ZQBitReader& reader);
    virtual void OnOpenChatRoom(int32_t index, ZQBitReader& reader);
    virtual void OnChatRoomInvite(int32_t index, ZQBitReader& reader);
    virtual void OnChatRoomInviteAnswer(int32_t index, ZQBitReader& reader);
    virtual void OnChatRoomMember(int32_t index, ZQBitReader& reader);
    virtual void OnLeaveChatRoom(int32_t index, ZQBitReader& reader);
    virtual void OnChatRoomText(int32_t index, ZQBitReader& reader);
    virtual void OnJoinChatRoom(int32_t index, ZQBitReader& reader);
    virtual void OnChatRoomList(int32_t index, ZQBitReader& reader);
    virtual void SendChatRoomList(int32_t index);
    virtual void OnChatRoomDetails(int32_t index, ZQBitReader& reader);
    virtual void SendChatRoomDetails(int32_t index, ZQBitReader& reader);
    virtual void OnAskToJoinChatRoom(int32_t index, ZQBitReader& reader);
    virtual void OnBootFromChatRoom(int32_t index, ZQBitReader& reader);
    // Chat operations of this program's own player.
    void SendChat(uint32_t recipientId, const std::string& text, int32_t kind);
    void OpenChatRoom(const std::string& name, const std::vector<uint32_t>& invited);
    void InviteToChatRoom(uint32_t recipientId, int32_t chatRoomId);
    void AnswerChatRoomInvite(uint32_t inviterId, int32_t chatRoomId, uint32_t answer);
    void AskToJoinChatRoom(int32_t chatRoomId);
    void JoinChatRoom(uint32_t askerId, int32_t chatRoomId, uint32_t answer);
    void SendChatRoomText(int32_t chatRoomId, const std::string& text);
    void LeaveChatRoom(int32_t chatRoomId);
    void RequestChatRoomList();
    void RequestChatRoomDetails(int32_t chatRoomId);
    void BootFromChatRoom(int32_t chatRoomId, uint32_t playerId);
    // The host's filters: a name is refused with control bytes or special
    // glyphs; a chat text loses control bytes and status marks.
    static bool IsAcceptableName(const std::string& name, size_t maxBytes);
    static std::string CleanChatText(const std::string& text);
    static constexpr size_t kMaxChatRoomName = 32;
    static constexpr int32_t kOrderedLimit = 976, kUnreliableLimit = 980;
    static constexpr uint32_t kAnswerWindowMs = 30000;
    KLVChatView* chatView = nullptr;

    // Games (ZQLobbyGames.cpp). The dispatcher's handlers:
    virtual void OnGameInfo(int32_t index, ZQBitReader& reader);
    virtual void OnCancelGame(int32_t index, ZQBitReader& reader);
    virtual void OnJoinRequest(int32_t index, ZQBitReader& reader);
    virtual void OnJoinResponse(int32_t index, ZQBitReader& reader);
    virtual void OnGameInfoRequest(int32_t index, ZQBitReader& reader);
    virtual void OnGameGone(int32_t index, ZQBitReader& reader);
    virtual void OnGameListRequest(int32_t index, ZQBitReader& reader);
    virtual void OnGameInit(int32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnStartGame(int32_t, ZQBitReader&) {}
    virtual void OnEndGame(int32_t, ZQBitReader&) {}
    // The operations.
    virtual std::unique_ptr<ZQLobbyGame> CreateGame();
    virtual void CancelGame();
    virtual void RequestGameInfo(int32_t gameId);
    virtual void SendGameInfo(int32_t clientIndex, ZQLobbyGame* game);
    virtual void OnGameInfo(int32_t index, uint32_t hostId, int32_t gameId, ZQBitReader& reader);
    // The games a client lists; at most 62 ids go out, the newest.
    virtual void RequestGameList(const std::vector<int32_t>& knownGames);
    virtual void SendJoinRequest(uint32_t opponentId, uint32_t hostId, int32_t gameId);
    virtual void HandleJoinRequest(int32_t index, uint32_t opponentId, uint32_t hostId, int32_t gameId);
    virtual void SendJoinResponse(uint32_t response);
    virtual void ForwardJoinResponse(uint32_t response, uint32_t opponentId, uint32_t hostId, int32_t gameId);
    virtual void InitializeGame(uint32_t, uint32_t, int32_t) {}
    virtual void SendStartGame(int32_t clientIndex, ZQLobbyGame* game);
    virtual void EndGame(uint32_t playerId, int32_t gameId, int32_t reason);
    enum JoinAnswer : uint32_t {
        JoinAccepted = 1, JoinDeclined = 2, JoinHostError = 3, JoinServerError = 4, JoinNoAnswer = 5, JoinBusy = 6,
    };
    // Game timed state, its parameter keys and the end reasons.
    enum GameState : int32_t {
        kGameIdle = 5, kGameAsked = 6, kGameJoining = 7, kGameInitialising = 8, kGamePlaying = 10, kGameEnding = 11,
    };
    enum GameKey : int32_t { kKeyPlayer = 1, kKeyHost = 5, kKeyOpponent = 6, kKeyGame = 7, kKeyReason = 8 };
    enum EndReason : int32_t { kEndFinished = 0, kEndAbandoned = 1, kEndLostConnection = 2, kEndForfeit = 3,
                               kEndCancelled = 4 };
    static constexpr size_t kMaxListedGames = 62;
    // Room news (ZQLobbyNews.cpp). The dispatcher's handlers:
    virtual void OnRoomNews(int32_t index, ZQBitReader& reader);
    virtual void OnRoomNewsRequest(int32_t index, ZQBitReader& reader);
    virtual void OnNewsPost(int32_t index, ZQBitReader& reader);
    virtual void OnNewsPostResult(int32_t index, ZQBitReader& reader);
    // The operations.
    virtual void SendNewsPost(const ZQGuid& roomId, const std::string& recipient, uint32_t senderId,
                              const std::string& subject, const std::string& body);
    virtual void OnNewsPost(int32_t clientIndex, const ZQGuid& roomId, const std::string& recipient,
                            uint32_t senderId, const std::string& subject, const std::string& body);
    virtual void RequestRoomNews(const ZQGuid& roomId, uint32_t playerId, int32_t lastId);
    virtual void SendRoomNews(const ZQGuid& roomId, uint32_t playerId, int32_t lastId);
    virtual void OnRoomNews(uint32_t playerId, const NewsItem& item);
    virtual void SendNewsPostResult(int32_t clientIndex, uint32_t result, const std::string& text);
    virtual void OnNewsPostResult(uint32_t result, const std::string& text);
    enum NewsResult : uint32_t {
        NewsPosted = 1, NewsWrongRoom = 2, NewsUnknownSender = 3, NewsNotAdmin = 4, NewsUnknownRecipient = 5,
        NewsMailboxFull = 6, NewsGuestDenied = 8, NewsPostingRevoked = 9,
    };
    static constexpr size_t kMaxMailboxItems = 10;
    // The news a member's player holds, newest first; older ones are let go.
    static constexpr size_t kMaxReceivedNews = 100;
    static constexpr size_t kMaxRoomNews = 50;
    // The news compose fields' limits.
    static constexpr size_t kMaxNewsSubject = 50, kMaxNewsBody = 130, kMaxRecipient = 50;
    static constexpr int32_t kNewsBatchBytes = 768;

    // Notices on the online scene (none without one): a message box under
    // a dialog id with the toolkit's buttons mask, closing after timeoutMs
    // (0 never).
    virtual void ShowNotice(const std::string&, int32_t, uint32_t, int32_t) {}

    // Sending. A single index is sent to only while it is connected;
    // kEveryClient reaches every connected client (a host's, every member).
    virtual bool Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length);
    bool SendOrdered(int32_t clientIndex, const uint8_t* data, int32_t length);
    bool SendReliable(int32_t clientIndex, const uint8_t* data, int32_t length);
    bool SendUnreliable(int32_t clientIndex, const uint8_t* data, int32_t length);
    void SendToClientList(const std::list<Subscriber>& recipients, int32_t channel, const uint8_t* data,
                          int32_t length);
    // Pumps the connection manager, which delivers what arrived.
    void Pump();

    // Status lines for the lobby scene; the oldest goes beyond the limit.
    void PostStatusLine(const std::string& text);
    std::deque<std::string> statusLines;

    ZQ2::PacketProcessor* Packets() const { return packets ? packets : ZQ2::PacketProcessor::GetSingleton(); }
    // The player with this id: the room's, else one given to AddPlayer.
    virtual ZQLobbyPlayer* FindPlayer(uint32_t playerId) const;
    // Whether a message to this connection can go out now.
    virtual bool IsClientConnected(int32_t clientIndex) const
    {
        const ZQ2::PacketProcessor* processor = Packets();
        return processor && processor->IsConnected(clientIndex);
    }
    // The player logged in on this connection (host), or none.
    ZQLobbyPlayer* PlayerOnConnection(int32_t clientIndex) const;
    // A host's connection without a player: it may read who is in the room
    // before its login, but not where they are.
    bool IsStranger(int32_t clientIndex) const;
    // Set while the host writes details for a stranger: the record's own
    // fields then carry no address or port.
    bool detailsForStranger = false;
    // For each of the first `count` connections, whether a player is logged
    // in on it: one walk of the room, for the loops over every connection.
    std::vector<bool> ConnectionsWithPlayers(int32_t count) const;

    static constexpr int32_t kPortCandidates = 100;
    static constexpr float kFirstRoundMs = 5000.0f;
    static constexpr float kMoveMs = 2500.0f;
    // The start-up loader waits 10 s; the search ends before that.
    static constexpr float kSearchBudgetMs = 9500.0f;
    static constexpr uint32_t kLocalPlayerAnswerMs = 5000;
    // A LAN answer nobody contradicted for this long is taken as the player's.
    static constexpr uint32_t kLanAnswerSettleMs = 1000;
    static constexpr size_t kMaxLanAnswers = 1024;
    static constexpr size_t kMaxPingThreads = 4;

    // Where broadcasts go: KOLVANE_BROADCAST_ADDRESS when set.
    std::string broadcastAddress = "255.255.255.255";
    uint32_t protocolVersion = 0x5A510F01;
    int32_t playerRecordVersion = 0;
    int32_t mode = kClient;
    uint16_t lobbyPort = 25121;
    uint16_t clientPort = 26121;
    uint16_t clientPortOffset = 0;
    int32_t serverLink = kNoClient;
    uint8_t autoLogin = 1;
    // Whether the room on the server link named itself as the open room:
    // until it has, no password goes out, and no dialog asks for one.
    bool roomConfirmed = false;
    // The room on the server link did not say which room it is: the lobby
    // scene asks the player, whose yes is ConfirmRoom.
    bool RoomUnchecked() const { return roomCheck == kRoomCheckUnanswered; }
    void ConfirmRoom();
    // The player chose the room again (its row, or a login) after the tries
    // had stopped: a new link, a new room check, then the login.
    void StartOver();
    // What the player should hear about the chosen room (none answered, or
    // another one did), once per room; the lobby scene takes it when no box
    // is open.
    std::string TakeRoomNotice() { return std::exchange(roomNotice, std::string()); }
    float playerListCountdown = 15000.0f;
    float masterServerCountdown = 10000.0f;
    uint8_t masterServerUpdateDue = 0;
    TimedState connectionState;
    TimedState gameState;
    TimedState chatState;

    // The open room (owned when this callback opened it; a test may attach
    // one of its own), the local player, the current game and the player
    // selected in the lobby scene (none of these three owned).
    ZQLobby* room = nullptr;
    ZQLobbyPlayer* localPlayer = nullptr;
    uint32_t localPlayerId = 0;
    ZQLobbyGame* currentGame = nullptr;
    ZQLobbyPlayer* selectedPlayer = nullptr;
    // Where opened rooms keep their files; empty for the default.
    std::string roomFolder, secretKeyPath, installationKeyPath;

protected:
    // One lobby message: the engine's dispatcher after the game's.
    void DispatchLobbyMessage(int32_t index, uint32_t type, ZQBitReader& reader);
    // Whether a message of this code may come in on this connection: a
    // connection without a login (host) sends only its login, the room
    // facts request and pings; a client hears the room only on its server
    // link and its peers only for pings.
    bool AcceptsFrom(int32_t index, uint32_t code) const;
    uint32_t readingCode = 0;  // the message being handled, for that log line
    void OnUpdateNumber(ZQBitReader& reader);
    void OnLobbyInfo(ZQBitReader& reader);
    // Which room listens on the server link, asked out of band before the
    // first login on it (ZQLobbyRoomCheck.cpp).
    void StartRoomCheck();
    void StepRoomCheck(float elapsedMs);
    void AskUncheckedRoom();
    void OnRoomCheckAnswer(const sockaddr_in& from, const ZQGuid& roomId);
    enum RoomCheck : uint8_t { kRoomCheckIdle, kRoomCheckAsking, kRoomCheckUnanswered };
    static constexpr int32_t kRoomCheckTries = 5;
    static constexpr float kRoomCheckRetryMs = 1000.0f;
    RoomCheck roomCheck = kRoomCheckIdle;
    int32_t roomCheckTries = 0;
    float roomCheckCountdown = 0.0f;
    // Answers naming another room, in the check's window. Anyone may send
    // an answer from the room's address, but nobody can take the room's own
    // answer away: the chosen id in any answer confirms it, and only one
    // other room answering most of the tries, once a try, and nothing else,
    // says that another room listens there. Less than that is no answer.
    // A room answers each search once: a second id, a second answer to one
    // search, or out-of-band datagrams this side dropped while it asked (the
    // room's answer may have been one) leave the others unproven, and an
    // unproven answer never stops the member for good.
    static constexpr int32_t kOtherRoomTries = 3;
    ZQGuid otherRoomId{};
    int32_t otherRoomTries = 0, otherRoomLastTry = 0;
    bool otherRoomsUnproven = false;
    uint64_t roomCheckDropsAt = 0;
    bool OtherRoomProven() const;
    void NoteOtherRoom(const ZQGuid& roomId);
    // Facts the link gave before its room was confirmed, taken once it is.
    struct RoomFacts {
        uint32_t number = 0;
        std::string name, location, notes;
    };
    std::optional<RoomFacts> heldFacts;
    void TakeRoomFacts(const RoomFacts& facts);
    // The server link leads to a room of another id: no login goes there.
    void RefuseOtherRoom();
    void NoteRoomNotReached();
    std::string RoomAddressText() const;
    // The login the connection state keeps, sent (again).
    void SendStoredLogin();
    void OnPing(int32_t index, const sockaddr_in* from, ZQBitReader& reader);
    void OnPong(int32_t index, const sockaddr_in* from, ZQBitReader& reader);
    // Answers out of band, within the per-address and overall rates; cost is
    // the answers' worth it takes of both.
    bool SendAnswer(const sockaddr_in& to, const uint8_t* data, int32_t length, float cost = 1.0f);
    void Broadcast(uint16_t port, const uint8_t* data, int32_t length);
    void SendPortChecks(uint16_t port);
    void StepPortSearch(float elapsedMs);
    void ApplyPingResults();
    // Chat, host side.
    ZQLobbyPlayer* Acting(int32_t index) const;
    bool AllowChat(ZQLobbyPlayer* sender);
    bool IsBusy() const;
    void ForwardChat(uint32_t recipientId, ZQLobbyPlayer* sender, const std::string& text, int32_t kind);
    void Notice(ZQLobbyPlayer* to, int32_t kind);
    void ShowChatNotice(uint32_t senderId, const std::string& name, const std::string& text, int32_t kind);
    void HostOpenChatRoom(ZQLobbyPlayer* owner, const std::string& name, const std::vector<uint32_t>& invited);
    void HostInvite(ZQLobbyPlayer* inviter, uint32_t recipientId, int32_t chatRoomId);
    void HostAsk(ZQLobbyPlayer* asker, int32_t chatRoomId);
    void HostAdmit(ZQLobbyPlayer* player, ChatRoom* chat, uint32_t answeringId);
    void HostLeave(ZQLobbyPlayer* player, int32_t chatRoomId);
    void HostRelayText(ZQLobbyPlayer* sender, int32_t chatRoomId, const std::string& text);
    void SendMemberChange(ZQLobbyPlayer* to, int32_t chatRoomId, ZQLobbyPlayer* member, uint32_t change);
    void ApplyMemberChange(int32_t chatRoomId, uint32_t playerId, uint32_t change);
    void EnterChatRoom(int32_t chatRoomId);
    void AdvanceChatCounters();
    void LocalInvite(int32_t index, uint32_t inviterId, int32_t chatRoomId);
    void LocalAsk(uint32_t askerId, uint32_t ownerId, int32_t chatRoomId);
    void ShowDeclined(uint32_t answeringId, uint32_t answer);
    // Frees the manager's connections and starts it on the client port.
    void RestartClientPort();
    void CloseRoom();
    static void StateExpired(void* self, TimedState& state);
    // Games: what the game adds once a game's info was read, and once the
    // room ended a game (before the players hear of it).
    virtual void OnGameInfoRead(ZQLobbyGame*) {}
    virtual void OnGameEnded(ZQLobbyGame*, uint32_t, int32_t) {}
    // A chat room's text for the local player, in whichever screen shows
    // chat: the lobby scene's chat view here; the game adds its match.
    virtual void ShowRoomText(uint32_t senderId, const std::string& text);
    // A join answer to a connection; the host's answer goes to the room
    // (on the room server, straight on to the requester).
    void SendJoinAnswer(int32_t clientIndex, uint32_t response, uint32_t opponentId, uint32_t hostId, int32_t gameId);
    void AnswerJoin(uint32_t response, uint32_t opponentId, uint32_t hostId, int32_t gameId);
    // The requester's side of a join answer.
    void OnOwnJoinAnswer(uint32_t response, uint32_t hostId, int32_t gameId);
    void LeaveGameChatRoom();
    // Join requests the room forwarded to a host, which alone may answer.
    struct ForwardedJoin {
        uint32_t opponentId, hostId;
        int32_t gameId;
        uint32_t since;
    };
    std::vector<ForwardedJoin> forwardedJoins;

    ZQ2::PacketProcessor* packets = nullptr;
    std::unique_ptr<ZQLobby> ownedRoom;
    // Advanced by every change of room: late results for an older room are
    // dropped.
    uint32_t roomGeneration = 0;
    std::string roomNotice;
    bool roomNoticeGiven = false;
    // Safe-port search.
    ZQGuid probeId;
    uint8_t candidateFree[kPortCandidates] = {};
    float searchCountdown = 0.0f;
    float searchElapsed = 0.0f;
    // Our own local-player queries: player id -> when asked.
    std::map<uint32_t, uint32_t> localPlayerQueries;
    // What the LAN answered of each player we asked about. The question is
    // broadcast, so anyone on the network hears it: an answer counts only
    // from the port it went to, and only when no other source answered the
    // same question.
    struct LanAnswer {
        uint16_t askedPort = 0;  // network order
        uint32_t heardAddress = 0;
        uint16_t heardPort = 0;
        uint32_t heardAt = 0;
        bool heard = false;
        bool answered = false;  // the latest question
        bool contested = false;
    };
    std::map<uint32_t, LanAnswer> lanAnswers;
    void OnLocalPlayerFound(const sockaddr_in& from, uint32_t playerId);
    // Answer budgets: tokens per source address, and for all together.
    struct Bucket {
        float tokens = 0.0f;
        uint32_t stamp = 0;
        bool used = false;
    };
    std::map<uint32_t, Bucket> answerBuckets;
    static constexpr size_t kMaxAnswerBuckets = 4096;
    static constexpr float kAnswersPerSecond = 200.0f;
    Bucket allAnswers;
    // Takes cost answers' worth of the source's and the overall budget;
    // false (counted) when either has not that much.
    bool TakeAnswerBudget(const sockaddr_in& to, float cost);
    // Room searches from the address and port of an open connection come
    // from one of this room's members or its newcomers, checking the room
    // before their login: each such link has a budget of its own, so that
    // strangers' searches, however many, never starve it. A search forged
    // in a member's name is answered to that member, within that budget.
    struct LinkSearches {
        uint64_t key = 0;
        uint32_t generation = 0;
        bool open = false;
        Bucket budget;
    };
    std::vector<LinkSearches> linkSearches;
    std::unordered_map<uint64_t, int32_t> linkByAddress;
    static constexpr float kLinkSearchesPerSecond = 1.0f, kLinkSearchBurst = 5.0f;
    void OpenLinkSearches(int32_t index);
    // Whether the search came on an open link; then taken, or refused, from
    // that link's budget alone.
    bool FromOpenLink(const sockaddr_in& from, bool* taken);
    // The counts a room search answers with.
    struct RoomCounts {
        uint32_t visible = 0, online = 0, listChanges = 0, takenAt = 0, generation = 0;
        bool taken = false;
    };
    static constexpr uint32_t kRoomCountMs = 1000;
    const RoomCounts& CountRoom();
    RoomCounts roomCounts;

public:
    // Out-of-band answers refused by their budgets.
    uint64_t answersRefused = 0;

protected:
    // Ping measurements on worker threads, handed back by player id.
    struct PingResult {
        uint32_t playerId, generation;
        int32_t ping;
    };
    std::mutex pingLock;
    std::vector<PingResult> pingResults;  // under pingLock
    std::vector<uint32_t> pingsRunning;   // under pingLock: player ids
    std::vector<std::pair<uint32_t, std::thread>> pingThreads;  // player id, worker
    // What the host forwarded and may be answered: invitations and join
    // requests (player, chat room, when).
    struct Pending {
        uint32_t playerId;
        int32_t chatRoomId;
        uint32_t since;
    };
    std::vector<Pending> invitations, joinRequests;
    bool TakePending(std::vector<Pending>& list, uint32_t playerId, int32_t chatRoomId);
    std::map<uint32_t, std::deque<uint32_t>> chatTimes;  // player id -> recent chat times
    bool chatListInProgress = false;
    std::map<int32_t, bool> detailsInProgress;
    std::vector<ZQLobbyPlayer*> extraPlayers;

    // ---------------------------------------------------------------- login
    // The automatic login when the server link opens; a login the player
    // asked for while the link was down goes first.
    void AutoLogin();
    void DropHeldLogin();
    // A member's sign of life while it has no player yet.
    void SayStillHere(float elapsedMs);
    void SendLoginRequest(const LoginAttempt& request);
    void OnLoginTimeout(TimedState& state);
    // The host's answer: to a member as a message, to its own player by a
    // direct call.
    void ReplyLogin(int32_t clientIndex, uint32_t result, uint32_t value, const std::string* text,
                    const std::string& name);
    // The limits; false drops the request.
    bool AdmitLogin(int32_t clientIndex);
    bool NameLocked(const std::string& name, int32_t clientIndex, std::string& waitText);
    // Counts a password check as failed when it is let in; a check that
    // matches (or never runs) is taken back.
    void CountLoginFailure(int32_t clientIndex, const std::string& name, uint32_t at);
    void TakeBackLoginFailure(int32_t clientIndex, const std::string& name, uint32_t at);
    std::string SuggestName(const std::string& name) const;
    void FeedPasswordWorker();
    bool AccountLoginsSpent(uint32_t playerId, std::string& waitText);
    // A player's link timed out; its next correct login is a resume.
    void NoteLostSession(uint32_t playerId);
    bool ResumesLostSession(uint32_t playerId) const;
    void QueuePasswordWork(PendingLogin pending, const std::string& secret, const std::string& password);
    void FinishLogins();
    void FinishLogin(const PendingLogin& pending, const ZQPasswordWorker::Answer& answer);
    void AdmitPlayer(const PendingLogin& pending, ZQLobbyPlayer* player, bool tookOver = false);
    // A correct login counts against its account unless it resumes a lost
    // session or takes over a silent one.
    void SpendAccountLogin(uint32_t playerId);
    bool HeldByAnotherMember(const ZQLobbyPlayer& player, int32_t clientIndex) const;
    bool StartTakeOver(const PendingLogin& pending, const ZQLobbyPlayer& player);
    void StepTakeOvers();
    // True once the login is answered.
    bool StepTakeOver(TakeOver& takeOver);
    void CreateNewPlayer(const PendingLogin& pending, const std::string& verifier);
    // Tells the new accounts whose records the room now has on disk.
    void AnswerKeptAccounts();
    void LoginSucceeded(uint32_t result, uint32_t playerId);
    void ShowLoginBox(const std::string& text, int32_t dialogId, int32_t buttons, int32_t timeoutMs);
    void ForgetLogins(int32_t clientIndex);
    // Trims the rate and budget records that no longer limit anyone.
    void TrimLimits();
    void QueueNewPassword(const ZQLobbyPlayer& player, const std::string& password);
    void FinishNewPassword(const ZQPasswordWorker::Answer& answer);
    ZQPasswordWorker& PasswordWorker();
    // A local player this callback made (a room's copy of a profile) until
    // the room takes it.
    std::unique_ptr<ZQLobbyPlayer> ownedLocalPlayer;
    // The room file is written at most once a frame, and while changes keep
    // coming at most every two seconds.
    static constexpr float kRoomSaveIntervalMs = 2000.0f;
    float roomSaveCountdown = 0.0f;
    // Written on the main thread, polled by the start-up loader.
    std::atomic<int32_t> searchState{kSearchNotStarted};

public:
    // What one source may cost the host (ZQLobbyGuard.cpp). The sweep drops
    // connections without a player past the login deadline, and those past
    // an address's places; false from the others refuses the request.
    void GuardConnections(float elapsedMs);
    bool AdmitRequest(int32_t index, uint32_t code);
    // A connection without a player asked for the room's facts: its
    // program is at work (a newcomer in the player box asks every few
    // seconds), so its login deadline starts again.
    void NewcomerAtWork(int32_t index);
    // A connection sent a message: what a player's program does for its
    // player shows the player is there (a full room lets the longest
    // unheard go first).
    void HeardFrom(int32_t index, uint32_t code);
    // A connection completed its handshake (OnConnected): false when the
    // room turned it away, having closed it. A room binds a record more
    // than its places, so that a knock on a full room is one whose sender
    // proved its address.
    bool AdmitKnock(int32_t index);
    ZQRoomGuard::Seat SeatOn(int32_t index, bool loggedIn, uint32_t now) const;
    // Connections the sweep closed: past the deadline, past an address's
    // places, or to make room for a knocker.
    uint64_t connectionsDropped = 0;
    // Knocks on a full room that nobody made way for.
    uint64_t connectionsTurnedAway = 0;
    bool AdmitNewAccount(int32_t clientIndex, std::string& refusal);
    void TakeBackNewAccount(int32_t clientIndex);
    bool AdmitPasswordChange(const ZQLobbyPlayer& player);
    // Whether a message of this length on this channel may still queue for
    // the connection (ZQLobbyOutgoing.cpp). Past the queue's bound an
    // unreliable message is dropped; one the member must get is never
    // dropped: the connection is closed at the next step instead, and the
    // member learns the room afresh when it comes back.
    bool HasSendRoom(int32_t clientIndex, int32_t channel, int32_t length);
    // The password an edit carries: only one the room does not know yet.
    std::string PasswordForEdit(const ZQLobbyPlayer& player);
    static constexpr float kGuardIntervalMs = 250.0f;
    static constexpr int32_t kMaxQueuedBytes = 96 * 1024;
    // What one member sends another through the room (invitations, requests
    // to join, their answers, private messages): within the sender's
    // budgets, and only while the recipient's queue has this much left for
    // the room's own news, so that no member can crowd out what the room
    // tells another. The host's own player is not budgeted.
    bool AdmitRelay(const ZQLobbyPlayer* sender, const ZQLobbyPlayer* recipient);
    bool RecipientTakesRelays(const ZQLobbyPlayer* recipient);
    static constexpr int32_t kRelayQueueBytes = 48 * 1024;
    // Player lists go out a part at a time while the member's queue is
    // below this; the rest waits for its acknowledgements.
    static constexpr int32_t kPacedListBytes = 16 * 1024;
    // Lists waiting for one member past this are given up for a full list.
    static constexpr size_t kMaxWaitingListBytes = size_t(1) << 20;
    // What the host refused or gave up, counted rather than logged each time.
    struct Refusals {
        uint64_t relayOverBudget = 0;      // a member's relay past its budgets
        uint64_t relayRecipientBehind = 0; // a relay to a member whose queue is full
        uint64_t unreliableDropped = 0;    // unreliable messages past a queue's bound
        uint64_t connectionsBehind = 0;    // connections closed for a queue they did not take
        uint64_t listsRestarted = 0;       // waiting lists replaced by a full list
        // A member's: list entries of the room past what it keeps.
        uint64_t listEntriesRefused = 0;
        uint64_t cutShort = 0;  // messages that ended before their last field, refused whole
        uint64_t lanAnswersRefused = 0;  // local-player answers unasked, late, contested or from elsewhere
    };
    // What a member keeps of the lists its room sends: chat rooms, players
    // and games (news has bounds of its own). A room has at most a chat
    // room and a game for each member online, and players are bounded by
    // the room file's size.
    static constexpr size_t kMaxKnownChatRooms = 1024;
    static constexpr size_t kMaxKnownGames = 1024;
    static constexpr size_t kMaxKnownPlayers = 100000;
    const Refusals& GetRefusals() const { return refusals; }
    // After a handler has read every field: true, with the refusal counted
    // and logged within the log's limits, when the message ended early.
    bool CutShort(const ZQBitReader& reader, int32_t index);
    // The same where the game's description (of GameDescriptionBits) follows.
    bool GameInfoCutShort(ZQBitReader& reader, int32_t index);
    virtual int32_t GameDescriptionBits() const { return 0; }
    // The player lists still owed to a connection: none once all went out.
    bool HasListsWaiting(int32_t clientIndex) const;

protected:
    ZQRoomGuard guard;
    float guardCountdown = 0.0f;
    ZQRelayBudget relayBudget;
    Refusals refusals;
    // What the room owes a connection beyond its queue: player lists built
    // (shared between the members they go to) and a full list in progress
    // from a player id on. Kept with the connection's generation.
    struct Outgoing {
        uint32_t generation = 0;
        std::deque<std::shared_ptr<const std::vector<uint8_t>>> lists;
        size_t listBytes = 0;
        bool fullList = false;
        uint32_t nextId = 0;
        bool behind = false;  // its queue overflowed: closed at the next step
    };
    std::map<int32_t, Outgoing> outgoing;
    Outgoing* OutgoingFor(int32_t clientIndex, bool make);
    void QueuePlayerList(int32_t clientIndex, const std::shared_ptr<const std::vector<uint8_t>>& list);
    void StartFullList(int32_t clientIndex);
    // Sends what the queues take now, and closes the connections behind.
    void StepOutgoing();
    // The next part of a full list, false once it is done.
    bool SendFullListPart(int32_t clientIndex, Outgoing& owed);
    // The host's players online (its own and one per connection), found
    // through the connections, in id order.
    std::vector<const ZQLobbyPlayer*> OnlinePlayers() const;
};
