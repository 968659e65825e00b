#include "lobby/service/KLVLobbyCallback.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQKeyFile.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQText.h"
#include "engine/core/ZQTrace.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQContentTransfer.h"
#include "net/ZQHttpRequest.h"

#include <sodium.h>

namespace {

// The codes the lobby hands to the match named by the game id after them.
bool IsMatchCode(uint32_t code)
{
    using namespace KLVGameMsg;
    switch (code) {
    case kPaddleUpdate: case kReserved101:
    case kBallUpdate: case kBallSpawn: case kBallLost: case kReserved113:
    case kBrickHit: case kBrickUpdate:
    case kServerUpdate: case kCatchUp: case kReady:
    case kPowerUpSpawn: case kLightning: case kBallSwap: case kBallExplosion: case kBallSplit: case kTimeOut:
    case kLevelEndState: case kBonusResults: case kResultsDone: case kLevelChange:
    case kLobbyGameData:
        return true;
    default:
        return false;
    }
}

// The game's own lobby extension codes (player records, spectating,
// ranking): handled by the game's dispatcher, never by the engine's.
bool IsGameExtensionCode(uint32_t code)
{
    return (code >= 0xD8A30033 && code <= 0xD8A30036) || (code >= 0xD8A30100 && code <= 0xD8A30163);
}

}  // namespace

KLVLobbyCallback::KLVLobbyCallback(ZQ2::PacketProcessor* processor) : ZQLobbyCallback(processor)
{
    playerRecordVersion = KLVLobby::kPlayerRecordVersion;
    protocolVersion = kGameProtocolVersion;
    clientPort = 24200;
    lobbyPort = 24100;
}

void KLVLobbyCallback::EndMasterServerRequest() { masterServerRequest.reset(); }

KLVLobbyCallback::~KLVLobbyCallback()
{
    // The room's games may be this callback's matches: close it while the
    // game part still stands.
    if (room)
        CloseRoom();
}

std::unique_ptr<ZQLobby> KLVLobbyCallback::CreateLobby()
{
    auto created = std::make_unique<KLVLobby>(this);
    created->createPlayer = [this] { return CreatePlayer(); };
    // The room log is written while the lobby screen is up: a room opened
    // under it (the host's own room again after a restart, another room
    // from the list) logs from its first line, as one the screen met does.
    if (onlineScene && onlineScene->OnlineKind() == KLVOnlineScene::kLobbyScene)
        created->logOn = 1;
    return created;
}

std::unique_ptr<ZQLobbyPlayer> KLVLobbyCallback::CreatePlayer() { return std::make_unique<KLVPlayer>(); }

void KLVLobbyCallback::ChangeLobby(const ZQGuid* roomId, const std::string& name, const std::string& address,
                                   int32_t port)
{
    ZQLobbyCallback::ChangeLobby(roomId, name, address, port);
    if (!room)
        return;
    if (mode == kServer) {
        ChatRoom* chat = room->FindChatRoom(ChatRoom::kPublicRoom);
        if (!chat) {
            auto made = std::make_unique<ChatRoom>();
            made->id = ChatRoom::kPublicRoom;
            chat = made.get();
            room->chatRooms.push_back(std::move(made));
        }
        room->nextChatRoomId = std::max(room->nextChatRoomId, 2);
        chat->name = "Public Chat Room";
        chat->permanent = 1;
        chat->owner = -1;
    }
    if (keepsLastRoom) {
        GameSettings& settings = GameSettings::Get();
        settings.lastLobbyId = GuidToText(room->roomId);
        settings.lastLobbyName = room->name;
        settings.lastLobbyCode = room->adminCode;
        settings.lastLobbyAddr = room->address;
        settings.lastLobbyPort = room->port;
        settings.Save();
    }
}

void KLVLobbyCallback::SetLocalPlayer(ZQLobbyPlayer* player)
{
    if (room && localPlayer)
        room->SaveMailbox(localPlayer);
    ZQLobbyCallback::SetLocalPlayer(player);
    if (room && player)
        room->LoadMailbox(player);
}

