// The room's journal of new players: how a new account is kept on disk
// before it is told its id, and what the room reads of the journal at load.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQBuffer.h"
#include "engine/resources/ZQCheckedReader.h"
#include "lobby/room/ZQLayoutFile.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQRoomFields.h"

namespace {

// The journal is readable by its owner alone: the records in it carry each player's stored
// password field.
constexpr mode_t kFileMode = 0600;

}  // namespace

// The two parts are joined as they stand, with no separator added between folder and id.
std::string ZQLobby::JournalPath() const { return folder + GuidToText(roomId) + ".kvj"; }

std::string ZQLobby::DamagedJournalPath(int32_t copy) const { return DamagedCopyOf(JournalPath(), copy); }

// A snapshot of the room's current versions and id counter. FoldJournalAfter replaces nextId with
// its caller's value.
ZQRoomJournal::Header ZQLobby::JournalHeader() const {
    ZQRoomJournal::Header header;
    header.roomVersion = kRoomFileVersion;
    header.recordVersion = playerRecordVersion;
    header.roomId = roomId;
    header.nextId = nextPlayerId;
    return header;
}

// Starts the keeping of a new account, whose outcome NewPlayerKept reports later. A room without a
// folder counts it as kept at once, a room without an open journal saves the whole room instead,
// and otherwise the record is framed and queued. On failure the player is taken out of the room
// here.
void ZQLobby::KeepNewPlayer(ZQLobbyPlayer* player) {
    RankNewPlayer(player);
    KeepingPlayer& kept = keeping[player->id];
    // The index operator may have found an older entry for this id, so ticket, bytes and state
    // start afresh.
    kept = {};
    if (folder.empty()) {
        kept.state = Keeping::kKept;
        return;
    }
    if (!journal) {
        // Cleared first because this save covers whatever was due; a failure below sets it again
        // so that the save is still owed.
        saveDue = false;
        if (Save()) {
            kept.state = Keeping::kKept;
            return;
        }
        saveDue = true;
        kept.state = Keeping::kFailed;
        // The entry in keeping stays behind, so NewPlayerKept can still answer kFailed for an id
        // whose player is gone.
        TakeOutNewPlayer(player);
        return;
    }
    ZQBuffer record;
    ZQLayoutFile out(record);
    // WriteRecord runs before the outer write, so the check byte lands after the record. Only the
    // low byte is kept: a sum of 0x1234 stores 0x34, which ReadJournal compares with check & 0xFF.
    out.WriteUInt8(uint8_t(player->WriteRecord(out, RecordScope())));
    if (out.GetStatus() != ZQFile::kStatusOk || size_t(out.Tell()) > ZQRoomJournal::kMaxRecordBytes) {
        LogMessage("New player %u not kept: its record could not be laid out", player->id);
        kept.state = Keeping::kFailed;
        TakeOutNewPlayer(player);
        return;
    }
    // The next id goes with it, so that no id is handed out twice after a kill.
    kept.framed = ZQRoomJournal::Frame(nextPlayerId, record.GetData(), size_t(out.Tell()));
    // Ticket 0 means the journal did not take the record. The framed bytes are then kept for
    // NewPlayerKept to offer again; with a ticket they are no longer needed.
    kept.ticket = journal->Append(player->id, kept.framed);
    if (kept.ticket != 0) kept.framed.clear();
    // Counted whether or not the append was taken. FoldJournalAfter sets the count back to 0.
    if (++journalRecords >= kFoldRecords) saveDue = true;
}

// Polled until the outcome is known. kWaiting leaves the entry in place; a final answer erases it,
// so it is given once and a later call for the same id gets kFailed, as an unknown id does.
ZQLobby::Keeping ZQLobby::NewPlayerKept(uint32_t playerId) {
    const auto found = keeping.find(playerId);
    if (found == keeping.end()) return Keeping::kFailed;
    KeepingPlayer& kept = found->second;
    if (kept.state == Keeping::kWaiting) {
        // The record was waiting on a journal that is no longer open, so nothing can confirm it.
        if (!journal) {
            kept.state = Keeping::kFailed;
        } else if (kept.ticket == 0) {
            // The journal was full: offered again, once a frame.
            kept.ticket = journal->Append(playerId, kept.framed);
            if (kept.ticket == 0) return Keeping::kWaiting;
            kept.framed.clear();
            // Taken now, but not yet known to be written: the ticket is first asked on the next
            // call.
            return Keeping::kWaiting;
        } else {
            switch (journal->Result(kept.ticket)) {
            case ZQRoomJournal::State::kWaiting:
                return Keeping::kWaiting;
            case ZQRoomJournal::State::kWritten:
                kept.state = Keeping::kKept;
                break;
            case ZQRoomJournal::State::kFailed:
                kept.state = Keeping::kFailed;
                break;
            }
        }
        // Reached only when the failure was found in this call; failures in KeepNewPlayer have
        // already taken the player out. TakeOutNewPlayer leaves keeping alone, so found stays
        // valid.
        if (kept.state == Keeping::kFailed)
            if (ZQLobbyPlayer* player = FindPlayer(playerId)) TakeOutNewPlayer(player);
    }
    // Copied first, because kept refers into the entry that the erase destroys.
    const Keeping answer = kept.state;
    keeping.erase(found);
    return answer;
}

