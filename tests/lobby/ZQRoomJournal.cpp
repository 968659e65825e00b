#include "lobby/room/ZQRoomJournal.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "lobby/room/ZQLayoutFile.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQRoomFields.h"
#include "support/FileTestFolder.h"

namespace {

// Ranked by wins, so that ranks differ.
class WinsPlayer : public ZQLobbyPlayer {
public:
    void ComputeRankScore() override { rankScore = wins; }
    std::unique_ptr<ZQLobbyPlayer> CreateNew() const override { return std::make_unique<WinsPlayer>(); }
};

class RoomJournal : public testing::Test {
protected:
    RoomJournal()
    {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        CreateGuid(&roomId);
    }
    ~RoomJournal() override { ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20); }

    // A hosted room of the folder (relative), not yet loaded.
    std::unique_ptr<ZQLobby> MakeRoom(const std::string& rooms = "rooms")
    {
        folder.MakeFolder(rooms);
        auto room = std::make_unique<ZQLobby>();
        room->SetFolder(folder.Join(rooms));
        room->SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        room->serverMode = true;
        room->roomId = roomId;
        room->createPlayer = [] { return std::make_unique<WinsPlayer>(); };
        return room;
    }
    // A new player made as the host makes one, and how its keeping ended
    // (waited for on the wall clock).
    ZQLobby::Keeping Keep(ZQLobby& room, const std::string& name, uint32_t* id = nullptr)
    {
        auto made = std::make_unique<WinsPlayer>();
        made->name = name;
        EXPECT_TRUE(made->SetPassword("pw " + name, room.RecordScope()));
        ZQLobbyPlayer* added = room.AddNewPlayer(std::move(made));
        if (id)
            *id = added->id;
        const uint32_t playerId = added->id;
        room.KeepNewPlayer(added);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        ZQLobby::Keeping kept = room.NewPlayerKept(playerId);
        while (kept == ZQLobby::Keeping::kWaiting && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kept = room.NewPlayerKept(playerId);
        }
        return kept;
    }
    // The room files of one folder copied to another, to be read there as
    // a host would after a kill.
    void CopyRooms(const std::string& from, const std::string& to)
    {
        std::filesystem::copy(folder.Join(from), folder.Join(to), std::filesystem::copy_options::recursive);
    }
    std::string JournalOf(const std::string& rooms) const { return rooms + "/" + GuidToText(roomId) + ".kvj"; }
    std::string RoomFileOf(const std::string& rooms) const { return rooms + "/" + GuidToText(roomId) + ".kvl"; }
    static std::vector<std::string> Names(const ZQLobby& room)
    {
        std::vector<std::string> names;
        for (const auto& p : room.players)
            names.push_back(p->name);
        std::sort(names.begin(), names.end());
        return names;
    }

    FileTestFolder folder;
    ZQGuid roomId;
};

}  // namespace

// A loaded host's new player is kept in the journal alone: the room file
// is not written for it, a host killed then reads it back from the journal
// with its id, and the room's next save folds it into the room file and out
// of the journal.
TEST_F(RoomJournal, ANewPlayerIsKeptInTheJournalUntilTheNextSaveFoldsItIn)
{
    auto room = MakeRoom();
    ASSERT_EQ(room->Load(), ZQLobby::kNoFile);
    ASSERT_EQ(Keep(*room, "Alpha"), ZQLobby::Keeping::kKept);
    ASSERT_TRUE(room->Save());
    room->FlushSaves();
    const std::string withAlpha = folder.Read(RoomFileOf("rooms"));

    uint32_t bravoId = 0;
    ASSERT_EQ(Keep(*room, "Bravo", &bravoId), ZQLobby::Keeping::kKept);
    EXPECT_FALSE(room->saveDue) << "one new player makes no save due";
    EXPECT_EQ(folder.Read(RoomFileOf("rooms")), withAlpha) << "the room file is not written for it";
    EXPECT_NE(folder.Read(JournalOf("rooms")).find("Bravo"), std::string::npos);

    CopyRooms("rooms", "killed");
    auto reread = MakeRoom("killed");
    EXPECT_EQ(reread->Load(), ZQLobby::kLoaded);
    EXPECT_EQ(Names(*reread), (std::vector<std::string>{"Alpha", "Bravo"}));
    ASSERT_NE(reread->FindPlayer(bravoId), nullptr);
    EXPECT_EQ(reread->FindPlayer(bravoId)->name, "Bravo");
    EXPECT_TRUE(reread->FindPlayer(bravoId)->CheckPassword("pw Bravo", reread->RecordScope()));
    EXPECT_GT(reread->nextPlayerId, bravoId);

    room->saveDue = true;
    room->SaveIfDue();
    room->FlushSaves();
    EXPECT_NE(folder.Read(RoomFileOf("rooms")).find("Bravo"), std::string::npos);
    EXPECT_EQ(folder.Read(JournalOf("rooms")).size(), ZQRoomJournal::kHeaderBytes) << "folded out";
}

