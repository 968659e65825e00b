#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/ZQBuffer.h"
#include "lobby/room/ZQFileSaver.h"
#include "lobby/room/ZQLayoutFile.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/TestHomeFolders.h"

namespace {

// Little-endian bytes of a hand-built file.
struct Bytes {
    std::string data;
    Bytes& S32(int32_t v) {
        for (int i = 0; i < 4; ++i) data += char(uint32_t(v) >> (8 * i));
        return *this;
    }
    Bytes& U16(uint16_t v) {
        data += char(v);
        data += char(v >> 8);
        return *this;
    }
    Bytes& U8(uint8_t v) {
        data += char(v);
        return *this;
    }
    Bytes& Text(const std::string& s) {
        S32(int32_t(s.size()));
        data += s;
        return *this;
    }
    Bytes& Guid(const ZQGuid& g) {
        S32(int32_t(g.data1)).U16(g.data2).U16(g.data3);
        data.append(reinterpret_cast<const char*>(g.data4), 8);
        return *this;
    }
    Bytes& Time() {
        for (uint16_t f : {2024, 5, 3, 16, 21, 7, 9, 250}) U16(f);
        return *this;
    }
};

struct Record {
    int32_t id;
    std::string name;
    int32_t wins = 3, losses = 2, quits = 1;
    std::string password = "";  // stored text as it stands
    std::string reserved = "reserved text";
    std::string notes = "notes";
    uint8_t administrator = 1;  // a client writes 0, whatever it read
};

// A player record in the layout of room-file version v, as a client writes
// it; returns its check value.
uint32_t AppendRecord(Bytes& out, const Record& r, int32_t v) {
    out.S32(r.id);
    if (v > 2) out.U16(0x08);
    out.Text(r.name).Text(r.notes).Text(r.reserved).S32(r.wins).S32(r.losses).S32(r.quits);
    if (v >= 5) out.Text(r.password).S32(9).U8(1);
    if (v >= 6) out.S32(77);
    if (v >= 9) out.Time();
    if (v >= 11) out.U8(1).U8(r.administrator);
    if (v >= 12) out.S32(0);
    auto at = [&](size_t i) { return i < r.reserved.size() ? uint8_t(r.reserved[i]) : 0u; };
    const uint32_t check = uint32_t(r.id) + uint32_t(r.name.size()) + uint32_t(r.notes.size()) + uint32_t(r.wins) +
                           uint32_t(r.losses) +
                           uint32_t(r.quits) + at(0) + at(5) + at(10) + (v >= 5 ? uint32_t(r.password.size()) : 0);
    return v < 10 ? 0 : check;
}

class RoomFiles : public testing::Test {
protected:
    RoomFiles() {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        folder.MakeFolder("rooms");
        CreateGuid(&roomId);
    }
    ~RoomFiles() override { ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20); }

    std::unique_ptr<ZQLobby> MakeRoom(bool server) {
        auto room = std::make_unique<ZQLobby>();
        room->SetFolder(folder.Join("rooms"));
        room->SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        room->serverMode = server;
        room->roomId = roomId;
        return room;
    }

    std::string RoomFile() const { return "rooms/" + GuidToText(roomId) + ".kvl"; }
    std::string Saved() const { return folder.Read(RoomFile()); }

    // A hand-built room file of version v with the given records; the
    // record at damaged (1-based) gets its check byte wrong.
    std::string HandBuilt(int32_t v, const std::vector<Record>& records) {
        Bytes b;
        b.S32(v).S32(0);
        if (v > 7) b.Guid(roomId).Text("Hand Room").Text("").Text("Harbour").Text("room notes").U8(1);
        uint32_t total = 0;
        if (v > 12) {
            b.S32(12).S32(1);
            b.S32(12).S32(1).Time().S32(2).Text("Sender").Text("Subject").Text("Body");
            total += 12 + 1 + 2;
        }
        b.S32(int32_t(records.size() ? records[0].id : 0)).S32(int32_t(records.size()));
        for (const Record& r : records) {
            const uint8_t check = uint8_t(AppendRecord(b, r, v));
            if (v > 9) b.U8(check);
            total += check;
        }
        b.S32(int32_t(total));
        return b.data;
    }

