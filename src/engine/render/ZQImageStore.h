#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class ZQImageSurface;

// The table behind image handles: each handle names one owned surface in the
// screen's pixel format. Handles count up from 0 and are never reused during
// a run, so a holder of a freed handle finds it invalid instead of finding
// someone else's image.
//
// The start-up and board-set loader threads add images while the main thread
// draws, so the map is guarded by a mutex held only for the lookup or change
// itself. A surface found here stays valid until it is freed; images are only
// freed or replaced on the main thread, which is also the only one drawing.
class ZQImageStore {
public:
    static constexpr int32_t kNoHandle = -1;

    ZQImageStore();
    ~ZQImageStore();
    ZQImageStore(const ZQImageStore&) = delete;
    ZQImageStore& operator=(const ZQImageStore&) = delete;

    // Takes ownership and returns the new handle; kNoHandle (the surface is
    // deleted) for a null surface or once every handle of the run is spent.
    int32_t Add(std::unique_ptr<ZQImageSurface> surface);
    // Null when the handle is not stored.
    ZQImageSurface* Find(int32_t handle) const;
    // Deletes the surface; false when the handle is not stored.
    bool Free(int32_t handle);
    // Deletes every surface; the handle counter keeps counting.
    void FreeAll();
    // Puts surface in place of the handle's surface, which is deleted; false
    // (surface deleted) when the handle is not stored.
    bool Replace(int32_t handle, std::unique_ptr<ZQImageSurface> surface);

    int32_t GetNextHandle() const;
    size_t GetCount() const;

private:
    mutable std::mutex mutex;
    std::map<int32_t, std::unique_ptr<ZQImageSurface>> surfaces;
    int32_t nextHandle = 0;
};
