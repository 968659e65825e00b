// The in-game scene's input: keys and clicks by phase, the chat and quick
// chat, the pause box and the quit question, and the results of the dialogs
// opened on the scene, against a lobby double that records what it is asked.
#include "LocalGameSceneWorld.h"

#include <ostream>
#include <string>

#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "support/TestFrames.h"

namespace {

using Scene = KLVEntityLocalGameScene;

// Ground for the input tests: Prepare puts the scene into a phase, the test sends keys or clicks,
// and the helpers read back the open dialog, the cursor and the lines the lobby was asked to send.
class LocalGameInput : public LocalGameSceneWorld {
protected:
    // The scene in a phase, the match networked or not, the chat as asked.
    void Prepare(int32_t phase, bool networked, bool chatOpen)
    {
        ASSERT_NO_FATAL_FAILURE(Build());
        scene->SetPhase(phase);
        game->isNetworked = networked ? 1 : 0;
        if (networked) {
            lobby.currentGame = game;
            // The quit question is asked only while the match is being played, so a networked
            // match has to be in this state before Escape or P can open it.
            game->state = ZQLobbyGame::kPlaying;
        }
        scene->SetChatOpen(chatOpen);
        // Drops whatever reached the match while the scene was being set up, so that a key found
        // there later was sent by the test.
        game->keys.clear();
    }

    ZQEntityDialogBox* Top() { return scene->GetTopDialog(); }
    // Zero stands for no open dialog. A box opened with id 0 looks the same through this helper,
    // so such a box has to be counted with GetOpenDialogCount.
    int32_t TopId() { return Top() ? Top()->GetDialogId() : 0; }

    // The options scene of the open pause box, or null.
    KLVEntityOptionsScene* PauseOptions()
    {
        // Both casts can give null: the newest dialog may be a plain message box, or a scene box
        // that shows something other than the options. A test must check the result before using
        // it.
        auto* box = dynamic_cast<ZQEntityDialogScene*>(Top());
        return box ? dynamic_cast<KLVEntityOptionsScene*>(box->GetScene()) : nullptr;
    }

    // Closes the newest dialog with that result, as its button would.
    void CloseTop(int32_t result)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the null pointer
        // below is avoided while the test itself runs on.
        ASSERT_NE(Top(), nullptr);
        Top()->Close(result);
    }

    bool CursorShown() { return scene->GetCursor() && scene->GetCursor()->IsVisible(); }

    // Enters the chat state in which the room relays the game's lines.
    void JoinGameChat()
    {
        // The local player, the match's chat room and the chat state have to agree. State 104
        // carries the room's id in its integer 1, and 31 there matches the 31 set on the match.
        lobby.localPlayer = &blue;
        lobby.localPlayerId = blue.id;
        game->chatRoomId = 31;
        lobby.chatState.SetState(104, 0.0f, nullptr, nullptr);
        lobby.chatState.SetInt(1, 31);
    }

    int32_t ChatRoomTexts()
    {
        int32_t n = 0;
        // Counts by message code, because the lobby records whatever it is asked to send and other
        // kinds of message must not be taken for chat.
        for (const auto& sent : lobby.sent)
            n += CodeOf(sent.bytes) == LobbyMsg::Type(LobbyMsg::ChatRoomText) ? 1 : 0;
        return n;
    }
};

// The one effect a key may have in a row of the table. Nothing is a case of its own: the key must
// open no box, type no letter and not reach the match.
enum class Outcome { Pause, Quit, Typed, ToGame, ChatOpens, QuickChatOpens, Nothing };
struct KeyCase {
    int32_t phase;
    bool networked, chatOpen;
    int32_t key;
    Outcome outcome;
};
// GoogleTest prints a failing parameter through this operator, so the report names the phase, the
// kind of match and the key instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyCase& c)
{
    return out << "phase " << c.phase << (c.networked ? " networked" : " local") << (c.chatOpen ? " chat open" : "")
               << " key " << c.key;
}

class LocalGameKeys : public LocalGameInput, public testing::WithParamInterface<KeyCase> {};

