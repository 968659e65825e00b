/*
 * Loads images, image lists and sounds on request and shares them between holders through one
 * generic life cycle. Each public Open builds a Kind, the callbacks that check, load and discard
 * its type, and passes it with the computed key to the private Open, which does the lookup, the
 * counting and the filing. Each Release takes the entry off its shelf through Unreference under
 * the mutex and frees the resource afterwards, without it. The screen and sound manager are
 * borrowed pointers, and they must be set before anything can be loaded.
 */
#include "engine/resources/ZQAssetCache.h"

#include "engine/core/ZQLog.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/sound/ZQSoundManager.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQImageList.h"

#include <algorithm>
#include <utility>

namespace {

// Keys compare as bytes, so the case folding must not depend on the locale.
std::string UpperCased(const std::string& name)
{
    // Only the bytes a to z change, so "Tree.bmp" and "TREE.BMP" share a key while accented
    // letters stay as they were.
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
        // A non-null file implies a non-null system, so system needs no test of its own.
        if (file)
            system->CloseFile(file);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    ZQFile* get() const { return file; }

private:
    // Must stay declared before file: members are initialised in declaration order, and file's
    // initialiser reads system.
    ZQFileSystem* system;
    ZQFile* file;
};

// Skips the -1 of images that were never converted. The count is passed separately because a grown
// list has spare slots behind its images; it must not exceed handles.size().
void FreeHandles(ZQScreen2D* screen, const std::vector<int32_t>& handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (handles[size_t(i)] >= 0)
            screen->FreeImage(handles[size_t(i)]);
    }
}

} // namespace

// What the private Open needs to know about one type of entry. The callbacks may capture the
// caller's locals by reference, since Open uses them only until it returns.
template <typename Entry>
struct ZQAssetCache::Kind {
    // Whether the screen still has what the entry names.
    std::function<bool(const Entry&)> isLive;
    // Sets *opened even when it returns null, which lets Open log a missing file but stay silent
    // about one that does not decode.
    std::function<std::unique_ptr<Entry>(bool* opened)> load;
    // Frees a loaded entry's resource that nobody will hold.
    std::function<void(const Entry&)> discard;
    std::string missing;     // + name + line end, for a file not found
    std::string lostMissing; // + name, for the file of a lost entry not found
};

// ---------------------------------------------------------------- list entry

