// Player records over the wire: details, update lists, single updates,
// edits, deletion, permissions, kicks and look-ups. On the room server the
// acting player is always the one logged in on the sender's connection.
#include <algorithm>
#include <memory>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"

using namespace ZQLobbyWire;

namespace {

// Sent in place of an id when a name is not found; KLVLobbyPlayers.cpp tests for the same value.
constexpr uint32_t kNotFound = 0xFFFFFFFF;
// One update-list entry: id, counter and status.
constexpr int32_t kEntryBits = 32 + 32 + 16;

// Cleaning comes before the cut, so the limit applies to the notes as they are stored. Both the
// details and the edit path use this, and so compare like with like.
std::string CutNotes(const std::string& notes)
{
    return ZQLobbyCallback::CleanChatText(notes).substr(0, ZQLobbyCallback::kMaxNotes);
}

// The layout OnResultText reads: the target's id, then 0 for done, 1 for not allowed or 2 for not
// found.
void WriteResult(ZQLobbyCallback& lobby, int32_t clientIndex, uint32_t code, uint32_t targetId, uint32_t result)
{
    Msg m(code, 32);
    m.w.WriteBits(targetId, 32);
    m.w.WriteBits(result, 8);
    lobby.SendOrdered(clientIndex, m.Data(), m.Length());
}

// The details message's fields of a record, its own fields last.
void WriteDetails(ZQBitWriter& w, ZQLobbyPlayer& player)
{
    w.WriteBits(player.id, 32);
    w.WriteBits(player.status, 16);
    w.WriteBits(player.updateCounter, 32);
    WriteCut(w, player.name, 200);
    WriteCut(w, player.notes, 200);
    // OnPlayerDetails takes these four by position, so this order must stay: wins, losses, quits,
    // rank.
    for (int32_t value : {player.wins, player.losses, player.quits, player.rank})
        w.WriteBits(uint32_t(value), 32);
    // Kept at the end because the receiver hands the rest of its reader to the record, which alone
    // knows how long these fields are.
    player.WriteNetInfo(w);
}

}  // namespace

// ---------------------------------------------------------------- details

void ZQLobbyCallback::SendPlayerDetails(int32_t clientIndex, uint32_t playerId)
{
    ZQLobbyPlayer* player = room ? room->FindPlayer(playerId) : nullptr;
    if (!player)
        return;
    PostStatusLine("Sending player details ...");
    ZQLobby::Log(">>> Sending player details. (PlayerID: %u, Client: %d)", playerId, clientIndex);
    Msg m(LobbyMsg::PlayerDetails, 256);
    // Where a member plays from is for the room's members, who play and
    // watch with it: a connection before its login learns who, not where.
    detailsForStranger = IsStranger(clientIndex);
    WriteDetails(m.w, *player);
    // The flag reaches WriteNetInfo as shared state, not as an argument. It has to be cleared at
    // once, or the next details written, for a member, would be treated as a stranger's.
    detailsForStranger = false;
    SendOrdered(clientIndex, m.Data(), m.Length());
    // A host's game follows its details, so the receiver already has the player's fields when the
    // game arrives.
    if ((player->status & ZQLobbyPlayer::kHosting) && player->hostedGame)
        SendGameInfo(clientIndex, player->hostedGame);
}

void ZQLobbyCallback::SendOwnPlayerDetails()
{
    if (!localPlayer)
        return;
    Msg m(LobbyMsg::PlayerDetails, 256);
    WriteDetails(m.w, *localPlayer);
    SendOrdered(serverLink, m.Data(), m.Length());
    if ((localPlayer->status & ZQLobbyPlayer::kHosting) && localPlayer->hostedGame)
        SendGameInfo(kOwnClient, localPlayer->hostedGame);
    PostStatusLine("Sending player details ...");
    ZQLobby::Log(">>> Sending own player details. (PlayerID: %u)", localPlayer->id);
}