// All checks run for all rows, so a key that does its own job and a second one as well still
// fails. Typing P into the open chat, for example, must add the letter and also open no quit
// question.
TEST_P(LocalGameKeys, GoWhereThePhaseTheChatAndTheKindOfMatchSend)
{
    const KeyCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(row.phase, row.networked, row.chatOpen));
    scene->OnKeyDown(row.key);
    // Any dialog other than the expected one fails here too, since a row without Pause or Quit
    // expects the id 0.
    EXPECT_EQ(TopId(), row.outcome == Outcome::Pause  ? Scene::kPauseBox
                       : row.outcome == Outcome::Quit ? Scene::kQuitQuestion
                                                      : 0);
    EXPECT_EQ(scene->chatLine, row.outcome == Outcome::Typed ? std::string(1, char(row.key)) : "");
    const bool toGame = !game->keys.empty() && game->keys.back() == row.key;
    EXPECT_EQ(toGame, row.outcome == Outcome::ToGame);
    // The chat counts as open if it was open before the key, if Tab opened it, or if the quick
    // chat did, since the quick chat is shown inside the chat box.
    EXPECT_EQ(scene->chatOpen != 0,
              row.chatOpen || row.outcome == Outcome::ChatOpens || row.outcome == Outcome::QuickChatOpens);
    EXPECT_EQ(scene->quickChatOpen != 0, row.outcome == Outcome::QuickChatOpens);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalGameKeys,
    testing::Values(KeyCase{Scene::kPlay, false, false, 'P', Outcome::Pause},
                    KeyCase{Scene::kPlay, false, false, 'p', Outcome::Pause},
                    KeyCase{Scene::kPlay, false, false, 27, Outcome::Pause},
                    KeyCase{Scene::kPlay, false, false, ZQKey_Pause, Outcome::Pause},
                    KeyCase{Scene::kRoundOver, false, false, 27, Outcome::Pause},
                    KeyCase{Scene::kPlay, true, false, 'P', Outcome::Quit},
                    KeyCase{Scene::kPlay, true, true, 'P', Outcome::Typed},
                    KeyCase{Scene::kPlay, true, true, 'a', Outcome::Typed},
                    KeyCase{Scene::kPlay, true, false, 9, Outcome::ChatOpens},
                    KeyCase{Scene::kPlay, true, false, '`', Outcome::QuickChatOpens},
                    KeyCase{Scene::kPlay, true, false, '~', Outcome::QuickChatOpens},
                    KeyCase{Scene::kPlay, false, false, 9, Outcome::Nothing},
                    KeyCase{Scene::kPlay, false, false, '`', Outcome::Nothing},
                    KeyCase{Scene::kPlay, false, false, 'a', Outcome::ToGame},
                    KeyCase{Scene::kPlay, false, false, '3', Outcome::ToGame},
                    KeyCase{Scene::kPlay, false, false, 13, Outcome::Nothing},
                    KeyCase{Scene::kSetup, false, false, 'a', Outcome::Nothing}));

TEST_F(LocalGameInput, TheChatTakes32CharactersAndCtrlMovesItToTheTop)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, true));
    EXPECT_EQ(At(KLVGE_ChatHistory), (std::pair{5, 350}));
    EXPECT_EQ(At(KLVGE_ChatPrompt), (std::pair{5, 420}));
    EXPECT_EQ(At(KLVGE_ChatMessage), (std::pair{23, 420}));
    // Sends 40 letters, running through the alphabet and starting over after z, so the line is
    // offered more than it may hold. Whatever goes past the limit is dropped, and Backspace then
    // takes one off the full line.
    for (int k = 0; k < 40; ++k)
        scene->OnKeyDown('a' + k % 26);
    EXPECT_EQ(scene->chatLine.size(), Scene::kChatLineBytes);
    scene->OnKeyDown(8);
    EXPECT_EQ(scene->chatLine.size(), Scene::kChatLineBytes - 1);

    // The whole box moves up by 300 pixels and keeps its inner layout: the history goes from 350
    // to 50, the prompt and the line from 420 to 120.
    scene->OnKeyDown(ZQKey_Control);
    EXPECT_EQ(At(KLVGE_ChatHistory), (std::pair{5, 50}));
    EXPECT_EQ(At(KLVGE_ChatPrompt), (std::pair{5, 120}));
    EXPECT_EQ(At(KLVGE_ChatMessage), (std::pair{23, 120}));
    scene->OnKeyDown('`');
    EXPECT_EQ(At(KLVGE_ChatMessage), (std::pair{5, 50})) << "the menu takes the history's place";
    // Closes the quick chat first, because the next checks look for the history in its usual
    // place. The second Ctrl then undoes the first.
    scene->OnKeyDown('`');
    scene->OnKeyDown(ZQKey_Control);
    EXPECT_EQ(At(KLVGE_ChatHistory), (std::pair{5, 350}));

    // Closed and opened again, the line starts afresh.
    scene->OnKeyDown(9);
    EXPECT_FALSE(scene->Element(KLVGE_ChatMessage)->IsVisible());
    scene->OnKeyDown(9);
    EXPECT_EQ(scene->chatLine, "");
}

TEST_F(LocalGameInput, EnterSendsTheTypedLineToTheGamesChatRoom)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, true));
    JoinGameChat();
    // Enter on an empty line comes first, while nothing has been typed, so the count of 1 further
    // down belongs to "gg" alone.
    scene->OnKeyDown(13);
    EXPECT_EQ(ChatRoomTexts(), 0) << "an empty line is not sent";
    for (char c : std::string("gg"))
        scene->OnKeyDown(c);
    scene->OnKeyDown(13);
    EXPECT_EQ(ChatRoomTexts(), 1);
    EXPECT_EQ(scene->chatLine, "");
    EXPECT_EQ(Text(KLVGE_ChatMessage), "");
    int32_t lines = 0;
    scene->Element(KLVGE_ChatHistory)->GetIntProperty(GuiProp_ListItemCount, &lines);
    std::string last;
    scene->Element(KLVGE_ChatHistory)->GetStringProperty(GuiProp_ListSelection, &last);
    // The history selects its newest line, so reading the selection gives the text just added.
    // Blue is a player of this match, and its line stands without a name in front.
    EXPECT_EQ(last, "gg");
    EXPECT_EQ(VoicesOf(KLVSound_NewMessage), 0) << "one's own line rings nothing";
}

