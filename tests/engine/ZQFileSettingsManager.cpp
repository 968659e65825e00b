/*
 * Tests a settings store that keeps a registry-like tree of keys and typed values in one text
 * file. The fixture gives each test its own home folders. Many tests change values through one
 * manager, let it save by Flush, Close or destruction, and then build a second one, so that what
 * it reads must come from disk. Others first plant something by hand at the file's path: damaged
 * text, lines that cannot be read, keys nested too deep, or a folder. They then check the values,
 * the log and which files are left. A manager published as the singleton is unpublished again
 * before it goes out of scope.
 */
#include "engine/platform/ZQFileSettingsManager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestHomeFolders.h"

namespace {

// A missing file comes back as an empty string, because nothing can be streamed out of it, so a
// search in the result then gives npos. Binary mode keeps the bytes as they are for the exact
// comparisons.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces an existing file and makes missing parent folders, so a test can plant a file before
// any manager has run. The stream is a temporary that closes at the end of the statement, which
// puts the text in the file before the next line opens it.
void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsTest : public testing::Test {
protected:
    // Ownership goes to the caller, so a test decides when destruction, and the save that comes
    // with it, happens: at reset(), at the end of a block, or at the end of the statement for a
    // temporary.
    std::unique_ptr<ZQFileSettingsManager> Fresh() {
        auto manager = std::make_unique<ZQFileSettingsManager>("Moravest", "Kolvane");
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_TRUE(manager->OpenDefault());
        return manager;
    }

    // Gives names without their folder, sorted because directory_iterator promises no order. It
    // throws if the folder does not exist, so call it only after a save.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home.Config() + "/Moravest/Kolvane"))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A fixture member outlives the locals of a test body, so a manager that saves in its
    // destructor still finds these folders.
    TestHomeFolders home;
};

}  // namespace

TEST_F(SettingsTest, LivesInTheConfigFolder) {
    auto settings = Fresh();
    EXPECT_EQ(settings->GetSettingsFile(), home.SettingsFile());
    EXPECT_TRUE(settings->SetInt("Volume", 3));
    EXPECT_TRUE(settings->Flush());
    // An int is stored as eight hexadecimal digits, so 3 becomes 00000003.
    EXPECT_NE(ReadFile(home.SettingsFile()).find("Volume=dword:00000003"), std::string::npos);
}

// A well-formed file, only larger than any settings file should be.
std::string Oversized() {
    // Section and value are valid and the rest is comment lines, so if Volume cannot be read, only
    // the size can be the cause. The loop stops at the first length above kMaxFileBytes.
    std::string text = "[HKCU\\Software\\Moravest\\Kolvane]\nVolume=dword:00000003\n";
    while (text.size() <= ZQSettingsText::kMaxFileBytes) text += "; padding padding padding padding padding\n";
    return text;
}

ino_t FileId(const std::string& path) {
    struct stat info {};
    // 0 stands for a file that cannot be examined, which is why the test asserts a nonzero id
    // before it compares others with it.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Each save makes a new file and renames it over the old, so a new inode
// tells that the file was written.
TEST_F(SettingsTest, ChangesAreSavedByFlushCloseAndDestructionNotBySet) {
    auto settings = Fresh();
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(settings->SetInt("Value" + std::to_string(i), i));
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile())) << "a Set wrote the file";
    int32_t value = 0;
    EXPECT_TRUE(settings->GetInt("Value7", &value)) << "a change is seen before it is saved";
    EXPECT_EQ(value, 7);

    EXPECT_TRUE(settings->Flush());
    const ino_t first = FileId(home.SettingsFile());
    ASSERT_NE(first, 0u);
    // Nothing has changed since the save, so neither this Flush nor the Close after it may write,
    // and the inode stays the same.
    EXPECT_TRUE(settings->Flush());
    settings->Close();
    EXPECT_EQ(FileId(home.SettingsFile()), first) << "saved again without a change";

    ASSERT_TRUE(settings->OpenDefault());
    settings->SetInt("Value7", 70);
    settings->Close();
    const ino_t second = FileId(home.SettingsFile());
    // The new file is made while the old one still exists, so the two cannot share an inode
    // number.
    EXPECT_NE(second, first) << "Close did not save";

    ASSERT_TRUE(settings->OpenSubKey("Logins"));
    settings->SetString("Last", "ann");
    // No Flush or Close comes before this, so the change to Last can reach the disk only through
    // the destructor.
    settings.reset();
    EXPECT_NE(FileId(home.SettingsFile()), second) << "destruction did not save";
    auto again = Fresh();
    EXPECT_TRUE(again->GetInt("Value7", &value));
    EXPECT_EQ(value, 70);
    ASSERT_TRUE(again->OpenSubKey("Logins"));
    std::string last;
    EXPECT_TRUE(again->GetString("Last", &last));
    EXPECT_EQ(last, "ann");
}

