// The host-game box of the content pack, opened over a scene as the lobby
// opens it: the packs and their online arenas on the carousel, the
// spectator limit of each connection and the slider's rounding, two quick
// moves, Enter against OK for the remembered settings, the power-ups through
// the advanced options, the box reopened for a hosted game, and what the
// lobby makes of the choice, on the room's own program and on a member's.
#include "online/dialogs/KLVEntityHostGameScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/SelectTestWorld.h"
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"
#include "board/model/Board.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "support/SeatedRoom.h"

namespace {

// First argument of each world.Save call in these tests, so the pictures they save go under one
// name.
constexpr const char* kTest = "HostGameDialog";

// What the lobby read when the box closed.
struct Closed {
    // The defaults are values no expected close produces: 99 is above the highest limit of 6, 9 is
    // neither 0 nor 1, and the arena starts at -2 because -1 is a real outcome, the box closed
    // with nothing chosen.
    int32_t count = 0;
    int32_t id = -1;
    int32_t result = -1;
    int32_t boardsetId = -2;
    uint32_t spectators = 99;
    uint8_t privateGame = 9;
};
// Global because RecordClose is a plain function with no fixture to write to. It outlives a test,
// so SetUp clears it, and a test that opens several boxes and counts closes must clear it again
// for each.
Closed closed;

// Close callback handed to ShowDialog by Open. It copies the choice out while the box is still
// there to ask, so tests can check it after the box has gone.
bool RecordClose(ZQEntity2DScene*, ZQEntityDialogBox* dialog)
{
    ++closed.count;
    closed.id = dialog->GetDialogId();
    closed.result = dialog->GetResult();
    auto* box = dynamic_cast<ZQEntityDialogScene*>(dialog);
    // If the box or its inner scene is of another type, the three choice fields keep their
    // defaults and the test's comparison fails, while the count, id and result are still recorded.
    if (auto* scene = box ? dynamic_cast<KLVEntityHostGameScene*>(box->innerScene.get()) : nullptr) {
        closed.boardsetId = scene->boardsetId;
        closed.spectators = scene->spectators;
        closed.privateGame = scene->privateGame;
    }
    return true;
}

// The board-set ids of the content, as the carousel meets them.
constexpr int32_t kClassicDuel = 3, kClassicRally = 4, kSmelter = 33, kIceShelf = 24, kSprintDuel = 56;

// Fixture for the box itself: Open shows it over a host scene, and the helpers drive it with
// clicks, keys and frames, then read its widgets back.
class HostGameTest : public SelectSceneTest {
protected:
    // The base runs first because it prepares the world that HostScene is asked of. A failed
    // assertion here makes the test framework skip the test body, so tests may use host without
    // checking it.
    void SetUp() override
    {
        SelectSceneTest::SetUp();
        closed = {};
        host = world.HostScene();
        ASSERT_NE(host, nullptr);
    }
    // The host, and any box still open in it, is destroyed before the base takes down the world it
    // was made from.
    void TearDown() override
    {
        host.reset();
        SelectSceneTest::TearDown();
    }

    // The box as the lobby opens it, for a hosted game or none.
    KLVEntityHostGameScene* Open(const ZQLobbyGame* hosted = nullptr)
    {
        // A null here means the box could not be made. Open then returns null, which is why every
        // test asserts on the returned scene before using it.
        auto box = CreateHostGameDialog(hosted);
        if (!box)
            return nullptr;
        // The raw pointers to the box and its scene are taken before the move below, since box is
        // empty once ShowDialog has been given it. From then on they are borrowed and must not be
        // used after the box closes.
        dialog = box.get();
        auto* scene = dynamic_cast<KLVEntityHostGameScene*>(box->GetScene());
        host->ShowDialog(KLVEntityHostGameScene::kDialogId, std::move(box), RecordClose, nullptr, true);
        // One frame runs before the caller sees the scene, so a test starts from a box that has
        // been stepped once.
        world.Step(*host);
        return scene;
    }

