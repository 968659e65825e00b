#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/ZQGuid.h"

class ZQBuffer;
class ZQCheckedReader;
class ZQFile;

// Field readers and writers shared by the room file, the player record and
// the mailbox file. Texts are an s32 length and the bytes; a reader refuses a
// length above its cap or beyond the bytes left, so a damaged file fails
// cleanly, and a writer never writes a text longer than its reader accepts.
namespace ZQRoomFields {

// A player record's texts, and every other text of the room files.
constexpr size_t kMaxRecordText = 255;
constexpr size_t kMaxText = 1023;

void WriteText(ZQFile& out, const std::string& text, size_t cap);
// The stored length goes to length (the record check counts it).
bool ReadText(ZQCheckedReader& in, std::string& text, size_t cap, int32_t* length = nullptr);

bool ReadGuid(ZQCheckedReader& in, ZQGuid& guid);

// A whole file of the room into out, unless it is larger than maxBytes.
// Only ENOENT means there is no file: any other failure (no descriptor
// left, no permission, an I/O error) says nothing of what the file holds.
// The failure's errno goes to error.
enum class ReadOutcome { kRead, kMissing, kTooLarge, kFailed };
ReadOutcome ReadWholeFile(const std::string& path, size_t maxBytes, ZQBuffer& out, int& error);

// A count of entries that need at least entryBytes each: never more than
// the bytes left can hold.
bool ReadCount(ZQCheckedReader& in, uint32_t& count, size_t entryBytes);

// Small fields gathered on the stack and handed to the file in one write,
// as the file's own writers would store them: a player record's two dozen
// fields otherwise cost the file a call each, which over a room of many
// thousand records is a frame's worth. Whatever is written to the file
// itself must wait for Flush; the rest goes when the run ends.
class FieldRun {
public:
    explicit FieldRun(ZQFile& file) : out(file) {}
    ~FieldRun() { Flush(); }
    FieldRun(const FieldRun&) = delete;
    FieldRun& operator=(const FieldRun&) = delete;

    void U8(uint8_t value) { Put(value); }
    void U16(uint16_t value) { Put(value); }
    void S32(int32_t value) { Put(uint32_t(value)); }
    // As WriteText.
    void Text(const std::string& text, size_t cap);
    void Flush();

private:
    static constexpr size_t kBytes = 1024;
    template <typename Bits>
    void Put(Bits value)
    {
        if (sizeof(Bits) > kBytes - used) Flush();
        for (size_t i = 0; i < sizeof(Bits); ++i) bytes[used + i] = uint8_t(uint64_t{value} >> (8 * i));
        used += sizeof(Bits);
    }

    ZQFile& out;
    size_t used = 0;
    uint8_t bytes[kBytes];
};

}  // namespace ZQRoomFields
