// The news board's reply, the order and times of the news list, the post
// body and the cache file.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/files/ZQBuffer.h"
#include "online/NewsBoard.h"

namespace {

// resize works both ways: short text gains trailing spaces, and text longer than the width is cut,
// so a field keeps its exact width and the columns after it stay put.
std::string Padded(std::string text, size_t width)
{
    text.resize(width, ' ');
    return text;
}

// One line in the board's columns.
std::string NewsLine(int64_t id, int type, const char* stamp, int sender, const std::string& name,
                     const std::string& subject, const std::string& body)
{
    char lengths[8];
    std::string line = Padded(std::to_string(id), 12) + Padded(std::to_string(type), 3) + stamp +
                       Padded(std::to_string(sender), 12) + Padded(name, 32);
    // The 3 in the format is a least width, not a limit. Sizes up to 999 keep the three columns,
    // while a text of 1000 bytes would widen the field and shift what follows.
    std::snprintf(lengths, sizeof lengths, "%3zu", subject.size());
    line += lengths + subject;
    std::snprintf(lengths, sizeof lengths, "%3zu", body.size());
    return line + lengths + body;
}

constexpr const char* kStamp = "2026-12-16 13:45:10";  // 19 columns: 15..33

std::string Reply(const std::string& head, const std::vector<std::string>& lines, bool finalFeed = true)
{
    std::string text = head + "\n";
    // Line feeds stand between the lines in either case; finalFeed decides only whether the last
    // line gets one too.
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() || finalFeed ? "\n" : "");
    return text;
}

TEST(NewsBoardReply, ReadsWellFormedLinesAndRefusesTheRest)
{
    const std::string good1 = NewsLine(7, 0, kStamp, 12, "  MARA  ", "Hello", "First post");
    const std::string good2 = NewsLine(9, 2, kStamp, 3, "JO", "", "Second");
    // The ids are listed in reply order. Two kinds of refusal differ here: a line that breaks the
    // column layout stops the reading, so the good line after it is lost as well, while a
    // well-formed line with a bad value is passed over and the next one is still read. The short
    // line is cut at 30, inside the stamp. The 999 case keeps columns 0..77 and then claims 999
    // subject bytes where three remain. The id 4294967296 is 2^32, one past what 32 bits hold.
    struct Case {
        const char* what;
        std::string reply;
        std::vector<int32_t> ids;
    } cases[] = {
        {"two good lines", Reply("success,2", {good1, good2}), {7, 9}},
        {"no final line feed", Reply("success,2", {good1, good2}, false), {7, 9}},
        {"a count above the lines", Reply("success,5", {good1}), {7}},
        {"a count below the lines", Reply("success,1", {good1, good2}), {7}},
        {"no success", Reply("failure,2", {good1, good2}), {}},
        {"success without a count", Reply("success", {good1}), {}},
        {"a short line ends the reading", Reply("success,3", {good1, good1.substr(0, 30), good2}), {7}},
        {"a subject length past the end",
         Reply("success,3", {good1, good1.substr(0, 78) + "999abc", good2}), {7}},
        {"an id too big is skipped", Reply("success,2", {NewsLine(4294967296LL, 0, kStamp, 1, "A", "s", "b"), good2}),
         {9}},
        {"a bad month is skipped",
         Reply("success,2", {NewsLine(5, 0, "2026-13-16 13:45:10", 1, "A", "s", "b"), good2}), {9}},
        {"a bad minute is skipped",
         Reply("success,2", {NewsLine(5, 0, "2026-12-16 13:75:10", 1, "A", "s", "b"), good2}), {9}},
        {"an empty reply", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto items = NewsBoard::ParseReply(c.reply);
        std::vector<int32_t> ids;
        for (const auto& item : items)
            ids.push_back(item->id);
        EXPECT_EQ(ids, c.ids);
    }
    const auto items = NewsBoard::ParseReply(Reply("success,2", {good1, good2}));
    // The assertion stops the test here on a wrong size, because the lines below index both items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->type, 0);
    EXPECT_EQ(items[0]->senderId, 12);
    // The name was sent with two spaces before it and padding up to 32 columns after it, so both
    // ends must be trimmed.
    EXPECT_EQ(items[0]->senderName, "MARA");
    EXPECT_EQ(items[0]->subject, "Hello");
    EXPECT_EQ(items[0]->body, "First post");
    EXPECT_EQ(items[0]->posted.year, 2026);
    EXPECT_EQ(items[0]->posted.month, 12);
    EXPECT_EQ(items[0]->posted.day, 16);
    EXPECT_EQ(items[0]->posted.hour, 13);
    EXPECT_EQ(items[0]->posted.minute, 45);
    // An empty subject is sent as length 0 with the body length right behind it.
    EXPECT_EQ(items[1]->subject, "");
}

TEST(NewsBoardReply, TextsLoseTheirControlBytes)
{
    // The lengths count the raw bytes, control bytes included: the body is sent as 11 and arrives
    // as 9 characters. Removing the bytes before cutting the line by its lengths would misplace
    // every later field. In the literal, \x01 ends only because s is no hex digit; a following
    // letter from a to f would become part of the escape.
    const auto items =
        NewsBoard::ParseReply(Reply("success,1", {NewsLine(1, 0, kStamp, 1, "A\rB", "x\ty", "Admin\r\x01says")}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->senderName, "AB");
    EXPECT_EQ(items[0]->subject, "xy");
    EXPECT_EQ(items[0]->body, "Adminsays");
}

std::unique_ptr<NewsItem> Item(int32_t id, int32_t type, uint16_t hour, uint16_t minute, uint16_t second = 0)
{
    auto item = std::make_unique<NewsItem>();
    item->id = id;
    item->type = type;
    item->posted.year = 2026;
    item->posted.month = 12;
    item->posted.day = 16;
    item->posted.hour = hour;
    item->posted.minute = minute;
    item->posted.second = second;
    return item;
}

TEST(NewsBoardList, NewestFirstByMinuteWithDuplicatesRefused)
{
    NewsList list;
    int32_t lastGlobal = 0;
    EXPECT_TRUE(NewsBoard::Insert(list, Item(1, 0, 10, 0), lastGlobal));
    EXPECT_TRUE(NewsBoard::Insert(list, Item(2, 0, 12, 0), lastGlobal));
    EXPECT_TRUE(NewsBoard::Insert(list, Item(3, 1, 11, 0), lastGlobal));
    // The same minute as item 2, seconds later: seconds do not count, and
    // an item of an equal time stays before the newcomer.
    EXPECT_TRUE(NewsBoard::Insert(list, Item(4, 0, 12, 0, 59), lastGlobal));
    // A room item with a global item's id is another item.
    EXPECT_TRUE(NewsBoard::Insert(list, Item(1, 1, 9, 0), lastGlobal));
    // Type and id together make a duplicate; the different hour does not make this a new item.
    EXPECT_FALSE(NewsBoard::Insert(list, Item(2, 0, 8, 0), lastGlobal));
    std::vector<std::pair<int32_t, int32_t>> order;
    for (const auto& item : list)
        order.push_back({item->type, item->id});
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {0, 4}, {1, 3}, {0, 1}, {1, 1}}));
    // Only global items move the last global id.
    EXPECT_EQ(lastGlobal, 4);
    EXPECT_TRUE(NewsBoard::Insert(list, Item(50, 1, 1, 0), lastGlobal));
    EXPECT_EQ(lastGlobal, 4);
}

