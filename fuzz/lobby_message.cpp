// Any bytes as a lobby message: in band into a room host (from a member
// logged in on its connection, or from a connection without a login) or
// into a member (from its server link, or from a peer), or out of band into
// either. The first byte picks the way in; the second is the message code
// (so every code is reached), the rest its fields. The password work is
// let finish, then the room must still hold: one login per connection,
// chat-room members that are the room's players, and on the host no empty
// chat room but a permanent one.
#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "engine/core/ZQBitStream.h"
#include "lobby/KLVLobby.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobbyPlayer.h"

namespace {

constexpr int32_t kMemberLink = 3, kOtherMember = 4, kNoLogin = 9, kServerLink = 2, kPeer = 6;

// Sends nowhere; connections 0 to 15 are connected.
class QuietLobby : public KLVLobbyCallback {
public:
    QuietLobby() { keepsLastRoom = false; }
    bool Send(int32_t, int32_t, const uint8_t*, int32_t) override { return true; }
    bool IsClientConnected(int32_t index) const override { return index >= 0 && index < 16; }
    uint32_t ClientAddress(int32_t index) const override { return 0x0100007Fu + uint32_t(index << 24); }
};

const std::string& Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/kv_fuzz_lobby_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

struct Side {
    explicit Side(bool server)
    {
        room.SetFolder(Folder());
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
        const char* names[] = {"ANN", "BOB", "CID"};
        for (int i = 0; i < 3; ++i) {
            auto made = std::make_unique<ZQLobbyPlayer>();
            made->name = names[i];
            ZQLobbyPlayer* p = room.AddNewPlayer(std::move(made));
            p->SetPassword("pw", room.RecordScope());
            if (i < 2) {
                p->clientIndex = i == 0 ? kMemberLink : kOtherMember;
                p->status = ZQLobbyPlayer::kOnline;
            }
        }
        lobby.room = &room;
        lobby.mode = server ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
        lobby.serverLink = kServerLink;
        lobby.gameState.SetState(5, 0.0f, nullptr, nullptr);
        if (!server) {
            lobby.SetLocalPlayer(room.FindPlayer(1));
            lobby.connectionState.SetState(ZQLobbyCallback::kAwaitingLogin, 20000.0f, nullptr, nullptr);
        }
    }
    ~Side()
    {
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
            if (!(p->status & ZQLobbyPlayer::kOnline) || p->clientIndex == ZQLobbyPlayer::kNoClient)
                continue;
            CHECK(connections.insert(p->clientIndex).second);
        }
        for (const auto& chat : room.chatRooms) {
            // A member lists rooms before it knows who is in them.
            CHECK(!room.serverMode || chat->permanent || !chat->members.empty());
            for (const ZQLobbyPlayer* member : chat->members) {
                bool listed = false;
                for (const auto& p : room.players)
                    listed = listed || p.get() == member;
                CHECK(listed);
            }
        }
    }
    KLVLobby room;
    QuietLobby lobby;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 2048)
        return 0;
    static const bool cheap = [] {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        return true;
    }();
    (void)cheap;
    const uint8_t way = data[0];
    const bool server = (way & 1) == 0;
    Side side(server);
    std::vector<uint8_t> message(size + 2);
    const uint32_t type = LobbyMsg::Type(LobbyMsg::kFirst + data[1] % (LobbyMsg::kLast - LobbyMsg::kFirst + 1));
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
