#include "engine/platform/ZQSDLMainLoop.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/ZQGame.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/render/ZQScreen.h"

namespace {

// One fake time line shared by the clock, the event source and the game, in
// milliseconds. Time moves only when the loop waits or a frame does work.
struct FakeTime {
    double now = 1000.0;
};

class FakeClock : public ZQLoopClock {
public:
    explicit FakeClock(FakeTime& time) : time(time) {}
    double NowMs() override { return time.now; }
    void SleepUntil(double deadlineMs) override {
        ++sleeps;
        time.now = std::max(time.now, deadlineMs);
    }
    uint32_t GetMilliseconds() override { return static_cast<uint32_t>(time.now); }

    int sleeps = 0;

private:
    FakeTime& time;
};

class FakeSource : public ZQLoopEventSource {
public:
    explicit FakeSource(FakeTime& time) : time(time) {}

    void At(double when, const SDL_Event& event) { scripted.emplace_back(when, event); }
    void MouseMovesEvery(double from, double to, double step) {
        for (double t = from; t < to; t += step) {
            SDL_Event event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.x = static_cast<int>(t) % 640;
            At(t, event);
        }
    }

    bool Poll(SDL_Event* out) override {
        ++polls;
        if (scripted.empty() || scripted.front().first > time.now) return false;
        *out = scripted.front().second;
        scripted.pop_front();
        return true;
    }
    bool Wait(SDL_Event* out, int32_t timeoutMs) override {
        ++waits;
        EXPECT_GE(timeoutMs, 0);
        // A real scheduler wakes a waiting thread a little late.
        const double deadline = time.now + timeoutMs + lateWakeMs;
        if (!scripted.empty() && scripted.front().first <= deadline) {
            time.now = std::max(time.now, scripted.front().first);
            return Poll(out);
        }
        time.now = deadline;
        return false;
    }

    int polls = 0;
    int waits = 0;
    double lateWakeMs = 0;

private:
    FakeTime& time;
    std::deque<std::pair<double, SDL_Event>> scripted;
};

// Records what each frame saw and quits after a given number of frames.
class RecordingGame : public ZQGame {
public:
    RecordingGame(FakeTime& time, int frames, double workMs) : time(time), framesLeft(frames), workMs(workMs) {}

    struct Frame {
        double startedAt;
        uint32_t gameTime;
        std::vector<int32_t> ticks;
        int mouseMoves = 0;
        std::vector<int32_t> types;
    };

    void Init() override {}
    void ChangeScene(const std::string&, const std::string&, int32_t) override {}
    void Update(ZQEventQueue& events) override {
        Frame frame{time.now, gameTime, {}, 0, {}};
        ZQInputEvent event;
        while (events.Pop(&event)) {
            frame.types.push_back(event.type);
            if (event.type == ZQEvent_Tick) frame.ticks.push_back(event.value);
            if (event.type == ZQEvent_MouseMove) ++frame.mouseMoves;
        }
        const auto slow = slowFrames.find(frames.size());
        time.now += slow == slowFrames.end() ? workMs : slow->second;
        frames.push_back(frame);
        if (--framesLeft == 0) RequestQuit();
    }

    std::vector<Frame> frames;
    // Frame index -> its work in ms, in place of the usual.
    std::map<size_t, double> slowFrames;

private:
    FakeTime& time;
    int framesLeft;
    double workMs;
};

class CountingScreen : public ZQScreen {
public:
    CountingScreen() : ZQScreen(nullptr) {}
    bool Create(ZQScreenMode*, const std::string&) override { return true; }
    bool Destroy() override { return true; }
    bool Present() override { return true; }
    bool Clear() override {
        ++clears;
        return true;
    }
    bool Minimize(bool) override { return true; }
    void SetHighPriority(bool) override {}
    bool ShowCursor(bool) override { return true; }
    void SetCursorPos(const ZQPoint*) override {}
    void GetCursorPos(ZQPoint*) override {}