// The next id outlives the records: with the room file read short, the
// journal's header still says which ids were handed out.
TEST_F(RoomJournal, TheNextIdSurvivesARoomFileThatLostItsRecords)
{
    auto room = MakeRoom();
    ASSERT_EQ(room->Load(), ZQLobby::kNoFile);
    uint32_t last = 0;
    for (const char* name : {"Alpha", "Bravo", "Charlie"})
        ASSERT_EQ(Keep(*room, name, &last), ZQLobby::Keeping::kKept);
    ASSERT_TRUE(room->Save());
    room->FlushSaves();
    ASSERT_EQ(folder.Read(JournalOf("rooms")).size(), ZQRoomJournal::kHeaderBytes);
    CopyRooms("rooms", "short");
    // The room file's header alone: every record is gone.
    const std::string file = folder.Read(RoomFileOf("short"));
    folder.Write(RoomFileOf("short"), file.substr(0, 60));
    auto reread = MakeRoom("short");
    EXPECT_EQ(reread->Load(), ZQLobby::kDamaged);
    EXPECT_TRUE(reread->players.empty());
    EXPECT_GT(reread->nextPlayerId, last);
}

// A journal cut short anywhere (a kill in the middle of an append) gives
// the records before the cut and nothing else, is no damage, and takes the
// next record right behind them; one damaged, foreign or of the wrong room
// is set aside whole and reported, with the records read before the damage
// kept. The room file's players are never lost to it.
TEST_F(RoomJournal, ACutOrDamagedJournalIsReadUpToItsDamageAndNeverCostsTheRoomFile)
{
    {
        auto room = MakeRoom();
        ASSERT_EQ(room->Load(), ZQLobby::kNoFile);
        ASSERT_EQ(Keep(*room, "Alpha"), ZQLobby::Keeping::kKept);
        ASSERT_TRUE(room->Save());
        for (const char* name : {"Bravo", "Charlie", "Delta"})
            ASSERT_EQ(Keep(*room, name), ZQLobby::Keeping::kKept);
    }
    const std::string journal = folder.Read(JournalOf("rooms"));
    ZQRoomJournal::Contents contents;
    ASSERT_EQ(ZQRoomJournal::Split(reinterpret_cast<const uint8_t*>(journal.data()), journal.size(), contents),
              ZQRoomJournal::Ending::kWhole);
    ASSERT_EQ(contents.records.size(), 3u);
    const size_t delta = journal.size() - contents.records[2].framed.size();

    int run = 0;
    auto readWith = [&](const std::string& bytes, int32_t expected, std::vector<std::string> names,
                        const std::string& what, bool setAside) {
        const std::string rooms = "case" + std::to_string(run++);
        CopyRooms("rooms", rooms);
        folder.Write(JournalOf(rooms), bytes);
        auto room = MakeRoom(rooms);
        EXPECT_EQ(room->Load(), expected) << what;
        EXPECT_EQ(Names(*room), names) << what;
        EXPECT_EQ(folder.Exists(JournalOf(rooms) + ".damaged"), setAside) << what;
        EXPECT_FALSE(folder.Exists(RoomFileOf(rooms) + ".damaged")) << what;
        EXPECT_EQ(room->FindPlayerByName("Alpha") != nullptr, true) << what;
    };
    // Cut at every byte of the last record, and within the header (a kill
    // in the first append): nothing told is lost, and it is no damage.
    for (size_t cut = delta; cut < journal.size(); ++cut)
        readWith(journal.substr(0, cut), ZQLobby::kLoaded, {"Alpha", "Bravo", "Charlie"},
                 "cut at " + std::to_string(cut), false);
    for (size_t cut : {size_t(0), size_t(3), ZQRoomJournal::kHeaderBytes - 1})
        readWith(journal.substr(0, cut), ZQLobby::kLoaded, {"Alpha"}, "header cut at " + std::to_string(cut), false);

    struct Damage {
        const char* what;
        size_t at;
        uint8_t flip;
        int32_t result;
        std::vector<std::string> names;
        bool setAside;
    };
    const size_t charlie = journal.find("Charlie");
    const std::vector<Damage> damages = {
        {"a byte of a middle record", charlie, 0x20, ZQLobby::kDamaged, {"Alpha", "Bravo"}, true},
        {"a byte of the last record", journal.find("Delta"), 0x20, ZQLobby::kLoaded, {"Alpha", "Bravo", "Charlie"},
         false},
        {"the magic", 0, 0x01, ZQLobby::kDamaged, {"Alpha"}, true},
        {"the room id", 12, 0x01, ZQLobby::kDamaged, {"Alpha"}, true},
        {"the first record's length", ZQRoomJournal::kHeaderBytes + 3, 0x7F, ZQLobby::kDamaged, {"Alpha"}, true},
    };
    for (const Damage& d : damages) {
        std::string bytes = journal;
        bytes[d.at] = char(uint8_t(bytes[d.at]) ^ d.flip);
        readWith(bytes, d.result, d.names, d.what, d.setAside);
    }
    // What was set aside is the journal as it was.
    std::string bytes = journal;
    bytes[charlie] = char(uint8_t(bytes[charlie]) ^ 0x20);
    readWith(bytes, ZQLobby::kDamaged, {"Alpha", "Bravo"}, "the copy", true);
    EXPECT_EQ(folder.Read(JournalOf("case" + std::to_string(run - 1)) + ".damaged"), bytes);
}

