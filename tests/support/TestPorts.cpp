/*
 * Picks a block of ports by taking a file lock for it and then probing each port, and points the
 * broadcast variable at an address derived from the block number. The lock handle doubles as the
 * sign of success: while it is negative the environment is left alone, WriteSettings refuses and
 * the destructor has nothing to undo. WriteSettings passes the chosen ports on to a program
 * through its settings file.
 */
#include "support/TestPorts.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/platform/ZQFileSettingsManager.h"

namespace {

// Past the default lobby and client ports (24100, 24200 and the ports the
// search moves through), up to the packet layer's highest port.
constexpr int32_t kLowest = 24448;
constexpr int32_t kHighest = 32767;
// (32768 - 24448) / 256 is 32.5, so there are 32 whole blocks and the last one ends at port 32639.
constexpr int32_t kBlocks = (kHighest + 1 - kLowest) / TestPorts::kBlock;

// Tries a UDP bind on all addresses, which also fails when the port is taken on just one of them.
// The probe is closed again, so the answer holds only for that moment; a failed socket counts as
// taken.
bool Unbound(uint16_t port)
{
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(handle);
    return free;
}

bool BlockUnbound(uint16_t first)
{
    for (int32_t i = 0; i < TestPorts::kBlock; ++i)
        if (!Unbound(uint16_t(first + i)))
            return false;
    return true;
}

}  // namespace

TestPorts::TestPorts()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kolvane-test-ports";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::mt19937 random{std::random_device{}()};
    const int32_t start = int32_t(random() % kBlocks);
    // Starts at a random block and wraps round, so each block is tried at most once and tests
    // started together seldom meet.
    for (int32_t tried = 0; tried < kBlocks && lock < 0; ++tried) {
        const int32_t block = (start + tried) % kBlocks;
        const std::string path = (folder / std::to_string(block)).string();
        // Close-on-exec keeps a program the test starts from inheriting the handle, and with it
        // the lock. The file stays behind afterwards; only the lock on it counts.
        const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (handle < 0)
            continue;
        // Block 2 starts at 24448 + 512 = 24960, which makes its client port 25060.
        const uint16_t candidate = uint16_t(kLowest + block * kBlock);
        // The lock comes first, so that two tests do not probe the same block at once and both
        // take it.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0 && BlockUnbound(candidate)) {
            lock = handle;
            first = candidate;
            broadcast = "127." + std::to_string(1 + block) + ".255.255";
        } else {
            ::close(handle);
        }
    }
    if (lock < 0)
        return;
    if (const char* old = std::getenv("KOLVANE_BROADCAST_ADDRESS")) {
        hadBroadcast = true;
        previousBroadcast = old;
    }
    ::setenv("KOLVANE_BROADCAST_ADDRESS", broadcast.c_str(), 1);
}

TestPorts::~TestPorts()
{
    if (lock < 0)
        return;
    if (hadBroadcast)
        ::setenv("KOLVANE_BROADCAST_ADDRESS", previousBroadcast.c_str(), 1);
    else
        ::unsetenv("KOLVANE_BROADCAST_ADDRESS");
    ::close(lock);
}

bool TestPorts::WriteSettings(const std::string& home, uint16_t lobbyPort) const
{
    if (lock < 0)
        return false;
    const std::string folder = home + "/config/Moravest/Kolvane";
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    ZQFileSettingsManager store("Moravest", "Kolvane", folder + "/settings.ini");
    if (!store.OpenDefault())
        return false;
    // Both results must hold for success, but the store is flushed and closed even when a key
    // could not be set.
    const bool set = store.SetInt("Lobby Port", lobbyPort ? lobbyPort : Lobby()) && store.SetInt("Client Port", Client());
    const bool flushed = store.Flush();
    store.Close();
    return set && flushed;
}
