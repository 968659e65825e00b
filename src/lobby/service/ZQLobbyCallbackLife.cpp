// The lobby service's life cycle: the local player, opening and closing
// rooms, connection events, timed states and the per-frame update.
#include "lobby/service/ZQLobbyCallback.h"

#include <arpa/inet.h>

#include <algorithm>

#include "engine/core/ZQTrace.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallbackInternal.h"
#include "net/ZQ2NetworkClock.h"

using namespace LobbyMsg;
using namespace LobbyCallbackInternal;

// ---------------------------------------------------------------- life cycle

void ZQLobbyCallback::StateExpired(void* self, TimedState& state)
{
    static_cast<ZQLobbyCallback*>(self)->OnStateTimeout(state);
}

void ZQLobbyCallback::SetLocalPlayer(ZQLobbyPlayer* player)
{
    localPlayer = player;
    localPlayerId = player ? player->id : 0;
}

void ZQLobbyCallback::CloseOpenRoom()
{
    if (room)
        CloseRoom();
}

void ZQLobbyCallback::AdoptLocalPlayer(std::unique_ptr<ZQLobbyPlayer> player)
{
    // The old record goes only after the switch has saved its mailbox.
    std::unique_ptr<ZQLobbyPlayer> old = std::move(ownedLocalPlayer);
    SetLocalPlayer(player.get());
    ownedLocalPlayer = std::move(player);
}

void ZQLobbyCallback::CloseRoom()
{
    ZQLobby::Log("*** Closing Lobby.");
    ZQ2::PacketProcessor* processor = Packets();
    if (processor && processor->IsConnected(serverLink))
        processor->Disconnect(serverLink, this, ZQ2::ReasonLinkClosed);
    room->Save();
    if (room->IsOwnRoom())
        UpdateMasterServer(false);
    SetLocalPlayer(nullptr);
    if (ownedRoom.get() == room)
        ownedRoom.reset();
    room = nullptr;
}

void ZQLobbyCallback::ChangeLobby(const ZQGuid* roomId, const std::string& name, const std::string& address,
                                  int32_t port)
{
    if (room && roomId && room->roomId == *roomId) {
        if (!address.empty())
            room->address = address;
        if (port != 0)
            room->port = port;
        if (!name.empty())
            room->name = name;
        return;
    }
    if (room)
        CloseRoom();
    ++roomGeneration;
    SetLocalPlayer(nullptr);
    ownedLocalPlayer.reset();
    pendingLogins.clear();
    waitingChecks.clear();
    pendingPasswords.clear();
    DropHeldLogin();
    sessionLogin = {};
    currentGame = nullptr;
    selectedPlayer = nullptr;
    if (ZQ2::PacketProcessor* processor = Packets()) {
        for (int32_t i = 0; i < processor->GetConnectionCount(); ++i)
            if (processor->GetState(i) != ZQ2::ConnFree)
                processor->Disconnect(i, nullptr, ZQ2::ReasonLinkClosed);
        processor->FreeConnections();
    }
    serverLink = kNoClient;
    roomConfirmed = false;
    roomCheck = kRoomCheckIdle;
    heldFacts.reset();
    roomNoticeGiven = false;
    roomNotice.clear();
    connectionState.SetState(kConnecting, kFirstConnectMs, &StateExpired, this);
    gameState.SetState(5, 0.0f, nullptr, nullptr);
    chatState.SetState(100, 0.0f, nullptr, nullptr);
    if (!roomId)
        return;

    ownedRoom = CreateLobby();
    room = ownedRoom.get();
    room->serverMode = mode == kServer;
    room->playerRecordVersion = playerRecordVersion;
    if (!roomFolder.empty())
        room->SetFolder(roomFolder);
    if (!secretKeyPath.empty() || !installationKeyPath.empty())
        room->SetKeyFiles(secretKeyPath, installationKeyPath);
    room->roomId = *roomId;
    room->name = name;
    room->address = address;
    room->port = port != 0 ? port : lobbyPort;
    const int32_t loaded = room->Load();
    if (loaded == ZQLobby::kDamaged) {
        ZQLobby::Log("Game Room File Corrupted. Player Data Lost.");
        ShowNotice("The Game Room File has been corrupted.\r\nSome player data has been lost.", 0, 1, 0);
    }
    // A host that cannot read its players must not serve (nor save) an
    // empty room in their place; a member's copy only stays unsaved.
    if (loaded == ZQLobby::kUnreadable && mode == kServer) {
        PostStatusLine("The Game Room File could not be read. The game room stays closed.");
        ShowNotice("The Game Room File could not be read.\r\nThe game room stays closed.", 0, 1, 0);
        ownedRoom.reset();
        room = nullptr;
        return;
    }
    if (mode == kClient)
        SetLocalPlayer(room->GetLastLocalPlayer());
    autoLogin = 1;
    ZQLobby::Log("*** Opening lobby.");
    masterServerCountdown = 30000.0f;
    masterServerUpdateDue = 1;
}

