/*
 * Carries one player between its forms: the saved record, the details peers exchange while
 * connecting, and the definition text of a game-supplied player. WriteRecord and ReadRecord mirror
 * each other field by field and build the same checksum, and WriteDetails and ReadDetails mirror
 * each other bit by bit, so a change to one side needs the same change to the other. The paddle is
 * made by ResetPaddle from paddleRef, which the readers and LoadDefinition fill, so the reference
 * has to be set first. Updates, drawing and input go to the current control, if there is one.
 */
#include "app/KLVPlayer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/KLVGame.h"
#include "app/KLVProfileChecks.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFile.h"
#include "engine/resources/ZQCheckedReader.h"
#include "lobby/service/KLVGameRoom.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQContentTransfer.h"

using namespace KLVProfileChecks;

const ZQGuid kFallbackLogoId{0x7D5E31B3, 0x9548, 0x4C22, {0x90, 0xCE, 0x2A, 0x6E, 0xEB, 0x41, 0x91, 0xA9}};
const ZQGuid kNewPlayerLogoId{0x1A114111, 0xE85C, 0x4E16, {0x8C, 0xD4, 0x92, 0xAB, 0x5D, 0x2F, 0x44, 0x82}};
const ZQGuid kSecondBuiltInLogoId{0xB2669BED, 0xFB73, 0x41A1, {0x8A, 0x0C, 0x4A, 0x00, 0x8F, 0xD9, 0xDD, 0x1C}};

CampaignProgress* CurrentCampaign = nullptr;

