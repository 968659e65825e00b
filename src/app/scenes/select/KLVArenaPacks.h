#pragma once
// The arena packs that the board select, the campaign and the host-game
// screens list: one record for each pack id among the board sets they offer.
#include <cstdint>
#include <string>
#include <vector>

class Board;
class ZQEntity2DGUIElement;
struct ZQImageEntry;

// One arena pack: the board sets whose headers share a pack id.
struct ArenaPack {
    int32_t packId = 0;
    std::string name;
    std::string imagePath;
    ZQImageEntry* image = nullptr;  // held through the asset cache
    uint8_t isNew = 1;
};

// The record of the board's pack, its picture opened through the asset cache
// (none when the board names none).
ArenaPack MakeArenaPack(const Board& board);
// Appends a line to the pack list and selects it; data, when the list keeps
// data, goes with the line.
void AddPackLine(ZQEntity2DGUIElement* list, const std::string& text, intptr_t data);
// Gives the packs' pictures back to the asset cache and empties the records.
void ReleaseArenaPacks(std::vector<ArenaPack>& packs);
