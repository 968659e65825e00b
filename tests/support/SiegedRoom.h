#pragma once
// A hosted room besieged by strangers' programs, with real members' own
// programs beside them: all on the in-process network, on the hand-driven
// clock.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/KLVPlayer.h"
#include "lobby/guard/ZQRoomGuard.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2Wire.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

// A program of the room's protocol with its player box open: it sends
// nothing of its own, but answers every ping.
inline void AnswerPings(ZQ2::PacketProcessor& s, const RecordingListener& ear, size_t& heard)
{
    for (; heard < ear.messages.size(); ++heard) {
        const std::vector<uint8_t>& m = ear.messages[heard].bytes;
        if (CodeOf(m) == LobbyMsg::Type(LobbyMsg::Ping) && m.size() >= 9) {
            std::vector<uint8_t> pong(m);
            pong[3] = uint8_t(LobbyMsg::Type(LobbyMsg::Pong));
            s.Send(0, ZQ2::ChannelUnreliable, pong.data(), int32_t(pong.size()), 0);
        }
    }
}

// The room's host: its keys and records in the test's folder, no room kept
// from before, serving on the port.
inline void FurnishHost(KLVLobbyCallback& host, const FileTestFolder& folder, uint16_t port)
{
    host.keepsLastRoom = false;
    host.roomFolder = folder.Path() + "/";
    host.secretKeyPath = folder.Join("secret.key");
    host.installationKeyPath = folder.Join("installation.key");
    host.mode = ZQLobbyCallback::kServer;
    host.lobbyPort = port;
}

// A member's own program, at an address of its own, with its account.
struct RealMember {
    std::string name;
    ZQ2::PacketProcessor packets;
    std::unique_ptr<KLVLobbyCallback> program;
    KLVPlayer profile;
    bool wasIn = false;
    int dropped = 0;  // times it was logged in and then not
};

// A hosted room with an account for Ann ("apple"), strangers' programs that
// connect from addresses of their own and connect again at once when
// dropped, and Ann's own program beside them.
class Siege : public testing::Test {
protected:
    static constexpr uint32_t kFrameMs = 16;

    Siege() : network(4711, {0, 0, 0.0, 0.0})
    {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        EXPECT_TRUE(network.Start(hostPackets, 8));
        port = hostPackets.GetBoundPort();
        host = std::make_unique<KLVLobbyCallback>(&hostPackets);
        // As the game's main does: the silence warnings go to the lobby,
        // which asks a quiet peer whether it is there.
        hostPackets.SetCallback(host.get());
        FurnishHost(*host, folder, port);
        CreateGuid(&roomId);
        host->ChangeLobby(&roomId, "Moon Base", "127.0.0.1", port);
        OldAccount("ANN", "apple");
        EXPECT_TRUE(network.Start(memberPackets, 4, 200));
        member = std::make_unique<KLVLobbyCallback>(&memberPackets);
        memberPackets.SetCallback(member.get());
        Furnish(*member, "member");
        member->clientPort = memberPackets.GetBoundPort();
        profile.name = "ANN";
    }
    ~Siege() override
    {
        member.reset();
        for (auto& real : reals)
            real->program.reset();
        host.reset();
        ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
    }

