// What the host sends its members, within bounds: each connection's queue,
// what members may send one another through the room, and the player lists
// paced against the member's acknowledgements.
#include <algorithm>

#include "engine/core/ZQLog.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

using namespace ZQLobbyWire;

namespace {

// One entry of a player list: id, counter, status.
constexpr int32_t kPlayerListEntryBits = 32 + 32 + 16;

}  // namespace

// Sends are checked here on the host only; a client passes untested. The bound covers the bytes
// already queued plus this message. Once a connection is marked behind, its later messages on
// either kind of channel are refused at the second test without being counted again.
bool ZQLobbyCallback::HasSendRoom(int32_t clientIndex, int32_t channel, int32_t length)
{
    ZQ2::PacketProcessor* processor = Packets();
    if (mode != kServer || !processor)
        return true;
    Outgoing* owed = OutgoingFor(clientIndex, false);
    if (owed && owed->behind)
        return false;
    if (processor->GetQueuedBytes(clientIndex) + length <= kMaxQueuedBytes)
        return true;
    if (channel == kUnreliable) {
        ++refusals.unreliableDropped;
        return false;
    }
    // A member that missed an ordered message would keep a wrong picture of
    // the room for good: it is let go instead, and learns the room afresh
    // when it logs in again.
    ++refusals.connectionsBehind;
    // This only sets the mark. The connection is closed by the next StepOutgoing, so a caller in
    // the middle of a send never has it vanish underneath.
    OutgoingFor(clientIndex, true)->behind = true;
    LogMessage("Connection %d closed: %d bytes waited for it already", clientIndex,
               processor->GetQueuedBytes(clientIndex));
    return false;
}

// Messages from the host's own player pass with neither budget nor queue check. For others the
// pair's budget is asked first, then the recipient's queue, so a message refused for a full queue
// has already gone through the budget.
bool ZQLobbyCallback::AdmitRelay(const ZQLobbyPlayer* sender, const ZQLobbyPlayer* recipient)
{
    if (mode != kServer || !sender || !recipient || sender == localPlayer || sender->clientIndex == kOwnClient)
        return true;
    // A negative maxPlayers is raised to 0 before the cast, since size_t would turn it into a huge
    // number of places.
    const size_t places = room ? size_t(std::max(room->maxPlayers, 0)) : 0;
    if (!relayBudget.Admit(sender->id, recipient->id, ZQ2::NetworkClock(), places)) {
        ++refusals.relayOverBudget;
        LogMessage("Message from player %u to player %u refused: sent too often", sender->id, recipient->id);
        return false;
    }
    return RecipientTakesRelays(recipient);
}

// The real length is not known here, so kOrderedLimit stands for it in the sum. A refusal loses
// this one message and leaves the recipient connected, unlike HasSendRoom, which marks it behind.
bool ZQLobbyCallback::RecipientTakesRelays(const ZQLobbyPlayer* recipient)
{
    const ZQ2::PacketProcessor* processor = Packets();
    if (mode != kServer || !recipient || recipient == localPlayer || recipient->clientIndex == kOwnClient ||
        !processor || processor->GetQueuedBytes(recipient->clientIndex) + kOrderedLimit <= kRelayQueueBytes)
        return true;
    ++refusals.relayRecipientBehind;
    LogMessage("Message to player %u refused: %d bytes wait for it already", recipient->id,
               processor->GetQueuedBytes(recipient->clientIndex));
    return false;
}

// ---------------------------------------------------------------- per-connection state

ZQLobbyCallback::Outgoing* ZQLobbyCallback::OutgoingFor(int32_t clientIndex, bool make)
{
    const ZQ2::PacketProcessor* processor = Packets();
    const uint32_t generation = processor ? processor->GetGeneration(clientIndex) : 0;
    auto found = outgoing.find(clientIndex);
    // What was owed to an earlier connection on the index is nobody's now.
    if (found != outgoing.end() && found->second.generation != generation) {
        outgoing.erase(found);
        found = outgoing.end();
    }
    if (found == outgoing.end()) {
        if (!make)
            return nullptr;
        found = outgoing.emplace(clientIndex, Outgoing{}).first;
        found->second.generation = generation;
    }
    return &found->second;
}

// Being const, this cannot erase a stale record as OutgoingFor does, so it reports one of another
// generation as nothing waiting.
bool ZQLobbyCallback::HasListsWaiting(int32_t clientIndex) const
{
    const auto found = outgoing.find(clientIndex);
    if (found == outgoing.end())
        return false;
    const ZQ2::PacketProcessor* processor = Packets();
    if (processor && processor->GetGeneration(clientIndex) != found->second.generation)
        return false;
    return !found->second.lists.empty() || found->second.fullList;
}

