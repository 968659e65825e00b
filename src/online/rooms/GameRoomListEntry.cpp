/*
 * Turns a room entry into the texts the dialog shows: one fixed-width list line and a block of
 * details. Both branch on GetKind, so the mark, the player counts and the address shown agree
 * about where the room is.
 */
#include "online/rooms/GameRoomListEntry.h"

#include <string>

#include "engine/core/ZQText.h"

namespace {

// The list font's connection marks, two cells each: local, LAN, Internet.
constexpr char kLocalMark[] = "\xDC\xDD";
constexpr char kLanMark[] = "\xE0\xE1";
constexpr char kInternetMark[] = "\xDE\xDF";

// A text longer than its column shows its head and an ellipsis, which the
// column's cut may shorten.
std::string Shortened(const std::string& text, size_t longest, size_t head)
{
    const std::string trimmed = TrimBlanks(text);
    return trimmed.size() >= longest ? trimmed.substr(0, head) + " ..." : trimmed;
}

// Pads with blanks and cuts the line to the column's end.
void EndColumn(std::string& line, size_t end)
{
    // The 40 blanks let resize only cut, as long as the column ends at most 40 past the current
    // length; beyond that resize would add zero bytes.
    line.append(40, ' ');
    line.resize(end);
}

}  // namespace

void DropControlBytes(std::string& text)
{
    // The cast keeps bytes from 128 up: where char is signed they would compare as negative and be
    // removed.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

void GameRoomListEntry::DropControlBytes()
{
    // The leading :: is needed, as the member of the same name hides the free function.
    for (std::string* text : {&name, &location, &notes, &address, &lanAddress})
        ::DropControlBytes(*text);
}

std::string GameRoomListLine(const GameRoomListEntry& entry)
{
    const GameRoomListEntry::Kind kind = entry.GetKind();
    std::string line = kind == GameRoomListEntry::kLocal ? kLocalMark
                       : kind == GameRoomListEntry::kLan ? kLanMark
                                                         : kInternetMark;
    // With the two mark cells in front, a 40-character name gives 2 + 28 + 4 = 34 cells, and the
    // cut to 32 leaves one dot of the ellipsis.
    line += Shortened(entry.name, 32, 28);
    EndColumn(line, 32);
    line += Shortened(entry.location, 20, 16);
    EndColumn(line, 49);
    // A saved room file supplies no player counts, so a local row shows none.
    if (kind == GameRoomListEntry::kLocal)
        line += "   N/A";
    else
        line += std::to_string(entry.onlinePlayers) + " / " + std::to_string(entry.totalPlayers);
    return line;
}

std::string GameRoomDetails(const GameRoomListEntry* entry)
{
    if (!entry)
        return "Name:\r\nLocation:\r\nNotes:\r\n\r\n";
    std::string text = "Name: " + TrimBlanks(entry->name) + "\r\nLocation: " + TrimBlanks(entry->location) +
                       "\r\nNotes: " + TrimBlanks(entry->notes) + "\r\n\r\nConnection: ";
    switch (entry->GetKind()) {
    case GameRoomListEntry::kLocal:
        text += "Local. (Game Room is hosted on this Computer.)";
        break;
    case GameRoomListEntry::kLan:
        text += "LAN (Game Room is hosted by another computer on your local network)\r\nAddress: " +
                entry->lanAddress + "\r\nPort: " + std::to_string(entry->lanPort);
        break;
    case GameRoomListEntry::kInternet:
        text += "Internet. (Game Room is hosted by another computer on the Internet)\r\nAddress: " +
                entry->address + "\r\nPort: " + std::to_string(entry->port);
        break;
    }
    return text;
}