void ZQLobbyCallback::OnPlayerDetails(int32_t index, ZQBitReader& reader)
{
    // The fixed fields are read in full on both sides, though a server uses only the notes;
    // skipping one would shift all that follow.
    const uint32_t playerId = Read32(reader);
    const uint16_t status = uint16_t(ReadBits(reader, 16));
    const uint32_t counter = Read32(reader);
    const std::string name = ReadText(reader);
    const std::string notes = ReadText(reader);
    int32_t counts[4] = {};
    for (int32_t& count : counts)
        count = int32_t(Read32(reader));
    // The record's own detail fields follow; the record reads them.
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (!player) {
        ZQLobby::Log("<<< Received player details. Unknown player. (PlayerID: %d)", int32_t(playerId));
        return;
    }
    if (mode == kServer) {
        // Only the record's own player says anything about it, and only
        // the notes and the game's fields.
        if (Acting(index) != player) {
            ZQLobby::Log("<<< Received player details from another player (PlayerID: %u, Client: %d)", playerId,
                         index);
            return;
        }
        const std::string cut = CutNotes(notes);
        // The counter rises only if the cut notes really differ. Otherwise each details message
        // would make the other members fetch the record again. Without the edit permission the
        // notes stay, while the game's fields below are still read.
        if ((player->permissions & ZQLobbyPlayer::kMayEditOwn) && cut != player->notes) {
            player->notes = cut;
            ++player->updateCounter;
        }
        player->ReadNetInfo(reader);
        PostStatusLine("Received player information for " + player->name);
        ++room->playerListChanges;
        ZQLobby::Log("<<< Received player details. (PlayerID: %d)", int32_t(playerId));
        return;
    }
    // The details have come, so the note that they are owed is cleared. Whatever the server sent
    // in that bit is dropped too.
    player->status = uint16_t(status & ~ZQLobbyPlayer::kDetailsRequested);
    // Taking over the server's counter is what ends the exchange: the next update with this number
    // asks for nothing.
    player->updateCounter = counter;
    // An empty name leaves the player's own name alone, but is taken over for other players.
    if (player != localPlayer || !name.empty())
        room->RenamePlayer(player, name);
    player->notes = notes;
    player->wins = counts[0];
    player->losses = counts[1];
    player->quits = counts[2];
    player->rank = counts[3];
    player->ReadNetInfo(reader);
    PostStatusLine("Received player information for " + player->name);
    ++room->playerListChanges;
    ZQLobby::Log("<<< Received player details. (PlayerID: %d, Status: %d, Update: %d, Name: %s, Wins %d, Losses %d)",
                 int32_t(playerId), int32_t(player->status), int32_t(counter), player->name.c_str(), counts[0],
                 counts[1]);
}

void ZQLobbyCallback::OnPlayerDetailsRequest(int32_t index, ZQBitReader& reader)
{
    const uint32_t playerId = Read32(reader);
    // An id the room does not know gets no answer.
    if (!CutShort(reader, index))
        SendPlayerDetails(index, playerId);
}

// ---------------------------------------------------------------- update lists

void ZQLobbyCallback::SendPlayerUpdateList(int32_t clientIndex, bool fullList)
{
    // Picks one of three ways. A stranger gets a short list of the players online, a member's full
    // list is handed to the paced queue, and the rest, mostly the broadcast of changes, is built
    // here.
    if (!room || room->players.empty())
        return;
    const bool everyone = clientIndex == kEveryClient;
    // A program before its login shows who is here: a stranger is listed
    // the players online, which costs what the room's places allow, not
    // what its records do. The whole room comes with its login's list.
    const bool stranger = fullList && !everyone && IsStranger(clientIndex);
    ZQ2::PacketProcessor* processor = Packets();
    // Pacing needs a server, a receiver other than the host itself, and a packet processor.
    const bool paced = mode == kServer && clientIndex != kOwnClient && processor;
    // A whole room does not fit a member's queue at once: it goes out a
    // part at a time as the member acknowledges what it has.
    if (fullList && paced && !everyone && !stranger) {
        StartFullList(clientIndex);
        StepOutgoing();
        return;
    }
    std::vector<const ZQLobbyPlayer*> listed;
    if (stranger) {
        listed = OnlinePlayers();
    } else {
        // A record has changed if its status differs from the last broadcast, or if it is online
        // and its counter differs. Edits to an offline player are thus not broadcast by
        // themselves. A full list adds every record not deleted, and a deletion still goes out
        // once as a change of status.
        for (const auto& owned : room->players) {
            ZQLobbyPlayer* p = owned.get();
            const bool changed =
                p->lastBroadcastStatus != int32_t(p->status) ||
                ((p->status & ZQLobbyPlayer::kOnline) && p->lastBroadcastCounter != int32_t(p->updateCounter));
            if (changed || (fullList && !(p->status & ZQLobbyPlayer::kDeleted)))
                listed.push_back(p);
            // Only a broadcast moves these marks, since a list for one client tells the others
            // nothing. They move for unlisted records too: an offline player's new counter is
            // marked as sent, and the change of status lists the record when that player comes
            // online.
            if (everyone) {
                p->lastBroadcastStatus = p->status;
                p->lastBroadcastCounter = int32_t(p->updateCounter);
            }
        }
    }
    const int32_t count = paced ? processor->GetConnectionCount() : 0;
    const std::vector<bool> members = everyone && paced ? ConnectionsWithPlayers(count) : std::vector<bool>();
    // Sends the list in pieces of at most kUpdateListEntries, the last one shorter. With nothing
    // listed the loop does not run and no empty message goes out.
    for (size_t first = 0; first < listed.size(); first += kUpdateListEntries) {
        const size_t entries = std::min(kUpdateListEntries, listed.size() - first);
        Msg m(LobbyMsg::PlayerUpdateList, 512);
        m.w.WriteBits(uint32_t(entries), 32);
        for (size_t i = first; i < first + entries; ++i) {
            m.w.WriteBits(listed[i]->id, 32);
            // A full list sends 0 in place of the counter. A receiver holding a record at counter
            // 5 sees a difference and asks for fresh details; a record newly added starts at 0 and
            // follows the rules for new players.
            m.w.WriteBits(fullList ? 0 : listed[i]->updateCounter, 32);
            m.w.WriteBits(listed[i]->status, 16);
        }
        // Ordered, as a single update goes: the broadcast names only what
        // changed and a login's list comes once, so a list lost on the way
        // would leave a member without those players for good.
        if (!everyone || !paced) {
            SendOrdered(clientIndex, m.Data(), m.Length());
            continue;
        }
        // The bytes are made once and shared by all queues, so a broadcast does not copy them for
        // each member.
        const auto list = std::make_shared<const std::vector<uint8_t>>(m.Data(), m.Data() + m.Length());
        // Connections without a logged-in player get no broadcast; they are given a list when they
        // ask for one.
        for (int32_t i = 0; i < count; ++i)
            if (members[size_t(i)] && processor->IsConnected(i))
                QueuePlayerList(i, list);
    }
    // The broadcast above only queued its pieces; this step starts sending them.
    StepOutgoing();
}

