// One frame of a full board (see FullBoard.h). Update and draw are measured
// apart; together they should stay under a millisecond.
#include <benchmark/benchmark.h>

#include "board/controls/KLVAIPlayerControl.h"
#include "FullBoard.h"

namespace {

FullBoard& Board()
{
    static FullBoard* board = new FullBoard;  // built once for every benchmark here
    return *board;
}

void BoardFrameUpdate(benchmark::State& state)
{
    FullBoard& board = Board();
    for (auto _ : state) {
        board.KeepBallsInPlay();
        board.game.Update(1000.0f / 60.0f);
    }
    state.counters["objects"] = double(board.game.layer->Objects().size());
}
BENCHMARK(BoardFrameUpdate)->Name("BoardFrame/Update")->Unit(benchmark::kMicrosecond);

void BoardFrameDraw(benchmark::State& state)
{
    FullBoard& board = Board();
    const ZQRect all{0, 640, 0, 480};
    for (auto _ : state) {
        board.screen.ResetDirtyRects();
        board.screen.AddDirtyRect(&all, false);
        board.game.Draw(&board.screen);
    }
}
BENCHMARK(BoardFrameDraw)->Name("BoardFrame/Draw")->Unit(benchmark::kMicrosecond);

// The computer player's think on the full board: one frame of its cycle per
// iteration (seven scanning frames, then a selection), with all six balls
// heading for its goal line, so every covering position traces a return shot
// through the bricks. Goal: under 0.2 ms a frame.
void ComputerPlayerThink(benchmark::State& state)
{
    FullBoard& board = Board();
    board.KeepBallsInPlay();
    board.game.Update(1000.0f / 60.0f);
    for (KLVEntityBallBase* ball : board.balls)
        ball->trajectory.assign(1, KLVPathPoint{ball->x, 470.0f, 0.0f, 1.0f});
    KLVAIPlayerControl control(&board.blue);
    for (auto _ : state)
        benchmark::DoNotOptimize(control.Update(1000.0f / 60.0f));
    state.counters["tracked"] = double(control.tracked.size());
}
BENCHMARK(ComputerPlayerThink)->Name("ComputerPlayer/Think")->Unit(benchmark::kMicrosecond);

}  // namespace