TEST_F(SettingsTest, ThePublishedManagerIsFlushedByTheFrameHook) {
    ZQSettingsManager::FlushPublished();  // nothing published: nothing happens
    auto settings = Fresh();
    ZQSettingsManager::SetSingleton(settings.get());
    settings->SetInt("Volume", 5);
    // Saves through the published pointer alone. The file is read below while settings is still
    // alive, so its destructor cannot have done the saving.
    ZQSettingsManager::FlushPublished();
    ZQSettingsManager::SetSingleton(nullptr);
    EXPECT_NE(ReadFile(home.SettingsFile()).find("Volume=dword:00000005"), std::string::npos);
}

TEST_F(SettingsTest, TypedValuesRoundTripBitForBit) {
    // Holds characters that have a meaning in the file format (equals sign, brackets, semicolon,
    // percent sign, backslash, line ends), a byte above 127, and a space at the end that a
    // trimming reader would lose.
    const std::string awkward = "a = [b] ; %41 \\ \xE9\t\r\nend ";
    // All exponent bits are set and the fraction is not zero, so this is a NaN, and its payload
    // would be lost if the value were stored as decimal text.
    const float payloadNan = std::bit_cast<float>(0x7FA12345u);
    {
        auto settings = Fresh();
        EXPECT_TRUE(settings->SetInt("Int", -5));
        EXPECT_TRUE(settings->SetInt("Min", INT32_MIN));
        EXPECT_TRUE(settings->SetFloat("Nan", payloadNan));
        EXPECT_TRUE(settings->SetFloat("NegZero", -0.0f));
        EXPECT_TRUE(settings->SetFloat("Tiny", 1e-45f));
        EXPECT_TRUE(settings->SetBool("Flag", true));
        EXPECT_TRUE(settings->SetString("Text", awkward));
        EXPECT_TRUE(settings->SetString("Empty", ""));
        EXPECT_TRUE(settings->SetString("Odd = [name]", "x"));
    }
    // The first manager saved when its block ended, so everything below is parsed from the file.
    auto settings = Fresh();
    int32_t i = 0;
    ASSERT_TRUE(settings->GetInt("Int", &i));
    EXPECT_EQ(i, -5);
    ASSERT_TRUE(settings->GetInt("Min", &i));
    EXPECT_EQ(i, INT32_MIN);
    float f = 0;
    ASSERT_TRUE(settings->GetFloat("Nan", &f));
    // Compared as bits because a NaN is unequal even to itself. The next check does the same
    // because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x7FA12345u);
    ASSERT_TRUE(settings->GetFloat("NegZero", &f));
    EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x80000000u);
    ASSERT_TRUE(settings->GetFloat("Tiny", &f));
    EXPECT_EQ(f, 1e-45f);
    int32_t flag = 0;
    ASSERT_TRUE(settings->GetBool("Flag", &flag));
    EXPECT_EQ(flag, 1);
    std::string text = "unset";
    ASSERT_TRUE(settings->GetString("Text", &text));
    EXPECT_EQ(text, awkward);
    ASSERT_TRUE(settings->GetString("Empty", &text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(settings->GetString("odd = [NAME]", &text)) << "names compare without regard to case";
    EXPECT_EQ(text, "x");
}

TEST_F(SettingsTest, AMissingOrMismatchedValueLeavesTheDefault) {
    auto settings = Fresh();
    settings->SetString("Name", "abc");
    settings->SetInt("Port", 2300);
    // The starting values 77, 1.5 and "default" differ from what is stored, so they show that a
    // failed read leaves the caller's variable alone, whether the name is missing or the type is
    // wrong.
    int32_t i = 77;
    EXPECT_FALSE(settings->GetInt("Nothing", &i));
    EXPECT_FALSE(settings->GetInt("Name", &i));
    EXPECT_EQ(i, 77);
    float f = 1.5f;
    EXPECT_FALSE(settings->GetFloat("Name", &f));
    EXPECT_EQ(f, 1.5f);
    std::string text = "default";
    EXPECT_FALSE(settings->GetString("Port", &text));
    EXPECT_FALSE(settings->GetString("Nothing", &text));
    EXPECT_EQ(text, "default");
    EXPECT_FALSE(settings->SetInt("", 1));
}

TEST_F(SettingsTest, TextsAreReadUpToTheRegistryLimit) {
    auto settings = Fresh();
    // A text of kMaxStringBytes - 1 characters can still be read back. One more, as in TooLong,
    // makes GetString fail and leave its output alone.
    const std::string fits(ZQSettingsManager::kMaxStringBytes - 1, 'x');
    settings->SetString("Fits", fits);
    settings->SetString("TooLong", fits + "y");
    // The explicit length 5 keeps the zero byte and the "cd" behind it; reading stops at the zero
    // and gives "ab".
    settings->SetString("Cut", std::string("ab\0cd", 5));
    std::string text = "default";
    EXPECT_TRUE(settings->GetString("Fits", &text));
    EXPECT_EQ(text, fits);
    text = "default";
    EXPECT_FALSE(settings->GetString("TooLong", &text));
    EXPECT_EQ(text, "default");
    EXPECT_TRUE(settings->GetString("Cut", &text));
    EXPECT_EQ(text, "ab");
}

TEST_F(SettingsTest, SubKeysAreCreatedListedAndDeleted) {
    auto settings = Fresh();
    ASSERT_TRUE(settings->OpenSubKey("Logins\\ROOM\\5"));
    EXPECT_TRUE(settings->SetString("Player Name", "ann"));
    // Sub-key paths start at the application's key and not at the key now open, so this makes 7
    // beside 5 and not below it. Opening creates what is missing.
    ASSERT_TRUE(settings->OpenSubKey("Logins\\ROOM\\7"));
    ASSERT_TRUE(settings->OpenSubKey("logins\\room"));
    // The entry already there shows that EnumSubKeys appends, so a caller that reuses a vector
    // must clear it first.
    std::vector<std::string> names = {"kept"};
    EXPECT_TRUE(settings->EnumSubKeys(names));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "5", "7"}));

    EXPECT_TRUE(settings->DeleteSubKey("5"));
    EXPECT_FALSE(settings->DeleteSubKey("5"));
    names.clear();
    settings->EnumSubKeys(names);
    EXPECT_EQ(names, std::vector<std::string>{"7"});
    settings->Close();

    // The key tree survives a restart, values and empty keys alike.
    auto again = Fresh();
    ASSERT_TRUE(again->OpenSubKey("Logins"));
    names.clear();
    again->EnumSubKeys(names);
    // The key was also opened as logins\room, yet it keeps the spelling it was made with.
    EXPECT_EQ(names, std::vector<std::string>{"ROOM"});
    // Opening makes the deleted key anew, so this succeeds, but the key must come back without the
    // player name.
    ASSERT_TRUE(again->OpenSubKey("Logins\\ROOM\\5"));
    std::string text;
    EXPECT_FALSE(again->GetString("Player Name", &text)) << "the deleted key took its values";
}

