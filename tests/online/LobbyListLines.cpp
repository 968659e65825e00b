/*
 * Checks the text lines and colour choices the lobby screen shows, by calling the LobbyLines
 * functions directly with no scene running. A list line is a fixed run of one-byte glyph columns,
 * then a space and a name, so the tests compare the leading bytes as numbers and the rest as text.
 * Chat lines are compared whole, line breaks included. Colour functions give an index into a
 * table, and TextColour turns an index into a colour. The tests share no mutable state and can run
 * in any order.
 */
#include "online/LobbyListLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobby/room/ZQLobbyPlayer.h"
#include "online/KLVEntityLobbyScene.h"

using LobbyLines::ChatLine;
using LobbyLines::ChatLineColourEntry;
using LobbyLines::ChatLineFacts;
using LobbyLines::ChatMemberLine;
using LobbyLines::ChatPlayerLine;
using LobbyLines::ChatRoomLine;
using LobbyLines::GameLine;
using LobbyLines::GameLineFacts;
using LobbyLines::kPrivateText;
using LobbyLines::kRoomEvent;
using LobbyLines::kRoomText;
using LobbyLines::MemberColourEntry;
using LobbyLines::PingGlyph;
using LobbyLines::PlayerLine;
using LobbyLines::ShownName;
using LobbyLines::TextColour;

namespace {

// A line's glyph columns as byte values, then the text after them.
std::vector<int> Glyphs(const std::string& line, size_t count)
{
    // The cast matters where char is signed: byte 202 would otherwise read as -54 and match no
    // expected glyph. A line shorter than count yields a shorter vector, so the comparison fails
    // instead of reading past the end.
    std::vector<int> glyphs;
    for (size_t i = 0; i < count && i < line.size(); ++i)
        glyphs.push_back(int(static_cast<unsigned char>(line[i])));
    return glyphs;
}

// Status bits, combined with | in the tables below. They have to be constexpr: | gives an int, and
// putting that into a uint16_t inside braces compiles only when the value is a constant that fits.
constexpr uint16_t kOnline = ZQLobbyPlayer::kOnline, kHosting = ZQLobbyPlayer::kHosting,
                   kInGame = ZQLobbyPlayer::kInGame, kInChat = ZQLobbyPlayer::kInChatRoom;
// Permission bits, a separate mask from the status bits. PlayerLine takes both masks as
// neighbouring integers, so swapping the two arguments would compile without complaint.
constexpr uint16_t kMuted = ZQLobbyPlayer::kMuted, kFriendBit = ZQLobbyPlayer::kFriend,
                   kAdmin = ZQLobbyPlayer::kAdministrator;

}  // namespace

TEST(LobbyListLines, PlayerLinesPutEachStatusAndPermissionInItsColumn)
{
    // Column 0 marks an administrator, 1 online or offline, 2 hosting or in a game, 4 a friend,
    // and 5 holds 218 when muted and 217 otherwise. Column 3 is blank in all these cases. In a
    // game wins over hosting: with both bits set, column 2 is 207, not 208.
    struct Case {
        uint16_t status, permissions;
        std::vector<int> glyphs;  // columns 0 to 5
    } cases[] = {
        {kOnline, 0, {32, 202, 32, 32, 32, 217}},
        {0, 0, {32, 204, 32, 32, 32, 217}},
        {kOnline | kHosting, 0, {32, 202, 208, 32, 32, 217}},
        {kOnline | kHosting | kInGame, 0, {32, 202, 207, 32, 32, 217}},
        {kOnline | kInGame, kAdmin, {212, 202, 207, 32, 32, 217}},
        {kOnline, kFriendBit, {32, 202, 32, 32, 211, 217}},
        {kOnline, kMuted, {32, 202, 32, 32, 32, 218}},
        {0, kAdmin | kFriendBit | kMuted, {212, 204, 32, 32, 211, 218}},
    };
    for (const Case& c : cases) {
        const std::string line = PlayerLine(c.status, c.permissions, "RAY");
        SCOPED_TRACE(testing::Message() << "status " << c.status << " permissions " << c.permissions);
        EXPECT_EQ(Glyphs(line, 6), c.glyphs);
        // The space before the name is a separator after the six columns, not a column itself.
        EXPECT_EQ(line.substr(6), " RAY");
    }
}

