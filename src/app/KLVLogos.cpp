/*
 * Keeps the players' logos, each an id with two flags and up to two images, and moves them between
 * files, the screen and other machines. Entries hold indices into an image set rather than screen
 * handles; Handle resolves an index, and the round copies used for drawing are keyed by the same
 * index. AddFileImages and EncodeFile read and write the file form, DecodeBlob and EncodeBlob the
 * fixed-size form used in transfers. Removing a logo leaves its slot in the set empty, so the
 * indices held by other entries stay valid.
 */
#include "app/KLVLogos.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "app/KLVPlayer.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "engine/resources/ZQAssetCache.h"
#include "net/ZQContentTransfer.h"

namespace {

// PutU32 writes the low byte first, so this reaches the file as the bytes 49 53 4D 54.
constexpr uint32_t kImstMagic = 0x54534D49;  // "IMST"
constexpr uint32_t kImstVersion = 2;
// 2 flags + 1 dash + 36 characters of id text. EncodeFile writes this number ahead of the name, so
// it has to match the length ImageName really produces.
constexpr size_t kNameLength = 39;  // two flags, '-', the id text

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Orders ids field by field and then by the bytes of data4. Two ids are equivalent only when all
// four parts match, as a map key needs.
struct GuidLess {
    bool operator()(const ZQGuid& a, const ZQGuid& b) const
    {
        if (std::tie(a.data1, a.data2, a.data3) != std::tie(b.data1, b.data2, b.data3))
            return std::tie(a.data1, a.data2, a.data3) < std::tie(b.data1, b.data2, b.data3);
        return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
    }
};

// Takes the low bit of the digit: '1' and '3' give 1, '2' gives 0. A name that is too short or has
// no digit there gives 0.
uint8_t FlagOf(const std::string& name, size_t at)
{
    if (at >= name.size() || name[at] < '0' || name[at] > '9')
        return 0;
    return uint8_t((name[at] - '0') & 1);
}

uint16_t PixelAt(const ZQSurfaceDesc& image, int32_t x, int32_t y)
{
    // Rows are found by pitch, which may be more than width * 2. The low byte comes first: bytes
    // 34 12 read as 0x1234.
    const uint8_t* p = image.pixels + size_t(y) * size_t(image.pitch) + size_t(x) * 2;
    return uint16_t(p[0] | p[1] << 8);
}

// The two built-in logos a player may pick, beside the custom ones.
bool IsSelectableBuiltIn(const ZQGuid& id) { return id == kNewPlayerLogoId || id == kSecondBuiltInLogoId; }

}  // namespace

