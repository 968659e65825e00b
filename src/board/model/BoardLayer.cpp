/*
 * Holds one level's objects through their whole life: read from a file or spawned, walked to think
 * and draw, flagged as removed, and finally unlinked and deleted. Every walk goes by index and
 * counts itself in walking, so objects may join or leave while it runs. Alongside the list it
 * keeps a snapshot of the solid objects, from which CellAt makes sorted cell lists on demand.
 * BuildGrid must run before CellAt can return a list, and an object leaving through RemoveObject
 * or DestroyObject is also taken out of the snapshot and the made cells.
 */
#include "board/model/BoardLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/KLVGameRegistry.h"
#include "board/model/Board.h"
#include "board/model/BoardFileFormat.h"
#include "board/model/BoardFileReader.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQPaths.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQFile.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"

namespace {

const char* const kBackgroundFolder = "resources\\images\\backgrounds";

// The edges count as on the board. NaN and infinities are refused, so no later position arithmetic
// starts from them.
bool OnBoard(float x, float y)
{
    return std::isfinite(x) && std::isfinite(y) && x >= 0.0f && x <= KLVBoardWidth && y >= 0.0f &&
           y <= KLVBoardHeight;
}

// Drops the first match and keeps the order of the rest. The item itself is not deleted, and false
// means it was not in the list.
template <class T>
bool Erase(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

}  // namespace

BoardLayer::BoardLayer()
{
    bounds.SetBounds(0.0f, 0.0f, KLVBoardWidth, KLVBoardHeight);
    bounds.isContainer = 1;
}

// The background goes back to the asset cache here because the layer holds only a borrowed image
// pointer. Null slots are passed over.
BoardLayer::~BoardLayer()
{
    FreeGrid();
    ReleaseBackground();
    for (KLVEntityBoardObject* object : objects) {
        if (!object)
            continue;
        if (object->IsA(KLVKindPaddle)) {
            // The player keeps its paddle; what it held lived on this layer.
            auto* paddle = static_cast<KLVEntityPaddleBase*>(object);
            paddle->ForgetLayerObjects();
            // A paddle that has already been put on another layer keeps that layer.
            if (paddle->layer == this)
                paddle->layer = nullptr;
            continue;
        }
        delete object;
    }
}

KLVGameInstance* BoardLayer::OwnerGame() const { return board ? board->owner : nullptr; }

// Fields are read in the order Write puts them, and sum grows by the same terms. On false, the
// objects linked so far stay on the layer and its destructor deletes them.
bool BoardLayer::Read(BoardFileReader& reader, uint32_t version, uint32_t& sum)
{
    uint32_t length = 0;
    if (!reader.ReadU32(tag) || !reader.ReadString(name, length))
        return false;
    sum += tag + length;
    // Up to version 2 the record has no mask, so powerUpMask keeps its default of 0xFFFF and adds
    // nothing to the sum.
    if (version > 2) {
        if (!reader.ReadU32(powerUpMask))
            return false;
        sum += powerUpMask;
    }
    std::string backgroundName;
    if (!reader.ReadString(backgroundName, length))
        return false;
    // The stored length is summed, not that of the shortened name below, because Write adds the
    // size of the whole path it stores.
    sum += length;
    // Only the file name counts: the picture is one of the game's own.
    const std::string file = BoardFileName(backgroundName);
    if (file.empty())
        backgroundPath.clear();
    else if (FileExistsIn(kBackgroundFolder, file))
        backgroundPath = std::string(kBackgroundFolder) + "\\" + file;
    else
        backgroundPath = LocateFile(file);

    uint32_t count = 0;
    // Each record needs at least 16 bytes, so a count of 100 is refused when fewer than 1600 bytes
    // remain.
    if (!reader.ReadCount(count, BoardFileFormat::kMaxObjectsPerLayer, BoardFileFormat::kMinObjectRecordBytes))
        return false;
    sum += count;
    ZQEntityManager* manager = ZQEntityManager::Instance();
    for (uint32_t k = 1; k <= count; ++k) {
        std::string className, definitionName;
        // These two lengths stay out of the sum, here as in Write. Adding them on one side only
        // would break the seal.
        if (!reader.ReadString(className, length) || !reader.ReadString(definitionName, length))
            return false;
        // Only board objects: a file must not make any other registered class.
        auto object = manager ? ZQEntityAs<KLVEntityBoardObject>(
                                    manager->CreateInstance(className, definitionName, KLVKindBoardObject))
                              : nullptr;
        if (!object) {
            LogString(("Entity definition not found: " + className + " " + definitionName).c_str());
            return false;
        }
        // The object takes its two floats straight from the file, past the reader's own count.
        // Booking the 8 bytes first keeps the reader's position in step and stops at a file that
        // ends here.
        if (!reader.Reserve(8))
            return false;
        object->layer = this;
        object->game = OwnerGame();
        sum += object->Read(reader.File(), version);
        if (!OnBoard(object->x, object->y)) {
            LogMessage("Board object %u of layer \"%s\" is off the board", k, name.c_str());
            return false;
        }
        // Ids run from 1 in file order, which is what FindObjectById searches by.
        object->id = int32_t(k);
        // Until this point an early return frees the object. From here on the layer owns it.
        KLVEntityBoardObject* placed = object.release();
        Link(placed);
        placedObjects.push_back(placed);
    }
    return true;
}

// Null slots are filtered out first, so that the stored count equals the number of records that
// follow. The sum is built from the same terms that Read adds up.
uint32_t BoardLayer::Write(ZQFile* file)
{
    std::vector<KLVEntityBoardObject*> linked;
    for (KLVEntityBoardObject* object : objects)
        if (object)
            linked.push_back(object);
    file->WriteUInt32(tag);
    file->WriteString(name);
    file->WriteUInt32(powerUpMask);
    file->WriteString(backgroundPath);
    file->WriteUInt32(uint32_t(linked.size()));
    uint32_t sum = tag + uint32_t(name.size()) + powerUpMask + uint32_t(backgroundPath.size()) +
                   uint32_t(linked.size());
    for (KLVEntityBoardObject* object : linked) {
        const ZQEntityTypeRef& names = object->GetType()->GetNames();
        file->WriteString(names.className);
        file->WriteString(names.typeName);
        sum += object->Write(file);
    }
    return sum;
}

// The object must not be in the list yet: a second entry would be walked twice, deleted twice and,
// for a ball, counted twice.
void BoardLayer::Link(KLVEntityBoardObject* object)
{
    objects.push_back(object);
    if (object->IsA(KLVKindBall))
        ++ballCount;
}

// The new object is linked last, once it is placed and moving. The layer owns it, and the returned
// pointer is only for use. It does not join placedObjects, which Read alone fills.
KLVEntityBoardObject* BoardLayer::SpawnObject(const std::string& className, const std::string& definitionName,
                                              const float position[2], const float direction[2], float newSpeed,
                                              float newAcceleration)
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager)
        return nullptr;
    // The manager and the asset cache lock for themselves, so this may run on
    // the board-set loader thread too.
    auto object = ZQEntityAs<KLVEntityBoardObject>(
        manager->CreateInstance(className, definitionName, KLVKindBoardObject));
    if (!object)
        return nullptr;
    object->layer = this;
    object->game = OwnerGame();
    object->Initialise();
    object->PlaceAt(position[0], position[1]);
    object->SetVelocity(direction, newSpeed, newAcceleration);
    KLVEntityBoardObject* spawned = object.release();
    Link(spawned);
    return spawned;
}

