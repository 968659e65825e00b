// The lobby screen's images and colours, the boxes the lobby service shows
// through it, its message sound and what it draws over its elements, with a
// frame of each tab on the real pack.
#include <gtest/gtest.h>

#include <functional>

#include "RiffPaletteWriter.h"
#include "app/KLVPlayer.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "board/match/KLVGameInstance.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "online/LobbyDetailTexts.h"
#include "support/LobbySceneWorld.h"

namespace {

// Tests the lobby scene from the outside: palette reading alone on a bare scene type, then
// resources, boxes, sound and drawing on a scene opened by the LobbySceneWorld support class. Both
// fixtures inherit that world, and their tests call Open before touching the scene, LobbyFrames
// doing so in SetUp after seating its players. The drawing tests follow one path: fill elements by
// hand, step frames, grab the screen, change one thing, step again and count the pixels that
// differ. Frames passed to Save go under a name for each tab or state.
constexpr const char* kMessageSound = "resources\\sounds\\chatmessage.wav";

// ---- Colours -------------------------------------------------------------------------

std::vector<ZQColour> Colours(size_t count, size_t blackAt = SIZE_MAX)
{
    // Red runs from 10 to 209 and so is never zero, which leaves the entry at blackAt as the one
    // black entry. The default SIZE_MAX matches no index, giving a palette without black. Alpha is
    // 0 throughout, so an opaque colour seen after reading cannot have come from the file.
    std::vector<ZQColour> colours;
    for (size_t i = 0; i < count; ++i)
        colours.push_back(i == blackAt ? ZQColour::FromRGBA(0, 0, 0, 0)
                                       : ZQColour::FromRGBA(uint8_t(10 + i % 200), uint8_t(i % 7), 0, 0));
    return colours;
}

TEST(LobbyTextColours, TheCountEndsAtTheFirstBlackEntryAndEveryCountedEntryIsOpaque)
{
    // The count is the index of the first black entry, capped at 256: black at index 3 gives 3,
    // black at index 0 gives 0, and 300 colours give 256. Input that cannot be read must leave the
    // count at the default 3, not at 0 and not at the number of entries that happened to survive
    // the cut.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        int32_t count;
    } rows[] = {
        {"the fourth entry black", EncodeRiffPalette(Colours(10, 3)), 3},
        {"the first entry black", EncodeRiffPalette(Colours(10, 0)), 0},
        {"256 entries, none black", EncodeRiffPalette(Colours(256)), 256},
        {"more entries than the table holds", EncodeRiffPalette(Colours(300)), 256},
        {"a file of five colours", EncodeRiffPalette(Colours(5)), 5},
        // What does not read leaves the three defaults.
        {"no file", {}, 3},
        {"a cut file", [] {
             std::vector<uint8_t> bytes = EncodeRiffPalette(Colours(10));
             bytes.resize(bytes.size() / 2);
             return bytes;
         }(),
         3},
        {"not a palette", std::vector<uint8_t>(64, 'x'), 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new type for each row, since a failed read keeps what was there before. Sharing one
        // would let the count of an earlier row pass for the defaults.
        KLVEntityLobbySceneType type(nullptr);
        ASSERT_EQ(type.colours.count, 3);
        KLVEntityLobbySceneType::ReadTextColours(row.file.data(), row.file.size(), type.colours);
        EXPECT_EQ(type.colours.count, row.count);
        // The encoded entries have alpha 0, so 255 here shows that the reader sets it. The loop
        // stops at the count because entries past it are not promised to be opaque, and with a
        // count of 0 it checks nothing.
        for (int32_t i = 0; i < type.colours.count; ++i)
            ASSERT_EQ(type.colours.entries[size_t(i)].alpha, 255) << i;
    }
}

TEST(LobbyTextColours, TheDefaultsAreWhiteGreyAndYellow)
{
    KLVEntityLobbySceneType type(nullptr);
    EXPECT_EQ(type.colours.entries[0], ZQColour::FromRGBA(255, 255, 255, 255));
    EXPECT_EQ(type.colours.entries[1], ZQColour::FromRGBA(196, 196, 196, 255));
    EXPECT_EQ(type.colours.entries[2], ZQColour::FromRGBA(255, 255, 0, 255));
    // The first entry past the default count of 3 is fully zero, alpha included.
    EXPECT_EQ(type.colours.entries[3], ZQColour::FromRGBA(0, 0, 0, 0));
}

class LobbyResources : public testing::Test, public LobbySceneWorld {};

TEST_F(LobbyResources, ThePackHoldsEveryLobbyImageAndTheColoursForADozenMembers)
{
    ASSERT_NE(Open(), nullptr);
    // The images belong to the scene type and not to the scene, which is why this pointer is still
    // used after the scene is destroyed below.
    KLVEntityLobbySceneType* own = scene->LobbyType();
    for (int32_t i = 0; i < KLVLI_Count; ++i)
        ASSERT_NE(own->images[size_t(i)], nullptr) << KLVEntityLobbySceneType::kImageFiles[i];
    const struct {
        int32_t image, width, height;
    } sizes[] = {{KLVLI_ConnectedIcon, 24, 24},   {KLVLI_DisconnectedIcon, 24, 24}, {KLVLI_ChatRoomIcon, 24, 24},
                 {KLVLI_Admin, 16, 16},           {KLVLI_Friend, 16, 16},           {KLVLI_Mute, 16, 16},
                 {KLVLI_Unmute, 16, 16},          {KLVLI_DeleteNewsBtn, 26, 12},    {KLVLI_ArenaNotAvailable, 221, 50}};
    for (const auto& size : sizes) {
        EXPECT_EQ(own->images[size_t(size.image)]->width, size.width) << size.image;
        EXPECT_EQ(own->images[size_t(size.image)]->height, size.height) << size.image;
    }
    ASSERT_NE(own->staticImages, nullptr);
    EXPECT_EQ(own->staticImages->count, 6);
    ASSERT_NE(own->powerupImages, nullptr);
    // Ten images for the ten power-up kinds; the Games tab test relies on a higher bit having no
    // image.
    EXPECT_EQ(own->powerupImages->count, 10);
    // White, grey, yellow and twelve member colours.
    EXPECT_EQ(own->colours.count, 15);
    EXPECT_EQ(own->colours.entries[0], ZQColour::FromRGBA(255, 255, 255, 255));
    EXPECT_EQ(own->colours.entries[2], ZQColour::FromRGBA(255, 255, 0, 255));

    // The count is taken while the type still holds its images. The scene goes first, so nothing
    // is left drawing with them when FreeResources clears the pointers.
    const size_t held = world.cache.GetImageCount();
    scene.reset();
    own->FreeResources();
    for (ZQImageEntry* image : own->images)
        EXPECT_EQ(image, nullptr);
    EXPECT_EQ(own->staticImages, nullptr);
    EXPECT_EQ(own->powerupImages, nullptr);
    EXPECT_LT(world.cache.GetImageCount(), held) << "the images went back to the cache";
    // Freeing must leave the type able to load again: the pointers were null a moment ago and have
    // to be filled anew.
    EXPECT_TRUE(own->LoadResources(false));
    EXPECT_NE(own->images[KLVLI_ConnectedIcon], nullptr);
}

// ---- What the lobby service shows through the scene ------------------------------------

ZQEntityMessageBox* TopBox(const KLVEntityLobbyScene& lobbyScene)
{
    // Gives null when no dialog is open or the top one is of another class, so callers check the
    // result before reading the box.
    return dynamic_cast<ZQEntityMessageBox*>(lobbyScene.GetTopDialog());
}

TEST_F(LobbyResources, QuestionsAndNoticesOpenAsBoxesUnderTheirIds)
{
    ASSERT_NE(Open(), nullptr);
    Step(1);
    // The lambdas capture the fixture by reference and run later, in the loop, one box per row. A
    // question must show Yes and No without OK, a notice OK without the other two.
    const struct {
        const char* name;
        std::function<void()> show;
        const char* text;
        int32_t id;
        bool yesNo;
    } rows[] = {
        {"question", [&] { scene->AskQuestion("Join them?", 16, 0); }, "Join them?", 16, true},
        {"notice", [&] { scene->ShowMessageBox("Logged in.", 3, KLVLoginView::kOkButton, 0); }, "Logged in.", 3,
         false},
        {"timed notice", [&] { scene->ShowMessageBox("Wait.", 9, KLVLoginView::kOkButton, 1000); }, "Wait.", 9, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Earlier boxes are not closed between rows, so the test compares with the count just
        // before the call. The new box has to be the top one for TopBox to find it.
        const size_t before = scene->GetOpenDialogCount();
        row.show();
        ASSERT_EQ(scene->GetOpenDialogCount(), before + 1);
        ZQEntityMessageBox* box = TopBox(*scene);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, row.text);
        EXPECT_EQ(box->GetDialogId(), row.id);
        EXPECT_EQ(box->shown[ZQEntityMessageBoxType::YesButton] != 0, row.yesNo);
        EXPECT_EQ(box->shown[ZQEntityMessageBoxType::NoButton] != 0, row.yesNo);
        EXPECT_EQ(box->shown[ZQEntityMessageBoxType::OKButton] != 0, !row.yesNo);
        if (row.yesNo) {
            Step(2);
            Save("lobby-scene", "question");
        }
    }
}

TEST_F(LobbyResources, TheCreatePlayerBoxEditsTheNewRecordTheSceneKeeps)
{
    ASSERT_NE(Open(), nullptr);
    // A null record is refused with false, before the real call opens the box.
    EXPECT_FALSE(scene->ShowCreatePlayer(nullptr));
    ASSERT_TRUE(scene->ShowCreatePlayer(lobby.CreatePlayer()));
    auto* box = dynamic_cast<ZQEntityDialogScene*>(scene->GetTopDialog());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetDialogId(), LobbyDialog_CreatePlayer);
    auto* inner = dynamic_cast<ZQEntityCreatePlayerScene*>(box->GetScene());
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(scene->newPlayer, nullptr);
    // The same address, not an equal copy: the scene holds the record in newPlayer and the box
    // edits it in place, so the record has to live as long as the box uses it.
    EXPECT_EQ(inner->player, scene->newPlayer.get());
    EXPECT_EQ(inner->editing, 0);
}

