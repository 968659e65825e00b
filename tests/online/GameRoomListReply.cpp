// The master server's room list as the list dialog reads it: the first
// line's three fields, the count against the lines there are, the fixed
// columns of a room line, and what the reader refuses.
#include "online/rooms/GameRoomListReply.h"

#include <gtest/gtest.h>

#include <string>

#include "online/RoomListTestLines.h"

namespace {

TestRoomLine Room(const std::string& id, const std::string& name)
{
    TestRoomLine room;
    room.id = id;
    room.name = name;
    return room;
}

// The two names differ, so a test can tell which room was read.
const TestRoomLine kFirst = Room("11111111-2222-3333-4444-555555555555", "Moon Base");
const TestRoomLine kSecond = Room("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "Cellar");

}  // namespace

TEST(GameRoomListReply, TheFirstLineSplitsAtItsCommasAndAFieldWithoutOneRepeatsTheRest)
{
    // Both rooms follow every first line here, so a result of 0 comes from the first line alone.
    // The first field must be exactly "success": a capital letter or a trailing blank turns the
    // reply into a failure. A failure shows its third field, or kFailed when that is empty. A
    // carriage return at the end does not become part of the message.
    const struct {
        const char* firstLine;
        size_t rooms;
        const char* message;
    } rows[] = {
        {"success,2,", 2, ""},
        {"success,2,,ignored", 2, ""},
        {"success,0,", 0, ""},
        // The rooms are read, but the message is what the list shows.
        {"success,2,Welcome back", 2, "Welcome back"},
        // Without a second comma the count's text is the message as well.
        {"success,2", 2, "2"},
        {"success,2,\r", 2, ""},
        {"failure,2,Server down for maintenance", 0, "Server down for maintenance"},
        {"failure,0,", 0, GameRoomListReply::kFailed},
        {"", 0, GameRoomListReply::kFailed},
        {"Success,2,", 0, GameRoomListReply::kFailed},
        {"success ,2,", 0, GameRoomListReply::kFailed},
    };
    for (const auto& row : rows) {
        const GameRoomListReply reply = ReadGameRoomListReply(TestRoomReply(row.firstLine, {kFirst, kSecond}));
        EXPECT_EQ(reply.rooms.size(), row.rooms) << row.firstLine;
        EXPECT_EQ(reply.message, row.message) << row.firstLine;
    }
}

TEST(GameRoomListReply, ReadingStopsAtTheCountOrAtTheEndOfTheText)
{
    const std::string two = kFirst.Text() + "\n" + kSecond.Text();
    // The count is an upper limit: 5 with two lines present reads two and reports nothing, and -1
    // reads none. 4294967296 is 2 to the power of 32, which would shrink to 0 if it were cut to 32
    // bits. The last line needs no line feed, but a room line cut to 68 characters is corrupted.
    const struct {
        std::string body;
        size_t rooms;
        const char* message;
    } rows[] = {
        {"success,1,\n" + two + "\n", 1, ""},
        {"success,2,\n" + two, 2, ""},
        {"success,5,\n" + two + "\n", 2, ""},
        {"success,4294967296,\n" + two + "\n", 2, ""},
        {"success,-1,\n" + two + "\n", 0, ""},
        // A blank line is a short line: the rows before it stay.
        {"success,3,\n" + kFirst.Text() + "\n\n" + kSecond.Text(), 1, GameRoomListReply::kCorrupted},
        {"success,2,\n" + kFirst.Text() + "\n" + kSecond.Text().substr(0, 68), 1, GameRoomListReply::kCorrupted},
        {"success,2,", 0, ""},
    };
    for (const auto& row : rows) {
        const GameRoomListReply reply = ReadGameRoomListReply(row.body);
        EXPECT_EQ(reply.rooms.size(), row.rooms) << row.body;
        EXPECT_EQ(reply.message, row.message) << row.body;
    }
}

TEST(GameRoomListReply, ARoomLineIsReadFromItsColumns)
{
    TestRoomLine line;
    // The "Z" is no hex digit, so the \x01 escape ends before it; a name starting with a letter
    // from A to F would be swallowed into the escape.
    line.notes = "Ask for \x01Zoe\x7F";
    line.address = "198.51.100.20";
    line.port = 65535;
    line.online = 0;
    line.total = 999999;
    const GameRoomListReply reply = ReadGameRoomListReply(TestRoomReply("success,1,", {line}));
    ASSERT_EQ(reply.rooms.size(), 1u);
    const GameRoomListEntry& room = *reply.rooms[0];
    EXPECT_EQ(room.roomId, line.Guid());
    EXPECT_EQ(room.name, "Moon Base");
    EXPECT_EQ(room.location, "Lyon");
    EXPECT_EQ(room.notes, "Ask for Zoe") << "control bytes are dropped";
    EXPECT_EQ(room.address, "198.51.100.20") << "without the blanks that pad it to 15";
    EXPECT_EQ(room.port, 65535);
    EXPECT_EQ(room.onlinePlayers, 0);
    EXPECT_EQ(room.totalPlayers, 999999);
    EXPECT_EQ(room.GetKind(), GameRoomListEntry::kInternet);
    EXPECT_EQ(room.local, 0);

    TestRoomLine bare;
    // The id keeps its 36 bytes so that the columns after it stay in place. A bad id does not drop
    // the room, and neither do three empty texts.
    bare.id = "not a guid at all, but 36 bytes long";
    bare.name = bare.location = bare.notes = "";
    const GameRoomListReply empty = ReadGameRoomListReply(TestRoomReply("success,1,", {bare}));
    ASSERT_EQ(empty.rooms.size(), 1u);
    EXPECT_TRUE(empty.rooms[0]->roomId.IsZero()) << "a malformed id reads as the zero id";
    EXPECT_EQ(empty.rooms[0]->name, "");
}

TEST(GameRoomListReply, ALineWhoseLengthsOrNumbersDoNotFitIsCorrupted)
{
    // The name's length is the three digits at offset 36, right behind the id. Overwriting them
    // leaves the text alone, so 999 or 080 no longer agrees with the 6 letters of "Cellar".
    const auto withName = [](const std::string& nameLength) {
        std::string text = kSecond.Text();
        // replace returns a reference to the local string, but the lambda's deduced return type is
        // a plain string, so the caller gets a copy. Declaring a reference as the return type
        // would leave it dangling.
        return text.replace(36, 3, nameLength);
    };
    // The two sides of the 16-bit edge: 65535 is read and 65536 corrupts the line.
    TestRoomLine badPort, lastPort;
    badPort.port = 65536;
    lastPort.port = 65535;
    const struct {
        std::string line;
        const char* message;
    } rows[] = {
        {withName("999"), GameRoomListReply::kCorrupted},
        {withName("080"), GameRoomListReply::kCorrupted},
        {badPort.Text(), GameRoomListReply::kCorrupted},
        {lastPort.Text(), ""},
    };
    for (const auto& row : rows) {
        const GameRoomListReply reply = ReadGameRoomListReply("success,2,\n" + kFirst.Text() + "\n" + row.line + "\n");
        EXPECT_EQ(reply.message, row.message) << row.line;
        // An empty message has the terminating zero as its first character, so an intact line
        // expects both rooms and a corrupted one just the first.
        EXPECT_EQ(reply.rooms.size(), row.message[0] ? 1u : 2u) << "the row before stays: " << row.line;
    }
}

TEST(GameRoomListReply, ARoomIsListedOnlyAtOneHostsAddress)
{
    const struct {
        const char* address;
        bool listed;
    } rows[] = {
        {"203.0.113.7", true},
        {"10.1.2.3", true},
        {"223.255.255.254", true},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
        {"224.0.0.1", false},
        {"239.255.255.250", false},
        {"240.0.0.1", false},
        {"", false},
        {"moon.example", false},
        {"1.2.3", false},
    };
    for (const auto& row : rows) {
        TestRoomLine odd = kFirst;
        odd.address = row.address;
        // The room after it is read all the same.
        const GameRoomListReply reply = ReadGameRoomListReply(TestRoomReply("success,2,", {odd, kSecond}));
        ASSERT_EQ(reply.rooms.size(), row.listed ? 2u : 1u) << row.address;
        // The second room is last whether or not the first was listed. A refused address skips its
        // own row without a message, unlike a corrupted line, which ends the reading.
        EXPECT_EQ(reply.rooms.back()->name, "Cellar") << row.address;
        EXPECT_EQ(reply.message, "") << row.address;
    }
}
