// Any bytes as a lobby message: in band into a room host (from a member
// logged in on its connection, or from a connection without a login) or
// into a member (from its server link, or from a peer), or out of band into
// either. The first byte picks the way in (and whether the room's disk
// fails, so that a new player's save is refused); the second is the message code
// (every lobby code, then the game's own), the rest its fields. The room
// has a match in play with a spectator, room news and mail; its members are
// bound to their connections, as a login binds them, and a login that names
// the room and its version can succeed, for a record or a new player (the
// password work at the lowest cost, so an input stays quick). The password
// work is let finish, then the room must still hold: no record on a
// connection another was seated on, one record per connection, chat-room
// members that are the room's players, on the host no empty chat room but
// a permanent one, and every list within its bound.
#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "engine/core/ZQBitStream.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

constexpr int32_t kMemberLink = 3, kOtherMember = 4, kSpectatorLink = 5, kNoLogin = 9, kServerLink = 2, kPeer = 6,
                  kClientSpectator = 7;
// What one message may bring back at most (a list answered in parts).
constexpr size_t kMaxSends = 512;

// The game's own codes, reached after the lobby protocol's.
const uint32_t kGameCodes[] = {
    KLVLobbyMsg::kPlayerEdit,      KLVLobbyMsg::kTopPlayersRequest, KLVLobbyMsg::kTopPlayers,
    KLVLobbyMsg::kLocalPort,       KLVLobbyMsg::kSpectateRequest,   KLVLobbyMsg::kSpectateAnswer,
    KLVLobbyMsg::kMaxSpectators,   KLVLobbyMsg::kOpenPortRequest,   KLVLobbyMsg::kOpenChatRoom,
    KLVGameMsg::kSubscribe,        KLVGameMsg::kUnsubscribe,        KLVGameMsg::kLobbyGameData,
};
constexpr uint32_t kLobbyCodes = LobbyMsg::kLast - LobbyMsg::kFirst + 1;

uint32_t CodeAt(uint8_t pick)
{
    const uint32_t index = pick % (kLobbyCodes + std::size(kGameCodes));
    return index < kLobbyCodes ? LobbyMsg::Type(LobbyMsg::kFirst + index) : kGameCodes[index - kLobbyCodes];
}

// Sends nowhere, counting; connections 0 to 15 are connected.
class QuietLobby : public KLVLobbyCallback {
public:
    QuietLobby() { keepsLastRoom = false; }
    bool Send(int32_t, int32_t, const uint8_t*, int32_t) override
    {
        ++sends;
        return true;
    }
    size_t sends = 0;
    bool IsClientConnected(int32_t index) const override { return index >= 0 && index < 16; }
    uint32_t ClientAddress(int32_t index) const override { return 0x0100007Fu + uint32_t(index << 24); }
};

// What no input changes is made once a process: the room's folder with its
// key files, and the password's verifier (a slow hash by design). The room,
// its players and its match, which any message may change, are made fresh
// for each input from these.
const std::string& Folder()
{
    static const std::string folder = FuzzScratchFolder("kv_fuzz_lobby");
    return folder;
}

// A room folder that cannot be written (its parent is a file): the room's
// saves fail there, as on a full disk.
const std::string& BrokenFolder()
{
    static const std::string folder = [] {
        const std::string file = Folder() + "not-a-folder";
        if (FILE* made = std::fopen(file.c_str(), "w"))
            std::fclose(made);
        return file + "/";
    }();
    return folder;
}

const std::string& Verifier()
{
    static const std::string verifier = [] {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        return ZQLobbyPlayer::MakeVerifier("pw");
    }();
    return verifier;
}

