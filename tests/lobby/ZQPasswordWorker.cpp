#include "lobby/login/ZQPasswordWorker.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <thread>

#include "lobby/room/ZQLobbyPlayer.h"

namespace {

ZQPasswordWorker::Job Job(uint64_t ticket, bool forEdit)
{
    ZQPasswordWorker::Job job;
    job.ticket = ticket;
    job.makeVerifier = true;
    job.forEdit = forEdit;
    job.attempt = "pw";
    return job;
}

}  // namespace

// Password changes may take only a few of the worker's places: a member
// editing without pause never keeps another's login out.
TEST(PasswordWorker, EditsLeaveThePlacesOfLogins)
{
    ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    ZQPasswordWorker worker;
    uint64_t ticket = 1;
    size_t edits = 0;
    for (int i = 0; i < 10; ++i)
        edits += worker.Submit(Job(ticket++, true));
    EXPECT_EQ(edits, ZQPasswordWorker::kMaxEditJobs);
    size_t logins = 0;
    for (size_t i = 0; i < ZQPasswordWorker::kMaxJobs; ++i)
        logins += worker.Submit(Job(ticket++, false));
    EXPECT_EQ(logins, ZQPasswordWorker::kMaxJobs - ZQPasswordWorker::kMaxEditJobs);
    // Once the answers are taken the places are free again.
    size_t answered = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered < edits + logins && std::chrono::steady_clock::now() < until) {
        answered += worker.TakeAnswers().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(answered, edits + logins);
    EXPECT_TRUE(worker.Submit(Job(ticket++, true)));
    ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
}