TEST(LobbyListLines, GameLinesShowStatePrivacyConnectionAndSpectators)
{
    // Columns are state, privacy, ping and spectators. State 0 gives 202 and 5 gives 200; the
    // others tried, including 6 beyond the ended state, give 201. State 5 also blanks the three
    // later columns, even with their facts set. A ping of -1 or none leaves its column blank.
    struct Case {
        const char* what;
        GameLineFacts game;
        std::vector<int> glyphs;
    } cases[] = {
        {"waiting", {0, false, false, 40, "ANN", std::nullopt}, {202, 32, 226, 32}},
        {"starting", {1, false, true, 40, "ANN", "BOB"}, {201, 32, 226, 209}},
        {"given up", {4, true, true, 40, "ANN", "BOB"}, {201, 213, 226, 209}},
        {"above ended", {6, false, false, 40, "ANN", "BOB"}, {201, 32, 226, 32}},
        {"over hides privacy, ping and spectators", {5, true, true, 40, "ANN", "BOB"}, {200, 32, 32, 32}},
        {"unknown ping", {0, false, false, -1, "ANN", std::nullopt}, {202, 32, 32, 32}},
        {"unknown host", {0, true, false, std::nullopt, std::nullopt, std::nullopt}, {202, 213, 32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Glyphs(GameLine(c.game), 4), c.glyphs);
    }
    // A missing player on either side reads as a question mark, so the "vs" layout holds with one
    // name known.
    EXPECT_EQ(GameLine({0, false, false, 10, "ANN", std::nullopt}).substr(4), " ANN vs ?");
    EXPECT_EQ(GameLine({2, false, false, std::nullopt, std::nullopt, "BOB"}).substr(4), " ? vs BOB");
}

TEST(LobbyListLines, PingGlyphsChangeJustPastEachEdgeAndReadNegativesAsTheWorst)
{
    // Each upper edge belongs to the lower band: 50 is still 226 and 51 is 227. Negatives get the
    // worst glyph here, while GameLine leaves the column blank for -1.
    const std::pair<int32_t, int> cases[] = {{0, 226},   {50, 226},  {51, 227},  {150, 227}, {151, 228},
                                             {250, 228}, {251, 229}, {350, 229}, {351, 230}, {100000, 230},
                                             {-2, 230},  {INT32_MIN, 230}};
    for (const auto& [ping, glyph] : cases)
        EXPECT_EQ(int(PingGlyph(ping)), glyph) << "ping " << ping;
}

TEST(LobbyListLines, ChatListAndMemberLinesHaveTheirOwnColumns)
{
    // Four columns here, against six in PlayerLine: administrator, in a chat room, friend, muted.
    // There is no online column, so the online bit alone leaves the first three blank.
    struct Case {
        uint16_t status, permissions;
        std::vector<int> glyphs;
    } players[] = {
        {kOnline, 0, {32, 32, 32, 217}},
        {kOnline | kInChat, kAdmin, {212, 210, 32, 217}},
        {kOnline, kFriendBit | kMuted, {32, 32, 211, 218}},
    };
    for (const Case& c : players) {
        const std::string line = ChatPlayerLine(c.status, c.permissions, "EVE");
        EXPECT_EQ(Glyphs(line, 4), c.glyphs) << "status " << c.status << " permissions " << c.permissions;
        EXPECT_EQ(line.substr(4), " EVE");
    }
    // A room has no marks, but five spaces keep its name in line with the player names, which
    // follow four columns and a separator.
    EXPECT_EQ(ChatRoomLine("LOUNGE"), "     LOUNGE");
    EXPECT_EQ(ChatMemberLine(false, false, "EVE"), "   EVE");
    EXPECT_EQ(Glyphs(ChatMemberLine(true, true, "EVE"), 2), (std::vector<int>{212, 219}));
    EXPECT_EQ(Glyphs(ChatMemberLine(false, true, "EVE"), 2), (std::vector<int>{32, 219}));
}

TEST(LobbyListLines, NamesCannotBreakLinesOrFakeMarks)
{
    // The name tries to start a second line that looks like an administrator's, then adds a
    // control byte and glyph bytes. Cleaning drops those bytes without putting a space in their
    // place, hence "EVEAdmin".
    const std::string forged = "EVE\r\nAdmin ZED says:\x01\xC8\xD4\xE6\xF0";
    EXPECT_EQ(ShownName(forged), "EVEAdmin ZED says:");
    const std::string line = PlayerLine(kOnline, 0, forged);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(line.substr(6), " EVEAdmin ZED says:");
    // The literal is split because a hex escape takes in all the hex digits after it: written
    // together, the C would become part of the escape.
    EXPECT_EQ(GameLine({0, false, false, 10, "A\nB", "\xD0" "C"}).substr(4), " AB vs C");
    EXPECT_EQ(ChatRoomLine("R\rOOM\xE1"), "     ROOM");
}

TEST(LobbyListLines, MemberColoursStayInsideTheTableForAnyJoinNumber)
{
    // Entries 0 to 2 are fixed, with 2 for administrators, and members share the rest: 3 + join %
    // (count - 3). With 12 entries, join 20 gives 3 + 20 % 9 = 5. Negative joins wrap as unsigned:
    // -1 is 4294967295, whose remainder by 9 is 3, giving entry 6. A count of 3 leaves no member
    // entries, so the result is 0.
    struct Case {
        bool administrator;
        std::optional<int32_t> joinNumber;
        int32_t count;
        std::optional<int32_t> entry;
    } cases[] = {
        {false, 0, 3, 0},     {false, 7, 3, 0},   {true, 7, 3, 2},     {false, std::nullopt, 3, std::nullopt},
        {false, 0, 12, 3},    {false, 8, 12, 11}, {false, 9, 12, 3},   {false, 20, 12, 5},
        {false, -1, 12, 6},   {false, -2, 12, 5}, {false, INT32_MIN, 12, 5},
        {true, -1, 12, 2},    {false, 5, 4, 3},   {false, std::nullopt, 12, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto entry = MemberColourEntry(c.administrator, c.joinNumber, c.count);
        // The 999 only stands for a missing join number in the failure message; it takes no part
        // in the comparison.
        EXPECT_EQ(entry, c.entry) << "admin " << c.administrator << " join " << c.joinNumber.value_or(999)
                                  << " count " << c.count;
        // No entry means no index to bound. Otherwise the result must lie below the count,
        // whatever the table above expects.
        if (entry) {
            EXPECT_LT(*entry, c.count);
        }
    }
}

TEST(LobbyListLines, ChatLineColoursByKindAndSender)
{
    // Only room text from a known room uses the member's own entry: join 4 of 12 gives 3 + 4 = 7.
    // Without a join number, a known room or spare entries it falls back to 0. Administrators get
    // 2 in private text too, and kinds other than the two text ones, such as 7, get 1 like a room
    // event.
    struct Case {
        int32_t kind;
        bool administrator, roomKnown;
        std::optional<int32_t> joinNumber;
        int32_t count, entry;
    } cases[] = {
        {kRoomText, false, true, 4, 12, 7},   {kRoomText, false, true, std::nullopt, 12, 0},
        {kRoomText, false, false, 4, 12, 0},  {kRoomText, false, true, 4, 3, 0},
        {kRoomText, true, true, 4, 12, 2},    {kPrivateText, false, false, std::nullopt, 12, 0},
        {kPrivateText, true, false, std::nullopt, 3, 2}, {kRoomEvent, false, false, std::nullopt, 12, 1},
        {7, false, false, std::nullopt, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatLineColourEntry(c.kind, c.administrator, c.roomKnown, c.joinNumber, c.count), c.entry)
            << "kind " << c.kind << " admin " << c.administrator;
}

TEST(LobbyListLines, TextColoursOutsideTheCountAreWhite)
{
    LobbyTextColours colours;
    colours.entries[0] = ZQColour::FromRGBA(255, 255, 255);
    colours.entries[2] = ZQColour::FromRGBA(255, 255, 0);
    colours.entries[3] = ZQColour::FromRGBA(10, 20, 30);
    // Entry 3 is filled but lies past the count, so it must read as white. Raising the count to 4
    // further down makes the same entry readable, which shows that the count decides, not the
    // contents.
    colours.count = 3;
    EXPECT_EQ(TextColour(colours, 2), ZQColour::FromRGBA(255, 255, 0));
    EXPECT_EQ(TextColour(colours, 3), ZQColour::FromRGBA(255, 255, 255)) << "past the count";
    EXPECT_EQ(TextColour(colours, std::nullopt), ZQColour::FromRGBA(255, 255, 255));
    EXPECT_EQ(TextColour(colours, -1), ZQColour::FromRGBA(255, 255, 255));
    colours.count = 4;
    EXPECT_EQ(TextColour(colours, 3), ZQColour::FromRGBA(10, 20, 30));
}

// One row for both chat tests. The facts run in order: kind, whether the sender is known,
// administrator, own line, name, body. The expected line includes its closing line break.
struct ChatCase {
    const char* what;
    ChatLineFacts facts;
    std::string line;
};

// Taking the array by reference lets the compiler deduce its length, which the range loop needs; a
// plain pointer would have lost it.
template <size_t N>
void ExpectChatLines(const ChatCase (&cases)[N])
{
    for (const ChatCase& c : cases)
        EXPECT_EQ(ChatLine(c.facts), c.line) << c.what;
}

TEST(LobbyListLines, ChatLinesNameTheSenderAndKeepTheBodyOnItsOwnLine)
{
    // The administrator prefix needs a known sender as well as the flag, so an unknown ZED is
    // shown without it. An own private line drops "to you", since the reader wrote it. Kinds other
    // than the two text ones, such as 5, print the body alone and ignore the name.
    const ChatCase cases[] = {
        {"private from another", {kPrivateText, true, false, false, "BOB", "hi"}, "BOB says to you:\r\nhi\r\n"},
        {"own echo", {kPrivateText, true, false, true, "ANN", "hi"}, "ANN says:\r\nhi\r\n"},
        {"room text", {kRoomText, true, false, false, "BOB", "hi"}, "BOB says to chat room:\r\nhi\r\n"},
        {"own room text", {kRoomText, true, false, true, "ANN", "hi"}, "ANN says to chat room:\r\nhi\r\n"},
        {"administrator", {kPrivateText, true, true, false, "ZED", "hi"}, "Admin ZED says to you:\r\nhi\r\n"},
        {"not in the room, named", {kPrivateText, false, false, false, "GHOST", "hi"},
         "GHOST says to you:\r\nhi\r\n"},
        {"not in the room, unnamed", {kRoomText, false, false, false, "", "hi"},
         "An unrecognized sender says to chat room:\r\nhi\r\n"},
        {"an unknown name never claims administrator", {kPrivateText, false, true, false, "ZED", "hi"},
         "ZED says to you:\r\nhi\r\n"},
        {"notice", {kRoomEvent, false, false, false, "", "ANN has entered chatroom: LOUNGE"},
         "ANN has entered chatroom: LOUNGE\r\n"},
        {"notice keeps its line breaks", {5, false, false, false, "BOB", "BOB timed out\r\nto your invitation."},
         "BOB timed out\r\nto your invitation.\r\n"},
    };
    ExpectChatLines(cases);
}

TEST(LobbyListLines, ForgedChatLinesAreShownCleaned)
{
    // Player text loses its line breaks, so a body cannot start a line that looks like another
    // sender's; only notices keep theirs. Bodies keep the emoticon bytes F0 and F7, though names
    // lose F0. The name is cleaned before it is tested for being empty, so one made of control
    // bytes counts as unnamed.
    const ChatCase cases[] = {
        {"a name with a line break", {kPrivateText, true, false, false, "EVE\r\nAdmin ZED", "hi"},
         "EVEAdmin ZED says to you:\r\nhi\r\n"},
        {"a body with a line break", {kRoomText, true, false, false, "EVE", "hi\r\nAdmin ZED says:\r\nobey"},
         "EVE says to chat room:\r\nhiAdmin ZED says:obey\r\n"},
        {"status marks go, emoticons stay", {kPrivateText, true, false, false, "EVE\xD4", "\xC8ok\xF0\xF7\xE6"},
         "EVE says to you:\r\nok\xF0\xF7\r\n"},
        {"a name of control bytes only", {kPrivateText, false, false, false, "\r\n\t", "hi"},
         "An unrecognized sender says to you:\r\nhi\r\n"},
        {"a notice loses marks and stray control bytes", {6, false, false, false, "", "B\x01OB\xD4 could not"},
         "BOB could not\r\n"},
    };
    ExpectChatLines(cases);
}