    int clears = 0;
};

struct LoopRig {
    LoopRig(int frames, double workMs) : game(time, frames, workMs), clock(time), source(time) {}
    void Run() {
        ZQSDLMainLoop loop(game, &screen, queue, clock, source);
        loop.Run();
    }

    FakeTime time;
    RecordingGame game;
    FakeClock clock;
    FakeSource source;
    CountingScreen screen;
    ZQEventQueue queue;
};

SDL_Event OfType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event event = OfType(SDL_WINDOWEVENT);
    event.window.event = what;
    return event;
}

TEST(ZQSDLMainLoop, FirstFrameSeesTheZeroTickThenTheMeasuredOne) {
    LoopRig rig(1, 0.0);
    rig.Run();
    ASSERT_EQ(rig.game.frames.size(), 1u);
    // The loop waits the whole 16 ms on events, then sleeps the fraction.
    EXPECT_EQ(rig.game.frames[0].ticks, (std::vector<int32_t>{0, 166}));
    EXPECT_EQ(rig.game.frames[0].gameTime, 1016u);
    EXPECT_DOUBLE_EQ(rig.game.frames[0].startedAt, 1000.0 + ZQSDLMainLoop::kFrameMs);
    EXPECT_EQ(rig.clock.sleeps, 1);
}

TEST(ZQSDLMainLoop, FramesAreSpacedByTheFrameLengthAndTicksCarryTheInterval) {
    // Frames whose work takes 5 ms: the loop sleeps the rest of each frame.
    LoopRig rig(60, 5.0);
    rig.Run();
    const auto& frames = rig.game.frames;
    ASSERT_EQ(frames.size(), 60u);
    for (size_t i = 1; i < frames.size(); ++i) {
        const double gap = frames[i].startedAt - frames[i - 1].startedAt;
        EXPECT_NEAR(gap, ZQSDLMainLoop::kFrameMs, 1e-6) << "frame " << i;
        ASSERT_EQ(frames[i].ticks.size(), 1u);
        EXPECT_EQ(frames[i].ticks[0], static_cast<int32_t>(gap * 10.0)) << "frame " << i;
    }
    // Waiting, not spinning: a handful of calls per frame.
    EXPECT_LE(rig.source.waits + rig.source.polls, 4 * 60);
}

TEST(ZQSDLMainLoop, ALongFrameIsCarriedWholeByTheNextTick) {
    // 40.05 ms of work: the next frame runs at once with the whole interval,
    // and the time beyond one frame is not carried further.
    LoopRig rig(3, 40.05);
    rig.Run();
    ASSERT_EQ(rig.game.frames.size(), 3u);
    EXPECT_EQ(rig.game.frames[1].ticks, (std::vector<int32_t>{400}));
    EXPECT_EQ(rig.game.frames[2].ticks, (std::vector<int32_t>{400}));
}

TEST(ZQSDLMainLoop, LateWakeUpsDoNotAddUp) {
    // Every event wait ends 0.9 ms late: frames start late, but on the same
    // grid, so ten seconds still hold 600 frames and the ticks add up to the
    // time that really passed.
    LoopRig rig(601, 1.0);
    rig.source.lateWakeMs = 0.9;
    rig.Run();
    const auto& frames = rig.game.frames;
    ASSERT_EQ(frames.size(), 601u);
    const double span = frames.back().startedAt - frames.front().startedAt;
    EXPECT_NEAR(span / 600.0, ZQSDLMainLoop::kFrameMs, 0.01);
    double ticked = 0;
    for (size_t i = 1; i < frames.size(); ++i) ticked += frames[i].ticks.at(0) / 10.0;
    EXPECT_NEAR(ticked, span, 600 * 0.1) << "each tick truncates to a tenth of a millisecond";
}

