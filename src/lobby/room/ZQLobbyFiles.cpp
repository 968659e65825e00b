// The room's files: the room file, the players' mailbox files and the log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQReplaceFile.h"
#include "engine/resources/ZQCheckedReader.h"
#include "lobby/room/ZQFileSaver.h"
#include "lobby/room/ZQLayoutFile.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQRoomFields.h"

using ZQRoomFields::kMaxText;

namespace {

constexpr mode_t kFileMode = 0600;
constexpr size_t kMaxPathLength = 259;
std::atomic<bool> skipChecks{false};
using ZQRoomFields::ReadOutcome;
using ZQRoomFields::ReadWholeFile;

// The buffer's first length bytes (it grows in steps, so its size is more).
bool WriteFile(const std::string& path, ZQBuffer& bytes, int32_t length, const char* what) {
    const char* step = nullptr;
    if (ZQReplaceFile(path, bytes.GetData(), size_t(length), kFileMode, &step)) return true;
    LogMessage("%s %s not saved: %s failed (%s)", what, path.c_str(), step ? step : "?", std::strerror(errno));
    return false;
}

// The smallest player record of a layout: every text empty, no mailbox.
size_t MinRecordBytes(int32_t v) {
    return 4 + (v > 2 ? 2 : 0) + 3 * 4 + 3 * 4 + (v >= 5 ? 4 + 4 + 1 : 0) + (v >= 6 ? 4 : 0) +
           (v >= 9 ? ZQSystemTime::kBytes : 0) + (v >= 11 ? 2 : 0) + (v >= 12 ? 4 : 0) + (v > 9 ? 1 : 0);
}

size_t NewsBytes(const NewsList& list) {
    size_t bytes = 4;
    for (const auto& item : list)
        bytes += NewsItem::kMinBytes + item->senderName.size() + item->subject.size() + item->body.size();
    return bytes;
}

// Room enough for the room file, so the buffer is sized once: growing, it
// would copy itself as it went.
size_t RoomFileBytes(const ZQLobby& room) {
    constexpr size_t kRecordSlack = 512;  // the fixed fields, and what a game's record appends
    size_t bytes = 1024 + 4 * kMaxText + NewsBytes(room.news);
    for (const auto& p : room.players)
        bytes += kRecordSlack + p->name.size() + p->notes.size() + p->reserved.size() + p->StoredPassword().size() +
                 NewsBytes(p->mailbox);
    return bytes;
}

// A record's fields span its object (one of the game's is about 550 bytes),
// and the records lie wherever the heap put them, in rank order: those a few
// places ahead are fetched while this one is written, or each record would
// wait for memory in turn.
constexpr size_t kFetchAhead = 4;
constexpr uintptr_t kFetchBytes = 576;
constexpr uintptr_t kCacheLine = 64;

void FetchRecord(const std::vector<std::unique_ptr<ZQLobbyPlayer>>& players, size_t at) {
    if (at >= players.size()) return;
    const uintptr_t record = reinterpret_cast<uintptr_t>(players[at].get());
    for (uintptr_t offset = 0; offset < kFetchBytes; offset += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(record + offset));
}

}  // namespace

// A damaged room file is set aside before anything is saved over it, so
// that what it still holds is not lost to the next save; an earlier copy
// holds records that this one may lack, so it is not replaced.
void ZQLobby::KeepDamaged() {
    KeepAside(RoomFilePath(), "game room file", [this](int32_t copy) { return DamagedCopyPath(copy); });
}

void ZQLobby::KeepAside(const std::string& path, const char* what,
                        const std::function<std::string(int32_t)>& copyPath) {
    std::string aside;
    for (int32_t copy = 1; copy <= kMaxDamagedCopies; ++copy) {
        aside = copyPath(copy);
        struct stat info;
        if (::lstat(aside.c_str(), &info) != 0 && errno == ENOENT) break;
    }
    if (std::rename(path.c_str(), aside.c_str()) == 0) LogMessage("Damaged %s kept as %s", what, aside.c_str());
}

