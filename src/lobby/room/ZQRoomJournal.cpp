/*
 * Keeps records on disk through one background thread: Append and Fold queue ops under the lock,
 * Run takes them from the front in order, and Write or Rewrite does the file work with the lock
 * released. The queue, tickets and results are shared under that lock, while end, held, header and
 * fd are the thread's own as long as it runs. end moves only after a write is synced or the file
 * replaced, so it marks where the next append goes. Split reads such a file back into its header,
 * records and good length.
 */
#include "lobby/room/ZQRoomJournal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/platform/ZQReplaceFile.h"

namespace {

// Lowest byte first, whatever the machine's own order: kMagic, 0x5A514E4A, is stored as 4A 4E 51
// 5A.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

uint32_t GetU32(const uint8_t* at)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The hash covers all that out holds from that offset on, so it goes last, once the fields before
// it are complete.
void PutHash(std::string& out, size_t from)
{
    uint8_t hash[ZQRoomJournal::kHashBytes];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(out.data() + from), out.size() - from,
                       nullptr, 0);
    out.append(reinterpret_cast<const char*>(hash), sizeof hash);
}

// The stored hash is read from right behind the hashed bytes, so the caller must first make sure
// that length + 16 bytes are there.
bool HashMatches(const uint8_t* data, size_t length)
{
    uint8_t hash[ZQRoomJournal::kHashBytes];
    crypto_generichash(hash, sizeof hash, data, length, nullptr, 0);
    return sodium_memcmp(hash, data + length, sizeof hash) == 0;
}

}  // namespace

std::string ZQRoomJournal::HeaderBytes(const Header& header)
{
    // Split reads these fields at fixed offsets (room id at 12, next id at 28, hash at 32), so a
    // change of order or size here must be made there too.
    std::string out;
    PutU32(out, kMagic);
    PutU32(out, uint32_t(header.roomVersion));
    PutU32(out, uint32_t(header.recordVersion));
    PutU32(out, header.roomId.data1);
    out.push_back(char(uint8_t(header.roomId.data2)));
    out.push_back(char(uint8_t(header.roomId.data2 >> 8)));
    out.push_back(char(uint8_t(header.roomId.data3)));
    out.push_back(char(uint8_t(header.roomId.data3 >> 8)));
    out.append(reinterpret_cast<const char*>(header.roomId.data4), sizeof header.roomId.data4);
    PutU32(out, header.nextId);
    PutHash(out, 0);
    return out;
}

std::string ZQRoomJournal::Frame(uint32_t nextId, const uint8_t* record, size_t length)
{
    std::string out;
    // A record of 100 bytes makes a frame of 124: 8 bytes before it, and behind it a 16-byte hash
    // over the first 108.
    out.reserve(kRecordFrameBytes + length);
    PutU32(out, uint32_t(length));
    PutU32(out, nextId);
    out.append(reinterpret_cast<const char*>(record), length);
    PutHash(out, 0);
    return out;
}

ZQRoomJournal::Ending ZQRoomJournal::Split(const uint8_t* data, size_t size, Contents& out)
{
    out = {};
    // Shorter than its header, it is what a kill in the first append left:
    // no record in it was ever told.
    out.ending = size < kHeaderBytes ? Ending::kCutShort : Ending::kDamaged;
    // The size test must stand first, since the other two read within the 48 header bytes. On a
    // refusal goodBytes stays 0.
    if (size < kHeaderBytes || GetU32(data) != kMagic || !HashMatches(data, kHeaderBytes - kHashBytes))
        return out.ending;
    Header& header = out.header;
    header.roomVersion = int32_t(GetU32(data + 4));
    header.recordVersion = int32_t(GetU32(data + 8));
    header.roomId.data1 = GetU32(data + 12);
    header.roomId.data2 = uint16_t(data[16] | data[17] << 8);
    header.roomId.data3 = uint16_t(data[18] | data[19] << 8);
    std::memcpy(header.roomId.data4, data + 20, sizeof header.roomId.data4);
    header.nextId = GetU32(data + 28);
    size_t at = kHeaderBytes;
    out.goodBytes = at;
    out.ending = Ending::kWhole;
    while (at < size) {
        const size_t left = size - at;
        // Fewer than four bytes hold no length; 0 is used then, and the frame test below ends the
        // loop.
        const uint32_t length = left >= 4 ? GetU32(data + at) : 0;
        // Testing left first keeps the subtraction from wrapping. With 100 bytes left, a length of
        // 80 is more than the 76 the frame leaves for a record.
        if (left < kRecordFrameBytes || length > left - kRecordFrameBytes) {
            // Cut short, unless the length itself cannot be one of ours.
            out.ending = left >= 4 && length > kMaxRecordBytes ? Ending::kDamaged : Ending::kCutShort;
            break;
        }
        const size_t framed = kRecordFrameBytes + length;
        if (length > kMaxRecordBytes || !HashMatches(data + at, framed - kHashBytes)) {
            out.ending = framed == left ? Ending::kCutShort : Ending::kDamaged;
            break;
        }
        Record record;
        record.nextId = GetU32(data + at + 4);
        record.bytes.assign(reinterpret_cast<const char*>(data + at + 8), length);
        record.framed.assign(reinterpret_cast<const char*>(data + at), framed);
        out.records.push_back(std::move(record));
        at += framed;
        out.goodBytes = at;
    }
    return out.ending;
}