    // A server room with three players (the second with mail), saved.
    std::unique_ptr<ZQLobby> SavedServerRoom() {
        auto room = MakeRoom(true);
        room->name = "Saved Room";
        room->adminCode = MakeAdminCode(room->name, 10, roomId, folder.Join("installation.key"));
        for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
            auto p = std::make_unique<ZQLobbyPlayer>();
            p->name = name;
            p->wins = 4;
            p->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting | ZQLobbyPlayer::kInChatRoom |
                        ZQLobbyPlayer::kDeletedByOwner;
            p->permissions |= ZQLobbyPlayer::kAdministrator;
            EXPECT_TRUE(p->SetPassword(std::string("pw-") + name, room->RecordScope()));
            room->AddNewPlayer(std::move(p));
        }
        for (int i = 0; i < 2; ++i) {
            auto mail = std::make_unique<NewsItem>();
            mail->id = 30 + i;
            mail->type = NewsItem::kPrivate;
            mail->subject = "mail";
            room->players[1]->mailbox.push_back(std::move(mail));
        }
        EXPECT_TRUE(room->Save());
        return room;
    }

    FileTestFolder folder;
    ZQGuid roomId;
};

}  // namespace

TEST_F(RoomFiles, RoundTripKeepsPlayersRanksMailAndTheCode) {
    auto saved = SavedServerRoom();
    auto room = MakeRoom(true);
    EXPECT_EQ(room->Load(), ZQLobby::kLoaded);
    ASSERT_EQ(room->players.size(), 3u);
    EXPECT_EQ(room->name, "Saved Room");
    EXPECT_EQ(room->adminCode, saved->adminCode);
    EXPECT_TRUE(room->IsOwnRoom());
    const ZQLobbyPlayer* bravo = room->FindPlayerByName("bravo");
    ASSERT_NE(bravo, nullptr);
    EXPECT_EQ(bravo->id, 2u);
    EXPECT_EQ(bravo->wins, 4);
    EXPECT_EQ(bravo->mailbox.size(), 2u);
    EXPECT_EQ(bravo->mailbox.front()->id, 30);
    // Session bits are never saved; the others are.
    EXPECT_EQ(bravo->status, ZQLobbyPlayer::kDeletedByOwner);
    EXPECT_TRUE(bravo->permissions & ZQLobbyPlayer::kAdministrator);
    EXPECT_EQ(room->nextPlayerId, 4u);
    EXPECT_EQ(room->lastLocalPlayerId, 0u);
    EXPECT_EQ(room->savedBytes, Saved().size());

    // Saving again (and again) writes the same bytes, and only them.
    const std::string first = Saved();
    ASSERT_TRUE(room->Save());
    EXPECT_EQ(Saved(), first);
    ASSERT_TRUE(room->Save());
    EXPECT_EQ(Saved(), first);
}

