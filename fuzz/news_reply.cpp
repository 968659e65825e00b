// Reads untrusted bytes as the news board's reply and files what it gives
// into a news list: every item is whole, clean and dated within range, and
// the list stays bounded and free of duplicates.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "online/NewsBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    NewsList list;
    int32_t lastGlobal = 0;
    for (auto& item : NewsBoard::ParseReply(reply)) {
        CHECK(item->id >= 0);
        CHECK(item->posted.month >= 1 && item->posted.month <= 12);
        CHECK(item->posted.day >= 1 && item->posted.day <= 31);
        CHECK(item->posted.hour <= 23 && item->posted.minute <= 59);
        for (const std::string* text : {&item->senderName, &item->subject, &item->body}) {
            CHECK(text->size() < size + 1);
            for (const char c : *text)
                CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }
        const std::string time = NewsBoard::FormatTime(item->posted.hour, item->posted.minute);
        CHECK(!time.empty() && time.size() < 16);
        NewsBoard::FormatDate(item->posted);
        NewsBoard::Insert(list, std::move(item), lastGlobal);
    }
    CHECK(list.size() <= NewsBoard::kMaxItems);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const auto& held : list)
        CHECK(seen.insert({held->type, held->id}).second);
    return 0;
}