void ZQLobbyCallback::OnConnected(int32_t index)
{
    if (mode == kServer) {
        if (!AdmitKnock(index))
            return;
        OpenLinkSearches(index);
        SendUpdateNumber(index);
        PostStatusLine("Client connected ...");
        return;
    }
    if (index != serverLink)
        return;
    connectionState.SetState(kConnected, 0.0f, &StateExpired, this);
    PostStatusLine("Connected to lobby. Ready to login ...");
    if (ZQ2::PacketProcessor* processor = Packets()) {
        const int32_t offset = int32_t(processor->GetBoundPort()) - int32_t(clientPort);
        if (offset >= 0 && offset <= 0xFFFF)
            clientPortOffset = uint16_t(offset);
    }
    // Whoever listens at the address may be another room: the login waits
    // until the room query names this one.
    roomConfirmed = false;
    roomCheck = kRoomCheckIdle;
    heldFacts.reset();
    roomNoticeGiven = true;
    StartRoomCheck();
}

void ZQLobbyCallback::OnDisconnected(int32_t index, int32_t reason)
{
    if (mode == kServer) {
        ForgetLogins(index);
        guard.Closed(index, ZQ2::NetworkClock());
        outgoing.erase(index);
        if (!room)
            return;
        bool any = false;
        // Every record carrying the index lets go of it, so a later
        // connection on the same index is nobody's until it logs in.
        for (const auto& owned : room->players) {
            ZQLobbyPlayer* player = owned.get();
            if (player->clientIndex != index)
                continue;
            any = true;
            if ((player->status & ZQLobbyPlayer::kInGame) && player->hostedGame)
                EndGame(player->id, player->hostedGame->gameId, 2);
            else if ((player->status & ZQLobbyPlayer::kHosting) && player->hostedGame &&
                     player->hostedGame->state == 0) {
                const int32_t gameId = player->hostedGame->gameId;
                player->hostedGame = nullptr;
                room->RemoveGame(gameId);
            }
            if (const int32_t chatRoomId = room->FindChatRoomOfPlayer(player->id); chatRoomId > 0)
                HostLeave(player, chatRoomId);
            // A link lost, not closed by either side: the player comes back.
            if (reason == ZQ2::ReasonRequestTimedOut && (player->status & ZQLobbyPlayer::kOnline))
                NoteLostSession(player->id);
            player->localAddress = 0;
            player->localPort = 0;
            lanAnswers.erase(player->id);
            const uint16_t cleared = player->hostedGame ? ZQLobbyPlayer::kOnline
                                                        : uint16_t(ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting |
                                                                   ZQLobbyPlayer::kInGame | ZQLobbyPlayer::kInChatRoom);
            player->status = uint16_t(player->status & ~cleared);
            room->BindClient(player, kNoClient);
            player->ping = -1;
            PostStatusLine("Disconnecting player " + player->name);
            ZQLobby::Log("*** Disconnecting player (ClientID: %d, PlayerID: %u, Error: %d)", index, player->id, reason);
        }
        if (!any) {
            PostStatusLine("Disconnecting unknown player ...");
            ZQLobby::Log("*** Disconnecting unknown client (ClientID: %d, Error: %d)", index, reason);
            return;
        }
        ++room->playerListChanges;
        ++room->gameListChanges;
        ++room->chatRoomListChanges;
        return;
    }
    if (index != serverLink)
        return;
    if (reason == ZQ2::ReasonRequestTimedOut) {
        PostStatusLine("Connection to game room timed out. Reconnecting ...");
        ZQLobby::Log("*** Connection to server timed out");
    } else {
        PostStatusLine("Connection to game room lost. Reconnecting ...");
        ZQLobby::Log("*** Connection to server lost (Error: %d)", reason);
    }
    // The index is free again: a later peer connection on it is no room.
    serverLink = kNoClient;
    roomConfirmed = false;
    roomCheck = kRoomCheckIdle;
    heldFacts.reset();
    if (localPlayer) {
        if (currentGame && room) {
            const int32_t gameId = currentGame->gameId;
            currentGame = nullptr;
            room->RemoveGame(gameId);
        }
        currentGame = nullptr;
        if (chatState.GetState() == 104)
            chatState.SetState(100, 0.0f, nullptr, nullptr);
    }
    // Without the room nobody is known to be online: the list shows every
    // player offline until the next login brings the room's list again.
    if (room) {
        for (const auto& player : room->players)
            player->status = uint16_t(player->status & ~(ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting |
                                                         ZQLobbyPlayer::kInGame | ZQLobbyPlayer::kInChatRoom));
        ++room->playerListChanges;
    }
    if (connectionState.GetState() == kConnecting)
        connectionState.Restart(kReconnectWaitMs);
    else
        connectionState.SetState(kConnecting, kReconnectWaitMs, &StateExpired, this);
}