TEST_F(LocalGameInput, QuickChatDigitsWalkTheTreeAndALeafIsSaid)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, false));
    JoinGameChat();
    // The digits in front of a text are the keys that lead to it: "1 Greetings" opens under 1 and
    // "12 Good luck" is reached with 1 and then 2. The entries under 0 are there to show that the
    // root menu does not list them.
    scene->quickChat.Parse("1 Greetings\n11 Hello!\n12 Good luck\n2 Game talk\n21 Nice shot!\n0 Hidden\n03 Never\n");
    scene->OnKeyDown('`');
    ASSERT_TRUE(scene->quickChatOpen);
    EXPECT_EQ(Text(KLVGE_ChatMessage), "1. Greetings\r\n2. Game talk");
    EXPECT_FALSE(scene->Element(KLVGE_ChatHistory)->IsVisible());
    // A digit without an entry must leave the menu as it is, neither closing it nor going back to
    // the root.
    scene->OnKeyDown('9');
    EXPECT_EQ(Text(KLVGE_ChatMessage), "1. Greetings\r\n2. Game talk") << "no entry under 9";
    // An entry with others below it only opens the next level, so nothing is sent yet.
    scene->OnKeyDown('1');
    EXPECT_EQ(Text(KLVGE_ChatMessage), "1. Hello!\r\n2. Good luck");
    EXPECT_EQ(ChatRoomTexts(), 0);
    // An entry with nothing below it is said at once. The quick chat closes behind it, but the
    // chat stays open and shows the history again, with the line that was said.
    scene->OnKeyDown('2');
    EXPECT_EQ(ChatRoomTexts(), 1);
    EXPECT_FALSE(scene->quickChatOpen);
    EXPECT_TRUE(scene->chatOpen);
    EXPECT_TRUE(scene->Element(KLVGE_ChatHistory)->IsVisible());
    EXPECT_EQ(Text(KLVGE_ChatMessage), "");
    std::string last;
    scene->Element(KLVGE_ChatHistory)->GetStringProperty(GuiProp_ListSelection, &last);
    EXPECT_EQ(last, "Good luck");
    // Opened again, the menu starts at its root.
    scene->OnKeyDown('`');
    EXPECT_EQ(Text(KLVGE_ChatMessage), "1. Greetings\r\n2. Game talk");
    // The backdrop grows to the menu's text.
    game->isNetworked = 0;  // a frame of play without a peer
    Frame();
    scene->Draw();
    SaveTestFrame("LocalGameInput", "quick-chat", world.screen);
}

TEST_F(LocalGameInput, ChatLinesTakeTheSendersColourAndNameAndTheHistoryKeepsTen)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    ZQLobby room;
    // The lobby gets a plain pointer to a local object, so it is cleared again further down,
    // before the room goes out of scope.
    lobby.room = &room;
    auto admin = std::make_unique<ZQLobbyPlayer>();
    admin->id = 90;
    admin->name = "ADA";
    admin->permissions = ZQLobbyPlayer::kAdministrator;
    room.AddPlayer(std::move(admin));
    auto plain = std::make_unique<ZQLobbyPlayer>();
    plain->id = 91;
    plain->name = "BOB";
    room.AddPlayer(std::move(plain));
    ZQEntity2DGUIElement* history = scene->Element(KLVGE_ChatHistory);
    const struct {
        int32_t sender, kind;
        const char* shown;
        ZQColour colour;
    } rows[] = {
        {71, 10, "hi", ZQColour::FromRGBA(255, 196, 196)},
        {72, 10, "hi", ZQColour::FromRGBA(196, 196, 255)},
        {90, 10, "(ADA) hi", ZQColour::FromRGBA(255, 255, 0)},
        {91, 10, "(BOB) hi", ZQColour::FromRGBA(255, 255, 255)},
        {55, 8, "hi", ZQColour::FromRGBA(196, 196, 196)},
        {55, 10, "hi", ZQColour::FromRGBA(255, 255, 255)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sender);
        // Senders 71 and 72 are the two players of the match and take their side's colour. Sender
        // 90 is the room's administrator, 91 a plain member, and 55 is in neither the match nor
        // the room, so its kind decides between grey and white.
        EXPECT_EQ(scene->ChatColour(row.sender, room.FindPlayer(uint32_t(row.sender)), row.kind), row.colour);
        scene->AddChatLine(row.sender, "hi", row.kind);
        std::string last;
        history->GetStringProperty(GuiProp_ListSelection, &last);
        // A name is put in front for members of the room who do not play. The two players are told
        // by their colour, and for sender 55 the room has no name to show.
        EXPECT_EQ(last, row.shown);
        int32_t red = -1;
        history->GetIntProperty(GuiProp_ColourRed, &red);
        // Checks that the colour reached the list itself. Red alone cannot tell all rows apart, as
        // blue's line and the grey one both have 196, so the full colour is compared above.
        EXPECT_EQ(red, row.colour.red);
    }
    lobby.room = nullptr;

    // Lines that come while the chat is closed keep to the last ten.
    for (int k = 0; k < 15; ++k)
        scene->AddChatLine(91, "line " + std::to_string(k), 10);
    int32_t count = 0;
    history->GetIntProperty(GuiProp_ListItemCount, &count);
    // More than enough lines have been added by now: six blank ones from the start, six from the
    // rows and fifteen here. The oldest are dropped as new ones come in.
    EXPECT_EQ(count, Scene::kChatHistoryLines);
    // A line from the room is cut before the history wraps it.
    scene->AddChatLine(91, std::string(500, 'x'), 10);
    std::string last;
    history->GetStringProperty(GuiProp_ListSelection, &last);
    EXPECT_LE(last.size(), Scene::kReceivedLineBytes);
    // No frame has run since the last line, so the icon's time is still at its full length.
    EXPECT_FLOAT_EQ(scene->chatIconTime, Scene::kChatIconMs);
}

