// Profiles are read back from the user's folder, where anything may have
// changed them: every input reads without harm, and what reads writes back
// into bytes that read again to the same bytes.
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A fuzzer cannot forge the check value: reach what lies behind it.
    KLVProfileFile::SkipCheckComparison(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KLVPlayer player;
    if (KLVProfileFile::Read(data, size, player, nullptr) != KLVProfileFile::ReadResult::kOk)
        return 0;
    // What was taken is within the bounds a profile keeps.
    CHECK(player.campaigns.size() <= KLVPlayer::kMaxCampaigns);
    CHECK(player.campaigns.count(0) == 0);
    for (const auto& [pack, progress] : player.campaigns) {
        CHECK(progress->stage >= 0 && progress->stage <= KLVPlayer::kMaxStage);
        CHECK(progress->powerUpFrequency >= 0.0f && progress->powerUpFrequency <= 2.0f);
    }
    if (player.savedMatch) {
        CHECK(player.savedMatch->boardIndex >= 0);
        CHECK(player.savedMatch->lives >= KLVPlayer::kMinLives && player.savedMatch->lives <= KLVPlayer::kMaxLives);
        CHECK(player.savedMatch->powerUpFrequency >= 0.0f && player.savedMatch->powerUpFrequency <= 2.0f);
    }
    const std::vector<uint8_t> written = KLVProfileFile::Write(player, nullptr);
    KLVPlayer again;
    CHECK(KLVProfileFile::Read(written.data(), written.size(), again, nullptr) == KLVProfileFile::ReadResult::kOk);
    CHECK(KLVProfileFile::Write(again, nullptr) == written);
    return 0;
}
