#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "lobby/news/NewsItem.h"
#include "lobby/room/ZQSystemTime.h"

class ZQBitReader;
class ZQBitWriter;
class ZQCheckedReader;
class ZQFile;
class ZQLobbyGame;
class ZQProtectedText;

// What reading or writing a player record depends on: whether this program
// is the room server (it keeps mailboxes, the administrator flag and
// password verifiers), and the key its secrets are protected with.
struct ZQLobbyRecordScope {
    bool server = false;
    ZQProtectedText* secrets = nullptr;
};

// The lobby's player record: identity, connection, standing, news and the
// record's file form (which also heads a player profile).
class ZQLobbyPlayer {
public:
    static constexpr int32_t kNoClient = 0x3FFFFFFF;
    static constexpr int32_t kOwnClient = 0x7FFFFFFF;  // this program's own player

    // Status word.
    static constexpr uint16_t kOnline = 0x01;
    static constexpr uint16_t kHosting = 0x02;
    static constexpr uint16_t kInGame = 0x04;
    static constexpr uint16_t kDeletedByOwner = 0x08;
    static constexpr uint16_t kDeletedByRoom = 0x10;
    static constexpr uint16_t kInChatRoom = 0x20;
    static constexpr uint16_t kDetailsRequested = 0x40;
    static constexpr uint16_t kDeleted = kDeletedByOwner | kDeletedByRoom;
    // Bits that describe a session, not the record: never saved.
    static constexpr uint16_t kSavedStatusMask = 0xFFD8;

    // Permission word.
    static constexpr uint16_t kMuted = 0x01;
    static constexpr uint16_t kFriend = 0x02;
    static constexpr uint16_t kAdministrator = 0x04;
    static constexpr uint16_t kMayEditOwn = 0x08;
    static constexpr uint16_t kMayPostNews = 0x10;
    static constexpr uint16_t kNewPermissions = kMayEditOwn | kMayPostNews;

    // The longest password kept; its protected form must fit a record text.
    static constexpr size_t kMaxPasswordBytes = 128;

    ZQLobbyPlayer() = default;
    virtual ~ZQLobbyPlayer();
    ZQLobbyPlayer(const ZQLobbyPlayer&) = delete;
    ZQLobbyPlayer& operator=(const ZQLobbyPlayer&) = delete;

    virtual void ReservedHook() {}
    // The engine ranks everyone alike; the game scores its players.
    virtual void ComputeRankScore() { rankScore = 0; }
    // A new, empty player of the same class.
    virtual std::unique_ptr<ZQLobbyPlayer> CreateNew() const { return std::make_unique<ZQLobbyPlayer>(); }
    virtual bool ShouldSave() const { return true; }
    // Writes the record; returns its running check value, whose low byte is
    // the record's check byte.
    virtual uint32_t WriteRecord(ZQFile& out, const ZQLobbyRecordScope& scope);
    // Reads a record written in the layout of roomVersion. False (the
    // record partly read) when the bytes are damaged; check gets the running
    // check value (0 for layouts before 10).
    virtual bool ReadRecord(ZQCheckedReader& in, int32_t roomVersion, int32_t recordVersion,
                            const ZQLobbyRecordScope& scope, uint32_t& check);
    virtual const std::string& GetName() const { return name; }
    virtual void WriteNetInfo(ZQBitWriter&) {}
    virtual void ReadNetInfo(ZQBitReader&) {}
    virtual void ClearNewsList(NewsList& list) { list.clear(); }
    // A u32 count, then the items; returns the mailbox sum.
    virtual uint32_t WriteMailbox(const NewsList& list, ZQFile& out);
    // Appends the items read to list; false when the bytes are damaged.
    virtual bool ReadMailbox(NewsList& list, ZQCheckedReader& in, int32_t roomVersion, int32_t recordVersion,
                             uint32_t& sum);

    // Passwords. A room server keeps an Argon2id verifier, a client the
    // password itself (it logs in with it); either is held protected. An
    // empty password leaves the record with none. False when the password is
    // too long or cannot be stored.
    bool SetPassword(const std::string& password, const ZQLobbyRecordScope& scope);
    // True only for the right password; a record without a usable one
    // matches nothing. On a server a record still holding the password gets
    // a verifier on its first match.
    bool CheckPassword(const std::string& attempt, const ZQLobbyRecordScope& scope);
    // The clear password a client logs in with; empty on a server, or when
    // there is none.
    std::string GetPassword(const ZQLobbyRecordScope& scope) const;
    bool HasPassword() const { return !storedPassword.empty(); }
    // The password field as it is stored: protected text.
    const std::string& StoredPassword() const { return storedPassword; }
    // The slow halves of SetPassword and CheckPassword, free of any record
    // so that a worker thread can run them: a verifier (empty when it
    // cannot be made), and whether an attempt matches a stored secret (a
    // verifier, or a clear password from a client-mode file).
    static std::string MakeVerifier(const std::string& password);
    static bool MatchesSecret(const std::string& secret, const std::string& attempt);
    static bool IsVerifierText(const std::string& secret);
    // The unprotected stored secret (empty without one); and a verifier
    // made elsewhere, kept as a server's record keeps it.
    std::string StoredSecret(const ZQLobbyRecordScope& scope) const;
    bool SetVerifier(const std::string& verifier, const ZQLobbyRecordScope& scope);
    // Takes the other record's stored password as it stands (same key).
    void CopyPasswordFrom(const ZQLobbyPlayer& other) { storedPassword = other.storedPassword; }
    // Verifier cost. Tests lower it (a verifier carries its own cost, so
    // checking is unaffected); the default is the common floor for Argon2id.
    static void SetPasswordHashCost(unsigned long long passes, size_t memoryBytes);

    uint32_t id = 0;
    int32_t clientIndex = kNoClient;
    uint32_t updateCounter = 0;
    // Public and local-network addresses, both in network byte order; a
    // local address of 0 means none is known.
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    int32_t ping = -1;  // ms; -1 while none was measured
    uint8_t pingId = 0;
    uint32_t pingSentAt = 0;
    int32_t lastBroadcastStatus = -1;
    int32_t lastBroadcastCounter = -1;
    ZQSystemTime lastLogin;
    NewsList mailbox;       // server: private news for the player; client: the local player's saved items
    NewsList receivedNews;  // what this program's player received
    int32_t lastRoomNewsId = 0;
    int32_t lastGlobalNewsId = 0;
    std::string name;
    std::string reserved;  // carried by the file and the login message only
    std::string notes;
    int32_t wins = 0;
    int32_t losses = 0;
    int32_t quits = 0;
    int32_t rank = -1;
    int32_t rankScore = 0;
    uint16_t status = 0;
    uint16_t permissions = kNewPermissions;
    ZQLobbyGame* hostedGame = nullptr;

private:
    bool StoreSecret(const std::string& secret, const ZQLobbyRecordScope& scope);

    std::string storedPassword;  // protected text, or empty
};
