// The create-player dialog of the content pack: typing and its filters, the
// name and password checks, editing and an administrator's edit, the logo
// and paddle choosers, logo deletion and the four results.
#include "app/scenes/KLVEntityCreatePlayerScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQProtectedText.h"
#include "lobby/ZQLobbyPlayer.h"
#include "support/PlayerDialogWorld.h"

namespace {

const char* const kTest = "CreatePlayerDialog";

class CreatePlayer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(w.world.definitions, 0) << "the content pack is missing";
        PlayerDialogWorld::Outcome() = {};
    }

    // The dialog over the host with the test's record, in the mode asked.
    void Open(bool editing = false, bool admin = false)
    {
        scene = w.Open<KLVEntityCreatePlayerScene>("createplayerbox", 1);
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->GetType()->IsA(ZQKindCreatePlayer));
        scene->player = &player;
        scene->editing = editing;
        scene->adminEdit = admin;
        if (editing)
            scene->ShowPlayerData();
        w.Step();
    }

    std::string Field(const ScenePlacement* placement) const
    {
        std::string text;
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
    const KLVEntityCreatePlayerSceneType& Parts() const { return *scene->GameType(); }

    // A saved custom logo of one colour, as an import makes it.
    ZQGuid AddCustomLogo(ZQColour colour)
    {
        const ZQRawImage large = PlayerDialogWorld::Picture(128, 128, colour);
        const ZQRawImage small = PlayerDialogWorld::Picture(64, 64, colour);
        ZQGuid id;
        EXPECT_TRUE(w.game.AddLogo(&large, &small, true, &id));
        return id;
    }

    std::string PlainPassword() const
    {
        ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
        return player.GetPassword(ZQLobbyRecordScope{false, &secrets});
    }

    void SetPassword(const std::string& password)
    {
        ZQProtectedText secrets(ZQProtectedText::DefaultKeyPath());
        ASSERT_TRUE(player.SetPassword(password, ZQLobbyRecordScope{false, &secrets}));
    }

    PlayerDialogWorld w;
    KLVPlayer player;
    KLVEntityCreatePlayerScene* scene = nullptr;
};

}  // namespace

TEST_F(CreatePlayer, TheDialogShowsItsFieldsLogoAndPaddle)
{
    AddCustomLogo(ZQColour::FromRGBA(230, 150, 40));
    ASSERT_NO_FATAL_FAILURE(Open());
    w.Type("zoe");
    w.Key(9);
    w.Type("secret");
    w.Key(9);
    w.Type("secret");
    w.Step();
    w.Save(kTest, "create");
    EXPECT_EQ(Field(Parts().playerName), "zoe");
    EXPECT_GE(scene->paddles.size(), 4u) << "the default paddle and the pack's others";
}
