#include "engine/entities/ZQEntityBase.h"

#include <gtest/gtest.h>

#include "engine/entities/ZQFourCC.h"

namespace {

class PlainEntity : public ZQEntityBase {
public:
    using ZQEntityBase::ZQEntityBase;
};

class OtherEntity : public ZQEntityBase {
public:
    using ZQEntityBase::ZQEntityBase;
};

class PlainType : public ZQEntityBaseType {
public:
    std::unique_ptr<ZQEntityBase> CreateInstance() override { return std::make_unique<PlainEntity>(this); }
    bool LoadResources(bool force) override
    {
        ++loads;
        return ZQEntityBaseType::LoadResources(force);
    }
    int loads = 0;
};

TEST(ZQFourCC, FirstCharacterIsTheMostSignificantByte)
{
    static_assert(ZQFourCC("SCNE") == 0x53434E45u);
    static_assert(ZQKindUnknown == 0x554E4B4Eu);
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
    EXPECT_FALSE(type.IsLoaded());
    EXPECT_TRUE(entity->Think(16.0f));
    EXPECT_TRUE(type.IsLoaded());
    EXPECT_EQ(type.loads, 1);
    EXPECT_TRUE(type.FreeResources());
    EXPECT_FALSE(type.IsLoaded());
}

TEST(ZQEntityBaseType, BaseAnswersOnlyUnknown)
{
    PlainType type;
    EXPECT_TRUE(type.IsA(ZQKindUnknown));
    EXPECT_FALSE(type.IsA(ZQFourCC("SCNE")));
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
