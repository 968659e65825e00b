#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "engine/core/ZQProtectedText.h"
#include "lobby/chat/ChatRoom.h"
#include "lobby/news/NewsItem.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/room/ZQRoomJournal.h"
#include "lobby/room/ZQSystemTime.h"

class ZQBuffer;
class ZQFileSaver;

// A game room: its identity and description, its players with their
// standings, the games offered and played, the chat rooms and the news. It
// keeps its files (room file, mailboxes, log) in a folder of its own.
// Main thread only.
class ZQLobby {
public:
    static constexpr int32_t kRoomFileVersion = 15;
    static constexpr int32_t kAdminCodeLength = 10;
    static constexpr uint32_t kMaxPlayerId = 0x7FFFFFFE;
    static constexpr int32_t kMaxGameId = 0x7FFFFFFE;
    static constexpr size_t kMaxRoomFileBytes = size_t(64) << 20;
    static constexpr size_t kMaxMailboxBytes = size_t(1) << 20;
    static constexpr uint32_t kMailboxMagic = 0x5A514D4C;  // 'ZQML'
    static constexpr size_t kLogLineBytes = 2048;

    // Load's answers.
    // kUnreadable: the file is there (or may be) but could not be read; the
    // room is then never saved over it.
    enum LoadResult : int32_t { kLoaded = 0, kNoFile = 1, kDamaged = 2, kUnreadable = 3 };

    ZQLobby();
    virtual ~ZQLobby();
    ZQLobby(const ZQLobby&) = delete;
    ZQLobby& operator=(const ZQLobby&) = delete;

    // The room this program hosts or has joined, as the lobby service
    // publishes it; none offline.
    static ZQLobby* Current();
    static bool HasRoom() { return Current() != nullptr; }
    // A line in the current room's log (outside text through "%s").
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The opener's choices. The folder ends in '/'; by default "GameRooms"
    // in the user data folder, and the two keys beside the settings. Each
    // test (or each program in one process) sets its own.
    void SetFolder(const std::string& folder);
    void SetKeyFiles(const std::string& secretKeyPath, const std::string& installationKeyPath);
    // Whether this program is the room's server: it ranks, keeps the
    // mailboxes, the administrator flags and password verifiers.
    bool serverMode = false;
    // Makes the empty players a room file is read into.
    std::function<std::unique_ptr<ZQLobbyPlayer>()> createPlayer;
    // The layout version of the player records this room writes.
    int32_t playerRecordVersion = 0;

    virtual std::unique_ptr<ZQLobbyGame> RemoveGame(int32_t gameId);
    // Gives the game the next id (wrapping from the largest to 1), then lists it.
    virtual void AddNewGame(std::unique_ptr<ZQLobbyGame> game);
    // Lists the game unless it is listed already; its position.
    virtual size_t AddGame(std::unique_ptr<ZQLobbyGame> game);
    virtual void SortGames() {}
    virtual void RemoveFinishedGames() {}
    virtual std::unique_ptr<ChatRoom> RemoveChatRoom(int32_t chatRoomId);
    // Removes every room the test holds for, in one pass; how many went.
    virtual size_t RemoveChatRooms(const std::function<bool(ChatRoom&)>& gone);
    // Writes the room file (and the mailboxes due) now, after whatever
    // still waits to be written in the background. False (logged) when the
    // file could not be written; the old one stays.
    virtual bool Save();
    // Lays the room file (and the mailboxes due) out now and hands the
    // bytes to the saver thread: the frame never waits for the disk. A
    // saver that is full keeps the save due.
    void SaveInBackground();
    // Reads wait for whatever the room's saver still has to write.
    virtual int32_t Load();
    virtual bool SaveMailbox(ZQLobbyPlayer* player);
    virtual void LoadMailbox(ZQLobbyPlayer* player);
    // The mailbox changed: it is written with the room's next save, so that
    // a burst of posts costs one write per mailbox, not a write a post.
    void MailboxDue(const ZQLobbyPlayer* player);
    // Returns once every save handed to the saver thread is on disk.
    void FlushSaves();
    // The bytes of the mailbox files, as last written or read.
    size_t MailBytes() const { return mailBytes; }

