// The board select on the built content pack: the packs it lists, their
// "new" badges and the settings key each pack's mark is kept under, the
// thumbnails of a pack and the one the wheel starts on, the players' notes,
// the start of a match with its saved games, a set that does not load, and
// the help texts.
#include "SelectTestWorld.h"

#include "MenuTestSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/KLVLocalPlayerControl.h"
#include "app/KLVProfileFile.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/menu/KLVMenuBackgroundMatch.h"
#include "app/scenes/select/KLVEntityBoardSelectScene.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/files/ZQFile.h"
#include "engine/platform/ZQSettingsText.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"

namespace {

// The select scene over the content pack's real registry. Tests first arrange the sets, settings
// and players and then call Make, because the scene builds its pack list and picks its starting
// arena while it is being made.
class BoardSelectTest : public SelectSceneTest {
protected:
    void TearDown() override
    {
        // A member would otherwise live until the fixture itself is destroyed, which is after the
        // base TearDown has run.
        scene.reset();
        SelectSceneTest::TearDown();
    }

    // An assertion in here only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. Tests that make several scenes reset the old one first; otherwise
    // it would live until the new one had been built.
    void Make()
    {
        scene = world.Create<KLVEntityBoardSelectScene>("KLVBoardSelectScene", "KLVBoardSelectScene", ZQKindScene);
        ASSERT_NE(scene, nullptr);
        world.Step(*scene);
    }

    // What the player select hands over: the bottom player on the keyboard
    // in red, the top one a computer or a human on the mouse, in blue.
    void Seat(KLVPlayer& bottom, KLVPlayer& top)
    {
        // Seat numbers and paddle numbers run opposite ways: the bottom player gets paddle 0 but
        // seat 1, the top player paddle 1 but seat 0. Swapping one pair alone would put the
        // colours on the wrong sides.
        KLVGameInstance& match = *CurrentGameInstance;
        ASSERT_TRUE(PreparePaddle(bottom, 0));
        bottom.SetControl(std::make_unique<KLVLocalPlayerControl>(&bottom, KLVLocalPlayerControl::kKeyboard));
        match.SetPlayer(1, &bottom);
        match.hostPlayer = &bottom;
        ASSERT_TRUE(PreparePaddle(top, 1));
        if (top.computer)
            top.SetControl(std::make_unique<KLVAIPlayerControl>(&top));
        else
            top.SetControl(std::make_unique<KLVLocalPlayerControl>(&top, KLVLocalPlayerControl::kMouse));
        match.SetPlayer(0, &top);
        match.opponentPlayer = &top;
    }

    // A listed board set of no levels, added to the game's list.
    void AddHeader(int32_t id, uint32_t pack, const std::string& packName, uint8_t hidden)
    {
        // The id is kept twice, signed in the entry and unsigned in the board, and both must
        // agree. No path is set, so such a set can be listed but not played. It goes to the end,
        // after the content's own sets.
        BoardsetEntry entry;
        entry.id = id;
        entry.board = std::make_unique<Board>();
        entry.board->id = uint32_t(id);
        entry.board->packId = pack;
        entry.board->packName = packName;
        entry.board->name = "Set " + std::to_string(id);
        entry.board->hidden = hidden;
        game.Registry().boardsets.push_back(std::move(entry));
    }

    // The packs of the content, in the order their first offered set is
    // listed.
    std::vector<std::string> ContentPacks()
    {
        // The insert comes last in the condition, so a set that is hidden or is the tutorial, id
        // 1, does not mark its pack as seen. A pack whose first set is hidden is still listed when
        // its first offered set comes up.
        std::vector<std::string> names;
        std::set<uint32_t> seen;
        for (const BoardsetEntry& entry : game.Registry().boardsets)
            if (entry.board && !entry.board->hidden && entry.id != 1 && seen.insert(entry.board->packId).second)
                names.push_back(entry.board->packName);
        return names;
    }

    // Gives -1 for a name that is not listed, so a caller that uses the result as an index has to
    // check it first.
    int32_t PackIndex(const std::string& name) const
    {
        for (size_t i = 0; i < scene->packs.size(); ++i)
            if (scene->packs[i].name == name)
                return int32_t(i);
        return -1;
    }

    // The item data holds the board set's id, while the item value holds its position in the
    // registry; the keys here are the ids.
    std::vector<int32_t> WheelKeys() const
    {
        std::vector<int32_t> keys;
        for (const WheelItem& item : scene->BoardWheel()->Model().Items())
            keys.push_back(int32_t(item.itemData));
        return keys;
    }

