// The stage machine every road runs on, offline and online alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/ZQRect.h"
#include "support/GameRoad.h"

// One stage of a road: what it waits for, and how long at most, in seconds
// on the road's clock.
struct RoadStage {
    const char* name;
    double seconds;
};

// Where a road stands: its stage, the frames it has waited there, and the
// stage's deadline on the road's clock (the game's own offline, real time
// beside the peers), which fails the road with the frame saved. A bound is
// a time, never a count of frames: frames run as fast as the machine draws.
class RoadStages {
public:
    // What the programs beside the road said, for a failure's message.
    using Said = std::function<std::string()>;

    RoadStages(const char* test, std::vector<RoadStage> stages) : test(test), stages(std::move(stages)) {}

    int32_t step = 0;
    int32_t waited = 0;
    bool failed = false;
    // A road's own state for each stage, reset on every move.
    std::function<void()> onNext;

    void Next(int32_t to);

    // Each frame first: counts it; past the deadline the road fails, naming
    // the stage, the scene and what the others said, and the frame is saved.
    bool Frame(const GameRoad::Frame& frame, const Said& said = {});

    // How long the road has stood at this stage; Within is true while that
    // is less than so many seconds, for a stage that lets a moment pass.
    double StageMs() const { return now - since; }
    bool Within(double seconds) const { return StageMs() < seconds * 1000.0; }

    // The frame as it stands, saved under the road's test.
    void Shot(const std::string& frameName) const;
    // The frame as it stands, then a click that leads to the next stage.
    void ShotThenClick(const char* frameName, const ZQPoint& at, int32_t to);
    // The frame as it stands, then the window closed: the road's last stage
    // waits for the game's end.
    void ShotThenQuit(const std::string& frameName, int32_t to);
    // The frame as it stands, and the road ends at that stage: false, for
    // the step to return.
    bool ShotThenEnd(const std::string& frameName, int32_t to);

    // The road's steps, each after Frame, until the game quits; after
    // maxSeconds on the road's clock it is asked to quit. True when it quit
    // with status 0, no stage timed out and the road ended at done.
    bool Run(GameRoad& road, int32_t done, const GameRoad::Step& each, double maxSeconds = 600.0,
             const Said& said = {});

private:
    const char* test;
    std::vector<RoadStage> stages;
    bool started = false;
    double now = 0.0, since = 0.0;
    KLVGame* shown = nullptr;
};