// The room's save in the frame only lays its files out; the saver thread
// writes them. Many saves in a row leave the newest; a flush, a read or the
// room going puts what waits on disk; a write that fails keeps the last
// good file.
TEST_F(RoomFiles, BackgroundSavesReachTheDiskAndKeepTheLastGoodFile) {
    auto room = SavedServerRoom();
    ZQLobbyPlayer* bravo = room->FindPlayerByName("Bravo");
    const std::string mailbox = room->MailboxPath(bravo->id);
    for (int wins = 5; wins <= 40; ++wins) {
        room->players[0]->wins = wins;
        auto mail = std::make_unique<NewsItem>();
        mail->id = 100 + wins;
        mail->type = NewsItem::kPrivate;
        mail->subject = "letter " + std::to_string(wins);
        bravo->mailbox.push_back(std::move(mail));
        room->MailboxDue(bravo);
        room->SaveInBackground();
    }
    room->FlushSaves();
    {
        auto back = MakeRoom(true);
        ASSERT_EQ(back->Load(), ZQLobby::kLoaded);
        ASSERT_NE(back->FindPlayerByName("Alpha"), nullptr);
        EXPECT_EQ(back->FindPlayerByName("Alpha")->wins, 40);
        EXPECT_EQ(back->FindPlayerByName("Bravo")->mailbox.size(), 2u + 36u);
        ZQLobbyPlayer letters;
        letters.id = bravo->id;
        back->LoadMailbox(&letters);
        ASSERT_EQ(letters.mailbox.size(), 2u + 36u);
        EXPECT_EQ(letters.mailbox.back()->subject, "letter 40");
    }

    // Handed over and not flushed: another room's read waits for it, and
    // the room going writes it.
    room->players[0]->wins = 41;
    room->SaveInBackground();
    {
        auto back = MakeRoom(true);
        ASSERT_EQ(back->Load(), ZQLobby::kLoaded);
        EXPECT_EQ(back->FindPlayerByName("Alpha")->wins, 41);
    }
    room->players[0]->wins = 42;
    bravo->mailbox.clear();
    room->MailboxDue(bravo);
    room->SaveInBackground();
    room.reset();
    {
        auto back = MakeRoom(true);
        ASSERT_EQ(back->Load(), ZQLobby::kLoaded);
        EXPECT_EQ(back->FindPlayerByName("Alpha")->wins, 42);
        ZQLobbyPlayer letters;
        letters.id = back->FindPlayerByName("Bravo")->id;
        letters.mailbox.push_back(std::make_unique<NewsItem>());
        back->LoadMailbox(&letters);
        EXPECT_TRUE(letters.mailbox.empty());
    }

    // A write cut short on the saver's thread: the old file stays whole.
    room = MakeRoom(true);
    ASSERT_EQ(room->Load(), ZQLobby::kLoaded);
    const std::string before = Saved();
    room->name = "Renamed";
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    room->SaveInBackground();
    room->FlushSaves();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(Saved(), before);
    EXPECT_TRUE(std::filesystem::exists(mailbox));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Join("rooms")), {}), 2)
        << "the room file and Bravo's mailbox, no part of a new file";
}

// A large room file is laid out in the buffer the saver wrote last time:
// a shorter file written into it carries nothing of the longer one.
TEST_F(RoomFiles, ALargeFileLaidOutAgainInItsOldBufferIsOnlyTheNewFile) {
    auto room = MakeRoom(true);
    for (int i = 0; i < 600; ++i) {
        auto p = std::make_unique<ZQLobbyPlayer>();
        p->name = "Player " + std::to_string(i);
        p->notes = std::string(200, char('a' + i % 26));
        room->AddNewPlayer(std::move(p));
    }
    room->SaveInBackground();
    room->FlushSaves();
    const size_t large = Saved().size();
    ASSERT_GT(large, size_t(ZQFileSaver::kMinSpareBytes));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        room->players.back()->notes = "short";
        room->SaveInBackground();
        room->FlushSaves();
        const std::string file = Saved();
        EXPECT_LT(file.size(), large);
        room->SaveInBackground();
        room->FlushSaves();
        EXPECT_EQ(Saved(), file) << "the same room, the same bytes";
        auto back = MakeRoom(true);
        ASSERT_EQ(back->Load(), ZQLobby::kLoaded);
        ASSERT_EQ(back->players.size(), 600u);
        EXPECT_EQ(back->FindPlayerByName("Player 599")->notes, "short");
        EXPECT_EQ(back->FindPlayerByName("Player 0")->notes, std::string(200, 'a'));
    }
}

// The room's files are laid out by a writer of their own: every kind of
// field is stored as the buffer stores it, through the block's growth from
// one byte, and a field written again in place (a count) replaces its bytes.
TEST(LayoutFile, StoresEveryFieldAsTheBufferDoes) {
    ZQGuid guid;
    CreateGuid(&guid);
    const std::string text = "text";
    const std::string large(5000, 'L');
    const auto writeAll = [&](ZQFile& out) {
        out.WriteInt8(-2);
        out.WriteInt16(-300);
        out.WriteInt32(-70000);
        out.WriteUInt8(200);
        out.WriteUInt16(60000);
        out.WriteUInt32(4000000000u);
        out.WriteFloat(1.5f);
        out.WriteDouble(-2.25);
        out.WriteString(text);
        out.WriteGuid(guid);
        EXPECT_EQ(out.WriteBytes(0, text.data()), 0);
        EXPECT_EQ(out.WriteBytes(4, nullptr), 0);
        out.WriteBytes(int32_t(large.size()), large.data());
        EXPECT_EQ(out.Seek(0, 2), 1);
        out.WriteInt32(12345);
        EXPECT_EQ(out.Seek(2, 0), 1);
        out.WriteUInt8(9);
        EXPECT_EQ(out.GetStatus(), ZQFile::kStatusOk);
    };
    ZQBuffer expected;
    writeAll(expected);
    ZQBuffer block;
    block.Allocate(1, 0);
    ZQLayoutFile laid(block);
    writeAll(laid);
    ASSERT_EQ(laid.Tell(), expected.Tell());
    ASSERT_LE(laid.Tell(), block.GetSize());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()), size_t(laid.Tell())),
              std::string(reinterpret_cast<const char*>(expected.GetData()), size_t(expected.Tell())));
}

