// A login for a player whose link another connection still holds: the link
// of a program that died without a word is let go once it stays silent
// while the host asks it; a link that answers keeps its session, and a wrong
// password never gets as far as asking.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2NetTypes.h"
#include "net/ZQ2NetworkClock.h"
#include "support/LoginWorld.h"

namespace {

constexpr int32_t kHolder = 7, kNewcomer = 3;
constexpr uint32_t kSilence = ZQLobbyCallback::kTakeOverSilenceMs;

// Held (on connection 7) offers a game and was last heard a second before
// the newcomer's login.
class TakeOver : public HostLogin {
public:
    TakeOver()
    {
        held->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting;
        auto made = lobby.CreateGame();
        made->hostPlayerId = int32_t(held->id);
        made->state = ZQLobbyGame::kWaiting;
        ZQLobbyGame* game = made.get();
        room.AddNewGame(std::move(made));
        held->hostedGame = game;
        gameId = game->gameId;
        lobby.heard[kHolder] = ZQ2::NetworkClock() - 1000;
    }
    size_t PingsToHolder() const
    {
        size_t n = 0;
        for (const auto& s : lobby.To(kHolder))
            n += CodeOf(s.bytes) == KLVLobbyMsg::kPing;
        return n;
    }
    // The newcomer logs in as Held with Held's own password.
    void AskForHeld()
    {
        Ask(kNewcomer, "Held", "hold", false);
        lobby.Settle();
    }
    // Frames over that much time, 100 ms apart.
    void Wait(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            clock.Advance(100);
            lobby.Update(100.0f);
        }
    }
    int32_t gameId = 0;
};

// A room of its own for each case, made as the fixture makes it.
struct Fresh : TakeOver {
    void TestBody() override {}
};

// From another address, or from the holder's own address on another port
// (the program started again, its old port still held): the link is let go
// as a logout lets it go, the game it offered or the match it sat in with
// it, and the newcomer has the player.
TEST_F(TakeOver, ARightPasswordTakesASilentSessionOnceItsLinkStaysSilent)
{
    struct Case {
        const char* what;
        bool sameAddress, inMatch;
    } cases[] = {
        {"another address, a game offered", false, false},
        {"the same address, a game offered", true, false},
        {"another address, in a match", false, true},
    };
    for (const Case& c : cases) {
        Fresh w;
        ZQLobbyGame* game = w.room.FindGame(w.gameId);
        if (c.inMatch) {
            // Ann, on connection 8, plays Held's game.
            w.room.BindClient(w.ann, 8);
            w.ann->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInGame;
            w.ann->hostedGame = game;
            w.held->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInGame;
            game->opponentPlayerId = int32_t(w.ann->id);
            game->state = ZQLobbyGame::kPlaying;
        }
        if (c.sameAddress)
            w.lobby.addresses[kNewcomer] = w.lobby.ClientAddress(kHolder);
        w.AskForHeld();
        EXPECT_TRUE(w.lobby.Answers().empty()) << c.what << ": answered before the holder was asked";
        w.Wait(kSilence - 200);
        EXPECT_TRUE(w.lobby.Answers().empty()) << c.what;
        EXPECT_GE(w.PingsToHolder(), 4u) << c.what << ": a ping a second while it waits";
        EXPECT_EQ(w.held->clientIndex, kHolder) << c.what;
        w.Wait(300);
        const auto answers = w.lobby.Answers();
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].client, kNewcomer) << c.what;
        EXPECT_EQ(answers[0].result, 1u) << c.what;
        EXPECT_EQ(answers[0].value, w.held->id) << c.what;
        EXPECT_EQ(w.held->clientIndex, kNewcomer) << c.what;
        EXPECT_EQ(w.held->status, ZQLobbyPlayer::kOnline) << c.what << ": the old session's bits went with its link";
        EXPECT_EQ(w.held->hostedGame, nullptr) << c.what;
        EXPECT_EQ(w.room.FindPlayerByClient(kHolder), nullptr) << c.what;
        if (c.inMatch) {
            ASSERT_NE(w.room.FindGame(w.gameId), nullptr) << c.what;
            // Ended for a lost connection, its confirmations asked or over.
            EXPECT_TRUE(game->state == ZQLobbyGame::kConfirming || game->state == ZQLobbyGame::kEnded) << c.what;
            EXPECT_TRUE(game->result < 5) << c.what << ": result " << game->result;
            EXPECT_EQ(w.ann->status, ZQLobbyPlayer::kOnline) << c.what;
        } else {
            EXPECT_EQ(w.room.FindGame(w.gameId), nullptr) << c.what << ": the waiting game of the lost link stayed";
        }
    }
}

// Heard from while it is asked, the holder keeps its session and the
// newcomer hears the player is held; a wrong password is refused as it was,
// asking nobody and taking nothing, live holder or silent.
TEST_F(TakeOver, AHolderHeardOrAWrongPasswordKeepsTheSession)
{
    struct Case {
        const char* what;
        const char* password;
        bool newPlayer;
        bool holderAnswers;
        uint32_t result;
    } cases[] = {
        {"right password, the holder answers", "hold", false, true, 8},
        {"wrong password, a silent holder", "h0ld", false, false, 5},
        {"wrong password, a live holder", "h0ld", false, true, 5},
        {"wrong password as a new player, a silent holder", "h0ld", true, false, 4},
    };
    for (const Case& c : cases) {
        Fresh w;
        w.Ask(kNewcomer, "Held", c.password, c.newPlayer);
        w.lobby.Settle();
        for (uint32_t t = 0; t < 2 * kSilence; t += 100) {
            w.clock.Advance(100);
            if (c.holderAnswers && t >= 400)
                w.lobby.heard[kHolder] = ZQ2::NetworkClock();
            w.lobby.Update(100.0f);
        }
        const auto answers = w.lobby.Answers();
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].result, c.result) << c.what;
        EXPECT_EQ(w.held->clientIndex, kHolder) << c.what;
        EXPECT_NE(w.held->status & ZQLobbyPlayer::kOnline, 0) << c.what;
        EXPECT_NE(w.room.FindGame(w.gameId), nullptr) << c.what;
        if (c.result != 8) {
            EXPECT_EQ(w.PingsToHolder(), 0u) << c.what << ": a wrong password asked the holder";
        }
    }
}