namespace {

constexpr uint32_t kKindPaddle = 0x5041444C;  // 'PADL'
constexpr int32_t kNoRank = 25;
constexpr int32_t kNoGamesScore = -1000000;

// The last eight bytes, data4, stay out of the sum. Writer and reader both add this term, so a
// change here makes the checksums of existing records come out differently.
uint32_t GuidTerm(const ZQGuid& id) { return id.data1 + id.data2 + id.data3; }

// A 32-bit byte count, then the bytes without a terminator. The cut to kNameBuffer - 1 keeps the
// count within what ReadName accepts, as that refuses kNameBuffer or more.
void WriteName(ZQFile& out, const std::string& text)
{
    const uint32_t length = uint32_t(std::min<size_t>(text.size(), KLVPlayer::kNameBuffer - 1));
    out.WriteUInt32(length);
    out.WriteBytes(int32_t(length), text.data());
}

// A name of fewer than 256 bytes, cut at its first zero byte.
bool ReadName(ZQCheckedReader& in, std::string& text, uint32_t& length)
{
    // The length goes back to the caller as stored, before the cut at a zero byte, because the
    // checksum counts stored bytes: "abc", a zero and "d" give a text of 3 but a length of 5.
    if (!in.ReadU32(length) || length >= KLVPlayer::kNameBuffer)
        return false;
    char buffer[KLVPlayer::kNameBuffer] = {};
    if (!in.ReadBytes(buffer, length))
        return false;
    text.assign(buffer, strnlen(buffer, length));
    return true;
}

// The first three fields are put together low byte first, whatever the machine's own order: 44 33
// 22 11 gives data1 0x11223344. On a short read the id is left untouched.
bool ReadGuid(ZQCheckedReader& in, ZQGuid& id)
{
    uint8_t bytes[16];
    if (!in.ReadBytes(bytes, sizeof bytes))
        return false;
    id.data1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    id.data2 = uint16_t(bytes[4] | bytes[5] << 8);
    id.data3 = uint16_t(bytes[6] | bytes[7] << 8);
    std::memcpy(id.data4, bytes + 8, 8);
    return true;
}

// Every bit pattern gets through, NaN and infinity included, so callers have to limit the value
// themselves, as ReadRecord does with ClampFrequency.
bool ReadFloat(ZQCheckedReader& in, float& value)
{
    uint32_t bits = 0;
    if (!in.ReadU32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// NaN is tested first because its comparisons are all false and std::clamp would hand it back
// unchanged. Infinity needs no such test: it ends at 2.
float ClampFrequency(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 2.0f); }

bool LivesInRange(int32_t lives) { return lives >= KLVPlayer::kMinLives && lives <= KLVPlayer::kMaxLives; }

// Addresses no peer can have: "this network", broadcast and multicast.
bool IsUsableAddress(uint32_t networkOrder)
{
    // The argument is in network order; after the swap the first octet is the top byte on every
    // machine. First octets of 223 and 240 pass, while 224 to 239 are multicast.
    const uint32_t host = ntohl(networkOrder);
    const uint32_t first = host >> 24;
    return first != 0 && host != 0xFFFFFFFFu && (first < 224 || first > 239);
}

// A steady clock, so setting the system time can't stretch or shorten an interval. Only the
// difference between two calls has a meaning.
uint64_t NowMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Floats a computer player's definition may hold: finite and of a size a
// tuning value can have.
bool IsSaneTuning(float value) { return std::isfinite(value) && std::fabs(value) <= 1.0e6f; }

}  // namespace

KLVPlayer::KLVPlayer() = default;

// Each Forget has to take its match off seatingMatches, or the loop would never end.
KLVPlayer::~KLVPlayer()
{
    // Its matches let go first, while the control and the paddle they
    // hold still live; then the control and the paddle, which refer to the
    // player.
    while (!seatingMatches.empty())
        seatingMatches.back()->Forget(this);
    control.reset();
    paddle.reset();
}

// Two points for a win, one off for a loss or a quit: 10 wins, 4 losses and 1 quit give 15. The
// sums are 64-bit so that large counts can't overflow before the clamp. With no games the caller
// gets 0 but rankScore gets kNoGamesScore, so the two differ in that case alone.
int32_t KLVPlayer::ComputeScore()
{
    const int64_t played = int64_t(wins) + int64_t(losses) + int64_t(quits);
    if (played == 0) {
        rankScore = kNoGamesScore;
        return 0;
    }
    const int64_t score = 2 * int64_t(wins) - int64_t(losses) - int64_t(quits);
    rankScore = int32_t(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
    return rankScore;
}

// The tests run from cheap to costly, and the first that holds decides. A server lists everyone;
// elsewhere a player needs a friend or mute mark, to be the local player, a rank, or an id shared
// with a user profile on this machine.
bool KLVPlayer::IsListed() const
{
    KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    if (lobby && lobby->mode == KLVLobbyCallback::kServer)
        return true;
    if (permissions & (kFriend | kMuted))
        return true;
    if (lobby && lobby->localPlayerId != 0 && lobby->localPlayerId == id)
        return true;
    // The unsigned cast checks both ends at once: ranks 0 to 24 pass, and -1 turns into 4294967295
    // and fails like 25 does.
    if (uint32_t(rank) < uint32_t(kNoRank))
        return true;
    KLVGame* game = KLVGame::GetSingleton();
    const KLVPlayer* profile = game ? game->FindPlayer(playerId) : nullptr;
    // The lookup may find this very player, which would say nothing about a separate profile, so
    // that result doesn't count.
    return profile && profile != this && profile->userProfile;
}

// Writes the newest layout and returns the checksum, which starts from the base record's. The
// order of the writes is the file format.
uint32_t KLVPlayer::WriteRecord(ZQFile& out, const ZQLobbyRecordScope& scope)
{
    uint32_t check = ZQLobbyPlayer::WriteRecord(out, scope);
    out.WriteGuid(playerId);
    out.WriteGuid(logoId);
    check += GuidTerm(playerId) + GuidTerm(logoId);
    WriteName(out, paddleRef.className);
    WriteName(out, paddleRef.typeName);
    // Of the two names only the type name's length is summed, with the same cut as in WriteName,
    // so that it equals the count ReadName reports.
    check += uint32_t(std::min<size_t>(paddleRef.typeName.size(), kNameBuffer - 1));
    out.WriteUInt8((permissions & kMayEditOwn) ? 1 : 0);
    out.WriteUInt8((permissions & kMayPostNews) ? 1 : 0);
    out.WriteUInt8(savedMatch ? 1 : 0);
    if (const SavedMatch* match = savedMatch.get()) {
        out.WriteInt32(match->boardsetId);
        out.WriteInt32(match->boardIndex);
        out.WriteInt32(match->score);
        out.WriteInt32(match->lives);
        out.WriteGuid(match->opponentId);
        out.WriteInt32(match->opponentScore);
        out.WriteUInt8(match->opponentIsComputer);
        out.WriteUInt8(uint8_t(match->colour & 1));
        out.WriteUInt8(uint8_t(match->inputMode & 1));
        out.WriteInt32(match->powerUpMask);
        out.WriteFloat(match->powerUpFrequency);
        // The computer flag, colour and input mode are written but not summed, and of the
        // opponent's id only data1 counts. ReadRecord leaves out the same fields; adding one here
        // alone would make every record with a saved match fail to agree.
        check += (uint32_t(match->boardsetId) ^ kBoardsetId) + (uint32_t(match->boardIndex) ^ kBoardIndex) +
                 (uint32_t(match->score) ^ kScore) + (uint32_t(match->lives) ^ kLives) +
                 (match->opponentId.data1 ^ kOpponentId) + (uint32_t(match->opponentScore) ^ kOpponentScore) +
                 uint32_t(match->powerUpMask) + TruncatedFloat(match->powerUpFrequency);
    }
    // Pack 0 is no campaign, and the count is one byte.
    size_t count = 0;
    // The count byte comes before the entries, so they are counted in a pass of their own. The
    // second loop has to skip exactly the same ones, or the reader would take campaign bytes for
    // something else.
    for (const auto& [pack, progress] : campaigns)
        if (pack != 0 && progress && count < kMaxCampaigns)
            ++count;
    out.WriteUInt8(uint8_t(count));
    size_t written = 0;
    for (const auto& [pack, progress] : campaigns) {
        if (pack == 0 || !progress || written == count)
            continue;
        ++written;
        // The clamped stage is both written and summed: -1 goes out as 0. ReadRecord refuses a
        // whole record over one stage above kMaxStage.
        const uint8_t stage = uint8_t(std::clamp(progress->stage, 0, kMaxStage));
        out.WriteUInt8(pack);
        out.WriteUInt8(stage);
        check += (uint32_t(pack) ^ kPackId) + (uint32_t(stage) ^ kStage);
        for (int32_t score : progress->stageScores) {
            out.WriteInt32(score);
            check += uint32_t(score) ^ kScore;
        }
        // These four fields are outside the checksum on both sides.
        out.WriteUInt8(progress->flagA);
        out.WriteUInt8(progress->flagB);
        out.WriteInt32(progress->value);
        out.WriteFloat(progress->powerUpFrequency);
        out.WriteUInt8(progress->match ? 1 : 0);
        // A campaign's match is stored as three numbers only, without the opponent, colour and
        // power-up fields of the player's own saved match.
        if (const SavedMatch* match = progress->match.get()) {
            out.WriteInt32(match->boardIndex);
            out.WriteInt32(match->score);
            out.WriteInt32(match->lives);
            check += (uint32_t(match->boardIndex) ^ kBoardIndex) + (uint32_t(match->score) ^ kScore) +
                     (uint32_t(match->lives) ^ kLives);
        }
    }
    return check;
}

// Fields are stored as they are read, so false can leave the player half filled and the caller
// shouldn't go on using it. Each version test covers fields that older records lack: 2 brought the
// paddle names, 3 the saved match, 4 its power-up mask, 5 its frequency and the campaigns, 6 the
// two permissions. Their place in the stream doesn't follow that order, as the permissions come
// before the match.
bool KLVPlayer::ReadRecord(ZQCheckedReader& in, int32_t roomVersion, int32_t v, const ZQLobbyRecordScope& scope,
                           uint32_t& check)
{
    if (!ZQLobbyPlayer::ReadRecord(in, roomVersion, v, scope, check))
        return false;
    if (v > kRecordVersion) {
        LogMessage("A player record of version %d is newer than this game reads", v);
        return false;
    }
    if (!ReadGuid(in, playerId) || !ReadGuid(in, logoId))
        return false;
    check += GuidTerm(playerId) + GuidTerm(logoId);
    if (v >= 2) {
        uint32_t classLength = 0, typeLength = 0;
        if (!ReadName(in, paddleRef.className, classLength) || !ReadName(in, paddleRef.typeName, typeLength))
            return false;
        check += typeLength;
    }
    if (v >= 6) {
        uint8_t mayEdit = 0, mayPost = 0;
        if (!in.ReadU8(mayEdit) || !in.ReadU8(mayPost))
            return false;
        // Only these two bits change; the player's other permissions stay as they are.
        permissions = uint16_t(mayEdit ? permissions | kMayEditOwn : permissions & ~kMayEditOwn);
        permissions = uint16_t(mayPost ? permissions | kMayPostNews : permissions & ~kMayPostNews);
    } else {
        // Records before version 6 say nothing of these rights, so kNewPermissions are added to
        // what the player has.
        permissions |= kNewPermissions;
    }
    if (v < 3)
        return true;
    uint8_t hasMatch = 0;
    if (!in.ReadU8(hasMatch))
        return false;
    if (hasMatch) {
        if (!savedMatch)
            savedMatch = std::make_unique<SavedMatch>();
        SavedMatch& match = *savedMatch;
        uint8_t colourByte = 0, inputByte = 0;
        if (!in.ReadS32(match.boardsetId) || !in.ReadS32(match.boardIndex) || !in.ReadS32(match.score) ||
            !in.ReadS32(match.lives) || !ReadGuid(in, match.opponentId) || !in.ReadS32(match.opponentScore) ||
            !in.ReadU8(match.opponentIsComputer) || !in.ReadU8(colourByte) || !in.ReadU8(inputByte))
            return false;
        match.colour = colourByte & 1;
        match.inputMode = inputByte & 1;
        check += (uint32_t(match.boardsetId) ^ kBoardsetId) + (uint32_t(match.boardIndex) ^ kBoardIndex) +
                 (uint32_t(match.score) ^ kScore) + (uint32_t(match.lives) ^ kLives) +
                 (match.opponentId.data1 ^ kOpponentId) + (uint32_t(match.opponentScore) ^ kOpponentScore);
        // In an older record these fields are absent and the match keeps the values it holds.
        if (v >= 4) {
            if (!in.ReadS32(match.powerUpMask))
                return false;
            check += uint32_t(match.powerUpMask);
        }
        if (v >= 5) {
            float frequency = 0.0f;
            if (!ReadFloat(in, frequency))
                return false;
            // The sum takes the frequency as stored, before the clamp. Clamping first would change
            // the checksum of a record whose writer had summed a value outside 0 to 2.
            check += TruncatedFloat(frequency);
            match.powerUpFrequency = ClampFrequency(frequency);
        }
        // WriteRecord stores board and lives without clamping them, so a match must be within
        // these limits before it is saved.
        if (match.boardIndex < 0 || !LivesInRange(match.lives)) {
            LogMessage("A saved match with board %d and %d lives is out of range", match.boardIndex, match.lives);
            return false;
        }
    }
    if (v < 5)
        return true;
    uint8_t count = 0;
    if (!in.ReadU8(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t pack = 0, stage = 0;
        if (!in.ReadU8(pack) || !in.ReadU8(stage))
            return false;
        if (pack == 0 || stage > kMaxStage) {
            LogMessage("A campaign record of pack %u at stage %u is out of range", unsigned(pack), unsigned(stage));
            return false;
        }
        check += (uint32_t(pack) ^ kPackId) + (uint32_t(stage) ^ kStage);
        // A pack named twice lands in the same slot and the later values win. An existing
        // CampaignProgress is refilled rather than replaced, so pointers to it stay valid.
        auto& slot = campaigns[pack];
        if (!slot)
            slot = std::make_unique<CampaignProgress>();
        CampaignProgress& progress = *slot;
        progress.packId = pack;
        progress.stage = stage;
        for (int32_t& score : progress.stageScores) {
            if (!in.ReadS32(score))
                return false;
            check += uint32_t(score) ^ kScore;
        }
        float frequency = 0.0f;
        uint8_t flagged = 0;
        if (!in.ReadU8(progress.flagA) || !in.ReadU8(progress.flagB) || !in.ReadS32(progress.value) ||
            !ReadFloat(in, frequency) || !in.ReadU8(flagged))
            return false;
        progress.powerUpFrequency = ClampFrequency(frequency);
        if (!flagged) {
            // No match in the record means the campaign has none, so one held from earlier is
            // dropped.
            progress.match.reset();
            continue;
        }
        // Only the three stored numbers are replaced below; the other fields of an existing match
        // keep their values.
        if (!progress.match)
            progress.match = std::make_unique<SavedMatch>();
        SavedMatch& match = *progress.match;
        if (!in.ReadS32(match.boardIndex) || !in.ReadS32(match.score) || !in.ReadS32(match.lives))
            return false;
        check += (uint32_t(match.boardIndex) ^ kBoardIndex) + (uint32_t(match.score) ^ kScore) +
                 (uint32_t(match.lives) ^ kLives);
        if (match.boardIndex < 0 || !LivesInRange(match.lives)) {
            LogMessage("A campaign match with board %d and %d lives is out of range", match.boardIndex, match.lives);
            return false;
        }
    }
    return true;
}

namespace {

// An address-exchange line: to the log, and as a trace for whoever watches
// the console while peers connect. Peers drive these, so the trace is
// limited per call site.
void ExchangeLine(ZQTraceLimiter& limiter, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ExchangeLine(ZQTraceLimiter& limiter, const char* format, ...)
{
    // A longer line is cut to 511 characters and still ends in a zero.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The finished line is passed as an argument, not as the format, since it may hold a player's
    // name with a percent sign in it.
    LogMessage("%s", line);
    TraceLimited(limiter, "%s\n", line);
}

// It has to be a macro: each place of use then gets a static limiter of its own. A single one
// inside ExchangeLine would let one busy message use up the allowance of the others.
#define EXCHANGE_LINE(...)                      \
    do {                                        \
        static ZQTraceLimiter exchangeLimiter_; \
        ExchangeLine(exchangeLimiter_, __VA_ARGS__); \
    } while (0)

}  // namespace

// The layout is the same in both roles: logo, address (32 bits), port (16), four flag bits, player
// id, local port (16), two paddle names. A client fills the room's fields with zeros. After a
// failed write the && chain skips the remaining writes and the result is false.
bool KLVPlayer::WriteDetails(ZQBitWriter& out)
{
    KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    const bool host = lobby && lobby->mode == KLVLobbyCallback::kServer;
    // A stranger is told where the room's own player is (where it already
    // is), and of a member nothing but zeros.
    const bool stranger = host && lobby->detailsForStranger;
    bool ok = out.WriteGuid(logoId);
    if (host) {
        // All ones with port 0 stands for the room's own player, whose address the room doesn't
        // send; ReadDetails puts in the address the client reached the room by.
        uint32_t addressBits = 0xFFFFFFFFu;
        uint16_t portBits = 0;
        if (clientIndex != kOwnClient && stranger) {
            addressBits = 0;
        } else if (clientIndex != kOwnClient) {
            ZQ2::PacketProcessor* packets = lobby->Packets();
            // Without a packet processor the address is 0, which ReadDetails refuses, so the
            // receiver keeps the address it had.
            addressBits = packets ? packets->GetAddress(clientIndex) : 0;
            portBits = packets ? packets->GetPort(clientIndex) : 0;
        }
        ok = ok && out.WriteBits(addressBits, 32) && out.WriteBits(portBits, 16);
        // The fourth bit is a spare that is always 0. ReadDetails has to read it as well, or
        // everything after it would be one bit off.
        ok = ok && out.WriteBits((permissions & kAdministrator) ? 1 : 0, 1) &&
             out.WriteBits((permissions & kMayEditOwn) ? 1 : 0, 1) &&
             out.WriteBits((permissions & kMayPostNews) ? 1 : 0, 1) && out.WriteBits(0, 1);
    } else {
        ok = ok && out.WriteBits(0, 32) && out.WriteBits(0, 16) && out.WriteBits(0, 4);
    }
    ok = ok && out.WriteGuid(playerId);
    uint16_t sentPort = 0;
    if (lobby && lobby->localPlayerId != 0 && lobby->localPlayerId == id) {
        sentPort = uint16_t(lobby->clientPort + lobby->clientPortOffset);
        EXCHANGE_LINE("Sending Local Port: %d", int(sentPort));
    } else if (host && localPort != 0 && !stranger) {
        // The local port is held in network order but travels in host order, and ReadDetails swaps
        // it back. Port 6000 is 0x1770 on the wire and 0x7017 in the field of a little-endian
        // machine. The address and port above go out unswapped.
        sentPort = ntohs(localPort);
        EXCHANGE_LINE("Sending Client's Local Port: %d", int(sentPort));
    }
    ok = ok && out.WriteBits(sentPort, 16);
    ok = ok && out.WriteString(paddleRef.className.c_str(), 8) && out.WriteString(paddleRef.typeName.c_str(), 8);
    return ok;
}

// The role decides what counts: a host reads past the address, port and flags, while a client
// takes them from the room. Fields are stored as they arrive, so false may leave some of them
// already changed.
bool KLVPlayer::ReadDetails(ZQBitReader& in)
{
    KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    const bool host = lobby && lobby->mode == KLVLobbyCallback::kServer;
    ZQGuid logo;
    if (!in.ReadGuid(&logo))
        return false;
    // Set before the transfer is considered, because HasLogo looks up logoId and the request names
    // it.
    logoId = logo;
    KLVGame* game = KLVGame::GetSingleton();
    ZQContentTransfer* transfer = game ? game->ContentTransfer() : nullptr;
    if (transfer && !HasLogo() && host && lobby) {
        // A client's logo comes from that client; a client asks the room
        // only for the player its lobby list shows, which is chosen there.
        ZQ2::PacketProcessor* packets = lobby->Packets();
        // The room's own player and one without a client have no link to ask, so both are ruled
        // out before IsConnected.
        if (packets && clientIndex != kOwnClient && clientIndex != kNoClient && packets->IsConnected(clientIndex) &&
            lobby->MayFetchLogo(*this))
            transfer->RequestContent(logoId, clientIndex);
    } else if (transfer && !HasLogo() && lobby && lobby->selectedPlayer == this &&
               lobby->IsClientConnected(lobby->serverLink)) {
        // A client fetches the logo of the player its lobby shows, from the room.
        transfer->RequestContent(logoId, lobby->serverLink);
    }
    // Read in both roles, as the bits must be consumed even where a host has no use for them.
    uint32_t addressBits = 0, portBits = 0, bit = 0;
    if (!in.ReadBits(&addressBits, 32) || !in.ReadBits(&portBits, 16))
        return false;
    if (host) {
        uint32_t ignored = 0;
        if (!in.ReadBits(&ignored, 4))
            return false;
    } else {
        if (addressBits == 0xFFFFFFFFu && portBits == 0) {
            // The room's own player: it is reached where the room is.
            clientIndex = lobby ? lobby->serverLink : KLVLobbyCallback::kRoomLink;
            if (lobby && lobby->room) {
                in_addr room{};
                // inet_pton takes numeric addresses only. If the room is known by a host name,
                // address and port stay as they were.
                if (inet_pton(AF_INET, lobby->room->address.c_str(), &room) == 1 && IsUsableAddress(room.s_addr)) {
                    address = room.s_addr;
                    port = htons(uint16_t(lobby->room->port));
                }
            }
        } else if (IsUsableAddress(addressBits)) {
            address = addressBits;
            port = uint16_t(portBits);
        } else {
            // Zeros sent for a member also end here, and the earlier address and port are kept.
            EXCHANGE_LINE("Refused a player address that no peer can have");
        }
        in_addr shown{};
        shown.s_addr = address;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &shown, text, sizeof text);
        EXCHANGE_LINE("Received Player Address (Name: %s, IP: %s, Port: %d)", name.c_str(), text, int(ntohs(port)));
        // This order must follow the three flag writes in WriteDetails, since the bits carry no
        // label.
        const uint16_t bits[3] = {kAdministrator, kMayEditOwn, kMayPostNews};
        for (uint16_t mask : bits) {
            if (!in.ReadBits(&bit, 1))
                return false;
            permissions = uint16_t(bit ? permissions | mask : permissions & ~mask);
        }
        if (!in.ReadBits(&bit, 1))
            return false;
    }
    ZQGuid received;
    if (!in.ReadGuid(&received))
        return false;
    // An id whose first field is 0 counts as not given and leaves the known one in place.
    if (received.data1 != 0)
        playerId = received;
    uint32_t localBits = 0;
    if (!in.ReadBits(&localBits, 16))
        return false;
    // The locally controlled player knows its own port, so a peer's word doesn't replace it.
    if (!HasLocalControl() && localBits != 0) {
        localPort = htons(uint16_t(localBits));
        EXCHANGE_LINE("Received Local Port (Name: %s, Port: %d)", name.c_str(), int(localBits));
    }
    ZQLobbyPlayer* local = lobby && lobby->localPlayerId ? lobby->FindPlayer(lobby->localPlayerId) : nullptr;
    // Two players with the same outside address are probably behind one router, which may not lead
    // that address back inside, so the peer is sought on the local network. A localAddress already
    // set means it needs no search.
    if (local && local != this && local->id != id && localAddress == 0 && address != 0 && address == local->address) {
        const uint64_t now = NowMs();
        // Details can arrive often, so a search for this player starts at most once per interval;
        // 0 means there was none yet.
        if (lastLocalSearchMs == 0 || now - lastLocalSearchMs >= kLocalSearchIntervalMs) {
            lastLocalSearchMs = now;
            EXCHANGE_LINE("Player Address matches Local. Looking on LAN");
            lobby->FindLocalPlayer(id, localPort ? ntohs(localPort) : ntohs(port));
        }
    }
    std::string className, typeName;
    if (!in.ReadString(&className, 8) || !in.ReadString(&typeName, 8))
        return false;
    // A paddle from the network counts only when it names a paddle here
    // (without registered types nothing is made from it anyway).
    if (ZQEntityManager::Instance() && !KLVLobbyCallback::IsPaddleReference(className, typeName)) {
        // Still true: everything before the names was read and stored, and only the paddle is
        // refused.
        LogMessage("Player details for %u named no paddle; the paddle stays", id);
        return true;
    }
    paddleRef.className = std::move(className);
    paddleRef.typeName = std::move(typeName);
    return true;
}

// A key that is missing, unreadable or out of range leaves its field as it was, so a definition
// may name just the values it changes.
void KLVPlayer::LoadDefinition(ZQDefinitionText& definition)
{
    userProfile = 0;
    const struct {
        const char* key;
        float* value;
    } floats[] = {
        {"MaxPaddleSpeed", &ai.maxPaddleSpeed}, {"Overshoot", &ai.overshoot},
        {"PunchFrequency", &ai.punchFrequency}, {"PunchStrength", &ai.punchStrength},
        {"GoalScore", &ai.goalScore},           {"CloseGoalScore", &ai.closeGoalScore},
        {"LostBallScore", &ai.lostBallScore},   {"CloseLostBallScore", &ai.closeLostBallScore},
        {"ReleaseThreshold", &ai.releaseThreshold}, {"FireThreshold", &ai.fireThreshold},
    };
    for (const auto& entry : floats) {
        // Read into a local first, so that a refused number never reaches the tuning.
        float value = 0.0f;
        if (definition.FindKey(entry.key) && definition.ReadFloats(&value, 1) && IsSaneTuning(value))
            *entry.value = value;
    }
    const struct {
        const char* key;
        uint8_t* value;
    } switches[] = {
        {"UseTargeting", &ai.useTargeting},
        {"TargetLastHitBricks", &ai.targetLastHitBricks},
        {"PreventEndGame", &ai.preventEndGame},
    };
    for (const auto& entry : switches) {
        int32_t value = 0;
        if (definition.FindKey(entry.key) && definition.ReadInts(&value, 1))
            *entry.value = value != 0;
    }
    int32_t level = 0;
    // Out of range is ignored, not clamped: kMaxDifficulty + 1 keeps the old difficulty instead of
    // choosing the hardest.
    if (definition.FindKey("Difficulty") && definition.ReadInts(&level, 1) && level >= 0 && level <= kMaxDifficulty)
        difficulty = uint8_t(level);
    std::string text;
    if (definition.FindKey("name") && definition.ReadString(&text) && text.size() <= kMaxDefinitionName)
        name = text;
    if (definition.FindKey("notes") && definition.ReadString(&text) && text.size() <= 255)
        notes = text;
    int32_t isComputer = 0;
    if (definition.FindKey("AI") && definition.ReadInts(&isComputer, 1))
        computer = isComputer != 0;
    ZQGuid parsed;
    if (definition.FindKey("id") && definition.ReadString(&text) && TextToGuid(text, &parsed))
        playerId = parsed;
    if (definition.FindKey("insignia") && definition.ReadString(&text) && TextToGuid(text, &parsed))
        logoId = parsed;
    ZQEntityTypeRef reference;
    if (definition.FindKey("PaddleEnt") && definition.ReadTypeRef(&reference) && !reference.className.empty())
        paddleRef = reference;
}

// The colour is kept even without a paddle. ResetPaddle doesn't pass it on, so a paddle made there
// needs SetColour afterwards.
void KLVPlayer::SetColour(int32_t newColour)
{
    colour = newColour;
    if (paddle)
        paddle->SetColour(uint32_t(newColour));
}

// Leaves the player with a paddle of the type paddleRef names that is on no layer. One that
// already has that type is kept with its state; otherwise a new one is made. Without an entity
// manager there may be no paddle at all, so users of it must test for null.
void KLVPlayer::ResetPaddle()
{
    if (paddle) {
        if (paddle->layer) {
            // Taken off before the possible reset below, so that the layer isn't left with a
            // paddle that is gone.
            paddle->layer->RemoveObject(paddle.get(), false);
            paddle->layer = nullptr;
        }
        // The conditional makes a temporary string, which the reference keeps alive. A paddle
        // without a type has an empty name here and is replaced unless the reference's name is
        // empty too.
        const std::string& have = paddle->GetType() ? paddle->GetType()->GetNames().typeName : std::string{};
        if (strcasecmp(have.c_str(), paddleRef.typeName.c_str()) != 0)
            paddle.reset();
    }
    if (paddle)
        return;
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager)
        return;
    // The player's own reference is tried first; the default paddle classes below are used only
    // while nothing has been made.
    auto made = ZQEntityAs<KLVEntityPaddleBase>(manager->CreateInstanceByRef(paddleRef, kKindPaddle));
    // Records name the default paddle by the base class; the content
    // defines it as a sprite paddle.
    for (const char* paddleClass : {"KLVSpritePaddle", "KLVPaddleBase"})
        if (!made)
            made = ZQEntityAs<KLVEntityPaddleBase>(
                manager->CreateInstanceByRef(ZQEntityTypeRef{paddleClass, "defaultpaddle"}, kKindPaddle));
    paddle = std::move(made);
}

// The assignment destroys the old control, so one that replaces itself from within its own method
// must not touch its members afterwards.
void KLVPlayer::SetControl(std::unique_ptr<KLVPlayerControl> newControl) { control = std::move(newControl); }

// False without a game as well. ReadDetails asks this before it requests a logo, so one already
// listed isn't fetched again.
bool KLVPlayer::HasLogo() const
{
    KLVGame* game = KLVGame::GetSingleton();
    return game && game->Logos().HasImage(logoId);
}

void KLVPlayer::ReleaseBalls()
{
    if (paddle)
        paddle->ReleaseBalls();
}

// Without a control, Update and Draw answer 1 and the input handlers answer 0, so a player can be
// called before SetControl has given it one.
int32_t KLVPlayer::Update(float elapsedMs) { return control ? control->Update(elapsedMs) : 1; }
int32_t KLVPlayer::Draw(ZQScreen2D* screen) { return control ? control->Draw(screen) : 1; }
int32_t KLVPlayer::OnMouseUp(const ZQPoint& p, int32_t b) { return control ? control->OnMouseUp(p, b) : 0; }
int32_t KLVPlayer::OnMouseDown(const ZQPoint& p, int32_t b) { return control ? control->OnMouseDown(p, b) : 0; }
int32_t KLVPlayer::OnKeyDown(int32_t key) { return control ? control->OnKeyDown(key) : 0; }
int32_t KLVPlayer::OnKeyUp(int32_t key) { return control ? control->OnKeyUp(key) : 0; }