    ZQEntity2DGUIElement* Element(KLVEntityHostGameScene* scene, int32_t index) { return scene->Element(index); }
    void Click(ZQEntity2DGUIElement* element) { world.Click(*host, Centre(element)); }
    void Key(int32_t key) { world.Key(*host, key); }
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            world.Step(*host);
    }
    // Asks the carousel which arena it is on, or -1 when it has none. Tests compare this with
    // scene->boardsetId, the value the lobby reads, so that the two cannot drift apart unnoticed.
    int32_t Shown(const KLVEntityHostGameScene* scene) const
    {
        const BoardsetEntry* entry = scene->CurrentEntry();
        return entry ? entry->id : -1;
    }
    static float Slider(ZQEntity2DGUIElement* slider)
    {
        // Starting at -1 keeps an unanswered query apart from a slider at 0; Toggle below does the
        // same for a button that is off.
        float value = -1.0f;
        slider->GetFloatProperty(GuiProp_SliderValue, &value);
        return value;
    }
    static int32_t Toggle(ZQEntity2DGUIElement* toggle)
    {
        int32_t state = -1;
        toggle->GetIntProperty(GuiProp_ToggleState, &state);
        return state;
    }
    // Copies a surface as 16-bit pixels, taking the rows as contiguous. The copy can be compared
    // after the surface has changed or gone. A missing surface gives an empty vector, and two
    // empty vectors are equal, so a caller has to rule that out.
    static std::vector<uint16_t> Pixels(ZQBackScreen2D* surface)
    {
        ZQImageSurface* image = surface ? surface->GetSurface() : nullptr;
        if (!image)
            return {};
        const auto* p = reinterpret_cast<const uint16_t*>(image->Pixels());
        // Widening the width first makes the product a size_t rather than an int.
        return std::vector<uint16_t>(p, p + size_t(image->Width()) * image->Height());
    }
    // The first thumbnail of a box showing that set: what the carousel
    // should show once it stands still on it. The boxes share their
    // elements, so this is asked before the box under test opens.
    std::vector<uint16_t> PictureOf(int32_t id)
    {
        // This box is never shown and is destroyed on return, which is why the pixels are copied
        // out rather than the surface handed back.
        auto other = CreateHostGameDialog(nullptr);
        auto* scene = other ? dynamic_cast<KLVEntityHostGameScene*>(other->GetScene()) : nullptr;
        if (!scene)
            return {};
        scene->SelectBoardset(id);
        return Pixels(scene->Thumbnail(0));
    }

    // Owns the scene and, through it, the boxes opened with Open.
    std::unique_ptr<ZQEntity2DScene> host;
    // Borrowed from the latest Open; the host owns the box.
    ZQEntityDialogScene* dialog = nullptr;
};

TEST_F(HostGameTest, ListsTheOfflinePacksAndStartsOnTheFirstOnlineArena)
{
    KLVEntityHostGameScene* scene = Open();
    ASSERT_NE(scene, nullptr) << "the box or its scene is missing from the content pack";
    // Walks every placement index up to KLVHG_Count, so an element missing from the content is
    // reported by its number here rather than as a null pointer in a later test.
    for (int32_t i = 0; i < KLVHG_Count; ++i)
        EXPECT_NE(Element(scene, i), nullptr) << "placement " << i;
    std::vector<std::string> names;
    for (const ArenaPack& pack : scene->packs)
        names.push_back(pack.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Classics", "The Forge", "Frontier", "The Gauntlet", "Neon Grid",
                                               "Sprint"}));
    for (const ArenaPack& pack : scene->packs)
        EXPECT_NE(pack.image, nullptr) << pack.name << ": its picture";
    // The chosen id, the carousel's entry, the selected pack and the name label are checked one by
    // one, because each could be left behind by a change that updates only the others.
    EXPECT_EQ(scene->boardsetId, kClassicDuel);
    EXPECT_EQ(Shown(scene), kClassicDuel);
    ASSERT_NE(scene->SelectedPack(), nullptr);
    EXPECT_EQ(scene->SelectedPack()->name, "Classics");
    EXPECT_EQ(Text(Element(scene, KLVHG_SetName)), "Classic Duel");
    EXPECT_EQ(scene->carouselDirection, KLVEntityHostGameScene::kStill);
    world.Save(kTest, "box");
}