void ZQLobby::SkipIntegrityChecks(bool skip) { skipChecks = skip; }

std::string ZQLobby::RoomFilePath() const { return folder + GuidToText(roomId) + ".kvl"; }

std::string ZQLobby::MailboxPath(uint32_t playerId) const {
    return folder + GuidToText(roomId) + "-" + std::to_string(playerId) + ".kvn";
}

std::string ZQLobby::LogPath() const { return folder + GuidToText(roomId) + ".log"; }

std::string ZQLobby::DamagedCopyOf(std::string path, int32_t copy) {
    // Appended part by part (GCC 12 takes a literal put in front of a
    // number for an overlapping copy, -Wrestrict).
    if (copy > 1) path.append(".").append(std::to_string(copy));
    return path.append(".damaged");
}

std::string ZQLobby::DamagedCopyPath(int32_t copy) const { return DamagedCopyOf(RoomFilePath(), copy); }

bool ZQLobby::MaySaveRoom() const {
    if (folder.empty() || readOnly) return false;
    // A client's copy of a room this installation created lacks the host's
    // mailboxes and verifiers: the host's own file must not be replaced by it.
    return serverMode || !IsOwnRoom();
}

ZQLobby::LaidOut ZQLobby::LayOutRoomFile() {
    if (adminCode != storedAdminCodeClear) {
        storedAdminCode = adminCode.empty() ? std::string{} : secrets->Protect(adminCode);
        storedAdminCodeClear = storedAdminCode.empty() ? std::string{} : adminCode;
    }
    // Sized once: the last file's length and a margin, or before any the
    // estimate from the records alone. That one is generous, and every
    // byte of a new buffer is cleared (and, new to the process, faulted
    // in) in the frame that lays the file out: the saver's last buffer is
    // taken again when it is large enough.
    const size_t estimate =
        std::min(savedBytes > 0 ? savedBytes + savedBytes / 8 + 4096 : RoomFileBytes(*this), kMaxRoomFileBytes);
    LaidOut laid;
    laid.bytes = saver ? saver->TakeSpare() : nullptr;
    if (!laid.bytes || size_t(laid.bytes->GetSize()) < estimate) {
        laid.bytes = std::make_unique<ZQBuffer>();
        laid.bytes->Allocate(int32_t(estimate), 0);
    }
    ZQLayoutFile out(*laid.bytes);
    out.WriteInt32(kRoomFileVersion);
    out.WriteInt32(playerRecordVersion);
    out.WriteGuid(roomId);
    ZQRoomFields::WriteText(out, name, kMaxText);
    ZQRoomFields::WriteText(out, storedAdminCode, kMaxText);
    ZQRoomFields::WriteText(out, location, kMaxText);
    ZQRoomFields::WriteText(out, notes, kMaxText);
    out.WriteUInt8(isPublic ? 1 : 0);
    out.WriteInt32(lastNewsId);
    out.WriteInt32(int32_t(news.size()));
    uint32_t total = 0;
    for (const auto& item : news) {
        item->Write(out);
        total += item->Sum();
    }
    out.WriteInt32(int32_t(lastLocalPlayerId));
    const int32_t countAt = out.Tell();
    out.WriteInt32(0);
    int32_t written = 0;
    const ZQLobbyRecordScope scope = RecordScope();
    laid.nextId = nextPlayerId;
    for (size_t i = 0; i < players.size(); ++i) {
        FetchRecord(players, i + kFetchAhead);
        ZQLobbyPlayer* player = players[i].get();
        if (!player->ShouldSave()) {
            // A journal's record of it is still the only one.
            if (journal) laid.skipped.insert(player->id);
            continue;
        }
        // Past the cap the file is refused below: the rest is not written.
        if (size_t(out.Tell()) > kMaxRoomFileBytes) break;
        const uint8_t check = uint8_t(player->WriteRecord(out, scope));
        out.WriteUInt8(check);
        total += check;
        ++written;
    }
    out.WriteInt32(int32_t(total));
    const int32_t length = out.Tell();
    savedBytes = size_t(length);
    // A file its reader would refuse is not written.
    if (out.GetStatus() != ZQFile::kStatusOk || size_t(length) > kMaxRoomFileBytes) {
        LogMessage("Game room file %s not saved: larger than %zu bytes", RoomFilePath().c_str(), kMaxRoomFileBytes);
        return {};
    }
    out.Seek(0, countAt);
    out.WriteInt32(written);
    laid.length = length;
    return laid;
}

