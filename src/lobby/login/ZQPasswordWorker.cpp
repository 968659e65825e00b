/*
 * Checks passwords and makes verifiers on a single thread of its own, so callers don't wait for
 * the hashing. Submit queues a job, Run works it off and stores an answer, and TakeAnswers hands
 * over the finished ones, matched to their jobs by ticket. One lock guards the queues, the counts
 * and the stop flag.
 */
#include "lobby/login/ZQPasswordWorker.h"

#include <sodium.h>

#include "lobby/room/ZQLobbyPlayer.h"

namespace {

void Wipe(std::string& text) { sodium_memzero(text.data(), text.size()); }

}  // namespace

ZQPasswordWorker::ZQPasswordWorker() : thread([this] { Run(); }) {}

// Queued jobs are dropped, but one already running is finished before join returns. Only then can
// the answers be wiped without the lock.
ZQPasswordWorker::~ZQPasswordWorker()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        for (Job& job : jobs) {
            Wipe(job.secret);
            Wipe(job.attempt);
        }
        jobs.clear();
    }
    wake.notify_all();
    thread.join();
    for (Answer& answer : answers)
        Wipe(answer.verifier);
}

bool ZQPasswordWorker::Submit(Job job)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // Answers not yet collected still take up places, so a caller that stops calling
        // TakeAnswers is eventually refused. Edits have a smaller share, given back on collection.
        if (jobs.size() + running + answers.size() >= kMaxJobs || (job.forEdit && edits >= kMaxEditJobs)) {
            Wipe(job.secret);
            Wipe(job.attempt);
            return false;
        }
        edits += job.forEdit ? 1 : 0;
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    return true;
}

std::vector<ZQPasswordWorker::Answer> ZQPasswordWorker::TakeAnswers()
{
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Answer> taken;
    taken.swap(answers);
    for (const Answer& answer : taken)
        edits -= answer.forEdit ? 1 : 0;
    return taken;
}

size_t ZQPasswordWorker::Outstanding() const
{
    std::lock_guard<std::mutex> hold(lock);
    return jobs.size() + running + answers.size();
}

void ZQPasswordWorker::Run()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        wake.wait(hold, [this] { return stopping || !jobs.empty(); });
        if (stopping)
            return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++running;
        // The lock is released during the slow work so that Submit and TakeAnswers don't block.
        hold.unlock();
        Answer answer;
        answer.ticket = job.ticket;
        answer.forEdit = job.forEdit;
        if (job.makeVerifier) {
            answer.verifier = ZQLobbyPlayer::MakeVerifier(job.attempt);
            answer.match = !answer.verifier.empty();
        } else {
            answer.match = ZQLobbyPlayer::MatchesSecret(job.secret, job.attempt);
            // A stored secret not yet in verifier form gets one made from the matching attempt.
            if (answer.match && !ZQLobbyPlayer::IsVerifierText(job.secret))
                answer.verifier = ZQLobbyPlayer::MakeVerifier(job.attempt);
        }
        Wipe(job.secret);
        Wipe(job.attempt);
        hold.lock();
        --running;
        answers.push_back(std::move(answer));
    }
}