// Each pack's line shows its own first online arena; the remembered arena
// brings its pack's line with it.
TEST_F(HostGameTest, APackLineShowsItsFirstOnlineArena)
{
    // Keys 257 and 256 are Down and Up. A remembered arena of 0, or the offline arena 2, cannot be
    // shown, so the box falls back to the first online arena, 3. The remembered 24 is online and
    // brings Frontier with it, although that pack's line on its own would show 23.
    const struct {
        const char* how;
        int32_t lastArena;
        std::vector<int32_t> keys;
        int32_t wheel;
        const char* pack;
        int32_t shown;
    } cases[] = {
        {"Down", 0, {257}, 0, "The Forge", kSmelter},
        {"Down twice", 0, {257, 257}, 0, "Frontier", 23},
        {"Down, then Up", 0, {257, 256}, 0, "Classics", kClassicDuel},
        {"the wheel down", 0, {}, -120, "The Forge", kSmelter},
        {"the remembered arena", kIceShelf, {}, 0, "Frontier", kIceShelf},
        {"a remembered offline arena", 2, {}, 0, "Classics", kClassicDuel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Has to be set before Open, because the box takes its starting arena from the settings.
        GameSettings::Get().lastOnlineArenaId = c.lastArena;
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        for (int32_t key : c.keys)
            Key(key);
        if (c.wheel != 0) {
            // One wheel notch is 120 on Windows, and a negative value turns towards the user,
            // which moves down one line here.
            host->OnMouseWheel(c.wheel);
            world.Step(*host);
        }
        ASSERT_NE(scene->SelectedPack(), nullptr);
        EXPECT_EQ(scene->SelectedPack()->name, c.pack);
        // The flag is expected to be 1 only if the selection has not been moved since opening.
        // "Down, then Up" ends on Classics, where the box started, and still expects 0. The
        // condition groups as (no keys and no wheel) ? 1 : 0.
        EXPECT_EQ(scene->SelectedPack()->isNew, c.keys.empty() && c.wheel == 0 ? 1 : 0);
        EXPECT_EQ(Shown(scene), c.shown);
        // Escape closes the box, so the next case does not open on top of this one, and it leaves
        // the remembered settings alone.
        Key(27);
    }
}

// A click on a line selects its pack as the keys do.
TEST_F(HostGameTest, AClickOnAPackLineSelectsIt)
{
    KLVEntityHostGameScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    ZQRect rect;
    Element(scene, KLVHG_PackList)->GetRect(&rect);
    const int32_t row = KLVEntityHostGameScene::kPackRowStep;
    // Two whole rows plus half a row lands in the middle of the third line, which is Frontier; the
    // 60 moves the point in from the list's left edge.
    world.Click(*host, {rect.left + 60, rect.top + 2 * row + row / 2});
    ASSERT_NE(scene->SelectedPack(), nullptr);
    EXPECT_EQ(scene->SelectedPack()->name, "Frontier");
    EXPECT_EQ(Shown(scene), 23);
    EXPECT_EQ(Text(Element(scene, KLVHG_SetName)), "Blizzard");
}

// The carousel walks the selected pack's online arenas, both ways, wrapping.
TEST_F(HostGameTest, LeftAndRightWalkThePacksOnlineArenas)
{
    // Keys 258 and 259 are Right and Left. Classics has two online arenas, so Right twice comes
    // back to 3 and Left once wraps to 4. From 33 in The Forge, Right twice passes 34 to reach 35,
    // and Left once wraps to the same 35. The step from 56 to 51 shows that the next arena is not
    // simply the next id.
    const struct {
        int32_t lastArena;
        std::vector<int32_t> keys;
        int32_t shown;
    } cases[] = {
        {kClassicDuel, {258}, kClassicRally},
        {kClassicDuel, {258, 258}, kClassicDuel},
        {kClassicDuel, {259}, kClassicRally},
        {kSmelter, {258, 258}, 35},
        {kSmelter, {259}, 35},
        {kSprintDuel, {258}, 51},
    };
    for (const auto& c : cases) {
        GameSettings::Get().lastOnlineArenaId = c.lastArena;
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        for (int32_t key : c.keys)
            Key(key);
        // The entry changes as soon as a move starts, so the wait is not for the id: it lets the
        // slide finish before the carousel is expected to be still.
        Frames(40);
        EXPECT_EQ(Shown(scene), c.shown) << "from " << c.lastArena;
        EXPECT_EQ(scene->carouselDirection, KLVEntityHostGameScene::kStill);
        Key(27);
    }
}

// A second press finishes the first move at once: the picture leaving is
// the first move's arena, and the slide starts over.
TEST_F(HostGameTest, TwoQuickRightPressesFinishTheFirstMoveAndStartTheSecond)
{
    // Arenas 34 and 35 are the ones one and two steps right of Smelter, 33.
    const std::vector<uint16_t> rollingMill = PictureOf(34), heart = PictureOf(35);
    // Missing or identical pictures would let the thumbnail comparisons below pass without proving
    // anything.
    ASSERT_FALSE(rollingMill.empty());
    ASSERT_NE(rollingMill, heart);
    GameSettings::Get().lastOnlineArenaId = kSmelter;
    KLVEntityHostGameScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    Click(Element(scene, KLVHG_RightBtn));
    EXPECT_EQ(scene->carouselDirection, KLVEntityHostGameScene::kMovingNext);
    EXPECT_GT(scene->carouselOffset, 0.0f);
    EXPECT_EQ(Text(Element(scene, KLVHG_SetName)), "Smelter") << "the old name fades out first";
    Click(Element(scene, KLVHG_RightBtn));
    // Both presses count: 33 to 34 to 35, even though the first slide was cut short.
    EXPECT_EQ(Shown(scene), 35);
    EXPECT_EQ(scene->carouselDirection, KLVEntityHostGameScene::kMovingNext);
    // A second press that merely went on with the first slide would carry its offset over; a small
    // value shows that it was reset.
    EXPECT_LT(scene->carouselOffset, 20.0f) << "the second slide starts from its beginning";
    EXPECT_EQ(Pixels(scene->Thumbnail(0)), rollingMill) << "the first move's arena leaves";
    // While moving to the next arena, thumbnail 0 holds the picture leaving and thumbnail 1 the
    // one arriving.
    EXPECT_EQ(Pixels(scene->Thumbnail(1)), heart);
    // Stops part of the way through the slide so that the saved picture shows both thumbnails; the
    // 40 frames after it let the slide end.
    Frames(12);
    world.Save(kTest, "sliding");
    Frames(40);
    EXPECT_EQ(scene->carouselDirection, KLVEntityHostGameScene::kStill);
    EXPECT_FLOAT_EQ(scene->carouselOffset, KLVEntityHostGameScene::kSlideWidth);
    // When the slide ends the arriving picture has moved from thumbnail 1 to thumbnail 0, ready to
    // be the one that leaves on the next move.
    EXPECT_EQ(Pixels(scene->Thumbnail(0)), heart) << "at rest the arena shown is in front";
    EXPECT_EQ(Text(Element(scene, KLVHG_SetName)), "Heart of the Forge");
    EXPECT_EQ(Element(scene, KLVHG_SetName)->GetAlpha(), 255u);
    world.Save(kTest, "after-two-moves");
}

// The name fades out over the first half of a slide and in over the second.
TEST_F(HostGameTest, TheNameFadesAcrossTheSlide)
{
    // The numbers fit a slide 170 wide with halves of 85. Moving right at 17, a fifth of the first
    // half is done, so alpha is 255 * 0.8 = 204. At 127.5 the second half is half done, giving
    // 127.5, cut to 127. Moving left the offset runs down from 170, so 153 and 42.5 are the same
    // two moments.
    const struct {
        int32_t key;
        float offset;
        const char* text;
        uint32_t alpha;
    } cases[] = {
        {258, 17.0f, "Classic Duel", 204},
        {258, 127.5f, "Classic Rally", 127},
        {259, 153.0f, "Classic Duel", 204},
        {259, 42.5f, "Classic Rally", 127},
    };
    for (const auto& c : cases) {
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        // The key starts the move, then the offset is set by hand and Think runs with no time
        // passing, so the alpha is worked out for exactly this offset.
        host->OnKeyDown(c.key);
        scene->carouselOffset = c.offset;
        scene->Think(0.0f);
        ZQEntity2DGUIElement* name = Element(scene, KLVHG_SetName);
        EXPECT_EQ(Text(name), c.text) << c.key << " at " << c.offset;
        EXPECT_EQ(name->GetAlpha(), c.alpha) << c.key << " at " << c.offset;
        Key(27);
    }
}

// What each connection allows, and the slider read to the nearest count.
TEST_F(HostGameTest, TheSpectatorLimitFollowsTheConnection)
{
    // Connections 1 and 2 allow no spectators, 3 and 0 allow one, 4 allows four and 5 allows six.
    // The remembered count is brought into that range: with connection 5, 9 becomes 6 and -4
    // becomes 0, while 3 under a limit of four stays 3.
    const struct {
        int32_t connection;
        int32_t remembered;
        uint32_t max;
        uint32_t start;
    } cases[] = {
        {1, 3, 0, 0}, {2, 3, 0, 0}, {3, 3, 1, 1}, {4, 3, 4, 3}, {5, 9, 6, 6}, {5, -4, 6, 0}, {0, 2, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection);
        GameSettings::Get().internetConnection = c.connection;
        GameSettings::Get().numSpectators = c.remembered;
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->maxSpectators, c.max);
        EXPECT_EQ(scene->spectators, c.start);
        ZQEntity2DGUIElement* slider = Element(scene, KLVHG_SpectatorSlider);
        slider->SetFloatProperty(GuiProp_SliderValue, 1.0f);
        // The scene picks up the slider's new position during a frame, so the count must not be
        // read before this step.
        world.Step(*host);
        EXPECT_EQ(scene->spectators, c.max) << "the slider's end is the limit";
        // With a limit of zero there is no count to scale by, so the slider pushed to its end has
        // to come back to 0 and the text gives the reason instead of a number.
        if (c.max == 0) {
            EXPECT_EQ(Text(Element(scene, KLVHG_SpectatorTxt)), "Spectators are not\r\nsupported on modems");
            EXPECT_FLOAT_EQ(Slider(slider), 0.0f);
            world.Save(kTest, "modem");
        } else {
            EXPECT_EQ(Text(Element(scene, KLVHG_SpectatorTxt)),
                      "Max. Spectators: " + std::to_string(c.max) + "\r\n(Limited by Opponent Connection)");
        }
        Key(27);
    }
}