// Takes an object that already exists, and may be one still in the list: then it is only moved,
// given its new velocity and cleared of the Removed flag, without a second entry.
void BoardLayer::AddObject(KLVEntityBoardObject* object, const float position[2], const float direction[2],
                           float newSpeed, float newAcceleration)
{
    if (!object)
        return;
    object->flags &= ~KLVObjectFlag::Removed;
    if (std::find(objects.begin(), objects.end(), object) == objects.end())
        Link(object);
    object->PlaceAt(position[0], position[1]);
    object->SetVelocity(direction, newSpeed, newAcceleration);
    object->layer = this;
    object->game = OwnerGame();
}

void BoardLayer::Unlink(KLVEntityBoardObject* object)
{
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it != objects.end()) {
        // Erasing during a walk would shift the later objects down by one, and the walk's index
        // would skip one of them. The slot is emptied instead and EndWalk closes the gaps.
        if (walking > 0) {
            *it = nullptr;
            needsCompaction = true;
        } else {
            objects.erase(it);
        }
    }
    // An object that has since joined another layer keeps that link.
    if (object->layer == this)
        object->layer = nullptr;
}

void BoardLayer::UnlinkFromGrid(KLVEntityBoardObject* object)
{
    // Every reader of a cell passes over objects that are not solid, so one
    // that lost the flag leaves too, before it can be deleted.
    auto solid = std::find_if(gridSolids.begin(), gridSolids.end(),
                              [object](const GridSolid& entry) { return entry.object == object; });
    if (solid == gridSolids.end())
        return;
    // Cells made later pass over an emptied entry, while the loop below clears the cells already
    // made. Both are needed to keep the object out of every list.
    solid->object = nullptr;
    for (uint32_t i = 0; i < cellMade.size(); ++i) {
        if (!cellMade[i])
            continue;
        // The number of erased entries comes off gridEntries, so that the total Update compares
        // with the budget stays exact.
        gridEntries -= std::erase_if(grid[i], [object](const BoardGridEntry& entry) { return entry.object == object; });
    }
}