// The wait ends early when either link goes: a holder whose link drops
// leaves the player free, a newcomer that leaves takes nothing, a player
// removed meanwhile is refused as deleted. The host's
// own player is alive whenever asked, and one login at a time waits for a
// holder.
TEST_F(TakeOver, TheWaitEndsWithEitherLinkAndAsksOnlyAMembersLinkOnce)
{
    {
        Fresh w;
        w.AskForHeld();
        w.Wait(1000);
        w.lobby.OnDisconnected(kHolder, ZQ2::ReasonRequestTimedOut);
        w.Wait(100);
        ASSERT_EQ(w.lobby.Answers().size(), 1u) << "the holder's link timed out";
        EXPECT_EQ(w.lobby.Answers()[0].result, 1u);
        EXPECT_EQ(w.held->clientIndex, kNewcomer);
    }
    {
        Fresh w;
        w.AskForHeld();
        w.Wait(1000);
        w.lobby.OnDisconnected(kNewcomer, ZQ2::ReasonPeerDisconnected);
        w.Wait(2 * kSilence);
        EXPECT_TRUE(w.lobby.Answers().empty()) << "the newcomer left";
        EXPECT_EQ(w.held->clientIndex, kHolder);
        EXPECT_NE(w.room.FindGame(w.gameId), nullptr);
    }
    {
        Fresh w;
        w.AskForHeld();
        w.Wait(1000);
        w.lobby.RemovePlayer(w.held->id, false);
        w.Wait(100);
        ASSERT_EQ(w.lobby.Answers().size(), 1u) << "the player removed meanwhile";
        EXPECT_EQ(w.lobby.Answers()[0].result, 9u);
        EXPECT_NE(w.held->clientIndex, kNewcomer);
    }
    {
        Fresh w;
        w.room.BindClient(w.ann, ZQLobbyCallback::kOwnClient);
        w.ann->status = ZQLobbyPlayer::kOnline;
        w.Ask(kNewcomer, "Ann", "apple", false);
        w.lobby.Settle();
        ASSERT_EQ(w.lobby.Answers().size(), 1u) << "the host's own player";
        EXPECT_EQ(w.lobby.Answers()[0].result, 8u);
        EXPECT_EQ(w.ann->clientIndex, ZQLobbyCallback::kOwnClient);
    }
    {
        Fresh w;
        // Whichever check ends first waits; the other finds the player held.
        w.Ask(kNewcomer, "Held", "hold", false);
        w.Ask(kNewcomer + 1, "Held", "hold", false);
        w.lobby.Settle();
        ASSERT_EQ(w.lobby.Answers().size(), 1u) << "a second login while one waits";
        const Answer second = w.lobby.Answers()[0];
        EXPECT_EQ(second.result, 8u);
        w.Wait(kSilence + 100);
        ASSERT_EQ(w.lobby.Answers().size(), 2u);
        EXPECT_NE(w.lobby.Answers()[1].client, second.client);
        EXPECT_EQ(w.lobby.Answers()[1].result, 1u);
        EXPECT_EQ(w.held->clientIndex, w.lobby.Answers()[1].client);
    }
}

// A program that keeps dying and coming back gets back in every time: a
// take-over spends none of the account's logins, as a resumed session does,
// while logins that find the player held by a live link count as before.
TEST_F(TakeOver, TakeOversSpendNoneOfTheAccountsLogins)
{
    int32_t holder = kHolder;
    for (size_t i = 0; i < 2 * ZQLobbyCallback::kLoginsPerAccount; ++i) {
        const int32_t from = 20 + int32_t(i);
        Ask(from, "Held", "hold", false);
        lobby.Settle();
        Wait(kSilence + 100);
        ASSERT_FALSE(lobby.Answers().empty());
        const Answer answer = lobby.Answers().back();
        ASSERT_EQ(answer.client, from) << "take-over " << i;
        ASSERT_EQ(answer.result, 1u) << "take-over " << i << ": " << answer.text;
        EXPECT_EQ(held->clientIndex, from);
        EXPECT_EQ(room.FindPlayerByClient(holder), nullptr);
        holder = from;
    }
    size_t refused = 0;
    for (size_t i = 0; i < ZQLobbyCallback::kLoginsPerAccount + 1; ++i) {
        const int32_t from = 60 + int32_t(i);
        Ask(from, "Held", "hold", false);
        lobby.Settle();
        for (int frame = 0; frame < 5; ++frame) {
            clock.Advance(100);
            lobby.heard[holder] = ZQ2::NetworkClock();
            lobby.Update(100.0f);
        }
        const Answer answer = lobby.Answers().back();
        ASSERT_EQ(answer.client, from);
        refused += answer.result == 13;
    }
    EXPECT_EQ(refused, 1u) << "the logins a live holder refused count against the account";
    EXPECT_EQ(held->clientIndex, holder);
}

}  // namespace
