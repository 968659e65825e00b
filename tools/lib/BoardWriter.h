#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A board set as the content tools describe it, and its board file (".tbs").

constexpr uint32_t kCampaignStages = 6;

struct BoardObjectRecord {
    std::string className;
    std::string definitionName;
    float x = 0.0f;
    float y = 0.0f;
};

struct BoardLayerRecord {
    uint32_t tag = 0;
    std::string name;
    uint32_t powerUpMask = 0xFFFF;
    std::string background;
    std::vector<BoardObjectRecord> objects;
};

struct BoardSetRecord {
    uint32_t id = 0;
    std::string name;
    uint32_t packId = 0;
    std::string packName;
    std::string thumbnailName;
    uint8_t hidden = 0;
    // The campaign stage: 0 for none, else the stage + 1 (a campaign has
    // kCampaignStages stages, one board set each, found by pack id).
    uint8_t extraFlag = 0;
    std::vector<BoardLayerRecord> layers;
};

// The file's bytes: the current version with every field, and the sealed
// integrity value the game's reader checks.
std::vector<uint8_t> EncodeBoardFile(const BoardSetRecord& boardSet);
