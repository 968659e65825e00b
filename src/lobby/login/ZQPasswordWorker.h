#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Password checks and new verifiers on one worker thread, so that a room
// host's frame never waits for Argon2id. The main thread hands in copies
// (never a record) and takes the answers back by ticket on a later frame.
class ZQPasswordWorker {
public:
    static constexpr size_t kMaxJobs = 8;
    // Jobs that are not logins (a member's new password) take at most these
    // places, so that edits never crowd logins out.
    static constexpr size_t kMaxEditJobs = 2;

    struct Job {
        uint64_t ticket = 0;
        // Check: the stored secret (a verifier or an old clear password)
        // and the attempt. Make: only the password, for a new verifier.
        bool makeVerifier = false;
        bool forEdit = false;
        std::string secret;
        std::string attempt;
    };
    struct Answer {
        uint64_t ticket = 0;
        bool forEdit = false;
        bool match = false;
        // A new verifier: asked for, or for an old clear password that
        // matched; empty otherwise.
        std::string verifier;
    };

    ZQPasswordWorker();
    ~ZQPasswordWorker();
    ZQPasswordWorker(const ZQPasswordWorker&) = delete;
    ZQPasswordWorker& operator=(const ZQPasswordWorker&) = delete;

    // False when kMaxJobs are waiting or running, or kMaxEditJobs for an
    // edit's: the job is refused.
    bool Submit(Job job);
    // The answers ready now, in the order the jobs were handed in.
    std::vector<Answer> TakeAnswers();
    // Jobs handed in whose answers were not taken yet.
    size_t Outstanding() const;

private:
    void Run();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;         // under lock
    std::vector<Answer> answers;  // under lock
    size_t running = 0;           // under lock
    size_t edits = 0;             // under lock: edit jobs not yet taken back
    bool stopping = false;        // under lock
    std::thread thread;
};