    ZQLobbyPlayer* FindPlayer(uint32_t playerId) const;
    // The player with the least id not below this one; none past the last.
    ZQLobbyPlayer* FindPlayerFrom(uint32_t playerId) const;
    ZQLobbyPlayer* FindPlayerByName(const std::string& playerName) const;
    // The online record on the connection. A host finds it in the index its
    // connections keep (BindClient), so that a message costs the same in a
    // room of any size; a member's copy of a room is walked.
    ZQLobbyPlayer* FindPlayerByClient(int32_t clientIndex) const;
    // Gives the record the connection (kNoClient for none) and keeps the
    // index: every change of a listed record's connection goes through here.
    void BindClient(ZQLobbyPlayer* player, int32_t clientIndex);
    // The host's index behind FindPlayerByClient, for a walk of the players
    // online that costs the connections, not the room.
    const std::unordered_map<int32_t, ZQLobbyPlayer*>& ClientIndex() const { return byClient; }
    ZQLobbyGame* FindGame(int32_t gameId) const;
    ChatRoom* FindChatRoom(int32_t chatRoomId) const;
    int32_t FindChatRoomOfPlayer(uint32_t playerId) const;
    bool IsNameFree(const std::string& playerName) const;
    ZQLobbyPlayer* GetLastLocalPlayer() const;
    // Lists the player (owned) and indexes it by id (unless that id is
    // indexed already) and by name.
    ZQLobbyPlayer* AddPlayer(std::unique_ptr<ZQLobbyPlayer> player);
    // Every change of a listed player's name goes through here, so that a
    // name lookup stays one index lookup.
    void RenamePlayer(ZQLobbyPlayer* player, const std::string& newName);
    // Gives the player the next id first; none (logged) once ids run out.
    ZQLobbyPlayer* AddNewPlayer(std::unique_ptr<ZQLobbyPlayer> player);
    // Ranks the new player (as the last, which a player with no results
    // is) and keeps its record on disk before anyone is told its id: a host
    // that died first would otherwise lose the account and hand the id to
    // the next newcomer. A hosted room that was loaded appends the record to
    // its journal, on the journal's own thread, so the frame goes on; any
    // other (or one whose journal could not be read) writes its room file
    // now. A room that keeps no files keeps the player at once.
    void KeepNewPlayer(ZQLobbyPlayer* player);
    enum class Keeping { kWaiting, kKept, kFailed };
    // Where the record of the new player of that id stands: kept or failed
    // is answered once. A player whose record could not be written is taken
    // out of the room again (its id stays used).
    Keeping NewPlayerKept(uint32_t playerId);
    bool IsKeepingNewPlayer(uint32_t playerId) const;
    // The journal's records are folded into the room file by its next save;
    // past this many the save is due.
    static constexpr size_t kFoldRecords = 64;
    // Without save, the file is only marked due (the lobby writes it at
    // most once a frame).
    void Rerank(bool save = true);
    // A change waits to be written: SaveIfDue hands it to the saver once.
    bool saveDue = false;
    // Set when the room file could not be read: what is in memory is not
    // the room, and saving it would replace every account.
    bool readOnly = false;
    // Players whose mailbox file could not be read: their mail is kept on
    // disk rather than saved over.
    std::set<uint32_t> unreadMailboxes;
    void SaveIfDue();
    // The room file's length at the last save (or load).
    size_t savedBytes = 0;
    // 1 by status, 2 by name, 3 by rank; other modes leave the order.
    void SortPlayers(int32_t mode);
    std::string GetStatsText() const;

