#include "engine/resources/ZQAssetCache.h"

#include "engine/core/ZQLog.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQSoundManager.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQImageList.h"

#include <utility>

namespace {

std::atomic<ZQAssetCache*> singleton{nullptr};

// Keys compare as bytes, so the case folding must not depend on the locale.
std::string UpperCased(const std::string& name)
{
    std::string key = name;
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return key;
}

void Log(const std::string& text)
{
    LogString(text.c_str());
}

// A file opened for binary reading through the calling thread's file system,
// closed again on every way out (an exception included).
class OpenedFile {
public:
    explicit OpenedFile(const std::string& name)
        : system(CurrentFileSystem),
          file(system ? system->OpenFile(name, ZQFileOpen::Read | ZQFileOpen::Binary) : nullptr)
    {
    }
    ~OpenedFile()
    {
        if (file)
            system->CloseFile(file);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    ZQFile* get() const { return file; }

private:
    ZQFileSystem* system;
    ZQFile* file;
};

// Drops one reference under the lock; the entry comes back, out of its map,
// only when that was the last one, so its resource is freed without the lock.
template <typename Entry>
std::unique_ptr<Entry> Unreference(std::mutex& mutex, std::map<std::string, std::unique_ptr<Entry>>& map,
                                   Entry* entry)
{
    if (entry == nullptr)
        return nullptr;
    std::lock_guard lock(mutex);
    auto it = map.find(entry->key);
    if (it == map.end() || it->second.get() != entry)
        return nullptr;
    if (--entry->refCount > 0)
        return nullptr;
    std::unique_ptr<Entry> gone = std::move(it->second);
    map.erase(it);
    return gone;
}

// Files a freshly loaded entry under its key. When another thread loaded the
// same key first, that entry gains a holder instead and fresh stays with the
// caller, who then frees what it loaded.
template <typename Entry>
Entry* InsertOrShare(std::mutex& mutex, std::map<std::string, std::unique_ptr<Entry>>& map,
                     std::unique_ptr<Entry>& fresh)
{
    std::lock_guard lock(mutex);
    auto [it, inserted] = map.try_emplace(fresh->key);
    if (inserted)
        it->second = std::move(fresh);
    else
        ++it->second->refCount;
    return it->second.get();
}

void FreeHandles(ZQScreen2D* screen, const std::vector<int32_t>& handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (handles[size_t(i)] >= 0)
            screen->FreeImage(handles[size_t(i)]);
    }
}

} // namespace

struct ZQAssetCache::LoadedImage {
    int32_t handle = -1;
    int32_t width = 0;
    int32_t height = 0;
};

// ---------------------------------------------------------------- list entry

int32_t ZQImageListEntry::Append(int32_t handle, int32_t width, int32_t height, const std::string& name)
{
    if (count == capacity) {
        capacity += 10;
        handles.resize(size_t(capacity), -1);
        widths.resize(size_t(capacity), 0);
        heights.resize(size_t(capacity), 0);
        names.resize(size_t(capacity));
    }
    handles[size_t(count)] = handle;
    widths[size_t(count)] = width;
    heights[size_t(count)] = height;
    names[size_t(count)] = name;
    return count++;
}

int32_t ZQImageListEntry::AddRawImage(ZQScreen2D* screen, const ZQRawImage& image)
{
    int32_t handle = -1;
    if (screen == nullptr || !screen->CreateImage(&image, &handle, 0))
        return -1;
    return Append(handle, image.Width(), image.Height(), image.Name());
}

int32_t ZQImageListEntry::AddImage(ZQScreen2D* screen, std::unique_ptr<ZQImageSurface> surface)
{
    if (screen == nullptr || surface == nullptr)
        return -1;
    const int32_t width = int32_t(surface->Width());
    const int32_t height = int32_t(surface->Height());
    const std::string name = surface->name;
    int32_t handle = -1;
    if (!screen->AddImage(surface.release(), &handle))
        return -1;
    return Append(handle, width, height, name);
}

// ---------------------------------------------------------------- keys

std::string ZQAssetCache::ImageKey(const std::string& name, int flags)
{
    std::string key = UpperCased(name);
    if (flags & ZQImageFlag_Mirror)
        key += "_H";
    if (flags & ZQImageFlag_Flip)
        key += "_V";
    if (flags & ZQImageFlag_HalfBright)
        key += "_HB";
    return key;
}

std::string ZQAssetCache::ImageListKey(const std::string& name, int flags)
{
    std::string key = ImageKey(name, flags);
    if (flags & ZQImageFlag_Dither)
        key += "_D";
    return key;
}

std::string ZQAssetCache::SoundKey(const std::string& name)
{
    return UpperCased(name);
}

// ---------------------------------------------------------------- set-up