TEST_F(HostGameTest, TheSliderRoundsToTheNearestCount)
{
    // The count is position times limit, rounded to the nearest. With limit 6, 0.08 gives 0.48 and
    // so 0, and 0.09 gives 0.54 and so 1; 0.74 gives 4.44 and so 4, and 0.76 gives 4.56 and so 5.
    // With limit 4, 0.62 gives 2.48 and so 2, and 0.63 gives 2.52 and so 3.
    const struct {
        int32_t connection;
        float position;
        uint32_t spectators;
    } cases[] = {
        {5, 0.0f, 0},  {5, 0.08f, 0}, {5, 0.09f, 1}, {5, 0.5f, 3}, {5, 0.74f, 4}, {5, 0.76f, 5}, {5, 0.99f, 6},
        {4, 0.12f, 0}, {4, 0.13f, 1}, {4, 0.62f, 2}, {4, 0.63f, 3}, {3, 0.49f, 0}, {3, 0.51f, 1},
    };
    for (const auto& c : cases) {
        GameSettings::Get().internetConnection = c.connection;
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        ZQEntity2DGUIElement* slider = Element(scene, KLVHG_SpectatorSlider);
        slider->SetFloatProperty(GuiProp_SliderValue, c.position);
        world.Step(*host);
        EXPECT_EQ(scene->spectators, c.spectators) << c.position;
        // After rounding, the slider itself is moved to the count: 0.76 of 6 becomes 5/6. The
        // cases use connections 3 to 5 only, so the divisor is at least 1.
        EXPECT_FLOAT_EQ(Slider(slider), float(c.spectators) / float(scene->maxSpectators)) << "snapped to its count";
        Key(27);
    }
    // A count given to the box survives the slider's rounding.
    for (int32_t connection : {3, 4, 5}) {
        GameSettings::Get().internetConnection = connection;
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        // Each count becomes a slider fraction and is read back on the next frame, so 5 of 6 must
        // not return as 4. The loop goes one past the limit to show that SetSpectators holds the
        // count at the limit.
        for (uint32_t count = 0; count <= scene->maxSpectators + 1; ++count) {
            scene->SetSpectators(count);
            world.Step(*host);
            EXPECT_EQ(scene->spectators, std::min(count, scene->maxSpectators)) << connection << ": " << count;
        }
        Key(27);
    }
}