// Members naming ever new logos cannot fill the host's memory: past
// kMaxCachedLogos downloads, the one least recently downloaded or drawn
// goes, never one on show.
void KLVLogoList::ForgetOldestDownloads()
{
    // Custom logos are neither counted nor dropped, however many there are.
    auto downloaded = [](const LogoEntry& entry) { return entry.saved && !entry.custom && entry.HasImage(); };
    size_t count = size_t(std::count_if(entries.begin(), entries.end(), downloaded));
    for (; count > kMaxCachedLogos; --count) {
        // The search starts over for each removal, because erasing from entries invalidates the
        // iterators. While count is above the limit at least one entry qualifies, so oldest is set
        // when it is used.
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (downloaded(*it) && (oldest == entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        Remove(oldest->id);
    }
}

KLVLogoList::KLVLogoList() : images(std::make_unique<ZQImageListEntry>()) {}

KLVLogoList::~KLVLogoList() = default;

void KLVLogoList::Post(const std::string& line) const
{
    if (postStatus)
        postStatus(line);
    else
        LogMessage("%s", line.c_str());
}

// Both formats take two bytes per pixel; the depth only tells a reader which one it has. Without a
// screen the answer is 16.
int32_t KLVLogoList::ScreenDepth() const
{
    return screen && screen->GetPixelFormat() == ZQPixelFormat::Rgb555() ? 15 : 16;
}

void KLVLogoList::Clear()
{
    // The handles live in the image set, so they are freed before the set is replaced. Slots
    // emptied by Remove hold -1 and are passed over.
    if (screen)
        for (int32_t i = 0; i < images->count; ++i)
            if (images->handles[size_t(i)] >= 0)
                screen->FreeImage(images->handles[size_t(i)]);
    // Ends because FreeRoundCopy erases the map entry it is given, with or without a screen.
    while (!roundCopies.empty())
        FreeRoundCopy(roundCopies.begin()->first);
    images = std::make_unique<ZQImageListEntry>();
    entries.clear();
}

// The result is the index in the set, negative on failure. A round copy that was not needed or
// could not be made is no error: RoundHandle then falls back to the uncut image.
int32_t KLVLogoList::AddImage(const ZQRawImage& image)
{
    const int32_t index = images->AddRawImage(screen, image);
    ZQRawImage round;
    int32_t handle = -1;
    if (index >= 0 && CutToInscribedCircle(image, &round) && screen->CreateImage(&round, &handle, 0))
        roundCopies[index] = handle;
    return index;
}

int32_t KLVLogoList::RoundHandle(int32_t index) const
{
    const auto found = roundCopies.find(index);
    return found != roundCopies.end() ? found->second : Handle(index);
}

void KLVLogoList::FreeRoundCopy(int32_t index)
{
    const auto found = roundCopies.find(index);
    if (found == roundCopies.end())
        return;
    if (screen)
        screen->FreeImage(found->second);
    roundCopies.erase(found);
}

bool CutToInscribedCircle(const ZQRawImage& image, ZQRawImage* out)
{
    // 64-bit, since the products below reach the fourth power of the side.
    const int64_t w = image.Width(), h = image.Height();
    if (!out || image.BytesPerPixel() != 2 || w <= 0 || h <= 0 || image.PixelBytes() < size_t(w * h * 2))
        return false;
    // (2x + 1 - w)^2 h^2 + (2y + 1 - h)^2 w^2 > w^2 h^2: the pixel's centre is
    // outside; in whole numbers, doubled so that centres fall on integers.
    const auto outside = [&](int64_t x, int64_t y) {
        // For a 64 x 64 image, pixel (0, 0) has dx = dy = -63 and gives 32514048 against a limit
        // of 16777216, so it is outside; pixel (32, 0) has dx = 1 and gives 16261120, so it is
        // inside.
        const int64_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
        return dx * dx * h * h + dy * dy * w * w > w * w * h * h;
    };
    // A first pass looks for a non-zero pixel outside the circle. If there is none the cut would
    // change nothing, and false spares the caller a second image.
    bool changed = false;
    for (int64_t y = 0; y < h && !changed; ++y)
        for (int64_t x = 0; x < w && !changed; ++x)
            changed = outside(x, y) && (image.Row(int32_t(y))[2 * x] | image.Row(int32_t(y))[2 * x + 1]) != 0;
    if (!changed)
        return false;
    *out = image;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (outside(x, y)) {
                out->Row(int32_t(y))[2 * x] = 0;
                out->Row(int32_t(y))[2 * x + 1] = 0;
            }
    return true;
}

int32_t KLVLogoList::Handle(int32_t index) const
{
    // An emptied slot also yields -1, so callers need only test for a negative handle.
    return index >= 0 && index < images->count ? images->handles[size_t(index)] : -1;
}

void KLVLogoList::AddFileImages(const std::vector<ZQRawImage>& decoded)
{
    // A file can hold thousands of logos: they are matched to the listed
    // entries through an index, not a walk of the list per image.
    std::map<ZQGuid, size_t, GuidLess> listed;
    // emplace keeps the first of two equal ids, the same entry Find would return.
    for (size_t i = 0; i < entries.size(); ++i)
        listed.emplace(entries[i].id, i);
    for (const ZQRawImage& image : decoded) {
        const std::string& name = image.Name();
        ZQGuid id;
        // The id text starts after the two flags and the dash.
        if (name.size() >= 4)
            TextToGuid(name.substr(3), &id);
        const bool large = image.Width() > kLargeAbove;
        const bool small = image.Width() <= kSmallMax;
        // Widths above kSmallMax but not above kLargeAbove belong to neither size and are skipped.
        if (!large && !small)
            continue;
        if (const auto found = listed.find(id); found != listed.end()) {
            LogoEntry* entry = &entries[found->second];
            // The second image of a listed logo: the size it lacks.
            int32_t* slot = nullptr;
            if (large && entry->smallImage >= 0 && entry->largeImage < 0)
                slot = &entry->largeImage;
            else if (small && entry->largeImage >= 0 && entry->smallImage < 0)
                slot = &entry->smallImage;
            // A size the entry already has is left alone, so the first image read wins. If
            // AddImage fails the slot stays negative, and a later image may still fill it.
            if (slot)
                *slot = AddImage(image);
            continue;
        }
        LogoEntry entry;
        entry.id = id;
        // The flags come from the first image of an id; those in the name of its second image are
        // ignored.
        entry.custom = FlagOf(name, 0);
        entry.saved = FlagOf(name, 1);
        const int32_t index = AddImage(image);
        // An image that cannot be added lists nothing, so a later image with the same id can still
        // start the entry.
        if (index < 0)
            continue;
        (large ? entry.largeImage : entry.smallImage) = index;
        // entries.size() is taken before the push_back and is therefore the new entry's index.
        listed.emplace(id, entries.size());
        entries.push_back(entry);
    }
}

// A custom, saved logo is named "11-" and its id, a downloaded one "01-" and its id. AddFileImages
// relies on these positions.
std::string KLVLogoList::ImageName(const LogoEntry& entry)
{
    std::string name;
    name += entry.custom ? '1' : '0';
    name += entry.saved ? '1' : '0';
    name += '-';
    name += GuidToText(entry.id);
    return name;
}

std::vector<uint8_t> KLVLogoList::EncodeFile(bool custom) const
{
    std::vector<const LogoEntry*> chosen;
    for (const LogoEntry& entry : entries)
        if (entry.saved && bool(entry.custom) == custom && entry.HasImage())
            chosen.push_back(&entry);
    // The cache keeps the newest downloads only.
    if (!custom && chosen.size() > kMaxCachedLogos)
        chosen.erase(chosen.begin(), chosen.end() - ptrdiff_t(kMaxCachedLogos));
    if (!screen || chosen.empty())
        return {};
    const int32_t depth = ScreenDepth();
    std::vector<uint8_t> out;
    PutU32(out, kImstMagic);
    PutU32(out, kImstVersion);
    PutU32(out, 0);  // the count, patched below
    PutU32(out, 0);  // no fill colours
    uint32_t count = 0;
    for (const LogoEntry* entry : chosen) {
        const std::string name = ImageName(*entry);
        // Both sizes are written under the same name, which is how the reader joins them into one
        // entry again.
        for (int32_t index : {entry->largeImage, entry->smallImage}) {
            const int32_t handle = Handle(index);
            ZQSurfaceDesc desc;
            if (handle < 0 || !screen->LockImage(handle, &desc))
                continue;
            if (desc.bytesPerPixel == 2 && desc.width > 0 && desc.height > 0) {
                PutU32(out, uint32_t(kNameLength));
                out.insert(out.end(), name.begin(), name.end());
                PutU32(out, uint32_t(depth));
                PutU32(out, uint32_t(desc.width));
                PutU32(out, uint32_t(desc.height));
                out.insert(out.end(), 8, 0);
                for (int32_t y = 0; y < desc.height; ++y) {
                    // Only the pixels of a row are copied, not the padding up to the pitch: 128
                    // bytes for a width of 64.
                    const uint8_t* row = desc.pixels + size_t(y) * size_t(desc.pitch);
                    out.insert(out.end(), row, row + size_t(desc.width) * 2);
                }
                ++count;
            }
            // Also reached for an image whose format was refused above, so each successful lock is
            // undone.
            screen->UnlockImage(handle);
        }
    }
    if (count == 0)
        return {};
    // Images that could not be locked are left out, so the count is known only now. It follows the
    // two 4-byte words at offset 8; 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[8 + size_t(i)] = uint8_t(count >> (8 * i));
    return out;
}

bool KLVLogoList::AddLogo(const ZQRawImage* large, const ZQRawImage* small, bool custom, ZQGuid* outId)
{
    if (!large && !small)
        return false;
    LogoEntry entry;
    if (large)
        entry.largeImage = AddImage(*large);
    if (small)
        entry.smallImage = AddImage(*small);
    // One size that loaded is enough for a logo; GetImage and Draw make do with whichever exists.
    if (!entry.HasImage() || !CreateGuid(&entry.id))
        return false;
    entry.custom = custom ? 1 : 0;
    // Without this flag EncodeFile would leave the logo out and it would be gone at the next
    // start.
    entry.saved = 1;
    entries.push_back(entry);
    if (outId)
        *outId = entry.id;
    return true;
}

bool KLVLogoList::Remove(const ZQGuid& id)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&id](const LogoEntry& entry) { return entry.id == id; });
    if (found == entries.end())
        return false;
    for (int32_t index : {found->smallImage, found->largeImage}) {
        const int32_t handle = Handle(index);
        if (handle >= 0 && screen)
            screen->FreeImage(handle);
        // Round copies are keyed by index, so one left behind would still be drawn for the emptied
        // slot. An index of -1 has none and does nothing.
        FreeRoundCopy(index);
        // The set keeps its indices: the slot stays, empty.
        if (index >= 0 && index < images->count)
            images->handles[size_t(index)] = -1;
    }
    // id may refer to the entry erased here, as it does when ForgetOldestDownloads calls, so it
    // must not be read after this line.
    entries.erase(found);
    return true;
}

