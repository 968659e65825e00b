#include "lobby/room/ZQFileSaver.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQReplaceFile.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/room/ZQRoomJournal.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

std::unique_ptr<ZQBuffer> Bytes(const std::string& text)
{
    auto buffer = std::make_unique<ZQBuffer>();
    buffer->WriteBytes(int32_t(text.size()), text.data());
    return buffer;
}

// A disk the test holds: the first write waits until the test lets it go,
// so that what is handed in meanwhile is known to wait. Every write is
// counted by path, then done for real.
class HeldDisk {
public:
    ZQFileSaver::WriteFunction Writer()
    {
        return [this](const std::string& path, const void* data, size_t size, mode_t mode, const char** step) {
            {
                std::unique_lock<std::mutex> hold(lock);
                ++writes[path];
                entered = true;
                changed.notify_all();
                changed.wait(hold, [this] { return released; });
            }
            return ZQReplaceFile(path, data, size, mode, step);
        };
    }
    void AwaitFirstWrite()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return entered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        changed.notify_all();
    }
    int Writes(const std::string& path)
    {
        std::lock_guard<std::mutex> hold(lock);
        return writes[path];
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    std::map<std::string, int> writes;
};

}  // namespace

// While the disk is busy, a newer copy of a waiting file takes its place
// (one write, the newer bytes); a copy of the file being written queues
// behind it, so the newer still lands last; the files waiting are bounded.
TEST(FileSaver, TheNewestCopyWinsAndTheWaitingFilesAreBounded)
{
    FileTestFolder folder;
    HeldDisk disk;
    ZQFileSaver saver(disk.Writer());
    const std::string busy = folder.Join("busy.kvn"), box = folder.Join("box.kvn");
    ASSERT_TRUE(saver.Submit(busy, Bytes("busy 1"), 6, 0600, "Mailbox file"));
    disk.AwaitFirstWrite();
    ASSERT_TRUE(saver.Submit(busy, Bytes("busy 2"), 6, 0600, "Mailbox file"));
    ASSERT_TRUE(saver.Submit(box, Bytes("old letters"), 11, 0600, "Mailbox file"));
    ASSERT_TRUE(saver.Submit(box, Bytes("new letters"), 11, 0600, "Mailbox file"));
    EXPECT_EQ(saver.Pending(), 3u) << "the one being written, its newer copy and one box";

    size_t taken = 0;
    for (size_t i = 0; i < 2 * ZQFileSaver::kMaxFiles; ++i)
        taken += saver.Submit(folder.Join("other-" + std::to_string(i)), Bytes("x"), 1, 0600, "Mailbox file");
    EXPECT_EQ(taken, ZQFileSaver::kMaxFiles - 3);
    EXPECT_EQ(saver.Pending(), ZQFileSaver::kMaxFiles);
    // Refused bytes stay with the caller; a newer copy of a waiting file
    // is still taken, since it adds no file.
    std::unique_ptr<ZQBuffer> refused = Bytes("late");
    EXPECT_FALSE(saver.Submit(folder.Join("late"), std::move(refused), 4, 0600, "Mailbox file"));
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(saver.Submit(box, Bytes("newest letters"), 14, 0600, "Mailbox file"));
    EXPECT_FALSE(saver.Submit(box, Bytes("short"), 6, 0600, "Mailbox file")) << "a length past its bytes";

    disk.Release();
    saver.Flush();
    EXPECT_EQ(saver.Pending(), 0u);
    EXPECT_EQ(FileTestFolder::ReadPath(busy), "busy 2");
    EXPECT_EQ(FileTestFolder::ReadPath(box), "newest letters");
    EXPECT_EQ(disk.Writes(busy), 2);
    EXPECT_EQ(disk.Writes(box), 1);
    EXPECT_EQ(saver.Written(), uint64_t(ZQFileSaver::kMaxFiles));
    EXPECT_FALSE(std::filesystem::exists(folder.Join("late")));
}

