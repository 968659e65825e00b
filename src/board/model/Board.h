#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/model/BoardLayer.h"

class KLVGameInstance;
class ZQFile;
struct ZQImageEntry;

// One board set: a header that names and groups it, and its levels.
class Board {
public:
    Board() = default;
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Reads the header and then the layers: with headerOnly exactly the
    // first. False for a version other than 5 or a bad layer (the layers read
    // so far stay).
    bool Read(ZQFile* file, bool headerOnly);
    // Completes a header-only board set from its path, checking the
    // integrity seal.
    bool LoadFull();
    // The same read, appending the levels after the first to further
    // instead of to layers: the board-set loader fills a list of its own
    // while the main thread plays the first level. It reads only the
    // header fields and the layer count of this board set.
    bool ReadFurtherLayers(std::vector<std::unique_ptr<BoardLayer>>& further);
    void LoadBackgrounds(bool reload);
    // The whole board set as the current version with every field, sealed;
    // the reader gives back what was written.
    void Write(ZQFile* file) const;

    uint32_t id = 0;
    std::string name;
    uint8_t hidden = 0;  // also the online flag: such sets are not offered offline
    uint8_t extraFlag = 0;
    uint32_t packId = 0;
    std::string packName;
    std::string thumbnailName;
    ZQImageEntry* thumbnail = nullptr;
    std::string path;
    KLVGameInstance* owner = nullptr;
    std::vector<std::unique_ptr<BoardLayer>> layers;
    // The levels the file holds, also when only the first was read.
    uint32_t levelCount = 0;

private:
    struct Header;
    bool ReadLayers(BoardFileReader& reader, uint32_t version, uint32_t count, bool skipFirst, uint32_t& sum,
                    std::vector<std::unique_ptr<BoardLayer>>& out);
};
