#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"

class KLVGameInstance;
class KLVPlayer;
class ZQBackScreen2D;
class ZQScreen2D;

// The computer-against-computer match that plays behind the main menu, drawn
// into an off-screen surface: dimmed with a blue tint on the menu, framed by
// two black bars in the attract mode.
class KLVMenuBackgroundMatch {
public:
    // Blue 187, green 103, red 99: a darkening tint that leaves blue the
    // strongest channel.
    static constexpr ZQColour kDimming{187, 103, 99, 255};
    static constexpr ZQRect kTopBar{0, 640, 0, 15};
    static constexpr ZQRect kBottomBar{0, 640, 465, 480};
    static constexpr float kFirstUpdateMs = 10.0f;
    // Outside the attract mode the menu alternates an update of kMatchStepMs
    // of match time and a draw, one every kStepMs.
    static constexpr float kStepMs = 20.0f;
    static constexpr float kMatchStepMs = 25.0f;

    KLVMenuBackgroundMatch();
    ~KLVMenuBackgroundMatch();
    KLVMenuBackgroundMatch(const KLVMenuBackgroundMatch&) = delete;
    KLVMenuBackgroundMatch& operator=(const KLVMenuBackgroundMatch&) = delete;

    // Puts blue at the bottom and red on top, each with a computer control,
    // on the board set at path, and plays its first 10 ms into surface.
    // The match plays copies of the two players, so the game's own records
    // (and whatever scene uses them next) are never touched and may go
    // first. False (nothing started) when a player is missing or the board
    // set does not load.
    bool Start(KLVPlayer* blue, KLVPlayer* red, const std::string& boardsetPath, bool sound,
               ZQBackScreen2D* surface, bool attract);
    // Match time; a round that has ended starts again at once, so the menu
    // never shows a finished board.
    void Update(float elapsedMs);
    // The match into the surface, then the dimming or the bars.
    void Draw(bool attract);
    void SetSound(bool on);
    KLVGameInstance* Game() const { return game.get(); }

    // The finishing touch of a frame drawn into the surface.
    static void Dim(ZQBackScreen2D& surface);
    static void DrawBars(ZQBackScreen2D& surface);

private:
    // Before the match, which refers to them until it is gone.
    std::unique_ptr<KLVPlayer> seats[2];
    std::unique_ptr<KLVGameInstance> game;
    ZQBackScreen2D* surface = nullptr;
};

// Gives the player a paddle of its colour, made when missing.
bool PreparePaddle(KLVPlayer& player, int32_t colour);
