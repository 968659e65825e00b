#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQBitStream.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

// Fields of one message, written as the protocol lays them out; the first
// word is a lobby code or a whole type word of the game's own.
class Fields {
public:
    explicit Fields(uint32_t code) : bytes(1024, 0), w(bytes.data(), 1024)
    {
        w.WriteBits(code < LobbyMsg::kBase ? LobbyMsg::Type(code) : code, 32);
    }
    Fields& U32(uint32_t v) { w.WriteBits(v, 32); return *this; }
    Fields& U16(uint32_t v) { w.WriteBits(v, 16); return *this; }
    Fields& U8(uint32_t v) { w.WriteBits(v, 8); return *this; }
    Fields& Bits(uint32_t v, int n) { w.WriteBits(v, n); return *this; }
    Fields& Str(const std::string& s) { w.WriteString(s.c_str(), 8); return *this; }
    Fields& Guid(const ZQGuid& g) { w.WriteGuid(g); return *this; }
    std::vector<uint8_t> Done() const { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + w.GetBytesUsed()); }

private:
    std::vector<uint8_t> bytes;
    ZQBitWriter w;
};

// A callback that records what it sends; the connections it is told of
// are connected.
class SeatLobby : public RecordingLobby {
public:
    SeatLobby() { keepsLastRoom = false; }
    bool IsClientConnected(int32_t index) const override { return connected.count(index) != 0; }
    // What went out with this code (a lobby code or a whole type word).
    std::vector<Sent> Of(uint32_t code) const
    {
        const uint32_t type = code < LobbyMsg::kBase ? LobbyMsg::Type(code) : code;
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (CodeOf(s.bytes) == type)
                out.push_back(s);
        return out;
    }
    std::set<int32_t> connected;
};

// The online scene's part, as far as the lobby service asks for it.
class RecordingOnlineScene : public KLVOnlineScene {
public:
    explicit RecordingOnlineScene(uint32_t kind = kLobbyScene) : kind(kind) {}
    uint32_t OnlineKind() const override { return kind; }
    ZQLobbyGame* OnlineGame() const override { return nullptr; }
    void ForgetGame() override {}
    void ShowLobbyMessage(const std::string& text, int32_t dialogId, uint32_t buttons, int32_t timeoutMs) override
    {
        boxes.push_back({text, dialogId, buttons, timeoutMs});
    }
    void OnSpectatePermission(int32_t gameId, uint32_t playerId, int32_t result) override
    {
        permissions.push_back({gameId, int32_t(playerId), result});
    }
    void RefreshPlayerList() override { ++refreshes; }
    struct Box {
        std::string text;
        int32_t dialogId;
        uint32_t buttons;
        int32_t timeoutMs;
    };
    uint32_t kind;
    std::vector<Box> boxes;
    std::vector<std::vector<int32_t>> permissions;
    int32_t refreshes = 0;
};

// A game room this program hosts, with players seated on connections as a
// login would seat them (logged in, online, on their own connection).
struct RoomWorld {
    RoomWorld()
    {
        folder.MakeFolder("rooms");
        room.SetFolder(folder.Join("rooms"));
        room.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        room.serverMode = true;
        room.roomId = ZQGuid{0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
        ZQLobbyPlayer::SetPasswordHashCost(1, 8192);
        lobby.room = &room;
        lobby.mode = ZQLobbyCallback::kServer;
    }
    ~RoomWorld()
    {
        for (const auto& game : room.games)
            if (auto* klv = dynamic_cast<KLVGameInstance*>(game.get()))
                klv->Cleanup();
        lobby.room = nullptr;
    }

    // A player logged in on the connection (kOwnClient: the host's own).
    KLVPlayer* Seat(const std::string& name, int32_t index, uint16_t permissions = ZQLobbyPlayer::kNewPermissions)
    {
        auto made = std::make_unique<KLVPlayer>();
        made->name = name;
        auto* player = static_cast<KLVPlayer*>(room.AddNewPlayer(std::move(made)));
        room.BindClient(player, index);
        player->status = ZQLobbyPlayer::kOnline;
        player->permissions = permissions;
        if (index == ZQLobbyCallback::kOwnClient)
            lobby.SetLocalPlayer(player);
        else
            lobby.connected.insert(index);
        return player;
    }

    // A waiting game hosted by the player, as the room lists it.
    KLVGameInstance* Host(KLVPlayer* host)
    {
        auto made = std::make_unique<KLVGameInstance>();
        made->lobby = &lobby;
        made->hostPlayerId = int32_t(host->id);
        made->hostPlayer = host;
        KLVGameInstance* game = made.get();
        room.AddNewGame(std::move(made));
        host->status |= ZQLobbyPlayer::kHosting;
        host->hostedGame = game;
        return game;
    }

    // Everything a forged message could change, as one text.
    std::string Snapshot() const
    {
        std::ostringstream out;
        for (const auto& p : room.players) {
            out << p->id << ' ' << p->name << ' ' << p->notes << ' ' << p->status << ' ' << p->permissions << ' '
                << p->updateCounter << ' ' << p->wins << ' ' << p->losses << ' ' << p->quits << ' ' << p->rank << ' '
                << p->clientIndex << ' ' << p->localPort << ' ' << p->mailbox.size() << ' ' << p->StoredPassword()
                << ' ' << (p->hostedGame ? p->hostedGame->gameId : -1);
            if (auto* k = dynamic_cast<const KLVPlayer*>(p.get()))
                out << ' ' << k->logoId.data1 << ' ' << k->paddleRef.className << ' ' << k->paddleRef.typeName;
            out << '\n';
        }
        for (const auto& g : room.games) {
            out << "game " << g->gameId << ' ' << g->state << ' ' << g->hostPlayerId << ' ' << g->opponentPlayerId
                << ' ' << g->result << ' ' << int(g->hostReady) << int(g->opponentReady);
            if (auto* k = dynamic_cast<const KLVGameInstance*>(g.get()))
                out << ' ' << k->maxSpectators << ' ' << k->recipients.size() << ' ' << k->chatRoomId;
            out << '\n';
        }
        for (const auto& c : room.chatRooms) {
            out << "chat " << c->id << ' ' << c->owner << ' ' << c->name;
            for (const ZQLobbyPlayer* m : c->members)
                out << ' ' << m->id;
            out << '\n';
        }
        out << "news " << room.news.size() << ' ' << room.lastNewsId << '\n';
        return out.str();
    }

    ManualClock clock;
    FileTestFolder folder;
    SeatLobby lobby;
    KLVLobby room{&lobby};
};

class SeatedRoom : public testing::Test, public RoomWorld {};
