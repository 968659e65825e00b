#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQGuid.h"

// The records of new players, kept on disk between two saves of the room
// file: a new account is told its id once its record is here, which costs
// one small append and sync instead of the whole room's. A file of its own
// beside the room file, so that the room file stays what every reader of it
// expects; the room reads it at load and folds it into its next save.
//
// Appends and folds run in order on a thread of the journal's own, so that
// neither waits for a room file being written. Every record is framed by its
// length and a hash, so a record cut short by a kill, or damaged, is known;
// an append always lands where the last good record ends, so nothing good
// ever lies behind a bad one.
//
// Layout, little-endian: a header (u32 magic 'ZQNJ', s32 room-file version,
// s32 player-record version, the room id, u32 next player id, a 16-byte
// hash of those), then records (u32 length n, u32 next player id once this
// one was made, n bytes: the player record and its check byte, a 16-byte
// hash of the three fields before it).
class ZQRoomJournal {
public:
    static constexpr uint32_t kMagic = 0x5A514E4A;  // 'ZQNJ'
    static constexpr size_t kHashBytes = 16;
    static constexpr size_t kHeaderBytes = 4 + 4 + 4 + 16 + 4 + kHashBytes;
    static constexpr size_t kRecordFrameBytes = 4 + 4 + kHashBytes;
    // A reader's bounds: a record, and the whole file, which an append
    // never passes.
    static constexpr size_t kMaxRecordBytes = size_t(1) << 20;
    static constexpr size_t kMaxBytes = size_t(16) << 20;
    // Appends waiting to be written: past them an append is refused, and
    // offered again later.
    static constexpr size_t kMaxWaiting = 64;

    struct Header {
        int32_t roomVersion = 0;
        int32_t recordVersion = 0;
        ZQGuid roomId;
        uint32_t nextId = 0;
    };
    // One record as the file holds it: its bytes, framed.
    struct Held {
        uint32_t id = 0;
        std::string framed;
    };
    static std::string HeaderBytes(const Header& header);
    static std::string Frame(uint32_t nextId, const uint8_t* record, size_t length);

    // What a file's bytes hold, up to the first record that is not whole.
    enum class Ending { kWhole, kCutShort, kDamaged };
    struct Record {
        uint32_t nextId = 0;
        std::string bytes;   // the player record and its check byte
        std::string framed;  // as the file holds it
    };
    struct Contents {
        Header header;
        std::vector<Record> records;
        size_t goodBytes = 0;  // where the last whole record ends
        Ending ending = Ending::kWhole;
    };
    // kCutShort with no records for a file shorter than a header, kDamaged
    // for a header that is wrong. A last
    // record cut short, or whose hash fails with nothing after it, is what a
    // kill in the middle of an append leaves: kCutShort. One that fails with
    // more behind it is damage.
    static Ending Split(const uint8_t* data, size_t size, Contents& out);

    // The journal at path, whose good bytes end at end (0: there is none),
    // with the records it holds; a new file starts with the header.
    ZQRoomJournal(std::string path, mode_t mode, const Header& header, size_t end, std::vector<Held> held);
    // Writes whatever still waits, then stops.
    ~ZQRoomJournal();
    ZQRoomJournal(const ZQRoomJournal&) = delete;
    ZQRoomJournal& operator=(const ZQRoomJournal&) = delete;

    // Hands in a framed record, to be appended and synced; a ticket for
    // Result, or 0 when kMaxWaiting are waiting.
    uint64_t Append(uint32_t id, std::string framed);
    enum class State { kWaiting, kWritten, kFailed };
    // Once written or failed it is answered once, then forgotten; a ticket
    // not handed out (or forgotten) is kFailed.
    State Result(uint64_t ticket);
    // The room file now on disk holds every record below header.nextId
    // except those named in kept: the journal is rewritten without them.
    // May be called from any thread; a fold still waiting is replaced.
    void Fold(const Header& header, std::set<uint32_t> kept);
    // Returns once everything handed in so far is done.
    void Flush();
    // Records in the file, as the journal's thread last left it.
    size_t Records() const;

private:
    struct Op {
        bool fold = false;
        uint64_t ticket = 0;
        uint32_t id = 0;
        std::string framed;
        Header header;
        std::set<uint32_t> kept;
    };
    void Run();
    // On the journal's thread only, from here on.
    bool Write(const Op& op);
    bool Rewrite(const Op& op);
    bool CutBack();

    const std::string path;
    const mode_t mode;
    Header header;
    size_t end = 0;
    std::vector<Held> held;
    int fd = -1;
    size_t refusedFull = 0;  // appends refused since the file reached kMaxBytes

    mutable std::mutex lock;
    std::condition_variable wake;  // the thread's: work came, or stop
    std::condition_variable idle;  // Flush's: an op is done
    std::deque<Op> ops;            // under lock; the front runs while busy
    std::map<uint64_t, State> results;  // under lock
    uint64_t nextTicket = 1;       // under lock
    size_t appendsWaiting = 0;     // under lock
    size_t records = 0;            // under lock
    bool busy = false;             // under lock
    bool stopping = false;         // under lock
    std::thread thread;
};
