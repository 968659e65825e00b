#pragma once
#include <cstdint>
#include <vector>

class KLVEntityBoardObject;
struct BoardGridEntry;

// What the computer player asks of power-ups and weapons, kept to these few
// functions so that the player does not depend on their classes.

// Where a power-up is heading, as the computer player needs it.
struct KLVAIPowerUpInfo {
    int32_t kind = -1;          // KLVPowerUpKind, 0 ... 9
    int32_t targetColour = -1;  // the colour whose paddle it flies toward
    float arrivalX = 0.0f;      // where it will reach that colour's goal line
    float arrivalTime = 0.0f;   // ms until it gets there
};

// Fills info and returns true when the object is a power-up that is not
// removed. targetColour must be the colour the power-up really flies toward:
// one placed on the board carries no owner, so its colour follows from its
// direction of flight, not from the colour it was made for.
bool KLVAIQueryPowerUp(const KLVEntityBoardObject* object, KLVAIPowerUpInfo& info);

// How many hits the weapon would land when fired from paddle position x,
// over the grid cell under the paddle (null for none). Only weapons that hit
// what lies ahead of them (the minigun and the flamer) answer more than 0.
float KLVAIEstimateWeaponHits(const KLVEntityBoardObject* weapon, float x,
                              const std::vector<BoardGridEntry>* cell);