TEST_F(SettingsTest, ASubKeyNameCannotReachAnotherKey) {
    auto settings = Fresh();
    ASSERT_TRUE(settings->OpenSubKey("Packs\\Secret"));
    settings->SetInt("Keep", 1);
    ASSERT_TRUE(settings->OpenDefault());
    // DeleteSubKey takes the name of a direct child. A path is refused even when it leads to an
    // existing key, and so is an empty name.
    EXPECT_FALSE(settings->DeleteSubKey("Packs\\Secret"));
    EXPECT_FALSE(settings->DeleteSubKey(""));

    // Parts are names, never directions: ".." is a key called "..".
    ASSERT_TRUE(settings->OpenSubKey("..\\Sibling"));
    settings->SetInt("Planted", 1);
    // If ".." meant the parent, Planted would have landed in this key.
    ASSERT_TRUE(settings->Open("Moravest", "Sibling"));
    int32_t value = 0;
    EXPECT_FALSE(settings->GetInt("Planted", &value));
    EXPECT_FALSE(settings->OpenSubKey("a\\\\b"));
    EXPECT_FALSE(settings->OpenSubKey("trailing\\"));
    // A refused open leaves no key open, so a later Set fails instead of writing to the key that
    // was open before.
    EXPECT_FALSE(settings->SetInt("AfterRefusedOpen", 1));

    // Open moved to Sibling above, yet this path again starts at the names given to the
    // constructor. Keep is still there, so the refused deletes took nothing away.
    ASSERT_TRUE(settings->OpenSubKey("Packs\\Secret"));
    EXPECT_TRUE(settings->GetInt("Keep", &value));
}