// Only looks: it neither asks the journal nor erases the entry, so it stays true until
// NewPlayerKept settles the state.
bool ZQLobby::IsKeepingNewPlayer(uint32_t playerId) const {
    const auto found = keeping.find(playerId);
    return found != keeping.end() && found->second.state == Keeping::kWaiting;
}

// Undoes the adding of a player: the indexes first, then the list. A player not in the list is
// left alone.
void ZQLobby::TakeOutNewPlayer(ZQLobbyPlayer* player) {
    LogMessage("New player %u taken out again: its record could not be written", player->id);
    const auto listed =
        std::find_if(players.begin(), players.end(), [player](const auto& p) { return p.get() == player; });
    if (listed == players.end()) return;
    // The entry goes only if it points to this player; another player's entry under the same key
    // must stay. The client index below follows the same rule.
    if (const auto found = idIndex.find(player->id); found != idIndex.end() && found->second == player)
        idIndex.erase(found);
    if (const auto found = byClient.find(player->clientIndex); found != byClient.end() && found->second == player)
        byClient.erase(found);
    std::string key = player->name;
    ToUpperInPlace(key);
    // Several players can share an upper-cased name, so the range is searched for this one's
    // entry. The loop stops at the erase, which invalidates the iterator.
    const auto [first, last] = nameIndex.equal_range(key);
    for (auto entry = first; entry != last; ++entry)
        if (entry->second == player) {
            nameIndex.erase(entry);
            break;
        }
    // The object moves to takenOut instead of being destroyed, so pointers to it stay valid. The
    // erase then removes an empty slot.
    takenOut.push_back(std::move(*listed));
    players.erase(listed);
    ++playerListChanges;
}

// Prepares the folding of the journal for a save. Without a journal the returned function is empty
// and must be tested before it is called.
std::function<void()> ZQLobby::FoldJournalAfter(uint32_t nextId, std::set<uint32_t> skipped) {
    journalRecords = 0;
    if (!journal) return {};
    ZQRoomJournal::Header header = JournalHeader();
    header.nextId = nextId;
    // Run by the saver's thread: the room may be gone by then, its journal
    // with it.
    std::weak_ptr<ZQRoomJournal> weak = journal;
    // Header and skipped ids are captured by value, so the other thread reads nothing of the room.
    // The lock keeps the journal alive until the fold ends.
    return [weak, header, skipped]() {
        if (const std::shared_ptr<ZQRoomJournal> open = weak.lock()) open->Fold(header, skipped);
    };
}

