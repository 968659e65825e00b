/*
 * Keeps surfaces in a map from number to owner, all under one mutex. Add moves a surface in, Find
 * lends out a plain pointer, and Free, FreeAll and Replace move ownership back out. Methods lock
 * for themselves and the mutex is not recursive, so none may call another while holding it.
 */
#include "engine/render/ZQImageStore.h"

#include <cstdint>

#include "engine/render/ZQImageSurface.h"

ZQImageStore::ZQImageStore() = default;
// Defined here because destroying the map's owners needs the complete surface type, which the
// header only forward-declares.
ZQImageStore::~ZQImageStore() = default;

int32_t ZQImageStore::Add(std::unique_ptr<ZQImageSurface> surface) {
    if (!surface) return kNoHandle;
    std::lock_guard<std::mutex> guard(mutex);
    // Handing out a used number again would let an old holder draw a new
    // image, so the run stops accepting images instead.
    if (nextHandle == INT32_MAX) return kNoHandle;
    const int32_t handle = nextHandle++;
    surfaces.emplace(handle, std::move(surface));
    return handle;
}

ZQImageSurface* ZQImageStore::Find(int32_t handle) const {
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = surfaces.find(handle);
    return found == surfaces.end() ? nullptr : found->second.get();
}

bool ZQImageStore::Free(int32_t handle) {
    std::unique_ptr<ZQImageSurface> removed;
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto found = surfaces.find(handle);
        if (found == surfaces.end()) return false;
        removed = std::move(found->second);
        surfaces.erase(found);
    }
    // The pixels are released outside the lock.
    return true;
}

void ZQImageStore::FreeAll() {
    // Declared before the guard, so it is destroyed after the guard: the lock is already released
    // when the surfaces are deleted.
    std::map<int32_t, std::unique_ptr<ZQImageSurface>> removed;
    std::lock_guard<std::mutex> guard(mutex);
    removed.swap(surfaces);
}

bool ZQImageStore::Replace(int32_t handle, std::unique_ptr<ZQImageSurface> surface) {
    if (!surface) return false;
    // Outlives the guard as well, so the replaced surface is deleted after unlocking.
    std::unique_ptr<ZQImageSurface> old;
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = surfaces.find(handle);
    if (found == surfaces.end()) return false;
    old = std::move(found->second);
    found->second = std::move(surface);
    return true;
}

int32_t ZQImageStore::GetNextHandle() const {
    std::lock_guard<std::mutex> guard(mutex);
    return nextHandle;
}

size_t ZQImageStore::GetCount() const {
    std::lock_guard<std::mutex> guard(mutex);
    return surfaces.size();
}
