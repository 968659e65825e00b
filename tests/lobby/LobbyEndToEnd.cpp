// A game room end to end: a host and three members, each with its own
// connection manager on 127.0.0.1 and its own data folder, through an
// impaired network (50 ± 25 ms, 5% loss, 5% duplicates) on a clock the test
// drives. They register, log in as new players, chat in rooms and in
// private, and after the host closes and reopens the room they come back by
// themselves.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "engine/core/ZQGuid.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingChatView.h"
#include "support/TestHttpServer.h"

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr int kMembers = 3;
const char* const kNames[kMembers] = {"ARI", "BEX", "CAL"};
const char* const kPasswords[kMembers] = {"amber-7", "basalt-8", "cobalt-9"};

struct Program {
    explicit Program(const FileTestFolder& folder, const std::string& name) : lobby(&packets)
    {
        folder.MakeFolder(name);
        lobby.keepsLastRoom = false;
        lobby.roomFolder = folder.Join(name);
        lobby.secretKeyPath = folder.Join(name + "/secret.key");
        lobby.installationKeyPath = folder.Join(name + "/installation.key");
        lobby.chatView = &chat;
    }
    ZQ2::PacketProcessor packets;
    KLVLobbyCallback lobby;
    RecordingChatView chat;
    KLVPlayer profile;
};