// The writer lays out exactly the bytes the layout names: a file of the
// current version, read and saved again, is the same file. One record holds
// every text at its longest, so it does not fit one run of fields.
TEST_F(RoomFiles, AFileOfTheCurrentLayoutSavedAgainIsTheSameBytes) {
    const std::string longest(255, 'x');
    Record full{7, std::string(255, 'n'), 1, 0, 0, longest, longest, longest, 0};
    const std::string file =
        HandBuilt(ZQLobby::kRoomFileVersion, {{5, "Ella", 3, 2, 1, "sealed", "reserved text", "notes", 0}, full});
    folder.Write(RoomFile(), file);
    auto room = MakeRoom(false);
    ASSERT_EQ(room->Load(), ZQLobby::kLoaded);
    ASSERT_EQ(room->players.size(), 2u);
    ASSERT_TRUE(room->Save());
    EXPECT_EQ(Saved(), file);
}

// A room that outgrew its last file by far is laid out past the buffer's
// first size: the buffer grows and the file holds every record whole.
TEST_F(RoomFiles, ARoomFarLargerThanItsLastFileIsSavedWhole) {
    auto room = MakeRoom(true);
    const auto addPlayers = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            auto p = std::make_unique<ZQLobbyPlayer>();
            p->name = "Player " + std::to_string(i);
            p->notes = std::string(200, char('a' + i % 26));
            room->AddNewPlayer(std::move(p));
        }
    };
    addPlayers(0, 1);
    room->SaveInBackground();
    room->FlushSaves();
    addPlayers(1, 600);
    room->SaveInBackground();
    room->FlushSaves();
    const std::string grown = Saved();
    auto back = MakeRoom(true);
    ASSERT_EQ(back->Load(), ZQLobby::kLoaded);
    ASSERT_EQ(back->players.size(), 600u);
    EXPECT_EQ(back->FindPlayerByName("Player 599")->notes, std::string(200, char('a' + 599 % 26)));
    ASSERT_TRUE(room->Save());
    EXPECT_EQ(Saved(), grown) << "laid out in a buffer large enough from the start";
}