TEST_F(LocalGameInput, NewMessageRingsForOthersAtMostOnceInAQuarterSecond)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(VoicesOf(KLVSound_NewMessage), 0) << "the six blank lines ring nothing";
    // Makes blue, whose id is 72, the player at this computer. The line from 72 is then its own
    // and stays silent, while those from 71 come from somebody else.
    lobby.localPlayer = &blue;
    lobby.localPlayerId = blue.id;
    owner.gameTime = 10000;
    scene->AddChatLine(72, "mine", 10);
    EXPECT_EQ(VoicesOf(KLVSound_NewMessage), 0);
    scene->AddChatLine(71, "one", 10);
    scene->AddChatLine(71, "two", 10);
    // The first line rang at 10000. At 10249 one millisecond is still missing, so the third line
    // is silent.
    owner.gameTime += 249;
    scene->AddChatLine(71, "three", 10);
    EXPECT_EQ(VoicesOf(KLVSound_NewMessage), 1);
    // At 10250 the quarter second is over. It is counted from the last ring and not from the last
    // line, or the silent line at 10249 would have pushed it back.
    owner.gameTime += 1;
    scene->AddChatLine(71, "four", 10);
    EXPECT_EQ(VoicesOf(KLVSound_NewMessage), 2);
    scene->AddChatLine(71, "quiet", -1);
    EXPECT_EQ(VoicesOf(KLVSound_NewMessage), 2);
}

TEST_F(LocalGameInput, AChatLineInPlayLightsTheIconByTheTopPaddleUntilTheChatOpens)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, false));
    ZQEntity2DGUIElement* icon = scene->Element(KLVGE_ChatIcon);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(red.paddle, nullptr);
    EXPECT_FLOAT_EQ(scene->chatIconTime, 0.0f) << "the six blank lines are no news";
    scene->AddChatLine(71, "hi", Scene::kChatKind);
    Frame(16.0f);
    // One frame of 16 milliseconds takes exactly that much off the time the last line set.
    EXPECT_FLOAT_EQ(scene->chatIconTime, Scene::kChatIconMs - 16.0f);
    EXPECT_GT(icon->fadeRate, 0.0f);
    // The offsets are added after the paddle's position has been cut to whole pixels, in the same
    // order here as for the icon, so that fractions cannot shift the result.
    EXPECT_EQ(At(KLVGE_ChatIcon), (std::pair{int32_t(red.paddle->x) - 18, int32_t(red.paddle->y) + 15}));
    scene->SetChatOpen(true);
    Frame(16.0f);
    EXPECT_LT(icon->fadeRate, 0.0f) << "the open chat shows the line itself";
    // The time stands still while the chat is open: the second frame fades the icon out but takes
    // nothing more off the 16 milliseconds already gone.
    EXPECT_FLOAT_EQ(scene->chatIconTime, Scene::kChatIconMs - 16.0f);
}