// A journal that is there but cannot be read may hold ids already told:
// the load fails as for an unreadable room file, nothing is written over
// either file or set aside, no new player is let in, and once the journal
// reads again its players and their ids are all back.
TEST_F(RoomJournal, AJournalThatCannotBeReadKeepsTheRoomClosedAndLosesNoId)
{
    uint32_t bravoId = 0;
    {
        auto room = MakeRoom();
        ASSERT_EQ(room->Load(), ZQLobby::kNoFile);
        ASSERT_EQ(Keep(*room, "Alpha"), ZQLobby::Keeping::kKept);
        ASSERT_TRUE(room->Save());
        room->FlushSaves();
        ASSERT_EQ(Keep(*room, "Bravo", &bravoId), ZQLobby::Keeping::kKept);
    }
    const std::string journal = folder.Read(JournalOf("rooms"));
    const std::string roomFile = folder.Read(RoomFileOf("rooms"));
    ASSERT_NE(journal.find("Bravo"), std::string::npos);

    struct Case {
        const char* what;
        bool asFolder;   // else mode 000, which root reads anyway
        bool roomFile;   // else the journal alone says which ids were told
    };
    const std::vector<Case> cases = {
        {"a folder in its place", true, true},
        {"a folder in its place, no room file", true, false},
        {"mode 000", false, true},
        {"mode 000, no room file", false, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        if (!c.asFolder && ::geteuid() == 0)
            continue;
        const std::string rooms = "unreadable" + std::to_string(run++);
        CopyRooms("rooms", rooms);
        const std::string path = folder.Join(JournalOf(rooms));
        if (!c.roomFile)
            std::filesystem::remove(folder.Join(RoomFileOf(rooms)));
        if (c.asFolder) {
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
        } else {
            std::filesystem::permissions(path, std::filesystem::perms::none);
        }
        {
            auto room = MakeRoom(rooms);
            EXPECT_EQ(room->Load(), ZQLobby::kUnreadable) << c.what;
            EXPECT_FALSE(room->Save()) << c.what;
            EXPECT_EQ(Keep(*room, "Charlie"), ZQLobby::Keeping::kFailed) << c.what;
            room->FlushSaves();
        }
        EXPECT_FALSE(folder.Exists(JournalOf(rooms) + ".damaged")) << c.what;
        EXPECT_FALSE(folder.Exists(RoomFileOf(rooms) + ".damaged")) << c.what;
        EXPECT_EQ(folder.Exists(RoomFileOf(rooms)), c.roomFile) << c.what;
        if (c.roomFile) {
            EXPECT_EQ(folder.Read(RoomFileOf(rooms)), roomFile) << c.what;
        }
        if (c.asFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(path)) << c.what;
            std::filesystem::remove(path);
            folder.Write(JournalOf(rooms), journal);
        } else {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            EXPECT_EQ(folder.Read(JournalOf(rooms)), journal) << c.what;
        }
        auto mended = MakeRoom(rooms);
        EXPECT_EQ(mended->Load(), ZQLobby::kLoaded) << c.what;
        const std::vector<std::string> names =
            c.roomFile ? std::vector<std::string>{"Alpha", "Bravo"} : std::vector<std::string>{"Bravo"};
        EXPECT_EQ(Names(*mended), names) << c.what;
        EXPECT_GT(mended->nextPlayerId, bravoId) << c.what;
    }
}