TEST_F(RoomFiles, NoSecretIsStoredInClear) {
    auto room = SavedServerRoom();
    const std::string file = Saved();
    std::vector<std::string> secrets = {"pw-Alpha", "pw-Bravo", "pw-Charlie", "$argon2id$", room->adminCode};
    for (const std::string& secret : std::vector<std::string>(secrets)) {
        std::string base64(sodium_base64_encoded_len(secret.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(secret.data()),
                          secret.size(), sodium_base64_VARIANT_ORIGINAL);
        base64.resize(base64.find('=') == std::string::npos ? std::strlen(base64.c_str()) : base64.find('='));
        secrets.push_back(base64.substr(0, base64.size() - 2));  // the stable part
    }
    for (const std::string& secret : secrets) EXPECT_EQ(file.find(secret), std::string::npos) << secret;
}

TEST_F(RoomFiles, HandBuiltFilesOfEachLayout) {
    struct Case {
        int32_t v;
        bool hasHeader, hasNews, hasTime;
    };
    for (const Case c : {Case{8, true, false, false}, Case{10, true, false, true}, Case{12, true, false, true},
                         Case{15, true, true, true}}) {
        SCOPED_TRACE(c.v);
        folder.Write(RoomFile(), HandBuilt(c.v, {{5, "Ella"}, {9, "Finn"}}));
        auto room = MakeRoom(false);
        EXPECT_EQ(room->Load(), ZQLobby::kLoaded);
        ASSERT_EQ(room->players.size(), 2u);
        EXPECT_EQ(room->name, "Hand Room");
        EXPECT_EQ(room->location, "Harbour");
        EXPECT_EQ(room->isPublic, 1);
        EXPECT_EQ(room->news.size(), c.hasNews ? 1u : 0u);
        EXPECT_EQ(room->lastLocalPlayerId, 5u);
        EXPECT_EQ(room->nextPlayerId, 10u);
        const ZQLobbyPlayer* finn = room->FindPlayer(9);
        ASSERT_NE(finn, nullptr);
        EXPECT_EQ(finn->name, "Finn");
        EXPECT_EQ(finn->rank, 9);
        EXPECT_EQ(finn->updateCounter, 77u);
        EXPECT_TRUE(finn->permissions & ZQLobbyPlayer::kMuted);
        EXPECT_EQ(bool(finn->permissions & ZQLobbyPlayer::kFriend), c.v >= 11);
        EXPECT_FALSE(finn->permissions & ZQLobbyPlayer::kAdministrator);  // a client ignores it
        EXPECT_EQ(finn->lastLogin.year, c.hasTime ? 2024 : 0);
    }

    // Before version 8 there is no header; before 5 no password or rank.
    folder.Write(RoomFile(), HandBuilt(4, {{3, "Old"}}));
    auto old = MakeRoom(true);
    EXPECT_EQ(old->Load(), ZQLobby::kLoaded);
    ASSERT_EQ(old->players.size(), 1u);
    EXPECT_EQ(old->players[0]->rank, 0);
    EXPECT_FALSE(old->players[0]->HasPassword());
}

TEST_F(RoomFiles, DamagedFilesKeepTheIntactPlayers) {
    const std::vector<Record> three = {{1, "One"}, {2, "Two"}, {3, "Three"}};
    const std::string good = HandBuilt(15, three);
    // Where the second record starts: after the first and its check byte.
    Bytes first;
    AppendRecord(first, three[0], 15);
    const size_t recordsAt = HandBuilt(15, {}).size() - 4;
    const size_t second = recordsAt + first.data.size() + 1;
    const size_t countAt = recordsAt - 4;

    struct Case {
        const char* name;
        std::string bytes;
        size_t players;
    };
    std::vector<Case> cases;
    std::string flipped = good;
    flipped[second + 39] ^= 0x40;  // the second record's wins
    cases.push_back({"flipped byte in the second record", flipped, 2});
    std::string longText = good;
    longText.replace(second + 6, 4, std::string("\x2C\x01\0\0", 4));  // its name: 300 bytes
    cases.push_back({"string of 300", longText, 1});
    std::string hugeCount = good;
    hugeCount.replace(countAt, 4, std::string("\0\0\0\x80", 4));
    cases.push_back({"count of 2^31", hugeCount, 3});
    cases.push_back({"cut in mid-record", good.substr(0, second + 20), 1});
    cases.push_back({"id 0xFFFFFFFF", HandBuilt(15, {{1, "One"}, {-1, "Two"}, {3, "Three"}}), 2});
    cases.push_back({"id 0", HandBuilt(15, {{1, "One"}, {0, "Two"}, {3, "Three"}}), 2});
    cases.push_back({"duplicate id", HandBuilt(15, {{1, "One"}, {1, "Two"}, {3, "Three"}}), 2});
    cases.push_back({"duplicate name", HandBuilt(15, {{1, "One"}, {2, "ONE"}, {3, "Three"}}), 2});
    cases.push_back({"empty file", "", 0});
    cases.push_back({"newer version", HandBuilt(16, three), 0});
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        folder.Write(RoomFile(), c.bytes);
        auto room = MakeRoom(false);
        EXPECT_EQ(room->Load(), ZQLobby::kDamaged);
        EXPECT_EQ(room->players.size(), c.players);
        if (c.players > 0) {
            EXPECT_EQ(room->players[0]->name, "One");
        }
        // The next new player never takes an id that was read.
        for (const auto& p : room->players) EXPECT_LT(p->id, room->nextPlayerId);
        // The damaged file is set aside whole, not saved over, under a
        // name of its own while the copies are few; past them the newest
        // takes the last name.
        const int32_t copy = std::min(int32_t(i) + 1, ZQLobby::kMaxDamagedCopies);
        EXPECT_EQ(FileTestFolder::ReadPath(room->DamagedCopyPath(copy)), c.bytes);
    }
    // The first copy, which held what the partial room lost, is still there,
    // and the copies are bounded.
    ASSERT_GT(cases.size(), size_t(ZQLobby::kMaxDamagedCopies));
    EXPECT_EQ(folder.Read(RoomFile() + ".damaged"), cases[0].bytes);
    EXPECT_EQ(folder.Read(RoomFile() + ".2.damaged"), cases[1].bytes);
    size_t copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Join("rooms")))
        copies += entry.path().string().find(".damaged") != std::string::npos;
    EXPECT_EQ(copies, size_t(ZQLobby::kMaxDamagedCopies));
    folder.Write(RoomFile(), good);
    EXPECT_EQ(MakeRoom(false)->Load(), ZQLobby::kLoaded);
    EXPECT_EQ(MakeRoom(false)->Load(), ZQLobby::kLoaded);
    ::unlink(folder.Join(RoomFile()).c_str());
    EXPECT_EQ(MakeRoom(false)->Load(), ZQLobby::kNoFile);
}