    // Reads the room file's header into the room; true when its code shows
    // that this installation created the room.
    bool ReadHeader(class ZQCheckedReader& in);
    bool IsOwnRoom() const;
    // The key this room's secrets and records use.
    ZQLobbyRecordScope RecordScope() { return {serverMode, secrets.get()}; }

    // The key file that tells this installation's rooms apart.
    const std::string& InstallationKeyPath() const { return installationKeyPath; }
    std::string RoomFilePath() const;
    std::string MailboxPath(uint32_t playerId) const;
    std::string LogPath() const;
    // New players' records between two saves: "<room id>.kvj".
    std::string JournalPath() const;
    // Where a damaged room file is set aside: copy 1 is "<room id>.kvl.damaged",
    // copy n "<room id>.kvl.<n>.damaged". Each is kept under a name of its
    // own, up to kMaxDamagedCopies; past them the newest takes the last name,
    // so that the first copies (the oldest records) stay.
    static constexpr int32_t kMaxDamagedCopies = 8;
    std::string DamagedCopyPath(int32_t copy) const;
    // A damaged journal goes aside the same way, as "<room id>.kvj.damaged"
    // and "<room id>.kvj.<n>.damaged".
    std::string DamagedJournalPath(int32_t copy) const;
    // Copy n of a file set aside: "<path>.damaged", "<path>.<n>.damaged".
    static std::string DamagedCopyOf(std::string path, int32_t copy);

