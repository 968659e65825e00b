/*
 * Splits the system clock's time into calendar fields and stores them as eight 16-bit values. Both
 * writers end in the FieldRun one, whose field order Read must mirror.
 */
#include "lobby/room/ZQSystemTime.h"

#include <ctime>

#include "engine/files/ZQFile.h"
#include "engine/resources/ZQCheckedReader.h"
#include "lobby/room/ZQRoomFields.h"

ZQSystemTime ZQSystemTime::Now() { return Clock(false); }

ZQSystemTime ZQSystemTime::NowUtc() { return Clock(true); }

ZQSystemTime ZQSystemTime::Clock(bool utc) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    if (utc)
        ::gmtime_r(&now.tv_sec, &local);
    else
        ::localtime_r(&now.tv_sec, &local);
    ZQSystemTime time;
    // tm counts years from 1900 and months from 0; its weekday is kept as it is, with Sunday as 0.
    time.year = uint16_t(local.tm_year + 1900);
    time.month = uint16_t(local.tm_mon + 1);
    time.dayOfWeek = uint16_t(local.tm_wday);
    time.day = uint16_t(local.tm_mday);
    time.hour = uint16_t(local.tm_hour);
    time.minute = uint16_t(local.tm_min);
    time.second = uint16_t(local.tm_sec);
    // Cut, not rounded: 999999999 ns gives 999, never 1000.
    time.milliseconds = uint16_t(now.tv_nsec / 1000000);
    return time;
}

void ZQSystemTime::Write(ZQFile& out) const {
    // The run's destructor hands the bytes to out on return.
    ZQRoomFields::FieldRun run(out);
    Write(run);
}

void ZQSystemTime::Write(ZQRoomFields::FieldRun& run) const {
    for (uint16_t field : {year, month, dayOfWeek, day, hour, minute, second, milliseconds}) run.U16(field);
}

bool ZQSystemTime::Read(ZQCheckedReader& in) {
    // One test for all 16 bytes, so a short input changes no field.
    if (!in.Has(kBytes)) return false;
    for (uint16_t* field : {&year, &month, &dayOfWeek, &day, &hour, &minute, &second, &milliseconds})
        in.ReadU16(*field);
    return true;
}