TEST_F(RoomFiles, ClientModeKeepsAServersPlayersAndNeverSavesOverItsOwnRoom) {
    SavedServerRoom();
    const std::string serverFile = Saved();
    auto client = MakeRoom(false);
    EXPECT_EQ(client->Load(), ZQLobby::kLoaded);
    EXPECT_EQ(client->players.size(), 3u);
    EXPECT_TRUE(client->IsOwnRoom());
    EXPECT_FALSE(client->Save());
    EXPECT_EQ(Saved(), serverFile);

    // A room this installation did not create is the client's to save.
    client->adminCode.clear();
    EXPECT_TRUE(client->Save());
    EXPECT_NE(Saved(), serverFile);
}

TEST_F(RoomFiles, AFailedSaveKeepsTheOldFile) {
    auto room = SavedServerRoom();
    const std::string before = Saved();
    room->name = "Renamed";
    room->players[0]->wins = 99;

    // A folder the program may not write to (root may write anyway).
    if (::geteuid() != 0) {
        ::chmod(folder.Join("rooms").c_str(), 0500);
        EXPECT_FALSE(room->Save());
        ::chmod(folder.Join("rooms").c_str(), 0700);
        EXPECT_EQ(Saved(), before);
    }
    // A write cut short: the file size limit stops it.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = room->Save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Join("rooms")), {}), 1);
}

TEST_F(RoomFiles, PasswordsAreCheckedAgainstVerifiers) {
    auto server = MakeRoom(true);
    const ZQLobbyRecordScope scope = server->RecordScope();
    ZQLobbyPlayer player;
    ASSERT_TRUE(player.SetPassword("open sesame", scope));
    EXPECT_TRUE(player.CheckPassword("open sesame", scope));
    EXPECT_FALSE(player.CheckPassword("open sesamE", scope));
    EXPECT_FALSE(player.CheckPassword("", scope));
    EXPECT_EQ(player.GetPassword(scope), "");  // a server cannot give it back
    EXPECT_FALSE(player.SetPassword(std::string(ZQLobbyPlayer::kMaxPasswordBytes + 1, 'x'), scope));

    // A client keeps the password itself, protected.
    auto client = MakeRoom(false);
    ZQLobbyPlayer mine;
    ASSERT_TRUE(mine.SetPassword("login pw", client->RecordScope()));
    EXPECT_EQ(mine.GetPassword(client->RecordScope()), "login pw");
    EXPECT_EQ(mine.StoredPassword().find("login pw"), std::string::npos);
    // On a server that record matches once, then holds a verifier.
    EXPECT_FALSE(mine.CheckPassword("login p", scope));
    EXPECT_TRUE(mine.CheckPassword("login pw", scope));
    EXPECT_EQ(mine.GetPassword(client->RecordScope()), "");
    EXPECT_TRUE(mine.CheckPassword("login pw", scope));

    // No usable password matches nothing, the empty one included.
    ZQLobbyPlayer none;
    EXPECT_FALSE(none.CheckPassword("", scope));
    folder.Write(RoomFile(), HandBuilt(4, {{3, "Old"}}));
    auto old = MakeRoom(true);
    ASSERT_EQ(old->Load(), ZQLobby::kLoaded);
    EXPECT_FALSE(old->players[0]->CheckPassword("Old", scope));
    EXPECT_FALSE(old->players[0]->CheckPassword("", scope));
    // A stored text that does not unprotect is no password.
    folder.Write(RoomFile(), HandBuilt(15, {{3, "Clear", 1, 1, 1, "Clear"}}));
    ASSERT_EQ(old->Load(), ZQLobby::kLoaded);
    EXPECT_FALSE(old->players[0]->CheckPassword("Clear", scope));
}