// True for a connection on which no player has logged in. It is false for the host itself, for a
// broadcast, and on a client, where nobody is a stranger.
bool ZQLobbyCallback::IsStranger(int32_t clientIndex) const
{
    return mode == kServer && room && clientIndex != kOwnClient && clientIndex != kEveryClient &&
           !PlayerOnConnection(clientIndex);
}

std::vector<const ZQLobbyPlayer*> ZQLobbyCallback::OnlinePlayers() const
{
    std::vector<const ZQLobbyPlayer*> online;
    // The local player counts only if the room holds this very record under its id, not merely one
    // with the same number.
    const ZQLobbyPlayer* own = localPlayer && room->FindPlayer(localPlayer->id) == localPlayer ? localPlayer : nullptr;
    if (own && (own->status & ZQLobbyPlayer::kOnline))
        online.push_back(own);
    auto add = [&](const ZQLobbyPlayer* player, int32_t index) {
        // A record counts only if its connection leads back to it, so an index left over from an
        // earlier login lists nobody. The host's own player was added above and is skipped here.
        if (index != kOwnClient && PlayerOnConnection(index) == player && !(player->status & ZQLobbyPlayer::kDeleted))
            online.push_back(player);
    };
    // As FindPlayerByClient looks: a host in its connections' index, a
    // member's copy of a room by a walk.
    if (room->serverMode) {
        for (const auto& [index, player] : room->ClientIndex())
            add(player, index);
    } else {
        for (const auto& player : room->players)
            add(player.get(), player->clientIndex);
    }
    // Puts the result in order of id, whichever of the two walks filled it.
    std::sort(online.begin(), online.end(),
              [](const ZQLobbyPlayer* a, const ZQLobbyPlayer* b) { return a->id < b->id; });
    return online;
}

void ZQLobbyCallback::OnPlayerListRequest(int32_t index, ZQBitReader&)
{
    ZQLobby::Log("<<< Received full update request. (Source: %d)", index);
    // Whether the asker is a member or a stranger is settled inside, so a request before login is
    // answered too, but with the shorter list.
    SendPlayerUpdateList(index, true);
}

void ZQLobbyCallback::OnPlayerUpdateList(int32_t index, ZQBitReader& reader)
{
    if (!room)
        return;
    struct Entry {
        uint32_t playerId, counter;
        uint16_t status;
    };
    std::vector<Entry> entries;
    // Every entry is read before any is taken.
    const uint32_t count = ReadCount(reader, 32, kEntryBits);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t playerId = Read32(reader);
        const uint32_t counter = Read32(reader);
        entries.push_back({playerId, counter, uint16_t(ReadBits(reader, 16))});
    }
    if (CutShort(reader, index))
        return;
    for (const Entry& entry : entries)
        OnPlayerUpdateList(entry.playerId, entry.counter, entry.status);
}