    // Room log.
    void LogText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogLine(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    bool OpenLog();
    // The room log's cap: past it the log goes aside as "<room id>.old.log"
    // and a new one begins.
    static constexpr uint64_t kLogCapBytes = uint64_t(4) << 20;

    // Fuzzing only: reads go on past wrong check bytes and totals, so that
    // what lies behind them is reached.
    static void SkipIntegrityChecks(bool skip);

    ZQGuid roomId;
    std::string name;
    std::string adminCode;
    std::string notes;
    std::string location;
    std::string address;
    int32_t port = 0;
    uint32_t updateNumber = 0;
    uint32_t playerListChanges = 0;
    uint32_t gameListChanges = 0;
    uint32_t chatRoomListChanges = 0;
    int32_t maxPlayers = 32;
    uint32_t nextPlayerId = 1;
    uint32_t lastLocalPlayerId = 0;
    uint8_t isPublic = 0;
    int32_t lastNewsId = 0;
    NewsList news;  // newest first
    std::vector<std::unique_ptr<ZQLobbyPlayer>> players;
    std::vector<std::unique_ptr<ZQLobbyGame>> games;
    int32_t nextGameId = 1;
    int32_t nextChatRoomId = 1;
    std::vector<std::unique_ptr<ChatRoom>> chatRooms;
    uint8_t logOn = 0;

protected:
    std::string folder;
    std::string installationKeyPath;
    std::unique_ptr<ZQProtectedText> secrets;

private:
    // Items 1 to 7 of a room file; false when they are damaged or newer.
    bool ReadHeaderFields(class ZQCheckedReader& in, int32_t& version, int32_t& recordVersion);
    bool ReadPlayers(class ZQCheckedReader& in, int32_t version, int32_t recordVersion, uint32_t& total);
    void ClearPlayers();
    // Renames the file (what names it in the log) to the first free name of
    // copyPath(1..kMaxDamagedCopies).
    static void KeepAside(const std::string& path, const char* what,
                          const std::function<std::string(int32_t)>& copyPath);
    void KeepDamaged();

    // The journal of new players (ZQLobbyJournal.cpp). Open once a hosted
    // room was loaded and its journal read (or found missing).
    std::shared_ptr<ZQRoomJournal> journal;
    // New players whose record is on its way to the journal; one the
    // journal refused (it was full) keeps its bytes to be offered again.
    struct KeepingPlayer {
        Keeping state = Keeping::kWaiting;
        uint64_t ticket = 0;
        std::string framed;
    };
    std::map<uint32_t, KeepingPlayer> keeping;  // player id ->
    // New players taken out again: a pointer taken to one while it waited
    // still finds it. As few as the new players an hour lets in.
    std::vector<std::unique_ptr<ZQLobbyPlayer>> takenOut;
    // Records handed to the journal since a save was last handed over.
    size_t journalRecords = 0;
    // What the journal was, logged: kDamaged (the room still opens) or
    // kUnreadable (it does not: the ids it handed out are not known).
    enum class JournalRead { kWhole, kDamaged, kUnreadable };
    JournalRead ReadJournal();
    ZQRoomJournal::Header JournalHeader() const;
    void TakeOutNewPlayer(ZQLobbyPlayer* player);
    // What the saver runs once a room file laid out with these players is
    // on disk: their records leave the journal.
    std::function<void()> FoldJournalAfter(uint32_t nextId, std::set<uint32_t> skipped);
    // Rerank's last walk, so that a new player is ranked as the last
    // without a walk of its own; a score that would not rank last has the
    // next save rank the room.
    void RankNewPlayer(ZQLobbyPlayer* player);
    int32_t rankedCount = 0, lastRankedScore = -10000, lastRankedRank = -10000;
    bool rerankDue = false;

    std::map<uint32_t, ZQLobbyPlayer*> idIndex;
    std::set<uint32_t> mailboxesDue;
    std::map<uint32_t, size_t> mailboxFileBytes;  // player id -> bytes
    size_t mailBytes = 0;
    void CountMailbox(uint32_t playerId, size_t bytes);
    // Hands each mailbox due to the saver; one it refuses stays due, unless
    // wait is set: the saver is then emptied and offered it again.
    void SaveDueMailboxes(bool wait);
    // The bytes of a file and how many of them count; none (logged when it
    // matters) when this room may not write it.
    struct LaidOut {
        std::unique_ptr<ZQBuffer> bytes;
        int32_t length = 0;
        // The room file's: the next player id, and the players it leaves out.
        uint32_t nextId = 0;
        std::set<uint32_t> skipped;
    };
    bool MaySaveRoom() const;
    LaidOut LayOutRoomFile();
    LaidOut LayOutMailbox(ZQLobbyPlayer* player, const std::string& path);
    // Held from the first background save on.
    std::shared_ptr<ZQFileSaver> saver;
    ZQFileSaver& Saver();
    // Chat room id -> position in chatRooms, for the first room of each id;
    // brought up to date by the lookups.
    void IndexChatRooms(bool afresh) const;
    mutable std::unordered_map<int32_t, size_t> chatRoomIndex;
    mutable size_t indexedChatRooms = 0;
    struct IndexedEnd {
        const ChatRoom* room = nullptr;
        int32_t id = 0;
    };
    mutable IndexedEnd indexedHead, indexedTail;
    // Connection -> the record last bound to it; checked against the record
    // at each lookup.
    std::unordered_map<int32_t, ZQLobbyPlayer*> byClient;
    // Keyed by the upper-cased name; a member's side can list several
    // records under one name for a while ("New Player" until details come).
    std::multimap<std::string, ZQLobbyPlayer*> nameIndex;
    // The clear code the stored text protects: protected again only when
    // the code changes, so saving twice writes the same file.
    std::string storedAdminCode;
    std::string storedAdminCodeClear;
    FILE* logFile = nullptr;
    uint64_t logBytes = 0;
    // Opens the log with room for length more bytes, setting a full one aside.
    bool MakeLogRoom(size_t length);
};

// The room's administrator code: length characters from the digits 1 to 9
// and the capital letters other than I and O, fixed by the upper-cased name,
// the room id and this installation's key (the file at keyPath, made on
// first use). Empty when the key cannot be had.
std::string MakeAdminCode(const std::string& roomName, int32_t length, const ZQGuid& roomId,
                          const std::string& keyPath);
// The installation key's default place: the user data folder.
std::string DefaultInstallationKeyPath();
// Upper-cases ASCII letters in place.
void ToUpperInPlace(std::string& text);
