#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQGuid.h"

class ZQRawImage;
class ZQScreen2D;
struct ContentTransferItem;
struct ZQImageListEntry;
struct ZQSurfaceDesc;

// One logo: its id, whether this user imported it and whether the user's
// logo files keep it, and its two images in the logo image set (-1 none).
struct LogoEntry {
    ZQGuid id;
    uint8_t custom = 0;
    uint8_t saved = 0;
    int32_t smallImage = -1;
    int32_t largeImage = -1;
    // When it was last downloaded or drawn (the list's own count): the
    // downloads kept are the latest used.
    mutable uint64_t lastUse = 0;
    bool HasImage() const { return smallImage >= 0 || largeImage >= 0; }
};

// The game's logos in load order (the game's own files first, then the
// user's) with the screen images they use, their files, and the blob a logo
// travels in between players.
class KLVLogoList {
public:
    // Images of at most this width are small, wider than kLargeAbove large;
    // those between are not used.
    static constexpr int32_t kSmallMax = 64;
    static constexpr int32_t kLargeAbove = 127;
    static constexpr int32_t kBlobSide = 64;
    static constexpr int32_t kBlobBytes = 8197;
    static constexpr int32_t kContentBytes = 8201;
    static constexpr uint16_t kLogoKind = 1;
    // Downloaded logos kept in memory and in the online cache at most: the
    // latest downloaded or drawn, so that a logo on show stays.
    static constexpr size_t kMaxCachedLogos = 256;
    static constexpr const char* kFolder = "Logos";
    static constexpr const char* kCustomFile = "Custom.sig";
    static constexpr const char* kCacheFile = "OnlineCache.sig";

    KLVLogoList();
    ~KLVLogoList();
    KLVLogoList(const KLVLogoList&) = delete;
    KLVLogoList& operator=(const KLVLogoList&) = delete;

    // The screen the images live on; Clear first when it changes.
    void SetScreen(ZQScreen2D* display) { screen = display; }
    ZQScreen2D* Screen() const { return screen; }
    // Frees every image and entry and starts an empty image set.
    void Clear();

    // One logo file's images: each fills a slot of a listed entry of its id,
    // or makes a new entry.
    void AddFileImages(const std::vector<ZQRawImage>& images);
    // The logo file of the saved entries with this custom flag: every image,
    // large first; empty when there is none or the screen is missing.
    std::vector<uint8_t> EncodeFile(bool custom) const;

    // Both images into the set and a new custom (or not) saved entry under a
    // fresh id; false when no image could be added.
    bool AddLogo(const ZQRawImage* large, const ZQRawImage* small, bool custom, ZQGuid* outId);
    // Takes the entry with this id off the list and frees its images;
    // false when none is listed.
    bool Remove(const ZQGuid& id);
    LogoEntry* Find(const ZQGuid& id);
    const LogoEntry* Find(const ZQGuid& id) const;
    bool HasImage(const ZQGuid& id) const
    {
        const LogoEntry* entry = Find(id);
        return entry && entry->HasImage();
    }
    // The screen handle of the entry's preferred size, else its other size;
    // the fallback logo's for a missing or empty entry; -1 when none fits.
    int32_t GetImage(const ZQGuid& id, bool preferLarge) const;
    // Custom entries with an image; with built-ins, the two selectable
    // built-in logos too.
    int32_t Count(bool includeBuiltIns) const;
    // Scaled to w × h at (x, y); the small image below 128 pixels' width.
    // Logos are shown in round frames: an image with something outside its
    // inscribed circle (an imported square picture) is drawn cut to it.
    bool Draw(const ZQGuid& id, int32_t x, int32_t y, int32_t w, int32_t h) const;

    // The blob of a 64 × 64 image, or of a 128 × 128 one halved (every
    // second pixel of every second row); empty for other sizes.
    static std::vector<uint8_t> EncodeBlob(const ZQSurfaceDesc& image, int32_t bitsPerPixel);
    // A whole blob of a 64 × 64 image at depth 15 or 16; false otherwise.
    static bool DecodeBlob(const uint8_t* data, size_t size, ZQRawImage* out);
    // The name a logo file gives an image.
    static std::string ImageName(const LogoEntry& entry);

    // The content-transfer callbacks (user: the list).
    static bool OnUploadRequest(ContentTransferItem* item, void* list);
    static bool OnDownloadEvent(ContentTransferItem* item, void* list);
    // Where the transfer tells the player what happens; the log by default.
    std::function<void(const std::string&)> postStatus;
    // A downloaded logo was listed: the room's lists show it.
    std::function<void()> onDownloaded;

    std::vector<LogoEntry> entries;

private:
    int32_t AddImage(const ZQRawImage& image);
    int32_t Handle(int32_t index) const;
    void Post(const std::string& line) const;
    // 15 for a 5-5-5 screen, else 16.
    int32_t ScreenDepth() const;
    // Past kMaxCachedLogos downloads, the least recently used go.
    void ForgetOldestDownloads();

    // The entry is used now.
    void Touch(const LogoEntry& entry) const { entry.lastUse = ++uses; }

    // The drawn copy of an image cut to its circle, by the image's index; only
    // images that the cut changes have one. The originals stay whole for the
    // logo files and the transfer.
    int32_t RoundHandle(int32_t index) const;
    void FreeRoundCopy(int32_t index);

    ZQScreen2D* screen = nullptr;
    std::unique_ptr<ZQImageListEntry> images;
    mutable uint64_t uses = 0;
    std::map<int32_t, int32_t> roundCopies;
};

// The image with every pixel whose centre lies outside the ellipse inscribed
// in it set to the key (0); false, and out untouched, when no such pixel is
// set already or the image is not of two bytes a pixel.
bool CutToInscribedCircle(const ZQRawImage& image, ZQRawImage* out);