ZQAssetCache::~ZQAssetCache() = default;

void ZQAssetCache::SetScreen(ZQScreen2D* newScreen)
{
    screen = newScreen;
}

void ZQAssetCache::SetSoundManager(ZQSoundManager* newSounds)
{
    sounds = newSounds;
}

ZQAssetCache* ZQAssetCache::GetSingleton()
{
    return singleton;
}

void ZQAssetCache::SetSingleton(ZQAssetCache* cache)
{
    singleton = cache;
}

size_t ZQAssetCache::GetImageCount() const
{
    std::lock_guard lock(mutex);
    return images.size();
}

size_t ZQAssetCache::GetImageListCount() const
{
    std::lock_guard lock(mutex);
    return imageLists.size();
}

size_t ZQAssetCache::GetSoundCount() const
{
    std::lock_guard lock(mutex);
    return soundEntries.size();
}

// ---------------------------------------------------------------- loading

bool ZQAssetCache::LoadImage(ZQScreen2D* target, const std::string& name, int flags, LoadedImage* out,
                             bool* opened)
{
    OpenedFile file(name);
    *opened = file.get() != nullptr;
    if (!*opened)
        return false;
    try {
        ZQRawImage raw;
        int32_t handle = -1;
        if (!raw.ReadBmp(file.get(), flags) || !target->CreateImage(&raw, &handle, flags))
            return false;
        *out = {handle, raw.Width(), raw.Height()};
        return true;
    } catch (...) {
        Log("An exception occured attempting to load image: " + name + "\n");
        return false;
    }
}

bool ZQAssetCache::LoadList(ZQScreen2D* target, const std::string& name, int flags, ZQImageListEntry* out,
                            bool* opened)
{
    OpenedFile file(name);
    *opened = file.get() != nullptr;
    if (!*opened)
        return false;
    ZQImageListEntry& list = *out;
    try {
        std::vector<ZQRawImage> raw;
        if (ReadImstFile(file.get(), &raw, flags) != ZQImst_Ok || raw.empty())
            return false;
        list.handles.reserve(raw.size());
        list.widths.reserve(raw.size());
        list.heights.reserve(raw.size());
        list.names.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            int32_t handle = -1;
            const bool converted = target->CreateImage(&raw[i], &handle, flags);
            // Without image 0 there is no list.
            if (!converted && i == 0)
                return false;
            list.handles.push_back(converted ? handle : -1);
            list.widths.push_back(converted ? raw[i].Width() : 0);
            list.heights.push_back(converted ? raw[i].Height() : 0);
            list.names.push_back(converted ? raw[i].Name() : std::string());
            // The decoded pixels are not needed once converted.
            raw[i].Free();
        }
        list.count = list.capacity = int32_t(raw.size());
        list.firstHandle = list.handles[0];
        list.flags = flags;
        return true;
    } catch (...) {
        // Whatever was converted before the failure would otherwise stay in
        // the screen's store with no holder.
        FreeHandles(target, list.handles, int32_t(list.handles.size()));
        Log("An exception occured attempting to load image list: " + name + "\n");
        return false;
    }
}

void ZQAssetCache::ReloadImage(ZQScreen2D* target, ZQImageEntry* entry, const std::string& name, int flags)
{
    LoadedImage loaded;
    bool opened = false;
    if (!LoadImage(target, name, flags, &loaded, &opened)) {
        if (!opened)
            Log("Unable to Find Image " + name);
        return;
    }
    int32_t unused = -1;
    {
        std::lock_guard lock(mutex);
        // Another thread may have reloaded it while this one read the file.
        if (target->IsImageValid(entry->handle)) {
            unused = loaded.handle;
        } else {
            entry->handle = loaded.handle;
            entry->width = loaded.width;
            entry->height = loaded.height;
            entry->flags = flags;
        }
    }
    if (unused >= 0)
        target->FreeImage(unused);
}

void ZQAssetCache::ReloadList(ZQScreen2D* target, ZQImageListEntry* entry, const std::string& name, int flags)
{
    ZQImageListEntry fresh;
    bool opened = false;
    if (!LoadList(target, name, flags, &fresh, &opened)) {
        if (!opened)
            Log("Unable to Find Image " + name);
        return;
    }
    bool installed = false;
    {
        std::lock_guard lock(mutex);
        if (!target->IsImageValid(entry->firstHandle)) {
            // The old handles went with the display; there is nothing to free.
            entry->count = fresh.count;
            entry->capacity = fresh.capacity;
            entry->firstHandle = fresh.firstHandle;
            entry->handles = std::move(fresh.handles);
            entry->widths = std::move(fresh.widths);
            entry->heights = std::move(fresh.heights);
            entry->names = std::move(fresh.names);
            entry->flags = flags;
            installed = true;
        }
    }
    if (!installed)
        FreeHandles(target, fresh.handles, fresh.count);
}