// Records that do not fit the room: one whose id the room file holds was
// folded in already and is passed over quietly; one with another player's
// name is dropped and reported.
TEST_F(RoomJournal, ARecordTheRoomFileHoldsIsPassedOverAndOneWithATakenNameIsDropped)
{
    auto room = MakeRoom();
    ASSERT_EQ(room->Load(), ZQLobby::kNoFile);
    ASSERT_EQ(Keep(*room, "Alpha"), ZQLobby::Keeping::kKept);
    ASSERT_TRUE(room->Save());
    room->FlushSaves();
    ZQRoomJournal::Header header;
    header.roomVersion = ZQLobby::kRoomFileVersion;
    header.recordVersion = 0;
    header.roomId = roomId;
    header.nextId = 2;
    auto frame = [&](uint32_t id, const std::string& name) {
        WinsPlayer p;
        p.id = id;
        p.name = name;
        ZQBuffer bytes;
        ZQLayoutFile out(bytes);
        out.WriteUInt8(uint8_t(p.WriteRecord(out, room->RecordScope())));
        return ZQRoomJournal::Frame(id + 1, bytes.GetData(), size_t(out.Tell()));
    };
    struct Case {
        const char* what;
        uint32_t id;
        const char* name;
        int32_t result;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"the room file's own", 1, "Older Alpha", ZQLobby::kLoaded, {"Alpha"}},
        {"a taken name", 7, "ALPHA", ZQLobby::kDamaged, {"Alpha"}},
        {"a new one", 7, "Golf", ZQLobby::kLoaded, {"Alpha", "Golf"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string rooms = "case" + std::to_string(run++);
        CopyRooms("rooms", rooms);
        folder.Write(JournalOf(rooms), ZQRoomJournal::HeaderBytes(header) + frame(c.id, c.name));
        auto reread = MakeRoom(rooms);
        EXPECT_EQ(reread->Load(), c.result) << c.what;
        EXPECT_EQ(Names(*reread), c.names) << c.what;
        EXPECT_EQ(reread->nextPlayerId, c.id + 1) << c.what;
    }
}

// A new player ranks where a whole ranking of the room would put it, without
// one: last, sharing the rank of an equal score; one that would rank higher
// has the room's next save rank the room.
TEST_F(RoomJournal, ANewPlayerGetsTheRankAWholeRankingGivesIt)
{
    struct Case {
        const char* what;
        std::vector<int32_t> wins;  // -1: a deleted player
        int32_t newWins;
    };
    const std::vector<Case> cases = {
        {"an empty room", {}, 0},
        {"below everyone", {30, 20, 20, 10}, 5},
        {"equal to the last", {30, 20, 20, 10}, 10},
        {"a deleted player between", {30, -1, 20}, 0},
        {"above the last", {30, 20}, 25},
    };
    for (const Case& c : cases) {
        auto room = MakeRoom();
        room->SetFolder("");
        for (int32_t w : c.wins) {
            auto p = std::make_unique<WinsPlayer>();
            p->name = "P" + std::to_string(room->players.size());
            p->wins = w < 0 ? 50 : w;
            if (w < 0)
                p->status = ZQLobbyPlayer::kDeletedByRoom;
            room->AddNewPlayer(std::move(p));
        }
        room->Rerank(false);
        room->saveDue = false;
        auto made = std::make_unique<WinsPlayer>();
        made->name = "NEW";
        made->wins = c.newWins;
        ZQLobbyPlayer* added = room->AddNewPlayer(std::move(made));
        room->KeepNewPlayer(added);
        EXPECT_EQ(room->NewPlayerKept(added->id), ZQLobby::Keeping::kKept) << c.what;
        room->SaveIfDue();
        std::map<std::string, int32_t> ranks;
        for (const auto& p : room->players)
            ranks[p->name] = p->rank;
        room->Rerank(false);
        for (const auto& p : room->players)
            EXPECT_EQ(ranks[p->name], p->rank) << c.what << ": " << p->name;
    }
}

// An append lands right behind the last whole record, whatever a kill or a
// failed append left after it; a fold keeps the records the room file does
// not hold.
TEST_F(RoomJournal, AnAppendLandsBehindTheLastWholeRecordAndAFoldKeepsWhatTheRoomFileLacks)
{
    folder.MakeFolder("rooms");
    const std::string path = folder.Join(JournalOf("rooms"));
    ZQRoomJournal::Header header;
    header.roomVersion = ZQLobby::kRoomFileVersion;
    header.roomId = roomId;
    header.nextId = 5;
    const std::string one = ZQRoomJournal::Frame(6, reinterpret_cast<const uint8_t*>("first"), 5);
    const std::string two = ZQRoomJournal::Frame(7, reinterpret_cast<const uint8_t*>("second"), 6);
    const std::string three = ZQRoomJournal::Frame(8, reinterpret_cast<const uint8_t*>("third"), 5);
    const std::string whole = ZQRoomJournal::HeaderBytes(header) + one;
    folder.Write(JournalOf("rooms"), whole + two.substr(0, two.size() - 3));
    auto read = [&] {
        const std::string bytes = FileTestFolder::ReadPath(path);
        ZQRoomJournal::Contents contents;
        ZQRoomJournal::Split(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), contents);
        std::vector<std::string> records;
        for (const auto& r : contents.records)
            records.push_back(r.bytes);
        return records;
    };
    {
        ZQRoomJournal journal(path, 0600, header, whole.size(), {{5, one}});
        const uint64_t ticket = journal.Append(6, two);
        ASSERT_NE(ticket, 0u);
        journal.Flush();
        EXPECT_EQ(journal.Result(ticket), ZQRoomJournal::State::kWritten);
        EXPECT_EQ(journal.Result(ticket), ZQRoomJournal::State::kFailed) << "answered once";
        EXPECT_EQ(read(), (std::vector<std::string>{"first", "second"}));
        // The room file holds the records below 7 but record 5.
        header.nextId = 7;
        journal.Fold(header, {5});
        journal.Append(7, three);
        journal.Flush();
        EXPECT_EQ(journal.Records(), 2u);
    }
    EXPECT_EQ(read(), (std::vector<std::string>{"first", "third"}));
}

