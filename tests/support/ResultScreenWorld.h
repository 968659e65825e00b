#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/KLVPlayer.h"
#include "engine/core/ZQSingleton.h"
#include "support/SilentSoundManager.h"
#include "support/BoardWorld.h"

class KLVEntityLocalGameScene;
class KLVGameInstance;

// The built content pack's folder.
const char* ContentPackFolder();

// A sound manager that plays nothing and keeps every voice made: its sound,
// whether it loops, each frequency set on it and whether it was destroyed.
class RecordingVoices : public SilentSoundManager {
public:
    struct Voice {
        int32_t sound = -1;
        bool loop = false;
        std::vector<float> frequencies;
        bool destroyed = false;
    };
    bool LoadSound(ZQFile*, int32_t* soundId) override { return *soundId = nextSound++, true; }
    void CreateVoice(int32_t soundId, int32_t* voiceId, bool loop) override;
    void SetVoiceFrequency(int32_t voiceId, float factor) override;
    void DestroyVoice(int32_t voiceId) override;
    bool IsVoicePlaying(int32_t voiceId) override;

    std::vector<Voice> voices;
    int32_t nextSound = 1;
};

// The in-game scene of the content pack over an offline match on "Kolvane
// Classics" (five boards), red at the top and blue at the bottom, with the
// game's sound table on a recording sound manager. Each test picks the
// players' controls and the round's results, then builds the scene.
class ResultScreenTest : public ::testing::Test {
public:
    enum Kind { kHuman, kComputer, kRemote };

protected:
    void SetUp() override;
    void TearDown() override;

    // The players' controls; red is named by its kind ("ROOKIE" for the
    // computer, else "RED"), blue is "BLUE".
    void Controls(Kind redKind, Kind blueKind);
    void Build();
    // One colour's counted round: its four rows and its match total after
    // the round (rounds won, or points against the computer).
    void Results(int32_t colour, uint32_t bricks, uint32_t goals, uint32_t blocking, uint32_t lastBrick,
                 uint32_t matchTotal, float multiplier = 1.0f);
    // Phase 4 to 9 with no time passing: the verdict's state.
    void ToVerdict();
    // Frames of 25 ms until the phase changes; the number run (capped).
    int32_t FramesInPhase(int32_t cap = 2000);

    std::string Text(int32_t element) const;
    std::pair<int32_t, int32_t> At(int32_t element) const;
    bool Visible(int32_t element) const;
    // The voices of a sound table key, in the order made.
    std::vector<const RecordingVoices::Voice*> VoicesOf(int32_t key) const;

    BoardWorld world{BoardWorld::WithContentPack{ContentPackFolder()}};
    RecordingVoices voices;
    std::optional<ZQSingleton<ZQSoundManager>> publishedVoices;
    KLVGameInstance* game = nullptr;
    bool taken = false;
    KLVPlayer red, blue;
    std::unique_ptr<KLVEntityLocalGameScene> scene;
};