void ZQLobbyCallback::OnPlayerUpdateList(uint32_t playerId, uint32_t counter, uint16_t status)
{
    // Ids outside 1 to kMaxPlayerId are ignored before they can create a record.
    if (!room || playerId == 0 || playerId > ZQLobby::kMaxPlayerId)
        return;
    // Marks a record whose details are still owed. It is this program's own note, so it is masked
    // out of the comparison and carried over when the status is replaced: online with the note
    // against plain online is no change.
    const uint16_t requested = ZQLobbyPlayer::kDetailsRequested;
    if (ZQLobbyPlayer* player = room->FindPlayer(playerId)) {
        if ((player->status & ~requested) != (status & ~requested)) {
            player->status = uint16_t((status & ~requested) | (player->status & requested));
            ++room->playerListChanges;
        }
        const bool online = player->status & ZQLobbyPlayer::kOnline;
        const bool wanted = player->status & requested;
        // The status was updated just above, so a player who has this moment come online gets the
        // owed details now. Owed details of an offline player wait, even if the counter moves.
        // With nothing owed, any difference in the counter asks, a lower number included.
        if ((online && wanted) || (!wanted && counter != player->updateCounter)) {
            RequestDetails(playerId);
            ZQLobby::Log(">>> Requesting player details. (PlayerID: %d, Update: %d/%d)", int32_t(playerId),
                         int32_t(counter), int32_t(player->updateCounter));
        }
        return;
    }
    ZQLobby::Log("<<< Recieved new player update. (PlayerID: %d, Update: %d, Status: %d)", int32_t(playerId),
                 int32_t(counter), int32_t(status));
    ++room->playerListChanges;
    // The player's own record is not made a second time under its id. If the room does not hold
    // it, it is kept in extraPlayers.
    if (localPlayer && playerId == localPlayer->id) {
        if (std::none_of(room->players.begin(), room->players.end(),
                         [&](const auto& p) { return p.get() == localPlayer; }))
            extraPlayers.push_back(localPlayer);
        return;
    }
    ZQLobbyPlayer* added = AddListedPlayer(playerId, status);
    if (!added)
        return;
    // Details are fetched at once only for players online. The others are marked, and the branch
    // above asks for them when they appear, which spares a large room a request for every absent
    // member.
    if (added->status & ZQLobbyPlayer::kOnline) {
        RequestDetails(playerId);
        ZQLobby::Log(">>> Requesting player details. (PlayerID: %d)", int32_t(playerId));
    } else {
        added->status |= requested;
    }
}

