/*
 * Exercises the manager that turns definition texts into entity types and types into instances. A
 * text's class picks a registered prototype, the prototype builds the type, and the manager files
 * it under class and type name. Probe types write loads, frees and deletions to a shared journal,
 * from which the tests read which types were visited and in what order. The later fixtures feed
 * definitions through CurrentFileSystem from a disk folder and archives, so they set that global
 * first and put the old value back afterwards.
 */
#include "engine/entities/ZQEntityManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQGame.h"
#include "engine/entities/ZQFourCC.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/render/ZQColour.h"
#include "support/ArchiveTestBytes.h"
#include "support/FileTestFolder.h"

namespace {

using testing::ElementsAre;

ZQDefinitionText Text(const std::string& text)
{
    ZQDefinitionText definition;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(definition.LoadFromMemory(text.data(), text.size()));
    return definition;
}

class ProbeType;

class ProbeEntity : public ZQEntityBase {
public:
    using ZQEntityBase::ZQEntityBase;
};

// Built from "kind" (a four-character code it answers besides the base's),
// "size" (a number that tells two definitions of one name apart) and
// "refuse" (the prototype turns the definition down). Loads, frees and
// deletions go to a shared journal.
class ProbeType : public ZQEntityBaseType {
public:
    ProbeType(std::vector<std::string>* log, uint32_t ownKind, int32_t ownSize)
        : journal(log), kind(ownKind), size(ownSize)
    {
    }
    // The names belong to the base part, which is destroyed only after this body, so they can
    // still be read here.
    ~ProbeType() override { journal->push_back("delete " + GetNames().typeName); }

    std::unique_ptr<ZQEntityBase> CreateInstance() override { return std::make_unique<ProbeEntity>(this); }
    // A kind of 0 means the definition gave none. Without the first check such a type would answer
    // to code 0, which the base type refuses.
    bool IsA(uint32_t code) const override { return (kind != 0 && code == kind) || ZQEntityBaseType::IsA(code); }
    bool LoadResources(bool force) override
    {
        const auto guard = LockResources();
        // Written on each call, loaded or not, so the journal shows what the manager asked for and
        // not whether anything had to be loaded.
        journal->push_back(std::string(force ? "force " : "load ") + GetNames().typeName);
        return ZQEntityBaseType::LoadResources(force);
    }
    bool FreeResources() override
    {
        const auto guard = LockResources();
        journal->push_back("free " + GetNames().typeName);
        return ZQEntityBaseType::FreeResources();
    }

    // Borrowed, and written to by the destructor, so the journal must outlive every type that
    // points to it.
    std::vector<std::string>* journal;
    uint32_t kind;
    int32_t size;
};

class ProbePrototype : public ZQEntityTypePrototype {
public:
    explicit ProbePrototype(std::vector<std::string>* log) : journal(log) {}
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override
    {
        // Null tells the manager that the definition is turned down; DefineType then answers null
        // and counts nothing.
        if (definition.FindKey("refuse"))
            return nullptr;
        uint32_t kind = 0;
        std::string code;
        // FindKey moves to the value that ReadString then takes, so the order matters. Codes of
        // any other length leave the kind at 0. ZQFourCC takes an array shaped like a four-letter
        // literal, which is why the ending zero is spelled out.
        if (definition.FindKey("kind") && definition.ReadString(&code) && code.size() == 4)
            kind = ZQFourCC({code[0], code[1], code[2], code[3], '\0'});
        int32_t size = 0;
        if (definition.FindKey("size"))
            definition.ReadInts(&size, 1);
        return std::make_unique<ProbeType>(journal, kind, size);
    }

private:
    std::vector<std::string>* journal;
};

// Gives each test a manager with one prototype registered as "Probe", plus short ways to define
// and find types of that class.
class ZQEntityManagerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.RegisterPrototype(&prototype, "Probe")); }

    // Answers the names under which the type was filed, or null if the definition was refused.
    const ZQEntityTypeRef* Define(const std::string& text, bool anonymous = false)
    {
        ZQDefinitionText definition = Text(text);
        return manager.DefineType(definition, anonymous);
    }
    const ProbeType* Find(const std::string& typeName) const
    {
        // The cast holds because whatever is registered as "Probe" in this manager is a
        // ProbePrototype, which creates nothing but ProbeType.
        return static_cast<const ProbeType*>(manager.FindType("Probe", typeName));
    }

    // Members are destroyed from the last to the first, so the manager goes before the prototype
    // and the journal that its types still write to.
    std::vector<std::string> journal;
    ProbePrototype prototype{&journal};
    ZQEntityManager manager;
};