TEST_F(LobbyResources, WithoutAChangePlayerBoxInThePackTheLoginStepIsNotTakenAsShown)
{
    ASSERT_NE(Open(), nullptr);
    if (world.Type("ZQDialogScene", KLVEntityLobbyScene::kChangePlayerBox))
        GTEST_SKIP() << "the pack has the change-player box";
    // False tells the caller that nothing was opened, and the dialog count confirms that no
    // half-made box stays behind.
    EXPECT_FALSE(scene->ShowChangePlayer({}));
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
}

TEST_F(LobbyResources, TheJoinQuestionRingsAtMostOnceAQuarterSecond)
{
    ASSERT_NE(Open(), nullptr);
    // The rows share one clock and one running total, so their order matters. The ring at 0
    // silences the question at 249. One ms later, at 250, it rings again, which shows that the
    // silenced question did not restart the wait. Boxes with other ids add no ring even after 500
    // ms.
    const struct {
        const char* name;
        uint32_t after;  // ms since the last box
        int32_t id;
        int plays;       // in all, after this box
    } rows[] = {
        {"a notice rings nothing", 0, LobbyDialog_Notice, 0},
        {"the first join question", 0, LobbyDialog_JoinQuestion, 1},
        {"another within 249 ms", 249, LobbyDialog_JoinQuestion, 1},
        {"250 ms after the ring", 1, LobbyDialog_JoinQuestion, 2},
        {"a question of another id", 500, LobbyDialog_OpenGameFound, 2},
        {"later again", 500, LobbyDialog_JoinQuestion, 3},
    };
    for (const auto& row : rows) {
        game.gameTime += row.after;
        scene->ShowMessageBox("Play?", row.id, 6, nullptr, nullptr);
        EXPECT_EQ(PlaysOf(kMessageSound), row.plays) << row.name;
    }
}

