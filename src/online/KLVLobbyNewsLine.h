#pragma once
#include <cstdint>
#include <optional>
#include <utility>

// What a NewsList subject line carries: its item's type and id, never the
// item itself, since the list outlives a deleted item. 0 is a line without
// an item.
inline intptr_t NewsLineData(int32_t type, int32_t id)
{
    static_assert(sizeof(intptr_t) >= 8, "the line data holds a type and an id");
    return intptr_t((uint64_t(uint32_t(type)) + 1) << 32 | uint32_t(id));
}

inline std::optional<std::pair<int32_t, int32_t>> NewsLineItem(intptr_t data)
{
    const uint64_t bits = uint64_t(data);
    if ((bits >> 32) == 0)
        return std::nullopt;
    return std::pair<int32_t, int32_t>{int32_t(uint32_t((bits >> 32) - 1)), int32_t(uint32_t(bits))};
}