TEST_F(ZQEntityManagerTest, RegistrationRefusesNullAndTakenNames)
{
    EXPECT_FALSE(manager.RegisterPrototype(&prototype, "Probe"));
    EXPECT_FALSE(manager.RegisterPrototype(nullptr, "Other"));
    // Another case is another name.
    EXPECT_TRUE(manager.RegisterPrototype(&prototype, "probe"));
}

TEST_F(ZQEntityManagerTest, DefinitionGetsItsNamesFromClassAndType)
{
    // The quotes let the name contain a space and keep the remark after it out of the value.
    const ZQEntityTypeRef* names = Define("class Probe\ntype \"Red Ball\" # the quotes end it\nsize 3\n");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->className, "Probe");
    EXPECT_EQ(names->typeName, "Red Ball");
    const ProbeType* type = Find("Red Ball");
    ASSERT_NE(type, nullptr);
    // The same address, not just equal text: DefineType hands out the type's own names, so the
    // pointer is good only as long as the type lives.
    EXPECT_EQ(&type->GetNames(), names);
    EXPECT_EQ(type->size, 3);
    EXPECT_EQ(manager.GetTypeCounter(), 1u);

    // Without a "type" key the type name is empty.
    ASSERT_NE(Define("class Probe\n"), nullptr);
    EXPECT_NE(Find(""), nullptr);
}