int32_t ZQImageListEntry::Append(int32_t handle, int32_t width, int32_t height, const std::string& name)
{
    // The four arrays grow together, so one index is valid in all of them. A list loaded with 3
    // images has capacity 3; the next append raises it to 13 and returns index 3.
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
    // Size and name are copied out first: after release() the surface belongs to the screen's
    // store and may no longer be touched here.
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
    // The suffixes are added in a fixed order, so equal flags give equal keys: "tree.bmp" mirrored
    // and half-bright becomes "TREE.BMP_H_HB". A flag that adds no suffix here does not separate
    // two images.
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

size_t ZQAssetCache::GetImageCount() const
{
    std::lock_guard lock(mutex);
    return images.filed.size();
}

size_t ZQAssetCache::GetImageListCount() const
{
    std::lock_guard lock(mutex);
    return imageLists.filed.size();
}

size_t ZQAssetCache::GetSoundCount() const
{
    std::lock_guard lock(mutex);
    return soundEntries.filed.size();
}

size_t ZQAssetCache::GetRetiredCount() const
{
    std::lock_guard lock(mutex);
    return images.retired.size() + imageLists.retired.size() + soundEntries.retired.size();
}

// ---------------------------------------------------------------- life cycle

template <typename Entry>
Entry* ZQAssetCache::Open(Shelf<Entry>& shelf, const Kind<Entry>& kind, const std::string& key,
                          const std::string& name)
{
    // Remembers, after the lock is dropped, that the key had an entry whose images are gone. This
    // selects the log text and the fallback when reloading fails.
    bool lost = false;
    {
        std::lock_guard lock(mutex);
        auto it = shelf.filed.find(key);
        if (it != shelf.filed.end()) {
            // Runs with the mutex held, so the check must not call back into the cache: std::mutex
            // is not recursive.
            if (kind.isLive(*it->second)) {
                ++it->second->refCount;
                return it->second.get();
            }
            lost = true;
        }
    }

    bool opened = false;
    // No lock is held here, so two threads may load the same key at once. The second to reach the
    // filing step below finds the first one's entry and discards its own.
    std::unique_ptr<Entry> fresh = kind.load(&opened);
    if (fresh && !kind.isLive(*fresh)) {
        // The display was destroyed while this thread converted; filing the
        // entry would hand out a dead handle. Once more is enough: a display
        // destroyed again right away is caught by the next Open's check.
        kind.discard(*fresh);
        fresh = kind.load(&opened);
    }
    if (!fresh) {
        if (!opened)
            Log(lost ? kind.lostMissing + name : kind.missing + name + "\n");
        if (!lost)
            return nullptr;
        // A lost entry that cannot be reloaded is still handed out; drawing
        // it does nothing.
        std::lock_guard lock(mutex);
        // Looked up again because the mutex was free during the load: the last holder may have
        // released the entry, or another thread may have replaced it.
        auto it = shelf.filed.find(key);
        if (it == shelf.filed.end())
            return nullptr;
        ++it->second->refCount;
        return it->second.get();
    }
    // The entry is still private to this thread, so it can be filled in without the lock. The key
    // must be set before filing, as Unreference finds the entry by it.
    fresh->key = key;
    fresh->refCount = 1;

    // Declared outside the locked block so that a duplicate outlives it and its resource is
    // discarded after the mutex is released.
    std::unique_ptr<Entry> unused;
    Entry* result = nullptr;
    {
        std::lock_guard lock(mutex);
        // Inserts an empty slot or finds the existing one in a single lookup. A new slot holds
        // null until it is filled below, so inserted has to be tested before the entry is
        // dereferenced.
        auto [it, inserted] = shelf.filed.try_emplace(key);
        if (!inserted && kind.isLive(*it->second)) {
            // Another thread loaded the same key first: share its entry.
            ++it->second->refCount;
            unused = std::move(fresh);
        } else {
            // A lost entry's holders keep it, unchanged, until they let go.
            if (!inserted)
                shelf.retired.push_back(std::move(it->second));
            // Moving the old unique_ptr to the retired list did not move the entry itself, so
            // pointers already handed out stay valid.
            it->second = std::move(fresh);
        }
        result = it->second.get();
    }
    if (unused)
        kind.discard(*unused);
    return result;
}

// Searches the filed entries by key, then the retired ones by address. Null means that nothing is
// to be freed: other holders remain, or the entry is not held here.
template <typename Entry>
std::unique_ptr<Entry> ZQAssetCache::Unreference(Shelf<Entry>& shelf, Entry* entry)
{
    if (entry == nullptr)
        return nullptr;
    std::lock_guard lock(mutex);
    auto it = shelf.filed.find(entry->key);
    // The key alone is not enough. If lost entry A was replaced by B under the same key, releasing
    // A finds B here; the address differs, so B's count is left alone and A is looked for among
    // the retired.
    if (it != shelf.filed.end() && it->second.get() == entry) {
        if (--entry->refCount > 0)
            return nullptr;
        // Taken out of the map first, because erase would destroy the entry the caller still needs
        // for its handle or id.
        std::unique_ptr<Entry> gone = std::move(it->second);
        shelf.filed.erase(it);
        return gone;
    }
    auto old = std::find_if(shelf.retired.begin(), shelf.retired.end(),
                            [entry](const std::unique_ptr<Entry>& held) { return held.get() == entry; });
    // The order matters: the count is lowered only once the entry has been found.
    if (old == shelf.retired.end() || --entry->refCount > 0)
        return nullptr;
    std::unique_ptr<Entry> gone = std::move(*old);
    shelf.retired.erase(old);
    return gone;
}

// ---------------------------------------------------------------- loading

std::unique_ptr<ZQImageEntry> ZQAssetCache::LoadImage(ZQScreen2D* target, const std::string& name, int flags,
                                                      bool* opened)
{
    OpenedFile file(name);
    *opened = file.get() != nullptr;
    if (!*opened)
        return nullptr;
    // An exception becomes null with *opened already true, so Open does not report the file as
    // missing as well.
    try {
        ZQRawImage raw;
        int32_t handle = -1;
        if (!raw.ReadBmp(file.get(), flags) || !target->CreateImage(&raw, &handle, flags))
            return nullptr;
        // The empty key and zero count are placeholders that Open fills in before filing.
        return std::make_unique<ZQImageEntry>(ZQImageEntry{"", 0, handle, raw.Width(), raw.Height(), flags});
    } catch (...) {
        Log("An exception occured attempting to load image: " + name + "\n");
        return nullptr;
    }
}

std::unique_ptr<ZQImageListEntry> ZQAssetCache::LoadList(ZQScreen2D* target, const std::string& name, int flags,
                                                          bool* opened)
{
    OpenedFile file(name);
    *opened = file.get() != nullptr;
    if (!*opened)
        return nullptr;
    // Created outside the try block so the catch can still reach the handles converted so far.
    auto out = std::make_unique<ZQImageListEntry>();
    ZQImageListEntry& list = *out;
    try {
        std::vector<ZQRawImage> raw;
        if (ReadImstFile(file.get(), &raw, flags) != ZQImst_Ok || raw.empty())
            return nullptr;
        // Reserving up front means the push_backs below do not reallocate, so none can throw
        // between creating a screen image and recording its handle.
        list.handles.reserve(raw.size());
        list.widths.reserve(raw.size());
        list.heights.reserve(raw.size());
        list.names.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            int32_t handle = -1;
            const bool converted = target->CreateImage(&raw[i], &handle, flags);
            // Without image 0 there is no list.
            if (!converted && i == 0)
                return nullptr;
            // A failed image keeps its place so that later indices still match the file: if the
            // second of three fails, the handles are h0, -1, h2.
            list.handles.push_back(converted ? handle : -1);
            list.widths.push_back(converted ? raw[i].Width() : 0);
            list.heights.push_back(converted ? raw[i].Height() : 0);
            list.names.push_back(converted ? raw[i].Name() : std::string());
            // The decoded pixels are not needed once converted.
            raw[i].Free();
        }
        // Count is 0 until this point, which is why the catch below goes by handles.size()
        // instead.
        list.count = list.capacity = int32_t(raw.size());
        list.firstHandle = list.handles[0];
        list.flags = flags;
        return out;
    } catch (...) {
        // Whatever was converted before the failure would otherwise stay in
        // the screen's store with no holder.
        FreeHandles(target, list.handles, int32_t(list.handles.size()));
        Log("An exception occured attempting to load image list: " + name + "\n");
        return nullptr;
    }
}