    void Furnish(KLVLobbyCallback& program, const std::string& home)
    {
        program.keepsLastRoom = false;
        program.roomFolder = folder.Path() + "/" + home + "/";
        folder.MakeFolder(home);
        program.secretKeyPath = folder.Join(home + "/secret.key");
        program.installationKeyPath = folder.Join(home + "/installation.key");
    }
    // An account made before this hour (as after a restart of the host).
    void OldAccount(const std::string& name, const std::string& password)
    {
        auto made = std::make_unique<ZQLobbyPlayer>();
        made->name = name;
        ZQLobbyPlayer* p = host->room->AddNewPlayer(std::move(made));
        EXPECT_TRUE(p && p->SetPassword(password, host->room->RecordScope()));
    }
    static sockaddr_in At(uint32_t address, uint16_t port)
    {
        sockaddr_in self = LoopbackAddress(port, 1);
        self.sin_addr.s_addr = htonl(address);
        return self;
    }
    // Places for the room, and programs from each of these addresses
    // (10.0.a.7, a from 1): each address a /24 of its own.
    void Besiege(int32_t places, int addresses, int perAddress)
    {
        Places(places);
        Strangers(addresses, perAddress);
    }
    // The room starts again with this many places.
    void Places(int32_t places)
    {
        host->room->maxPlayers = places;
        hostPackets.FreeConnections();
    }
    // At most upTo programs in all (0: no bound), address by address.
    void Strangers(int addresses, int perAddress, int upTo = 0, uint32_t resendMs = 2000)
    {
        for (int a = 0; a < addresses; ++a)
            for (int k = 0; k < perAddress && (upTo == 0 || int(strangers.size()) < upTo); ++k)
                AddStranger(0x0A000000u | uint32_t(a + 1) << 8 | 7, uint16_t(40000 + k), resendMs);
    }
    // A program that asks for a connection every resendMs until it has one.
    void AddStranger(uint32_t address, uint16_t sourcePort, uint32_t resendMs = 2000)
    {
        strangers.push_back(std::make_unique<ZQ2::PacketProcessor>());
        ZQ2::PacketProcessor& s = *strangers.back();
        EXPECT_TRUE(StartOnLoopback(s, 1));
        s.SetHandshakeMask(host->protocolVersion);
        s.SetTimeouts(30000, resendMs, 15000, 20000);
        s.SetLink(network.Attach(At(address, sourcePort)));
        ears.push_back(std::make_unique<RecordingListener>());
    }
    // A member's own program at the address; its account is made by its
    // first login (this hour) or was made before.
    RealMember& AddMember(const std::string& name, uint32_t address, bool madeThisHour)
    {
        RealMember& real = OpenMember(name, address, madeThisHour);
        Run(5000, [&] { return real.program->connectionState.GetState() == ZQLobbyCallback::kConnected; });
        EXPECT_EQ(real.program->connectionState.GetState(), ZQLobbyCallback::kConnected) << name;
        LogInMember(real, madeThisHour);
        Run(5000, [&] { return real.program->connectionState.GetState() == ZQLobbyCallback::kLoggedIn; });
        EXPECT_EQ(real.program->connectionState.GetState(), ZQLobbyCallback::kLoggedIn) << name;
        return real;
    }
    // The member's program opens the room (and connects over the next frames).
    RealMember& OpenMember(const std::string& name, uint32_t address, bool madeThisHour)
    {
        reals.push_back(std::make_unique<RealMember>());
        RealMember& real = *reals.back();
        real.name = name;
        EXPECT_TRUE(StartOnLoopback(real.packets, 4));
        real.packets.SetLink(network.Attach(At(address, real.packets.GetBoundPort())));
        real.program = std::make_unique<KLVLobbyCallback>(&real.packets);
        real.packets.SetCallback(real.program.get());
        Furnish(*real.program, name);
        real.program->clientPort = real.packets.GetBoundPort();
        real.profile.name = name;
        if (!madeThisHour)
            OldAccount(name, "pear");
        real.program->ChangeLobby(&roomId, "Moon Base", "127.0.0.1", port);
        return real;
    }
    void LogInMember(RealMember& real, bool newAccount)
    {
        real.program->SetLocalPlayer(&real.profile);
        real.program->Login(roomId, real.name, "pear", "", real.program->LoginVersion(), newAccount, false);
    }
    void Run(uint32_t ms, const std::function<bool()>& done = [] { return false; })
    {
        for (uint32_t t = 0; t < ms && !done(); t += kFrameMs) {
            clock.Advance(kFrameMs);
            host->Update(float(kFrameMs));
            for (size_t i = 0; i < strangers.size(); ++i) {
                if (strangers[i]->GetState(0) == ZQ2::ConnFree && !(i < leaving.size() && leaving[i]))
                    strangers[i]->Connect(LoopbackAddress(port, 1));
                strangers[i]->Update(ears[i].get());
                if (strangerStep)
                    strangerStep(i);
            }
            member->Update(float(kFrameMs));
            for (auto& real : reals) {
                real->program->Update(float(kFrameMs));
                // A member who only reads the chat: logged in until the room lets it go.
                const bool in = real->program->connectionState.GetState() == ZQLobbyCallback::kLoggedIn;
                real->dropped += real->wasIn && !in;
                real->wasIn = in;
            }
            if (frameStep)
                frameStep();
            // The host checks passwords on its worker, in real time: the
            // game's clock waits for it, bounded by the wall clock as a busy
            // machine needs.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (host->IsCheckingPassword() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                host->Update(0.0f);
            }
        }
    }
    int32_t State() const { return member->connectionState.GetState(); }
    // Ann's program opens the room and logs in; true once she is in, all
    // within the time given.
    bool Enter(uint32_t withinMs)
    {
        const uint32_t start = ZQ2::NetworkClock();
        member->ChangeLobby(&roomId, "Moon Base", "127.0.0.1", port);
        Run(withinMs, [&] { return State() == ZQLobbyCallback::kConnected; });
        if (State() != ZQLobbyCallback::kConnected)
            return false;
        LogIn();
        const uint32_t spent = ZQ2::NetworkClock() - start;
        Run(withinMs > spent ? withinMs - spent : 0, [&] { return State() == ZQLobbyCallback::kLoggedIn; });
        return State() == ZQLobbyCallback::kLoggedIn;
    }
    void LogIn()
    {
        member->SetLocalPlayer(&profile);
        member->Login(roomId, "ANN", "apple", "", member->LoginVersion(), false, false);
    }
    // Sources at 10.9.k.1 (k from 0) that send only a connection request,
    // every everyMs, and drain what comes back, never answering it: they
    // knock after the frames from now on.
    void KnockBare(int sources, uint32_t everyMs)
    {
        std::vector<ZQ2::DatagramLink*> bare;
        for (int k = 0; k < sources; ++k)
            bare.push_back(network.Attach(At(0x0A090001u + uint32_t(k) * 0x100, 5000)));
        frameStep = [this, bare, everyMs, knocked = uint32_t(0)]() mutable {
            const uint32_t now = ZQ2::NetworkClock();
            if (uint32_t(now - knocked) < everyMs)
                return;
            knocked = now;
            const uint8_t request[4] = {0xEF, 0xEF, 0xEF, 0xEF};
            uint8_t answer[64];
            sockaddr_in from{};
            for (ZQ2::DatagramLink* link : bare) {
                link->SendTo(LoopbackAddress(port, 1), request, 4);
                while (link->ReceiveFrom(&from, answer, sizeof answer) >= 0) {
                }
            }
        };
    }
    // Ann tries to get in three times, every one of the places taken again
    // before each try and each try within enterMs; once in, she stays a
    // while as members do, asking something now and then. The tries that
    // got her in.
    int TriesInAFullRoom(int places, uint32_t enterMs)
    {
        int entered = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            Run(20000, [&] { return Busy() == places; });
            EXPECT_EQ(Busy(), places) << "try " << attempt << ": every place is taken again";
            const bool in = Enter(enterMs);
            entered += in;
            if (in) {
                for (int t = 0; t < 4; ++t) {
                    member->RequestChatRoomList();
                    Run(4000);
                }
                EXPECT_EQ(State(), ZQLobbyCallback::kLoggedIn) << "try " << attempt << ": Ann keeps her place";
            }
            member->ChangeLobby(nullptr, "", "", 0);
            Run(3000);
            EXPECT_LE(MostFromOneAddress(), int(ZQRoomGuard::kConnectionsPerAddress)) << "try " << attempt;
        }
        return entered;
    }
    int Busy() const
    {
        int busy = 0;
        for (int32_t i = 0; i < hostPackets.GetConnectionCount(); ++i)
            busy += hostPackets.GetState(i) != ZQ2::ConnFree;
        return busy;
    }
    int MostFromOneAddress() const
    {
        std::map<uint32_t, int> from;
        int most = 0;
        for (int32_t i = 0; i < hostPackets.GetConnectionCount(); ++i)
            if (hostPackets.IsConnected(i))
                most = std::max(most, ++from[hostPackets.GetAddress(i)]);
        return most;
    }
    int RealDrops() const
    {
        int dropped = 0;
        for (const auto& real : reals)
            dropped += real->dropped;
        return dropped;
    }

    ManualClock clock;
    FileTestFolder folder;
    ImpairedNetwork network;
    ZQGuid roomId;
    uint16_t port = 0;
    ZQ2::PacketProcessor hostPackets, memberPackets;
    std::unique_ptr<KLVLobbyCallback> host, member;
    KLVPlayer profile;
    std::vector<std::unique_ptr<ZQ2::PacketProcessor>> strangers;
    std::vector<std::unique_ptr<RecordingListener>> ears;
    std::vector<std::unique_ptr<RealMember>> reals;
    // What each stranger's program does after its frame, if anything.
    std::function<void(size_t)> strangerStep;
    std::function<void()> frameStep;  // after every program's frame
    std::vector<bool> leaving;        // strangers that no longer come back
};