bool ZQLobby::Save() {
    if (!MaySaveRoom()) return false;
    SaveDueMailboxes(true);
    LaidOut laid = LayOutRoomFile();
    if (!laid.bytes) return false;
    // Through the saver all the same, so that its buffer serves the next
    // save. What still waits is older and lands first; a failure counted
    // after that is this file's (only this thread hands files in).
    ZQFileSaver& files = Saver();
    files.Flush();
    const uint64_t failed = files.Failures();
    std::function<void()> fold = FoldJournalAfter(laid.nextId, std::move(laid.skipped));
    if (!files.Submit(RoomFilePath(), std::move(laid.bytes), size_t(laid.length), kFileMode, "Game room file",
                      std::move(fold)))
        return false;
    files.Flush();
    return files.Failures() == failed;
}

void ZQLobby::SaveInBackground() {
    if (!MaySaveRoom()) return;
    SaveDueMailboxes(false);
    LaidOut laid = LayOutRoomFile();
    if (!laid.bytes) return;
    std::function<void()> fold = FoldJournalAfter(laid.nextId, std::move(laid.skipped));
    if (!Saver().Submit(RoomFilePath(), std::move(laid.bytes), size_t(laid.length), kFileMode, "Game room file",
                        std::move(fold)))
        saveDue = true;
}

ZQFileSaver& ZQLobby::Saver() {
    if (!saver) saver = ZQFileSaver::Shared();
    return *saver;
}

void ZQLobby::FlushSaves() {
    if (const std::shared_ptr<ZQFileSaver> shared = saver ? saver : ZQFileSaver::Shared(false)) shared->Flush();
    // After the saver: the folds its saves hand on are the journal's.
    if (journal) journal->Flush();
}

bool ZQLobby::ReadHeaderFields(ZQCheckedReader& in, int32_t& version, int32_t& recordVersion) {
    if (!in.ReadS32(version) || !in.ReadS32(recordVersion) || version < 1 || version > kRoomFileVersion) return false;
    if (version <= 7) return true;
    std::string storedCode;
    if (!ZQRoomFields::ReadGuid(in, roomId) || !ZQRoomFields::ReadText(in, name, kMaxText) ||
        !ZQRoomFields::ReadText(in, storedCode, kMaxText) || !ZQRoomFields::ReadText(in, location, kMaxText) ||
        !ZQRoomFields::ReadText(in, notes, kMaxText))
        return false;
    adminCode = storedCode.empty() ? std::string{} : secrets->Unprotect(storedCode);
    storedAdminCode = adminCode.empty() ? std::string{} : storedCode;
    storedAdminCodeClear = adminCode;
    return true;
}

bool ZQLobby::ReadHeader(ZQCheckedReader& in) {
    int32_t version = 0, recordVersion = 0;
    return ReadHeaderFields(in, version, recordVersion) && IsOwnRoom();
}

