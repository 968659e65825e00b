// The host's side of logins under test: a hosted room with a few players, a
// callback that records its answers instead of sending them, and a view that
// records the boxes it was asked to show.
#pragma once
#include <gtest/gtest.h>
#include <sodium.h>

#include <arpa/inet.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/login/KLVLoginView.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

// The packet is built in 256 zeroed bytes and then cut to what the writer used. The fields go in
// the order type, id, name and the single stay bit, and the name must be short enough to leave
// room for the others.
inline std::vector<uint8_t> LogoutBytes(uint32_t id, const std::string& name, bool stay)
{
    std::vector<uint8_t> bytes(256, 0);
    ZQBitWriter w(bytes.data(), 256);
    w.WriteBits(LobbyMsg::Type(LobbyMsg::Logout), 32);
    w.WriteBits(id, 32);
    w.WriteString(name.c_str(), 8);
    w.WriteBits(stay ? 1 : 0, 1);
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

// One LoginResult message read back from what the lobby sent: the connection it went to, its two
// 32-bit numbers and the text after them.
struct Answer {
    int32_t client;
    uint32_t result, value;
    std::string text;
};

// Shows nothing; keeps what it was asked to show.
class RecordingLoginView : public KLVLoginView {
public:
    struct Box {
        std::string text;
        int32_t dialogId, buttons, timeoutMs;
    };
    void ShowMessageBox(const std::string& text, int32_t dialogId, int32_t buttons, int32_t timeoutMs) override
    {
        boxes.push_back({text, dialogId, buttons, timeoutMs});
    }
    // The player handed over is owned by the unnamed parameter and goes with it, so a test can
    // check only how often this dialog was asked for.
    bool ShowCreatePlayer(std::unique_ptr<ZQLobbyPlayer>) override
    {
        ++createDialogs;
        return true;
    }
    bool ShowChangePlayer(const std::vector<SavedLogin>& logins) override
    {
        // Only the number of logins offered is kept, one entry for each call.
        changeDialogs.push_back(logins.size());
        return true;
    }
    std::vector<Box> boxes;
    int32_t createDialogs = 0;
    std::vector<size_t> changeDialogs;
};

// A callback that records what it sends; each connection index is its own
// address unless the test says otherwise.
class LoginLobby : public RecordingLobby {
public:
    LoginLobby() { keepsLastRoom = false; }
    // Indexes 0 to 63 count as connected with no link behind them; -1 and 64 do not.
    bool IsClientConnected(int32_t index) const override { return index >= 0 && index < 64; }
    uint32_t ClientAddress(int32_t index) const override
    {
        // An index the test did not enter gets 0x0A000000 plus itself in network byte order, so
        // connection 7 is htonl(0x0A000007). To put two connections at one address, enter both in
        // the map.
        const auto found = addresses.find(index);
        return found != addresses.end() ? found->second : htonl(0x0A000000u + uint32_t(index));
    }
    void DeleteLogin(const ZQGuid&, uint32_t playerId) override { deleted.push_back(playerId); }
    void SaveLogin(ZQLobby*, ZQLobbyPlayer* player) override
    {
        // Id and name are copied at the time of the call, so a later rename does not change what
        // was recorded.
        saved.push_back(player->id);
        savedNames.push_back(player->name);
    }
    std::vector<Answer> Answers() const
    {
        // Decoded anew from the sent messages on each call, in their order. The type is read again
        // only to move past its 32 bits to the result.
        std::vector<Answer> out;
        for (const Sent& s : sent)
            if (CodeOf(s.bytes) == LobbyMsg::Type(LobbyMsg::LoginResult)) {
                ZQBitReader r(s.bytes.data(), int32_t(s.bytes.size()));
                Answer a{s.client, 0, 0, {}};
                uint32_t type = 0;
                r.ReadBits(&type, 32);
                r.ReadBits(&a.result, 32);
                r.ReadBits(&a.value, 32);
                r.ReadString(&a.text, 8);
                out.push_back(a);
            }
        return out;
    }
    // Takes the bare message code, such as LobbyMsg::LoginResult, and applies LobbyMsg::Type
    // itself.
    size_t Count(uint32_t code) const
    {
        size_t n = 0;
        for (const Sent& s : sent)
            n += CodeOf(s.bytes) == LobbyMsg::Type(code);
        return n;
    }
    // Frames until no password work is left (bounded by the wall clock).
    void Settle()
    {
        // Real time bounds the wait, because the password work does not follow the manual clock.
        // After 20 seconds the loop gives up without failing the test, so the test's own checks
        // must notice a missing answer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (IsCheckingPassword() && std::chrono::steady_clock::now() < until) {
            Update(16.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Runs even when no check was pending, so Settle steps at least one frame.
        Update(16.0f);
    }
    uint32_t ClientLastHeard(int32_t index) const override
    {
        const auto found = heard.find(index);
        return found != heard.end() ? found->second : 0;
    }
    int32_t ConnectionState() const { return connectionState.GetState(); }
    bool ConnectionTimed() const { return connectionState.IsTimed(); }
    std::map<int32_t, uint32_t> addresses;
    std::map<int32_t, uint32_t> heard;  // connection -> when it was last heard from
    std::vector<uint32_t> deleted, saved;
    std::vector<std::string> savedNames;
};

// Lowers the verifiers' cost for the tests that make many of them.
class CheapVerifiers {
public:
    // The cost is one setting for the whole program. The destructor sets 2 operations and 19 MiB
    // (19 << 20 = 19922944 bytes) rather than what was in force before, so where two of these
    // overlap, the first to go ends the low cost for both.
    CheapVerifiers() { ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }
    ~CheapVerifiers() { ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20); }
};

// A hosted room with Ann (password "apple"), Del (deleted) and Held
// (logged in on connection 7).
class HostLogin : public testing::Test {
public:
    HostLogin()
    {
        // Folder, key files and room id are in place before the players are added, as their
        // passwords are set under the room's record scope.
        folder.MakeFolder("rooms");
        room.SetFolder(folder.Join("rooms"));
        room.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        room.serverMode = true;
        room.playerRecordVersion = KLVLobby::kPlayerRecordVersion;
        room.name = "Moon Base";
        CreateGuid(&room.roomId);
        ann = Add("Ann", "apple");
        del = Add("Del", "gone");
        // The status changes after the password is set, so Del is a deleted player who was given a
        // password like the others.
        del->status = ZQLobbyPlayer::kDeletedByOwner;
        held = Add("Held", "hold");
        room.BindClient(held, 7);
        held->status = ZQLobbyPlayer::kOnline;
        lobby.room = &room;
        lobby.mode = ZQLobbyCallback::kServer;
    }
    // The lobby is destroyed before the room, as it is declared later. Clearing the pointer first
    // keeps its teardown from reaching the room through it.
    ~HostLogin() override { lobby.room = nullptr; }
    ZQLobbyPlayer* Add(const std::string& name, const std::string& password)
    {
        auto made = std::make_unique<ZQLobbyPlayer>();
        made->name = name;
        ZQLobbyPlayer* p = room.AddNewPlayer(std::move(made));
        // A password that cannot be set fails the test without stopping it, and the player is
        // still returned.
        EXPECT_TRUE(p->SetPassword(password, room.RecordScope()));
        return p;
    }
    void Ask(int32_t from, const std::string& name, const std::string& password, bool newPlayer,
             uint32_t version = 21)
    {
        // The request arrives on connection "from" at once, but its password check may take
        // further frames: call Settle before reading Answers.
        lobby.Deliver(from, LoginRequestBytes(name, password, newPlayer, version, room.roomId));
    }

    // The order of these members matters: the low cost is set before the constructor makes
    // verifiers, and the folder outlives the room that holds paths into it.
    ManualClock clock;
    CheapVerifiers cheap;
    FileTestFolder folder;
    KLVLobby room;
    LoginLobby lobby;
    ZQLobbyPlayer *ann = nullptr, *del = nullptr, *held = nullptr;
};