// ---- Drawing -------------------------------------------------------------------------

class LobbyFrames : public testing::Test, public LobbySceneWorld {
protected:
    void SetUp() override
    {
        // The players are seated before the scene opens. The flags given to ACE decide the icons
        // expected in the Players tab test; ROOK is seated without them.
        you = Seat("MORAVEC", ZQLobbyCallback::kOwnClient);
        ace = Seat("ACE", 11, ZQLobbyPlayer::kNewPermissions | ZQLobbyPlayer::kFriend | ZQLobbyPlayer::kAdministrator);
        rook = Seat("ROOK", 12);
        ASSERT_NE(Open(), nullptr);
    }

    void Fill(int32_t list, const std::vector<std::pair<std::string, intptr_t>>& lines)
    {
        // A list without the data interface fails here, but a fatal assertion leaves this helper
        // alone and the calling test runs on.
        auto* data = dynamic_cast<ZQEntity2DGUIDataProperties*>(Element(list));
        ASSERT_NE(data, nullptr);
        for (const auto& [text, id] : lines) {
            Element(list)->SetStringProperty(GuiProp_ListAddItem, text);
            int32_t count = 0;
            Element(list)->GetIntProperty(GuiProp_ListItemCount, &count);
            // Item data goes to the selected line, so the line just added, at count - 1, is
            // selected before its id is set. Lines are appended to whatever the list already
            // holds.
            Element(list)->SetIntProperty(GuiProp_ListSelection, count - 1);
            data->SetDataProperty(GuiProp_ListItemData, id);
        }
        // The loop leaves the last line selected; this puts the selection back on the first.
        Element(list)->SetIntProperty(GuiProp_ListSelection, 0);
    }
    void SetText(int32_t index, const std::string& text) { Element(index)->SetStringProperty(GuiProp_TextSet, text); }
    void Header()
    {
        // A name over 18 characters takes two lines, from y 13.
        SetText(KLVLS_GameRoomTxt, "Friday Night Bricks");
        Element(KLVLS_GameRoomTxt)->SetPosition({80, 13});
        SetText(KLVLS_LocalPlayerTxt, you->name);
    }