int32_t ZQLobby::Load() {
    FlushSaves();
    journal.reset();
    keeping.clear();
    journalRecords = 0;
    ClearPlayers();
    news.clear();
    const std::string path = RoomFilePath();
    ZQBuffer bytes;
    int error = 0;
    readOnly = false;
    savedBytes = 0;
    // Players the room file lacks come from the journal; a room of them
    // alone (its file was set aside or never written) is saved at once.
    auto fromJournal = [this](int32_t result) -> int32_t {
        const JournalRead read = serverMode ? ReadJournal() : JournalRead::kWhole;
        if (read == JournalRead::kUnreadable) {
            readOnly = true;
            return kUnreadable;
        }
        const bool whole = read == JournalRead::kWhole;
        if (players.empty()) return whole ? result : kDamaged;
        Rerank();
        return whole && result == kNoFile ? kLoaded : kDamaged;
    };
    switch (ReadWholeFile(path, kMaxRoomFileBytes, bytes, error)) {
    case ReadOutcome::kMissing:
        return fromJournal(kNoFile);
    case ReadOutcome::kFailed:
        LogMessage("Game room file %s could not be read (%s); the room is not opened and the file is kept",
                   path.c_str(), std::strerror(error));
        readOnly = true;
        return kUnreadable;
    case ReadOutcome::kTooLarge:
        LogMessage("Game room file %s is damaged: larger than %zu bytes", path.c_str(), kMaxRoomFileBytes);
        KeepDamaged();
        return fromJournal(kDamaged);
    case ReadOutcome::kRead:
        // The next save's buffer is sized by it, and the guards' budgets
        // count it from the start.
        savedBytes = size_t(bytes.GetSize());
        break;
    }
    ZQCheckedReader in(bytes);
    int32_t version = 0, recordVersion = 0;
    bool intact = ReadHeaderFields(in, version, recordVersion);
    if (intact && version > 7) {
        uint8_t publicFlag = 0;
        intact = in.ReadU8(publicFlag);
        isPublic = publicFlag != 0;
    }
    uint32_t total = 0;
    if (intact && version > 12) {
        uint32_t count = 0;
        intact = in.ReadS32(lastNewsId) && ZQRoomFields::ReadCount(in, count, NewsItem::kMinBytes);
        for (uint32_t i = 0; intact && i < count; ++i) {
            auto item = std::make_unique<NewsItem>();
            intact = item->Read(in);
            total += item->Sum();
            if (intact) news.push_back(std::move(item));
        }
    }
    if (intact) intact = ReadPlayers(in, version, recordVersion, total);
    int32_t storedTotal = 0;
    if (intact && !in.ReadS32(storedTotal)) intact = false;
    if (intact && uint32_t(storedTotal) != total && !skipChecks) {
        LogMessage("Game room file %s is damaged: its total does not match", path.c_str());
        intact = false;
    }
    if (!intact) {
        LogMessage("Game room file %s is damaged; %zu players read", path.c_str(), players.size());
        KeepDamaged();
    }
    if (serverMode) {
        const JournalRead read = ReadJournal();
        if (read == JournalRead::kUnreadable) {
            readOnly = true;
            return kUnreadable;
        }
        if (read == JournalRead::kDamaged) intact = false;
    }
    Rerank();
    return intact ? kLoaded : kDamaged;
}

bool ZQLobby::ReadPlayers(ZQCheckedReader& in, int32_t version, int32_t recordVersion, uint32_t& total) {
    int32_t lastLocal = 0;
    uint32_t count = 0;
    if (!in.ReadS32(lastLocal) || !in.ReadU32(count)) return false;
    lastLocalPlayerId = uint32_t(lastLocal);
    const ZQLobbyRecordScope scope = RecordScope();
    bool intact = true;
    // A count the bytes cannot hold is damage; the records that are there
    // are still read, up to what the bytes can hold.
    const uint64_t fits = uint64_t(in.Remaining()) / MinRecordBytes(version);
    if (count > fits) {
        LogMessage("Game room file: %u players announced, room for at most %llu", count, (unsigned long long)fits);
        count = uint32_t(fits);
        intact = false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<ZQLobbyPlayer> player = createPlayer();
        uint32_t check = 0;
        uint8_t stored = 0;
        if (!player->ReadRecord(in, version, recordVersion, scope, check) || (version > 9 && !in.ReadU8(stored))) {
            LogMessage("Game room file: player record %u of %u is cut or damaged; reading stops", i + 1, count);
            intact = false;
            break;
        }
        total += check & 0xFF;
        if (version > 9) {
            if (stored != (check & 0xFF) && !skipChecks) {
                LogMessage("Game room file: player record %u of %u is damaged and dropped", i + 1, count);
                intact = false;
                continue;
            }
        }
        const uint32_t id = player->id;
        if (id == 0 || id > kMaxPlayerId || FindPlayer(id) || FindPlayerByName(player->name)) {
            LogMessage("Game room file: player record %u of %u has an unusable or repeated id or name; dropped", i + 1,
                       count);
            intact = false;
            continue;
        }
        AddPlayer(std::move(player));
        if (id > nextPlayerId) nextPlayerId = id;
    }
    ++nextPlayerId;
    return intact;
}