// Strangers' programs that log in with accounts of their own (made at the
// first login, the same ones after every reconnect), answer the room's
// pings and otherwise send nothing, or a request that costs nothing to
// send every so often.
struct IdleAccounts {
    explicit IdleAccounts(size_t count, uint32_t askEveryMs = 0)
        : askEveryMs(askEveryMs), heard(count, 0), results(count, 0), loggedIn(count, false), askedAt(count, 0),
          requestedAt(count, 0)
    {
    }
    void Step(size_t i, ZQ2::PacketProcessor& s, const RecordingListener& ear, const ZQGuid& roomId,
              uint32_t version, uint32_t now)
    {
        if (!s.IsConnected(0)) {
            loggedIn[i] = false;
            askedAt[i] = 0;
            heard[i] = results[i] = ear.messages.size();
            return;
        }
        AnswerPings(s, ear, heard[i]);
        for (; results[i] < ear.messages.size(); ++results[i]) {
            const std::vector<uint8_t>& m = ear.messages[results[i]].bytes;
            if (CodeOf(m) == LobbyMsg::Type(LobbyMsg::LoginResult) && m.size() >= 8) {
                const uint32_t result = ZQ2::Get32(m.data() + 4);
                loggedIn[i] = loggedIn[i] || result == ZQLobbyCallback::LoginOk || result == ZQLobbyCallback::LoginCreated;
            }
        }
        // A login that got no answer (dropped while others were checked) goes again.
        if (!loggedIn[i] && (askedAt[i] == 0 || uint32_t(now - askedAt[i]) >= 4000)) {
            const auto bytes = LoginRequestBytes("Idle" + std::to_string(i), "idle", true, version, roomId);
            s.Send(0, ZQ2::ChannelOrdered, bytes.data(), int32_t(bytes.size()), 0);
            askedAt[i] = now == 0 ? 1 : now;
        }
        if (loggedIn[i] && askEveryMs && uint32_t(now - requestedAt[i]) >= askEveryMs) {
            const auto ask = Words({LobbyMsg::Type(LobbyMsg::LobbyInfoRequest), 0});
            s.Send(0, ZQ2::ChannelOrdered, ask.data(), int32_t(ask.size()), 0);
            requestedAt[i] = now;
        }
    }
    size_t LoggedIn() const { return size_t(std::count(loggedIn.begin(), loggedIn.end(), true)); }
    uint32_t askEveryMs;
    std::vector<size_t> heard, results;
    std::vector<bool> loggedIn;
    std::vector<uint32_t> askedAt, requestedAt;
};