// ---------------------------------------------------------------- master server

namespace {

// 64 hexadecimal digits: the room id hashed under the installation key, in
// a context of its own so the value says nothing about other uses of the key.
std::string MasterServerKey(const ZQGuid& roomId, const std::string& keyPath)
{
    ZQKeyFile::Key key;
    if (keyPath.empty() || !ZQKeyFile::LoadOrCreate(keyPath, key))
        return {};
    std::string message = "KLV master-server room key";
    message += GuidToText(roomId);
    uint8_t hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       key.data(), key.size());
    sodium_memzero(key.data(), key.size());
    std::string hex;
    for (uint8_t byte : hash)
        AppendPercentHex(hex, byte);
    std::erase(hex, '%');
    return hex;
}

}  // namespace

std::string KLVLobbyCallback::MasterServerForm(bool active) const
{
    uint32_t total = 0, online = 0;
    for (const auto& player : room->players) {
        total += (player->status & ZQLobbyPlayer::kDeleted) == 0;
        online += player->clientIndex == kOwnClient || IsClientConnected(player->clientIndex);
    }
    std::string body = "id=" + GuidToText(room->roomId);
    body += "&name=" + UrlEncode(room->name, false);
    body += "&location=" + UrlEncode(room->location, false);
    body += "&notes=" + UrlEncode(room->notes, false);
    body += "&port=" + std::to_string(room->port);
    body += "&totalplayers=" + std::to_string(total);
    body += "&onlineplayers=" + std::to_string(online);
    body += "&active=" + std::string(active ? "1" : "0");
    return body;
}

void KLVLobbyCallback::UpdateMasterServer(bool active)
{
    // Only a host registers, and only a public room.
    if (!room || !room->isPublic || mode != kServer)
        return;
    const std::string key = MasterServerKey(room->roomId, room->InstallationKeyPath());
    if (key.empty()) {
        LogMessage("The room is not registered with the master server: no installation key");
        return;
    }
    if (!masterServerRequest)
        masterServerRequest = std::make_unique<ZQHttpRequest>();
    masterServerRequest->port = masterServerPort;
    const std::string address =
        masterServerAddress.empty() ? GameSettings::Get().masterServerAddress : masterServerAddress;
    const std::string form = MasterServerForm(active);
    masterServerRequest->Post(address + "/cgi-bin/klvupdateserver.pl", form + "&key=" + key);
    Trace("Updating Master Server: %s\n", form.c_str());
}

// ---------------------------------------------------------------- connections

void KLVLobbyCallback::OnConnected(int32_t index)
{
    TRACE_LIMITED("KLV Callback::Connect\n");
    ZQLobbyCallback::OnConnected(index);
    // A hosted room's clients become players only by logging in.
    if (mode == kServer && room)
        return;
    if (mode == kClient && index == serverLink && room)
        return;
    OnPeerConnected(index);
}

bool KLVLobbyCallback::ComesFrom(const ZQLobbyPlayer* player, uint32_t address, uint16_t port) const
{
    if (!player || address == 0)
        return false;
    const bool isLocal = player->localAddress != 0 && player->localAddress == address && player->localPort == port &&
                         IsTrustedLanAddress(player->id, address, port);
    return isLocal || (player->address == address && player->port == port);
}

bool KLVLobbyCallback::BindPeer(ZQLobbyPlayer* player, int32_t index)
{
    if (player->id == localPlayerId)
        return false;
    // A record keeps a live connection: another never takes it over.
    if (player->clientIndex != index && player->clientIndex != kNoClient && IsClientConnected(player->clientIndex))
        return false;
    if (room)
        room->BindClient(player, index);
    else
        player->clientIndex = index;
    return true;
}

