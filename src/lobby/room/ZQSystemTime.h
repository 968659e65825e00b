#pragma once
#include <cstdint>

class ZQCheckedReader;
class ZQFile;
namespace ZQRoomFields {
class FieldRun;
}

// A calendar time as the room files store it: eight 16-bit fields.
struct ZQSystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    static constexpr int32_t kBytes = 16;

    // The local time now, and the time now in UTC.
    static ZQSystemTime Now();
    static ZQSystemTime NowUtc();

    void Write(ZQFile& out) const;
    // Into a record's run of small fields, in the same order.
    void Write(ZQRoomFields::FieldRun& run) const;
    bool Read(ZQCheckedReader& in);

    friend bool operator==(const ZQSystemTime&, const ZQSystemTime&) = default;

private:
    static ZQSystemTime Clock(bool utc);
};
