/*
 * Takes finished file contents from the threads that call Submit and writes them on one thread of
 * its own. Submit queues a job and wakes Run, which takes the front job, writes it with the lock
 * released, then updates the totals and wakes Flush. One mutex guards the queue, the byte total,
 * the spare buffer and the counters.
 */
#include "lobby/room/ZQFileSaver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQReplaceFile.h"

// The thread is the last member declared, so the lock, the conditions and the queue exist before
// Run uses them.
ZQFileSaver::ZQFileSaver(WriteFunction writeFile)
    : write(writeFile ? std::move(writeFile)
                      : WriteFunction([](const std::string& path, const void* data, size_t size, mode_t mode,
                                         const char** failedStep) {
                            return ZQReplaceFile(path, data, size, mode, failedStep);
                        })),
      thread([this] { Run(); })
{
}

ZQFileSaver::~ZQFileSaver()
{
    {
        // Set under the lock, so that Run cannot test its condition just before the change and
        // then sleep through the notify.
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

std::shared_ptr<ZQFileSaver> ZQFileSaver::Shared(bool make)
{
    static std::mutex sharedLock;
    // Weak, so that this static never keeps the saver and its thread alive by itself.
    static std::weak_ptr<ZQFileSaver> shared;
    std::lock_guard<std::mutex> hold(sharedLock);
    std::shared_ptr<ZQFileSaver> saver = shared.lock();
    if (!saver && make) {
        saver = std::make_shared<ZQFileSaver>();
        shared = saver;
    }
    return saver;
}

bool ZQFileSaver::Submit(const std::string& path, std::unique_ptr<ZQBuffer>&& data, size_t length, mode_t mode,
                         const std::string& what, std::function<void()> onWritten)
{
    if (!data || length > size_t(data->GetSize()))
        return false;
    std::unique_ptr<ZQBuffer> replacedBytes;  // freed once the lock is let go
    std::function<void()> replacedWritten;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Run has moved the bytes and the callback out of the front job, so while writing is set
        // the search starts at the second one.
        const auto waiting = jobs.begin() + (writing ? 1 : 0);
        const auto same = std::find_if(waiting, jobs.end(), [&](const Job& job) { return job.path == path; });
        const bool replaces = same != jobs.end();
        const size_t replaced = replaces ? same->length : 0;
        // A replacement adds no job, so it passes even with 64 listed, and the old length is taken
        // off first: with 150 MiB held, 10 MiB in place of 30 gives 130 and fits.
        if ((!replaces && jobs.size() >= kMaxFiles) || bytes - replaced + length > kMaxBytes)
            return false;
        bytes = bytes - replaced + length;
        if (replaces) {
            replacedBytes = std::move(same->bytes);
            OfferSpare(replacedBytes);
            same->bytes = std::move(data);
            same->length = length;
            same->mode = mode;
            same->what = what;
            replacedWritten = std::move(same->onWritten);
            same->onWritten = std::move(onWritten);
        } else {
            jobs.push_back({path, std::move(data), length, mode, what, std::move(onWritten)});
        }
    }
    wake.notify_one();
    return true;
}

void ZQFileSaver::Flush()
{
    // Jobs handed in during the wait are waited for too. An onWritten callback must not call this:
    // its own job is still listed, so the wait would never end.
    std::unique_lock<std::mutex> hold(lock);
    idle.wait(hold, [this] { return jobs.empty(); });
}

void ZQFileSaver::OfferSpare(std::unique_ptr<ZQBuffer>& buffer)
{
    if (buffer && buffer->GetSize() >= kMinSpareBytes && (!spare || buffer->GetSize() >= spare->GetSize()))
        spare.swap(buffer);
}

std::unique_ptr<ZQBuffer> ZQFileSaver::TakeSpare()
{
    std::lock_guard<std::mutex> hold(lock);
    return std::move(spare);
}

size_t ZQFileSaver::Pending() const
{
    std::lock_guard<std::mutex> hold(lock);
    return jobs.size();
}

uint64_t ZQFileSaver::Written() const
{
    std::lock_guard<std::mutex> hold(lock);
    return written;
}

uint64_t ZQFileSaver::Failures() const
{
    std::lock_guard<std::mutex> hold(lock);
    return failures;
}

void ZQFileSaver::Run()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        wake.wait(hold, [this] { return stopping || !jobs.empty(); });
        // An empty queue here means stopping is set; while jobs remain they are written first,
        // stopping or not.
        if (jobs.empty())
            return;
        // What the write needs is taken out under the lock; the job stays
        // listed (and untouched by Submit) until it is done.
        writing = true;
        const std::string path = jobs.front().path;
        const std::string what = jobs.front().what;
        std::unique_ptr<ZQBuffer> data = std::move(jobs.front().bytes);
        const size_t length = jobs.front().length;
        const mode_t mode = jobs.front().mode;
        std::function<void()> onWritten = std::move(jobs.front().onWritten);
        hold.unlock();
        const char* step = nullptr;
        const bool saved = write(path, data->GetData(), length, mode, &step);
        if (!saved)
            LogMessage("%s %s not saved: %s failed (%s)", what.c_str(), path.c_str(), step ? step : "?",
                       std::strerror(errno));
        // Before the job is done, so that whoever waits in Flush sees it run.
        if (saved && onWritten)
            onWritten();
        // Destroys what the callback captured while the lock is free and the job still listed, so
        // that too is over before Flush returns.
        onWritten = nullptr;
        hold.lock();
        OfferSpare(data);
        ++(saved ? written : failures);
        bytes -= length;
        jobs.pop_front();
        writing = false;
        idle.notify_all();
        // A buffer not kept goes outside the lock.
        if (data) {
            hold.unlock();
            data.reset();
            hold.lock();
        }
    }
}
