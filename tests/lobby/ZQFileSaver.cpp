#include "lobby/room/ZQFileSaver.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQReplaceFile.h"
#include "support/FileTestFolder.h"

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