void KLVLobbyCallback::OnPeerConnected(int32_t index)
{
    const ZQ2::PacketProcessor* processor = Packets();
    if (!processor)
        return;
    // The accepting side speaks first: its first message completes the
    // connection on the side that asked for it.
    uint8_t hello[9] = {};
    ZQBitWriter w(hello, int32_t(sizeof hello));
    w.WriteBits(KLVLobbyMsg::kPing, 32);
    w.WriteBits(0, 32);
    w.WriteBits(0, 8);
    Send(index, kReliable, hello, int32_t(sizeof hello));
    const uint32_t address = processor->GetAddress(index);
    const uint16_t port = processor->GetPort(index);
    if (mode == kClient && OnMatchPeerConnected(index, address, port))
        return;
    // A connection from a known player's address is that player's (a
    // spectator, or a player whose match is still being set up).
    const auto bind = [&](ZQLobbyPlayer* player) {
        if (ComesFrom(player, address, port))
            BindPeer(player, index);
    };
    for (ZQLobbyPlayer* player : extraPlayers)
        bind(player);
    if (room)
        for (const auto& player : room->players)
            bind(player.get());
    PostStatusLine("Connection opened");
    ZQLobby::Log("*** Connection Opened (ClientID: %d)", index);
}

bool KLVLobbyCallback::OnMatchPeerConnected(int32_t index, uint32_t address, uint16_t port)
{
    const ZQLobbyGame* game = currentGame;
    if (!game || !game->hostPlayer || !game->opponentPlayer)
        return false;
    KLVPlayer* host = game->hostPlayer;
    KLVPlayer* opponent = game->opponentPlayer;
    TRACE_LIMITED("KLV Callback::Connect - Peer-to-Peer connection\n");
    TRACE_LIMITED("Connected to to %u, port %d.\n", ntohl(address), int(ntohs(port)));
    TRACE_LIMITED("Host Address to %u, port %d.\n", ntohl(host->address), int(ntohs(host->port)));
    TRACE_LIMITED("Opponent Address to %u, port %d.\n", ntohl(opponent->address), int(ntohs(opponent->port)));
    // This program's player by id: a computer may be playing it.
    const auto own = [this](const KLVPlayer* player) { return localPlayerId != 0 && player->id == localPlayerId; };
    if (own(opponent) && ComesFrom(host, address, port)) {
        BindPeer(host, index);
        // A host may send the match only to its subscribers.
        Subscribe(index, opponent->id, uint32_t(game->gameId));
        PostStatusLine("Connected to game host ...");
        ZQLobby::Log("*** Connected to game host. Subscribing ... (PlayerID: %u, GameID: %d)", host->id,
                     game->gameId);
        return true;
    }
    if (!own(host) || !ComesFrom(opponent, address, port))
        return false;
    if (opponent->clientIndex != kNoClient && opponent->clientIndex != index)
        TRACE_LIMITED("Connection Opponent's ClientID doesn't match source. (ClientID: %d, source: %d)\n",
                      opponent->clientIndex, index);
    if (BindPeer(opponent, index))
        SendPing(opponent, false);
    PostStatusLine("Connected to game opponent ...");
    ZQLobby::Log("*** Connected to game Opponent (PlayerID: %u, GameID: %d)", opponent->id, game->gameId);
    return true;
}

void KLVLobbyCallback::OnDisconnected(int32_t index, int32_t reason)
{
    DropSubscriberLink(index);
    if (!LoseSpectatedLink(index))
        EndMatchOfLostLink(index);
    if (mode == kClient && room && index != serverLink)
        for (const auto& player : room->players)
            if (player->clientIndex == index) {
                room->BindClient(player.get(), kNoClient);
                PostStatusLine("Disconnecting player " + player->name);
                ZQLobby::Log("<<< Disconnecting player (ClientID: %d, PlayerID: %u)", index, player->id);
            }
    if (ZQContentTransfer* transfer = LogoTransfer())
        transfer->DropPeer(index);
    ZQLobbyCallback::OnDisconnected(index, reason);
}

bool KLVLobbyCallback::LoseSpectatedLink(int32_t index)
{
    if (!onlineScene || onlineScene->OnlineKind() != KLVOnlineScene::kLobbyScene)
        return false;
    const int32_t gameId = onlineScene->OnSpectatedLinkLost(index);
    if (gameId < 0)
        return false;
    PostStatusLine("Lost connection to spectated game ...");
    // The room says whether the game still goes on, and where its players are.
    RequestGameInfo(gameId);
    return true;
}

