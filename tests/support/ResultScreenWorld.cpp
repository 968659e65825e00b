/*
 * Sets up a match with recorded sound, builds the in-game scene over it, and gives tests ways to
 * drive the scene and read its elements. SetUp makes the match and default controls; a test may
 * then change controls and results before Build creates the scene. From there ToVerdict and
 * FramesInPhase move it on, while Text, At, Visible and VoicesOf look at the outcome. TearDown
 * undoes the globals and frees the match if the scene never took it.
 */
#include "support/ResultScreenWorld.h"

#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVNetPlayerControl.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "support/ContentMatch.h"

const char* ContentPackFolder() { return KV_BUILD_DIR "/data"; }

// The id is the voice's index. Destroyed voices stay in the vector, so ids keep their meaning and
// are not reused.
void RecordingVoices::CreateVoice(int32_t soundId, int32_t* voiceId, bool loop)
{
    *voiceId = int32_t(voices.size());
    voices.push_back({soundId, loop, {}, false});
}

void RecordingVoices::SetVoiceFrequency(int32_t voiceId, float factor)
{
    if (voiceId >= 0 && size_t(voiceId) < voices.size())
        voices[size_t(voiceId)].frequencies.push_back(factor);
}

void RecordingVoices::DestroyVoice(int32_t voiceId)
{
    if (voiceId >= 0 && size_t(voiceId) < voices.size())
        voices[size_t(voiceId)].destroyed = true;
}

bool RecordingVoices::IsVoicePlaying(int32_t voiceId)
{
    return voiceId >= 0 && size_t(voiceId) < voices.size() && !voices[size_t(voiceId)].destroyed;
}

void ResultScreenTest::SetUp()
{
    // The recorder is in place before the sound table is loaded below.
    world.cache.SetSoundManager(&voices);
    publishedVoices.emplace(&voices);
    game = new KLVGameInstance;  // the scene takes it over
    ASSERT_NO_FATAL_FAILURE(StartClassicsMatch(world, *game, red, blue));
    ASSERT_GT(world.registry.LoadSoundTable(), 0) << "the content pack's sound table";
    game->soundOn = 1;
    red.playerId.data1 = 0x11111111;
    blue.playerId.data1 = 0x22222222;
    red.difficulty = 3;
    Controls(kComputer, kHuman);
}

void ResultScreenTest::TearDown()
{
    scene.reset();
    if (CurrentGameInstance == game)
        CurrentGameInstance = nullptr;
    // Once the scene has taken the match, deleting it here would free it twice.
    if (!taken)
        delete game;
    CurrentCampaign = nullptr;
    world.registry.ReleaseSoundTable();
    // voices is declared after world and so is destroyed first; the cache must not keep a pointer
    // to it.
    world.cache.SetSoundManager(nullptr);
    publishedVoices.reset();
}

void ResultScreenTest::Controls(Kind redKind, Kind blueKind)
{
    const auto control = [](KLVPlayer& player, Kind kind) -> std::unique_ptr<KLVPlayerControl> {
        switch (kind) {
        case kComputer: return std::make_unique<KLVAIPlayerControl>(&player);
        case kRemote: return std::make_unique<KLVNetPlayerControl>(&player);
        default: return std::make_unique<KLVLocalPlayerControl>(&player);
        }
    };
    red.SetControl(control(red, redKind));
    blue.SetControl(control(blue, blueKind));
    red.computer = redKind == kComputer ? 1 : 0;
    red.name = redKind == kComputer ? "ROOKIE" : "RED";
    blue.name = "BLUE";
}

void ResultScreenTest::Build()
{
    // Nothing hands the match to CreateInstance, so it has to be published before the scene is
    // made.
    CurrentGameInstance = game;
    scene = ZQEntityAs<KLVEntityLocalGameScene>(
        world.manager.CreateInstance("KLVLocalGameScene", "KLVLocalGameScene", ZQKindScene));
    ASSERT_NE(scene, nullptr);
    taken = scene->game == game;
    ASSERT_TRUE(taken);
}

void ResultScreenTest::Results(int32_t colour, uint32_t bricks, uint32_t goals, uint32_t blocking, uint32_t lastBrick,
                               uint32_t matchTotal, float multiplier)
{
    ColourTally& r = game->levelResults[colour];
    r = ColourTally{};
    r.brickPoints = bricks;
    r.goalPoints = goals;
    r.blockingBonus = blocking;
    r.lastBrickBonus = lastBrick;
    // The score is the plain sum of the four rows: 100, 50, 20 and 10 give 180, and a multiplier
    // of 2 leaves it at 180.
    r.score = bricks + goals + blocking + lastBrick;
    r.award = matchTotal;
    r.factor = multiplier;
}

void ResultScreenTest::ToVerdict()
{
    // Each phase is entered in turn rather than jumping to the last, so that none of their entry
    // steps is skipped.
    for (int32_t p = KLVEntityLocalGameScene::kRoundOver; p <= KLVEntityLocalGameScene::kVerdict; ++p)
        scene->SetPhase(p);
}

int32_t ResultScreenTest::FramesInPhase(int32_t cap)
{
    const int32_t start = scene->phase;
    int32_t n = 0;
    // A result equal to cap can mean that the phase never changed.
    while (scene->phase == start && n < cap) {
        scene->Think(25.0f);
        ++n;
    }
    return n;
}

std::string ResultScreenTest::Text(int32_t element) const
{
    std::string text;
    if (ZQEntity2DGUIElement* e = scene->Element(element))
        e->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

std::pair<int32_t, int32_t> ResultScreenTest::At(int32_t element) const
{
    ZQEntity2DGUIElement* e = scene->Element(element);
    // A missing element gives a position that no real one should have, so a comparison fails
    // instead of crashing.
    return e ? std::pair{e->x, e->y} : std::pair{-9999, -9999};
}

bool ResultScreenTest::Visible(int32_t element) const
{
    ZQEntity2DGUIElement* e = scene->Element(element);
    return e && e->IsVisible();
}

// The pointers lead into the voices vector and hold only until another voice is created, which may
// move its storage. An unknown key gives an empty list.
std::vector<const RecordingVoices::Voice*> ResultScreenTest::VoicesOf(int32_t key) const
{
    std::vector<const RecordingVoices::Voice*> out;
    const ZQSoundEntry* entry = world.registry.Sound(key);
    for (const RecordingVoices::Voice& voice : voices.voices)
        if (entry && voice.sound == entry->soundId)
            out.push_back(&voice);
    return out;
}
