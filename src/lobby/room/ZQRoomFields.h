#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/ZQGuid.h"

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

// A count of entries that need at least entryBytes each: never more than
// the bytes left can hold.
bool ReadCount(ZQCheckedReader& in, uint32_t& count, size_t entryBytes);

}  // namespace ZQRoomFields