// thread is declared last among the members, so Run starts only when the fields it uses are built.
ZQRoomJournal::ZQRoomJournal(std::string journalPath, mode_t fileMode, const Header& first, size_t goodEnd,
                             std::vector<Held> records)
    : path(std::move(journalPath)), mode(fileMode), header(first), end(goodEnd), held(std::move(records)),
      records(held.size()), thread([this] { Run(); })
{
}

ZQRoomJournal::~ZQRoomJournal()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    // Run returns only on an empty queue, so the join waits for the ops still queued; fd is closed
    // after it because those writes use it.
    thread.join();
    if (fd >= 0)
        ::close(fd);
}

uint64_t ZQRoomJournal::Append(uint32_t id, std::string framed)
{
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Only appends count toward the limit, the one being written included; a fold is not
        // refused.
        if (appendsWaiting >= kMaxWaiting)
            return 0;
        ticket = nextTicket++;
        Op op;
        op.ticket = ticket;
        op.id = id;
        op.framed = std::move(framed);
        ops.push_back(std::move(op));
        // Entered under the same lock as the op, so Result knows the ticket before Run can settle
        // it.
        results[ticket] = State::kWaiting;
        ++appendsWaiting;
    }
    wake.notify_one();
    return ticket;
}

ZQRoomJournal::State ZQRoomJournal::Result(uint64_t ticket)
{
    std::lock_guard<std::mutex> hold(lock);
    const auto found = results.find(ticket);
    if (found == results.end())
        return State::kFailed;
    const State state = found->second;
    if (state != State::kWaiting)
        results.erase(found);
    return state;
}

void ZQRoomJournal::Fold(const Header& newer, std::set<uint32_t> kept)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // A newer room file holds all an older one did.
        const auto waiting =
            std::find_if(ops.begin() + (busy ? 1 : 0), ops.end(), [](const Op& op) { return op.fold; });
        // The search skips a running front op: Run works on its own copy, so a change there would
        // be lost. A replaced fold keeps its place in the queue.
        if (waiting != ops.end()) {
            waiting->header = newer;
            waiting->kept = std::move(kept);
        } else {
            Op op;
            op.fold = true;
            op.header = newer;
            op.kept = std::move(kept);
            ops.push_back(std::move(op));
        }
    }
    wake.notify_one();
}

void ZQRoomJournal::Flush()
{
    std::unique_lock<std::mutex> hold(lock);
    // Run pops an op only after finishing it, so an empty queue means no work is under way. Ops
    // handed in during the wait are waited for too.
    idle.wait(hold, [this] { return ops.empty(); });
}

size_t ZQRoomJournal::Records() const
{
    std::lock_guard<std::mutex> hold(lock);
    return records;
}

void ZQRoomJournal::Run()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        wake.wait(hold, [this] { return stopping || !ops.empty(); });
        if (ops.empty())
            return;
        // The front stays listed (and untouched by Fold) until it is done.
        busy = true;
        const Op op = ops.front();
        // Released for the file work, so that Append, Fold and Result do not wait for a disk sync.
        hold.unlock();
        const bool done = op.fold ? Rewrite(op) : Write(op);
        // held needs no lock here, as only this thread changes it while running; the count is
        // published under the lock for Records.
        const size_t nowHeld = held.size();
        hold.lock();
        if (!op.fold) {
            results[op.ticket] = done ? State::kWritten : State::kFailed;
            --appendsWaiting;
        }
        records = nowHeld;
        ops.pop_front();
        busy = false;
        idle.notify_all();
    }
}