// An append never takes the journal past the bound its reader sets aside a
// file at: one that would is refused as a failed write is, one that lands
// on the bound exactly is kept and read back, and a fold makes room again.
TEST_F(RoomJournal, AnAppendNeverTakesTheJournalPastTheReadersBound)
{
    folder.MakeFolder("rooms");
    const std::string path = folder.Join(JournalOf("rooms"));
    ZQRoomJournal::Header header;
    header.roomVersion = ZQLobby::kRoomFileVersion;
    header.roomId = roomId;
    header.nextId = 5;
    const std::string one = ZQRoomJournal::Frame(6, reinterpret_cast<const uint8_t*>("first"), 5);
    const std::string fits = ZQRoomJournal::Frame(7, reinterpret_cast<const uint8_t*>("fits!"), 5);
    const std::string tooLong = ZQRoomJournal::Frame(7, reinterpret_cast<const uint8_t*>("toolong"), 7);
    const std::string least = ZQRoomJournal::Frame(8, reinterpret_cast<const uint8_t*>(""), 0);
    // A journal whose good bytes end just short of the bound: room for
    // `fits` to the byte. The gap is one record's bytes the reader never
    // gets to; only the sizes count here.
    const size_t end = ZQRoomJournal::kMaxBytes - fits.size();
    folder.Write(JournalOf("rooms"), ZQRoomJournal::HeaderBytes(header) + one);
    std::filesystem::resize_file(path, end);
    {
        ZQRoomJournal journal(path, 0600, header, end, {{5, one}});
        auto append = [&](uint32_t id, const std::string& framed) {
            const uint64_t ticket = journal.Append(id, framed);
            EXPECT_NE(ticket, 0u);
            journal.Flush();
            return journal.Result(ticket);
        };
        EXPECT_EQ(append(6, tooLong), ZQRoomJournal::State::kFailed) << "two bytes past the bound";
        EXPECT_EQ(std::filesystem::file_size(path), end) << "nothing written of it";
        EXPECT_EQ(append(6, fits), ZQRoomJournal::State::kWritten) << "on the bound";
        EXPECT_EQ(std::filesystem::file_size(path), ZQRoomJournal::kMaxBytes);
        EXPECT_EQ(append(7, least), ZQRoomJournal::State::kFailed) << "the smallest record past it";
        EXPECT_EQ(journal.Records(), 2u);
        ZQBuffer bytes;
        int error = 0;
        EXPECT_EQ(ZQRoomFields::ReadWholeFile(path, ZQRoomJournal::kMaxBytes, bytes, error),
                  ZQRoomFields::ReadOutcome::kRead);

        // The room file now holds both: the fold leaves the header only.
        header.nextId = 7;
        journal.Fold(header, {});
        journal.Flush();
        EXPECT_EQ(journal.Records(), 0u);
        EXPECT_EQ(append(7, least), ZQRoomJournal::State::kWritten) << "room again after a fold";
        EXPECT_EQ(std::filesystem::file_size(path), ZQRoomJournal::kHeaderBytes + least.size());
    }
}