// ---------------------------------------------------------------- opening

ZQImageEntry* ZQAssetCache::OpenImage(const std::string& name, int flags)
{
    ZQScreen2D* target = screen;
    if (target == nullptr || name.empty())
        return nullptr;
    const std::string key = ImageKey(name, flags);

    ZQImageEntry* stale = nullptr;
    {
        std::lock_guard lock(mutex);
        auto it = images.find(key);
        if (it != images.end()) {
            // Counted before the lock is let go, so the entry outlives a
            // reload even when every other holder releases it meanwhile.
            ZQImageEntry* entry = it->second.get();
            ++entry->refCount;
            if (target->IsImageValid(entry->handle))
                return entry;
            stale = entry;
        }
    }
    if (stale) {
        ReloadImage(target, stale, name, flags);
        return stale;
    }

    LoadedImage loaded;
    bool opened = false;
    if (!LoadImage(target, name, flags, &loaded, &opened)) {
        if (!opened)
            Log("Unable to open image: " + name + "\n");
        return nullptr;
    }
    auto fresh = std::make_unique<ZQImageEntry>(
        ZQImageEntry{key, 1, loaded.handle, loaded.width, loaded.height, flags});
    ZQImageEntry* result = InsertOrShare(mutex, images, fresh);
    if (fresh)
        target->FreeImage(loaded.handle);
    return result;
}

ZQImageListEntry* ZQAssetCache::OpenImageList(const std::string& name, int flags)
{
    ZQScreen2D* target = screen;
    if (target == nullptr || name.empty())
        return nullptr;
    const std::string key = ImageListKey(name, flags);

    ZQImageListEntry* stale = nullptr;
    {
        std::lock_guard lock(mutex);
        auto it = imageLists.find(key);
        if (it != imageLists.end()) {
            ZQImageListEntry* entry = it->second.get();
            ++entry->refCount;
            if (target->IsImageValid(entry->firstHandle))
                return entry;
            stale = entry;
        }
    }
    if (stale) {
        ReloadList(target, stale, name, flags);
        return stale;
    }

    auto fresh = std::make_unique<ZQImageListEntry>();
    bool opened = false;
    if (!LoadList(target, name, flags, fresh.get(), &opened)) {
        if (!opened)
            Log("Unable to open image list: " + name + "\n");
        return nullptr;
    }
    fresh->key = key;
    fresh->refCount = 1;

    ZQImageListEntry* result = InsertOrShare(mutex, imageLists, fresh);
    if (fresh)
        FreeHandles(target, fresh->handles, fresh->count);
    return result;
}

ZQSoundEntry* ZQAssetCache::OpenSound(const std::string& name)
{
    ZQSoundManager* target = sounds;
    if (target == nullptr)
        return nullptr;
    const std::string key = SoundKey(name);
    {
        std::lock_guard lock(mutex);
        auto it = soundEntries.find(key);
        if (it != soundEntries.end()) {
            ++it->second->refCount;
            return it->second.get();
        }
    }
    if (name.empty())
        return nullptr;

    OpenedFile file(name);
    if (file.get() == nullptr) {
        Log("Unable to open sound: " + name + "\n");
        return nullptr;
    }
    int32_t soundId = -1;
    try {
        if (!target->LoadSound(file.get(), &soundId))
            return nullptr;
    } catch (...) {
        Log("Exception occured while opening sound: " + name + "\n");
        return nullptr;
    }

    auto fresh = std::make_unique<ZQSoundEntry>(ZQSoundEntry{key, 1, soundId});
    ZQSoundEntry* result = InsertOrShare(mutex, soundEntries, fresh);
    if (fresh)
        target->UnloadSound(soundId);
    return result;
}

// ---------------------------------------------------------------- releasing

void ZQAssetCache::ReleaseImage(ZQImageEntry* entry)
{
    const std::unique_ptr<ZQImageEntry> gone = Unreference(mutex, images, entry);
    ZQScreen2D* target = screen;
    if (gone && target)
        target->FreeImage(gone->handle);
}

void ZQAssetCache::ReleaseImageList(ZQImageListEntry* entry)
{
    const std::unique_ptr<ZQImageListEntry> gone = Unreference(mutex, imageLists, entry);
    ZQScreen2D* target = screen;
    if (gone && target)
        FreeHandles(target, gone->handles, gone->count);
}

void ZQAssetCache::ReleaseSound(ZQSoundEntry* entry)
{
    const std::unique_ptr<ZQSoundEntry> gone = Unreference(mutex, soundEntries, entry);
    ZQSoundManager* target = sounds;
    if (gone && target)
        target->UnloadSound(gone->soundId);
}