TEST(NewsBoardList, KeepsTheNewestHundred)
{
    NewsList list;
    int32_t lastGlobal = 0;
    // Item i is posted i minutes after midnight, so each newcomer goes to the front and the oldest
    // drops off the back. Of ids 0..129, the hundred from 30 to 129 remain.
    for (int32_t i = 0; i < 130; ++i)
        NewsBoard::Insert(list, Item(i, 0, uint16_t(i / 60), uint16_t(i % 60)), lastGlobal);
    ASSERT_EQ(list.size(), NewsBoard::kMaxItems);
    EXPECT_EQ(list.front()->id, 129);
    EXPECT_EQ(list.back()->id, 30);
}

TEST(NewsBoardTimes, TwelveHourClockAndTheDateInTheCLocale)
{
    // Hours 0 and 12 both show as 12, with AM and PM telling them apart. The hour has no leading
    // zero, but the minute keeps two digits, as in 12:05.
    const struct {
        int32_t hour, minute;
        const char* shown;
    } times[] = {{12, 5, "12:05 PM"}, {0, 7, "12:07 AM"}, {9, 30, "9:30 AM"}, {13, 45, "1:45 PM"},
                 {23, 59, "11:59 PM"}, {11, 10, "11:10 AM"}};
    for (const auto& t : times)
        EXPECT_EQ(NewsBoard::FormatTime(t.hour, t.minute), t.shown) << t.hour << ":" << t.minute;

    // The locale is handed to FormatDate explicitly, so the expected English names do not depend
    // on the locale the process runs in. It must be released with freelocale at the end.
    const locale_t c = newlocale(LC_TIME_MASK, "C", nullptr);
    ASSERT_NE(c, locale_t(nullptr));
    ZQSystemTime posted;
    posted.year = 2026;
    posted.month = 12;
    posted.day = 6;
    posted.dayOfWeek = 0;  // whatever is stored, the week day is computed
    EXPECT_EQ(NewsBoard::FormatDate(posted, c), "Sunday, December 6, 2026");
    // dayOfWeek still holds 0 from the date before, so a correct Tuesday has to come from year,
    // month and day. 2028 is a leap year, which makes the 29th valid.
    posted.month = 2, posted.day = 29, posted.year = 2028;
    EXPECT_EQ(NewsBoard::FormatDate(posted, c), "Tuesday, February 29, 2028");
    // A month outside 1..12 gives an empty text instead of a partly filled date.
    posted.month = 0;
    EXPECT_EQ(NewsBoard::FormatDate(posted, c), "");
    freelocale(c);
}