struct Side {
    Side(bool server, bool diskFails)
    {
        room.SetFolder(diskFails ? BrokenFolder() : Folder());
        room.SetKeyFiles(Folder() + "secret.key", Folder() + "installation.key");
        room.serverMode = server;
        room.playerRecordVersion = KLVLobby::kPlayerRecordVersion;
        room.roomId = ZQGuid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
        room.name = "Fuzz Room";
        auto chat = std::make_unique<ChatRoom>();
        chat->id = ChatRoom::kPublicRoom;
        chat->name = "Public Chat Room";
        chat->permanent = 1;
        chat->owner = -1;
        room.chatRooms.push_back(std::move(chat));
        room.nextChatRoomId = 2;
        // Ann hosts a match against Bob; Dee watches it; Cid is offline.
        const char* names[] = {"ANN", "BOB", "CID", "DEE"};
        KLVPlayer* players[4] = {};
        for (int i = 0; i < 4; ++i) {
            auto made = std::make_unique<KLVPlayer>();
            made->name = names[i];
            players[i] = static_cast<KLVPlayer*>(room.AddNewPlayer(std::move(made)));
            // The host keeps the verifier, a member the password itself.
            if (server)
                players[i]->SetVerifier(Verifier(), room.RecordScope());
            else
                players[i]->SetPassword("pw", room.RecordScope());
        }
        const int32_t seats[4] = {server ? kMemberLink : ZQLobbyCallback::kOwnClient,
                                  server ? kOtherMember : kPeer, ZQLobbyPlayer::kNoClient,
                                  server ? kSpectatorLink : kClientSpectator};
        for (int i = 0; i < 4; ++i) {
            // Seated as a login seats them: bound to the connection, which
            // is how the host finds the member a message comes from.
            room.BindClient(players[i], seats[i]);
            if (seats[i] != ZQLobbyPlayer::kNoClient) {
                players[i]->status = ZQLobbyPlayer::kOnline;
                seated[seats[i]] = players[i]->id;
            }
        }
        auto made = std::make_unique<KLVGameInstance>();
        made->lobby = &lobby;
        made->hostPlayerId = int32_t(players[0]->id);
        made->opponentPlayerId = int32_t(players[1]->id);
        made->hostPlayer = players[0];
        made->opponentPlayer = players[1];
        made->state = ZQLobbyGame::kPlaying;
        made->isNetworked = 1;
        made->isReferee = server ? 1 : 0;
        made->maxSpectators = 4;
        game = made.get();
        room.AddNewGame(std::move(made));
        for (KLVPlayer* p : {players[0], players[1]}) {
            p->status |= ZQLobbyPlayer::kInGame;
            p->hostedGame = game;
        }
        auto gameChat = std::make_unique<ChatRoom>();
        gameChat->id = room.nextChatRoomId++;
        gameChat->name = "ANN vs. BOB";
        gameChat->owner = int32_t(players[0]->id);
        gameChat->gameRoom = 1;
        for (KLVPlayer* p : {players[0], players[1], players[3]})
            gameChat->AddMember(p);
        game->chatRoomId = gameChat->id;
        room.chatRooms.push_back(std::move(gameChat));
        if (server) {
            game->AddSubscriber(kMemberLink, 0);
            game->AddSubscriber(kOtherMember, 0);
        } else {
            game->AddSubscriber(kPeer, 0);
        }
        game->AddSubscriber(server ? kSpectatorLink : kClientSpectator, 1);
        auto news = std::make_unique<NewsItem>();
        news->id = ++room.lastNewsId;
        news->type = NewsItem::kRoom;
        news->senderId = int32_t(players[0]->id);
        news->senderName = "ANN";
        news->subject = "Finals";
        news->body = "Tonight.";
        room.news.push_back(std::move(news));
        auto mail = std::make_unique<NewsItem>();
        mail->id = ++room.lastNewsId;
        mail->type = NewsItem::kPrivate;
        mail->senderId = int32_t(players[1]->id);
        mail->senderName = "BOB";
        mail->subject = "Rematch?";
        players[0]->mailbox.push_back(std::move(mail));
        lobby.room = &room;
        lobby.mode = server ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
        lobby.serverLink = kServerLink;
        lobby.gameState.SetState(5, 0.0f, nullptr, nullptr);
        if (!server) {
            lobby.SetLocalPlayer(players[0]);
            lobby.currentGame = game;
            lobby.gameState.SetState(ZQLobbyCallback::kGamePlaying, 0.0f, nullptr, nullptr);
            lobby.connectionState.SetState(ZQLobbyCallback::kAwaitingLogin, 20000.0f, nullptr, nullptr);
        }
    }
    ~Side()
    {
        for (const auto& owned : room.games)
            if (auto* klv = dynamic_cast<KLVGameInstance*>(owned.get()))
                klv->Cleanup();
        lobby.currentGame = nullptr;
        lobby.SetLocalPlayer(nullptr);
        lobby.room = nullptr;
    }
    // Frames until the password work is done (bounded).
    void Settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            lobby.Update(16.0f);
        } while (lobby.IsCheckingPassword() && std::chrono::steady_clock::now() < until);
    }
    void CheckRoom() const
    {
        std::set<int32_t> connections;
        for (const auto& p : room.players) {
            const int32_t index = p->clientIndex;
            if (index == ZQLobbyPlayer::kNoClient || index == ZQLobbyCallback::kOwnClient)
                continue;
            // One record per connection, and a seat stays its owner's.
            CHECK(connections.insert(index).second);
            const auto seat = seated.find(index);
            CHECK(seat == seated.end() || seat->second == p->id);
            CHECK(!room.serverMode || p->mailbox.size() <= ZQLobbyCallback::kMaxMailboxItems + 1);
        }
        for (const auto& chat : room.chatRooms) {
            // A member lists rooms before it knows who is in them.
            CHECK(!room.serverMode || chat->permanent || !chat->members.empty());
            CHECK(chat->members.size() <= room.players.size());
            for (const ZQLobbyPlayer* member : chat->members) {
                bool listed = false;
                for (const auto& p : room.players)
                    listed = listed || p.get() == member;
                CHECK(listed);
            }
        }
        // Bounded by what one message may make: on the host one room, one
        // game or one post; a member's lists are bounded by the message.
        if (room.serverMode) {
            CHECK(room.chatRooms.size() <= room.players.size() + 3);
            CHECK(room.games.size() <= room.players.size() + 1);
            CHECK(room.news.size() <= 2);
        }
        CHECK(lobby.openPorts.size() <= KLVLobbyCallback::kMaxOpenPorts);
        CHECK(lobby.statusLines.size() <= ZQLobbyCallback::kMaxStatusLines);
        CHECK(lobby.sends <= kMaxSends);
        for (const auto& owned : room.games)
            if (const auto* klv = dynamic_cast<const KLVGameInstance*>(owned.get())) {
                std::set<int32_t> subscribers;
                for (const auto& s : klv->recipients)
                    CHECK(subscribers.insert(s.clientIndex).second);
            }
    }
    // The connections the world seated its records on.
    std::map<int32_t, uint32_t> seated;
    KLVGameInstance* game = nullptr;
    KLVLobby room;
    QuietLobby lobby;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 2048)
        return 0;
    // Logins a message makes hash at the same low cost.
    Verifier();
    const uint8_t way = data[0];
    const bool server = (way & 1) == 0;
    Side side(server, (way & 8) != 0);
    std::vector<uint8_t> message(size + 2);
    const uint32_t type = CodeAt(data[1]);
    ZQBitWriter w(message.data(), int32_t(message.size()));
    w.WriteBits(type, 32);
    for (size_t i = 2; i < size; ++i)
        w.WriteBits(data[i], 8);
    const int32_t length = w.GetBytesUsed();
    if (way & 4) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000002);
        from.sin_port = htons(24200);
        side.lobby.OnOutOfBandMessage(from, message.data(), length);
    } else {
        const int32_t sender = server ? ((way & 2) ? kNoLogin : kMemberLink) : ((way & 2) ? kPeer : kServerLink);
        side.lobby.OnMessage(sender, message.data(), length);
    }
    side.Settle();
    side.CheckRoom();
    return 0;
}