TEST_F(RoomFiles, MailboxFiles) {
    auto room = MakeRoom(false);
    ZQLobbyPlayer player;
    player.id = 7;
    player.lastRoomNewsId = 12;
    player.lastGlobalNewsId = 34;
    auto mail = std::make_unique<NewsItem>();
    mail->id = 5;
    mail->body = "hello";
    player.mailbox.push_back(std::move(mail));
    ASSERT_TRUE(room->SaveMailbox(&player));
    const std::string name = "rooms/" + GuidToText(roomId) + "-7.kvn";
    ASSERT_TRUE(folder.Exists(name));
    EXPECT_EQ(room->MailboxPath(7), folder.Join(name));

    ZQLobbyPlayer back;
    back.id = 7;
    room->LoadMailbox(&back);
    EXPECT_EQ(back.lastRoomNewsId, 12);
    EXPECT_EQ(back.lastGlobalNewsId, 34);
    ASSERT_EQ(back.mailbox.size(), 1u);
    EXPECT_EQ(back.mailbox.front()->body, "hello");

    const std::string good = folder.Read(name);
    // Magic, two versions, two ids, the count and one item: nothing more.
    EXPECT_EQ(good.size(), 4 * 5 + 4 + NewsItem::kMinBytes + 5);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string otherMagic = good, newer = good, cut = good.substr(0, good.size() - 3);
    otherMagic[0] = 'X';
    newer[4] = 16;
    for (const Case& c : {Case{"another magic", otherMagic}, Case{"a newer version", newer}, Case{"cut", cut}}) {
        SCOPED_TRACE(c.name);
        folder.Write(name, c.bytes);
        room->LoadMailbox(&back);
        EXPECT_TRUE(back.mailbox.empty());
        EXPECT_EQ(back.lastRoomNewsId, 0);
    }
    room->SaveMailbox(nullptr);
    room->LoadMailbox(nullptr);
}