TEST(NewsBoardCompose, PlaceholdersSplitAndThePostBody)
{
    EXPECT_TRUE(NewsBoard::IsComposeEmpty("Click here to enter news body"));
    EXPECT_TRUE(NewsBoard::IsComposeEmpty("   "));
    EXPECT_TRUE(NewsBoard::IsComposeEmpty(""));
    EXPECT_FALSE(NewsBoard::IsComposeEmpty(" hi "));

    // SplitAt changes its argument: it returns the part before the first separator and leaves the
    // rest without that separator. With no separator it returns the whole text and leaves the
    // argument as it was, so a loop waiting for the argument to become empty would not end.
    std::string text = "success,2,x";
    EXPECT_EQ(NewsBoard::SplitAt(text, ','), "success");
    EXPECT_EQ(text, "2,x");
    std::string none = "plain";
    EXPECT_EQ(NewsBoard::SplitAt(none, ','), "plain");
    EXPECT_EQ(none, "plain");

    // Spaces, & and = inside the values are percent-encoded; a raw & or = would read as a boundary
    // between form fields.
    EXPECT_EQ(NewsBoard::PostBody("ALL", 12, "MARA JO", "HI & BYE", "A=B"),
              "to=ALL&type=0&fromid=12&fromname=MARA%20JO&subject=HI%20%26%20BYE&body=A%3DB");
}

TEST(NewsBoardCache, RoundTripAndRefusals)
{
    NewsList list;
    int32_t lastGlobal = 0;
    NewsBoard::Insert(list, Item(3, 0, 10, 0), lastGlobal);
    NewsBoard::Insert(list, Item(8, 2, 11, 0), lastGlobal);
    // The front is item 8, since 11:00 is newer than 10:00, and item 3 keeps its empty texts.
    list.front()->subject = "Subject";
    list.front()->body = "Body";
    ZQBuffer bytes;
    NewsBoard::WriteCache(list, bytes);
    // Tell gives the write position, which after WriteCache is the number of bytes written.
    const std::string good(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.Tell()));

    // Each call copies the bytes into a fresh buffer, so no read position carries over from one
    // case to the next.
    auto read = [](const std::string& raw, NewsList& out, int32_t& last) {
        ZQBuffer in;
        in.Allocate(int32_t(raw.size()), 0);
        std::copy(raw.begin(), raw.end(), in.GetData());
        return NewsBoard::ReadCache(in, out, last);
    };
    NewsList back;
    int32_t backLast = 0;
    ASSERT_TRUE(read(good, back, backLast));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.front()->id, 8);
    EXPECT_EQ(back.front()->subject, "Subject");
    // The 8 belongs to the item of type 2, so the last global id is not limited to type 0; in the
    // list test, type 1 leaves it alone.
    EXPECT_EQ(backLast, 8);

    // Overwrites four bytes of a copy of the good file, lowest byte first: the value 2 becomes 02
    // 00 00 00. The offsets used below are 0 for the magic, 4 for the version and 8 for the item
    // count.
    auto withWord = [&](size_t at, uint32_t value) {
        std::string raw = good;
        for (int i = 0; i < 4; ++i)
            raw[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return raw;
    };
    const struct {
        const char* what;
        std::string raw;
    } bad[] = {
        {"another magic", withWord(0, 0x4B4C5658)},
        {"a newer version", withWord(4, 2)},
        {"a huge count", withWord(8, 0x7FFFFFFF)},
        {"a cut file", good.substr(0, good.size() - 3)},
        {"nothing", ""},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        NewsList out;
        int32_t last = 0;
        EXPECT_FALSE(read(b.raw, out, last));
        // A refused file must leave the list empty, with no items kept from before the point of
        // failure.
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