    // The screen's pixels, to tell what a later frame drew.
    std::vector<uint16_t> Grab() const
    {
        // Row by row, 640 to a row, so pixel (x, y) is at y * 640 + x: (13, 104) is at 66573.
        // Changed indexes the frame the same way.
        std::vector<uint16_t> pixels;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                pixels.push_back(world.Pixel(x, y));
        return pixels;
    }
    // Pixels of the w x h box at (x, y) that differ from the grabbed frame.
    int Changed(const std::vector<uint16_t>& before, int32_t x, int32_t y, int32_t w, int32_t h) const
    {
        // The box has to lie inside the 640 x 480 screen, as the index into the grabbed frame is
        // not checked.
        int n = 0;
        for (int32_t py = y; py < y + h; ++py)
            for (int32_t px = x; px < x + w; ++px)
                n += world.Pixel(px, py) != before[size_t(py) * 640 + size_t(px)] ? 1 : 0;
        return n;
    }

    KLVPlayer* you = nullptr;
    KLVPlayer* ace = nullptr;
    KLVPlayer* rook = nullptr;
};

TEST_F(LobbyFrames, NewsTabShowsADeleteButtonOnEachItemLine)
{
    Header();
    // A switch of the local player draws its own news: the lines are filled
    // again once the list has followed it.
    const auto fill = [&] {
        Step(1);
        Fill(KLVLS_NewsList, {{"      12/14  ACE", 1},
                              {"      Tournament on Saturday at eight, bring your best paddle.", 0},
                              {"      12/12  ROOK", 2},
                              {"      New arena pack is up: the Foundry.", 0}});
    };
    fill();
    SetText(KLVLS_NewsToTxt, "ACE");
    SetText(KLVLS_NewsSubjectTxt, "Rematch");
    SetText(KLVLS_NewsMsgTxt, "Same time next week?");
    Step(2);
    Save("lobby-scene", "tab0-news");
    // The button at rows 0 and 2, the item lines; none at the body lines,
    // and none without a logged-in player.
    lobby.SetLocalPlayer(nullptr);
    fill();
    Step(1);
    // Both frames hold the same four lines, so what differs in the button column comes from the
    // local player.
    const std::vector<uint16_t> without = Grab();
    lobby.SetLocalPlayer(you);
    fill();
    Step(1);
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_EQ(Changed(without, 13, 104 + 11 * row, 26, 12) > 50, row % 2 == 0) << row;
}

