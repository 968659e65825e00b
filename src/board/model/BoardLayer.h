#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "board/model/KLVCollisionBase.h"

class Board;
class BoardFileReader;
class KLVEntityBoardObject;
class KLVGameInstance;
class ZQFile;
class ZQScreen2D;
struct ZQImageEntry;

// One level of a board set: its objects, its background and the cell grid
// that collision-aware movement walks.
//
// The layer deletes the objects it holds, except paddles, which belong to
// their players. Removal while the layer walks its objects (an object's think
// removing another) only empties the slot; the walk compacts the list when
// it is done.
// One entry of a cell list: a solid object and its distance from the cell's
// reference point (the list is sorted by it, nearest first; equal distances
// keep the objects' order).
struct BoardGridEntry {
    KLVEntityBoardObject* object;
    float distance;
};

class BoardLayer {
public:
    static constexpr int32_t kGridColumns = 64;
    static constexpr int32_t kGridRows = 48;
    static constexpr uint32_t kCellCount = kGridColumns * kGridRows;

    BoardLayer();
    ~BoardLayer();
    BoardLayer(const BoardLayer&) = delete;
    BoardLayer& operator=(const BoardLayer&) = delete;

    // One layer record; runningSum gathers the file's integrity sum.
    bool Read(BoardFileReader& reader, uint32_t version, uint32_t& runningSum);
    // The layer record, objects in their order, each under its type's class
    // and definition names; returns the record's share of the running sum.
    uint32_t Write(ZQFile* file);

    KLVEntityBoardObject* SpawnObject(const std::string& className, const std::string& definitionName,
                                      const float position[2], const float direction[2], float speed,
                                      float acceleration);
    void AddObject(KLVEntityBoardObject* object, const float position[2], const float direction[2], float speed,
                   float acceleration);
    bool RemoveObject(KLVEntityBoardObject* object, bool deferred);
    void RemoveObjectsOfKind(uint32_t code, bool deferred);

    void Update(float elapsedMs);
    void Draw(ZQScreen2D* screen);
    void DrawBackground(ZQScreen2D* screen);
    void LoadBackground(bool reload);
    void ReleaseBackground();

    KLVEntityBoardObject* FindObjectById(int32_t objectId) const;
    void SetMirrored(bool mirror);

    // Takes the solid objects where they stand now; each cell's list is made
    // from that when the cell is first looked at.
    void BuildGrid();
    void FreeGrid();
    bool HasGrid() const { return !grid.empty(); }
    // The cell under the position, or null off the grid. x of 640 to 650
    // lands in column 0 of the next row, as the row-major index says. The
    // list lists every solid object of the grid still on the layer; it stays
    // valid until the next Update or grid change.
    const std::vector<BoardGridEntry>* CellAt(const float position[2]) const;
    // Entries held by the cells made so far.
    size_t GridEntries() const { return gridEntries; }
    // The most entries the made cells keep between updates (64 MB); past it
    // the next Update lets them go, to be made again when looked at.
    static constexpr size_t kGridEntryBudget = size_t(1) << 22;
    // How far beyond a cell's reference point an object in that cell's list
    // can reach: its distance plus this bounds what a mover there can touch.
    float GridReach() const { return gridReach; }

    int32_t CountBalls(int32_t mode) const;
    int32_t CountOwnedBalls(uint32_t ownerColour, uint32_t colour) const;

    // Objects in insertion order; a slot may be null while a walk runs.
    const std::vector<KLVEntityBoardObject*>& Objects() const { return objects; }
    const std::vector<KLVEntityBoardObject*>& PlacedObjects() const { return placedObjects; }
    // Calls f for every object still linked, in order; objects appended
    // meanwhile are reached too.
    template <class F>
    void ForEachObject(F&& f)
    {
        ++walking;
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i])
                f(objects[i]);
        EndWalk();
    }

    uint32_t tag = 0;
    std::string name;
    KLVCollisionRect bounds;
    Board* board = nullptr;
    std::string backgroundPath;
    ZQImageEntry* background = nullptr;
    int32_t ballCount = 0;
    uint8_t mirrored = 0;
    uint32_t powerUpMask = 0xFFFF;
    uint8_t backgroundLoaded = 0;

private:
    // Tests set the budget and compare the cells with a reference build.
    friend struct BoardLayerGridPeer;

    void Link(KLVEntityBoardObject* object);
    void Unlink(KLVEntityBoardObject* object);
    void UnlinkFromGrid(KLVEntityBoardObject* object);
    void DestroyObject(KLVEntityBoardObject* object);
    void EndWalk();
    KLVGameInstance* OwnerGame() const;

    std::vector<KLVEntityBoardObject*> objects;
    std::vector<KLVEntityBoardObject*> placedObjects;
    // A solid object of the grid and where it stood when the grid was built;
    // object is null once it has left the layer.
    struct GridSolid {
        KLVEntityBoardObject* object;
        float x, y;
    };
    void FillCell(uint32_t index) const;
    void ForgetCells();

    std::vector<GridSolid> gridSolids;
    // Cells are made on first use: most of a level's cells are never looked
    // at, and each lists every solid object.
    mutable std::vector<std::vector<BoardGridEntry>> grid;
    mutable std::vector<uint8_t> cellMade;
    mutable std::vector<uint64_t> cellOrder;
    mutable size_t gridEntries = 0;
    size_t gridEntryBudget = kGridEntryBudget;
    float gridReach = 0.0f;
    int32_t walking = 0;
    bool needsCompaction = false;
};

// The file-name part of a name that a board file gives, with every folder
// (absolute or relative) dropped; empty for "." and "..". Board files come
// from outside, so their pictures are looked up among the game's own files.
std::string BoardFileName(const std::string& name);
