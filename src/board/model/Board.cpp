/*
 * Reads and writes board files and completes boards that were loaded only in part. Read takes the
 * header and either the first layer or all of them; LoadFull later reopens the file at path and
 * appends the layers still missing. Reading and writing both keep a running 32-bit sum of numbers,
 * string lengths and layer shares, which Write seals at the end of the file and ReadFurtherLayers
 * compares. A field added to the format therefore has to enter the sum on both sides.
 */
#include "board/model/Board.h"

#include "board/model/BoardFileFormat.h"
#include "board/model/BoardFileReader.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/resources/ZQAssetCache.h"

// The header fields after version, id and name, as far as the version has
// them, with their share of the running sum.
struct Board::Header {
    uint32_t packId = 0;
    std::string packName;
    std::string thumbnailName;
    uint8_t hidden = 0;
    uint8_t extraFlag = 0;
    uint32_t layerCount = 0;

    // Each version adds fields to those before it. With version 3 the pack, thumbnail and hidden
    // fields are read, extraFlag stays 0 and adds nothing, and the layer count follows directly.
    bool Read(BoardFileReader& reader, uint32_t version, uint32_t& sum)
    {
        uint32_t length = 0;
        if (version > 1) {
            if (!reader.ReadU32(packId) || !reader.ReadString(packName, length))
                return false;
            // Strings count by length, not content: pack id 7 with a four-letter name adds 11.
            // Overflow simply wraps, as it does in Write.
            sum += packId + length;
            if (!reader.ReadString(thumbnailName, length))
                return false;
            sum += length;
        }
        if (version > 2) {
            if (!reader.ReadU8(hidden))
                return false;
            sum += hidden;
        }
        if (version > 3) {
            if (!reader.ReadU8(extraFlag))
                return false;
            sum += extraFlag;
        }
        if (!reader.ReadCount(layerCount, BoardFileFormat::kMaxLayers, BoardFileFormat::kMinLayerRecordBytes))
            return false;
        sum += layerCount;
        return true;
    }
};

Board::~Board()
{
    layers.clear();
    if (thumbnail) {
        // The image goes back to the cache it came from, unless the cache no longer exists.
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImage(thumbnail);
        thumbnail = nullptr;
    }
}

// On false the board may be partly filled, since members are set as the reading proceeds.
bool Board::Read(ZQFile* file, bool headerOnly)
{
    layers.clear();
    BoardFileReader reader(file);
    uint32_t version = 0;
    if (!reader.ReadU32(version) || version != BoardFileFormat::kVersion)
        return false;
    uint32_t length = 0;
    if (!reader.ReadU32(id) || !reader.ReadString(name, length))
        return false;
    uint32_t sum = version + id + length;
    Header header;
    if (!header.Read(reader, version, sum))
        return false;
    packId = header.packId;
    packName = header.packName;
    // Only a file name: the picture is looked up among the game's own files.
    thumbnailName = BoardFileName(header.thumbnailName);
    hidden = header.hidden != 0;
    extraFlag = header.extraFlag;
    // The total the file declares, which after a header-only read is more than layers holds if the
    // board has several.
    levelCount = header.layerCount;
    if (headerOnly)
        return ReadLayers(reader, version, 1, false, sum, layers);
    return ReadLayers(reader, version, header.layerCount, false, sum, layers);
}

void Board::Write(ZQFile* file) const
{
    const uint32_t version = BoardFileFormat::kVersion;
    file->WriteUInt32(version);
    file->WriteUInt32(id);
    file->WriteString(name);
    file->WriteUInt32(packId);
    file->WriteString(packName);
    file->WriteString(thumbnailName);
    file->WriteUInt8(hidden);
    file->WriteUInt8(extraFlag);
    // Counts the layers in memory, not levelCount, so a board read header-only needs LoadFull
    // before it is written.
    file->WriteUInt32(uint32_t(layers.size()));
    uint32_t sum = version + id + uint32_t(name.size()) + packId + uint32_t(packName.size()) +
                   uint32_t(thumbnailName.size()) + hidden + extraFlag + uint32_t(layers.size());
    for (const auto& layer : layers)
        sum += layer->Write(file);
    file->WriteUInt32(BoardFileFormat::Seal(sum));
}

bool Board::ReadLayers(BoardFileReader& reader, uint32_t version, uint32_t count, bool skipFirst, uint32_t& sum,
                       std::vector<std::unique_ptr<BoardLayer>>& out)
{
    for (uint32_t i = 0; i < count; ++i) {
        auto layer = std::make_unique<BoardLayer>();
        // The layer points back at this board, so the board must stay at its address while the
        // layer lives.
        layer->board = this;
        const bool ok = layer->Read(reader, version, sum);
        // A failed layer keeps what it read, like the layers before it.
        if (!(skipFirst && i == 0))
            out.push_back(std::move(layer));
        if (!ok)
            return false;
    }
    return true;
}

// Layers read before a failure are still appended, so false does not mean the board is unchanged.
bool Board::LoadFull()
{
    std::vector<std::unique_ptr<BoardLayer>> further;
    const bool ok = ReadFurtherLayers(further);
    for (auto& layer : further)
        layers.push_back(std::move(layer));
    return ok;
}

bool Board::ReadFurtherLayers(std::vector<std::unique_ptr<BoardLayer>>& further)
{
    if (path.empty() || !CurrentFileSystem)
        return false;
    ZQFile* file = CurrentFileSystem->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return false;
    // The lambda gives every early return one way out, so the file is closed below whatever
    // happens.
    auto result = [&] {
        BoardFileReader reader(file);
        uint32_t version = 0;
        if (!reader.ReadU32(version) || version <= 4)
            return false;
        uint32_t fileId = 0, length = 0;
        std::string fileName;
        if (!reader.ReadU32(fileId) || !reader.ReadString(fileName, length))
            return false;
        uint32_t sum = version + fileId + length;
        if (fileId != id && fileName != name)
            return false;
        Header header;
        if (!header.Read(reader, version, sum))
            return false;
        // Two or more layers mean the rest were loaded before; stopping here keeps a repeated
        // LoadFull from adding them twice.
        if (layers.size() >= 2)
            return true;
        // The header scan already holds the first layer: read it again for
        // its share of the sum, then drop it.
        const bool haveFirst = !layers.empty();
        // With one layer held and three in the file, all three are read and summed, and the last
        // two land in further.
        if (!ReadLayers(reader, version, header.layerCount, haveFirst, sum, further))
            return false;
        uint32_t stored = 0;
        return reader.ReadU32(stored) && stored == BoardFileFormat::Seal(sum);
    }();
    CurrentFileSystem->CloseFile(file);
    return result;
}

// Covers only the layers held at the time of the call, so those that LoadFull adds later are not
// included.
void Board::LoadBackgrounds(bool reload)
{
    for (auto& layer : layers)
        layer->LoadBackground(reload);
}