// Nothing is sent here: the list waits until StepOutgoing finds the member's queue short enough.
// The shared pointer lets several members wait for the same bytes without a copy for each.
void ZQLobbyCallback::QueuePlayerList(int32_t clientIndex, const std::shared_ptr<const std::vector<uint8_t>>& list)
{
    Outgoing* owed = OutgoingFor(clientIndex, true);
    if (owed->behind)
        return;
    if (owed->listBytes + list->size() > kMaxWaitingListBytes) {
        // A member this far behind is better told every player afresh than
        // each change it missed.
        ++refusals.listsRestarted;
        StartFullList(clientIndex);
        return;
    }
    owed->lists.push_back(list);
    owed->listBytes += list->size();
}

// The waiting lists can go because the walk reads each player's status from the room as it stands
// when a part is built. Starting at id 0 also restarts a walk already under way.
void ZQLobbyCallback::StartFullList(int32_t clientIndex)
{
    Outgoing* owed = OutgoingFor(clientIndex, true);
    owed->lists.clear();
    owed->listBytes = 0;
    owed->fullList = true;
    owed->nextId = 0;
}

// Sends the next part of the walk and returns whether another call is needed. The place is kept as
// an id, not a pointer or position, so players may come and go between parts.
bool ZQLobbyCallback::SendFullListPart(int32_t clientIndex, Outgoing& owed)
{
    std::vector<const ZQLobbyPlayer*> part;
    for (ZQLobbyPlayer* p = room ? room->FindPlayerFrom(owed.nextId) : nullptr; p && part.size() < kUpdateListEntries;
         p = p->id == UINT32_MAX ? nullptr : room->FindPlayerFrom(p->id + 1)) {
        // Moved on before the deleted check, so that a skipped record is not met again by the next
        // part.
        owed.nextId = p->id + 1;
        if (!(p->status & ZQLobbyPlayer::kDeleted))
            part.push_back(p);
    }
    if (!part.empty()) {
        // The size is in bytes: an entry of 80 bits takes 10, and the type word and count take 8
        // of the 32 added.
        Msg m(LobbyMsg::PlayerUpdateList, 32 + int32_t(kUpdateListEntries) * kPlayerListEntryBits / 8);
        m.w.WriteBits(uint32_t(part.size()), 32);
        // A full list names every record with counter 0.
        for (const ZQLobbyPlayer* p : part) {
            m.w.WriteBits(p->id, 32);
            m.w.WriteBits(0, 32);
            m.w.WriteBits(p->status, 16);
        }
        SendOrdered(clientIndex, m.Data(), m.Length());
    }
    // A full part may have more behind it, a shorter one cannot. With players for exactly two
    // parts, the third call finds none, sends nothing and ends the walk.
    owed.fullList = part.size() == kUpdateListEntries;
    return owed.fullList;
}

// Feeds each member its waiting changes first, then parts of the full list, while its queue is
// below kPacedListBytes. The queue is measured again before every send, so only the last message
// may carry it past that mark.
void ZQLobbyCallback::StepOutgoing()
{
    ZQ2::PacketProcessor* processor = Packets();
    if (mode != kServer || !processor || outgoing.empty())
        return;
    std::vector<int32_t> behind;
    for (auto it = outgoing.begin(); it != outgoing.end();) {
        const int32_t index = it->first;
        Outgoing& owed = it->second;
        if (!processor->IsConnected(index) || processor->GetGeneration(index) != owed.generation) {
            it = outgoing.erase(it);
            continue;
        }
        while (!owed.behind && processor->GetQueuedBytes(index) < kPacedListBytes) {
            if (!owed.lists.empty()) {
                // Holds a reference of its own, because pop_front drops the queue's and the bytes
                // must outlive the send.
                const std::shared_ptr<const std::vector<uint8_t>> list = owed.lists.front();
                owed.lists.pop_front();
                owed.listBytes -= list->size();
                SendOrdered(index, list->data(), int32_t(list->size()));
            } else if (!owed.fullList || !SendFullListPart(index, owed)) {
                break;
            }
        }
        if (owed.behind)
            behind.push_back(index);
        // Records with nothing left to send are dropped, and QueuePlayerList makes a new one when
        // needed. One marked behind stays until the loop below.
        const bool done = !owed.behind && owed.lists.empty() && !owed.fullList;
        it = done ? outgoing.erase(it) : std::next(it);
    }
    // Closed after the walk: the disconnect changes the records it reads.
    for (int32_t index : behind) {
        outgoing.erase(index);
        processor->Disconnect(index, this, ZQ2::ReasonLinkClosed);
    }
}