TEST_F(RoomFiles, LogLinesAndFileModes) {
    auto room = SavedServerRoom();
    room->SaveMailbox(room->players[1].get());
    room->LogText("not logged while the log is off");
    room->logOn = 1;
    room->LogText("Player %s joined", "Evil\r\n01/01/2000  0:00:00:000 forged");
    room->LogText("%s", std::string(5000, 'x').c_str());
    const std::string log = folder.Read("rooms/" + GuidToText(roomId) + ".log");
    const size_t firstEnd = log.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    const std::string first = log.substr(0, firstEnd);
    EXPECT_TRUE(TextHasShape(first, "##/##/#### _#:##:##:### Player Evil??01/01")) << first;
    const std::string second = log.substr(firstEnd + 2);
    EXPECT_EQ(second.size(), ZQLobby::kLogLineBytes - 1);
    EXPECT_EQ(second.substr(second.size() - 3), "x\r\n");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);

    for (const std::string& file : {RoomFile(), "rooms/" + GuidToText(roomId) + "-2.kvn",
                                    "rooms/" + GuidToText(roomId) + ".log"}) {
        struct stat info;
        ASSERT_EQ(::stat(folder.Join(file).c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
}

namespace {

// Opens the next file with no descriptor left for it, as a host that runs
// out of them at start-up does.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = dup(0);
        close(lowestFree);
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(lowestFree);
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoDescriptorLeft() { setrlimit(RLIMIT_NOFILE, &saved); }

private:
    rlimit saved{};
};

}  // namespace

// Only "no such file" opens a new room: a file that is there but cannot be
// read leaves the room empty and unsaved, and the file as it was.
TEST_F(RoomFiles, AFileThatCannotBeReadIsNeverTakenForNoFile) {
    enum Fault { kNoDescriptor, kAFolder };
    for (const Fault fault : {kNoDescriptor, kAFolder}) {
        SCOPED_TRACE(fault == kNoDescriptor ? "no descriptor left" : "a folder in the file's place");
        const std::string path = folder.Join(RoomFile());
        std::filesystem::remove_all(path);
        std::string before;
        if (fault == kNoDescriptor) {
            SavedServerRoom();
            before = Saved();
            ASSERT_FALSE(before.empty());
        } else {
            folder.MakeFolder(RoomFile());
        }
        auto room = MakeRoom(true);
        int32_t loaded = 0;
        {
            std::unique_ptr<NoDescriptorLeft> exhausted;
            if (fault == kNoDescriptor) exhausted = std::make_unique<NoDescriptorLeft>();
            loaded = room->Load();
        }
        EXPECT_EQ(loaded, ZQLobby::kUnreadable);
        EXPECT_TRUE(room->players.empty());
        auto newcomer = std::make_unique<ZQLobbyPlayer>();
        newcomer->name = "Newcomer";
        room->AddNewPlayer(std::move(newcomer));
        EXPECT_FALSE(room->Save());
        room->saveDue = true;
        room->SaveIfDue();
        if (fault == kNoDescriptor) EXPECT_EQ(Saved(), before);
        else EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    // Once the file reads again, the room is the file's.
    std::filesystem::remove_all(folder.Join(RoomFile()));
    SavedServerRoom();
    auto room = MakeRoom(true);
    EXPECT_EQ(room->Load(), ZQLobby::kLoaded);
    EXPECT_EQ(room->players.size(), 3u);
    EXPECT_TRUE(room->Save());

    // A host whose room file cannot be read keeps the room closed.
    ZQLobbyCallback host;
    host.mode = ZQLobbyCallback::kServer;
    host.roomFolder = folder.Join("rooms");
    host.secretKeyPath = folder.Join("secret.key");
    host.installationKeyPath = folder.Join("installation.key");
    const std::string good = Saved();
    {
        NoDescriptorLeft exhausted;
        host.ChangeLobby(&roomId, "Saved Room", "127.0.0.1", 0);
    }
    EXPECT_EQ(host.room, nullptr);
    EXPECT_EQ(Saved(), good);
    host.ChangeLobby(&roomId, "Saved Room", "127.0.0.1", 0);
    ASSERT_NE(host.room, nullptr);
    EXPECT_EQ(host.room->players.size(), 3u);
}

TEST_F(RoomFiles, AMailboxThatCannotBeReadIsKeptAndNotSavedOver) {
    auto room = MakeRoom(true);
    ZQLobbyPlayer player;
    player.id = 7;
    auto mail = std::make_unique<NewsItem>();
    mail->id = 5;
    mail->body = "kept";
    player.mailbox.push_back(std::move(mail));
    ASSERT_TRUE(room->SaveMailbox(&player));
    const std::string name = "rooms/" + GuidToText(roomId) + "-7.kvn";
    const std::string good = folder.Read(name);

    ZQLobbyPlayer back;
    back.id = 7;
    {
        NoDescriptorLeft exhausted;
        room->LoadMailbox(&back);
    }
    EXPECT_TRUE(back.mailbox.empty());
    back.mailbox.push_back(std::make_unique<NewsItem>());
    EXPECT_FALSE(room->SaveMailbox(&back));
    EXPECT_EQ(folder.Read(name), good);

    room->LoadMailbox(&back);
    ASSERT_EQ(back.mailbox.size(), 1u);
    EXPECT_EQ(back.mailbox.front()->body, "kept");
    EXPECT_TRUE(room->SaveMailbox(&back));
}
