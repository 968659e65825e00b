/*
 * Tests text encryption that works through a key file on disk: what Protect returns must come back
 * from Unprotect only when it is whole and read with the same key, and a key file that fails its
 * checks must be neither used nor altered. The fixture gives each test its own folder, and the key
 * path inside it names no file until a first Protect or LoadOrCreate makes one. The later tests go
 * below the text class to the key file functions, for refused files, links and several threads
 * creating one key at once.
 */
#include "engine/core/ZQProtectedText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQKeyFile.h"
#include "support/FileTestFolder.h"

namespace {

const std::string kSecret = "lobby code 7781-QX";

class ProtectedTextTest : public testing::Test {
protected:
    std::string KeyPath() const { return folder.Join("secret.key"); }
    // Only the permission bits are kept, so the file type in st_mode is masked off. A failed stat
    // gives 0, which cannot equal the expected 0600, so a missing key file fails the check.
    mode_t KeyMode() const {
        struct stat info;
        return ::stat(KeyPath().c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    }

    FileTestFolder folder;
};

}  // namespace

TEST_F(ProtectedTextTest, RoundTripsWithoutTheClearTextInTheStoredForm) {
    ZQProtectedText text(KeyPath());
    const std::string stored = text.Protect(kSecret);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.rfind(ZQProtectedText::kPrefix, 0), 0u);
    EXPECT_EQ(stored.find(kSecret), std::string::npos);
    // A fragment is looked for as well, since a form that broke the secret up would pass the check
    // above while parts of it stayed readable.
    EXPECT_EQ(stored.find("7781"), std::string::npos);
    EXPECT_EQ(text.Unprotect(stored), kSecret);
    // A fresh nonce each time: the same secret never stores the same way twice.
    EXPECT_NE(text.Protect(kSecret), stored);
    EXPECT_EQ(KeyMode(), 0600u);

    // A second program on the same key file reads it.
    ZQProtectedText other(KeyPath());
    EXPECT_EQ(other.Unprotect(stored), kSecret);
    // Empty text stays empty both ways, so an empty result from Protect means failure only when
    // the input was not empty.
    EXPECT_EQ(text.Protect(""), "");
    EXPECT_EQ(text.Unprotect(""), "");
}

TEST_F(ProtectedTextTest, AnythingButAnIntactStoredFormReadsEmpty) {
    ZQProtectedText text(KeyPath());
    const std::string stored = text.Protect(kSecret);
    ASSERT_FALSE(stored.empty());
    const size_t prefix = std::string(ZQProtectedText::kPrefix).size();

    // These are wrong as a whole: prefix missing, altered or standing alone, clear text in place
    // of the body, a cut or lengthened end, and one character past the size limit. The loop below
    // adds damage to single characters.
    std::vector<std::string> refused = {
        kSecret,
        "ZQP1:" + kSecret,
        ZQProtectedText::kPrefix,
        stored.substr(prefix),
        stored.substr(0, stored.size() - 4),
        stored + "AAAA",
        stored + " ",
        "zqp1:" + stored.substr(prefix),
        std::string(ZQProtectedText::kMaxStoredBytes + 1, 'A'),
    };
    // Every single changed character, in the nonce, the tag and the body.
    for (size_t at = prefix; at < stored.size(); ++at) {
        std::string changed = stored;
        // 'A' becomes 'B' and everything else becomes 'A', so the character really differs; one
        // fixed replacement would leave some candidates equal to stored, which reads back
        // normally.
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        refused.push_back(changed);
    }
    for (const std::string& candidate : refused)
        EXPECT_EQ(text.Unprotect(candidate), "") << candidate;

    // Another user's (another key's) text.
    FileTestFolder otherFolder;
    ZQProtectedText other(otherFolder.Join("secret.key"));
    EXPECT_EQ(other.Unprotect(stored), "");
}

TEST_F(ProtectedTextTest, UnfitKeyFilesAreRefusedAndKept) {
    struct Case {
        const char* name;
        std::string bytes;
        mode_t mode;
    };
    // Each case departs from an acceptable file, 32 bytes with mode 0600, in one respect only, so
    // a refusal can be traced to that respect.
    const Case cases[] = {
        {"readable by others", std::string(32, 'k'), 0644},
        {"writable by the group", std::string(32, 'k'), 0620},
        {"short", std::string(31, 'k'), 0600},
        {"long", std::string(33, 'k'), 0600},
        {"empty", "", 0600},
    };
    for (const Case& c : cases) {
        FileTestFolder place;
        const std::string path = place.Join("secret.key");
        place.Write("secret.key", c.bytes);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ZQProtectedText text(path);
        // Protect reports the refusal as an empty string. LoadOrCreate must not take an unfit file
        // for a missing one, so the bytes are compared afterwards to show that no new key was
        // written over them.
        EXPECT_EQ(text.Protect(kSecret), "") << c.name;
        ZQKeyFile::Key key;
        EXPECT_FALSE(ZQKeyFile::LoadOrCreate(path, key)) << c.name;
        EXPECT_EQ(place.Read("secret.key"), c.bytes) << c.name;
    }

    // A link is not followed, even to a good key.
    ZQProtectedText(KeyPath()).Protect(kSecret);
    // The Protect call above is there for its side effect of creating the key file, so the link
    // points at a key that would load under its own path.
    ASSERT_EQ(::symlink(KeyPath().c_str(), folder.Join("linked.key").c_str()), 0);
    ZQKeyFile::Key key;
    EXPECT_FALSE(ZQKeyFile::Load(folder.Join("linked.key"), key));
    // A folder is not a key.
    folder.MakeFolder("folder.key");
    EXPECT_FALSE(ZQKeyFile::LoadOrCreate(folder.Join("folder.key"), key));
    // Nor is a missing folder a place to make one.
    EXPECT_FALSE(ZQKeyFile::LoadOrCreate(folder.Join("missing/secret.key"), key));
}

TEST_F(ProtectedTextTest, RacingCreatorsLeaveOneKey) {
    constexpr int kCreators = 8;
    std::vector<ZQKeyFile::Key> keys(kCreators);
    // Elements are char because std::vector<bool> packs its bits into shared words, and threads
    // setting neighbouring elements would race. Both vectors have their full size before the
    // threads start, so each thread writes only its own element and nothing moves.
    std::vector<char> loaded(kCreators, 0);
    std::vector<std::thread> creators;
    for (int i = 0; i < kCreators; ++i)
        creators.emplace_back([&, i] { loaded[i] = ZQKeyFile::LoadOrCreate(KeyPath(), keys[i]); });
    for (std::thread& creator : creators) creator.join();

    for (int i = 0; i < kCreators; ++i) {
        EXPECT_TRUE(loaded[i]) << i;
        EXPECT_EQ(keys[i], keys[0]) << i;
    }
    const std::string onDisk = folder.Read("secret.key");
    ASSERT_EQ(onDisk.size(), ZQKeyFile::kBytes);
    // Agreement among the threads is not enough: the agreed key must also be the one on disk, or
    // text protected with it could not be read by a later program.
    EXPECT_EQ(0, std::memcmp(onDisk.data(), keys[0].data(), ZQKeyFile::kBytes));
    // No scratch file stays behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
    EXPECT_EQ(files, 1);
}
