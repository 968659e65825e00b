/*
 * Pins down what entities and their types inherit from the base classes: property calls that
 * answer false, a Think that makes the type load its resources, and a loaded state guarded by a
 * lock. PlainType counts real loads and frees, while SlowType holds a load open so that two
 * threads meet inside it. The remaining tests cover four-character codes, the kinds a type answers
 * to, and the checked handover of an entity to a derived class.
 */
#include "engine/entities/ZQEntityBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/entities/ZQFourCC.h"

namespace {

class PlainEntity : public ZQEntityBase {
public:
    using ZQEntityBase::ZQEntityBase;
};

// Serves only as the wrong target class for ZQEntityAs.
class OtherEntity : public ZQEntityBase {
public:
    using ZQEntityBase::ZQEntityBase;
};

class PlainType : public ZQEntityBaseType {
public:
    std::unique_ptr<ZQEntityBase> CreateInstance() override { return std::make_unique<PlainEntity>(this); }
    // The pattern every resource-owning type follows.
    bool LoadResources(bool force) override
    {
        // With force set, FreeResources takes this lock again on the same thread, as may the base
        // call, so the lock must allow re-entry. Holding it across check and load keeps another
        // thread from loading in between.
        const auto guard = LockResources();
        if (force)
            FreeResources();
        if (IsLoaded())
            return true;
        ++loads;
        // The base call is what makes IsLoaded answer true, so it comes last, after the type's own
        // loading.
        return ZQEntityBaseType::LoadResources(force);
    }
    bool FreeResources() override
    {
        const auto guard = LockResources();
        // Has to be asked before the base call, which clears the loaded state.
        if (IsLoaded())
            ++frees;
        return ZQEntityBaseType::FreeResources();
    }
    int loads = 0;
    int frees = 0;
};

TEST(ZQFourCC, FirstCharacterIsTheMostSignificantByte)
{
    static_assert(ZQFourCC("SCNE") == 0x53434E45u);
    static_assert(ZQKindUnknown == 0x554E4B4Eu);
    // A byte of 0xFF is negative where char is signed. Widened without going through an unsigned
    // type, it would spread ones over the neighbouring bytes.
    EXPECT_EQ(ZQFourCC("\xFF\x01\x02\x03"), 0xFF010203u);
}

TEST(ZQEntityBase, UnhandledPropertiesAnswerFalseAndLeaveOutputs)
{
    PlainType type;
    PlainEntity entity(&type);
    EXPECT_FALSE(entity.SetIntProperty(1, 2));
    EXPECT_FALSE(entity.SetUIntProperty(1, 2));
    EXPECT_FALSE(entity.SetStringProperty(1, "x"));
    EXPECT_FALSE(entity.SetFloatProperty(1, 2.0f));
    // Non-zero starting values, so that a getter which clears its output before answering false is
    // caught.
    int32_t i = 5;
    uint32_t u = 5;
    std::string s = "kept";
    float f = 5.0f;
    EXPECT_FALSE(entity.GetIntProperty(1, &i));
    EXPECT_FALSE(entity.GetUIntProperty(1, &u));
    EXPECT_FALSE(entity.GetStringProperty(1, &s));
    EXPECT_FALSE(entity.GetFloatProperty(1, &f));
    EXPECT_EQ(i, 5);
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(f, 5.0f);
    EXPECT_TRUE(entity.Draw());
}

TEST(ZQEntityBase, ThinkLoadsTheTypesResources)
{
    PlainType type;
    std::unique_ptr<ZQEntityBase> entity = type.CreateInstance();
    EXPECT_EQ(entity->GetType(), &type);
    // Creating an instance loads nothing; the first Think does.
    EXPECT_FALSE(type.IsLoaded());
    EXPECT_TRUE(entity->Think(16.0f));
    EXPECT_TRUE(type.IsLoaded());
    EXPECT_EQ(type.loads, 1);
    EXPECT_TRUE(type.FreeResources());
    EXPECT_FALSE(type.IsLoaded());
}

TEST(ZQEntityBaseType, LoadsOnceForcedLoadsFreeFirstAndFreeOnlyFreesWhatWasLoaded)
{
    PlainType type;
    // Freeing a type that was not loaded still counts as success.
    EXPECT_TRUE(type.FreeResources());
    EXPECT_EQ(type.frees, 0);
    EXPECT_TRUE(type.LoadResources(false));
    EXPECT_TRUE(type.LoadResources(false));
    EXPECT_EQ(type.loads, 1);
    EXPECT_TRUE(type.LoadResources(true));
    EXPECT_EQ(type.frees, 1);
    EXPECT_EQ(type.loads, 2);
    EXPECT_TRUE(type.FreeResources());
    EXPECT_TRUE(type.FreeResources());
    EXPECT_EQ(type.frees, 2);
    EXPECT_FALSE(type.IsLoaded());
}

// A load that holds until the test lets it go, so that a second thread asks
// for the same type while the first is still loading.
class SlowType : public ZQEntityBaseType {
public:
    std::unique_ptr<ZQEntityBase> CreateInstance() override { return std::make_unique<PlainEntity>(this); }
    bool LoadResources(bool force) override
    {
        // Held during the whole wait below, which is what makes a second caller block here instead
        // of seeing a half-loaded type.
        const auto guard = LockResources();
        if (IsLoaded())
            return true;
        ++loads;
        {
            // The gate is a separate mutex from the resource lock, so WaitUntilEntered and Release
            // can run while the load is held open. The wait gives the gate up while it sleeps.
            std::unique_lock<std::mutex> hold(gate);
            entered = true;
            changed.notify_all();
            changed.wait(hold, [this] { return released; });
        }
        // Set before the base call marks the type loaded, so whoever sees it loaded under the lock
        // also sees this flag.
        finished = true;
        return ZQEntityBaseType::LoadResources(force);
    }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> hold(gate);
        changed.wait(hold, [this] { return entered; });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> hold(gate);
        released = true;
        changed.notify_all();
    }