void KLVLobbyCallback::EndMatchOfLostLink(int32_t index)
{
    if (!onlineScene || onlineScene->OnlineKind() != KLVOnlineScene::kGameScene)
        return;
    auto* game = dynamic_cast<KLVGameInstance*>(onlineScene->OnlineGame());
    if (!game || game != currentGame || !game->isNetworked)
        return;
    // Without the room nobody referees: the match ends here, as the room's
    // end of a lost connection would end it.
    if (mode == kClient && index == serverLink) {
        ProcessEndGame(localPlayerId, game->gameId, kEndLostConnection);
        return;
    }
    // The other player's link: the room is told, and its end follows. A
    // match that already ended or was given up has sent its end.
    const KLVPlayer* other = game->sidePlayers[0];
    if (other && other->clientIndex == index && game->state != ZQLobbyGame::kEnded &&
        game->state != ZQLobbyGame::kGivenUp)
        EndGame(localPlayerId, game->gameId, kEndLostConnection);
}

void KLVLobbyCallback::MarkMatchStates(ZQ2::PacketProcessor& processor)
{
    // Masks over the bytes after the code: the game id, then the update's
    // order number (never part of its subject), then the byte that holds the
    // colour; a report is about the player whose id follows the game id.
    constexpr uint8_t kAll = 0xFF;
    using namespace KLVGameMsg;
    processor.MarkWholeState(kPaddleUpdate, {kAll, kAll, kAll, kAll, 0, 0, 0x80});  // u16 order, u1 colour
    processor.MarkWholeState(kBallUpdate, {kAll, kAll, kAll, kAll, 0, 0, 0xF0});    // u16 order, u4 colour
    processor.MarkWholeState(kBrickUpdate, {kAll, kAll, kAll, kAll, 0, 0, 0x01});   // u16 order, u7 level, u1 colour
    processor.MarkWholeState(kServerUpdate, 8);
}

void KLVLobbyCallback::Update(float elapsedMs)
{
    if (ZQ2::PacketProcessor* processor = Packets(); processor && !processor->IsWholeState(KLVGameMsg::kPaddleUpdate))
        MarkMatchStates(*processor);
    ZQLobbyCallback::Update(elapsedMs);
    if (mode == kServer && room)
        UpdateRoomGames(elapsedMs);
    if (ZQContentTransfer* transfer = LogoTransfer())
        transfer->Update(elapsedMs);
    OnOpenPortRequest(elapsedMs);
}

void KLVLobbyCallback::UpdateRoomGames(float elapsedMs)
{
    // The room referees the matches between two other programs (no scene
    // plays them here) and waits out every confirmation countdown; the
    // scene runs the match this program's own player plays.
    std::vector<int32_t> due;
    for (const auto& owned : room->games) {
        const auto* game = dynamic_cast<const KLVGameInstance*>(owned.get());
        if (!game || game == currentGame)
            continue;
        const bool inPlay = game->state == ZQLobbyGame::kPlaying || game->state == ZQLobbyGame::kPlayingToo ||
                            game->state == ZQLobbyGame::kLevelChange;
        if (inPlay && !(game->hostPlayer && game->opponentPlayer)) {
            // Within the log's budget per line, however long the game stays so.
            ZQLobby::Log("Error Thinking about Game. Undefined Players. (Game ID: %d, State: %d)", game->gameId,
                         game->state);
            ZQLobby::Log("Error Thinking about Game. Undefined Players. (Player 0: %d, Player 1: %d)",
                         game->hostPlayer ? int32_t(game->hostPlayer->id) : -1,
                         game->opponentPlayer ? int32_t(game->opponentPlayer->id) : -1);
            continue;
        }
        const bool relayed = inPlay && game->hostPlayer->HasNetworkControl() &&
                             game->opponentPlayer->HasNetworkControl();
        if (relayed || game->state == ZQLobbyGame::kConfirming)
            due.push_back(game->gameId);
    }
    // A game's update may end it; each is looked up again.
    for (int32_t gameId : due)
        if (auto* game = dynamic_cast<KLVGameInstance*>(room->FindGame(gameId)))
            game->Update(elapsedMs);
}