// OK keeps the choice for the next game; Enter only for this one; Cancel
// and Escape keep nothing.
TEST_F(HostGameTest, EnterKeepsTheChoiceForThisGameAndOKRemembersIt)
{
    const struct {
        const char* how;
        int32_t result;
        bool remembered;
    } cases[] = {{"OK", 1, true}, {"Enter", 1, false}, {"Cancel", 2, false}, {"Escape", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case expects exactly one close, so the count from the case before has to go.
        closed = {};
        GameSettings& settings = GameSettings::Get();
        // The settings are put back for each case because OK, which comes first, changes them.
        // Each starting value differs from the choice made below, so a remembered value cannot be
        // mistaken for an untouched one.
        settings.internetConnection = 5;
        settings.lastOnlineArenaId = kClassicDuel;
        settings.numSpectators = 1;
        settings.privateGame = 0;
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        Key(258);
        // Connection 5 allows six spectators, so the middle of the slider is the 3 expected below.
        Element(scene, KLVHG_SpectatorSlider)->SetFloatProperty(GuiProp_SliderValue, 0.5f);
        Click(Element(scene, KLVHG_PrivateBtn));
        EXPECT_EQ(Toggle(Element(scene, KLVHG_PrivateBtn)), 1);
        EXPECT_EQ(Toggle(Element(scene, KLVHG_PublicBtn)), 0) << "the pair acts as radio buttons";
        const std::string how = c.how;
        if (how == "OK")
            Click(Element(scene, KLVHG_OK));
        else if (how == "Cancel")
            Click(Element(scene, KLVHG_Cancel));
        else
            Key(how == "Enter" ? 13 : 27);
        // Whichever way the box is left, it reports once. OK and Enter both give result 1, so the
        // lobby cannot tell them apart; only the settings differ.
        ASSERT_EQ(closed.count, 1);
        EXPECT_EQ(closed.id, KLVEntityHostGameScene::kDialogId);
        EXPECT_EQ(closed.result, c.result);
        // The choice counts only for result 1, so what a cancelled box still holds is not checked.
        if (c.result == 1) {
            EXPECT_EQ(closed.boardsetId, kClassicRally);
            EXPECT_EQ(closed.spectators, 3u);
            EXPECT_EQ(closed.privateGame, 1);
        }
        EXPECT_EQ(settings.lastOnlineArenaId, c.remembered ? kClassicRally : kClassicDuel);
        EXPECT_EQ(settings.numSpectators, c.remembered ? 3 : 1);
        EXPECT_EQ(settings.privateGame, c.remembered ? 1 : 0);
        world.Step(*host);
    }
}

// The power-ups go through the advanced options over the lobby, and come
// back as the game's and the settings'.
TEST_F(HostGameTest, OptionsHandsThePowerUpsToTheAdvancedOptionsAndBack)
{
    // The settings keep the frequency in hundredths and the scene as a fraction: 50 becomes 0.5
    // here, and 1.5 is stored as 150 at the end.
    GameSettings::Get().enabledPowerups = 0x3FF;
    GameSettings::Get().powerupFreq = 50;
    KLVEntityHostGameScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->enabledPowerUps, 0x3FFu);
    EXPECT_FLOAT_EQ(scene->powerUpFrequency, 0.5f);
    Click(Element(scene, KLVHG_Options));
    ZQEntity2DScene* found = host->FindDialogScene(KLVEntityAdvancedOptionsScene::kCode);
    auto* options = dynamic_cast<KLVEntityAdvancedOptionsScene*>(found);
    ASSERT_NE(options, nullptr) << "the advanced options open over the lobby";
    // The options must be the top dialog, since the Enter pressed below is meant for them and not
    // for the host-game box underneath.
    EXPECT_EQ(host->GetTopDialog()->GetDialogId(), KLVEntityHostGameScene::kOptionsDialogId);
    EXPECT_EQ(options->CollectMask(), 0x3FFu);
    EXPECT_FLOAT_EQ(options->powerUpFrequency, 0.5f);
    world.Save(kTest, "options");
    // 0x15 sets bits 0, 2 and 4, a mask unlike the full one the box began with.
    options->SetEnabledPowerups(0x15);
    options->SetPowerupFrequency(1.5f);
    Key(13);
    EXPECT_EQ(scene->enabledPowerUps, 0x15u);
    EXPECT_FLOAT_EQ(scene->powerUpFrequency, 1.5f);
    // Confirming the options writes the settings at once, while the host-game box is still open,
    // so these two values do not wait for its OK.
    EXPECT_EQ(GameSettings::Get().enabledPowerups, 0x15);
    EXPECT_EQ(GameSettings::Get().powerupFreq, 150);
    EXPECT_TRUE(host->IsDialogOpen(dialog)) << "the host-game box stays open";
    EXPECT_EQ(closed.count, 0);
}

