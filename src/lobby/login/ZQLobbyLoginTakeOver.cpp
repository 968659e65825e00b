// A login for a player whose member link is still held: a program that died
// without a word (killed, crashed, unplugged) leaves its link standing until
// the link's time-out, and the same player, started again, could not log in
// before then. The holder is asked; a silent one is let go.
#include <algorithm>

#include "lobby/login/ZQLobbyLoginInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "net/ZQ2NetworkClock.h"

using namespace LobbyLogin;

void ZQLobbyCallback::SpendAccountLogin(uint32_t playerId)
{
    if (!ResumesLostSession(playerId))
        accountLogins[playerId].push_back(ZQ2::NetworkClock());
    lostSessions.erase(playerId);
}

bool ZQLobbyCallback::HeldByAnotherMember(const ZQLobbyPlayer& player, int32_t clientIndex) const
{
    const int32_t held = player.clientIndex;
    return held >= 0 && held != kNoClient && held != kOwnClient && held != clientIndex;
}

bool ZQLobbyCallback::StartTakeOver(const PendingLogin& pending, const ZQLobbyPlayer& player)
{
    // One question to a holder at a time: a second login meanwhile finds
    // the player held, as it is.
    for (const TakeOver& waiting : takeOvers)
        if (waiting.login.playerId == player.id)
            return false;
    TakeOver takeOver;
    takeOver.login = pending;
    takeOver.login.playerId = player.id;
    takeOver.holder = player.clientIndex;
    takeOver.holderGeneration = ClientGeneration(player.clientIndex);
    // The ping goes at the first step, in this frame's pump.
    takeOver.since = ZQ2::NetworkClock();
    takeOver.pingedAt = takeOver.since - kTakeOverPingMs;
    takeOvers.push_back(std::move(takeOver));
    ZQLobby::Log("<<< Login for a held player: asking its link. (PlayerID: %u, Holder: %d, ClientID: %d)", player.id,
                 player.clientIndex, pending.clientIndex);
    return true;
}

void ZQLobbyCallback::StepTakeOvers()
{
    if (takeOvers.empty())
        return;
    // Taken out for the walk: letting a link go and answering a login call
    // back into the list.
    std::vector<TakeOver> walking = std::move(takeOvers);
    takeOvers.clear();
    std::vector<TakeOver> waiting;
    for (TakeOver& takeOver : walking) {
        const PendingLogin& login = takeOver.login;
        const bool requesterStands =
            login.clientIndex == kOwnClient || login.clientGeneration == ClientGeneration(login.clientIndex);
        if (login.generation != roomGeneration || !room || mode != kServer || !requesterStands)
            continue;
        if (!StepTakeOver(takeOver))
            waiting.push_back(std::move(takeOver));
    }
    // Any the steps started wait behind those.
    waiting.insert(waiting.end(), std::make_move_iterator(takeOvers.begin()), std::make_move_iterator(takeOvers.end()));
    takeOvers = std::move(waiting);
}

bool ZQLobbyCallback::StepTakeOver(TakeOver& takeOver)
{
    const PendingLogin login = takeOver.login;
    ZQLobbyPlayer* player = room->FindPlayer(login.playerId);
    if (!player) {
        ReplyLogin(login.clientIndex, LoginUnknownPlayer, 0, nullptr, login.name);
        return true;
    }
    // Removed meanwhile (which logs its session out, too).
    if (player->status & ZQLobbyPlayer::kDeleted) {
        PostStatusLine("Can't login, player deleted.");
        ReplyLogin(login.clientIndex, LoginPlayerDeleted, player->id, nullptr, login.name);
        return true;
    }
    const int32_t holder = takeOver.holder;
    // The link went meanwhile (its time-out, a logout): the player is free.
    if (player->clientIndex != holder || ClientGeneration(holder) != takeOver.holderGeneration) {
        AdmitPlayer(login, player);
        return true;
    }
    const uint32_t now = ZQ2::NetworkClock();
    const uint32_t heard = ClientLastHeard(holder);
    if (heard != 0 && int32_t(heard - takeOver.since) > 0) {
        SpendAccountLogin(player->id);
        PostStatusLine("Someone already logged on as player ...");
        ReplyLogin(login.clientIndex, LoginAlreadyOnline, player->id, nullptr, login.name);
        return true;
    }
    if (uint32_t(now - takeOver.since) >= kTakeOverSilenceMs) {
        ZQLobby::Log("*** Letting a silent link go for a new login. (PlayerID: %u, Holder: %d, ClientID: %d)",
                     player->id, holder, login.clientIndex);
        PostStatusLine("The link of " + player->name + " was silent: logging in again ...");
        // As a logout without staying connected: the link closes, and the
        // disconnect's handling ends the player's game and empties its seats.
        ZQ2::PacketProcessor* processor = Packets();
        if (processor)
            processor->Disconnect(holder, this, ZQ2::ReasonLinkClosed);
        if (player->clientIndex == holder)
            OnDisconnected(holder, ZQ2::ReasonLocalDisconnect);
        AdmitPlayer(login, player, true);
        return true;
    }
    // Whatever the holder sends (its answer to the ping above all) is the
    // holder heard.
    if (uint32_t(now - takeOver.pingedAt) >= kTakeOverPingMs) {
        takeOver.pingedAt = now;
        SendPing(player, false);
    }
    return false;
}