// Adds the journal's players to the room and opens the journal for appending, except when the file
// is unreadable. The room file's players must be loaded before, since the id and name checks
// compare with them.
ZQLobby::JournalRead ZQLobby::ReadJournal() {
    const std::string path = JournalPath();
    auto keepAside = [&] { KeepAside(path, "journal", [this](int32_t copy) { return DamagedJournalPath(copy); }); };
    // end is the length of the good part that new records follow; 0 begins a new journal.
    auto open = [&](size_t end, std::vector<ZQRoomJournal::Held> held) {
        journal = std::make_shared<ZQRoomJournal>(path, kFileMode, JournalHeader(), end, std::move(held));
    };
    ZQBuffer bytes;
    int error = 0;
    switch (ZQRoomFields::ReadWholeFile(path, ZQRoomJournal::kMaxBytes, bytes, error)) {
    case ZQRoomFields::ReadOutcome::kMissing:
        open(0, {});
        return JournalRead::kWhole;
    case ZQRoomFields::ReadOutcome::kFailed:
        // Its records may hold ids already told: without them an id would be
        // handed out twice, so the room does not open, and it is kept.
        LogMessage("Journal %s could not be read (%s); the room is not opened and the file is kept", path.c_str(),
                   std::strerror(error));
        return JournalRead::kUnreadable;
    case ZQRoomFields::ReadOutcome::kTooLarge:
        LogMessage("Journal %s is damaged: larger than %zu bytes", path.c_str(), ZQRoomJournal::kMaxBytes);
        keepAside();
        open(0, {});
        return JournalRead::kDamaged;
    case ZQRoomFields::ReadOutcome::kRead:
        break;
    }
    ZQRoomJournal::Contents contents;
    const ZQRoomJournal::Ending ending =
        ZQRoomJournal::Split(bytes.GetData(), size_t(bytes.GetSize()), contents);
    const ZQRoomJournal::Header& header = contents.header;
    // Not even the header is complete, so there is no record to lose and this counts as an empty
    // journal, not a damaged one.
    if (ending == ZQRoomJournal::Ending::kCutShort && contents.goodBytes == 0) {
        open(0, {});
        return JournalRead::kWhole;
    }
    // Layouts before 10 are refused because ReadRecord gives no check value for them, and the
    // check byte could not be compared.
    if (contents.goodBytes == 0 || !(header.roomId == roomId) || header.roomVersion < 10 ||
        header.roomVersion > kRoomFileVersion || header.recordVersion < 0 ||
        header.recordVersion > playerRecordVersion) {
        LogMessage("Journal %s is damaged, foreign or newer; it is set aside", path.c_str());
        keepAside();
        open(0, {});
        return JournalRead::kDamaged;
    }
    bool whole = ending != ZQRoomJournal::Ending::kDamaged;
    const ZQLobbyRecordScope scope = RecordScope();
    std::vector<ZQRoomJournal::Held> held;
    // Capped at one past the highest usable id, so a wild header value cannot push the counter
    // further.
    uint32_t next = std::min(header.nextId, kMaxPlayerId + 1);
    size_t added = 0;
    for (ZQRoomJournal::Record& record : contents.records) {
        ZQBuffer recordBytes;
        recordBytes.WriteBytes(int32_t(record.bytes.size()), record.bytes.data());
        // The write left the position at the end; reading starts from the front.
        recordBytes.Seek(0, 0);
        ZQCheckedReader in(recordBytes);
        std::unique_ptr<ZQLobbyPlayer> player = createPlayer();
        uint32_t check = 0;
        uint8_t stored = 0;
        if (!player->ReadRecord(in, header.roomVersion, header.recordVersion, scope, check) || !in.ReadU8(stored) ||
            stored != (check & 0xFF) || in.Remaining() != 0) {
            LogMessage("Journal %s: a record could not be read; it is dropped", path.c_str());
            whole = false;
            continue;
        }
        const uint32_t id = player->id;
        if (id == 0 || id > kMaxPlayerId) {
            LogMessage("Journal %s: a record has an unusable id; it is dropped", path.c_str());
            whole = false;
            continue;
        }
        // The counter must pass every id seen. With next at 20, a record of id 25 and nextId 26
        // gives 26; were its nextId only 5, id + 1 would still give 26.
        next = std::max({next, std::min(record.nextId, kMaxPlayerId + 1), id + 1});
        // Held before the two checks below, so the record stays with the journal even when its
        // player is not added here.
        held.push_back({id, std::move(record.framed)});
        // Records the room file holds were folded into it already.
        if (FindPlayer(id)) continue;
        if (FindPlayerByName(player->name)) {
            LogMessage("Journal %s: player %u has the name of another; it is dropped", path.c_str(), id);
            whole = false;
            continue;
        }
        AddPlayer(std::move(player));
        ++added;
    }
    // Only ever raised: the room's own counter may already be ahead of the journal's.
    nextPlayerId = std::max(nextPlayerId, next);
    if (added > 0) LogMessage("Journal %s: %zu new players read", path.c_str(), added);
    // A record cut short was never told its id: it is cut off by the next append.
    if (ending == ZQRoomJournal::Ending::kCutShort)
        LogMessage("Journal %s ends in a record cut short; it is dropped", path.c_str());
    if (whole) {
        open(contents.goodBytes, std::move(held));
        return JournalRead::kWhole;
    }
    // What lies past the damage stays in the copy; what was read goes into
    // a new journal with the next record, or into the room file.
    LogMessage("Journal %s is damaged; it is set aside", path.c_str());
    keepAside();
    open(0, std::move(held));
    return JournalRead::kDamaged;
}
