#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/render/ZQColour.h"

struct LobbyTextColours;

// The lines of the lobby screen's lists. The list font draws status marks
// at bytes 200 to 230, so each line starts with a few glyph columns (a blank
// keeps a column's place) and then the name. Names and chat come from other
// programs: what is shown is filtered here again, whoever hosts the room.
namespace LobbyLines {

// Glyph bytes of the list font.
enum Glyph : uint8_t {
    kBlank = 32,
    kGameOver = 200,
    kGameInProgress = 201,
    kOnline = 202,
    kOffline = 204,
    kPlaying = 207,
    kWaitingForOpponent = 208,
    kSpectatable = 209,
    kInChatRoom = 210,
    kFriend = 211,
    kAdministrator = 212,
    kPrivateGame = 213,
    kAccepting = 217,
    kBlocking = 218,
    kRoomOwner = 219,
    kPingExcellent = 226,
    kPingGood = 227,
    kPingAverage = 228,
    kPingPoor = 229,
    kPingBad = 230,
};

// A name as shown: no control bytes (CR and LF included), no status marks
// and no emoticons, so a name can neither break a line nor fake a mark.
std::string ShownName(const std::string& name);
// A chat body as shown: no control bytes and no status marks; the
// emoticons 240 to 247 stay.
std::string ShownChatText(const std::string& text);
// A notice of the lobby service: its own line breaks (CR, LF) stay; other
// control bytes and the status marks go.
std::string ShownNotice(const std::string& text);

// The connection-quality glyph for a host's ping in ms, compared unsigned
// (a negative figure reads as the worst).
uint8_t PingGlyph(int32_t pingMs);

// "*** ** name": administrator, online, playing or hosting; friend, muted.
std::string PlayerLine(uint16_t status, uint16_t permissions, const std::string& name);

// What a games-list line shows of a game.
struct GameLineFacts {
    int32_t state = 0;
    bool privateGame = false;
    bool allowsSpectators = false;
    std::optional<int32_t> hostPing;  // none when the host is unknown
    std::optional<std::string> hostName;
    std::optional<std::string> opponentName;
};
// "**** host vs opponent": state, private, connection, spectators.
std::string GameLine(const GameLineFacts& game);

// The chat list: a player ("**** name") or a chat room (five blanks).
std::string ChatPlayerLine(uint16_t status, uint16_t permissions, const std::string& name);
std::string ChatRoomLine(const std::string& name);
// "** name": administrator, owner of the chat room.
std::string ChatMemberLine(bool administrator, bool owner, const std::string& name);

// Chat kinds of the history.
inline constexpr int32_t kPrivateText = 2;
inline constexpr int32_t kRoomEvent = 8;
inline constexpr int32_t kRoomText = 10;

// The colour-table entry of a chat-room member's text: administrators 2;
// with fewer than four colours 0; else one of the member colours from 3 up
// by the join number, read unsigned so that no number leaves the table.
// None (shown white) for a player who is not a member.
std::optional<int32_t> MemberColourEntry(bool administrator, std::optional<int32_t> joinNumber, int32_t count);
// The entry of a chat-history line: administrators 2; room text by its
// sender's join number in the room (0 without the room or membership);
// private text 0; notices 1.
int32_t ChatLineColourEntry(int32_t kind, bool administrator, bool roomKnown, std::optional<int32_t> joinNumber,
                            int32_t count);
// An entry of the table, or white when it is none or outside the count.
ZQColour TextColour(const LobbyTextColours& colours, std::optional<int32_t> entry);

// The chat-history text of one line. For chat kinds 2 and 10: the sender's
// shown name ("Admin " first for an administrator), or the name the message
// carried, or "An unrecognized sender"; then " says", the suffix (" to chat
// room" for room text, " to you" from anyone but the local player) and the
// shown body on its own line. Other kinds: the notice as it stands.
struct ChatLineFacts {
    int32_t kind = kPrivateText;
    bool senderKnown = false;
    bool senderIsAdministrator = false;
    bool senderIsLocal = false;
    std::string senderName;  // the record's name, else the name carried
    std::string text;
};
std::string ChatLine(const ChatLineFacts& line);

}  // namespace LobbyLines