// The settings file is the user's: a frequency past the options' range is
// kept within it.
TEST_F(HostGameTest, ARememberedFrequencyStaysInRange)
{
    // 5000 would be a frequency of 50 and is held at 2, -30 is raised to 0, and 80 lies within the
    // range and passes through as 0.8.
    for (const auto& [stored, frequency] : {std::pair{5000, 2.0f}, std::pair{-30, 0.0f}, std::pair{80, 0.8f}}) {
        GameSettings::Get().powerupFreq = stored;
        KLVEntityHostGameScene* scene = Open();
        ASSERT_NE(scene, nullptr);
        EXPECT_FLOAT_EQ(scene->powerUpFrequency, frequency) << stored;
        Key(27);
    }
}

// Reopened for a game already hosted, the box shows that game's choice.
TEST_F(HostGameTest, ReopenedForAHostedGameItShowsThatGame)
{
    GameSettings::Get().internetConnection = 5;
    // Remembers a different arena from the hosted game's, so a box that read the settings instead
    // of the game would show Classic Duel and fail.
    GameSettings::Get().lastOnlineArenaId = kClassicDuel;
    KLVGameInstance hosted;
    hosted.boardsetId = kIceShelf;
    hosted.privateGame = 1;
    hosted.maxSpectators = 2;
    hosted.enabledPowerUps = 0x21;
    hosted.powerUpFrequency = 1.2f;
    KLVEntityHostGameScene* scene = Open(&hosted);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->boardsetId, kIceShelf);
    EXPECT_EQ(Shown(scene), kIceShelf);
    ASSERT_NE(scene->SelectedPack(), nullptr);
    EXPECT_EQ(scene->SelectedPack()->name, "Frontier");
    int32_t line = -1;
    Element(scene, KLVHG_PackList)->GetIntProperty(GuiProp_ListItemData, &line);
    // The list's item data is one higher than selectedPack, hence the subtraction. The list is
    // checked apart from the scene because its line has to be moved to the game's pack too.
    EXPECT_EQ(line - 1, scene->selectedPack) << "PackList shows the game's pack";
    EXPECT_EQ(Toggle(Element(scene, KLVHG_PrivateBtn)), 1);
    EXPECT_EQ(Toggle(Element(scene, KLVHG_PublicBtn)), 0);
    EXPECT_EQ(scene->spectators, 2u);
    EXPECT_EQ(scene->enabledPowerUps, 0x21u);
    EXPECT_FLOAT_EQ(scene->powerUpFrequency, 1.2f);
    EXPECT_EQ(Text(Element(scene, KLVHG_SetName)), "Ice Shelf");
    world.Save(kTest, "reopened");
    // Enter with nothing touched must hand back the hosted game's own values, so reopening the box
    // and confirming it does not alter the game.
    Key(13);
    EXPECT_EQ(closed.boardsetId, kIceShelf);
    EXPECT_EQ(closed.spectators, 2u);
    EXPECT_EQ(closed.privateGame, 1);
}

// Only an online set of a listed pack is selected; an unknown or offline
// id changes nothing.
TEST_F(HostGameTest, SelectBoardsetTakesOnlyOnlineSets)
{
    KLVEntityHostGameScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    // Each refused id must leave both the chosen id and the carousel where they were, not clear
    // them.
    for (int32_t id : {2, 50, 999, -1}) {
        scene->SelectBoardset(id);
        EXPECT_EQ(scene->boardsetId, kClassicDuel) << id;
        EXPECT_EQ(Shown(scene), kClassicDuel) << id;
    }
    // A valid id from another pack is accepted without any key press and takes the selected pack
    // along with it.
    scene->SelectBoardset(kSprintDuel);
    EXPECT_EQ(Shown(scene), kSprintDuel);
    EXPECT_EQ(scene->SelectedPack()->name, "Sprint");
}

