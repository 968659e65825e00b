/*
 * Keeps a player's password and turns the player record into file bytes and back. A password
 * becomes a secret, a verifier on a server or the password itself on a client, and StoreSecret
 * protects it before it enters the record; checking unprotects it again and compares. WriteRecord
 * and ReadRecord must agree field by field, with the version deciding which fields an older record
 * has. Both add up the same check value, mailbox included, so that a caller can compare them.
 */
#include "lobby/room/ZQLobbyPlayer.h"

#include <sodium.h>

#include <atomic>
#include <cstdlib>

#include "engine/core/ZQLog.h"
#include "engine/core/ZQProtectedText.h"
#include "engine/files/ZQFile.h"
#include "engine/resources/ZQCheckedReader.h"
#include "lobby/room/ZQRoomFields.h"

using ZQRoomFields::kMaxRecordText;

namespace {

// Atomic because MakeVerifier may run on a worker thread while the cost is being set. The memory
// default is 19 MiB, 19922944 bytes.
std::atomic<unsigned long long> hashPasses{2};
std::atomic<size_t> hashMemory{size_t(19) << 20};

constexpr char kVerifierPrefix[] = "$argon2id$";

// The prefix alone is not enough: libsodium must also be able to parse the text. It returns -1 for
// a malformed one, while 0 and 1 only tell whether the cost equals the given one, so a verifier of
// any cost passes.
bool IsVerifier(const std::string& text) {
    return text.rfind(kVerifierPrefix, 0) == 0 &&
           crypto_pwhash_str_needs_rehash(text.c_str(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != -1;
}

// Past the end counts as 0, so a short text can be summed. The cast keeps bytes from 0x80 up from
// turning negative.
uint32_t CharAt(const std::string& text, size_t at) { return at < text.size() ? uint8_t(text[at]) : 0; }

void SetBit(uint16_t& word, uint16_t bit, bool on) { word = on ? uint16_t(word | bit) : uint16_t(word & ~bit); }

// A text field whose stored length 0 leaves the field as it was.
bool ReadKeptText(ZQCheckedReader& in, std::string& field, int32_t& length) {
    // Read into a local first, so a failed read leaves the field untouched. The length goes back
    // to ReadRecord for its check value.
    std::string text;
    if (!ZQRoomFields::ReadText(in, text, kMaxRecordText, &length)) return false;
    if (length > 0) field = std::move(text);
    return true;
}

}  // namespace

ZQLobbyPlayer::~ZQLobbyPlayer() {
    ClearNewsList(mailbox);
    ClearNewsList(receivedNews);
    // Wipes the bytes before the string releases them.
    sodium_memzero(storedPassword.data(), storedPassword.size());
}

void ZQLobbyPlayer::SetPasswordHashCost(unsigned long long passes, size_t memoryBytes) {
    hashPasses = passes;
    hashMemory = memoryBytes;
}

std::string ZQLobbyPlayer::MakeVerifier(const std::string& password) {
    if (password.empty() || password.size() > kMaxPasswordBytes) return {};
    // Repeated calls are fine: sodium_init returns 1 when it has already run, and only a negative
    // result stops the program.
    if (sodium_init() < 0) std::abort();
    // The text holds salt and cost along with the hash and ends in a zero byte, so nothing else
    // has to be stored for checking.
    char verifier[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(verifier, password.data(), password.size(), hashPasses, hashMemory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        LogMessage("A password verifier could not be made (out of memory)");
        return {};
    }
    return verifier;
}

bool ZQLobbyPlayer::IsVerifierText(const std::string& secret) { return IsVerifier(secret); }

bool ZQLobbyPlayer::MatchesSecret(const std::string& secret, const std::string& attempt) {
    // Without this an empty attempt would match a record that has no password.
    if (secret.empty()) return false;
    // A secret in verifier form is never compared as text, so sending the verifier itself does not
    // log anyone in.
    if (IsVerifier(secret)) return crypto_pwhash_str_verify(secret.c_str(), attempt.data(), attempt.size()) == 0;
    // A password kept by a client-mode file: compared in constant time.
    return secret.size() == attempt.size() && sodium_memcmp(secret.data(), attempt.data(), secret.size()) == 0;
}

// The field is replaced only once the protected text exists and fits a record text; on any failure
// the old password stays.
bool ZQLobbyPlayer::StoreSecret(const std::string& secret, const ZQLobbyRecordScope& scope) {
    if (!scope.secrets) return false;
    std::string stored = scope.secrets->Protect(secret);
    if (stored.empty() || stored.size() > kMaxRecordText) return false;
    storedPassword = std::move(stored);
    return true;
}

bool ZQLobbyPlayer::SetPassword(const std::string& password, const ZQLobbyRecordScope& scope) {
    if (password.empty()) {
        storedPassword.clear();
        return true;
    }
    if (password.size() > kMaxPasswordBytes || !scope.secrets) return false;
    std::string secret = scope.server ? MakeVerifier(password) : password;
    // An empty secret means that no verifier could be made, and then the record is left as it was.
    const bool stored = !secret.empty() && StoreSecret(secret, scope);
    sodium_memzero(secret.data(), secret.size());
    return stored;
}

// Refused on a client, which needs the clear password to log in.
bool ZQLobbyPlayer::SetVerifier(const std::string& verifier, const ZQLobbyRecordScope& scope) {
    return scope.server && IsVerifier(verifier) && StoreSecret(verifier, scope);
}

std::string ZQLobbyPlayer::StoredSecret(const ZQLobbyRecordScope& scope) const {
    if (storedPassword.empty() || !scope.secrets) return {};
    return scope.secrets->Unprotect(storedPassword);
}

bool ZQLobbyPlayer::CheckPassword(const std::string& attempt, const ZQLobbyRecordScope& scope) {
    std::string secret = StoredSecret(scope);
    const bool match = MatchesSecret(secret, attempt);
    // A clear password from a client-mode file gets a verifier on a server.
    if (match && scope.server && !IsVerifier(secret)) SetPassword(attempt, scope);
    sodium_memzero(secret.data(), secret.size());
    return match;
}

std::string ZQLobbyPlayer::GetPassword(const ZQLobbyRecordScope& scope) const {
    std::string secret = StoredSecret(scope);
    // A verifier cannot be turned back into a password, so there is nothing to log in with.
    if (IsVerifier(secret)) secret.clear();
    return secret;
}

// The sum is the item count plus each item's own sum: two items with sums 10 and 5 give 17.
// ReadMailbox builds it the same way.
uint32_t ZQLobbyPlayer::WriteMailbox(const NewsList& list, ZQFile& out) {
    out.WriteUInt32(uint32_t(list.size()));
    uint32_t sum = uint32_t(list.size());
    for (const auto& item : list) {
        item->Write(out);
        sum += item->Sum();
    }
    return sum;
}

bool ZQLobbyPlayer::ReadMailbox(NewsList& list, ZQCheckedReader& in, int32_t, int32_t, uint32_t& sum) {
    uint32_t count = 0;
    sum = 0;
    if (!ZQRoomFields::ReadCount(in, count, NewsItem::kMinBytes)) return false;
    sum = count;
    for (uint32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<NewsItem>();
        if (!item->Read(in)) return false;
        sum += item->Sum();
        // Items read before a damaged one stay in the list when false is returned.
        list.push_back(std::move(item));
    }
    return true;
}

uint32_t ZQLobbyPlayer::WriteRecord(ZQFile& out, const ZQLobbyRecordScope& scope) {
    ZQRoomFields::FieldRun run(out);
    run.S32(int32_t(id));
    // Drops the session bits: 0x0D (online, in a game, deleted by its owner) is saved as 0x08.
    run.U16(uint16_t(status & kSavedStatusMask));
    run.Text(name, kMaxRecordText);
    run.Text(notes, kMaxRecordText);
    run.Text(reserved, kMaxRecordText);
    run.S32(wins);
    run.S32(losses);
    run.S32(quits);
    run.Text(storedPassword, kMaxRecordText);
    run.S32(rank);
    run.U8((permissions & kMuted) ? 1 : 0);
    run.S32(int32_t(updateCounter));
    lastLogin.Write(run);
    run.U8((permissions & kFriend) ? 1 : 0);
    run.U8(scope.server && (permissions & kAdministrator) ? 1 : 0);
    uint32_t mailboxSum = 0;
    if (scope.server) {
        // The mailbox goes straight to out, so the fields gathered before it must be there first.
        run.Flush();
        mailboxSum = WriteMailbox(mailbox, out);
    } else {
        // An empty mailbox: a count of 0, which also adds 0 to the check value.
        run.S32(0);
        run.Flush();
    }
    // Texts count by their stored length, not their content, and sums wrap at 32 bits. Id 7, a
    // name of 4 bytes, 3 wins and 1 loss, with all else empty or 0, give 15. Status and rank are
    // not covered.
    return id + uint32_t(std::min(name.size(), kMaxRecordText)) + uint32_t(std::min(notes.size(), kMaxRecordText)) +
           uint32_t(wins) + uint32_t(losses) + uint32_t(quits) + CharAt(reserved, 0) + CharAt(reserved, 5) +
           CharAt(reserved, 10) + uint32_t(storedPassword.size()) + mailboxSum;
}

// Fields are read straight into this object, so after false it is a mix of old and new and should
// be dropped, as ReadJournal does.
bool ZQLobbyPlayer::ReadRecord(ZQCheckedReader& in, int32_t v, int32_t recordVersion, const ZQLobbyRecordScope& scope,
                               uint32_t& check) {
    check = 0;
    int32_t storedId = 0;
    if (!in.ReadS32(storedId)) return false;
    id = uint32_t(storedId);
    if (v > 2 && !in.ReadU16(status)) return false;
    // Session bits describe a connection, which a file cannot carry.
    status &= kSavedStatusMask;
    int32_t nameLength = 0, notesLength = 0, reservedLength = 0;
    if (!ReadKeptText(in, name, nameLength) || !ReadKeptText(in, notes, notesLength) ||
        !ReadKeptText(in, reserved, reservedLength))
        return false;
    if (!in.ReadS32(wins) || !in.ReadS32(losses) || !in.ReadS32(quits)) return false;
    int32_t passwordLength = 0;
    if (v < 5) {
        // Such records took the name as the password, which anyone can
        // guess: they keep their standing but get no password.
        rank = 0;
        storedPassword.clear();
        LogMessage("Player record %u is from before passwords were stored; it has no password now", id);
    } else {
        uint8_t muted = 0;
        if (!ZQRoomFields::ReadText(in, storedPassword, kMaxRecordText, &passwordLength) || !in.ReadS32(rank) ||
            !in.ReadU8(muted))
            return false;
        SetBit(permissions, kMuted, muted != 0);
    }
    int32_t counter = 0;
    if (v >= 6 && !in.ReadS32(counter)) return false;
    updateCounter = uint32_t(counter);
    if (v >= 9 && !lastLogin.Read(in)) return false;
    if (v >= 11) {
        uint8_t isFriend = 0, isAdministrator = 0;
        if (!in.ReadU8(isFriend) || !in.ReadU8(isAdministrator)) return false;
        SetBit(permissions, kFriend, isFriend != 0);
        // A client passes over the stored flag and leaves the bit as it was.
        if (scope.server) SetBit(permissions, kAdministrator, isAdministrator != 0);
    }
    // Read as written in either mode (a client writes a count of 0), so a
    // server's file read by a client keeps every player.
    uint32_t mailboxSum = 0;
    if (v >= 12) {
        // ReadMailbox appends, so a record read into a used object would otherwise keep its old
        // items too.
        ClearNewsList(mailbox);
        if (!ReadMailbox(mailbox, in, v, recordVersion, mailboxSum)) return false;
    }
    if (v < 10) return true;
    // Uses the lengths found in the file, since a stored length of 0 leaves the old text in place:
    // a kept name of 4 bytes must add 0 here, as it did for the writer.
    check = id + uint32_t(nameLength) + uint32_t(notesLength) + uint32_t(wins) + uint32_t(losses) + uint32_t(quits) +
            CharAt(reserved, 0) + CharAt(reserved, 5) + CharAt(reserved, 10) + uint32_t(passwordLength) + mailboxSum;
    return true;
}
