#include "app/KLVPlayer.h"

#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/files/ZQDefinitionText.h"

KLVPlayer::KLVPlayer() = default;
KLVPlayer::~KLVPlayer() = default;

void KLVPlayer::LoadDefinition(ZQDefinitionText& definition)
{
    const struct {
        const char* key;
        float* value;
    } floats[] = {
        {"MaxPaddleSpeed", &ai.maxPaddleSpeed}, {"Overshoot", &ai.overshoot},
        {"PunchFrequency", &ai.punchFrequency}, {"PunchStrength", &ai.punchStrength},
        {"GoalScore", &ai.goalScore},           {"CloseGoalScore", &ai.closeGoalScore},
        {"LostBallScore", &ai.lostBallScore},   {"CloseLostBallScore", &ai.closeLostBallScore},
        {"ReleaseThreshold", &ai.releaseThreshold}, {"FireThreshold", &ai.fireThreshold},
    };
    for (const auto& entry : floats)
        if (definition.FindKey(entry.key))
            definition.ReadFloats(entry.value, 1);
    const struct {
        const char* key;
        uint8_t* value;
    } switches[] = {
        {"UseTargeting", &ai.useTargeting},
        {"TargetLastHitBricks", &ai.targetLastHitBricks},
        {"PreventEndGame", &ai.preventEndGame},
    };
    for (const auto& entry : switches) {
        int32_t value = 0;
        if (definition.FindKey(entry.key) && definition.ReadInts(&value, 1))
            *entry.value = value != 0;
    }
    int32_t level = 0;
    if (definition.FindKey("Difficulty") && definition.ReadInts(&level, 1))
        difficulty = uint8_t(level);
    if (definition.FindKey("name"))
        definition.ReadString(&name);
    int32_t isComputer = 0;
    if (definition.FindKey("AI") && definition.ReadInts(&isComputer, 1))
        computer = isComputer != 0;
    std::string idText;
    ZQGuid parsed;
    if (definition.FindKey("id") && definition.ReadString(&idText) && TextToGuid(idText, &parsed))
        playerId = parsed;
}

void KLVPlayer::SetControl(std::unique_ptr<KLVPlayerControl> newControl) { control = std::move(newControl); }

int32_t KLVPlayer::Update(float elapsedMs) { return control ? control->Update(elapsedMs) : 1; }
int32_t KLVPlayer::Draw(ZQScreen2D* screen) { return control ? control->Draw(screen) : 1; }
int32_t KLVPlayer::OnMouseUp(const ZQPoint& p, int32_t b) { return control ? control->OnMouseUp(p, b) : 0; }
int32_t KLVPlayer::OnMouseDown(const ZQPoint& p, int32_t b) { return control ? control->OnMouseDown(p, b) : 0; }
int32_t KLVPlayer::OnKeyDown(int32_t key) { return control ? control->OnKeyDown(key) : 0; }
int32_t KLVPlayer::OnKeyUp(int32_t key) { return control ? control->OnKeyUp(key) : 0; }