// A saver that goes writes whatever still waits; a write that fails is
// logged and counted, and the file it would have replaced stays whole.
TEST(FileSaver, StoppingWritesWhatWaitsAndAFailedWriteKeepsTheOldFile)
{
    FileTestFolder folder;
    folder.MakeFolder("rooms");
    const std::string room = folder.Join("rooms/room.kvl");
    folder.Write("rooms/room.kvl", std::string("last good"));
    {
        HeldDisk disk;
        auto saver = std::make_unique<ZQFileSaver>(disk.Writer());
        ASSERT_TRUE(saver->Submit(folder.Join("first"), Bytes("1"), 1, 0600, "Mailbox file"));
        disk.AwaitFirstWrite();
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(saver->Submit(folder.Join("box-" + std::to_string(i)), Bytes(std::to_string(i)), 1, 0600,
                                      "Mailbox file"));
        std::thread stop([&] { saver.reset(); });
        disk.Release();
        stop.join();
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(folder.Read("box-" + std::to_string(i)), std::to_string(i));
    }
    // A write cut short (the file size limit stops it, on the saver's
    // thread as on any): the last good file stays, and no part of the new.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    ZQFileSaver saver;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string big(100, 'r');
    const bool taken = saver.Submit(room, Bytes(big), big.size(), 0600, "Game room file");
    saver.Flush();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(taken);
    EXPECT_EQ(saver.Failures(), 1u);
    EXPECT_EQ(saver.Written(), 0u);
    EXPECT_EQ(folder.Read("rooms/room.kvl"), "last good");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Join("rooms")), {}), 1);
}

// A large buffer written and done with (or replaced by a newer copy) is
// kept for the next large file, the largest of them; small ones are not.
TEST(FileSaver, TheLargestBufferDoneWithIsKeptForTheNextLargeFile)
{
    FileTestFolder folder;
    HeldDisk disk;
    ZQFileSaver saver(disk.Writer());
    const std::string large(ZQFileSaver::kMinSpareBytes, 'L'), larger(ZQFileSaver::kMinSpareBytes + 10, 'R');
    ASSERT_TRUE(saver.Submit(folder.Join("room.kvl"), Bytes(large), large.size(), 0600, "Game room file"));
    disk.AwaitFirstWrite();
    ASSERT_TRUE(saver.Submit(folder.Join("box.kvn"), Bytes(larger), larger.size(), 0600, "Mailbox file"));
    ASSERT_TRUE(saver.Submit(folder.Join("box.kvn"), Bytes("small"), 5, 0600, "Mailbox file"));
    std::unique_ptr<ZQBuffer> spare = saver.TakeSpare();
    ASSERT_NE(spare, nullptr) << "the copy that was replaced";
    EXPECT_EQ(spare->GetSize(), int32_t(larger.size()));
    EXPECT_EQ(saver.TakeSpare(), nullptr) << "taken once";
    disk.Release();
    saver.Flush();
    spare = saver.TakeSpare();
    ASSERT_NE(spare, nullptr) << "the room file's, once written; the small one is not kept";
    EXPECT_EQ(spare->GetSize(), int32_t(large.size()));
    EXPECT_EQ(FileTestFolder::ReadPath(folder.Join("box.kvn")), "small");
    EXPECT_EQ(FileTestFolder::ReadPath(folder.Join("room.kvl")), large);
}

// Every room shares one saver while any holds it, and a new one is made
// once none does.
TEST(FileSaver, RoomsShareOneSaverWhileAnyHoldsIt)
{
    EXPECT_EQ(ZQFileSaver::Shared(false), nullptr);
    std::shared_ptr<ZQFileSaver> first = ZQFileSaver::Shared();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZQFileSaver::Shared(), first);
    EXPECT_EQ(ZQFileSaver::Shared(false), first);
    first.reset();
    EXPECT_EQ(ZQFileSaver::Shared(false), nullptr);
}