// Brings the file back to end before an append. Without it, a short record written over a longer
// torn one would leave stray bytes behind it.
bool ZQRoomJournal::CutBack()
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    if (size_t(info.st_size) == end)
        return true;
    // What a failed append or a kill left behind the last good record.
    return ::ftruncate(fd, off_t(end)) == 0 && ::fdatasync(fd) == 0;
}

bool ZQRoomJournal::Write(const Op& op)
{
    // A journal past the reader's bound would be set aside at the next load,
    // its players with it: refused as a failed write is, and said once until
    // a fold makes room.
    const size_t adds = (end == 0 ? kHeaderBytes : 0) + op.framed.size();
    // With end at 0 the held records are written again ahead of the new one, so they count toward
    // the bound.
    size_t heldBytes = 0;
    if (end == 0)
        for (const Held& record : held)
            heldBytes += record.framed.size();
    // Testing end first keeps the subtraction from wrapping. With end at 16777000 there are 216
    // bytes left, and a frame of 300 is refused.
    if (end > kMaxBytes || adds + heldBytes > kMaxBytes - end) {
        if (refusedFull++ == 0)
            LogMessage("Journal %s is full (%zu bytes): new players are not kept until the room file is saved",
                       path.c_str(), end);
        return false;
    }
    if (fd < 0)
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    // A new file holds, after its header, what the journal still holds
    // of one set aside.
    const bool fresh = end == 0;
    std::string bytes;
    if (fresh) {
        bytes = HeaderBytes(header);
        for (const Held& record : held)
            bytes += record.framed;
    }
    bytes += op.framed;
    const char* failed = nullptr;
    if (fd < 0)
        failed = "open";
    else if (!CutBack())
        failed = "truncate";
    else if (!WriteAllAt(fd, bytes.data(), bytes.size(), off_t(end)))
        failed = "write";
    else if (::fdatasync(fd) != 0)
        failed = "fdatasync";
    if (failed) {
        // Taken before the calls below can change errno.
        const int error = errno;
        LogMessage("New player %u not kept in %s: %s failed (%s)", op.id, path.c_str(), failed, std::strerror(error));
        // The next append cuts it off again, should this fail too.
        if (fd >= 0)
            CutBack();
        // end and held are unchanged, so the next append starts at the same offset, and writes the
        // header again if this one was to.
        return false;
    }
    // Syncing a file does not cover its new name in the folder, without which a power loss could
    // take the whole file.
    if (fresh)
        SyncFolderOf(path);
    // Moved only now that the bytes are synced; held grows in the file's order, for Rewrite to
    // choose from.
    end += bytes.size();
    held.push_back({op.id, op.framed});
    return true;
}

bool ZQRoomJournal::Rewrite(const Op& op)
{
    std::vector<Held> keep;
    // A record stays if its id is not below the room file's next id, or if kept names it: with a
    // next id of 50 and 12 in kept, of the records 12, 48 and 50 only 48 goes.
    for (const Held& record : held)
        if (record.id >= op.header.nextId || op.kept.count(record.id))
            keep.push_back(record);
    // Nothing to write for a journal that never was, and nothing to drop.
    if (end == 0 && keep.empty()) {
        held.clear();
        header = op.header;
        refusedFull = 0;
        return true;
    }
    // The frames are reused as they stand, hashes included. With nothing kept the file is a bare
    // 48-byte header, and the next append adds no second one.
    std::string bytes = HeaderBytes(op.header);
    for (const Held& record : keep)
        bytes += record.framed;
    const char* step = nullptr;
    if (!ZQReplaceFile(path, bytes.data(), bytes.size(), mode, &step)) {
        // The old journal stands, whole; the next fold tries again.
        LogMessage("Journal %s not folded: %s failed (%s)", path.c_str(), step ? step : "?", std::strerror(errno));
        return false;
    }
    if (refusedFull > 0)
        LogMessage("Journal %s has room again; %zu new players were not kept while it was full", path.c_str(),
                   refusedFull);
    refusedFull = 0;
    // Appends go to the new file from now on.
    if (fd >= 0)
        ::close(fd);
    // The old descriptor does not lead to the new file; -1 makes the next Write open path again.
    fd = -1;
    held = std::move(keep);
    header = op.header;
    end = bytes.size();
    return true;
}