// A deferred removal only sets the flag, and the next Update destroys the object. An immediate one
// takes it off the lists without deleting it, and returns whether it was on either of them.
bool BoardLayer::RemoveObject(KLVEntityBoardObject* object, bool deferred)
{
    if (!object)
        return false;
    // A ball leaves the count when it is flagged. The test keeps a second removal of the same ball
    // from lowering the count again.
    if (object->IsA(KLVKindBall) && !object->HasFlag(KLVObjectFlag::Removed))
        --ballCount;
    if (deferred) {
        object->flags |= KLVObjectFlag::Removed;
        return true;
    }
    const bool linked = std::find(objects.begin(), objects.end(), object) != objects.end();
    const bool placed = Erase(placedObjects, object);
    Unlink(object);
    UnlinkFromGrid(object);
    return linked || placed;
}

void BoardLayer::RemoveObjectsOfKind(uint32_t code, bool deferred)
{
    // The walk lets the immediate branch unlink objects as it goes, since Unlink then only empties
    // their slots.
    ForEachObject([&](KLVEntityBoardObject* object) {
        if (!object->IsA(code))
            return;
        if (deferred) {
            RemoveObject(object, true);
            return;
        }
        if (code == KLVKindBall && !object->HasFlag(KLVObjectFlag::Removed))
            --ballCount;
        Unlink(object);
    });
}

// The pointer is dead afterwards unless it is a paddle, which is unlinked but left to its player.
// ballCount is not touched, because RemoveObject lowers it when it sets the flag.
void BoardLayer::DestroyObject(KLVEntityBoardObject* object)
{
    object->Invalidate();
    // Giving up the anchor lowers its follower count, which may be the last thing that kept a
    // removed anchor from being destroyed.
    if (object->anchor) {
        --object->anchor->followerCount;
        object->anchor = nullptr;
    }
    Unlink(object);
    // A deleted solid object must never be reached by a later grid walk.
    UnlinkFromGrid(object);
    Erase(placedObjects, object);
    if (object->IsA(KLVKindPaddle))
        return;
    delete object;
}

void BoardLayer::EndWalk()
{
    // Walks can nest, and an outer one still relies on its index. Only the end of the outermost
    // walk may compact the list.
    if (--walking > 0 || !needsCompaction)
        return;
    std::erase(objects, nullptr);
    needsCompaction = false;
}

void BoardLayer::Update(float elapsedMs)
{
    // No cell list is held between updates, so here they may go.
    if (gridEntries > gridEntryBudget)
        ForgetCells();
    // Objects spawned during this pass (drops, splits, splashes) are appended
    // and think in the same pass, after the objects that were there before.
    ForEachObject([&](KLVEntityBoardObject* object) {
        if (!object->HasFlag(KLVObjectFlag::Removed))
            object->Think(elapsedMs);
    });
    // Deletion waits for a pass of its own, after all thinking is done. A removed object that
    // others still follow stays until they are gone: in this pass if it comes after them in the
    // list, otherwise in a later Update.
    ForEachObject([&](KLVEntityBoardObject* object) {
        if (object->HasFlag(KLVObjectFlag::Removed) && object->followerCount < 1)
            DestroyObject(object);
    });
}

void BoardLayer::Draw(ZQScreen2D* screen)
{
    DrawBackground(screen);
    // Every object's first pass is drawn before any second pass, so what is drawn in pass 2 lies
    // above all of pass 1, whatever the list order.
    for (int32_t pass = 1; pass <= 2; ++pass) {
        ForEachObject([&](KLVEntityBoardObject* object) {
            if (!object->HasFlag(KLVObjectFlag::Removed) && object->HasFlag(KLVObjectFlag::Active))
                object->DrawOn(screen, pass);
        });
    }
}