namespace {

// A host whose every connection is live, each its own address.
class NewPlayerHost : public RecordingLobby {
public:
    NewPlayerHost() { keepsLastRoom = false; }
    bool IsClientConnected(int32_t index) const override { return index >= 0 && index < 64; }
    uint32_t ClientAddress(int32_t index) const override { return htonl(0x0A000000u + uint32_t(index)); }
    void SaveLogin(ZQLobby*, ZQLobbyPlayer*) override {}
};

// A hosted room of the folder, on the manual clock, that makes new players.
struct NewPlayerRoom {
    struct Answer {
        uint32_t result = 0, value = 0;
        std::string text;
    };
    NewPlayerRoom(const std::string& folder, const ZQGuid& roomId)
    {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        room.SetFolder(folder + "/rooms/");
        room.SetKeyFiles(folder + "/secret.key", folder + "/installation.key");
        room.serverMode = true;
        room.playerRecordVersion = KLVLobby::kPlayerRecordVersion;
        room.name = "Kill Loop";
        room.roomId = roomId;
        room.createPlayer = [this] { return host.CreatePlayer(); };
        host.room = &room;
        host.mode = ZQLobbyCallback::kServer;
    }
    ~NewPlayerRoom()
    {
        host.room = nullptr;
        ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
    }
    // A new player's login on the link, and the answer it got (none, with
    // result 0, past a deadline on the wall clock). An hour later each
    // time: the quotas on new players never hold one back.
    Answer NewPlayer(int32_t link, const std::string& name)
    {
        clock.Advance(3600u * 1000u);
        const size_t before = host.sent.size();
        host.Deliver(link, LoginRequestBytes(name, "pass", true, 21, room.roomId));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            host.Update(16.0f);
            for (size_t i = before; i < host.sent.size(); ++i) {
                const auto& bytes = host.sent[i].bytes;
                if (CodeOf(bytes) != LobbyMsg::Type(LobbyMsg::LoginResult))
                    continue;
                ZQBitReader r(bytes.data(), int32_t(bytes.size()));
                Answer answer;
                uint32_t type = 0;
                r.ReadBits(&type, 32);
                r.ReadBits(&answer.result, 32);
                r.ReadBits(&answer.value, 32);
                r.ReadString(&answer.text, 8);
                return answer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }

    ManualClock clock;
    KLVLobby room;
    NewPlayerHost host;
};

// The host program of the kill loop, in a child process: it says how many
// bytes the journal beside the room file holds, opens the room from its
// folder and says "have ID NAME" for each account there, then "ready",
// then makes accounts one after another and says "told ID NAME" the moment
// an account's program is answered that it was created. Every other run
// also saves the whole room in the background after each account, so that
// kills land in its folds too. It runs until it is killed.
[[noreturn]] void HostNewPlayers(const std::string& folder, const ZQGuid& roomId, int run, int out)
{
    NewPlayerRoom hosted(folder, roomId);
    ::dprintf(out, "journal %zu\n", FileTestFolder::ReadPath(hosted.room.JournalPath()).size());
    if (hosted.room.Load() != ZQLobby::kNoFile && hosted.room.players.empty())
        ::_exit(3);
    for (const auto& p : hosted.room.players)
        ::dprintf(out, "have %u %s\n", p->id, p->name.c_str());
    ::dprintf(out, "ready\n");
    for (int made = 0; made < 64; ++made) {
        const std::string name = "R" + std::to_string(run) + "N" + std::to_string(made);
        const NewPlayerRoom::Answer answer = hosted.NewPlayer(made, name);
        if (answer.result != ZQLobbyCallback::LoginCreated)
            ::_exit(4);
        ::dprintf(out, "told %u %s\n", answer.value, name.c_str());
        if (run % 2 == 1)
            hosted.room.SaveInBackground();
        // A few frames more, as a host runs on after it answered.
        for (int frame = 0; frame < 4; ++frame)
            hosted.host.Update(16.0f);
    }
    ::_exit(0);
}

// The lines a child says, read with a deadline on the wall clock.
class ChildLines {
public:
    explicit ChildLines(int fd) : fd(fd) {}
    // The next line; empty when the child ended or the wait ran out.
    std::string Next(std::chrono::seconds wait = std::chrono::seconds(60))
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) <= 0)
                continue;
            char chunk[512];
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            pending.append(chunk, size_t(got));
        }
    }

private:
    int fd;
    std::string pending;
};

}  // namespace