TEST_F(ZQEntityManagerTest, UnknownClassDefinesNothing)
{
    // Class names must match exactly, including case. The fourth text names no class at all, and
    // in the last one the space after Probe is enough to make it a different name.
    for (const char* text : {"class Ghost\ntype A\n", "class probe\ntype A\n", "class PROBE\ntype A\n",
                             "type A\n", "class Probe \ntype A\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Define(text), nullptr);
    }
    EXPECT_EQ(manager.GetTypeCounter(), 0u);
    EXPECT_EQ(Find("A"), nullptr);
    // A type that was built and then thrown away would have left a "delete" entry here.
    EXPECT_TRUE(journal.empty());
}

TEST_F(ZQEntityManagerTest, SecondDefinitionOfANameIsRefusedAndTheFirstStays)
{
    ASSERT_NE(Define("class Probe\ntype A\nsize 1\n"), nullptr);
    EXPECT_EQ(Define("class Probe\ntype A\nsize 2\n"), nullptr);
    ASSERT_NE(Find("A"), nullptr);
    // The sizes tell the two definitions apart, so this proves that the second did not replace the
    // first.
    EXPECT_EQ(Find("A")->size, 1);
    EXPECT_EQ(manager.GetTypeCounter(), 1u);
    // Type names are per class.
    ASSERT_TRUE(manager.RegisterPrototype(&prototype, "Other"));
    // The same prototype may serve several class names, and each class has its own set of type
    // names.
    EXPECT_NE(Define("class Other\ntype A\n"), nullptr);
}

TEST_F(ZQEntityManagerTest, AnonymousTypesAreNumberedByEveryTypeDefinedSoFar)
{
    ASSERT_NE(Define("class Probe\ntype A\n"), nullptr);
    ASSERT_NE(Define("class Probe\ntype B\n"), nullptr);
    // The number is the counter before this definition: A and B brought it to 2, hence Anon2. The
    // type name in the text is ignored when the definition is anonymous.
    const ZQEntityTypeRef* first = Define("class Probe\ntype Ignored\n", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->typeName, "Anon2");
    EXPECT_EQ(Find("Ignored"), nullptr);

    // A refused definition does not count, so the next one takes its number.
    EXPECT_EQ(Define("class Probe\nrefuse 1\n", true), nullptr);
    EXPECT_EQ(manager.GetTypeCounter(), 3u);
    // The counter still stands at 3 after the refusal, so the name is Anon3 with no gap.
    const ZQEntityTypeRef* second = Define("class Probe\n", true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->typeName, "Anon3");
}

TEST_F(ZQEntityManagerTest, InstancesOnlyOfTypesThatAnswerTheKind)
{
    ASSERT_NE(Define("class Probe\ntype Menu\nkind SCNE\n"), nullptr);
    ASSERT_NE(Define("class Probe\ntype Ball\n"), nullptr);
    const uint32_t scene = ZQFourCC("SCNE");

    std::unique_ptr<ZQEntityBase> menu = manager.CreateInstance("Probe", "Menu", scene);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetType(), Find("Menu"));
    // Each probe type answers to ZQKindUnknown through the base class, so this kind works as "no
    // restriction".
    EXPECT_NE(manager.CreateInstance("Probe", "Ball", ZQKindUnknown), nullptr);
    EXPECT_NE(manager.CreateInstance("Probe", "Menu", ZQKindUnknown), nullptr);
    EXPECT_EQ(manager.CreateInstance("Probe", "Ball", scene), nullptr);
    EXPECT_EQ(manager.CreateInstance("Probe", "Missing", ZQKindUnknown), nullptr);
    // Lookups are as strict about case as definitions are.
    EXPECT_EQ(manager.CreateInstance("probe", "Ball", ZQKindUnknown), nullptr);

    EXPECT_NE(manager.CreateInstanceByRef({"Probe", "Menu"}, scene), nullptr);
    EXPECT_EQ(manager.CreateInstanceByRef({"Probe", "Ball"}, scene), nullptr);
    EXPECT_EQ(ZQEntityManager::InstantiateType(nullptr), nullptr);
    ZQEntityBaseType* ball = manager.FindType("Probe", "Ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ZQEntityManager::InstantiateType(ball)->GetType(), ball);
}

TEST_F(ZQEntityManagerTest, LoadTypeResourcesFlags)
{
    // The expected loads are in order of type name, although the types are defined in another
    // order below. Scenes and dialogs are told by the kinds SCNE and DLGB. With both flags set, a
    // type has to pass both filters, which leaves only LoadedBall.
    const struct {
        uint32_t flags;
        std::vector<std::string> loads;
    } cases[] = {
        {0, {"force Dialog", "force LoadedBall", "force LoadedMenu", "force Menu", "force Sprite"}},
        {ZQEntityManager::kSkipScenesAndDialogs, {"force LoadedBall", "force Sprite"}},
        {ZQEntityManager::kOnlyLoaded, {"force LoadedBall", "force LoadedMenu"}},
        {ZQEntityManager::kSkipScenesAndDialogs | ZQEntityManager::kOnlyLoaded, {"force LoadedBall"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // A new manager for each case, since the forced loads of one case would leave types loaded
        // for the next.
        ZQEntityManager fresh;
        ASSERT_TRUE(fresh.RegisterPrototype(&prototype, "Probe"));
        for (const char* text : {"type Menu\nkind SCNE\n", "type LoadedMenu\nkind SCNE\n", "type Dialog\nkind DLGB\n",
                                 "type Sprite\n", "type LoadedBall\n"}) {
            ZQDefinitionText definition = Text(std::string("class Probe\n") + text);
            ASSERT_NE(fresh.DefineType(definition, false), nullptr);
        }
        fresh.FindType("Probe", "LoadedMenu")->LoadResources(false);
        fresh.FindType("Probe", "LoadedBall")->LoadResources(false);
        // Drops the two "load" entries just made and the deletions of the previous round, leaving
        // only what LoadTypeResources causes.
        journal.clear();
        fresh.LoadTypeResources(true, c.flags);
        EXPECT_EQ(journal, c.loads);
        fresh.Clear();
    }
}

TEST_F(ZQEntityManagerTest, ClearFreesAndDeletesEveryTypeAndForgetsPrototypes)
{
    // B is defined before A to show that Clear goes by name, not by age. It finishes one type,
    // free and then delete, before it starts the next.
    ASSERT_NE(Define("class Probe\ntype B\n"), nullptr);
    ASSERT_NE(Define("class Probe\ntype A\n"), nullptr);
    manager.FindType("Probe", "A")->LoadResources(false);
    manager.FindType("Probe", "B")->LoadResources(false);
    journal.clear();
    manager.Clear();
    EXPECT_THAT(journal, ElementsAre("free A", "delete A", "free B", "delete B"));
    EXPECT_EQ(Find("A"), nullptr);
    // Fails because the prototype is gone as well. The next line shows that its name is free to be
    // taken again.
    EXPECT_EQ(Define("class Probe\ntype A\n"), nullptr);
    EXPECT_TRUE(manager.RegisterPrototype(&prototype, "Probe"));
}

TEST_F(ZQEntityManagerTest, PublishedManagerIsForgottenWhenDestroyed)
{
    {
        ZQEntityManager published;
        ZQEntityManager::Publish(&published);
        EXPECT_EQ(ZQEntityManager::Instance(), &published);
    }
    // The destructor must withdraw the published pointer, or Instance would hand out a dead
    // object.
    EXPECT_EQ(ZQEntityManager::Instance(), nullptr);
}

// The loader thread defines types while the main thread looks types up and
// makes instances; anonymous names must stay unique across both.
TEST_F(ZQEntityManagerTest, TwoThreadsDefineAndCreateTogether)
{
    // Each round defines one named and one anonymous type, so two threads make 2 * 2 * 200 = 800
    // types, of which 400 are anonymous.
    constexpr int kPerThread = 200;
    auto defineMany = [this](const std::string& prefix, std::vector<std::string>* anonymous) {
        for (int i = 0; i < kPerThread; ++i) {
            ZQDefinitionText named = Text("class Probe\ntype " + prefix + std::to_string(i) + "\n");
            EXPECT_NE(manager.DefineType(named, false), nullptr);
            ZQDefinitionText inline_ = Text("class Probe\n");
            const ZQEntityTypeRef* names = manager.DefineType(inline_, true);
            ASSERT_NE(names, nullptr);
            anonymous->push_back(names->typeName);
            // i / 2 is never above i, so this names a type that the same thread has already
            // defined. In round 5, for example, the loader asks for L2.
            manager.CreateInstance("Probe", prefix + std::to_string(i / 2), ZQKindUnknown);
        }
    };
    std::vector<std::string> loaderNames, mainNames;
    std::thread loader(defineMany, "L", &loaderNames);
    defineMany("M", &mainNames);
    // The loader fills loaderNames without a lock, so the list may be read only after the join.
    loader.join();

    std::set<std::string> unique(loaderNames.begin(), loaderNames.end());
    unique.insert(mainNames.begin(), mainNames.end());
    // Two threads given the same number would produce one name twice and make the set smaller than
    // 400.
    EXPECT_EQ(unique.size(), size_t(2 * kPerThread));
    EXPECT_EQ(manager.GetTypeCounter(), uint32_t(4 * kPerThread));
    for (const std::string& name : unique)
        EXPECT_NE(Find(name), nullptr) << name;
}

// A game object only to receive the loading progress.
class ProgressGame : public ZQGame {
public:
    void Init() override {}
    void Update(ZQEventQueue&) override {}
    void ChangeScene(const std::string&, const std::string&, int32_t) override {}

private:
    // Makes this object the current game, which is how the manager finds the progress counters
    // without being handed the game.
    ZQSingleton<ZQGame> published{this};
};

// Definitions read through this thread's file system: a disk folder, then an
// archive, mounted the way the loader does it.
class ZQEntityManagerFiles : public ZQEntityManagerTest {
protected:
    void SetUp() override
    {
        // The base SetUp registers the prototype; without it no definition would find its class.
        ZQEntityManagerTest::SetUp();
        previous = CurrentFileSystem;
        CurrentFileSystem = &files;
        // Mounted before any archive, because earlier mounts are searched first and loose files
        // are meant to win.
        files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Path() + "/");
    }
    // The file system dies with the fixture, so the global must not keep pointing at it.
    void TearDown() override { CurrentFileSystem = previous; }

    void MountArchive(const std::vector<ArchiveTestMember>& members)
    {
        // The archive is written into the folder that is already mounted, so the archive manager
        // can open it by name through the same file system.
        folder.Write("defs.zqa", ArchiveTestBytes(members));
        files.Mount(std::make_unique<ZQArchiveManager>(&files, "defs.zqa"), "");
    }

    // Declared before the file system, so that the folder is still there when the file system is
    // destroyed.
    FileTestFolder folder;
    ZQFileSystem files;
    ZQFileSystem* previous = nullptr;
};

TEST_F(ZQEntityManagerFiles, LoadAllDefinitionsDiskFirstThenArchives)
{
    folder.Write("a.ent", "class Probe\ntype A\nsize 1\n");
    // Lies in a subfolder and uses CR LF line ends; both must make no difference.
    folder.Write("sub/b.ent", "class Probe\r\ntype B\r\n");
    folder.Write("notes.txt", "class Probe\ntype Txt\n");
    MountArchive({{"a.ent", "class Probe\ntype A\nsize 2\n"}, {"packed\\c.ent", "class Probe\ntype C\n"}});

    ProgressGame game;
    EXPECT_EQ(manager.LoadAllDefinitions(), 3);
    // Four .ent files are found, two on disk and two in the archive, and the total is twice that.
    // Reading definitions advances the count by one for each file, the refused duplicate included,
    // so it stops at 4 of 8.
    EXPECT_EQ(game.progressTotal.load(), 8);
    EXPECT_EQ(game.progressDone.load(), 4);
    ASSERT_NE(Find("A"), nullptr);
    EXPECT_EQ(Find("A")->size, 1); // the loose file wins; its twin in the archive is a duplicate
    EXPECT_NE(Find("B"), nullptr);
    EXPECT_NE(Find("C"), nullptr);
    EXPECT_EQ(Find("Txt"), nullptr);
}

TEST_F(ZQEntityManagerFiles, LoadTypeResourcesCountsEveryTypeVisited)
{
    folder.Write("a.ent", "class Probe\ntype A\n");
    folder.Write("m.ent", "class Probe\ntype M\nkind SCNE\n");
    ASSERT_EQ(manager.LoadAllDefinitions(), 2);
    ProgressGame game;
    // Starting at 5 shows that the call adds to the count instead of resetting it. M is skipped as
    // a scene but still counted, so 5 + 2 gives 7.
    game.progressDone = 5;
    manager.LoadTypeResources(true, ZQEntityManager::kSkipScenesAndDialogs);
    EXPECT_EQ(game.progressDone.load(), 7);
}

TEST_F(ZQEntityManagerFiles, LoadDefinitionFileTakesTheFirstMatch)
{
    folder.Write("fonts/sysfont.ent", "class Probe\ntype Sys\nsize 1\n");
    // The archive holds a later match for the same name, and a file whose name merely ends in the
    // wanted one. Neither may be taken.
    MountArchive({{"sysfont.ent", "class Probe\ntype Sys\nsize 2\n"}, {"oldsysfont.ent", "class Probe\ntype Old\n"}});
    // The file is found although the case differs and no folder is given.
    EXPECT_TRUE(manager.LoadDefinitionFile("SysFont.ent"));
    ASSERT_NE(Find("Sys"), nullptr);
    EXPECT_EQ(Find("Sys")->size, 1);
    EXPECT_EQ(Find("Old"), nullptr);
    EXPECT_FALSE(manager.LoadDefinitionFile("missing.ent"));
}

// What the content build packs: the test definition, read back through the
// archives in the data folder the way the game finds them.
class HelloType : public ZQEntityBaseType {
public:
    std::unique_ptr<ZQEntityBase> CreateInstance() override { return std::make_unique<ProbeEntity>(this); }
    int32_t width = 0;
    ZQColour colour;
    std::string title;
};

class HelloPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override
    {
        auto type = std::make_unique<HelloType>();
        // Each key is required: a missing or unreadable one turns the definition down, so a
        // packing error shows up as a failed load and not as a default value.
        if (!definition.FindKey("width") || !definition.ReadInts(&type->width, 1))
            return nullptr;
        if (!definition.FindKey("colour") || !definition.ReadColor(&type->colour))
            return nullptr;
        if (!definition.FindKey("title") || !definition.ReadString(&type->title))
            return nullptr;
        return type;
    }
};

TEST(ZQEntityManagerPackedContent, TestDefinitionLoadsThroughTheArchive)
{
    ZQFileSystem files;
    files.Mount(std::make_unique<ZQPosixFileManager>(), std::string(KV_DATA_DIR) + "/");
    std::vector<std::string> archives;
    // The names are collected in full before the loop below mounts anything, so the search does
    // not run over a file system that is changing.
    files.FindFiles("*.zqa", "", false, archives);
    ASSERT_FALSE(archives.empty()) << "no archive in " << KV_DATA_DIR;
    for (const std::string& archive : archives)
        files.Mount(std::make_unique<ZQArchiveManager>(&files, archive), "");
    ZQFileSystem* previous = CurrentFileSystem;
    CurrentFileSystem = &files;

    HelloPrototype prototype;
    ZQEntityManager manager;
    ASSERT_TRUE(manager.RegisterPrototype(&prototype, "TestHello"));
    EXPECT_TRUE(manager.LoadDefinitionFile("hello.ent"));
    // The definition now lives in the type, so the lookups below need no file system.
    CurrentFileSystem = previous;

    const auto* hello = static_cast<const HelloType*>(manager.FindType("TestHello", "Hello"));
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->width, 10);
    EXPECT_EQ(hello->colour, ZQColour::FromRGBA(255, 128, 0, 255));
    EXPECT_EQ(hello->title, "Hello, Kolvane");
}

TEST(ZQEntityManagerNoFiles, NothingToLoadWithoutAFileSystem)
{
    ZQFileSystem* previous = CurrentFileSystem;
    CurrentFileSystem = nullptr;
    ZQEntityManager manager;
    // Both calls must check the global pointer themselves and report nothing loaded.
    EXPECT_FALSE(manager.LoadDefinitionFile("a.ent"));
    EXPECT_EQ(manager.LoadAllDefinitions(), 0);
    CurrentFileSystem = previous;
}

} // namespace