TEST_F(LobbyFrames, PlayersTabShowsTheSelectedPlayersLogoAndFlags)
{
    // The details come from the selected player's record.
    ace->rank = 0;
    ace->wins = 42;
    ace->losses = 7;
    ace->quits = 0;
    ace->notes = "Never misses a rebound.";
    Header();
    scene->SelectTab(LobbyTab_Players);
    // The first frames rebuild the list for the seated players. A list keeps
    // a line selected while it has lines: the frame without a selection is
    // the one without lines.
    Step(2);
    // The list is changed behind the scene's back, so the details are updated by hand.
    Element(KLVLS_PlayerList)->SetIntProperty(GuiProp_ListClear, 0);
    scene->UpdatePlayerDetails();
    Step(1);
    const std::vector<uint16_t> none = Grab();
    Fill(KLVLS_PlayerList, {{"\xca\xd3 ACE", ace->id}, {"\xca\xd1 ROOK", rook->id}, {"\xca  MORAVEC", you->id}});
    // A click on a line selects it and updates the details from the list.
    const auto select = [&](int32_t line) {
        Element(KLVLS_PlayerList)->SetIntProperty(GuiProp_ListSelection, line);
        scene->UpdatePlayerDetails();
        Step(1);
    };
    select(0);
    Step(1);
    Save("lobby-scene", "tab1-players");
    // The logo, then admin, friend and the open envelope from x 406.
    EXPECT_GT(Changed(none, 335, 105, 64, 64), 1000);
    const struct {
        KLVPlayer* player;
        std::vector<bool> flags;  // at x 406, 424, 442, 460
        int32_t line;
    } rows[] = {{ace, {true, true, true, false}, 0}, {rook, {true, false, false, false}, 1}};
    for (const auto& row : rows) {
        select(row.line);
        for (size_t k = 0; k < row.flags.size(); ++k)
            EXPECT_EQ(Changed(none, 406 + 18 * int32_t(k), 110, 16, 16) > 20, row.flags[k]) << row.player->name << k;
    }
}

// The lines of a shown text block, from its height in its font's pitch.
int32_t LinesOf(const ZQEntity2DGUIElement& text)
{
    // Lines are 2 pixels apart, so n lines are n * lineHeight + (n - 1) * 2 high, and adding 2 to
    // both sides of the division gives n. With a line height of 12, five lines are 68 high and 70
    // / 14 is 5. A font without a height gives 0.
    int32_t height = 0, lineHeight = 0;
    text.GetIntProperty(GuiProp_TextHeight, &height);
    text.GetIntProperty(GuiProp_FontLineHeight, &lineHeight);
    return lineHeight > 0 ? (height + 2) / (lineHeight + 2) : 0;
}

TEST_F(LobbyFrames, TextsOfSeveralLinesBreakAtTheirLineEnds)
{
    Header();
    KLVGameInstance* closed = Host(ace);
    closed->privateGame = 1;
    scene->SelectTab(LobbyTab_Games);
    Step(2);
    Save("lobby-scene", "tab2-private-game");
    const ZQEntity2DGUIElement* status = Element(KLVLS_SpectateStatusTxt);
    ASSERT_TRUE(status->IsVisible());
    EXPECT_EQ(LinesOf(*status), 5) << "\"Private Game!\", a blank, \"Only friends of\", the host, \"may join\"";

    // The legends are tooltips over the lists.
    ZQEntity2DGUIElement* tip = scene->SceneType()->tooltipTextElement.get();
    ASSERT_NE(tip, nullptr);
    // A hover shows its tooltip again every frame, which keeps it up.
    const auto hover = [&](int32_t list, const std::string& legend) {
        for (int frame = 0; frame < 20; ++frame) {
            scene->ShowTooltip(Element(list), 40, 120, legend);
            Step(1);
        }
    };
    hover(KLVLS_GamesList, LobbyGamesLegend());
    Save("lobby-scene", "tab2-games-legend");
    EXPECT_GT(LinesOf(*tip), 2);
    scene->SelectTab(LobbyTab_Players);
    hover(KLVLS_PlayerList, LobbyPlayersLegend());
    Save("lobby-scene", "tab1-players-legend");
    EXPECT_GT(LinesOf(*tip), 2);
}

