// A member's program that loses its room, a host's program started again
// over the room it remembered a login for, and the notes a new player's
// login keeps.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/KLVPlayer.h"
#include "engine/core/ZQSingleton.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/login/SavedLogin.h"
#include "lobby/room/ZQLobby.h"
#include "net/ZQ2NetTypes.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"
#include "support/SeatedRoom.h"
#include "support/TestHomeFolders.h"

namespace {

// This program as a member of the room, linked to it and told its facts.
void KnowTheRoomAsAMember(RoomWorld& w)
{
    w.lobby.mode = ZQLobbyCallback::kClient;
    w.room.serverMode = false;
    w.lobby.connected.insert(w.lobby.serverLink);
    w.lobby.Deliver(w.lobby.serverLink, RoomFactsBytes(1, w.room.name));
}

bool Posted(const ZQLobbyCallback& lobby, const std::string& line)
{
    return std::find(lobby.statusLines.begin(), lobby.statusLines.end(), line) != lobby.statusLines.end();
}

TEST_F(SeatedRoom, AMemberThatLosesTheRoomShowsEveryPlayerOffline)
{
    // This program is a member: the room's records are its copies.
    lobby.mode = ZQLobbyCallback::kClient;
    room.serverMode = false;
    KLVPlayer* me = Seat("ME", 2);
    KLVPlayer* ann = Seat("ANN", 3);
    KLVPlayer* bob = Seat("BOB", 4);
    lobby.SetLocalPlayer(me);
    Host(bob);
    ann->status |= ZQLobbyPlayer::kInChatRoom;
    const uint32_t changes = room.playerListChanges;

    lobby.OnDisconnected(lobby.serverLink, ZQ2::ReasonLocalDisconnect);
    EXPECT_TRUE(Posted(lobby, "Connection to game room lost. Reconnecting ..."));
    for (const KLVPlayer* p : {me, ann, bob})
        EXPECT_EQ(p->status & (ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting | ZQLobbyPlayer::kInGame |
                               ZQLobbyPlayer::kInChatRoom),
                  0)
            << p->name;
    EXPECT_GT(room.playerListChanges, changes) << "the list is drawn again";

    // The room's next list brings them back.
    lobby.OnPlayerUpdateList(ann->id, ann->updateCounter, ZQLobbyPlayer::kOnline);
    EXPECT_NE(ann->status & ZQLobbyPlayer::kOnline, 0);
}

// The room's list can name a new player's id before the login's answer
// comes: the record listed takes the notes typed for the player, and the
// details the member sends with its new player tell them to the room.
TEST_F(SeatedRoom, AMembersNewPlayerKeepsItsNotesWhenTheRoomListedItFirst)
{
    KnowTheRoomAsAMember(*this);
    KLVPlayer profile;
    profile.name = "NEWBIE";
    profile.notes = "Plays on Sundays";
    lobby.SetLocalPlayer(&profile);
    lobby.Login(room.roomId, "NEWBIE", "pw", "", lobby.LoginVersion(), true, false);
    // The room query named the room: the login goes there.
    lobby.ConfirmRoom();
    lobby.OnPlayerUpdateList(7, 1, ZQLobbyPlayer::kOnline);
    lobby.sent.clear();
    lobby.Deliver(lobby.serverLink,
                  Fields(LobbyMsg::LoginResult).U32(ZQLobbyCallback::LoginCreated).U32(7).Str("NEWBIE").Done());
    ZQLobbyPlayer* listed = room.FindPlayer(7);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(lobby.localPlayer, listed);
    EXPECT_EQ(listed->notes, "Plays on Sundays");
    bool told = false;
    for (const auto& message : lobby.sent)
        told = told || std::string(message.bytes.begin(), message.bytes.end()).find("Plays on Sundays") !=
                           std::string::npos;
    EXPECT_TRUE(told);
    lobby.SetLocalPlayer(nullptr);
}

// A member's new player tells the room what only its program knows of it:
// the details that follow the answer carry the profile's logo, its id, its
// paddle and its notes, and the room's new record takes them.
TEST_F(SeatedRoom, AMembersNewPlayerSendsTheRoomItsLogoPaddleAndNotes)
{
    RoomWorld host;
    constexpr int32_t kMember = 5;
    KLVPlayer* record = host.Seat("NEWBIE", kMember);
    KnowTheRoomAsAMember(*this);
    KLVPlayer profile;
    profile.name = "NEWBIE";
    profile.notes = "Plays on Sundays";
    profile.logoId = ZQGuid{0x10C0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    profile.playerId = ZQGuid{0x9A7E, 3, 4, {5, 6, 7, 8, 9, 10, 11, 12}};
    profile.paddleRef = {"KLVSpritePaddle", "capsulepaddle"};
    lobby.SetLocalPlayer(&profile);
    std::vector<uint8_t> details;
    {
        ZQSingleton<KLVLobbyCallback> member(&lobby);
        lobby.Login(room.roomId, "NEWBIE", "pw", "", lobby.LoginVersion(), true, false);
        lobby.ConfirmRoom();
        lobby.sent.clear();
        lobby.Deliver(lobby.serverLink, Fields(LobbyMsg::LoginResult)
                                            .U32(ZQLobbyCallback::LoginCreated)
                                            .U32(record->id)
                                            .Str("NEWBIE")
                                            .Done());
        const auto sent = lobby.Of(LobbyMsg::PlayerDetails);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].client, lobby.serverLink);
        details = sent[0].bytes;
    }
    {
        ZQSingleton<KLVLobbyCallback> hosting(&host.lobby);
        host.lobby.Deliver(kMember, details);
    }
    EXPECT_EQ(record->logoId, profile.logoId);
    EXPECT_EQ(record->playerId, profile.playerId);
    EXPECT_EQ(record->paddleRef.typeName, "capsulepaddle");
    EXPECT_EQ(record->notes, "Plays on Sundays");
    lobby.SetLocalPlayer(nullptr);
}

