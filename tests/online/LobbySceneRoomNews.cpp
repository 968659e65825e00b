// Room news as the lobby screen of the hosting program meets it: composed,
// posted, answered and shown, also after the program started again.
#include <gtest/gtest.h>

#include <string>

#include "app/GameSettings.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "lobby/news/NewsItem.h"
#include "support/LobbySceneWorld.h"
#include "support/TestFrames.h"

namespace {

class RoomNewsScreen : public testing::Test, public LobbySceneWorld {
public:
    RoomNewsScreen()
    {
        me = Seat("ME", ZQLobbyCallback::kOwnClient);
        bob = Seat("BOB", 2);
        GameSettings::Get().lastLobbyId.clear();
        OpenScreen();
        scene->newsPollCountdown = KLVEntityLobbyScene::kNewsPollMs;
        Step();
    }
    // The screen, its news board on a port where nothing answers.
    void OpenScreen()
    {
        if (Open())
            scene->newsServerPort = 1;
    }

    // Types into the compose field as a player would: a click on its line,
    // then the keys.
    void Type(int32_t field, const std::string& text)
    {
        static constexpr ZQPoint lines[3] = {{100, 357}, {100, 370}, {100, 385}};
        Click(lines[field - 1]);
        for (char c : text)
            world.Key(*scene, c);
    }
    void Compose(const std::string& to, const std::string& subject, const std::string& body)
    {
        Type(1, to);
        Type(2, subject);
        Type(3, body);
    }
    void Send() { world.Key(*scene, 13); }
    std::string TopNotice() const
    {
        auto* box = dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog());
        return box ? box->text : std::string();
    }
    bool Lists(const std::string& line) const
    {
        for (const std::string& shown : Lines(KLVLS_NewsList))
            if (shown.find(line) != std::string::npos)
                return true;
        return false;
    }

    KLVPlayer* me = nullptr;
    KLVPlayer* bob = nullptr;
};

// The program that hosts the room administers it: its own room news goes
// out, and the news list shows it within the poll the post starts.
TEST_F(RoomNewsScreen, TheHostsOwnRoomNewsIsPostedAndShownAtOnce)
{
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(me->permissions & ZQLobbyPlayer::kAdministrator, 0) << "no bit granted: the host needs none";
    Compose("room: all", "opening night", "doors at eight");
    Send();
    EXPECT_EQ(TopNotice(), "") << "no refusal box";
    ASSERT_EQ(room.news.size(), 1u);
    EXPECT_EQ(room.news.front()->body, "DOORS AT EIGHT");
    // The post asks for news a second later; nothing else rebuilds the list.
    Step(80);
    EXPECT_TRUE(Lists("OPENING NIGHT"));
    EXPECT_TRUE(Lists("DOORS AT EIGHT"));
    Save("RoomNewsScreen", "host-posted");
}

// A refused post empties the whole form, body too, and the next post carries
// the body typed for it.
TEST_F(RoomNewsScreen, ARefusedPostLeavesAnEmptyFormAndTheNextCarriesItsBody)
{
    ASSERT_NE(scene, nullptr);
    Compose("zed", "hello", "first body");
    Send();
    EXPECT_NE(TopNotice().find("could not"), std::string::npos) << TopNotice();
    scene->CloseAllDialogs(0);
    Step(2);
    EXPECT_EQ(Text(KLVLS_NewsToTxt), "Click here to enter news recipient");
    EXPECT_EQ(Text(KLVLS_NewsSubjectTxt), "Click here to enter news subject");
    EXPECT_EQ(Text(KLVLS_NewsMsgTxt), "Click here to enter news body");
    Save("RoomNewsScreen", "refused-form");

    Compose("bob", "again", "second body");
    Send();
    ASSERT_EQ(bob->mailbox.size(), 1u);
    EXPECT_EQ(bob->mailbox.front()->subject, "AGAIN");
    EXPECT_EQ(bob->mailbox.front()->body, "SECOND BODY");
}

// Started again, the host holds its news in the room file only: the first
// request of the session asks for all of it, so the list shows it again;
// later requests name the highest id held.
TEST_F(RoomNewsScreen, RoomNewsIsShownAgainAfterTheProgramStartsAgain)
{
    lobby.OnNewsPost(ZQLobbyCallback::kOwnClient, room.roomId, "ALL", me->id, "KEPT", "IN THE ROOM FILE");
    ASSERT_EQ(room.news.size(), 1u);
    // What a restart leaves: the id held is remembered, the items are not.
    me->lastRoomNewsId = room.lastNewsId;
    me->receivedNews.clear();
    room.roomNewsAskedBy.clear();
    OpenScreen();
    scene->newsPollCountdown = 10.0f;
    Step(3);
    EXPECT_TRUE(Lists("KEPT"));
    ASSERT_EQ(me->receivedNews.size(), 1u);

    // A player who deleted every room post is not sent them again.
    me->receivedNews.clear();
    scene->newsPollCountdown = 10.0f;
    Step(3);
    EXPECT_TRUE(me->receivedNews.empty());
}

}  // namespace