// The rows show which condition wins. Outside play there is no text at all; then the tutorial
// comes before two local humans, these before the campaign, and the campaign before the human's
// own saved match. The third row sets all of them at once and must still get the tutorial's text.
TEST_F(LocalGameInput, PauseInstructionsFollowTheMatch)
{
    KLVPlayer withSave, withoutSave;
    withSave.savedMatch = std::make_unique<SavedMatch>();
    CampaignProgress fresh, saved;
    saved.match = std::make_unique<SavedMatch>();
    const struct {
        int32_t phase;
        bool tutorial, bothLocal;
        const CampaignProgress* campaign;
        const KLVPlayer* human;
        const char* starts;
    } rows[] = {
        {Scene::kRoundOver, false, false, nullptr, &withSave, ""},
        {Scene::kSetup, true, false, nullptr, &withSave, ""},
        {Scene::kPlay, true, true, &saved, &withSave, "Click 'OK' to exit the tutorial"},
        {Scene::kPlay, false, true, &saved, &withSave, "If you quit now you can resume later from this round."},
        {Scene::kPlay, false, false, &fresh, &withSave, "This is your last life.\r\nIf you quit now you will start"},
        {Scene::kPlay, false, false, &saved, &withoutSave, "If you quit now you will forfeit the round and lose a "
                                                           "life. When you resume the campaign"},
        {Scene::kPlay, false, false, nullptr, &withoutSave, "This is your last life.\r\nIf you quit now you will be "
                                                            "unable to resume the game later."},
        {Scene::kPlay, false, false, nullptr, &withSave, "If you quit now you will forfeit the round and lose a "
                                                         "life. If you resume the game"},
    };
    for (const auto& row : rows) {
        const std::string text = Scene::PauseInstructions(row.phase, row.tutorial, row.bothLocal, row.campaign,
                                                          row.human);
        // Searching backwards from position 0 finds the text only at the very start, so this is a
        // test of the beginning.
        EXPECT_EQ(text.rfind(row.starts, 0), 0u) << text;
        // An empty beginning matches any text, so the check above proves nothing for the first two
        // rows. This one makes sure that their text really is empty.
        EXPECT_EQ(text.empty(), *row.starts == 0);
        // The box in play shows OK and Cancel, and its text names both.
        if (!text.empty()) {
            EXPECT_NE(text.find("'OK'"), std::string::npos) << text;
            EXPECT_NE(text.find("'Cancel'"), std::string::npos) << text;
            EXPECT_EQ(text.find("'Quit'"), std::string::npos) << text;
        }
    }
}

TEST_F(LocalGameInput, ThePauseBoxInPlayQuitsToTheMenuOnOK)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, false, false));
    Frame();
    scene->OnKeyDown(27);
    ASSERT_EQ(TopId(), Scene::kPauseBox);
    KLVEntityOptionsScene* options = PauseOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->closeMode, KLVEntityOptionsScene::kOkCancel);
    // Without a saved match there is nothing to come back to, so the box warns of the last life
    // instead of the cost of one life.
    EXPECT_EQ(options->instructionText.rfind("This is your last life.", 0), 0u) << "the human has no saved match";
    EXPECT_TRUE(CursorShown());
    ZQRect rect;
    Top()->GetRect(&rect);
    // The box is centred on the window's width of 640 pixels.
    EXPECT_EQ(rect.left, (640 - rect.Width()) / 2);

    // A second deactivation while it is open opens no second box.
    owner.SetInactive(true);
    scene->OnKeyDown(27);
    scene->OnKeyDown(ZQKey_Pause);
    // Losing the window's focus, Escape and the Pause key all ask for the box, and none of them
    // may stack a second one on the first.
    EXPECT_EQ(scene->GetOpenDialogCount(), 1u);
    owner.SetInactive(false);
    scene->Think(16.0f);
    scene->Draw();
    SaveTestFrame("LocalGameInput", "pause-box-in-play", world.screen);

    // Cancel goes back to play, with the cursor hidden.
    CloseTop(KLVEntityOptionsScene::kCancelled);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    EXPECT_FALSE(CursorShown());
    EXPECT_TRUE(owner.changes.empty());
    // Cancelling must leave the scene ready to pause again, so the box is opened a second time
    // before OK is tried.
    scene->OnKeyDown('p');
    CloseTop(KLVEntityOptionsScene::kAccepted);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].scene, "KLVMenuScene");
    EXPECT_EQ(owner.changes[0].transition, -1);
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded) << "the match was ended";
}

// A campaign's match is kept: its box tells the campaign's cost, not the
// arcade's, and Cancel goes on playing.
TEST_F(LocalGameInput, TheCampaignsPauseBoxTellsItsCostAndCancelGoesOnPlaying)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, false, false));
    CampaignProgress campaign;
    // The campaign's saved match picks the text about losing a life. The human's own record has no
    // saved match, so the arcade text here would be the one about the last life.
    campaign.match = std::make_unique<SavedMatch>();
    CurrentCampaign = &campaign;
    Frame();
    scene->OnKeyDown(27);
    ASSERT_EQ(TopId(), Scene::kPauseBox);
    KLVEntityOptionsScene* options = PauseOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->instructionText.rfind("If you quit now you will forfeit the round and lose a life. When you "
                                             "resume the campaign",
                                             0),
              0u)
        << options->instructionText;
    scene->Think(16.0f);
    scene->Draw();
    SaveTestFrame("LocalGameInput", "pause-box-campaign", world.screen);
    CurrentCampaign = nullptr;
    CloseTop(KLVEntityOptionsScene::kCancelled);
    Frame();
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    EXPECT_TRUE(owner.changes.empty()) << "the match goes on";
    EXPECT_FALSE(CursorShown());
    EXPECT_EQ(scene->phase, Scene::kPlay);
}