void BoardLayer::DrawBackground(ZQScreen2D* screen)
{
    LoadBackground(false);
    if (background && screen)
        screen->BlitTiled(background->handle, 0, 0, 640, 480, false);
}

void BoardLayer::LoadBackground(bool reload)
{
    if (reload)
        ReleaseBackground();
    if (backgroundLoaded)
        return;
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    background = cache && !backgroundPath.empty() ? cache->OpenImage(backgroundPath, 0) : nullptr;
    // Set even when there is no picture, so that drawing does not try to open it again every
    // frame. Only a reload or a release allows another attempt.
    backgroundLoaded = 1;
}

void BoardLayer::ReleaseBackground()
{
    if (!backgroundLoaded)
        return;
    if (background) {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImage(background);
    }
    background = nullptr;
    backgroundLoaded = 0;
}

KLVEntityBoardObject* BoardLayer::FindObjectById(int32_t objectId) const
{
    for (KLVEntityBoardObject* object : objects)
        if (object && object->id == objectId)
            return object;
    return nullptr;
}

// Flips the level top to bottom, leaving balls, paddles and end zones where they are. Asking for
// the current state does nothing, since a second flip would undo the first.
void BoardLayer::SetMirrored(bool mirror)
{
    if (uint8_t(mirror) == mirrored)
        return;
    ForEachObject([](KLVEntityBoardObject* object) {
        if (object->IsA(KLVKindBall) || object->IsA(KLVKindPaddle) || object->IsA(KLVKindEndZone))
            return;
        float offset[2];
        object->GetCollisionOffset(offset);
        // With a height of 480, y 100 and a collision offset of 10 give 480 - 100 - 20 = 360.
        // Flipping 360 with the same offset gives 100 again.
        object->SetPosition(object->x, KLVBoardHeight - object->y - 2.0f * offset[1]);
    });
    mirrored = mirror;
}

void BoardLayer::BuildGrid()
{
    FreeGrid();
    gridReach = 0.0f;
    for (KLVEntityBoardObject* object : objects) {
        if (!object || object->HasFlag(KLVObjectFlag::Removed) || !object->HasFlag(KLVObjectFlag::Solid))
            continue;
        KLVCollisionBase* shape = object->GetCollisionShape();
        if (!shape)
            continue;
        // The position is copied, so cells made later still measure from where the object stood at
        // this moment, even if it has moved.
        gridSolids.push_back(GridSolid{object, object->x, object->y});
        // How far the shape reaches from the object's position.
        const float centre = std::hypot(shape->centreX - object->x, shape->centreY - object->y);
        const float extent = shape->kind == KLVCollisionBase::kCircle
                                 ? static_cast<KLVCollisionCircle*>(shape)->radius
                                 : std::hypot(shape->right - shape->left, shape->bottom - shape->top) / 2.0f;
        // A circle of radius 10 centred 5 away from its object's position reaches 15. A 40 by 30
        // rectangle counts with half its diagonal, 25, plus its centre's distance. The largest
        // value over all solids is kept.
        gridReach = std::max(gridReach, centre + extent);
    }
    // The cells are sized even when there are no solid objects, so HasGrid is true and CellAt
    // returns empty lists rather than null.
    grid.resize(kCellCount);
    cellMade.assign(kCellCount, 0);
}

void BoardLayer::FillCell(uint32_t index) const
{
    // The reference point is the middle of the 10 by 10 cell: index 65 is column 1, row 1, so (15,
    // 15). A solid at (18, 19) gets the key 9 + 16 = 25 and is listed with distance 5.
    const float px = float(10 * (index % kGridColumns) + 5), py = float(10 * (index / kGridColumns) + 5);
    // A squared distance is never negative, so its bits order as the number
    // does; the object's place below them keeps the objects' order on ties.
    cellOrder.clear();
    for (size_t i = 0; i < gridSolids.size(); ++i) {
        if (!gridSolids[i].object)
            continue;
        const float dx = px - gridSolids[i].x, dy = py - gridSolids[i].y;
        const float key = dx * dx + dy * dy;
        uint32_t bits = 0;
        std::memcpy(&bits, &key, sizeof bits);
        // Distance bits sit in the upper half and the snapshot index in the lower, so one integer
        // sort orders by distance first and then by index.
        cellOrder.push_back(uint64_t(bits) << 32 | uint64_t(i));
    }
    std::sort(cellOrder.begin(), cellOrder.end());
    auto& cell = grid[index];
    cell.reserve(cellOrder.size());
    for (uint64_t entry : cellOrder) {
        float key = 0.0f;
        const uint32_t bits = uint32_t(entry >> 32);
        std::memcpy(&key, &bits, sizeof key);
        cell.push_back(BoardGridEntry{gridSolids[uint32_t(entry)].object, std::sqrt(key)});
    }
    cellMade[index] = 1;
    gridEntries += cell.size();
}