// A host killed by SIGKILL at any moment after it told new players their
// ids loses none of them: every account told "created" is in the room the
// next run opens (from the room file, or the journal beside it), under its
// own name, and no id is told twice. Most runs open accounts that only the
// journal held.
TEST(FileSaver, ANewPlayerToldItsIdSurvivesAKillOfTheHost)
{
    constexpr int kKills = 50;
    FileTestFolder folder;
    folder.MakeFolder("rooms");
    ZQGuid roomId;
    CreateGuid(&roomId);
    // Every account told its id, in order; those a later run did not find
    // under their names, and those told an id told before.
    std::vector<std::pair<uint32_t, std::string>> told;
    std::set<size_t> lost;
    std::set<uint32_t> ids;
    size_t toldTwice = 0;
    int fromJournal = 0;
    for (int run = 0; run <= kKills; ++run) {
        int lines[2];
        ASSERT_EQ(::pipe(lines), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(lines[0]);
            HostNewPlayers(folder.Join(""), roomId, run, lines[1]);
        }
        ::close(lines[1]);
        ChildLines said(lines[0]);
        std::map<uint32_t, std::string> had;
        const std::string journal = said.Next();
        ASSERT_EQ(journal.rfind("journal ", 0), 0u) << "run " << run << ": " << journal;
        fromJournal += std::stoul(journal.substr(8)) > ZQRoomJournal::kHeaderBytes;
        for (std::string line = said.Next(); line != "ready"; line = said.Next()) {
            ASSERT_FALSE(line.empty()) << "run " << run << " did not open the room";
            std::istringstream words(line.substr(5));
            uint32_t id = 0;
            std::string name;
            words >> id >> name;
            had[id] = name;
        }
        for (size_t i = 0; i < told.size(); ++i) {
            const auto found = had.find(told[i].first);
            if (found == had.end() || found->second != told[i].second)
                lost.insert(i);
        }
        // Killed after one to four accounts were told, the last of them a
        // moment ago; the last run only reads the room.
        const int tellings = run == kKills ? 0 : 1 + run % 4;
        for (int i = 0; i < tellings; ++i) {
            const std::string line = said.Next();
            ASSERT_EQ(line.rfind("told ", 0), 0u) << "run " << run << ": " << line;
            std::istringstream words(line.substr(5));
            uint32_t id = 0;
            std::string name;
            words >> id >> name;
            toldTwice += !ids.insert(id).second;
            told.emplace_back(id, name);
        }
        if (run % 3 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(run % 7));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(lines[0]);
    }
    EXPECT_EQ(lost.size(), 0u) << "accounts lost of the " << told.size() << " told";
    EXPECT_EQ(toldTwice, 0u) << "ids told to a second account";
    EXPECT_GE(told.size(), size_t(kKills));
    EXPECT_GT(fromJournal, kKills / 4) << "runs that found accounts in the journal";
}

// A new player whose record cannot be written is told so, and not kept:
// its id is never told, and the journal keeps no part of it; once the disk
// takes the file again the next new player is saved and told its own id.
TEST(FileSaver, ANewPlayerWhoseRecordCannotBeWrittenIsToldSoAndNotKept)
{
    FileTestFolder folder;
    folder.MakeFolder("rooms");
    ZQGuid roomId;
    CreateGuid(&roomId);
    NewPlayerRoom hosted(folder.Join(""), roomId);
    ASSERT_EQ(hosted.room.Load(), ZQLobby::kNoFile);
    ASSERT_EQ(hosted.NewPlayer(2, "Ann").result, uint32_t(ZQLobbyCallback::LoginCreated));
    const std::string withAnn = FileTestFolder::ReadPath(hosted.room.RoomFilePath());
    const std::string journalWithAnn = FileTestFolder::ReadPath(hosted.room.JournalPath());
    ASSERT_NE(journalWithAnn.find("Ann"), std::string::npos);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const NewPlayerRoom::Answer refused = hosted.NewPlayer(3, "Dana");
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(refused.result, uint32_t(ZQLobbyCallback::LoginFailedText));
    EXPECT_EQ(refused.value, 0u);
    EXPECT_NE(refused.text.find("could not save"), std::string::npos) << refused.text;
    EXPECT_EQ(hosted.room.FindPlayerByName("Dana"), nullptr);
    EXPECT_EQ(hosted.room.players.size(), 1u);
    EXPECT_EQ(hosted.room.FindPlayerByClient(3), nullptr);
    EXPECT_EQ(FileTestFolder::ReadPath(hosted.room.RoomFilePath()), withAnn) << "the last good file stays";
    EXPECT_EQ(FileTestFolder::ReadPath(hosted.room.JournalPath()), journalWithAnn) << "and the journal as it was";

    const NewPlayerRoom::Answer created = hosted.NewPlayer(4, "Dana");
    ASSERT_EQ(created.result, uint32_t(ZQLobbyCallback::LoginCreated));
    ZQLobbyPlayer* dana = hosted.room.FindPlayerByName("Dana");
    ASSERT_NE(dana, nullptr);
    EXPECT_EQ(dana->id, created.value);
    KLVLobby reread;
    reread.SetFolder(folder.Join("rooms/"));
    reread.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
    reread.serverMode = true;
    reread.roomId = roomId;
    reread.createPlayer = [&] { return hosted.host.CreatePlayer(); };
    ASSERT_EQ(reread.Load(), ZQLobby::kLoaded);
    EXPECT_NE(reread.FindPlayerByName("Ann"), nullptr);
    ASSERT_NE(reread.FindPlayerByName("DANA"), nullptr);
    EXPECT_EQ(reread.FindPlayerByName("DANA")->id, created.value);
}
