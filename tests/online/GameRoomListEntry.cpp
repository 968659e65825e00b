// A room's line in the list, whose columns are cut by character count,
// and its details, by the kind of row.
#include "online/rooms/GameRoomListEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fixed counts make the players column "4 / 120", whose 7 characters the line length below
// relies on.
GameRoomListEntry Entry(const std::string& name, const std::string& location)
{
    GameRoomListEntry entry;
    entry.name = name;
    entry.location = location;
    entry.onlinePlayers = 4;
    entry.totalPlayers = 120;
    return entry;
}

}  // namespace

TEST(GameRoomListEntry, TheNameAndLocationColumnsAreCutCountingTheMark)
{
    const std::string n30(30, 'n'), l17(17, 'l');
    // The name has 30 cells and the location 17. A name of 31 just loses its last character, but
    // from 32 on 28 characters stay, followed by " .". A location of 19 loses two characters
    // without a sign; one of 20 keeps 16 and a blank. Outer blanks are trimmed before padding.
    const struct {
        std::string name, location;
        std::string nameColumn, locationColumn;  // after the two mark cells, to 32 and to 49
    } rows[] = {
        {n30, l17, n30, l17},
        {std::string(31, 'n'), l17, n30, l17},
        {std::string(32, 'n'), l17, std::string(28, 'n') + " .", l17},
        {std::string(45, 'n'), l17, std::string(28, 'n') + " .", l17},
        {n30, std::string(19, 'l'), n30, l17},
        {n30, std::string(20, 'l'), n30, std::string(16, 'l') + " "},
        {"  Moon Base  ", " Lyon ", "Moon Base" + std::string(21, ' '), "Lyon" + std::string(13, ' ')},
        {"", "", std::string(30, ' '), std::string(17, ' ')},
    };
    for (const auto& row : rows) {
        const std::string line = GameRoomListLine(Entry(row.name, row.location));
        // This one stops the test on failure, because substr throws when its start lies beyond the
        // end of a short line.
        ASSERT_EQ(line.size(), 49u + 7u) << row.name;
        EXPECT_EQ(line.substr(2, 30), row.nameColumn) << row.name;
        EXPECT_EQ(line.substr(32, 17), row.locationColumn) << row.location;
        EXPECT_EQ(line.substr(49), "4 / 120") << row.name;
    }
}

TEST(GameRoomListEntry, EachKindOfRowHasItsMarkAndItsDetails)
{
    GameRoomListEntry internet = Entry(" Moon Base ", "Lyon");
    internet.notes = "  Friendly  ";
    internet.address = "203.0.113.7";
    internet.port = 24100;
    // Each entry is a copy of the one before with more filled in, so the rows also test
    // precedence: a LAN address wins over the Internet address, and the local flag wins over both.
    GameRoomListEntry lan = internet;
    lan.lanAddress = "192.168.1.20";
    lan.lanPort = 24101;
    GameRoomListEntry local = lan;
    local.local = 1;
    const std::string head = "Name: Moon Base\r\nLocation: Lyon\r\nNotes: Friendly\r\n\r\nConnection: ";
    const struct {
        const GameRoomListEntry& entry;
        const char* mark;
        const char* players;
        std::string details;
    } rows[] = {
        {internet, "\xDE\xDF", "4 / 120",
         head + "Internet. (Game Room is hosted by another computer on the Internet)\r\nAddress: 203.0.113.7\r\n"
                "Port: 24100"},
        {lan, "\xE0\xE1", "4 / 120",
         head + "LAN (Game Room is hosted by another computer on your local network)\r\nAddress: 192.168.1.20\r\n"
                "Port: 24101"},
        {local, "\xDC\xDD", "   N/A", head + "Local. (Game Room is hosted on this Computer.)"},
    };
    for (const auto& row : rows) {
        const std::string line = GameRoomListLine(row.entry);
        EXPECT_EQ(line.substr(0, 2), row.mark) << row.players;
        // The local row shows "N/A" although its entry still holds 4 and 120.
        EXPECT_EQ(line.substr(49), row.players);
        EXPECT_EQ(GameRoomDetails(&row.entry), row.details);
    }
    // A null entry gives the bare labels, without a blank after the colons and without the
    // connection part.
    EXPECT_EQ(GameRoomDetails(nullptr), "Name:\r\nLocation:\r\nNotes:\r\n\r\n");
}
