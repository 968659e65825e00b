// The computer's steering for a player who counts as the human at this
// program: a networked match's player of a road or a peer plays itself,
// and its rounds, verdicts and results are those of a person's match.
#pragma once

#include <memory>

#include "app/KLVPlayer.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/controls/KLVPlayerControl.h"

// Once the player's control is the local one a match gave it.
inline bool PutOnAutopilot(KLVPlayer& player)
{
    if (!player.control || player.control->kind != KLVPlayerControl::kLocal ||
        dynamic_cast<KLVAIPlayerControl*>(player.control.get()))
        return false;
    auto steering = std::make_unique<KLVAIPlayerControl>(&player);
    steering->kind = KLVPlayerControl::kLocal;
    player.SetControl(std::move(steering));
    return true;
}
