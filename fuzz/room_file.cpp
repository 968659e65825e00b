// Room and mailbox files are read back from the user's folder, where anything
// may have changed them: every input loads without harm, as a server's file,
// as a client's and as a mailbox, and keeps only players a room can hold.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "lobby/room/ZQLobby.h"

namespace {

// In memory where the system has it: a server's load saves (and syncs) the
// room again, which on a disk would take most of each run. Removed at exit.
char folderName[] = "/dev/shm/kv-fuzz-room-XXXXXX";
char diskFolderName[] = "/tmp/kv-fuzz-room-XXXXXX";
const char* madeFolder = nullptr;  // one of the two, once made

const std::string& Folder() {
    static const std::string folder = [] {
        const char* made = ::mkdtemp(folderName);
        if (!made) made = ::mkdtemp(diskFolderName);
        CHECK(made != nullptr);
        madeFolder = made;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(madeFolder, ignored);
        });
        return std::string(made) + "/";
    }();
    return folder;
}

void Open(ZQLobby& room, bool server) {
    room.SetFolder(Folder());
    room.SetKeyFiles(Folder() + "secret.key", Folder() + "installation.key");
    room.serverMode = server;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void CheckPlayers(const ZQLobby& room) {
    std::set<uint32_t> ids;
    for (const auto& player : room.players) {
        CHECK(player->id >= 1 && player->id <= ZQLobby::kMaxPlayerId);
        CHECK(ids.insert(player->id).second);
        CHECK(room.FindPlayer(player->id) == player.get());
        CHECK(player->name.size() <= 255);
        CHECK(!(player->status & 0x27));  // session bits are never read back
    }
    CHECK(room.nextPlayerId > (ids.empty() ? 0 : *ids.rbegin()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZQLobby::SkipIntegrityChecks(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool server : {true, false}) {
        ZQLobby room;
        Open(room, server);
        Write(room.RoomFilePath(), data, size);
        const int32_t result = room.Load();
        CHECK(result == ZQLobby::kLoaded || result == ZQLobby::kDamaged);
        CheckPlayers(room);
        ::unlink(room.RoomFilePath().c_str());
    }
    ZQLobby room;
    Open(room, false);
    ZQLobbyPlayer player;
    player.id = 7;
    Write(room.MailboxPath(7), data, size);
    room.LoadMailbox(&player);
    CHECK(player.mailbox.size() * NewsItem::kMinBytes <= size);
    ::unlink(room.MailboxPath(7).c_str());
    return 0;
}