class LobbyEndToEnd : public testing::Test {
protected:
    LobbyEndToEnd()
        : master({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK", 0, 0, false}),
          network(27050, {50, 25, 0.05, 0.05})
    {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        CreateGuid(&roomId);
        host = std::make_unique<Program>(folder, "host");
        for (int i = 0; i < kMembers; ++i)
            members.push_back(std::make_unique<Program>(folder, kNames[i]));
    }
    ~LobbyEndToEnd() override { ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20); }

    void SetUp() override
    {
        // Each manager's own port keeps real sockets apart; the network
        // knows each program by its own loopback address.
        ASSERT_TRUE(StartOnLoopback(host->packets, 8));
        roomPort = host->packets.GetBoundPort();
        host->packets.SetLink(network.Attach(LoopbackAddress(roomPort, 1)));
        host->lobby.mode = ZQLobbyCallback::kServer;
        host->lobby.lobbyPort = roomPort;
        host->lobby.masterServerAddress = "127.0.0.1";
        host->lobby.masterServerPort = master.Port();
        for (int i = 0; i < kMembers; ++i) {
            Program& m = *members[size_t(i)];
            ASSERT_TRUE(StartOnLoopback(m.packets, 8));
            m.lobby.clientPort = m.packets.GetBoundPort();
            m.lobby.clientPortOffset = 0;
            m.packets.SetLink(network.Attach(LoopbackAddress(m.lobby.clientPort, uint8_t(2 + i))));
            m.profile.name = kNames[i];
        }
    }

    void OpenRoom()
    {
        host->lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
        host->lobby.room->isPublic = 1;
        host->lobby.room->adminCode = MakeAdminCode(host->lobby.room->name, ZQLobby::kAdminCodeLength, roomId,
                                                    host->lobby.room->InstallationKeyPath());
    }

    void Frame()
    {
        clock.Advance(kFrameMs);
        host->lobby.Update(float(kFrameMs));
        for (auto& m : members)
            m->lobby.Update(float(kFrameMs));
    }
    // Frames until the condition holds, at most the given time on the
    // test's clock (and a minute of real time).
    bool RunUntil(uint32_t limitMs, const std::function<bool()>& done)
    {
        const auto wall = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (uint32_t t = 0; t < limitMs && std::chrono::steady_clock::now() < wall; t += kFrameMs) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    void Run(uint32_t ms) { RunUntil(ms, [] { return false; }); }
    bool AllMembers(int32_t state)
    {
        for (auto& m : members)
            if (m->lobby.connectionState.GetState() != state)
                return false;
        return true;
    }
    int OnlineAtHost() const
    {
        int online = 0;
        for (const auto& p : host->lobby.room->players)
            online += (p->status & ZQLobbyPlayer::kOnline) != 0;
        return online;
    }
    size_t MasterPostsWith(const std::string& field) const
    {
        size_t n = 0;
        for (const std::string& r : master.Requests())
            n += r.find(field) != std::string::npos;
        return n;
    }
    static std::vector<std::string> Lines(const Program& p, int32_t kind)
    {
        std::vector<std::string> texts;
        for (const auto& line : p.chat.lines)
            if (line.kind == kind)
                texts.push_back(line.text);
        return texts;
    }
    static std::set<std::string> Distinct(const Program& p, int32_t kind)
    {
        const auto lines = Lines(p, kind);
        return {lines.begin(), lines.end()};
    }
    Program& M(int i) { return *members[size_t(i)]; }
    uint32_t IdOf(int i) { return M(i).lobby.localPlayer ? M(i).lobby.localPlayer->id : 0; }
    int32_t ChatRoomOf(int i) { return host->lobby.room->FindChatRoomOfPlayer(IdOf(i)); }

    ManualClock clock;
    TestHttpServer master;
    ImpairedNetwork network;
    FileTestFolder folder;
    ZQGuid roomId;
    uint16_t roomPort = 0;
    std::unique_ptr<Program> host;
    std::vector<std::unique_ptr<Program>> members;
};

TEST_F(LobbyEndToEnd, ARoomHostsItsMembersFromRegistrationToTheirReturn)
{
    // 1. The room opens and registers.
    OpenRoom();
    const auto registered = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MasterPostsWith("&active=1") == 0 && std::chrono::steady_clock::now() < registered)
        Frame();
    ASSERT_EQ(MasterPostsWith("&active=1"), 1u);

    // 2. The members open it by id and address and log in as new players.
    for (auto& m : members)
        m->lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
    ASSERT_TRUE(RunUntil(20000, [&] { return AllMembers(ZQLobbyCallback::kConnected); }));
    for (int i = 0; i < kMembers; ++i) {
        M(i).lobby.SetLocalPlayer(&M(i).profile);
        M(i).lobby.Login(roomId, kNames[i], kPasswords[i], "", M(i).lobby.LoginVersion(), true, false);
    }
    ASSERT_TRUE(RunUntil(20000, [&] { return AllMembers(ZQLobbyCallback::kLoggedIn); }));
    EXPECT_EQ(OnlineAtHost(), kMembers);
    for (int i = 0; i < kMembers; ++i) {
        const ZQLobbyPlayer* record = host->lobby.room->FindPlayerByName(kNames[i]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->id, IdOf(i));
    }

    // 3. All join the public room and talk there.
    for (int i = 0; i < kMembers; ++i)
        M(i).lobby.AskToJoinChatRoom(ChatRoom::kPublicRoom);
    ASSERT_TRUE(RunUntil(5000, [&] {
        return ChatRoomOf(0) == ChatRoom::kPublicRoom && ChatRoomOf(1) == ChatRoom::kPublicRoom &&
               ChatRoomOf(2) == ChatRoom::kPublicRoom;
    }));
    Run(500);
    constexpr int kLines = 20;
    for (int n = 0; n < kLines; ++n) {
        M(n % kMembers).lobby.SendChatRoomText(ChatRoom::kPublicRoom, "public " + std::to_string(n));
        Run(500);
    }
    Run(1000);
    // A member is not sent its own lines; of the others' at least 80%
    // arrive (room lines travel unreliably, so one may also come twice).
    for (int i = 0; i < kMembers; ++i) {
        const auto heard = Distinct(M(i), KLVChatView::kRoomText);
        const size_t others = size_t(kLines - (kLines - i + kMembers - 1) / kMembers);
        EXPECT_GE(heard.size() * 10, others * 8) << kNames[i];
        for (int n = i; n < kLines; n += kMembers)
            EXPECT_EQ(heard.count("public " + std::to_string(n)), 0u) << kNames[i];
    }

    // Member 1 opens a room of its own and invites member 2, who accepts.
    M(0).lobby.OpenChatRoom("Ari's", {IdOf(1)});
    ASSERT_TRUE(RunUntil(5000, [&] { return !M(1).chat.questions.empty(); }));
    const int32_t own = ChatRoomOf(0);
    ASSERT_GT(own, ChatRoom::kPublicRoom);
    M(1).lobby.AnswerChatRoomInvite(IdOf(0), own, 1);
    ASSERT_TRUE(RunUntil(5000, [&] { return ChatRoomOf(1) == own; }));
    // Member 3 asks to join, and member 1 admits him.
    M(2).lobby.AskToJoinChatRoom(own);
    ASSERT_TRUE(RunUntil(5000, [&] { return !M(0).chat.questions.empty(); }));
    EXPECT_EQ(M(0).chat.questions.back().second, 22);
    // Lines in the room before member 3 is in reach only its two members.
    for (auto& m : members)
        m->chat.lines.clear();
    for (int n = 0; n < 10; ++n) {
        M(n % 2).lobby.SendChatRoomText(own, "own " + std::to_string(n));
        Run(500);
    }
    Run(1000);
    EXPECT_GE(Distinct(M(0), KLVChatView::kRoomText).size(), 4u);
    EXPECT_GE(Distinct(M(1), KLVChatView::kRoomText).size(), 4u);
    EXPECT_TRUE(Lines(M(2), KLVChatView::kRoomText).empty());
    M(0).lobby.JoinChatRoom(IdOf(2), own, 1);
    ASSERT_TRUE(RunUntil(5000, [&] { return ChatRoomOf(2) == own; }));

    // 4. Private messages arrive once each, in order.
    for (auto& m : members)
        m->chat.lines.clear();
    std::vector<std::string> sentTexts;
    for (int n = 0; n < 8; ++n) {
        sentTexts.push_back("private " + std::to_string(n));
        M(2).lobby.SendChat(IdOf(0), sentTexts.back(), 2);
        Run(500);
    }
    Run(2000);
    EXPECT_EQ(Lines(M(0), 2), sentTexts);
    EXPECT_TRUE(Lines(M(1), 2).empty());

    // 5. The host closes the room (saved, withdrawn) and opens it again.
    const size_t inactiveBefore = MasterPostsWith("&active=0");
    host->lobby.ChangeLobby(nullptr, "", "", 0);
    const auto withdrawn = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MasterPostsWith("&active=0") == inactiveBefore && std::chrono::steady_clock::now() < withdrawn)
        Frame();
    EXPECT_EQ(MasterPostsWith("&active=0"), inactiveBefore + 1);
    OpenRoom();
    ASSERT_EQ(host->lobby.room->players.size(), size_t(kMembers));
    EXPECT_EQ(OnlineAtHost(), 0) << "the players are back, offline";
    // The members notice, reconnect and log in again by themselves.
    ASSERT_TRUE(RunUntil(90000, [&] { return AllMembers(ZQLobbyCallback::kLoggedIn) && OnlineAtHost() == kMembers; }));

