#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "lobby/room/ZQSystemTime.h"

class ZQCheckedReader;
class ZQFile;

// One news entry: the global news board, a post to the game room, or a
// private post held in a player's mailbox.
struct NewsItem {
    enum Type : int32_t { kGlobal = 0, kRoom = 1, kPrivate = 2 };

    int32_t id = 0;
    int32_t type = kGlobal;
    ZQSystemTime posted;
    int32_t senderId = -1;  // -1 when none
    std::string senderName;
    std::string subject;
    std::string body;

    // Its smallest size in a file: every text empty.
    static constexpr size_t kMinBytes = 4 + 4 + ZQSystemTime::kBytes + 4 + 3 * 4;

    void Write(ZQFile& out) const;
    bool Read(ZQCheckedReader& in);
    // What an item adds to the files' check sums.
    uint32_t Sum() const { return uint32_t(id) + uint32_t(type) + uint32_t(senderId); }
};

// A list of news owns its items.
using NewsList = std::list<std::unique_ptr<NewsItem>>;