class CheapPasswords {
public:
    CheapPasswords() { ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }
    ~CheapPasswords() { ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20); }
};

class HostLobby : public RecordingLobby {
public:
    HostLobby()
    {
        keepsLastRoom = false;
        mode = kServer;
    }
    // Frames until the password checks are done, bounded in real time.
    void Settle(ManualClock& clock)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            clock.Advance(50);
            Update(50.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (IsCheckingPassword() && std::chrono::steady_clock::now() < until);
    }
};

class HostStartedAgain : public testing::Test {
protected:
    HostStartedAgain()
    {
        ZQSettingsManager::SetSingleton(&settings);
        folder.MakeFolder("rooms");
        lobby.roomFolder = folder.Join("rooms");
        lobby.secretKeyPath = folder.Join("secret.key");
        lobby.installationKeyPath = folder.Join("installation.key");
        CreateGuid(&roomId);
    }
    ~HostStartedAgain() override
    {
        lobby.ChangeLobby(nullptr, "", "", 0);
        ZQSettingsManager::SetSingleton(nullptr);
    }
    // The room this program hosts opens, and its first frames run.
    void OpenRoom()
    {
        lobby.ChangeLobby(&roomId, "Own Room", "", 0);
        ASSERT_NE(lobby.room, nullptr);
        lobby.room->isPublic = 0;
        // The room's first wait (100 ms) ends, then any login it starts.
        for (int frame = 0; frame < 4; ++frame) {
            clock.Advance(50);
            lobby.Update(50.0f);
        }
        lobby.Settle(clock);
    }

    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    ManualClock clock;
    CheapPasswords cheap;
    FileTestFolder folder;
    ZQGuid roomId;
    HostLobby lobby;
};

TEST_F(HostStartedAgain, ItLogsInThePlayerItRememberedForItsRoom)
{
    ASSERT_NO_FATAL_FAILURE(OpenRoom());
    EXPECT_EQ(lobby.localPlayer, nullptr) << "nothing remembered yet";
    // The host's player is made and remembered, as the create-player box does.
    lobby.Login(roomId, "MIA", "s3cret!", "", lobby.LoginVersion(), true, true);
    lobby.Settle(clock);
    ASSERT_NE(lobby.localPlayer, nullptr);
    const uint32_t miaId = lobby.localPlayer->id;
    std::vector<SavedLogin> logins;
    lobby.LoadLogin(roomId, logins);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].roomAddress, "") << "a hosted room stores no address";

    // The program ends and starts again over the same room.
    lobby.ChangeLobby(nullptr, "", "", 0);
    lobby.statusLines.clear();
    ASSERT_NO_FATAL_FAILURE(OpenRoom());
    ASSERT_NE(lobby.localPlayer, nullptr);
    EXPECT_EQ(lobby.localPlayer->id, miaId);
    EXPECT_NE(lobby.localPlayer->status & ZQLobbyPlayer::kOnline, 0);
    EXPECT_EQ(lobby.connectionState.GetState(), ZQLobbyCallback::kLoggedIn);
    EXPECT_TRUE(Posted(lobby, "Local player found, logging in ..."));
    EXPECT_TRUE(lobby.sent.empty()) << "the password never left the program";
}

// The host's own new player: the room's record of it keeps its notes.
TEST_F(HostStartedAgain, TheHostsNewPlayerKeepsTheNotesTypedForIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenRoom());
    KLVPlayer profile;
    profile.name = "MIA";
    profile.notes = "Plays on Sundays";
    lobby.SetLocalPlayer(&profile);
    lobby.Login(roomId, "MIA", "s3cret!", "", lobby.LoginVersion(), true, false);
    lobby.Settle(clock);
    const ZQLobbyPlayer* record = lobby.room->FindPlayerByName("MIA");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->notes, "Plays on Sundays");
    EXPECT_EQ(lobby.localPlayer, record);
}

// A copy of the game sharing these settings saved a member's login of the
// same room: the host does not log in as that member.
TEST_F(HostStartedAgain, AMembersLoginOfTheRoomIsNotTheHosts)
{
    lobby.mode = ZQLobbyCallback::kClient;
    lobby.ChangeLobby(&roomId, "Own Room", "127.0.0.1", 24100);
    ASSERT_NE(lobby.room, nullptr);
    auto made = std::make_unique<KLVPlayer>();
    made->name = "BEA";
    made->id = 45;
    ZQLobbyPlayer* bea = lobby.room->AddPlayer(std::move(made));
    ASSERT_TRUE(bea->SetPassword("meadow1", lobby.room->RecordScope()));
    lobby.SaveLogin(lobby.room, bea);
    lobby.ChangeLobby(nullptr, "", "", 0);
    std::vector<SavedLogin> logins;
    lobby.LoadLogin(roomId, logins);
    ASSERT_EQ(logins.size(), 1u);

    lobby.mode = ZQLobbyCallback::kServer;
    ASSERT_NO_FATAL_FAILURE(OpenRoom());
    EXPECT_EQ(lobby.localPlayer, nullptr);
    EXPECT_TRUE(lobby.sent.empty());
}

}  // namespace