    // A wrong password is refused.
    M(2).lobby.Logout(true);
    ASSERT_TRUE(RunUntil(5000, [&] { return OnlineAtHost() == kMembers - 1; }));
    M(2).lobby.Login(roomId, kNames[2], "not-cobalt", "", M(2).lobby.LoginVersion(), false, false);
    ASSERT_TRUE(RunUntil(20000, [&] { return M(2).lobby.connectionState.GetState() == ZQLobbyCallback::kConnected; }));
    EXPECT_EQ(M(2).lobby.statusLines.back(), "Login failed!");
    EXPECT_EQ(OnlineAtHost(), kMembers - 1);

    // The room file keeps no password, in clear or in Base64.
    host->lobby.room->Save();
    const std::string file = FileTestFolder::ReadPath(host->lobby.room->RoomFilePath());
    ASSERT_FALSE(file.empty());
    for (const char* password : kPasswords) {
        EXPECT_EQ(file.find(password), std::string::npos) << password;
        char base64[64];
        sodium_bin2base64(base64, sizeof base64, reinterpret_cast<const unsigned char*>(password),
                          std::string(password).size(), sodium_base64_VARIANT_ORIGINAL);
        EXPECT_EQ(file.find(base64), std::string::npos) << password;
    }
}

}  // namespace