    std::atomic<int> loads{0};
    std::atomic<bool> finished{false};

private:
    std::mutex gate;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

TEST(ZQEntityBaseType, TwoThreadsAskingForOneTypeLoadItOnce)
{
    SlowType type;
    std::thread loader([&] { type.LoadResources(false); });
    // Makes sure the loader already holds the resource lock before the second thread starts;
    // otherwise the thinker might be the one to load.
    type.WaitUntilEntered();
    std::atomic<bool> sawFinishedLoad{false};
    std::thread thinker([&] {
        std::unique_ptr<ZQEntityBase> entity = type.CreateInstance();
        entity->Think(16.0f);
        sawFinishedLoad = type.finished.load();
    });
    // Long enough for the second thread to get past the load if nothing
    // stopped it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must come before the joins, as the loader waits for it and the thinker waits for the loader.
    type.Release();
    loader.join();
    thinker.join();
    EXPECT_EQ(type.loads, 1);
    EXPECT_TRUE(sawFinishedLoad);
    EXPECT_TRUE(type.IsLoaded());
}

TEST(ZQEntityBaseType, BaseAnswersOnlyUnknown)
{
    PlainType type;
    EXPECT_TRUE(type.IsA(ZQKindUnknown));
    EXPECT_FALSE(type.IsA(ZQFourCC("SCNE")));
    // Zero is no wildcard.
    EXPECT_FALSE(type.IsA(0));
}

TEST(ZQEntityAs, HandsOverOnlyTheExpectedClass)
{
    PlainType type;
    std::unique_ptr<PlainEntity> plain = ZQEntityAs<PlainEntity>(type.CreateInstance());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetType(), &type);
    EXPECT_EQ(ZQEntityAs<OtherEntity>(type.CreateInstance()), nullptr);
    EXPECT_EQ(ZQEntityAs<PlainEntity>(nullptr), nullptr);
}

} // namespace