TEST_F(SettingsTest, LocalMachineIsASeparateTree) {
    auto settings = Fresh();
    settings->SetInt("Where", 1);
    settings->UseLocalMachine();
    // The same names now lead to a key in the other hive, where Where is unknown. After switching
    // back and reopening, the first value is found again.
    ASSERT_TRUE(settings->OpenDefault());
    int32_t value = 0;
    EXPECT_FALSE(settings->GetInt("Where", &value));
    settings->UseCurrentUser();
    ASSERT_TRUE(settings->OpenDefault());
    EXPECT_TRUE(settings->GetInt("Where", &value));
}

// Only what no hand writes into a text file damages it whole: bytes that
// are no text, or a size far past any settings file.
TEST_F(SettingsTest, ADamagedFileIsReadAsEmptyLoggedAndKeptAside) {
    const std::vector<std::string> damaged = {
        std::string("\x00\xFF\x01garbage", 10),
        std::string("[HKCU\\Software\\Moravest\\Kolvane]\nVolume=dword:00000003\n\0\0\0\0", 58),
        Oversized(),
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 80));
        // Without this, a message from the previous round could satisfy the log check below.
        std::filesystem::remove(home.LogFile());
        WriteFile(home.SettingsFile(), text);
        // Not made by Fresh, which would open the file before the manager could be published.
        ZQFileSettingsManager settings("Moravest", "Kolvane");
        ZQSettingsManager::SetSingleton(&settings);
        ASSERT_TRUE(settings.OpenDefault());
        int32_t volume = -1;
        EXPECT_FALSE(settings.GetInt("Volume", &volume));
        EXPECT_EQ(volume, -1);
        ZQSettingsManager::SetSingleton(nullptr);
        EXPECT_NE(ReadFile(home.LogFile()).find("is damaged"), std::string::npos);
        // The copy set aside must hold the same bytes, and each round replaces the copy of the
        // round before.
        EXPECT_EQ(ReadFile(home.SettingsFile() + ".bad"), text);
    }
    // Work goes on with a fresh file.
    auto settings = Fresh();
    EXPECT_TRUE(settings->SetInt("Volume", 9));
    settings->Close();
    int32_t volume = 0;
    EXPECT_TRUE(Fresh()->GetInt("Volume", &volume));
    EXPECT_EQ(volume, 9);
}