void ZQLobbyCallback::RequestDetails(uint32_t playerId)
{
    Msg m(LobbyMsg::PlayerDetailsRequest, 64);
    m.w.WriteBits(playerId, 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

// Adds a record known only by id and status and passes its ownership to the room. Gives null when
// the room already holds kMaxKnownPlayers, which callers have to check. The limit bounds how much
// a server's lists can make this program store.
ZQLobbyPlayer* ZQLobbyCallback::AddListedPlayer(uint32_t playerId, uint16_t status)
{
    if (room->players.size() >= kMaxKnownPlayers) {
        ++refusals.listEntriesRefused;
        return nullptr;
    }
    std::unique_ptr<ZQLobbyPlayer> made = CreatePlayer();
    made->id = playerId;
    made->name = "New Player";
    made->status = uint16_t(status & ~ZQLobbyPlayer::kDetailsRequested);
    // Starting at 0 makes any other counter from the server count as news.
    made->updateCounter = 0;
    ++room->playerListChanges;
    return room->AddPlayer(std::move(made));
}

// ---------------------------------------------------------------- single updates

void ZQLobbyCallback::RequestPlayerUpdate(uint32_t playerId, uint32_t counter)
{
    // The counter is the one the caller holds; the server compares it with its own to choose
    // between a short and a full answer.
    Msg m(LobbyMsg::PlayerUpdateRequest, 64);
    m.w.WriteBits(playerId, 32);
    m.w.WriteBits(counter, 32);
    SendOrdered(serverLink, m.Data(), m.Length());
    if (room)
        ZQLobby::Log(">>> Requesting single player update. (PlayerID: %d)", int32_t(playerId));
}

void ZQLobbyCallback::OnPlayerUpdateRequest(int32_t index, ZQBitReader& reader)
{
    if (!room)
        return;
    const uint32_t playerId = Read32(reader);
    const uint32_t counter = Read32(reader);
    if (CutShort(reader, index))
        return;
    const ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (!player) {
        ZQLobby::Log("<<< Received single update request. Unknown player. (PlayerID: %d)", int32_t(playerId));
        return;
    }
    ZQLobby::Log("<<< Received single update request. (PlayerID: %d, Update: %d, Source: %d)", int32_t(playerId),
                 int32_t(counter), index);
    // Equal counters mean the asker lacks at most the status, so a single entry will do. Any
    // difference, higher or lower, brings the full details.
    if (counter == player->updateCounter)
        SendPlayerUpdate(index, playerId);
    else
        SendPlayerDetails(index, playerId);
}

void ZQLobbyCallback::SendPlayerUpdate(int32_t clientIndex, uint32_t playerId)
{
    const ZQLobbyPlayer* player = room ? room->FindPlayer(playerId) : nullptr;
    if (!player)
        return;
    // A list of one: it uses the update list's code and layout, so OnPlayerUpdateList handles
    // both.
    Msg m(LobbyMsg::PlayerUpdateList, 64);
    m.w.WriteBits(1, 32);
    m.w.WriteBits(player->id, 32);
    m.w.WriteBits(player->updateCounter, 32);
    m.w.WriteBits(player->status, 16);
    SendOrdered(clientIndex, m.Data(), m.Length());
    ZQLobby::Log(">>> Sending single player update. (PlayerID: %d, Update: %d, Status: %d, Client: %d)",
                 int32_t(playerId), int32_t(player->updateCounter), int32_t(player->status), clientIndex);
}

// ---------------------------------------------------------------- edits

void ZQLobbyCallback::SendPlayerEdit(ZQLobbyPlayer* player)
{
    // Only a client sends an edit here. KLVLobbyCallback has its own version, which also deals
    // with the host's record.
    if (!player || mode != kClient || !room)
        return;
    Msg m(LobbyMsg::PlayerEdit, 256);
    m.w.WriteBits(player->id, 32);
    WriteCut(m.w, PasswordForEdit(*player), 8 * 128);
    WriteCut(m.w, player->notes);
    SendOrdered(serverLink, m.Data(), m.Length());
    PostStatusLine("Sending player edit ...");
    ZQLobby::Log(">>> Sending player edit (PlayerID: %u)", player->id);
}

void ZQLobbyCallback::OnPlayerEdit(int32_t index, ZQBitReader& reader)
{
    const uint32_t playerId = Read32(reader);
    const std::string password = ReadText(reader);
    const std::string notes = ReadText(reader);
    if (CutShort(reader, index))
        return;
    bool allowed = false;
    ZQLobbyPlayer* player = EditTarget(index, playerId, allowed);
    if (!player)
        return;
    if (!allowed) {
        PostStatusLine("Received unauthorized player edit for " + player->name);
        return;
    }
    // ApplyEdit reports a change of notes only, so the list counter follows its answer.
    if (ApplyEdit(index, player, password, notes))
        ++room->playerListChanges;
    // Marked whatever ApplyEdit said, since an edit may have changed the password alone.
    room->saveDue = true;
    PostStatusLine("Received player edit for " + player->name);
}

// Finds the record an edit names and says whether the sender may change it. The two results are
// separate so that the caller can answer a refusal with the player's name. Null means unknown, and
// allowed is then left as the caller set it.
ZQLobbyPlayer* ZQLobbyCallback::EditTarget(int32_t index, uint32_t playerId, bool& allowed)
{
    ZQLobby::Log("<<< Received player edit (PlayerID: %d)", int32_t(playerId));
    ZQLobbyPlayer* player = room ? room->FindPlayer(playerId) : nullptr;
    if (!player) {
        PostStatusLine("Received player edit for unknown player");
        return nullptr;
    }
    const ZQLobbyPlayer* acting = Acting(index);
    // A player needs kMayEditOwn for its own record. An administrator may edit any record, its own
    // included, even without that bit.
    const bool own = acting == player && (player->permissions & ZQLobbyPlayer::kMayEditOwn);
    allowed = own || (acting && (acting->permissions & ZQLobbyPlayer::kAdministrator));
    return player;
}

bool ZQLobbyCallback::ApplyEdit(int32_t index, ZQLobbyPlayer* player, const std::string& password,
                                const std::string& notes)
{
    // An administrator edits another's record, never its password. A room
    // server makes the new verifier on the password worker, so the frame
    // never waits for the hash.
    if (Acting(index) == player && !password.empty() && password.size() <= ZQLobbyPlayer::kMaxPasswordBytes) {
        // An empty password means that it stays as it is, and one that is too long is passed over
        // without failing the edit. Outside a room server the new password is set right here.
        if (mode == kServer && room->serverMode) {
            // A refusal here drops the new password, but the notes below are still taken.
            if (AdmitPasswordChange(*player))
                QueueNewPassword(*player, password);
        }
        else
            player->SetPassword(password, room->RecordScope());
    }
    const std::string cut = CutNotes(notes);
    // The cut text is compared, so sending the same overlong notes twice counts as one change.
    // True stands for changed notes only: a new password neither raises the counter here nor shows
    // in the result.
    if (cut == player->notes)
        return false;
    player->notes = cut;
    ++player->updateCounter;
    return true;
}

// ---------------------------------------------------------------- deletion

void ZQLobbyCallback::SendDeletePlayer(uint32_t playerId)
{
    // The host deletes directly and in the room's name, hence false for byOwner.
    if (mode == kServer) {
        RemovePlayer(playerId, false);
        return;
    }
    Msg m(LobbyMsg::DeletePlayer, 64);
    m.w.WriteBits(playerId, 32);
    SendOrdered(serverLink, m.Data(), m.Length());
    PostStatusLine("Sending player delete ...");
    ZQLobby::Log(">>> Sending player delete (PlayerID: %u)", playerId);
}

void ZQLobbyCallback::OnDeletePlayer(int32_t index, ZQBitReader& reader)
{
    const uint32_t playerId = Read32(reader);
    if (CutShort(reader, index))
        return;
    ZQLobby::Log("<<< Received player delete (PlayerID: %d)", int32_t(playerId));
    ZQLobbyPlayer* player = room ? room->FindPlayer(playerId) : nullptr;
    if (!player) {
        PostStatusLine("Received player delete for unknown player");
        return;
    }
    // Over the wire a player may delete only its own record; the administrator permission does not
    // help here.
    if (Acting(index) != player) {
        PostStatusLine("Received unauthorized player delete for " + player->name);
        return;
    }
    PostStatusLine("Received player delete for " + player->name);
    RemovePlayer(playerId, true);
}

// Marks a player as deleted, ends its hosted game and closes its connection. The record itself
// stays in the room, so a second removal finds it and is refused. All refusals come before the
// first change, so false means that nothing was touched.
bool ZQLobbyCallback::RemovePlayer(uint32_t playerId, bool byOwner)
{
    if (!room)
        return false;
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (!player) {
        ZQLobby::Log("*** Removing player. Player not found. (PlayerID: %d)", int32_t(playerId));
        PostStatusLine("Player could not be found to remove.");
        return false;
    }
    if (player->status & ZQLobbyPlayer::kDeleted) {
        ZQLobby::Log("*** Removing player. Player already deleted. (PlayerID: %d)", int32_t(playerId));
        PostStatusLine("Player already removed.");
        return false;
    }
    // A player in a game has to leave it first; the game would otherwise go on with a deleted
    // player.
    if (player->status & ZQLobbyPlayer::kInGame) {
        ZQLobby::Log("*** Removing player. Player is playing. (PlayerID: %d)", int32_t(playerId));
        PostStatusLine("Player cannot be removed while playing.");
        return false;
    }
    player->status |= byOwner ? ZQLobbyPlayer::kDeletedByOwner : ZQLobbyPlayer::kDeletedByRoom;
    ++room->playerListChanges;
    if ((player->status & ZQLobbyPlayer::kHosting) && player->hostedGame) {
        // The id is copied and both pointers are cleared before RemoveGame, so neither is left
        // pointing at a game that is gone.
        const int32_t gameId = player->hostedGame->gameId;
        if (currentGame == player->hostedGame)
            currentGame = nullptr;
        player->hostedGame = nullptr;
        room->RemoveGame(gameId);
        ++room->gameListChanges;
    }
    // Cleared for those not hosting as well, since hostedGame may be set without the kHosting bit.
    player->hostedGame = nullptr;
    player->status = uint16_t(player->status & ~ZQLobbyPlayer::kHosting);
    if (player->status & ZQLobbyPlayer::kOnline) {
        // The host's own player has no connection to close, so only its status changes.
        if (player->clientIndex == kOwnClient) {
            player->status = uint16_t(player->status & ~ZQLobbyPlayer::kOnline);
        } else {
            // Copied first, because ReleaseConnection sets the record's own index to kNoClient and
            // Disconnect still needs the old one.
            const int32_t index = player->clientIndex;
            ReleaseConnection(index);
            if (ZQ2::PacketProcessor* processor = Packets(); processor && processor->IsConnected(index))
                processor->Disconnect(index, nullptr, ZQ2::ReasonLinkClosed);
        }
    }
    room->saveDue = true;
    return true;
}

void ZQLobbyCallback::ReleaseConnection(int32_t clientIndex)
{
    // The two special indexes are no connections. Going on with kNoClient would match every player
    // who is not connected.
    if (!room || clientIndex == kNoClient || clientIndex == kOwnClient)
        return;
    // Goes through all records and does not stop at the first, so no record keeps the index after
    // the connection has gone and the number is used again.
    for (const auto& owned : room->players) {
        ZQLobbyPlayer* player = owned.get();
        if (player->clientIndex != clientIndex)
            continue;
        // The chat room is left while the record still has its connection and its status bits;
        // they are cleared just below.
        if (const int32_t chatRoomId = room->FindChatRoomOfPlayer(player->id); chatRoomId > 0)
            HostLeave(player, chatRoomId);
        // Goes through the room instead of setting the field, so that the index of connections
        // OnlinePlayers reads stays in step with the record.
        room->BindClient(player, kNoClient);
        player->status = uint16_t(player->status & ~(ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInChatRoom));
        player->ping = -1;
    }
    ++room->playerListChanges;
}

// Drops the plain pointers this object keeps to a record. They own nothing, so this has to run
// before the record is destroyed, or they would dangle.
void ZQLobbyCallback::ForgetPlayer(const ZQLobbyPlayer* player)
{
    if (!player)
        return;
    if (localPlayer == player)
        SetLocalPlayer(nullptr);
    if (selectedPlayer == player)
        selectedPlayer = nullptr;
    std::erase(extraPlayers, player);
}

// ---------------------------------------------------------------- administrators

void ZQLobbyCallback::SendSetPermissions(uint32_t targetId, bool mayEditOwn, bool mayPostNews)
{
    if (!localPlayer)
        return;
    Msg m(LobbyMsg::SetPermissions, 64);
    // The sender's id is only a claim: the server checks it against the player logged in on the
    // connection.
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(targetId, 32);
    // Each message states both permissions, so a caller changing one has to pass the present value
    // of the other.
    m.w.WriteBits(mayEditOwn ? 1 : 0, 1);
    m.w.WriteBits(mayPostNews ? 1 : 0, 1);
    SendOrdered(serverLink, m.Data(), m.Length());
}

void ZQLobbyCallback::SendKickPlayer(uint32_t targetId)
{
    if (!localPlayer)
        return;
    Msg m(LobbyMsg::KickPlayer, 64);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(targetId, 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

void ZQLobbyCallback::OnSetPermissions(int32_t index, ZQBitReader& reader)
{
    if (!room)
        return;
    const uint32_t adminId = Read32(reader);
    const uint32_t targetId = Read32(reader);
    const uint32_t mayEdit = ReadBits(reader, 1), mayPost = ReadBits(reader, 1);
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* admin = Acting(index);
    // Three conditions: a player is logged in on this connection, it is the one the message names,
    // and it is an administrator.
    if (!admin || admin->id != adminId || !(admin->permissions & ZQLobbyPlayer::kAdministrator)) {
        ZQLobby::Log("<<< Permission change refused (AdminID: %u, Client: %d)", adminId, index);
        WriteResult(*this, index, LobbyMsg::SetPermissionsResult, targetId, 1);
        return;
    }
    ZQLobbyPlayer* target = room->FindPlayer(targetId);
    if (!target) {
        WriteResult(*this, index, LobbyMsg::SetPermissionsResult, targetId, 2);
        return;
    }
    const uint16_t bits = ZQLobbyPlayer::kMayEditOwn | ZQLobbyPlayer::kMayPostNews;
    // Replaces these two bits and keeps the others, so an administrator stays one. With mayEdit 1
    // and mayPost 0, kMayEditOwn ends up set and kMayPostNews cleared, whatever they were before.
    target->permissions = uint16_t((target->permissions & ~bits) | (mayEdit ? ZQLobbyPlayer::kMayEditOwn : 0) |
                                   (mayPost ? ZQLobbyPlayer::kMayPostNews : 0));
    PermissionsChanged(*target);
    // PermissionsChanged has already sent the target its details, so the administrator is sent a
    // copy only when it is someone else.
    if (target->clientIndex != index)
        SendPlayerDetails(index, targetId);
    WriteResult(*this, index, LobbyMsg::SetPermissionsResult, targetId, 0);
}

void ZQLobbyCallback::PermissionsChanged(ZQLobbyPlayer& player)
{
    // The raised counter makes the other members fetch the record at their next update; the player
    // concerned is told at once below.
    ++player.updateCounter;
    if (room) {
        ++room->playerListChanges;
        room->saveDue = true;
    }
    if (player.clientIndex != kOwnClient && IsClientConnected(player.clientIndex))
        SendPlayerDetails(player.clientIndex, player.id);
}

void ZQLobbyCallback::OnKickPlayer(int32_t index, ZQBitReader& reader)
{
    if (!room)
        return;
    const uint32_t adminId = Read32(reader);
    const uint32_t targetId = Read32(reader);
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* admin = Acting(index);
    if (!admin || admin->id != adminId || !(admin->permissions & ZQLobbyPlayer::kAdministrator)) {
        ZQLobby::Log("<<< Kick refused (AdminID: %u, Client: %d)", adminId, index);
        WriteResult(*this, index, LobbyMsg::KickPlayerResult, targetId, 1);
        return;
    }
    ZQLobbyPlayer* target = room->FindPlayer(targetId);
    // Needs both the status and the game, since the game's id is read from hostedGame below.
    // Result 2 therefore covers an unknown player and one who is not playing.
    if (!target || !(target->status & ZQLobbyPlayer::kInGame) || !target->hostedGame) {
        WriteResult(*this, index, LobbyMsg::KickPlayerResult, targetId, 2);
        return;
    }
    // A kick cancels the target's game; the player is not logged out and keeps the connection.
    EndGame(adminId, target->hostedGame->gameId, kEndCancelled);
    WriteResult(*this, index, LobbyMsg::KickPlayerResult, targetId, 0);
}

void ZQLobbyCallback::OnResultText(int32_t index, uint32_t code, ZQBitReader& reader)
{
    // Results are answers: a room server takes none, and none is answered.
    if (mode != kClient)
        return;
    Read32(reader);  // the player the result is about: the text names none
    const uint32_t result = ReadBits(reader, 8);
    if (CutShort(reader, index))
        return;
    const char* status = nullptr;
    std::string box;
    // Each case fills a status line, a box or both. A result without wording, such as 3, leaves
    // both empty and shows nothing.
    switch (code) {
    case LobbyMsg::PlayerEditResult:
        if (result == 0)
            status = "Player Edit Successful.";
        else if (result == 1) {
            status = "Player Edit Failed. Unauthorized.";
            box = "Player Edit Failed!\r\n\r\nYou are not authorized to edit this player.\r\n"
                  "Contact a game room administrator for more information.";
        }
        break;
    case LobbyMsg::SetPermissionsResult:
        if (result == 0)
            status = "Player PERMIT/UnPERMIT Successful.";
        else if (result == 1) {
            status = "Player Permissions Change Failed. Unauthorized.";
            box = "Player Permissions Change Failed!\r\n\r\nYou are not authorized to change this player's "
                  "permissions.\r\nContact a game room administrator for more information.";
        } else if (result == 2) {
            status = "Player Permissions Change Failed. Not Found.";
            box = "Player Permissions Change Failed!\r\n\r\nPlayer could not be found.\r\n"
                  "Contact a game room administrator for more information.";
        }
        break;
    case LobbyMsg::KickPlayerResult:
        // A refused kick sets only the box, so the status line keeps its earlier text.
        if (result == 0)
            status = "Player Kick Successful.";
        else if (result == 1)
            box = "Player Kick Failed!\r\n\r\nYou are not authorized to cancel a game.\r\n"
                  "Contact a game room administrator for more information.";
        else if (result == 2) {
            status = "Player Kick Failed. Not Found.";
            box = "Player Kick Failed!\r\n\r\nPlayer or game could not be found.\r\n"
                  "Contact a game room administrator for more information.";
        }
        break;
    default:
        return;
    }
    if (!box.empty())
        ShowNotice(box, 0, 1, 0);
    if (status)
        PostStatusLine(status);
}

// ---------------------------------------------------------------- finding

void ZQLobbyCallback::SendFindPlayer(const std::string& name)
{
    Msg m(LobbyMsg::FindPlayer, 64);
    WriteCut(m.w, name);
    SendOrdered(serverLink, m.Data(), m.Length());
}

void ZQLobbyCallback::OnFindPlayer(int32_t index, ZQBitReader& reader)
{
    const std::string name = ReadText(reader);
    if (CutShort(reader, index))
        return;
    const ZQLobbyPlayer* player = room->FindPlayerByName(name);
    Msg m(LobbyMsg::FindPlayerResult, 32);
    // The answer has the same length either way; without a match the id is kNotFound, and status
    // and counter are 0.
    m.w.WriteBits(player ? player->id : kNotFound, 32);
    m.w.WriteBits(player ? player->status : 0, 16);
    m.w.WriteBits(player ? player->updateCounter : 0, 32);
    SendOrdered(index, m.Data(), m.Length());
}

void ZQLobbyCallback::OnFindPlayerResult(int32_t index, ZQBitReader& reader)
{
    const uint32_t playerId = Read32(reader);
    const uint16_t status = uint16_t(ReadBits(reader, 16));
    const uint32_t counter = Read32(reader);
    // An answer that ended early is dropped, so a half-read id never reaches the display.
    if (CutShort(reader, index))
        return;
    OnFindPlayerResult(playerId, status, counter);
}

// Does nothing here, as there is no scene to show the result in; KLVLobbyCallback has the version
// that does.
void ZQLobbyCallback::OnFindPlayerResult(uint32_t, uint16_t, uint32_t) {}