TEST_F(LocalGameInput, ThePauseBoxOnTheResultScreenOnlyCloses)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kRoundOver, false, false));
    scene->OnKeyDown(27);
    KLVEntityOptionsScene* options = PauseOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->closeMode, KLVEntityOptionsScene::kCloseOnly);
    EXPECT_EQ(options->instructionText, "");
    // Hides the cursor first, so that finding it shown afterwards proves that closing the box
    // brought it back.
    scene->ShowCursor(false);
    CloseTop(KLVEntityOptionsScene::kClosed);
    EXPECT_TRUE(CursorShown()) << "outside play the cursor comes back";
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(scene->phase, Scene::kRoundOver);
}

TEST_F(LocalGameInput, AModalBoxFadesTheVoicesUnderItOnceAndLeavesItsOwnSoundsPlaying)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, false, false));
    // Creates a voice, starts it and returns its number, under which the sound double keeps the
    // steps asked of it. Each voice therefore begins its list with "play".
    const auto started = [this](bool loop) {
        int32_t voice = -1;
        sounds.CreateVoice(1, &voice, loop);
        sounds.PlayVoice(voice);
        return voice;
    };
    const int32_t fire = started(true);  // a weapon's loop, sounding when the box opens
    scene->OnKeyDown(27);
    ASSERT_EQ(TopId(), Scene::kPauseBox);
    const int32_t sample = started(true);  // what the box plays itself
    // The fade belongs to the opening of the box. Were it asked for in each frame, ten frames
    // would add ten more fades to the list, and the box's own sample would fade as well.
    for (int k = 0; k < 10; ++k)
        Frame();
    // A box over the box fades nothing more.
    scene->ShowMessageBox("?", 0, 1, nullptr, nullptr);
    Frame();
    EXPECT_EQ(sounds.voices[fire].steps, (std::vector<std::string>{"play", "out 1000"}));
    EXPECT_EQ(sounds.voices[sample].steps, (std::vector<std::string>{"play"}));

    // Closed and opened again: what plays then fades.
    CloseTop(0);
    CloseTop(KLVEntityOptionsScene::kCancelled);
    ASSERT_EQ(scene->GetOpenDialogCount(), 0u);
    // Started after both boxes have closed. That it fades when the box opens again shows that the
    // rule of fading once starts afresh with no dialog left.
    const int32_t later = started(false);
    scene->OnKeyDown('p');
    EXPECT_EQ(sounds.voices[later].steps, (std::vector<std::string>{"play", "out 1000"}));
}

TEST_F(LocalGameInput, TheQuitQuestionOnlyWhileTheGameIsPlayedAndOnlyYesForfeits)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, false));
    lobby.localPlayerId = 72;
    game->gameId = 8;
    for (int32_t state : {ZQLobbyGame::kStarting, ZQLobbyGame::kGivenUp, ZQLobbyGame::kEnded}) {
        game->state = state;
        scene->OnKeyDown(27);
        EXPECT_EQ(TopId(), 0) << state;
    }
    // Answering No has to leave the match as it was, or the question could not open again in the
    // next round of the loop. The loop ends in kPlayingToo, which the check after the timeout
    // counts on.
    for (int32_t state : {ZQLobbyGame::kPlaying, ZQLobbyGame::kPlayingToo}) {
        game->state = state;
        scene->OnKeyDown(27);
        ASSERT_EQ(TopId(), Scene::kQuitQuestion) << state;
        CloseTop(ZQDialogResult_No);
    }
    // A box can also be closed by the program instead of the player. That result must count as
    // neither Yes nor No, so the match goes on and nothing is sent.
    scene->OnKeyDown(27);
    CloseTop(ZQDialogResult_TimedOut);
    EXPECT_TRUE(lobby.ends.empty()) << "a level change's 99 forfeits nothing";
    EXPECT_EQ(game->state, ZQLobbyGame::kPlayingToo);
    scene->OnKeyDown(27);
    CloseTop(ZQDialogResult_Yes);
    ASSERT_EQ(lobby.ends.size(), 1u);
    // Yes ends the match through the call for the whole game, not the one for a single player, and
    // gives reason 3. The match itself is left as given up.
    EXPECT_FALSE(lobby.ends[0].asPlayer);
    EXPECT_EQ(lobby.ends[0].player, 72);
    EXPECT_EQ(lobby.ends[0].game, 8);
    EXPECT_EQ(lobby.ends[0].reason, 3);
    EXPECT_EQ(game->state, ZQLobbyGame::kGivenUp);
}