// A line the reader cannot take (one written by hand in another form, a
// section it cannot name) is left out with what stands under it, and the
// rest of the file is read: values never land under another key. One log
// line tells of them, and the next save writes the file without them.
TEST_F(SettingsTest, LinesItCannotReadAreLeftOutAndTheRestIsKept) {
    const std::string before = "[HKCU\\Software\\Moravest\\Kolvane]\nBefore=dword:00000001\n";
    const std::string after = "[HKCU\\Software\\Moravest\\Kolvane\\Later]\nAfter=dword:00000002\n";
    const std::string volume = "Volume=dword:00000003\n";
    const struct {
        std::string text;
        int skipped;
        int first;
    } cases[] = {
        {volume + before + after, 1, 1},  // no key to go under
        {before + "Volume=dword:3\n" + after, 1, 3},
        {before + "Volume=dword:0000000G\n" + after, 1, 3},
        {before + "Volume = 3\n" + after, 1, 3},
        {before + "Volume\n" + after, 1, 3},
        {before + "Name=sz:bad%G1\n" + after, 1, 3},
        {before + "Name=text\n" + after, 1, 3},
        {before + "=dword:00000003\n" + after, 1, 3},
        {before + "[HKCU\\Software\\Moravest\\Kolvane\n" + volume + after, 2, 3},
        {before + "[HKCU\\\\Software]\n" + volume + after, 2, 3},
        {before + "[HKCU\\Software\\Moravest\\Kolvane\\a%5Cb]\n" + volume + after, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::remove(home.LogFile());
        WriteFile(home.SettingsFile(), c.text);
        {
            ZQFileSettingsManager settings("Moravest", "Kolvane");
            ZQSettingsManager::SetSingleton(&settings);
            ASSERT_TRUE(settings.OpenDefault());
            int32_t value = -1;
            EXPECT_FALSE(settings.GetInt("Volume", &value));
            EXPECT_TRUE(settings.GetInt("Before", &value));
            EXPECT_EQ(value, 1);
            ASSERT_TRUE(settings.OpenSubKey("Later"));
            EXPECT_FALSE(settings.GetInt("Volume", &value));
            EXPECT_TRUE(settings.GetInt("After", &value));
            EXPECT_EQ(value, 2);
            ZQSettingsManager::SetSingleton(nullptr);
            // Only a change causes a save, so this one makes the destructor write the file at the
            // end of the block. It goes into Later, the key opened last.
            EXPECT_TRUE(settings.SetInt("Saved", 4));
        }
        const std::string log = ReadFile(home.LogFile());
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("left out " + std::to_string(c.skipped) + " line(s)"), std::string::npos) << log;
        EXPECT_NE(log.find("first at line " + std::to_string(c.first) + ";"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(home.SettingsFile() + ".bad"));
        // The whole text is compared: the comment line, a blank line before each section, and no
        // trace of the lines left out.
        EXPECT_EQ(ReadFile(home.SettingsFile()),
                  "; Kolvane settings. Every change rewrites this file.\n"
                  "\n[HKCU\\Software\\Moravest\\Kolvane]\nBefore=dword:00000001\n"
                  "\n[HKCU\\Software\\Moravest\\Kolvane\\Later]\nAfter=dword:00000002\nSaved=dword:00000004\n");
    }
    // A file of many lines it cannot read still logs one line.
    std::filesystem::remove(home.LogFile());
    std::string many = before;
    // Lines such as Volume=17 lack the dword: prefix, so each of the 5000 is refused, and the
    // single message must carry the full count.
    for (int i = 0; i < 5000; ++i) many += "Volume=" + std::to_string(i) + "\n";
    WriteFile(home.SettingsFile(), many);
    {
        ZQFileSettingsManager settings("Moravest", "Kolvane");
        ZQSettingsManager::SetSingleton(&settings);
        int32_t value = 0;
        EXPECT_TRUE(settings.OpenDefault());
        EXPECT_TRUE(settings.GetInt("Before", &value));
        ZQSettingsManager::SetSingleton(nullptr);
    }
    const std::string log = ReadFile(home.LogFile());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("left out 5000 line(s)"), std::string::npos) << log;
}

// What the reader would leave out, the manager does not make: a key holds
// as many values as a file may give it, and an existing one still changes.
TEST_F(SettingsTest, AKeyTakesNoMoreValuesThanAFileMayHoldUnderIt) {
    {
        auto settings = Fresh();
        // The names V0 to V(kMaxKeyValues - 1) fill the key exactly.
        for (size_t i = 0; i < ZQSettingsText::kMaxKeyValues; ++i)
            ASSERT_TRUE(settings->SetInt("V" + std::to_string(i), int32_t(i)));
        EXPECT_FALSE(settings->SetInt("OneMore", 1));
        // This replaces a value and adds none, so the full key accepts it.
        EXPECT_TRUE(settings->SetInt("V7", 70));
        ASSERT_TRUE(settings->OpenSubKey("Other"));
        EXPECT_TRUE(settings->SetInt("OneMore", 1)) << "the bound is the key's";
    }
    std::filesystem::remove(home.LogFile());
    auto settings = Fresh();
    int32_t value = 0;
    EXPECT_TRUE(settings->GetInt("V7", &value));
    EXPECT_EQ(value, 70);
    // OneMore was stored only under Other, while this manager has the application's key open.
    EXPECT_FALSE(settings->GetInt("OneMore", &value));
    EXPECT_TRUE(settings->GetInt("V" + std::to_string(ZQSettingsText::kMaxKeyValues - 1), &value));
    EXPECT_FALSE(std::filesystem::exists(home.LogFile())) << "read back whole";
}

