/*
 * Reads the news server's text reply into items, keeps them in a bounded list with the newest
 * first, and formats, posts and caches them. ParseReply checks the reply's first line and hands
 * each following line to ReadItem, which cuts it by fixed columns and two embedded lengths. Insert
 * places a single item by its posting minute and refuses duplicates. WriteCache and ReadCache
 * store the list in binary and must agree on the order of the fields.
 */
#include "online/NewsBoard.h"

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/core/ZQText.h"
#include "engine/files/ZQBuffer.h"
#include "engine/resources/ZQCheckedReader.h"

namespace NewsBoard {
namespace {

// Columns of a news line.
constexpr size_t kIdAt = 0, kIdWidth = 12;
constexpr size_t kTypeAt = 12, kTypeWidth = 3;
// The year takes four bytes and the others two. The single bytes between them, such as 19 and 22,
// are skipped without being checked.
constexpr size_t kYearAt = 15, kMonthAt = 20, kDayAt = 23, kHourAt = 26, kMinuteAt = 29, kSecondAt = 32;
constexpr size_t kSenderIdAt = 34, kSenderIdWidth = 12;
constexpr size_t kNameAt = 46, kNameWidth = 32;
// Three digits limit a subject to 999 bytes. The body's length follows the subject directly, so
// its column differs from line to line.
constexpr size_t kSubjectLengthAt = 78, kLengthWidth = 3;
constexpr size_t kSubjectAt = 81;

// A decimal field: leading blanks, then digits up to the first other byte.
// False when the value does not fit an s32 (a sign is not a digit, so a
// field is never negative).
bool ReadNumber(const std::string& line, size_t at, size_t width, int32_t& value)
{
    // A field cut off by the end of the line, or without digits, is not an error: "  7" gives 7,
    // while blanks alone give 0.
    const size_t end = std::min(line.size(), at + width);
    size_t i = at;
    while (i < end && line[i] == ' ')
        ++i;
    int64_t number = 0;
    for (; i < end && line[i] >= '0' && line[i] <= '9'; ++i) {
        number = number * 10 + (line[i] - '0');
        // Tested after each digit, so the 64-bit sum stops growing long before it could overflow,
        // however wide the field is.
        if (number > std::numeric_limits<int32_t>::max())
            return false;
    }
    value = int32_t(number);
    return true;
}

// What the board sent, without the bytes that could move or fake a line.
std::string Clean(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // The cast keeps bytes from 0x80 up, which would compare as negative where char is signed.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

// kSkip drops one line and reading goes on; kEnd stops the whole reply.
enum class LineOutcome { kItem, kSkip, kEnd };

LineOutcome ReadItem(const std::string& line, NewsItem& item)
{
    int32_t subjectLength = 0, bodyLength = 0;
    // Both lengths are checked before any other field because the substr calls below rely on them.
    if (line.size() < kSubjectAt || !ReadNumber(line, kSubjectLengthAt, kLengthWidth, subjectLength))
        return LineOutcome::kEnd;
    // With a subject of 5 bytes the body length sits at 86 and the body at 89; a body of 10 bytes
    // then needs a line of at least 99. Bytes after the body, such as a carriage return, are
    // ignored.
    const size_t bodyLengthAt = kSubjectAt + size_t(subjectLength);
    if (line.size() < bodyLengthAt + kLengthWidth || !ReadNumber(line, bodyLengthAt, kLengthWidth, bodyLength) ||
        line.size() < bodyLengthAt + kLengthWidth + size_t(bodyLength))
        return LineOutcome::kEnd;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, senderId = 0;
    // These write straight into item, so after kSkip it may be half filled and the caller must
    // discard it.
    if (!ReadNumber(line, kIdAt, kIdWidth, item.id) || !ReadNumber(line, kTypeAt, kTypeWidth, item.type) ||
        !ReadNumber(line, kYearAt, 4, year) || !ReadNumber(line, kMonthAt, 2, month) ||
        !ReadNumber(line, kDayAt, 2, day) || !ReadNumber(line, kHourAt, 2, hour) ||
        !ReadNumber(line, kMinuteAt, 2, minute) || !ReadNumber(line, kSecondAt, 2, second) ||
        !ReadNumber(line, kSenderIdAt, kSenderIdWidth, senderId))
        return LineOutcome::kSkip;
    // Only upper limits are needed for the time, since ReadNumber gives no negative values.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return LineOutcome::kSkip;
    item.posted = {};
    item.posted.year = uint16_t(year);
    item.posted.month = uint16_t(month);
    item.posted.day = uint16_t(day);
    item.posted.hour = uint16_t(hour);
    item.posted.minute = uint16_t(minute);
    item.posted.second = uint16_t(second);
    item.senderId = senderId;
    item.senderName = TrimBlanks(Clean(line.substr(kNameAt, kNameWidth)));
    item.subject = Clean(line.substr(kSubjectAt, size_t(subjectLength)));
    item.body = Clean(line.substr(bodyLengthAt + kLengthWidth, size_t(bodyLength)));
    return LineOutcome::kItem;
}

// Year, month, day, hour and minute, as one number that orders them.
int64_t MinuteKey(const ZQSystemTime& t)
{
    // Each factor is larger than the greatest value added after it, so a later date always gives a
    // larger key: December 2003 starts from 2003 * 13 + 12 = 26051 and January 2004 from 26053.
    // Seconds are left out, so items of the same minute compare equal.
    return ((((int64_t(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60) + t.minute;
}

}  // namespace

// Cuts text at the first separator and returns the part before it: "success,3" returns "success"
// and leaves "3". Without a separator the whole text is returned and text stays unchanged, not
// emptied.
std::string SplitAt(std::string& text, char separator)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
        return text;
    std::string before = text.substr(0, at);
    text.erase(0, at + 1);
    return before;
}

std::string LineAt(const std::string& text, size_t position)
{
    if (position >= text.size())
        return {};
    const size_t end = text.find('\n', position);
    return text.substr(position, end == std::string::npos ? std::string::npos : end - position);
}

std::vector<std::unique_ptr<NewsItem>> ParseReply(const std::string& reply)
{
    std::vector<std::unique_ptr<NewsItem>> items;
    std::string first = LineAt(reply, 0);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    // The reply must begin with "success," and have something after the comma; otherwise the
    // result is an empty list.
    if (SplitAt(first, ',') != "success" || first.empty())
        return items;
    int32_t count = 0;
    const std::string countText = SplitAt(first, ',');
    if (!ReadNumber(countText, 0, countText.size(), count))
        return items;
    size_t position = reply.find('\n');
    // At the top of the loop position is at the line feed before the next item. The count includes
    // skipped lines, and the loop also ends with the text, so a count that is too large does no
    // harm.
    for (int32_t n = 0; n < count && position != std::string::npos && position + 1 < reply.size(); ++n) {
        ++position;
        const std::string line = LineAt(reply, position);
        auto item = std::make_unique<NewsItem>();
        const LineOutcome outcome = ReadItem(line, *item);
        // Items read before the broken line are still returned.
        if (outcome == LineOutcome::kEnd)
            break;
        if (outcome == LineOutcome::kItem)
            items.push_back(std::move(item));
        position = reply.find('\n', position);
    }
    return items;
}

bool Insert(NewsList& list, std::unique_ptr<NewsItem> item, int32_t& lastGlobalId)
{
    if (!item)
        return false;
    // Ids are compared only within a type, so two types may use the same id.
    for (const auto& held : list)
        if (held->type == item->type && held->id == item->id)
            return false;
    // Raised before the list is trimmed, so a global item that is dropped again at once still
    // counts as seen.
    if (item->type == NewsItem::kGlobal)
        lastGlobalId = std::max(lastGlobalId, item->id);
    const int64_t key = MinuteKey(item->posted);
    // The list must already be sorted newest first. The search stops at the first strictly older
    // item, so a newcomer goes behind those of its own minute.
    auto before = std::find_if(list.begin(), list.end(), [&](const auto& held) { return MinuteKey(held->posted) < key; });
    list.insert(before, std::move(item));
    // An item older than all those in a full list is added at the end and removed here, yet the
    // result is still true.
    while (list.size() > kMaxItems)
        list.pop_back();
    return true;
}

std::string FormatTime(int32_t hour, int32_t minute)
{
    // Hours 0 and 12 both show as 12: 0 and 5 give "12:05 AM", 13 and 7 give "1:07 PM".
    const int32_t shown = hour % 12 == 0 ? 12 : hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%s%d %s", shown, minute < 10 ? "0" : "", minute, hour < 12 ? "AM" : "PM");
    return text;
}

std::string FormatDate(const ZQSystemTime& posted, locale_t locale)
{
    if (posted.month < 1 || posted.month > 12 || posted.day < 1 || posted.day > 31)
        return {};
    std::tm day{};
    day.tm_year = int(posted.year) - 1900;
    day.tm_mon = int(posted.month) - 1;
    day.tm_mday = int(posted.day);
    // Noon keeps a real date from giving -1, the value timegm returns on failure, which is also
    // the last second of 1969. timegm and gmtime_r both work in UTC, so no time zone can shift the
    // day.
    day.tm_hour = 12;
    // The week day from the calendar, never from the stored field.
    const time_t when = timegm(&day);
    std::tm computed{};
    if (when == time_t(-1) || !gmtime_r(&when, &computed))
        return {};
    char text[256];
    // strftime returns 0 when the text does not fit, which gives an empty string. A null locale
    // falls back to the program's current one.
    const size_t length = locale ? strftime_l(text, sizeof text, "%A, %B %-d, %Y", &computed, locale)
                                 : std::strftime(text, sizeof text, "%A, %B %-d, %Y", &computed);
    return std::string(text, length);
}

std::string FormatDate(const ZQSystemTime& posted)
{
    // Made on the first call from the user's environment, with "C" as the fallback, and kept until
    // the program ends.
    static const locale_t userLocale = [] {
        locale_t made = newlocale(LC_TIME_MASK, "", nullptr);
        return made ? made : newlocale(LC_TIME_MASK, "C", nullptr);
    }();
    return FormatDate(posted, userLocale);
}

bool IsComposeEmpty(const std::string& text)
{
    // Any text starting with the prompt counts as empty, even if more words follow it.
    return text.rfind("Click here to", 0) == 0 || TrimBlanks(text).empty();
}

std::string PostBody(const std::string& to, int32_t senderId, const std::string& senderName,
                     const std::string& subject, const std::string& body)
{
    // The free texts are encoded because a raw "&" or "=" in them would read as a new field; the
    // number needs no encoding.
    return "to=" + UrlEncode(to, false) + "&type=0" + "&fromid=" + std::to_string(senderId) +
           "&fromname=" + UrlEncode(senderName, false) + "&subject=" + UrlEncode(subject, false) +
           "&body=" + UrlEncode(body, false);
}

void WriteCache(const NewsList& list, ZQBuffer& out)
{
    out.WriteUInt32(kCacheMagic);
    out.WriteUInt32(kCacheVersion);
    out.WriteUInt32(uint32_t(list.size()));
    for (const auto& item : list)
        item->Write(out);
}

bool ReadCache(ZQBuffer& bytes, NewsList& list, int32_t& lastGlobalId)
{
    list.clear();
    ZQCheckedReader in(bytes);
    uint32_t magic = 0, version = 0, count = 0;
    // Older versions are accepted and newer ones refused. A refused cache leaves the list empty.
    if (!in.ReadU32(magic) || magic != kCacheMagic || !in.ReadU32(version) || version > kCacheVersion ||
        !in.ReadU32(count))
        return false;
    // No count can promise more items than the bytes left could hold.
    if (uint64_t(count) * NewsItem::kMinBytes > uint64_t(in.Remaining()))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<NewsItem>();
        if (!item->Read(in)) {
            list.clear();
            return false;
        }
        lastGlobalId = std::max(lastGlobalId, item->id);
        // Items beyond the limit are still read, so a damaged one among them rejects the whole
        // cache. The stored order is kept without sorting.
        if (list.size() < kMaxItems)
            list.push_back(std::move(item));
    }
    return true;
}

}  // namespace NewsBoard
