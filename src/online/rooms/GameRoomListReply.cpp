#include "online/rooms/GameRoomListReply.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/ZQText.h"

namespace {

// The text up to the next line feed, or to the end; at is moved past it.
std::string_view NextLine(std::string_view body, size_t& at)
{
    const size_t end = std::min(body.find('\n', at), body.size());
    const std::string_view line = body.substr(at, end - at);
    at = end < body.size() ? end + 1 : end;
    return line;
}

// The text up to the next comma, which goes with it. Without a comma the
// field is all that is left, and it stays left for the next field.
std::string_view TakeField(std::string_view& rest)
{
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
        return rest;
    const std::string_view field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return field;
}

// Decimal after leading blanks, up to the first other byte (none: 0); false
// when the value passes limit.
bool ReadNumber(std::string_view text, uint64_t limit, uint64_t* out)
{
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + uint64_t(text[at] - '0');
        if (value > limit)
            return false;
    }
    *out = value;
    return true;
}

// The part of the line from at, at most count bytes; shorter (or empty)
// where the line ends first.
std::string_view Column(std::string_view line, size_t at, size_t count)
{
    return at < line.size() ? line.substr(at, count) : std::string_view{};
}

// The texts' lengths must leave the fixed columns their minimum, as an empty
// name, location and notes do in a line of kMinRoomLine.
bool Fits(std::string_view line, uint64_t textBytes)
{
    return GameRoomListReply::kMinRoomLine + textBytes <= line.size();
}

bool ReadRoomLine(std::string_view line, GameRoomListEntry& row)
{
    uint64_t nameLength = 0, locationLength = 0, notesLength = 0;
    if (!Fits(line, 0) || !ReadNumber(line.substr(36, 3), 999, &nameLength) || !Fits(line, nameLength) ||
        !ReadNumber(line.substr(39 + nameLength, 3), 999, &locationLength) ||
        !Fits(line, nameLength + locationLength) ||
        !ReadNumber(line.substr(42 + nameLength + locationLength, 3), 999, &notesLength) ||
        !Fits(line, nameLength + locationLength + notesLength))
        return false;
    const size_t texts = size_t(nameLength + locationLength + notesLength);
    uint64_t port = 0, online = 0, total = 0;
    constexpr uint64_t kMostPlayers = uint64_t(std::numeric_limits<int32_t>::max());
    if (!ReadNumber(Column(line, 60 + texts, 6), 65535, &port) ||
        !ReadNumber(Column(line, 66 + texts, 6), kMostPlayers, &online) ||
        !ReadNumber(Column(line, 72 + texts, 6), kMostPlayers, &total))
        return false;
    TextToGuid(std::string(line.substr(0, 36)), &row.roomId);
    row.name = line.substr(39, size_t(nameLength));
    row.location = line.substr(42 + size_t(nameLength), size_t(locationLength));
    row.notes = line.substr(45 + size_t(nameLength + locationLength), size_t(notesLength));
    // The server pads the address to its 15 characters; the blanks are no
    // part of it.
    row.address = TrimBlanks(std::string(Column(line, 45 + texts, 15)));
    row.port = uint16_t(port);
    row.onlinePlayers = int32_t(online);
    row.totalPlayers = int32_t(total);
    row.DropControlBytes();
    return true;
}

// A room is joined at the address the list gives: it must be one host's.
// Nothing, the broadcast address, multicast and the reserved block above
// it would send the member's packets elsewhere (or everywhere).
bool IsHostAddress(const std::string& dotted)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, dotted.c_str(), &parsed) != 1)
        return false;
    const uint32_t a = ntohl(parsed.s_addr);
    return a != 0 && (a >> 28) < 0xE;
}

}  // namespace

GameRoomListReply ReadGameRoomListReply(std::string_view body)
{
    GameRoomListReply reply;
    size_t at = 0;
    std::string_view rest = NextLine(body, at);
    const std::string_view status = TakeField(rest);
    const std::string_view countText = TakeField(rest);
    reply.message = std::string(TakeField(rest));
    DropControlBytes(reply.message);
    if (status != "success") {
        if (reply.message.empty())
            reply.message = GameRoomListReply::kFailed;
        return reply;
    }
    uint64_t count = 0;
    if (!ReadNumber(countText, std::numeric_limits<uint32_t>::max(), &count))
        count = std::numeric_limits<uint32_t>::max();
    for (uint64_t i = 0; i < count && at < body.size(); ++i) {
        auto row = std::make_unique<GameRoomListEntry>();
        if (!ReadRoomLine(NextLine(body, at), *row)) {
            reply.message = GameRoomListReply::kCorrupted;
            break;
        }
        if (!IsHostAddress(row->address))
            continue;
        reply.rooms.push_back(std::move(row));
    }
    return reply;
}