ZQLobby::LaidOut ZQLobby::LayOutMailbox(ZQLobbyPlayer* player, const std::string& path) {
    if (!player || folder.empty() || readOnly || unreadMailboxes.count(player->id)) return {};
    if (path.size() > kMaxPathLength) {
        LogMessage("Mailbox file %s not saved: the path is too long", path.c_str());
        return {};
    }
    LaidOut laid;
    laid.bytes = std::make_unique<ZQBuffer>();
    ZQLayoutFile out(*laid.bytes);
    out.WriteUInt32(kMailboxMagic);
    out.WriteUInt32(uint32_t(kRoomFileVersion));
    out.WriteUInt32(uint32_t(playerRecordVersion));
    out.WriteInt32(player->lastRoomNewsId);
    out.WriteInt32(player->lastGlobalNewsId);
    player->WriteMailbox(player->mailbox, out);
    // A mailbox with a field missing would read as damaged, and empty.
    if (out.GetStatus() != ZQFile::kStatusOk) {
        LogMessage("Mailbox file %s not saved: out of memory", path.c_str());
        return {};
    }
    laid.length = out.Tell();
    return laid;
}

bool ZQLobby::SaveMailbox(ZQLobbyPlayer* player) {
    if (!player) return false;
    const std::string path = MailboxPath(player->id);
    LaidOut laid = LayOutMailbox(player, path);
    if (!laid.bytes) return false;
    mailboxesDue.erase(player->id);
    CountMailbox(player->id, size_t(laid.length));
    // A copy of this mailbox still waiting for the saver is older.
    FlushSaves();
    return WriteFile(path, *laid.bytes, laid.length, "Mailbox file");
}

void ZQLobby::MailboxDue(const ZQLobbyPlayer* player) {
    if (!player) return;
    mailboxesDue.insert(player->id);
    saveDue = true;
}

void ZQLobby::SaveDueMailboxes(bool wait) {
    std::set<uint32_t> due;
    due.swap(mailboxesDue);
    for (const uint32_t id : due) {
        ZQLobbyPlayer* player = FindPlayer(id);
        const std::string path = MailboxPath(id);
        LaidOut laid = LayOutMailbox(player, path);
        if (!laid.bytes) continue;
        const size_t length = size_t(laid.length);
        // Bytes the saver refuses are left in laid.
        bool taken = Saver().Submit(path, std::move(laid.bytes), length, kFileMode, "Mailbox file");
        if (!taken && wait) {
            Saver().Flush();
            taken = Saver().Submit(path, std::move(laid.bytes), length, kFileMode, "Mailbox file");
        }
        if (taken) {
            CountMailbox(id, length);
        } else {
            // The saver is full: the disk is behind. The mailbox waits for
            // the room's next save.
            mailboxesDue.insert(id);
            saveDue = true;
        }
    }
}

void ZQLobby::CountMailbox(uint32_t playerId, size_t bytes) {
    size_t& counted = mailboxFileBytes[playerId];
    mailBytes = mailBytes - counted + bytes;
    counted = bytes;
}