TEST_F(LobbyFrames, ARoomNameOfTwoLinesStaysInsideItsPanel)
{
    // Here the scene places the name itself from the room, where Header sets the position by hand.
    room.name = "Friday Night Bricks";
    Step(2);
    ZQPoint at;
    Element(KLVLS_GameRoomTxt)->GetPosition(&at);
    ASSERT_EQ(at.y, 13);
    int32_t height = 0;
    Element(KLVLS_GameRoomTxt)->GetIntProperty(GuiProp_TextHeight, &height);
    ZQRect panel;
    Element(KLVLS_GameRoomPanel)->GetRect(&panel);
    EXPECT_LE(at.y + height, panel.bottom - 4) << "both lines inside the panel's glass";
    Save("lobby-scene", "header-two-lines");
}

TEST_F(LobbyFrames, GamesTabShowsTheWaitingGamesPowerUpsOnlyForKindsItHolds)
{
    Header();
    KLVGameInstance* waiting = Host(ace);
    // Bits 0, 2, 9 and 15. The first three are drawn side by side at x 338, 356 and 374, without
    // gaps for the kinds left out, and the place at 392 stays empty.
    waiting->enabledPowerUps = 0x0001 | 0x0004 | 0x0200 | 0x8000;
    scene->SelectTab(LobbyTab_Games);
    Fill(KLVLS_GamesList, {{"\xca\xe2 ACE", waiting->gameId}});
    SetText(KLVLS_GameStatus, "ACE is ready to play.");
    SetText(KLVLS_GameConnection, "Excellent (35ms)");
    SetText(KLVLS_GameSpectators, "2");
    SetText(KLVLS_GamePowerupFreq, "50%");
    SetText(KLVLS_GamePowerups, "see icons below");
    scene->ShowElement(KLVLS_SpectateJoinPanel, true);
    // The switch selected the only game; the frame without one comes first.
    scene->selectedGameId = -1;
    Step(1);
    const std::vector<uint16_t> none = Grab();
    // Nothing but the selected game changes between the two frames, so the difference is its
    // icons.
    scene->selectedGameId = waiting->gameId;
    Step(2);
    Save("lobby-scene", "tab2-games");
    // Three kinds of the ten: three icons from x 338, 18 apart; bit 15 is no kind.
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Changed(none, 338 + 18 * k, 393, 16, 16) > 20, k < 3) << k;
}

TEST_F(LobbyFrames, FullViewAndChatTabsLookFinished)
{
    Header();
    scene->SelectTab(LobbyTab_FullView);
    SetText(KLVLS_RedNameTxt, "ACE");
    SetText(KLVLS_BlueNameTxt, "ROOK");
    Step(2);
    Save("lobby-scene", "tab3-full");

    AddChatRoom(1, "Lobby", {ace, rook, you});
    scene->SelectTab(LobbyTab_Chat);
    Fill(KLVLS_ChatList, {{"\xd2 Lobby (3)", 0}, {"\xca ACE", 1}, {"\xca ROOK", 2}});
    Fill(KLVLS_ChatHistoryList, {{"Welcome to the chat room Lobby.", 0},
                                 {"ACE says: good game yesterday \xf0", 0},
                                 {"ROOK says: rematch tonight?", 0}});
    SetText(KLVLS_ChatToTxt, "Lobby (Chat Room)");
    SetText(KLVLS_ChatMsgTxt, "count me in \xf1");
    // The chat room selected, as the chat list shows it.
    for (int32_t index : {KLVLS_ChatRoomDetailsPanel, KLVLS_ChatRoomPlayerList, KLVLS_ChatJoinBtn, KLVLS_ChatLeaveBtn})
        scene->ShowElement(index, true);
    Fill(KLVLS_ChatRoomPlayerList, {{"\xd4 ACE", 0}, {"  ROOK", 0}, {"  MORAVEC", 0}});
    Step(2);
    Save("lobby-scene", "tab4-chat");
    // The one expectation of this test; the rest of both tabs is in the saved frames.
    EXPECT_TRUE(Shown(KLVLS_ChatPanel));
}

}  // namespace