TEST_F(SettingsTest, AnUnreadableFileIsSetAsideToo) {
    // A folder at this path cannot be read as a file even when the tests run as root, whom
    // permission bits would not stop.
    std::filesystem::create_directories(home.SettingsFile());
    auto settings = Fresh();
    EXPECT_TRUE(settings->SetInt("Volume", 2));
    settings->Close();
    // The folder itself was moved aside, which freed the name for the save.
    EXPECT_TRUE(std::filesystem::is_directory(home.SettingsFile() + ".bad"));
    int32_t volume = 0;
    EXPECT_TRUE(Fresh()->GetInt("Volume", &volume));
    EXPECT_EQ(volume, 2);
}

TEST_F(SettingsTest, ALeftoverPartialSaveDoesNotDisturbTheGoodFile) {
    // The temporary manager is destroyed at the end of this statement and saves there.
    Fresh()->SetInt("Volume", 4);
    // What a save cut off after writing half its new file leaves behind.
    WriteFile(home.SettingsFile() + ".Ab12Cd", "[HKCU\\Software\\Moravest\\Kolv");
    int32_t volume = 0;
    EXPECT_TRUE(Fresh()->GetInt("Volume", &volume));
    EXPECT_EQ(volume, 4);
}

TEST_F(SettingsTest, AFailedSaveKeepsTheOldFileAndTheChangeForTheNextSave) {
    auto settings = Fresh();
    ASSERT_TRUE(settings->SetString("Name", "old"));
    ASSERT_TRUE(settings->Flush());
    const std::string before = ReadFile(home.SettingsFile());

    // A file-size limit below the new file makes its writing fail midway, as
    // a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. When it is
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Sixteen bytes above the old size are too few for a name of 1000 characters. Only the soft
    // limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = before.size() + 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and checked once the limit is lifted, because it holds for every file
    // the process writes, including test output sent to a file.
    const bool stored = settings->SetString("Name", std::string(1000, 'n'));
    const bool flushed = settings->Flush();
    // A second Flush must still report failure, although nothing has changed since the first.
    const bool retried = settings->Flush();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(stored);
    EXPECT_FALSE(flushed);
    EXPECT_FALSE(retried);
    EXPECT_EQ(ReadFile(home.SettingsFile()), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"}) << "no half-written file is left";
    std::string name;
    EXPECT_TRUE(settings->GetString("Name", &name));
    EXPECT_EQ(name, std::string(1000, 'n')) << "the change is kept for the next save";

    // Close tries again, and now there is room.
    settings->Close();
    EXPECT_TRUE(Fresh()->GetString("Name", &name));
    EXPECT_EQ(name, std::string(1000, 'n'));
}

// The log names the step that failed and its own error, and a per-frame
// Flush does not repeat a failed save until something changes.
TEST_F(SettingsTest, AFailedSaveIsLoggedOnceWithTheErrorOfTheFailingStep) {
    auto settings = Fresh();
    ZQSettingsManager::SetSingleton(settings.get());
    ASSERT_TRUE(settings->SetInt("Volume", 1));
    ASSERT_TRUE(settings->Flush());
    // A folder where the file was: the new file cannot be renamed over it.
    std::filesystem::remove(home.SettingsFile());
    // WriteFile makes missing parents, so settings.ini becomes a folder with keep inside it.
    WriteFile(home.SettingsFile() + "/keep", "x");
    ASSERT_TRUE(settings->SetInt("Volume", 2));
    EXPECT_FALSE(settings->Flush());
    EXPECT_FALSE(settings->Flush());
    ZQSettingsManager::SetSingleton(nullptr);
    const std::string log = ReadFile(home.LogFile());
    EXPECT_NE(log.find("rename failed: " + std::string(std::strerror(EISDIR))), std::string::npos) << log;
    // The second search starts just past the first hit, so npos means the message occurs once
    // although Flush failed twice.
    EXPECT_EQ(log.find("Unable to save", log.find("Unable to save") + 1), std::string::npos) << log;
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"}) << "the new file was not removed";
    // settings still holds the unsaved 2 and is destroyed right after this, so the folder has to
    // go for that last save to find its path free.
    std::filesystem::remove_all(home.SettingsFile());
}

TEST_F(SettingsTest, DataFoldersFollowTheXdgVariables) {
    auto settings = Fresh();
    const std::string user = home.Data() + "/Moravest/Kolvane/";
    EXPECT_EQ(settings->GetUserDataFolder(""), user);
    EXPECT_TRUE(std::filesystem::is_directory(user));
    EXPECT_EQ(settings->GetUserDataFolder("GameRooms"), user + "GameRooms/");
    // Both separators are accepted and the result ends in exactly one slash. Asking for a folder
    // also creates it.
    EXPECT_EQ(settings->GetUserDataFolder("players\\saved/"), user + "players/saved/");
    EXPECT_TRUE(std::filesystem::is_directory(user + "players/saved"));
    EXPECT_EQ(settings->GetCommonDataFolder("scores"), home.Common() + "/scores/");
    EXPECT_TRUE(std::filesystem::is_directory(home.Common() + "/scores"));
}

TEST_F(SettingsTest, DataFoldersFallBackBelowHome) {
    // A relative XDG value is to be ignored, as is an empty one.
    TestHomeFolders::Set("XDG_DATA_HOME", "relative/data");
    TestHomeFolders::Set("XDG_CONFIG_HOME", "");
    TestHomeFolders::Set("KOLVANE_COMMON_DIR", nullptr);
    // Built only after the variables are set, so it cannot have taken the fixture's paths.
    ZQFileSettingsManager settings("Moravest", "Kolvane");
    const std::string homeFolder = home.Folder().Join("home");
    EXPECT_EQ(settings.GetSettingsFile(), homeFolder + "/.config/Moravest/Kolvane/settings.ini");
    EXPECT_EQ(settings.GetUserDataFolder(""), homeFolder + "/.local/share/Moravest/Kolvane/");
    if (std::filesystem::exists("/var/games/Moravest/Kolvane"))
        GTEST_SKIP() << "this machine has a shared games folder";
    EXPECT_EQ(settings.GetCommonDataFolder("scores"), homeFolder + "/.local/share/Moravest/Kolvane/common/scores/");
}

TEST_F(SettingsTest, KeysNestNoDeeperThanTheRegistryAllows) {
    // The hive and Software\Moravest\Kolvane take four of the levels.
    std::string deepest;
    // Adds one part for each free level. With a limit of 6, i would be 4 and 5, giving a\a and a
    // path of exactly six levels.
    for (size_t i = 4; i < ZQSettingsText::kMaxKeyDepth; ++i) deepest += (deepest.empty() ? "a" : "\\a");
    {
        auto settings = Fresh();
        ASSERT_TRUE(settings->OpenSubKey(deepest));
        EXPECT_TRUE(settings->SetInt("Volume", 5));
        // One level more is refused, and since no key is open afterwards, the stored 5 cannot be
        // overwritten.
        EXPECT_FALSE(settings->OpenSubKey(deepest + "\\a"));
        EXPECT_FALSE(settings->SetInt("Volume", 6));
    }
    // What was made is read back whole.
    auto settings = Fresh();
    ASSERT_TRUE(settings->OpenSubKey(deepest));
    int32_t volume = 0;
    EXPECT_TRUE(settings->GetInt("Volume", &volume));
    EXPECT_EQ(volume, 5);
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile() + ".bad"));
}