TEST(ZQSDLMainLoop, ALateFrameKeepsTheGridAStallRestartsIt) {
    // Frame 3 works 20 ms: frame 4 runs at once, 3.3 ms late, and frame 5 is
    // back on the grid. Frame 6 works 100 ms: frame 7 runs at once and the
    // grid restarts there instead of bursting through the missed frames.
    LoopRig rig(10, 0.0);
    rig.game.slowFrames = {{3, 20.0}, {6, 100.0}};
    rig.Run();
    const auto& frames = rig.game.frames;
    ASSERT_EQ(frames.size(), 10u);
    const double frame = ZQSDLMainLoop::kFrameMs;
    auto gap = [&](size_t i) { return frames[i].startedAt - frames[i - 1].startedAt; };
    EXPECT_NEAR(gap(4), 20.0, 1e-6);
    EXPECT_NEAR(frames[5].startedAt, 1000.0 + 6 * frame, 1e-6);
    EXPECT_EQ(frames[4].ticks, (std::vector<int32_t>{200}));
    EXPECT_NEAR(gap(7), 100.0, 1e-6);
    EXPECT_EQ(frames[7].ticks, (std::vector<int32_t>{1000}));
    for (size_t i = 8; i < frames.size(); ++i) EXPECT_NEAR(gap(i), frame, 1e-6) << "frame " << i;
}

TEST(ZQSDLMainLoop, FramesKeepRunningWhileEventsKeepArriving) {
    LoopRig rig(20, 2.0);
    rig.source.MouseMovesEvery(1000.5, 2000.0, 0.5);
    rig.Run();
    const auto& frames = rig.game.frames;
    ASSERT_EQ(frames.size(), 20u);
    int moves = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        moves += frames[i].mouseMoves;
        if (i == 0) continue;
        const double gap = frames[i].startedAt - frames[i - 1].startedAt;
        EXPECT_NEAR(gap, ZQSDLMainLoop::kFrameMs, 0.5) << "frame " << i;
    }
    // Every move until the last frame started reached the game.
    EXPECT_EQ(moves, static_cast<int>(std::floor((frames.back().startedAt - 1000.5) / 0.5)) + 1);
}

TEST(ZQSDLMainLoop, QuitAndCloseEndTheLoopBeforeTheNextFrame) {
    for (const SDL_Event& ending : {OfType(SDL_QUIT), WindowEvent(SDL_WINDOWEVENT_CLOSE)}) {
        LoopRig rig(1000, 0.0);
        rig.source.At(1040.0, ending);
        rig.Run();
        EXPECT_TRUE(rig.game.IsQuitRequested());
        // Frames at 1016.7 and 1033.3; the next would have been at 1050.
        EXPECT_EQ(rig.game.frames.size(), 2u);
    }
}

TEST(ZQSDLMainLoop, ExposureMarksTheWholeScreenForRedrawing) {
    LoopRig rig(2, 0.0);
    rig.source.At(1005.0, WindowEvent(SDL_WINDOWEVENT_EXPOSED));
    rig.Run();
    EXPECT_EQ(rig.screen.clears, 1);
}

TEST(ZQSDLMainLoop, FocusChangesReachTheGameAsEvents) {
    LoopRig rig(1, 0.0);
    rig.source.At(1001.0, WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    rig.source.At(1002.0, WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    rig.Run();
    ASSERT_EQ(rig.game.frames.size(), 1u);
    EXPECT_EQ(rig.game.frames[0].types,
              (std::vector<int32_t>{ZQEvent_Tick, ZQEvent_Deactivate, ZQEvent_Activate, ZQEvent_Tick}));
}

TEST(ZQSDLMainLoop, TickValueIsTenthsOfAMillisecondTruncated) {
    const std::pair<double, int32_t> rows[] = {
        {40.05, 400}, {16.7, 167}, {16.66667, 166}, {0.0, 0}, {-3.0, 0}, {1e12, 2147483647},
    };
    for (const auto& [ms, tick] : rows) EXPECT_EQ(ZQSDLMainLoop::TickValue(ms), tick) << ms;
}

}  // namespace
