#pragma once
#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lobby/news/NewsItem.h"

class ZQBuffer;

// The news board's side of the lobby screen: its fixed-column reply, the
// order of the news list, the shown dates and times, the post body and the
// cache file. Everything that comes from the board is outside input: lines
// are cut at the end of the text, numbers that do not fit refuse their line
// and texts lose their control bytes.
namespace NewsBoard {

constexpr const char* kFetchScript = "/cgi-bin/getklvnews.pl?lastid=";
constexpr const char* kPostScript = "/cgi-bin/klvpostnews.pl";
constexpr const char* kCacheFile = "GlobalNews.dat";
constexpr uint32_t kCacheMagic = 0x4B4C564E;  // 'KLVN'
constexpr uint32_t kCacheVersion = 1;
// The scene keeps the newest items only.
constexpr size_t kMaxItems = 100;

// The part of text before the first separator; text keeps what follows it.
// Without a separator the whole text is returned and text stays as it was.
std::string SplitAt(std::string& text, char separator);

// The text from position to the next line feed or to the end of the text.
std::string LineAt(const std::string& text, size_t position);

// The items of a reply whose first line is "success,<count>": at most count
// lines, in reply order; empty for any other reply. A line too short for the
// columns it names ends the reading; a line with a number that overflows or
// a time out of range is skipped.
std::vector<std::unique_ptr<NewsItem>> ParseReply(const std::string& reply);

// Inserts before the first item posted earlier (to the minute); false for a
// duplicate (same type and id), which the caller drops. A global item raises
// lastGlobalId. The list keeps at most kMaxItems, the oldest dropped.
bool Insert(NewsList& list, std::unique_ptr<NewsItem> item, int32_t& lastGlobalId);

// "1:45 PM": the hour on a 12-hour clock, minutes below 10 with a "0".
std::string FormatTime(int32_t hour, int32_t minute);
// "Wednesday, December 16, 2026" in the given locale's names; the day of
// the week is computed from the date. Empty for a date out of range.
std::string FormatDate(const ZQSystemTime& posted, locale_t locale);
// The same in the user's LC_TIME locale.
std::string FormatDate(const ZQSystemTime& posted);

// A compose text that still shows its placeholder, or is blank.
bool IsComposeEmpty(const std::string& text);

// The form the board's post script reads.
std::string PostBody(const std::string& to, int32_t senderId, const std::string& senderName,
                     const std::string& subject, const std::string& body);

// The cache file's bytes; Read is false (and the list empty) for another
// magic, a newer version or a damaged file.
void WriteCache(const NewsList& list, ZQBuffer& out);
bool ReadCache(ZQBuffer& bytes, NewsList& list, int32_t& lastGlobalId);

}  // namespace NewsBoard