    // The store has one open key at a time, so the default is opened again whether or not the read
    // worked. Left on the pack's key, the next OpenSubKey would start from the wrong place.
    bool ReadNew(const std::string& packName, int32_t* value)
    {
        const bool read = store.OpenSubKey(PackSettingsKey(packName)) && store.GetInt("New", value);
        store.OpenDefault();
        return read;
    }

    std::unique_ptr<KLVEntityBoardSelectScene> scene;
};

// ---- Packs -----------------------------------------------------------------------

TEST_F(BoardSelectTest, ListsEachPackOnceInListOrderWithoutTheTutorialOrHiddenSets)
{
    // Taken before the extra sets are added, so it is what the list must still be afterwards: id 1
    // is left out as the tutorial, 300 is the only set of its pack and hidden, and 301 is a hidden
    // set of a pack already listed. Comparing whole vectors checks order and duplicates too.
    const std::vector<std::string> content = ContentPacks();
    ASSERT_EQ(content.size(), 6u);  // five arcade packs and the campaign's
    AddHeader(1, 77, "Tutorial Pack", 0);
    AddHeader(300, 78, "Hidden Pack", 1);
    AddHeader(301, 5, "Sprint", 1);
    ASSERT_NO_FATAL_FAILURE(Make());
    std::vector<std::string> listed;
    for (const ArenaPack& pack : scene->packs)
        listed.push_back(pack.name);
    EXPECT_EQ(listed, content);
    int32_t lines = 0;
    scene->Element(KLVBS_ArenaPackList)->GetIntProperty(GuiProp_ListItemCount, &lines);
    EXPECT_EQ(lines, int32_t(content.size()));

    // Sprint offers one arena: its heats are hidden campaign sets.
    scene->SelectPack(PackIndex("Sprint"));
    EXPECT_EQ(WheelKeys(), std::vector<int32_t>{kSprintSet});
    scene->SelectPack(PackIndex("Neon Grid"));
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(WheelKeys(), (std::vector<int32_t>{10, 11, 12}));
    // As the value is an index into the registry's vector, adding or removing entries ahead of a
    // set while the wheel is filled would make its thumbnail name another set.
    for (const WheelItem& item : scene->BoardWheel()->Model().Items())
        EXPECT_EQ(game.Registry().boardsets[size_t(item.itemValue)].id, item.itemData) << "value: the list position";
    world.Step(*scene);
    world.Save("BoardSelect", "neon-grid");
}

TEST_F(BoardSelectTest, TheWheelStartsOnTheLastArenaOrElseInTheMiddle)
{
    // A front of -1 stands for the middle thumbnail of the pack, whose id depends on the content.
    struct Case {
        const char* what;
        int32_t lastArena;
        const char* pack;
        int32_t front;
    };
    // A named copy, because the cases keep its c_str(), which must stay valid through the loop.
    const std::string first = ContentPacks().front();
    // Sets 12 and 20 lie at opposite ends of their packs, so neither can be taken for the middle
    // one by chance. Set 13 exists but is hidden, so it counts as no last arena and the first pack
    // is chosen.
    const Case cases[] = {
        {"the last arena, last of its pack", 12, "Neon Grid", 12},
        {"the last arena, first of its pack", 20, "Frontier", 20},
        {"no last arena", 0, first.c_str(), -1},
        {"a hidden last arena", 13, first.c_str(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSettings::Get().lastArenaId = c.lastArena;
        ASSERT_NO_FATAL_FAILURE(Make());
        ASSERT_NE(scene->SelectedPack(), nullptr);
        EXPECT_EQ(scene->SelectedPack()->name, c.pack);
        const std::vector<int32_t> keys = WheelKeys();
        ASSERT_FALSE(keys.empty());
        // Half the count, rounded down: of three thumbnails index 1, of four index 2, of a single
        // one index 0.
        const int32_t front = c.front == -1 ? keys[keys.size() / 2] : c.front;
        EXPECT_EQ(scene->selectedBoardset, front);
        EXPECT_EQ(Text(scene->Element(KLVBS_ArenaNameTxt)), game.FindBoardset(front)->name);
        scene.reset();
    }
}

TEST_F(BoardSelectTest, ANewPackBlinksItsBadgeUntilItIsClicked)
{
    // The second pack was looked at before.
    const std::vector<std::string> content = ContentPacks();
    // Writes the mark under the same key the scene uses, before the scene is made. The first pack
    // gets no value at all, which is the other half of the test.
    ASSERT_TRUE(store.OpenSubKey(PackSettingsKey(content[1])));
    ASSERT_TRUE(store.SetInt("New", 0));
    store.OpenDefault();
    ASSERT_NO_FATAL_FAILURE(Make());
    EXPECT_EQ(scene->packs[0].isNew, 1) << "no value: new";
    EXPECT_EQ(scene->packs[1].isNew, 0);
    // The badge's ring beside rows 0 and 1 in both blink states.
    auto ring = [&](int32_t row) { return world.Pixel(225, 115 + 24 * row); };
    // Setting the timer to zero makes the blink's phase known: one short frame draws the first
    // state, and the later step of a whole blink interval changes it.
    scene->blinkTimer = 0.0f;
    world.Step(*scene, 16.0f);
    const uint8_t blinkBefore = scene->blink;
    // Both rows are sampled in the first state. In the other state row 0 must differ and row 1
    // must match, so no colour has to be written into the test.
    const uint16_t lit[2] = {ring(0), ring(1)};
    world.Save("BoardSelect", "badges");
    world.Step(*scene, float(KLVEntityBoardSelectScene::kBlinkMs));
    EXPECT_NE(scene->blink, blinkBefore);
    EXPECT_NE(ring(0), lit[0]) << "the badge blinks";
    EXPECT_EQ(ring(1), lit[1]) << "no badge on a pack seen";

    // A click on the first pack's line clears its mark, here and in the
    // settings.
    const ZQEntity2DGUIElement* list = scene->Element(KLVBS_ArenaPackList);
    // Rows are 24 pixels high, so 10 pixels below the list's top falls in the first one.
    world.Click(*scene, {list->x + 60, list->y + 10});
    EXPECT_EQ(scene->packs[0].isNew, 0);
    // Starts at 1 so that the 0 expected below can only have come from the store.
    int32_t value = 1;
    ASSERT_TRUE(ReadNew(content[0], &value));
    EXPECT_EQ(value, 0);
}

TEST_F(BoardSelectTest, PackPicturesStopAtTheLastPack)
{
    // Only Sprint's sets: one pack, where the list has room for three.
    auto& sets = game.Registry().boardsets;
    sets.erase(std::remove_if(sets.begin(), sets.end(),
                              [](const BoardsetEntry& e) { return !e.board || e.board->packId != 5; }),
               sets.end());
    ASSERT_NO_FATAL_FAILURE(Make());
    ASSERT_EQ(scene->packs.size(), 1u);
    world.Step(*scene);
    world.Save("BoardSelect", "one-pack");
    // The rows lie at 118, 142 and 166. The two empty ones are compared with each other and the
    // first must differ from them, so the check does not depend on the background's colour.
    const uint16_t inside = world.Pixel(237, 118);
    EXPECT_NE(inside, world.Pixel(237, 118 + 24)) << "Sprint's picture in the first row";
    EXPECT_EQ(world.Pixel(237, 118 + 24), world.Pixel(237, 118 + 48)) << "nothing in the empty rows";
}

TEST(PackSettingsKey, APackNameStaysOneKeyComponent)
{
    struct Case {
        std::string name, key;
    };
    // The percent sign is escaped as well, which keeps different names on different keys: a lone
    // backslash becomes %5C, while a name spelled %5C becomes %255C. An empty name gets an
    // underscore, so the component is never empty. Control bytes and 7F are escaped, but E9 passes
    // unchanged. The name with a zero byte needs its length given, or the string would end at that
    // byte.
    const Case cases[] = {
        {"Neon Grid", "Neon Grid"},
        {"", "_"},
        {"..\\Logins\\room", "..%5CLogins%5Croom"},
        {"a/b", "a%2Fb"},
        {"50%", "50%25"},
        {"%5C", "%255C"},
        {"tab\there", "tab%09here"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"\x7F\x1F", "%7F%1F"},
        {"caf\xE9", "caf\xE9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackSettingsKey(c.name), c.key);
        std::vector<std::string> parts;
        // Joined to a parent key, the name must split into just two parts, the parent and itself.
        // A backslash left in the name would add a part.
        ASSERT_TRUE(ZQSettingsText::SplitKeyPath("Kolvane\\" + PackSettingsKey(c.name), parts)) << c.key;
        EXPECT_EQ(parts.size(), 2u) << c.key;
    }
}

TEST_F(BoardSelectTest, AHostilePackNameCannotReachTheRememberedLogins)
{
    // A login's value of 7 is stored where a pack name read as a path could lead. Selecting a pack
    // writes 0 under that pack's key, so a name followed as a path would turn the 7 into 0.
    ASSERT_TRUE(store.OpenSubKey("Logins\\room"));
    ASSERT_TRUE(store.SetInt("New", 7));
    store.OpenDefault();
    AddHeader(400, 90, "..\\Logins\\room", 0);
    AddHeader(401, 91, "Logins\\room", 0);
    ASSERT_NO_FATAL_FAILURE(Make());
    for (const char* name : {"..\\Logins\\room", "Logins\\room"}) {
        SCOPED_TRACE(name);
        const int32_t index = PackIndex(name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(scene->packs[size_t(index)].isNew, 1) << "the login's value is not the pack's";
        scene->SelectPack(index);
        // The added sets have no levels to picture, so choosing their pack leaves the wheel empty.
        EXPECT_TRUE(scene->BoardWheel()->Model().Items().empty());
    }
    int32_t value = 0;
    ASSERT_TRUE(store.OpenSubKey("Logins\\room"));
    ASSERT_TRUE(store.GetInt("New", &value));
    EXPECT_EQ(value, 7) << "the login keeps its own value";
    // The pack's own mark was written all the same, under the key with the backslash escaped.
    ASSERT_TRUE(ReadNew("Logins\\room", &value));
    EXPECT_EQ(value, 0);
}

// ---- Players ---------------------------------------------------------------------

TEST_F(BoardSelectTest, TheNotesTellEachPlayersKindColourAndControls)
{
    // The players are seated before the scene is made, since it shows whoever is in the current
    // game instance.
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* rookie = Player(kRookieId);
    ASSERT_NO_FATAL_FAILURE(Seat(*zoe, *rookie));
    ASSERT_NO_FATAL_FAILURE(Make());
    // The text fields count from 1 and the seats from 0: the bottom player, in seat 1, is shown in
    // the Player2 fields.
    EXPECT_EQ(Text(scene->Element(KLVBS_Player2NameTxt)), "ZOE");
    EXPECT_EQ(Text(scene->Element(KLVBS_Player2NotesTxt)), "Human\r\nColour: Red\r\nControls: Keyboard");
    EXPECT_EQ(Text(scene->Element(KLVBS_Player1NameTxt)), "Rookie");
    // A computer has no controls line, so its notes end with the line break after the colour.
    EXPECT_EQ(Text(scene->Element(KLVBS_Player1NotesTxt)), "Computer\r\nColour: Blue\r\n");
    EXPECT_EQ(KLVEntityBoardSelectScene::PlayerNotes(nullptr), "");
    world.Step(*scene);
    world.Save("BoardSelect", "players");
    // The paddles stand beside the logos, with no serve countdown.
    EXPECT_FLOAT_EQ(zoe->paddle->x, 107.0f);
    EXPECT_FLOAT_EQ(rookie->paddle->y, 194.0f);
    EXPECT_FLOAT_EQ(zoe->paddle->serveTime, 0.0f);
}

// ---- The match ---------------------------------------------------------------------

TEST_F(BoardSelectTest, StartingWritesAFreshSavedGameForEachHuman)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    KLVPlayer* ray = AddProfile("RAY");
    struct Case {
        const char* what;
        KLVPlayer* top;
        int32_t lives;
    };
    // The lives in the saved game depend on the opponent: 2 against a computer and 3 between two
    // humans.
    const Case cases[] = {{"against the computer", Player(kRookieId), 2}, {"two humans", ray, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An old saved game with progress in it. Board index and score must both read 0
        // afterwards, so one that was kept or only partly filled in would show.
        zoe->savedMatch = std::make_unique<SavedMatch>();
        zoe->savedMatch->boardIndex = 4;
        zoe->savedMatch->score = 999;
        ASSERT_NO_FATAL_FAILURE(Seat(*zoe, *c.top));
        // The settings hold the frequency in percent, so 150 must come out as 1.5 in the saved
        // game. The mask is set both in the match and in the settings, so the two agree.
        CurrentGameInstance->enabledPowerUps = 0x155;
        GameSettings::Get().lastArenaId = kSprintSet;
        GameSettings::Get().enabledPowerups = 0x155;
        GameSettings::Get().powerupFreq = 150;
        // Cleared so that the scene requested by the case before cannot satisfy this one.
        game.requested.clear();
        ASSERT_NO_FATAL_FAILURE(Make());
        ASSERT_EQ(scene->selectedBoardset, kSprintSet);
        world.Click(*scene, Centre(scene->Element(KLVBS_NextBtn)));
        EXPECT_EQ(game.requested, "KLVLocalGameScene");
        EXPECT_EQ(game.requestedTransition, 3);
        KLVGameInstance& match = *CurrentGameInstance;
        ASSERT_NE(match.board, nullptr);
        EXPECT_EQ(int32_t(match.board->id), kSprintSet);
        EXPECT_EQ(match.state, 2);
        EXPECT_EQ(match.localMatch, 1);
        EXPECT_TRUE(scene->BoardWheel()->Model().Items().empty()) << "the thumbnails are gone";
        for (KLVPlayer* player : {zoe, c.top}) {
            // Only humans get a saved game; the computer's stays empty.
            if (player->computer) {
                EXPECT_EQ(player->savedMatch, nullptr);
                continue;
            }
            ASSERT_NE(player->savedMatch, nullptr) << player->name;
            const SavedMatch& saved = *player->savedMatch;
            // Each record names the other side, so in the case of two humans the opponents must
            // cross over.
            const KLVPlayer* other = player == zoe ? c.top : zoe;
            EXPECT_EQ(saved.boardsetId, kSprintSet);
            EXPECT_EQ(saved.boardIndex, 0);
            EXPECT_EQ(saved.score, 0);
            EXPECT_EQ(saved.lives, c.lives);
            EXPECT_EQ(saved.opponentId, other->playerId);
            EXPECT_EQ(saved.opponentIsComputer, other->computer);
            EXPECT_EQ(saved.powerUpMask, 0x155);
            EXPECT_FLOAT_EQ(saved.powerUpFrequency, 1.5f);
            EXPECT_EQ(saved.colour, player->colour);
            // Follows the controls given in Seat: 1 for the keyboard at the bottom, 0 for the
            // mouse at the top.
            EXPECT_EQ(saved.inputMode, player == zoe ? 1 : 0);
            // And it is on disk.
            KLVPlayer reread;
            ASSERT_TRUE(ReadProfileBack(KLVGame::ProfileFolder() + KLVProfileFile::FileName(*player), reread));
            ASSERT_NE(reread.savedMatch, nullptr);
            // The lives come from the file this time, which shows that the new saved game was
            // written out and not only set in memory.
            EXPECT_EQ(reread.savedMatch->lives, c.lives);
        }
        scene.reset();
        // Starting put a board and a state into the instance, so the next case gets a new one. The
        // scene is dropped before it, so no scene is left with the old match.
        SetCurrentGameInstance(std::make_unique<KLVGameInstance>());
        ray->savedMatch.reset();
    }
}

TEST_F(BoardSelectTest, AnArenaThatDoesNotLoadLeavesTheSceneWithAnEmptyWheel)
{
    KLVPlayer* zoe = AddProfile("ZOE");
    ASSERT_NO_FATAL_FAILURE(Seat(*zoe, *Player(kRookieId)));
    GameSettings::Get().lastArenaId = 11;
    ASSERT_NO_FATAL_FAILURE(Make());
    ASSERT_EQ(scene->selectedBoardset, 11);
    // Changed only after the scene is made, so the arena is listed and selected as usual and the
    // failure comes when the match loads it.
    game.Registry().FindBoardsetEntry(11)->path = "resources\\boards\\missing.tbs";
    EXPECT_FALSE(scene->StartMatch());
    EXPECT_EQ(MessageText(*scene), "Error! Unable to load arena.");
    EXPECT_EQ(game.requested, "");
    // A failed start leaves the match without a board, writes no saved game and requests no scene.
    EXPECT_EQ(CurrentGameInstance->board, nullptr);
    EXPECT_EQ(zoe->savedMatch, nullptr);
    EXPECT_EQ(GameSettings::Get().lastArenaId, 11);
    // Enter closes the message; the scene stays open behind it.
    world.Key(*scene, 13);
    EXPECT_TRUE(scene->BoardWheel()->Model().Items().empty());
    EXPECT_EQ(scene->selectedBoardset, 0) << "nothing is selected until a pack is chosen";
    EXPECT_FALSE(scene->StartMatch()) << "and Next then loads nothing";
    world.Key(*scene, 13);
    // Choosing the pack again fills the wheel.
    scene->SelectPack(scene->selectedPack == 0 ? 1 : 0);
    EXPECT_FALSE(scene->BoardWheel()->Model().Items().empty());
}

// The thumbnails are screen images known by handle. They must go when another pack is chosen, when
// the wheel is filled again and when the scene is destroyed, or each visit would leave its images
// behind.
TEST_F(BoardSelectTest, ThumbnailsAreFreedOnEveryPath)
{
    GameSettings::Get().lastArenaId = 11;
    ASSERT_NO_FATAL_FAILURE(Make());
    // Copies the numbers out of the wheel, since its items are replaced before the handles are
    // checked.
    auto handles = [&] {
        std::vector<int32_t> out;
        for (const WheelItem& item : scene->BoardWheel()->Model().Items())
            out.push_back(item.image);
        return out;
    };
    // An empty list would pass here without showing anything, hence the checks that the first pack
    // gave three handles and that the last list is not empty.
    auto allFreed = [&](const std::vector<int32_t>& list) {
        for (int32_t handle : list)
            if (world.screen.IsImageValid(handle))
                return false;
        return true;
    };
    const std::vector<int32_t> neon = handles();
    ASSERT_EQ(neon.size(), 3u);
    for (int32_t handle : neon)
        EXPECT_TRUE(world.screen.IsImageValid(handle));
    // Another pack.
    scene->SelectPack(PackIndex("Frontier"));
    EXPECT_TRUE(allFreed(neon));
    // Filling again.
    const std::vector<int32_t> frontier = handles();
    scene->FillBoardWheel();
    // The wheel already holds new images at this point, so the check also relies on the old
    // handles not being given out again for them.
    EXPECT_TRUE(allFreed(frontier));
    // Leaving.
    const std::vector<int32_t> last = handles();
    ASSERT_FALSE(last.empty());
    scene.reset();
    // The screen belongs to the world and outlives the scene, so it can still be asked about the
    // handles.
    EXPECT_TRUE(allFreed(last));
}

// ---- Keys and help -------------------------------------------------------------------

TEST_F(BoardSelectTest, EscapeGoesBackToThePlayersEvenOverADialog)
{
    ASSERT_NO_FATAL_FAILURE(Make());
    scene->ShowHelp();
    ASSERT_EQ(scene->GetOpenDialogCount(), 1u);
    EXPECT_NE(MessageText(*scene).find("arena"), std::string::npos);
    world.Step(*scene);
    world.Save("BoardSelect", "help");
    // The scene answers Escape itself even with the help open. On the campaign screen the same key
    // only closes the help box.
    world.Key(*scene, 27);
    EXPECT_EQ(game.requested, "KLVPlayerSelectScene");
    EXPECT_EQ(game.requestedTransition, -1);
}

// The help text is cut at kSceneHelpBytes or at the first zero byte, whichever comes first, and a
// missing file gives false.
TEST_F(BoardSelectTest, AHelpTextIsReadUpToTheBoxsLimit)
{
    world.folder.Write("resources/help/long.help", std::string(3000, 'a'));
    // The length is given because the text holds a zero byte: 6 letters, the zero and 5 letters
    // make 12.
    world.folder.Write("resources/help/nul.help", std::string("before\0after", 12));
    std::string text;
    ASSERT_TRUE(ReadSceneHelp("resources\\help\\long.help", &text));
    EXPECT_EQ(text.size(), kSceneHelpBytes);
    ASSERT_TRUE(ReadSceneHelp("resources\\help\\nul.help", &text));
    EXPECT_EQ(text, "before");
    EXPECT_FALSE(ReadSceneHelp("resources\\help\\none.help", &text));
    // The game's own texts fit.
    for (const char* path : {KLVEntityBoardSelectScene::kHelpFile, "resources\\help\\playerselect.help"}) {
        ZQFile* file = world.files.OpenFile(path, 5);
        ASSERT_NE(file, nullptr) << path;
        // A longer text would be cut without any error, so a help file that outgrows the limit is
        // caught here.
        EXPECT_LE(file->GetSize(), int32_t(kSceneHelpBytes)) << path;
        world.files.CloseFile(file);
    }
}

} // namespace