// Without board sets nothing is listed or chosen, and nothing moves.
TEST_F(HostGameTest, WithoutBoardSetsNothingIsChosen)
{
    // The sets are removed before Open, because the box lists its packs from them as it is made.
    game.Registry().ClearBoardsets();
    KLVEntityHostGameScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->packs.empty());
    EXPECT_EQ(scene->SelectedPack(), nullptr);
    // All four arrow keys and the wheel are tried, since each of them would otherwise step through
    // an empty list.
    for (int32_t key : {256, 257, 258, 259})
        Key(key);
    host->OnMouseWheel(120);
    world.Step(*host);
    EXPECT_EQ(scene->carouselDirection, KLVEntityHostGameScene::kStill);
    EXPECT_EQ(Text(Element(scene, KLVHG_SetName)), "");
    Key(13);
    // The box can be confirmed with nothing chosen: the result is still 1 and only the arena id of
    // -1 tells. The lobby's side therefore has to check the id, which HostGameFromDialog does by
    // returning false.
    EXPECT_EQ(closed.result, 1);
    EXPECT_EQ(closed.boardsetId, -1);
}

// ---- The lobby's side -------------------------------------------------------

class HostedGameTest : public HostGameTest {
protected:
    // These values reach the tests through Box, which reads the settings as it makes the box, so
    // they are set before any box exists. Connection 4 allows four spectators, so 3 is kept, and a
    // frequency of 80 becomes 0.8.
    void SetUp() override
    {
        HostGameTest::SetUp();
        GameSettings::Get().internetConnection = 4;
        GameSettings::Get().lastOnlineArenaId = kSprintDuel;
        GameSettings::Get().numSpectators = 3;
        GameSettings::Get().privateGame = 1;
        GameSettings::Get().enabledPowerups = 0x0F;
        GameSettings::Get().powerupFreq = 80;
    }
    // Makes a box without showing it: HostGameFromDialog reads the choice straight from it, so no
    // host scene, frame or key is needed. The check is non-fatal because a fatal one cannot be
    // used in a function that returns a value; callers assert again.
    std::unique_ptr<ZQEntityDialogScene> Box()
    {
        auto box = CreateHostGameDialog(nullptr);
        EXPECT_NE(box, nullptr);
        return box;
    }

    // The room, and the lobby that hosts into it, which the box's choice is applied to.
    RoomWorld rooms;
};

TEST_F(HostedGameTest, OnTheRoomsOwnProgramTheChoiceBecomesAWaitingGameOfTheRoom)
{
    KLVPlayer* local = rooms.Seat("ANN", ZQLobbyCallback::kOwnClient);
    auto box = Box();
    ASSERT_NE(box, nullptr);
    // Only a rise in this counter is checked later, not by how much, so seating the player
    // beforehand does not matter.
    const uint32_t counter = rooms.room.gameListChanges;
    ASSERT_TRUE(HostGameFromDialog(rooms.lobby, *box));
    auto* hosted = dynamic_cast<KLVGameInstance*>(rooms.lobby.currentGame);
    ASSERT_NE(hosted, nullptr);
    ASSERT_EQ(rooms.room.games.size(), 1u);
    // The room's list owns the game while lobby.currentGame only points at it, so the pointer
    // stays good for as long as the room keeps the game.
    EXPECT_EQ(rooms.room.games.front().get(), hosted) << "the room holds the new game";
    EXPECT_NE(hosted->gameId, ZQLobbyGame::kNoId);
    EXPECT_EQ(hosted->state, ZQLobbyGame::kWaiting);
    EXPECT_EQ(hosted->hostPlayer, local);
    EXPECT_EQ(hosted->hostPlayerId, int32_t(local->id));
    EXPECT_EQ(hosted->opponentPlayer, nullptr);
    EXPECT_EQ(hosted->boardsetId, kSprintDuel);
    EXPECT_EQ(hosted->enabledPowerUps, 0x0Fu);
    EXPECT_FLOAT_EQ(hosted->powerUpFrequency, 0.8f);
    EXPECT_EQ(hosted->privateGame, 1);
    EXPECT_EQ(hosted->maxSpectators, 3);
    // The link runs both ways: the game names its host, and the player carries the game and the
    // hosting status bit.
    EXPECT_EQ(local->hostedGame, hosted);
    EXPECT_NE(local->status & ZQLobbyPlayer::kHosting, 0);
    EXPECT_GT(rooms.room.gameListChanges, counter);

    // Hosting again changes the same game.
    box.reset();
    auto again = Box();
    ASSERT_NE(again, nullptr);
    auto* scene = dynamic_cast<KLVEntityHostGameScene*>(again->GetScene());
    // Both choices differ from the first box's, so the checks below show that the waiting game was
    // really rewritten and not just found again.
    scene->SelectBoardset(kClassicRally);
    scene->SetPrivate(false);
    ASSERT_TRUE(HostGameFromDialog(rooms.lobby, *again));
    EXPECT_EQ(rooms.lobby.currentGame, hosted);
    EXPECT_EQ(rooms.room.games.size(), 1u);
    EXPECT_EQ(hosted->boardsetId, kClassicRally);
    EXPECT_EQ(hosted->privateGame, 0);

    // Once played, the match keeps its id and level: the next game is new.
    again.reset();
    // Set by hand in place of playing the match. A waiting game is changed in place; an ended one
    // must not be.
    hosted->state = ZQLobbyGame::kEnded;
    auto next = Box();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(HostGameFromDialog(rooms.lobby, *next));
    EXPECT_NE(rooms.lobby.currentGame, hosted);
    // The ended match stays in the room's list beside the new game, which also keeps the hosted
    // pointer usable below.
    ASSERT_EQ(rooms.room.games.size(), 2u);
    EXPECT_NE(rooms.lobby.currentGame->gameId, hosted->gameId);
    EXPECT_EQ(rooms.lobby.currentGame->state, ZQLobbyGame::kWaiting);
    EXPECT_EQ(hosted->state, ZQLobbyGame::kEnded) << "the played match stays as it ended";
}

