#pragma once
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/ZQSingleton.h"

class ZQImageSurface;
class ZQRawImage;
class ZQScreen2D;
class ZQSoundManager;

// One cached image: a handle of the screen's image store.
struct ZQImageEntry {
    std::string key;
    int32_t refCount = 0;
    int32_t handle = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t flags = 0;  // the load flags it was decoded with
};

// One cached image list, also usable on its own as a growable list of screen
// images. The arrays hold capacity entries, of which the first count are
// images; one whose conversion failed has handle -1 and size 0 x 0.
struct ZQImageListEntry {
    // Both convert or register through the screen and append; the index of
    // the new image, or -1 (nothing appended) when the screen refuses it.
    int32_t AddRawImage(ZQScreen2D* screen, const ZQRawImage& image);
    // The screen's image store takes the surface, also when this fails.
    int32_t AddImage(ZQScreen2D* screen, std::unique_ptr<ZQImageSurface> surface);

    std::string key;
    int32_t refCount = 0;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t firstHandle = -1;  // image 0's handle, which tells a lost list
    std::vector<int32_t> handles;
    std::vector<int32_t> widths;
    std::vector<int32_t> heights;
    std::vector<std::string> names;
    int32_t flags = 0;

private:
    int32_t Append(int32_t handle, int32_t width, int32_t height, const std::string& name);
};

// One cached sound: an id of the sound manager.
struct ZQSoundEntry {
    std::string key;
    int32_t refCount = 0;
    int32_t soundId = -1;
};

// The reference-counted cache through which entity types, scenes and GUI
// elements get their images, image lists and sounds by file name. A file is
// loaded once per key and shared; the screen image or sound is freed when the
// last holder releases it. Files are opened through the calling thread's file
// system.
//
// Keys are the upper-cased name, and for images the load flags that change
// the decoded pixels: "_H" mirror, "_V" flip, "_HB" half-bright, and for
// image lists "_D" dither as well. A single image asked for with and without
// dithering is one entry: the first request's conversion wins.
//
// An entry's fields never change while it is handed out, so holders read
// them without the lock. When the screen has lost an entry's images (the
// display was destroyed), the next Open loads a new entry and files it in
// the old one's place; the old one is retired, untouched, and freed when its
// last holder releases it. Holders of the lost entry get the new one by
// opening again.
//
// The loader threads use the cache while the main thread draws. One mutex
// guards the maps and the entries' fields, held for lookups and updates
// only: files are read and converted outside it, so a load on one thread
// never stalls another.
class ZQAssetCache {
public:
    ZQAssetCache() = default;
    ~ZQAssetCache();
    ZQAssetCache(const ZQAssetCache&) = delete;
    ZQAssetCache& operator=(const ZQAssetCache&) = delete;

    // The screen and sound manager the cache loads into; without them every
    // Open of that kind gives null. Set before the first Open.
    void SetScreen(ZQScreen2D* screen);
    void SetSoundManager(ZQSoundManager* sounds);

    // Each non-null result counts one reference, given back with the
    // matching Release. Missing files are logged; files that do not decode
    // give null silently.
    ZQImageEntry* OpenImage(const std::string& name, int flags);
    ZQImageListEntry* OpenImageList(const std::string& name, int flags);
    ZQSoundEntry* OpenSound(const std::string& name);

    // Null and entries the cache does not hold are ignored.
    void ReleaseImage(ZQImageEntry* entry);
    void ReleaseImageList(ZQImageListEntry* entry);
    void ReleaseSound(ZQSoundEntry* entry);

    size_t GetImageCount() const;
    size_t GetImageListCount() const;
    size_t GetSoundCount() const;

    // The process-wide cache, published by the application main.
    static ZQAssetCache* GetSingleton() { return ZQSingleton<ZQAssetCache>::Get(); }

    static std::string ImageKey(const std::string& name, int flags);
    static std::string ImageListKey(const std::string& name, int flags);
    static std::string SoundKey(const std::string& name);

    // Entries that lost their images and were replaced, but still have holders.
    size_t GetRetiredCount() const;

private:
    // The entries of one kind: those filed under their keys, and those
    // replaced while still held.
    template <typename Entry>
    struct Shelf {
        std::map<std::string, std::unique_ptr<Entry>> filed;
        std::vector<std::unique_ptr<Entry>> retired;
    };
    template <typename Entry>
    struct Kind;

    // The one life cycle of every kind: look up, check, load outside the
    // lock, file (or share what another thread filed meanwhile).
    template <typename Entry>
    Entry* Open(Shelf<Entry>& shelf, const Kind<Entry>& kind, const std::string& key, const std::string& name);
    // Drops one reference; the entry comes back, off its shelf, only when it
    // was the last one, so its resource is freed without the lock.
    template <typename Entry>
    std::unique_ptr<Entry> Unreference(Shelf<Entry>& shelf, Entry* entry);

    // Read and convert outside the lock; null when the file did not open
    // (told by *opened) or did not decode or convert.
    std::unique_ptr<ZQImageEntry> LoadImage(ZQScreen2D* screen, const std::string& name, int flags, bool* opened);
    std::unique_ptr<ZQImageListEntry> LoadList(ZQScreen2D* screen, const std::string& name, int flags,
                                               bool* opened);
    std::unique_ptr<ZQSoundEntry> LoadSound(ZQSoundManager* sounds, const std::string& name, bool* opened);

    mutable std::mutex mutex;
    std::atomic<ZQScreen2D*> screen{nullptr};
    std::atomic<ZQSoundManager*> sounds{nullptr};
    Shelf<ZQImageEntry> images;
    Shelf<ZQImageListEntry> imageLists;
    Shelf<ZQSoundEntry> soundEntries;
};