void ZQLobby::LoadMailbox(ZQLobbyPlayer* player) {
    if (!player) return;
    FlushSaves();
    player->ClearNewsList(player->mailbox);
    player->lastRoomNewsId = 0;
    player->lastGlobalNewsId = 0;
    const std::string path = MailboxPath(player->id);
    ZQBuffer bytes;
    int error = 0;
    const ReadOutcome outcome = ReadWholeFile(path, kMaxMailboxBytes, bytes, error);
    unreadMailboxes.erase(player->id);
    if (outcome == ReadOutcome::kMissing) return;
    if (outcome == ReadOutcome::kFailed) {
        LogMessage("Mailbox file %s could not be read (%s); it is kept and not saved over", path.c_str(),
                   std::strerror(error));
        unreadMailboxes.insert(player->id);
        return;
    }
    CountMailbox(player->id, size_t(bytes.GetSize()));
    ZQCheckedReader in(bytes);
    uint32_t magic = 0, version = 0, recordVersion = 0, sum = 0;
    const bool read = outcome == ReadOutcome::kRead && in.ReadU32(magic) && magic == kMailboxMagic &&
                      in.ReadU32(version) && version <= uint32_t(kRoomFileVersion) && in.ReadU32(recordVersion) &&
                      recordVersion <= uint32_t(playerRecordVersion) && in.ReadS32(player->lastRoomNewsId) &&
                      in.ReadS32(player->lastGlobalNewsId) &&
                      player->ReadMailbox(player->mailbox, in, int32_t(version), int32_t(recordVersion), sum);
    if (read) return;
    LogMessage("Mailbox file %s is damaged, foreign or newer; the mailbox starts empty", path.c_str());
    player->ClearNewsList(player->mailbox);
    player->lastRoomNewsId = 0;
    player->lastGlobalNewsId = 0;
}

bool ZQLobby::OpenLog() {
    if (logFile) return true;
    if (folder.empty()) return false;
    const int fd = ::open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0) return false;
    struct stat info {};
    logBytes = ::fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
    logFile = ::fdopen(fd, "ab");
    if (!logFile) ::close(fd);
    return logFile != nullptr;
}

bool ZQLobby::MakeLogRoom(size_t length) {
    if (!OpenLog()) return false;
    if (logBytes + length <= kLogCapBytes) return true;
    // The full log goes aside once, as log.txt does, so the two stay
    // within about twice the cap.
    std::fclose(logFile);
    logFile = nullptr;
    const std::string path = LogPath();
    std::rename(path.c_str(), (path.substr(0, path.size() - 4) + ".old.log").c_str());
    return OpenLog();
}

void ZQLobby::LogText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogLine(format, arguments);
    va_end(arguments);
}

void ZQLobby::LogLine(const char* format, va_list arguments) {
    // The program log's budget per line kind comes before any work, so a
    // stranger's flood costs the room a count, not a file.
    uint32_t held = 0;
    if (!logOn || !TakeLogLine(format, &held)) return;
    const ZQSystemTime now = ZQSystemTime::Now();
    char line[kLogLineBytes];
    int stamp = std::snprintf(line, sizeof line, "%02d/%02d/%4d %2d:%02d:%02d:%03d ", now.day, now.month, now.year,
                              now.hour, now.minute, now.second, now.milliseconds);
    if (stamp < 0) return;
    // The text gets what is left after the stamp, CR LF and the terminator.
    const size_t room = sizeof line - size_t(stamp) - 2;
    const int wanted = std::vsnprintf(line + stamp, room, format, arguments);
    size_t length = size_t(stamp) + (wanted < 0 ? 0 : std::min(size_t(wanted), room - 1));
    // A control byte inside (a name with CR LF) cannot start a forged line.
    for (size_t i = size_t(stamp); i < length; ++i)
        if (uint8_t(line[i]) < 32 || line[i] == 127) line[i] = '?';
    line[length++] = '\r';
    line[length++] = '\n';
    char heldLine[64];
    const int heldLength = held ? std::snprintf(heldLine, sizeof heldLine, "(%u similar lines held back)\r\n", held) : 0;
    if (!MakeLogRoom(length + size_t(std::max(heldLength, 0)))) return;
    if (heldLength > 0) std::fwrite(heldLine, 1, size_t(heldLength), logFile);
    std::fwrite(line, 1, length, logFile);
    std::fflush(logFile);
    logBytes += length + size_t(std::max(heldLength, 0));
}