TEST_F(SettingsTest, ASectionNestingDeeperThanTheRegistryAllowsIsLeftOut) {
    // The tree is copied, written and destroyed level by level: a hostile
    // depth must be refused before it is built.
    std::string path = "HKCU\\Software\\Moravest\\Kolvane";
    // Each step adds two characters, so the section line passes 400,000 characters. The file must
    // still fit within kMaxFileBytes, or it would be set aside whole.
    for (int i = 0; i < 200000; ++i) path += "\\a";
    WriteFile(home.SettingsFile(), "[" + path + "]\nDeep=dword:00000001\n[HKCU\\Software\\Moravest\\Kolvane]\n"
                                   "Volume=dword:00000002\n");
    ZQFileSettingsManager settings("Moravest", "Kolvane");
    ZQSettingsManager::SetSingleton(&settings);
    ASSERT_TRUE(settings.OpenDefault());
    int32_t volume = 0;
    EXPECT_TRUE(settings.GetInt("Volume", &volume));
    EXPECT_EQ(volume, 2);
    ZQSettingsManager::SetSingleton(nullptr);
    // The change makes the destructor write the tree, so saving is exercised as well as reading.
    EXPECT_TRUE(settings.SetInt("Volume", 1));
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFile() + ".bad"));
    // The two lines are the deep section and the Deep value under it.
    EXPECT_NE(ReadFile(home.LogFile()).find("left out 2 line(s)"), std::string::npos);
}
