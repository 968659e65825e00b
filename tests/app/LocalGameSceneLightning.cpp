// The result screen after a round whose last moments struck lightning: the
// darkened board under the tally and the verdict keeps none of the bolts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/effects/EffectsLayer.h"
#include "board/match/KLVGameInstance.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "support/ResultScreenWorld.h"
#include "support/TestFrames.h"

namespace {

using Scene = KLVEntityLocalGameScene;

int32_t LitCells(const EffectsLayer& effects)
{
    int32_t lit = 0;
    for (int32_t c = 0; c < effects.Columns(); ++c)
        for (int32_t r = 0; r < effects.Rows(); ++r)
            lit += effects.CellActive(c, r);
    return lit;
}

std::vector<uint16_t> Pixels(const ZQImageSurface& surface)
{
    std::vector<uint16_t> pixels;
    for (uint32_t y = 0; y < surface.Height(); ++y)
        pixels.insert(pixels.end(), surface.Row(y), surface.Row(y) + surface.Width());
    return pixels;
}

// The pixels two pictures of the same size differ in.
size_t Differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    size_t differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differing += a[i] != b[i];
    return differing;
}

// Bolts struck by both players, still lit as the round ends: the board
// under the results is the board without them, through the tally and on to
// the verdict.
class LightningOnResults : public ResultScreenTest {
protected:
    void StrikeThenEndTheRound(Kind red, Kind blue, const std::string& frames)
    {
        Controls(red, blue);
        Results(0, 1500, 1000, 350, 200, 1, 1.0f);
        Results(1, 2400, 500, 720, 0, 0, 1.0f);
        ASSERT_NO_FATAL_FAILURE(Build());
        scene->SetPhase(Scene::kPlay);
        for (int k = 0; k < 5; ++k) {
            game->StrikeLightning(0);
            game->StrikeLightning(1);
        }
        for (int k = 0; k < 200 && LitCells(*game->effects) == 0; ++k) {
            scene->Think(25.0f);
            scene->Draw();
        }
        ASSERT_GT(LitCells(*game->effects), 0) << "a bolt is lit as the round ends";
        scene->SetPhase(Scene::kRoundOver);
        ASSERT_NE(scene->snapshot, nullptr);
        const std::vector<uint16_t> shown = Pixels(*scene->snapshot->GetSurface());
        scene->Draw();
        SaveTestFrame("LocalGameSceneLightning", frames + "-tally", world.screen);
        // The same board drawn again with no effect lit.
        game->effects->Clear();
        scene->SnapshotBoard();
        EXPECT_EQ(Differing(shown, Pixels(*scene->snapshot->GetSurface())), 0u);
        while (scene->phase != Scene::kVerdict && FramesInPhase() < 2000) {
        }
        for (int k = 0; k < 80; ++k)
            scene->Think(25.0f);
        scene->Draw();
        SaveTestFrame("LocalGameSceneLightning", frames + "-verdict", world.screen);
    }
};

TEST_F(LightningOnResults, TwoPlayersAtOneComputerSeeNoBoltUnderTheirResults)
{
    StrikeThenEndTheRound(kHuman, kHuman, "humans");
}

TEST_F(LightningOnResults, APlayerAgainstTheComputerSeesNoBoltUnderTheResults)
{
    StrikeThenEndTheRound(kComputer, kHuman, "computer");
}

}  // namespace