// Frees the lists' memory but keeps the snapshot, so a cell looked at later is made again from the
// same positions. Pointers that CellAt returned earlier must no longer be used.
void BoardLayer::ForgetCells()
{
    for (uint32_t i = 0; i < kCellCount; ++i) {
        if (!cellMade[i])
            continue;
        grid[i].clear();
        grid[i].shrink_to_fit();
        cellMade[i] = 0;
    }
    gridEntries = 0;
}

void BoardLayer::FreeGrid()
{
    grid.clear();
    grid.shrink_to_fit();
    cellMade.clear();
    cellMade.shrink_to_fit();
    cellOrder.clear();
    cellOrder.shrink_to_fit();
    gridSolids.clear();
    gridSolids.shrink_to_fit();
    gridEntries = 0;
}

// Although const, the first look at a cell fills its list and raises gridEntries. A position of
// (25, 13) gives column 2, row 1 and index 66.
const std::vector<BoardGridEntry>* BoardLayer::CellAt(const float position[2]) const
{
    if (grid.empty())
        return nullptr;
    const double cx = std::trunc(double(position[0]) / 10.0);
    const double cy = std::trunc(double(position[1]) / 10.0);
    // Only finite values in range are converted; NaN fails these tests too.
    if (!(std::fabs(cx) < 1e9 && std::fabs(cy) < 1e9))
        return nullptr;
    // Negative quotients wrap as unsigned numbers: x of -10 or less lands in
    // the last columns of the row above.
    const uint32_t column = uint32_t(int64_t(cx));
    const uint32_t row = uint32_t(int64_t(cy));
    // For x = -10 and y = 10 the column wraps to 4294967295, and 64 plus that wraps to 63, the
    // last cell of row 0. Results beyond the grid are caught by the next test.
    const uint32_t index = row * uint32_t(kGridColumns) + column;
    if (index >= kCellCount)
        return nullptr;
    if (!cellMade[index])
        FillCell(index);
    return &grid[index];
}

// Mode -1 counts the balls that are not active, any other mode counts active and inactive alike.
// Balls flagged as removed are left out in both cases.
int32_t BoardLayer::CountBalls(int32_t mode) const
{
    int32_t count = 0;
    for (KLVEntityBoardObject* object : objects) {
        if (!object || !object->IsA(KLVKindBall))
            continue;
        if (mode == -1) {
            if (!object->HasFlag(KLVObjectFlag::Removed) && !object->HasFlag(KLVObjectFlag::Active))
                ++count;
        } else if (!object->HasFlag(KLVObjectFlag::Removed)) {
            ++count;
        }
    }
    return count;
}

// Both colours must match, and only active balls that are not flagged as removed count.
int32_t BoardLayer::CountOwnedBalls(uint32_t ownerColour, uint32_t colour) const
{
    int32_t count = 0;
    for (KLVEntityBoardObject* object : objects) {
        if (!object || !object->IsA(KLVKindBall) || object->HasFlag(KLVObjectFlag::Removed) ||
            !object->HasFlag(KLVObjectFlag::Active))
            continue;
        auto* ball = static_cast<KLVEntityBallBase*>(object);
        if (ball->ownerColour == ownerColour && ball->colour == colour)
            ++count;
    }
    return count;
}

std::string BoardFileName(const std::string& name)
{
    // The colon counts as a separator too, so "c:pic.png" gives "pic.png". A name that ends in a
    // separator gives an empty string, which Read takes as no background.
    const size_t cut = name.find_last_of("/\\:");
    std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
    if (file == "." || file == "..")
        file.clear();
    return file;
}
