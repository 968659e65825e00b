#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQSingleton.h"
#include "net/ZQ2PacketProcessor.h"

struct Subscriber;
class KLVGameInstance;
class KLVOnlineScene;
class ZQLobby;
class ZQLobbyGame;
class ZQLobbyPlayer;
class ZQBitReader;

// Lobby message type words this stand-in reads and writes.
namespace KLVLobbyMsg {
constexpr uint32_t kPing = 0xD8A20015;       // u32 player id, u8 ping id
constexpr uint32_t kPong = 0xD8A20016;       // the same two, echoed
constexpr uint32_t kGameInit = KLVGameMsg::kLobbyGameInit;  // u32 opponent id, u32 host id, u32 game id
constexpr uint32_t kStartGame = 0xD8A20065;  // u32 game id, the game description
constexpr uint32_t kGameData = KLVGameMsg::kLobbyGameData;  // u32 game id, a game payload
}  // namespace KLVLobbyMsg

// Temporary stand-in, to be replaced by the game's real lobby callback: the
// connection manager's listener that the game pumps once per frame, with the
// least of the lobby that a networked match needs: routing game messages to
// the match by game id, subscriptions with their catch-up, pings, the start
// report and the start message. It sends over its connection manager (the
// process-wide one unless given another) and knows the games and players it
// was given; it owns neither.
class KLVLobbyCallback : public ZQ2::PacketProcessorCallback {
public:
    static constexpr int32_t kRoomLink = 0x7FFFFFFF;
    static constexpr int32_t kNoClient = 0x3FFFFFFF;
    enum Mode : int32_t { kClient = 0, kServer = 1 };
    enum Channel : int32_t { kUnreliable = 0, kReliable = 1, kOrdered = 2 };

    KLVLobbyCallback() = default;
    explicit KLVLobbyCallback(ZQ2::PacketProcessor* processor) : packets(processor) {}
    ~KLVLobbyCallback() override = default;
    KLVLobbyCallback(const KLVLobbyCallback&) = delete;
    KLVLobbyCallback& operator=(const KLVLobbyCallback&) = delete;

    // Pumps the connection manager, which delivers what arrived.
    void Pump();
    // The frame's step: in client mode starts networking on client port +
    // offset when the manager is not ready, steps the port search, pumps.
    virtual void Update(float elapsedMs);

    // The search for a client port nobody else on the network uses:
    // 0 not started, 1 running, 2 found, 3 failed. The stand-in has nobody
    // to ask, so the port it has is taken at the next Update.
    enum SearchState : int32_t { kSearchNotStarted = 0, kSearchRunning = 1, kSearchFound = 2, kSearchFailed = 3 };
    virtual void StartSafePortSearch();
    int32_t GetSearchState() const { return searchState.load(std::memory_order_acquire); }

    void OnConnected(int32_t index) override;
    void OnDisconnected(int32_t, int32_t) override {}
    void OnMessage(int32_t index, const uint8_t* data, int32_t length) override;
    void OnOutOfBandMessage(const sockaddr_in& from, const uint8_t* data, int32_t length) override;
    void OnTimeoutWarning(int32_t) override {}

    // Sending: one client on one channel (refused unless it is connected),
    // or every connected recipient.
    virtual bool Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length);
    void SendToClientList(const std::list<Subscriber>& recipients, int32_t channel, const uint8_t* data,
                          int32_t length);

    // Pings the player in-band on its connection, or out-of-band to its
    // public address; the pong sets the player's ping to half the round trip.
    virtual void SendPing(ZQLobbyPlayer* player, bool outOfBand);
    // Asks the room for the player's details. The stand-in room has no
    // player directory: the records it was given are all it knows.
    virtual void RequestPlayerUpdate(uint32_t playerId, uint32_t counter);
    // Looks for the player on the local network. Nothing to do here: the
    // stand-in's records already hold what they hold.
    virtual void FindLocalPlayer(uint32_t playerId, uint16_t port);
    // The room's side of a player's start report; once both players of the
    // game reported, the room's own copy becomes the referee and both get
    // the start message.
    virtual void OnGameInit(int32_t clientIndex, uint32_t opponentId, uint32_t hostId, uint32_t gameId);
    // The referee's verdict on a match that lost a connection.
    virtual void ReportConnectionResult(int32_t gameId, uint8_t hostConfirmed, uint8_t opponentConfirmed);
    // Sends the match's catch-up to a new subscriber.
    void SendCatchUp(int32_t clientIndex, KLVGameInstance* game);
    // Subscribes this program to a game on the program at the client index.
    bool Subscribe(int32_t clientIndex, uint32_t playerId, uint32_t gameId);
    // A player's side of the room's start message: the match reads the
    // room's description and plays, when it is starting and has a level.
    void OnStartGame(int32_t gameId, ZQBitReader& reader);

    // The games and players this program knows (not owned).
    void AddGame(KLVGameInstance* game);
    void RemoveGame(KLVGameInstance* game);
    KLVGameInstance* FindGame(int32_t gameId) const;
    void AddPlayer(ZQLobbyPlayer* player);
    ZQLobbyPlayer* FindPlayer(uint32_t playerId) const;

    ZQ2::PacketProcessor* Packets() const { return packets ? packets : ZQ2::PacketProcessor::GetSingleton(); }

    int32_t mode = kClient;
    int32_t roomLink = kRoomLink;
    uint32_t localPlayerId = 0;
    // The client's base port and offset, and the port of a room hosted here.
    uint16_t clientPort = 24200;
    uint16_t clientPortOffset = 0;
    uint16_t lobbyPort = 24100;

    // The game room this program hosts or has joined (not owned here);
    // none offline.
    ZQLobby* room = nullptr;
    // The scene that shows the online side: the lobby scene, or the in-game
    // scene of a networked match; none otherwise.
    KLVOnlineScene* onlineScene = nullptr;
    // The game this program plays or hosts; none otherwise.
    ZQLobbyGame* currentGame = nullptr;
    // Ends a game on the room's side. The stand-in has no room protocol to
    // tell: it does nothing.
    virtual void EndGame(uint32_t playerId, int32_t gameId, int32_t reason);

    // The process-wide lobby callback; null until published.
    static KLVLobbyCallback* GetSingleton() { return ZQSingleton<KLVLobbyCallback>::Get(); }

private:
    void OnPong(uint32_t playerId, uint32_t pingId);
    // A ping or pong's fields: a ping is answered through the reply, a pong
    // sets the player's ping.
    template <class Reply>
    void HandlePing(uint32_t code, ZQBitReader& reader, Reply reply);

    ZQ2::PacketProcessor* packets = nullptr;
    // Written on the main thread, polled by the start-up loader.
    std::atomic<int32_t> searchState{kSearchNotStarted};
    std::map<uint32_t, uint8_t> initReports;  // game id -> bit 1 host, bit 2 opponent reported
    std::vector<KLVGameInstance*> games;
    std::vector<ZQLobbyPlayer*> players;
};