TEST_F(LocalGameInput, TheRoomsMatchStaysWithTheRoomAfterItsEndSendsTheSceneAway)
{
    // The room's games are marked as its own where it makes them.
    const std::unique_ptr<ZQLobbyGame> made = lobby.CreateGame();
    const auto* listed = dynamic_cast<const KLVGameInstance*>(made.get());
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->ownedByRoom);
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, false));
    // The fixture's match does not come from the lobby's CreateGame, so the mark that a room's
    // match carries is set here by hand.
    game->ownedByRoom = 1;
    game->gameId = 8;
    lobby.localPlayerId = 72;
    lobby.onlineScene = scene.get();
    // The player's own forfeit ends the match, which is no longer
    // networked, and sends the game to the lobby screen.
    lobby.ProcessEndGame(72, 8, 3);
    // From here on the flag no longer says that the match came from a room. What keeps the scene
    // from deleting it below is the ownership mark.
    EXPECT_FALSE(game->isNetworked);
    ASSERT_FALSE(owner.changes.empty());
    EXPECT_EQ(owner.changes.back().scene, "KLVLobbyScene");
    scene.reset();
    // The scene has to clear the global when it goes, although the match itself lives on.
    EXPECT_EQ(CurrentGameInstance, nullptr);
    // Still the room's: neither the scene nor a new current match took it.
    ShowNetworkedMatch(game);
    SetCurrentGameInstance(nullptr);
    game->state = ZQLobbyGame::kEnded;
    // Reads from the match after the scene has gone and the current match has been replaced. Had
    // either of them deleted it, this would touch freed memory.
    EXPECT_EQ(game->gameId, 8);
    taken = false;  // the room's list would delete it; here the fixture does
}

TEST_F(LocalGameInput, TheLobbysBoxesEndTheGameAsTheirIdsSay)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, false));
    lobby.localPlayerId = 72;
    game->gameId = 8;
    // Opens a box with the default callback, which decides by the box's id. The tests below
    // therefore differ in the id and in the state of the lobby, not in the way the box is closed.
    const auto show = [&](int32_t id) { scene->ShowMessageBox("notice", id, 1, DefaultDialogClosedCallback, nullptr); };

    // 11: the host ends it for the room; the opponent only for itself.
    game->hostPlayerId = 72;
    show(Scene::kInitTimeoutBox);
    CloseTop(1);
    game->hostPlayerId = 70;
    // Puts the match back into play, so that the second ending starts from the same state as the
    // first and the last check on the state belongs to the opponent's case.
    game->state = ZQLobbyGame::kPlaying;
    show(Scene::kInitTimeoutBox);
    CloseTop(1);
    ASSERT_EQ(lobby.ends.size(), 2u);
    EXPECT_FALSE(lobby.ends[0].asPlayer);
    EXPECT_TRUE(lobby.ends[1].asPlayer);
    for (const auto& end : lobby.ends)
        EXPECT_TRUE(end.player == 72 && end.game == 8 && end.reason == 1);
    EXPECT_EQ(game->state, ZQLobbyGame::kGivenUp);

    // 12: the ending the game state holds, or its defaults.
    lobby.ends.clear();
    lobby.gameState.SetState(11, 0.0f, nullptr, nullptr);
    show(Scene::kServerTimeoutBox);
    // Unlike the quit question, this box ends the game even when it is closed with 99. No integers
    // are set yet, so the ending is sent with -1, -1 and reason 0.
    CloseTop(99);
    // The game state holds the ending in three of its integers: 1 for the player, 7 for the game
    // and 8 for the reason.
    lobby.gameState.SetInt(1, 70);
    lobby.gameState.SetInt(7, 8);
    lobby.gameState.SetInt(8, 2);
    show(Scene::kServerTimeoutBox);
    CloseTop(99);
    ASSERT_EQ(lobby.ends.size(), 2u);
    EXPECT_TRUE(lobby.ends[0].asPlayer && lobby.ends[0].player == -1 && lobby.ends[0].game == -1 &&
                lobby.ends[0].reason == 0);
    EXPECT_TRUE(lobby.ends[1].asPlayer && lobby.ends[1].player == 70 && lobby.ends[1].game == 8 &&
                lobby.ends[1].reason == 2);

    // 15: back to the lobby, the game state idle.
    show(Scene::kGameOverNotice);
    CloseTop(1);
    EXPECT_EQ(lobby.gameState.GetState(), 5);
    EXPECT_FALSE(lobby.gameState.IsTimed());
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].scene, "KLVLobbyScene");
    EXPECT_EQ(owner.changes[0].transition, 3);
}

TEST_F(LocalGameInput, ATipClosedInPlayPutsTheMouseOnTheBluePaddle)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, false, false));
    ASSERT_NE(blue.paddle, nullptr);
    blue.paddle->x = 250.0f;
    // Starts the mouse well away from the expected place, so that both coordinates have to change.
    MousePosition = {600, 100};
    scene->ShowMessageBox("tip", Scene::kTutorialTipBox, 1, DefaultDialogClosedCallback, nullptr);
    CloseTop(0);
    EXPECT_EQ(MousePosition.x, 250);
    // The mouse takes the paddle's x, but its y goes to 240, half the window's height, wherever
    // the paddle stands.
    EXPECT_EQ(MousePosition.y, 240);
    EXPECT_FALSE(CursorShown());
    // The same box outside play gives the cursor back, as the screens after a round are worked
    // with the mouse.
    scene->SetPhase(Scene::kRoundOver);
    scene->ShowMessageBox("tip", Scene::kTutorialTipBox, 1, DefaultDialogClosedCallback, nullptr);
    CloseTop(0);
    EXPECT_TRUE(CursorShown());
}