std::unique_ptr<ZQSoundEntry> ZQAssetCache::LoadSound(ZQSoundManager* target, const std::string& name, bool* opened)
{
    OpenedFile file(name);
    *opened = file.get() != nullptr;
    if (!*opened)
        return nullptr;
    int32_t soundId = -1;
    try {
        if (!target->LoadSound(file.get(), &soundId))
            return nullptr;
    } catch (...) {
        Log("Exception occured while opening sound: " + name + "\n");
        return nullptr;
    }
    return std::make_unique<ZQSoundEntry>(ZQSoundEntry{"", 0, soundId});
}

// ---------------------------------------------------------------- opening

ZQImageEntry* ZQAssetCache::OpenImage(const std::string& name, int flags)
{
    // Read once, so that checking, loading and discarding all use the same screen even if
    // SetScreen is called meanwhile.
    ZQScreen2D* target = screen;
    if (target == nullptr || name.empty())
        return nullptr;
    const Kind<ZQImageEntry> kind{
        [target](const ZQImageEntry& entry) { return target->IsImageValid(entry.handle); },
        [&](bool* opened) { return LoadImage(target, name, flags, opened); },
        [target](const ZQImageEntry& entry) { target->FreeImage(entry.handle); },
        "Unable to open image: ", "Unable to Find Image "};
    return Open(images, kind, ImageKey(name, flags), name);
}

ZQImageListEntry* ZQAssetCache::OpenImageList(const std::string& name, int flags)
{
    ZQScreen2D* target = screen;
    if (target == nullptr || name.empty())
        return nullptr;
    // Image 0 answers for the whole list, which works because LoadList gives no list without it.
    // Discarding, however, has to free every image.
    const Kind<ZQImageListEntry> kind{
        [target](const ZQImageListEntry& entry) { return target->IsImageValid(entry.firstHandle); },
        [&](bool* opened) { return LoadList(target, name, flags, opened); },
        [target](const ZQImageListEntry& entry) { FreeHandles(target, entry.handles, entry.count); },
        "Unable to open image list: ", "Unable to Find Image "};
    return Open(imageLists, kind, ImageListKey(name, flags), name);
}

ZQSoundEntry* ZQAssetCache::OpenSound(const std::string& name)
{
    ZQSoundManager* target = sounds;
    if (target == nullptr || name.empty())
        return nullptr;
    // Sounds are never lost: the sound manager keeps them for the whole run.
    const Kind<ZQSoundEntry> kind{
        [](const ZQSoundEntry&) { return true; },
        [&](bool* opened) { return LoadSound(target, name, opened); },
        [target](const ZQSoundEntry& entry) { target->UnloadSound(entry.soundId); },
        "Unable to open sound: ", ""};
    return Open(soundEntries, kind, SoundKey(name), name);
}

// ---------------------------------------------------------------- releasing

void ZQAssetCache::ReleaseImage(ZQImageEntry* entry)
{
    // Once this returns an entry, its key is no longer filed, so a concurrent Open loads afresh
    // instead of picking up a handle about to be freed.
    const std::unique_ptr<ZQImageEntry> gone = Unreference(images, entry);
    ZQScreen2D* target = screen;
    if (gone && target)
        target->FreeImage(gone->handle);
}

void ZQAssetCache::ReleaseImageList(ZQImageListEntry* entry)
{
    const std::unique_ptr<ZQImageListEntry> gone = Unreference(imageLists, entry);
    ZQScreen2D* target = screen;
    // Uses count, not the array size, since slots past count hold no image.
    if (gone && target)
        FreeHandles(target, gone->handles, gone->count);
}

void ZQAssetCache::ReleaseSound(ZQSoundEntry* entry)
{
    const std::unique_ptr<ZQSoundEntry> gone = Unreference(soundEntries, entry);
    ZQSoundManager* target = sounds;
    if (gone && target)
        target->UnloadSound(gone->soundId);
}
