/*
 * Builds the text lines of the lobby's player, game and chat lists and picks the colours of chat
 * text. A list line is a fixed number of one-byte glyph columns, a blank and a name that has
 * passed through ShownName, so marks come from the flags and not from the name. Chat lines are
 * filtered by kind: names, chat bodies and notices each lose a different set of bytes. Nothing is
 * stored between calls; each result depends on the arguments alone.
 */
#include "online/LobbyListLines.h"

#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"

namespace LobbyLines {

namespace {

bool IsControl(unsigned char c) { return c < 32 || c == 127; }
bool IsStatusMark(unsigned char c) { return c >= 200 && c <= 230; }
bool IsEmoticon(unsigned char c) { return c >= 240 && c <= 247; }

// Copies the bytes for which drop is false, in their order. The loop variable is unsigned because
// the mark and emoticon ranges lie above 127, where a signed char would be negative and match
// neither.
template <typename Drop>
std::string Without(const std::string& text, Drop drop)
{
    std::string kept;
    kept.reserve(text.size());
    for (unsigned char c : text)
        if (!drop(c))
            kept.push_back(char(c));
    return kept;
}

// The glyph columns, then a blank and the shown name.
std::string Columns(std::initializer_list<uint8_t> glyphs, const std::string& name)
{
    std::string line;
    for (uint8_t glyph : glyphs)
        line.push_back(char(glyph));
    return line + ' ' + ShownName(name);
}

// Gives one byte either way, so an unset flag does not shift the columns after it.
uint8_t If(bool set, uint8_t glyph) { return set ? glyph : uint8_t(kBlank); }

}  // namespace

std::string ShownName(const std::string& name)
{
    return Without(name, [](unsigned char c) { return IsControl(c) || IsStatusMark(c) || IsEmoticon(c); });
}

std::string ShownChatText(const std::string& text) { return ZQLobbyCallback::CleanChatText(text); }

std::string ShownNotice(const std::string& text)
{
    // Emoticon bytes are not dropped here, unlike in ShownName.
    return Without(text, [](unsigned char c) { return (IsControl(c) && c != '\r' && c != '\n') || IsStatusMark(c); });
}

uint8_t PingGlyph(int32_t pingMs)
{
    // The cast turns -1 into 4294967295, which passes every limit and ends at kPingBad. GameLine
    // therefore tests for -1 itself and shows a blank for an unknown ping.
    const uint32_t p = uint32_t(pingMs);
    if (p <= 50)
        return kPingExcellent;
    if (p <= 150)
        return kPingGood;
    if (p <= 250)
        return kPingAverage;
    if (p <= 350)
        return kPingPoor;
    return kPingBad;
}

std::string PlayerLine(uint16_t status, uint16_t permissions, const std::string& name)
{
    // In-game is tested first, so a player with both flags set shows as playing.
    const uint8_t activity = (status & ZQLobbyPlayer::kInGame)    ? uint8_t(kPlaying)
                             : (status & ZQLobbyPlayer::kHosting) ? uint8_t(kWaitingForOpponent)
                                                                  : uint8_t(kBlank);
    return Columns({If(permissions & ZQLobbyPlayer::kAdministrator, kAdministrator),
                    (status & ZQLobbyPlayer::kOnline) ? uint8_t(kOnline) : uint8_t(kOffline), activity, kBlank,
                    If(permissions & ZQLobbyPlayer::kFriend, kFriend),
                    (permissions & ZQLobbyPlayer::kMuted) ? uint8_t(kBlocking) : uint8_t(kAccepting)},
                   name);
}

std::string GameLine(const GameLineFacts& game)
{
    // An ended game shows only its state mark; the private, connection and spectator columns turn
    // blank but keep their places.
    const bool over = game.state == 5;
    // A game in state 0 borrows kOnline, the glyph 202 that the games legend explains as a host
    // waiting for an opponent.
    const uint8_t state = game.state == 0 ? uint8_t(kOnline) : over ? uint8_t(kGameOver) : uint8_t(kGameInProgress);
    const bool pingShown = !over && game.hostPing && *game.hostPing != -1;
    std::string line;
    // The list in braces needs one element type, hence the uint8_t casts on the enum values.
    for (uint8_t glyph : {state, If(game.privateGame && !over, kPrivateGame),
                          pingShown ? PingGlyph(*game.hostPing) : uint8_t(kBlank),
                          If(game.allowsSpectators && !over, kSpectatable)})
        line.push_back(char(glyph));
    return line + ' ' + ShownName(game.hostName.value_or("?")) + " vs " + ShownName(game.opponentName.value_or("?"));
}

std::string ChatPlayerLine(uint16_t status, uint16_t permissions, const std::string& name)
{
    return Columns({If(permissions & ZQLobbyPlayer::kAdministrator, kAdministrator),
                    If(status & ZQLobbyPlayer::kInChatRoom, kInChatRoom),
                    If(permissions & ZQLobbyPlayer::kFriend, kFriend),
                    (permissions & ZQLobbyPlayer::kMuted) ? uint8_t(kBlocking) : uint8_t(kAccepting)},
                   name);
}

// Five blanks equal the four glyph columns and the separating blank of ChatPlayerLine, so room and
// player names start at the same column.
std::string ChatRoomLine(const std::string& name) { return "     " + ShownName(name); }

std::string ChatMemberLine(bool administrator, bool owner, const std::string& name)
{
    return Columns({If(administrator, kAdministrator), If(owner, kRoomOwner)}, name);
}

std::optional<int32_t> MemberColourEntry(bool administrator, std::optional<int32_t> joinNumber, int32_t count)
{
    if (administrator)
        return 2;
    if (!joinNumber)
        return std::nullopt;
    // This also keeps the modulo below from dividing by zero when count is 3.
    if (count < 4)
        return 0;
    // With 8 colours the member entries are 3 to 7: join number 7 gives 3 + 7 % 5 = 5, and -1 is
    // read as 4294967295 and gives 3.
    return int32_t(3 + uint32_t(*joinNumber) % uint32_t(count - 3));
}

int32_t ChatLineColourEntry(int32_t kind, bool administrator, bool roomKnown, std::optional<int32_t> joinNumber,
                            int32_t count)
{
    if (administrator)
        return 2;
    if (kind == kRoomText)
        return roomKnown ? MemberColourEntry(false, joinNumber, count).value_or(0) : 0;
    return kind == kPrivateText ? 0 : 1;
}

ZQColour TextColour(const LobbyTextColours& colours, std::optional<int32_t> entry)
{
    // The smaller of the stated count and the entries really held is the limit, so a count larger
    // than the table cannot index past its end. A count of zero or less makes every entry white.
    const int32_t limit = std::min<int32_t>(colours.count, int32_t(colours.entries.size()));
    if (!entry || *entry < 0 || *entry >= limit)
        return ZQColour::FromRGBA(255, 255, 255);
    return colours.entries[size_t(*entry)];
}

std::string ChatLine(const ChatLineFacts& line)
{
    if (line.kind != kPrivateText && line.kind != kRoomText)
        return ShownNotice(line.text) + "\r\n";
    const std::string suffix = line.kind == kRoomText ? " to chat room" : line.senderIsLocal ? "" : " to you";
    // Filtering comes before the empty test, so an unknown sender whose name held nothing but
    // dropped bytes is still called "An unrecognized sender". "Admin " is added afterwards and
    // only for a known sender.
    std::string name = ShownName(line.senderName);
    if (line.senderKnown && line.senderIsAdministrator)
        name = "Admin " + name;
    else if (!line.senderKnown && name.empty())
        name = "An unrecognized sender";
    return name + " says" + suffix + ":\r\n" + ShownChatText(line.text) + "\r\n";
}

}  // namespace LobbyLines
