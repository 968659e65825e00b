/*
 * Walks a game run through numbered stages, each with its own time limit. Run calls Frame before
 * the test's own step on every frame; Frame keeps the clock and the picture that Shot saves, and
 * the step moves on through Next or the ShotThen helpers.
 */
#include "support/RoadStages.h"

#include <gtest/gtest.h>

void RoadStages::Next(int32_t to)
{
    step = to;
    waited = 0;
    since = now;
    if (onNext)
        onNext();
}

bool RoadStages::Frame(const GameRoad::Frame& frame, const Said& said)
{
    shown = &frame.game;
    now = frame.ms;
    // The first stage is timed from the first frame, not from zero.
    if (!started) {
        started = true;
        since = now;
    }
    ++waited;
    // Limits are in seconds: 2 allows 2000 ms, that value included.
    if (StageMs() <= stages.at(size_t(step)).seconds * 1000.0)
        return true;
    ADD_FAILURE() << "no " << stages.at(size_t(step)).name << " in time; the scene is "
                  << GameRoad::SceneClass(frame.game) << "\n"
                  << (said ? said() : std::string());
    Shot("timed-out");
    failed = true;
    return false;
}

void RoadStages::Shot(const std::string& frameName) const
{
    if (shown)
        GameRoad::SaveFrame(*shown, test, frameName);
}

void RoadStages::ShotThenClick(const char* frameName, const ZQPoint& at, int32_t to)
{
    Shot(frameName);
    GameRoad::Click(at.x, at.y);
    Next(to);
}

void RoadStages::ShotThenQuit(const std::string& frameName, int32_t to)
{
    Shot(frameName);
    Next(to);
    GameRoad::PushQuit();
}

bool RoadStages::ShotThenEnd(const std::string& frameName, int32_t to)
{
    Shot(frameName);
    Next(to);
    return false;
}

bool RoadStages::Run(GameRoad& road, int32_t done, const GameRoad::Step& each, double maxSeconds, const Said& said)
{
    // When Frame reports a timeout, the test's step is skipped and the false result goes back to
    // the road.
    const int status = road.Run([&](GameRoad::Frame& frame) { return Frame(frame, said) && each(frame); }, "",
                                maxSeconds);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(step, done) << "the road stopped at " << stages.at(size_t(step)).name << " after "
                                << road.FramesRun() << " frames";
    return status == 0 && !failed && step == done;
}