// The game's logo transfer, when there is a game object and it made one.
ZQContentTransfer* KLVLobbyCallback::LogoTransfer()
{
    KLVGame* game = KLVGame::GetSingleton();
    return game ? game->ContentTransfer() : nullptr;
}

// ---------------------------------------------------------------- receiving

void KLVLobbyCallback::OnMessage(int32_t index, const uint8_t* data, int32_t length)
{
    if (!data || length < 4)
        return;
    ZQBitReader reader(data, length);
    uint32_t code = 0;
    reader.ReadBits(&code, 32);
    if (HandleGameMessage(index, code, reader))
        return;
    // The logo transfer's two codes are its own; the lobby protocol has no
    // use for them.
    if (code == ZQContentTransfer::kChunkMessage || code == ZQContentTransfer::kRequestMessage) {
        if (ZQContentTransfer* transfer = LogoTransfer())
            transfer->OnMessage(index, code, reader);
        return;
    }
    DispatchLobbyMessage(index, code, reader);
}

bool KLVLobbyCallback::HandleGameMessage(int32_t index, uint32_t code, ZQBitReader& reader)
{
    if (IsMatchCode(code)) {
        readingCode = code;
        const uint32_t gameId = ZQLobbyWire::Read32(reader);
        if (CutShort(reader, index))
            return true;
        if (KLVGameInstance* game = FindGame(int32_t(gameId)))
            game->ProcessGameMessage(index, code, reader);
        return true;
    }
    if (!IsGameExtensionCode(code))
        return false;
    HandleGameExtension(index, code, reader);
    return true;
}

void KLVLobbyCallback::SendCatchUp(int32_t clientIndex, KLVGameInstance* game)
{
    if (!game)
        return;
    if (game->layer)
        game->SendCatchUp(clientIndex);
    PostStatusLine("Sending game update to spectator ...");
    if (ZQLobby::HasRoom())
        ZQLobby::Log(">>> Sending game update to spectator. (ClientID: %d, Game ID: %d)", clientIndex, game->gameId);
}

bool KLVLobbyCallback::Subscribe(int32_t clientIndex, uint32_t playerId, uint32_t gameId)
{
    uint8_t bytes[12] = {};
    ZQBitWriter w(bytes, int32_t(sizeof bytes));
    w.WriteBits(KLVGameMsg::kSubscribe, 32);
    w.WriteBits(playerId, 32);
    w.WriteBits(gameId, 32);
    return Send(clientIndex, kOrdered, bytes, int32_t(sizeof bytes));
}

// ---------------------------------------------------------------- records

void KLVLobbyCallback::AddGame(KLVGameInstance* game)
{
    if (game && std::find(games.begin(), games.end(), game) == games.end())
        games.push_back(game);
}

void KLVLobbyCallback::RemoveGame(KLVGameInstance* game) { std::erase(games, game); }

KLVGameInstance* KLVLobbyCallback::FindGame(int32_t gameId) const
{
    if (room)
        if (auto* game = dynamic_cast<KLVGameInstance*>(room->FindGame(gameId)))
            return game;
    for (KLVGameInstance* game : games)
        if (game->gameId == gameId)
            return game;
    return nullptr;
}

void KLVLobbyCallback::AddPlayer(ZQLobbyPlayer* player)
{
    if (player && std::find(extraPlayers.begin(), extraPlayers.end(), player) == extraPlayers.end())
        extraPlayers.push_back(player);
}

void KLVLobbyCallback::ShowRoomText(uint32_t senderId, const std::string& text)
{
    if (onlineScene && onlineScene->ShowRoomText(senderId, text))
        return;
    ZQLobbyCallback::ShowRoomText(senderId, text);
}