void ZQLobbyCallback::OnTimeoutWarning(int32_t index)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->IsConnected(index))
        return;
    if (ZQLobbyPlayer* player = room ? room->FindPlayerByClient(index) : nullptr) {
        SendPing(player, false);
        return;
    }
    const auto ping = PingBytes(Ping, 0, 0);
    SendReliable(index, ping.data(), int32_t(ping.size()));
    TRACE_LIMITED("ConnectionTimeoutWarning. Pinging Client: %d, IP: %s, Port: %d\n", index,
                processor->GetAddressText(index).c_str(), int(ntohs(processor->GetPort(index))));
}

void ZQLobbyCallback::RestartClientPort()
{
    ZQ2::PacketProcessor* processor = Packets();
    // A host's socket is its room's.
    if (!processor || mode == kServer)
        return;
    processor->FreeConnections();
    processor->Start(uint16_t(clientPort + clientPortOffset), kClientConnections, 20);
    processor->acceptsConnections = false;
}

void ZQLobbyCallback::OnStateTimeout(TimedState& state)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (&state == &connectionState && state.GetState() == kConnecting) {
        if (mode == kServer) {
            state.SetState(kConnected, 0.0f, &StateExpired, this);
            // A host started again logs in the player it remembered for
            // its room, as a member's program does once connected.
            if (!localPlayer)
                AutoLogin();
            return;
        }
        if (!room || !processor) {
            state.SetState(kConnecting, kReconnectWaitMs, &StateExpired, this);
            return;
        }
        if (!processor->IsConnected(serverLink)) {
            const bool first = state.GetExpiryCount() <= 1;
            if (!first) {
                NoteRoomNotReached();
                clientPortOffset = uint16_t(clientPortOffset + 1 > kMaxPortOffset ? 0 : clientPortOffset + 1);
                RestartClientPort();
            }
            serverLink = processor->ConnectToHost(room->address.c_str(), uint16_t(room->port));
            PostStatusLine(first ? "Connecting to game room ..." : "Trying new port. Connecting to game room ...");
        }
        state.Restart(kReconnectWaitMs);
        return;
    }
    if (&state == &connectionState && state.GetState() == kAwaitingLogin)
        OnLoginTimeout(state);
}

void ZQLobbyCallback::Update(float elapsedMs)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (processor && !processor->AreConnectionsReady()) {
        processor->StartNetworking();
        processor->SetTimeouts(30000, 2000, 15000, 20000);
        // Programs of another protocol never get past the handshake.
        processor->SetHandshakeMask(protocolVersion);
        // A ping or a pong says all there is to say of its player's round
        // trip: one still waiting when the next goes is worth nothing.
        for (const uint32_t code : {Ping, Pong})
            processor->MarkWholeState(Type(code), 4);
        if (mode == kServer) {
            // One record more than the places: a knock on a full room is
            // a completed handshake there, and the guard decides who stays.
            if (room && processor->Start(lobbyPort, std::max(room->maxPlayers, 1) + 1, 20)) {
                processor->acceptsConnections = true;
                room->updateNumber = 1;
                // Another program may hold the lobby port, and the start
                // then binds one of the next: the room is where it listens.
                room->port = processor->GetBoundPort();
                PostStatusLine("Waiting for clients ...");
            }
        } else {
            processor->Start(uint16_t(clientPort + clientPortOffset), kClientConnections, 20);
            processor->acceptsConnections = false;
        }
    }
    if (mode == kServer) {
        if (playerListCountdown <= 0.0f) {
            SendPlayerUpdateList(kEveryClient, false);
            playerListCountdown = 15000.0f;
        }
        playerListCountdown -= elapsedMs;
        if (masterServerCountdown < 0.0f || masterServerUpdateDue) {
            UpdateMasterServer(true);
            masterServerCountdown = 60000.0f;
            masterServerUpdateDue = 0;
        } else {
            masterServerCountdown -= elapsedMs;
        }
    }
    StepPortSearch(elapsedMs);
    StepRoomCheck(elapsedMs);
    ApplyPingResults();
    FinishLogins();
    limitsTrimCountdown -= elapsedMs;
    if (limitsTrimCountdown <= 0.0f) {
        TrimLimits();
        limitsTrimCountdown = 1000.0f;
    }
    GuardConnections(elapsedMs);
    StepOutgoing();
    SayStillHere(elapsedMs);
    connectionState.Tick(elapsedMs);
    gameState.Tick(elapsedMs);
    Pump();
    // A save replaces the whole file on disk: whatever the frame changed is
    // written once, and while changes keep coming (a crowd logging in) they
    // share one write every two seconds. Closing the room saves what is left.
    roomSaveCountdown = std::max(0.0f, roomSaveCountdown - elapsedMs);
    if (room && room->saveDue && roomSaveCountdown <= 0.0f) {
        room->SaveIfDue();
        roomSaveCountdown = kRoomSaveIntervalMs;
    }
}