TEST_F(HostedGameTest, OnAMembersProgramTheGameGoesToTheRoom)
{
    KLVPlayer* local = rooms.Seat("BEA", ZQLobbyCallback::kOwnClient);
    rooms.lobby.mode = ZQLobbyCallback::kClient;
    rooms.lobby.serverLink = 5;
    rooms.lobby.connected.insert(5);
    // Drops whatever was sent before this point, so the one GameInfo message counted below comes
    // from hosting.
    rooms.lobby.sent.clear();
    auto box = Box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(HostGameFromDialog(rooms.lobby, *box));
    const auto info = rooms.lobby.Of(LobbyMsg::GameInfo);
    ASSERT_EQ(info.size(), 1u);
    // The message goes to serverLink, the link to the room, and to no one else.
    EXPECT_EQ(info[0].client, 5);
    // The host, the id the room is yet to give, then the description.
    ZQBitReader reader(info[0].bytes.data(), int32_t(info[0].bytes.size()));
    uint32_t code = 0, hostId = 0, gameId = 0;
    // The three words must be read in this order, since the reader moves on with each call and
    // ReadGameInfo takes up where they end.
    ASSERT_TRUE(reader.ReadBits(&code, 32) && reader.ReadBits(&hostId, 32) && reader.ReadBits(&gameId, 32));
    EXPECT_EQ(hostId, local->id);
    EXPECT_EQ(int32_t(gameId), ZQLobbyGame::kNoId);
    KLVGameInstance told;
    told.ReadGameInfo(reader);
    EXPECT_EQ(told.boardsetId, kSprintDuel);
    EXPECT_EQ(told.maxSpectators, 3);
    EXPECT_EQ(told.privateGame, 1);
    EXPECT_EQ(told.enabledPowerUps, 0x0Fu);
    // Compared within 0.01, as the fraction may be rounded on its way through the message; the
    // other fields must arrive exactly.
    EXPECT_NEAR(told.powerUpFrequency, 0.8f, 0.01f);
    EXPECT_TRUE(rooms.room.games.empty()) << "the room's answer brings the game into its list";
    // Nobody answers here: the game the room never took is this test's.
    std::unique_ptr<ZQLobbyGame> unanswered(rooms.lobby.currentGame);
    // The unique_ptr above deletes the game at the end of the test, before the fixture's lobby
    // goes, so the lobby must not be left pointing at it.
    rooms.lobby.currentGame = nullptr;
    told.Cleanup();
}

TEST_F(HostedGameTest, NothingIsHostedWithoutAPlayerOrAnArena)
{
    {
        // The box itself holds a valid arena here, so the refusal can only come from the missing
        // player. The inner block destroys this box before the next one is made.
        auto box = Box();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(HostGameFromDialog(rooms.lobby, *box)) << "no local player";
    }
    rooms.Seat("ANN", ZQLobbyCallback::kOwnClient);
    auto box = Box();
    ASSERT_NE(box, nullptr);
    // Puts the box in the state it has when there are no board sets, now with a player seated, so
    // the arena is the only thing missing.
    dynamic_cast<KLVEntityHostGameScene*>(box->GetScene())->boardsetId = -1;
    EXPECT_FALSE(HostGameFromDialog(rooms.lobby, *box)) << "no arena";
    // A refusal must leave no trace: no current game, nothing in the room's list and no message
    // sent.
    EXPECT_EQ(rooms.lobby.currentGame, nullptr);
    EXPECT_TRUE(rooms.room.games.empty());
    EXPECT_TRUE(rooms.lobby.Of(LobbyMsg::GameInfo).empty());
}

// The room takes one game a host: a second one it refuses is not kept.
TEST_F(HostedGameTest, AGameTheRoomRefusesIsNotKept)
{
    KLVPlayer* local = rooms.Seat("ANN", ZQLobbyCallback::kOwnClient);
    // Lists a game for this player directly in the room, so that hosting through the box is the
    // second one for the same host.
    KLVGameInstance* listed = rooms.Host(local);
    auto box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(HostGameFromDialog(rooms.lobby, *box));
    // A game the room did not take has no owner there, so the lobby must not go on pointing at it.
    // The player's own link still leads to the first game.
    EXPECT_EQ(rooms.lobby.currentGame, nullptr);
    ASSERT_EQ(rooms.room.games.size(), 1u);
    EXPECT_EQ(rooms.room.games.front().get(), listed);
    EXPECT_EQ(local->hostedGame, listed);
}

} // namespace