// The pointer holds only until entries next grows or shrinks.
LogoEntry* KLVLogoList::Find(const ZQGuid& id)
{
    for (LogoEntry& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const LogoEntry* KLVLogoList::Find(const ZQGuid& id) const { return const_cast<KLVLogoList*>(this)->Find(id); }

int32_t KLVLogoList::GetImage(const ZQGuid& id, bool preferLarge) const
{
    const LogoEntry* entry = Find(id);
    // Use is recorded for the logo asked for, which keeps it from being the next download dropped.
    // The fallback logo is not marked when it stands in.
    if (entry && entry->HasImage())
        Touch(*entry);
    else
        entry = Find(kFallbackLogoId);
    if (!entry)
        return -1;
    const int32_t first = preferLarge ? entry->largeImage : entry->smallImage;
    const int32_t second = preferLarge ? entry->smallImage : entry->largeImage;
    // An entry with just a large image still answers a request for the small one, and the other
    // way round.
    return Handle(first >= 0 ? first : second);
}

int32_t KLVLogoList::Count(bool includeBuiltIns) const
{
    int32_t count = 0;
    for (const LogoEntry& entry : entries)
        if (entry.HasImage() && (entry.custom || (includeBuiltIns && IsSelectableBuiltIn(entry.id))))
            ++count;
    return count;
}

bool KLVLogoList::Draw(const ZQGuid& id, int32_t x, int32_t y, int32_t w, int32_t h) const
{
    if (!screen)
        return false;
    const LogoEntry* entry = Find(id);
    if (entry && entry->HasImage())
        Touch(*entry);
    else
        entry = Find(kFallbackLogoId);
    if (!entry || !entry->HasImage())
        return false;
    // The large image is the first choice, but a target narrower than 128 takes the small one if
    // there is one.
    int32_t index = entry->largeImage >= 0 ? entry->largeImage : entry->smallImage;
    if (w < 128 && entry->smallImage >= 0)
        index = entry->smallImage;
    const int32_t handle = RoundHandle(index);
    if (handle < 0)
        return false;
    // The source size is that of the uncut image, which the round copy shares.
    return screen->BlitScaled(handle, x, y, w, h, 0, 0, images->widths[size_t(index)],
                              images->heights[size_t(index)], true);
}

std::vector<uint8_t> KLVLogoList::EncodeBlob(const ZQSurfaceDesc& image, int32_t bitsPerPixel)
{
    // An image of twice the side is reduced by taking every second pixel: blob pixel (10, 5) comes
    // from (20, 10). Any other size gives an empty blob.
    int32_t stride = 0;
    if (image.width == kBlobSide && image.height == kBlobSide)
        stride = 1;
    else if (image.width == 2 * kBlobSide && image.height == 2 * kBlobSide)
        stride = 2;
    if (stride == 0 || image.bytesPerPixel != 2 || !image.pixels)
        return {};
    std::vector<uint8_t> blob(size_t(kContentBytes), 0);
    // The writer is limited to kBlobBytes; whatever kContentBytes holds beyond that stays zero.
    ZQBitWriter out(blob.data(), kBlobBytes);
    bool ok = out.WriteBits(kBlobSide, 16) && out.WriteBits(kBlobSide, 16) && out.WriteBits(uint32_t(bitsPerPixel), 8);
    for (int32_t y = 0; ok && y < kBlobSide; ++y)
        for (int32_t x = 0; ok && x < kBlobSide; ++x)
            ok = out.WriteBits(PixelAt(image, x * stride, y * stride), 16);
    return ok ? blob : std::vector<uint8_t>{};
}

bool KLVLogoList::DecodeBlob(const uint8_t* data, size_t size, ZQRawImage* out)
{
    if (!data || !out || size < size_t(kBlobBytes))
        return false;
    ZQBitReader in(data, kBlobBytes);
    uint32_t width = 0, height = 0, depth = 0;
    if (!in.ReadBits(&width, 16) || !in.ReadBits(&height, 16) || !in.ReadBits(&depth, 8))
        return false;
    // Checked before Create, so the received numbers never decide how much is allocated.
    if (width != uint32_t(kBlobSide) || height != uint32_t(kBlobSide) || (depth != 15 && depth != 16))
        return false;
    if (!out->Create(kBlobSide, kBlobSide, int32_t(depth)))
        return false;
    for (int32_t y = 0; y < kBlobSide; ++y) {
        uint8_t* row = out->Row(y);
        for (int32_t x = 0; x < kBlobSide; ++x) {
            uint32_t pixel = 0;
            if (!in.ReadBits(&pixel, 16)) {
                // A half-filled image is freed rather than handed back.
                out->Free();
                return false;
            }
            row[2 * x] = uint8_t(pixel);
            row[2 * x + 1] = uint8_t(pixel >> 8);
        }
    }
    return true;
}

// In state 0 the item is filled with the logo asked for, and true means the data is in place.
// State 2 only reports completion.
bool KLVLogoList::OnUploadRequest(ContentTransferItem* item, void* user)
{
    auto* list = static_cast<KLVLogoList*>(user);
    if (!item || !list)
        return false;
    if (item->state == 2) {
        list->Post("Logo Upload Completed");
        return true;
    }
    if (item->state != 0 || !list->screen)
        return false;
    const LogoEntry* entry = list->Find(item->id);
    if (!entry)
        return false;
    int32_t handle = list->Handle(entry->smallImage);
    ZQSurfaceDesc desc;
    if (handle < 0 || !list->screen->LockImage(handle, &desc)) {
        // The large image is tried when the small one is missing or cannot be locked. From here on
        // handle names the locked image, the one to unlock at the end.
        handle = list->Handle(entry->largeImage);
        if (handle < 0 || !list->screen->LockImage(handle, &desc))
            return false;
    }
    const std::vector<uint8_t> blob = EncodeBlob(desc, list->ScreenDepth());
    bool sent = false;
    if (blob.empty()) {
        list->Post("Unable to find requested logo to upload.");
    } else {
        item->SetSize(kContentBytes);
        // Written only into the room the size made.
        if (item->size == kContentBytes && item->chunks.size() >= blob.size()) {
            std::memcpy(item->chunks.data(), blob.data(), blob.size());
            item->kind = kLogoKind;
            list->Post("Uploading Custom Logo to Client");
            sent = true;
        }
    }
    // The blob is a copy, so the lock is not needed beyond this point. The paths that sent nothing
    // pass here too.
    list->screen->UnlockImage(handle);
    return sent;
}

// False is returned while a logo is still to come, true once this list has nothing more to do with
// the item: another kind, a size it already has, data it refuses or a logo it has stored.
bool KLVLogoList::OnDownloadEvent(ContentTransferItem* item, void* user)
{
    auto* list = static_cast<KLVLogoList*>(user);
    if (!item || !list || item->kind != kLogoKind)
        return true;
    if (item->state == 0) {
        list->Post("Requested Custom Logo Download");
        return false;
    }
    if (item->state != 2)
        return false;
    LogoEntry* entry = list->Find(item->id);
    if (entry && entry->smallImage >= 0)
        return true;
    ZQRawImage image;
    // A negative size becomes 0 and fails the comparison below instead of turning into a huge
    // unsigned number.
    const size_t size = size_t(std::max(item->size, 0));
    if (size != size_t(kContentBytes) || item->chunks.size() < size ||
        !DecodeBlob(item->chunks.data(), size, &image)) {
        LogMessage("A received logo is not a whole 64 x 64 image and is ignored");
        return true;
    }
    const int32_t index = list->AddImage(image);
    if (index < 0)
        return true;
    if (entry) {
        // The pointer from Find is still good, since AddImage changes the image set and the round
        // copies but not entries.
        entry->smallImage = index;
    } else {
        LogoEntry made;
        made.id = item->id;
        // Saved but not custom marks a download: it goes to the cache file and counts toward
        // kMaxCachedLogos.
        made.saved = 1;
        made.smallImage = index;
        // Marked as used before the trim below, so that the new logo is not taken for the oldest.
        list->Touch(made);
        list->entries.push_back(made);
        list->ForgetOldestDownloads();
    }
    if (list->onDownloaded)
        list->onDownloaded();
    list->Post("Custom Logo Downloaded");
    return true;
}
