// Reads untrusted bytes as the news cache file: a refused file leaves the
// list empty, a read one is bounded and writes back to the bytes it gives.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "engine/files/ZQBuffer.h"
#include "online/NewsBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    ZQBuffer bytes;
    bytes.Allocate(int32_t(size), 0);
    if (size)
        std::memcpy(bytes.GetData(), data, size);
    NewsList list;
    int32_t lastGlobal = 0;
    if (!NewsBoard::ReadCache(bytes, list, lastGlobal)) {
        CHECK(list.empty());
        return 0;
    }
    CHECK(list.size() <= NewsBoard::kMaxItems);
    ZQBuffer again;
    NewsBoard::WriteCache(list, again);
    NewsList back;
    int32_t backLast = 0;
    ZQBuffer copy;
    copy.Allocate(again.Tell(), 0);
    std::memcpy(copy.GetData(), again.GetData(), size_t(again.Tell()));
    CHECK(NewsBoard::ReadCache(copy, back, backLast));
    CHECK(back.size() == list.size());
    return 0;
}
