#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ZQBuffer;

// Whole files written on one saver thread, so that a room host's frame never
// waits for a disk to make them durable. The main thread hands in bytes it
// has already laid out (the saver touches no room state); each is written to
// a new file that is then renamed over the old one. Bytes handed in for a
// path that is still waiting replace the waiting ones, so the newest always
// wins and a burst of changes to one file costs one write.
class ZQFileSaver {
public:
    // Files waiting (or being written), and their bytes: past either the
    // saver refuses more.
    static constexpr size_t kMaxFiles = 64;
    static constexpr size_t kMaxBytes = size_t(160) << 20;

    // How a file is written; ZQReplaceFile unless a test holds the saver.
    using WriteFunction = std::function<bool(const std::string& path, const void* data, size_t size, mode_t mode,
                                             const char** failedStep)>;

    explicit ZQFileSaver(WriteFunction write = {});
    // Writes whatever still waits, then stops: an orderly quit loses nothing.
    ~ZQFileSaver();
    ZQFileSaver(const ZQFileSaver&) = delete;
    ZQFileSaver& operator=(const ZQFileSaver&) = delete;

    // The process's saver, shared by every room, so that a room read from
    // disk first waits for whatever any room still has to write. Made when
    // asked for while none is held; it goes (writing what waits) with the
    // last holder. With make false, none is made: null when none is held.
    static std::shared_ptr<ZQFileSaver> Shared(bool make = true);

    // The first length bytes of the buffer, to be written to path with the
    // given mode; what names the file in the log line of a failed write.
    // False when the saver holds kMaxFiles or kMaxBytes already: the bytes
    // are then left with the caller, to be offered again later. onWritten
    // (when given) runs on the saver's thread once the file is on disk, and
    // before Flush returns; a newer copy that replaces a waiting one brings
    // its own.
    bool Submit(const std::string& path, std::unique_ptr<ZQBuffer>&& bytes, size_t length, mode_t mode,
                const std::string& what, std::function<void()> onWritten = {});
    // Returns once everything handed in so far is on disk, or has failed
    // (and was logged).
    void Flush();
    // The largest buffer of kMinSpareBytes or more that was written (or
    // replaced by a newer copy) and is done with, if any, for the caller to
    // lay its next large file out in: memory new to the process is cleared
    // and faulted in page by page, which for a room file of many records
    // costs more than laying it out. One is kept, and freed with the saver.
    std::unique_ptr<ZQBuffer> TakeSpare();
    static constexpr int32_t kMinSpareBytes = 64 << 10;
    // Files waiting or being written.
    size_t Pending() const;
    // Files written, and writes that failed, since the saver started.
    uint64_t Written() const;
    uint64_t Failures() const;

private:
    struct Job {
        std::string path;
        std::unique_ptr<ZQBuffer> bytes;
        size_t length = 0;
        mode_t mode = 0;
        std::string what;
        std::function<void()> onWritten;
    };
    void Run();
    // Keeps the buffer as the spare when it is the larger; the other is
    // left in buffer, for the caller to free outside the lock.
    void OfferSpare(std::unique_ptr<ZQBuffer>& buffer);  // under lock

    const WriteFunction write;
    mutable std::mutex lock;
    std::condition_variable wake;  // the saver's: a job came, or stop
    std::condition_variable idle;  // Flush's: a job is done
    // The front is being written while writing is set; it stays listed
    // until it is done, so that Flush waits for it and a newer copy of its
    // path queues behind it rather than replacing it.
    std::deque<Job> jobs;  // under lock
    size_t bytes = 0;      // under lock: the lengths of the jobs listed
    bool writing = false;  // under lock
    bool stopping = false; // under lock
    uint64_t written = 0;  // under lock
    uint64_t failures = 0; // under lock
    std::unique_ptr<ZQBuffer> spare;  // under lock
    std::thread thread;
};