TEST_F(LocalGameInput, ReleasesAndClicksMoveTheWaitingPhasesOn)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kRoundOver, false, false));
    // The round-over wait ends on a press; its release does not go on.
    scene->OnMouseUp({320, 240}, 1);
    EXPECT_EQ(scene->phase, Scene::kRoundOver);
    scene->OnMouseDown({320, 240}, 1);
    // The press ends the wait. Its release comes afterwards as an event of its own, which is why
    // the release tried first must not count.
    EXPECT_EQ(scene->phase, Scene::kRoundOver + 1);
    // Key releases step the rows; a release with the chat open does not.
    scene->OnKeyUp('a');
    EXPECT_EQ(scene->phase, Scene::kRoundOver + 2);
    // Set directly and not through SetChatOpen, so that only the condition tested by the key
    // release changes and the chat's elements stay as they are.
    scene->chatOpen = 1;
    scene->OnKeyUp('a');
    EXPECT_EQ(scene->phase, Scene::kRoundOver + 2);
    scene->chatOpen = 0;
    scene->OnKeyUp(27);
    EXPECT_EQ(scene->phase, Scene::kRoundOver + 2) << "an Escape release is nothing here";
    scene->OnMouseUp({320, 240}, 1);
    EXPECT_EQ(scene->phase, Scene::kRoundOver + 3);

    // The last phase: Exit ends the match; a shown button only.
    scene->phase = 9;
    // The verdict decides what a click outside the button does in the last phase, so it has to be
    // one that leads on to another board.
    scene->verdict = Scene::kNextRound;
    ZQEntity2DGUIElement* exit = scene->Element(KLVGE_ExitButton);
    ASSERT_NE(exit, nullptr);
    // A step of no length lets the button work out its place before its rectangle is read, without
    // moving time on.
    exit->Think(0.0f);
    ZQRect rect;
    exit->GetRect(&rect);
    const ZQPoint onExit{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    scene->OnMouseUp(onExit, 1);
    EXPECT_TRUE(owner.changes.empty()) << "a hidden Exit";
    // A hidden button must not catch the click, which then counts as a click anywhere else on the
    // screen and starts the next board.
    EXPECT_EQ(scene->phase, Scene::kIntro) << "the click continued to the next board";
    // The click before has moved the scene to the intro, so the last phase is put back before the
    // button is shown and clicked.
    scene->phase = 9;
    exit->SetVisible(true);
    exit->SetDisabled(false);
    exit->Think(0.0f);
    exit->GetRect(&rect);
    scene->OnMouseUp({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, 1);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].scene, "KLVMenuScene");
    EXPECT_EQ(game->state, ZQLobbyGame::kEnded);
}

// The chat box stays inside its backdrop: the history ends above the input
// line, the prompt ends before the typed text, and nothing reaches the
// window's edge, at the bottom or moved to the top.
TEST_F(LocalGameInput, TheChatBoxKeepsItsHistoryAboveTheLineAndThePromptBeforeTheText)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(Scene::kPlay, true, true));
    // Twelve lines from both players in turn fill the history beyond the ten it keeps, so the box
    // is measured at its fullest.
    for (int k = 0; k < 12; ++k)
        scene->AddChatLine(k % 2 ? 71 : 72, "line " + std::to_string(k) + " of the match chat", 10);
    // Types something into the line, so that its rectangle is that of real text and not of an
    // empty element.
    for (char c : std::string("good game"))
        scene->OnKeyDown(c);
    game->isNetworked = 0;  // a frame of play without a peer
    for (const char* where : {"bottom", "top"}) {
        SCOPED_TRACE(where);
        Frame();
        scene->Draw();
        ZQRect history, prompt, message;
        scene->Element(KLVGE_ChatHistory)->GetRect(&history);
        scene->Element(KLVGE_ChatPrompt)->GetRect(&prompt);
        scene->Element(KLVGE_ChatMessage)->GetRect(&message);
        EXPECT_LE(history.bottom, prompt.top) << "the history ends above the line";
        EXPECT_LE(prompt.right, message.left) << "the prompt ends before the typed text";
        // The backdrop is 85 pixels high from the top of the chat box. Taking the lower of the two
        // bottoms covers the history and the line in one check.
        EXPECT_LE(std::max(history.bottom, message.bottom), scene->chatBox.y + 85) << "inside the backdrop";
        EXPECT_LE(message.bottom, 480);
        EXPECT_LE(history.right, 285) << "as wide as the backdrop at most";
        SaveTestFrame("LocalGameInput", std::string("chat-box-") + where, world.screen);
        // Ctrl at the end of the first pass moves the box to the top for the second. The order of
        // the two names in the loop depends on this.
        scene->OnKeyDown(ZQKey_Control);
    }
}

}  // namespace
