/*
 * Checks how a scene reads and orders its elements, passes input and time to its dialogs, and runs
 * its tooltip and cursor. Probe elements and dialogs write their calls into one shared journal,
 * and a test compares it with the expected sequence after clearing it just before the step of
 * interest. The fixture registers the probe types, publishes a game object and builds scenes from
 * definition text. Dialogs are handed over to the scene, which keeps closed ones in a separate
 * list until a later Think, so raw pointers to them stay usable for a while after Close.
 */
#include <optional>
#include "engine/core/ZQSingleton.h"
#include "gui/scenes/ZQEntity2DScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/KLVGame.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "support/GuiTestWorld.h"

namespace {

using testing::ElementsAre;

// Shared by the probes of a test, so that the order of calls across different objects can be
// compared. SetUp empties it, since it would otherwise carry entries from one test into the next.
std::vector<std::string> journal;

// An element that logs its thinks and draws by name and reports a fixed
// text size (it serves as a tooltip label).
class ProbeType : public ZQEntity2DGUIElementType {
public:
    explicit ProbeType(ZQDefinitionText* definition) : ZQEntity2DGUIElementType(definition)
    {
        // Both keys are optional: without them the name stays empty and the size is 40 x 12.
        if (definition && definition->FindKey("name"))
            definition->ReadString(&name);
        int32_t size[2] = {40, 12};
        if (definition && definition->FindKey("size"))
            definition->ReadInts(size, 2);
        textW = size[0];
        textH = size[1];
    }
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override
    {
        // Only forced loads are logged, so ordinary loading while a scene is built leaves no
        // entries behind.
        if (force)
            journal.push_back("reload " + name);
        return ZQEntity2DGUIElementType::LoadResources(force);
    }
    std::string name;
    int32_t textW = 40;
    int32_t textH = 12;
};

class Probe : public ZQEntity2DGUIElement {
public:
    using ZQEntity2DGUIElement::ZQEntity2DGUIElement;
    // The cast holds because a Probe is made by ProbeType::CreateInstance, which passes itself as
    // the type.
    ProbeType* Own() const { return static_cast<ProbeType*>(type); }
    bool Think(float ms) override
    {
        journal.push_back("think " + Own()->name);
        return ZQEntity2DGUIElement::Think(ms);
    }
    // Logs without painting or calling the base, so draw tests look at the order in the journal
    // and not at pixels.
    bool Draw() override
    {
        journal.push_back("draw " + Own()->name);
        return true;
    }
    bool GetIntProperty(int32_t id, int32_t* out) const override
    {
        // Answers the text measures from the fixed size in the type, so a tooltip box around the
        // probe can be worked out without a font.
        if (id == GuiProp_TextWidth || id == GuiProp_TextHeight) {
            *out = id == GuiProp_TextWidth ? Own()->textW : Own()->textH;
            return true;
        }
        return ZQEntity2DGUIElement::GetIntProperty(id, out);
    }
    bool SetStringProperty(int32_t id, const std::string& value) override
    {
        // Text properties are kept here because the probe has to serve where a text element is
        // expected; other ids go on to the base.
        if (id == GuiProp_TextSet) {
            text = value;
            return true;
        }
        return ZQEntity2DGUIElement::SetStringProperty(id, value);
    }
    bool GetStringProperty(int32_t id, std::string* out) const override
    {
        if (id == GuiProp_TextGet) {
            *out = text;
            return true;
        }
        return ZQEntity2DGUIElement::GetStringProperty(id, out);
    }
    std::string text;
};

// Defined after Probe, because make_unique needs the complete class.
std::unique_ptr<ZQEntityBase> ProbeType::CreateInstance() { return std::make_unique<Probe>(this); }

class ProbePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override
    {
        return std::make_unique<ProbeType>(&definition);
    }
};

// A dialog that answers input as told, logs what reached it and can run an
// action while it thinks.
class ProbeDialog : public ZQEntityDialogBox {
public:
    // The answer is what the mouse and key handlers return: 0 lets the input go on to the next
    // dialog, 1 takes it.
    ProbeDialog(ZQEntityBaseType* dialogType, std::string dialogName, int32_t answer)
        : ZQEntityDialogBox(dialogType), name(std::move(dialogName)), inputAnswer(answer)
    {
    }
    int32_t OnMouseUp(const ZQPoint&, int32_t) override { return Note("up"); }
    int32_t OnKeyDown(int32_t) override { return Note("key"); }
    bool Think(float) override
    {
        // Logged before the action runs, so the entry stands ahead of whatever the action causes.
        // The action may close this very dialog, which therefore has to stay alive until Think
        // returns.
        journal.push_back("think " + name);
        if (onThink)
            onThink();
        return true;
    }
    int32_t Note(const std::string& what)
    {
        journal.push_back(what + " " + name);
        return inputAnswer;
    }
    std::string name;
    int32_t inputAnswer;
    std::function<void()> onThink;
};

// A message box of a fixed size, as the boxes of the dialogs package will be.
class SizedMessageBoxType : public ZQEntityMessageBoxType {
public:
    SizedMessageBoxType() : ZQEntityMessageBoxType(nullptr) {}
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // Answers for the message box and dialog box kinds itself and leaves other codes to the plain
    // element type.
    bool IsA(uint32_t code) const override
    {
        return code == ZQKindMessageBox || code == ZQKindDialogBox || ZQEntity2DGUIElementType::IsA(code);
    }
};

class SizedMessageBox : public ZQEntityMessageBox {
public:
    using ZQEntityMessageBox::ZQEntityMessageBox;
    void SetText(const std::string& value) override { text = value; }
    // The size is set here, so it is known only once the buttons are. The odd height of 121 lets
    // the centring test see how a half pixel is rounded.
    void SetButtons(uint32_t mask) override
    {
        buttons = mask;
        SetSize(300, 121);
    }
    std::string text;
    uint32_t buttons = 0;
};

std::unique_ptr<ZQEntityBase> SizedMessageBoxType::CreateInstance() { return std::make_unique<SizedMessageBox>(this); }

class SizedMessageBoxPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText&) const override
    {
        return std::make_unique<SizedMessageBoxType>();
    }
};

// The registration takes their addresses. As objects at namespace scope they outlive the world of
// every single test.
const ProbePrototype probePrototype;
const SizedMessageBoxPrototype messageBoxPrototype;

class SceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        world.entities.RegisterPrototype(&probePrototype, "Probe");
        world.entities.RegisterPrototype(&messageBoxPrototype, "SizedMessageBox");
        ASSERT_TRUE(world.Define("class SizedMessageBox\ntype messagebox\n"));
        // Makes the fixture's game reachable as the published ZQGame from here until TearDown
        // resets it.
        publishedGame.emplace(&game);
    }
    void TearDown() override
    {
        // The scene belongs to the test body and is destroyed by now, so the game must not keep
        // its address when it goes out of publication.
        game.currentScene = nullptr;
        publishedGame.reset();
    }
    // Defines the scene type "Test" from the given keys, creates a scene of it and makes it the
    // game's current one. The caller owns the scene; the game holds just a pointer.
    std::unique_ptr<ZQEntity2DScene> MakeScene(const std::string& body)
    {
        EXPECT_TRUE(world.Define("class 2DScene\ntype Test\n" + body));
        auto scene = world.Create<ZQEntity2DScene>("2DScene", "Test", ZQKindScene);
        EXPECT_TRUE(scene);
        game.currentScene = scene.get();
        return scene;
    }
    std::unique_ptr<ProbeDialog> Dialog(const std::string& name, int32_t answer)
    {
        return std::make_unique<ProbeDialog>(&dialogType, name, answer);
    }
    // Builds the three keys of one numbered element: a probe defined in place, its position,
    // always 10,20, and its priority. Numbers start at 1, and the body must announce enough of
    // them in NumGUIElements.
    static std::string Placement(int k, const std::string& name, int priority)
    {
        const std::string stem = "GUIElement" + std::to_string(k);
        return stem + "Ent @{\nclass Probe\nname " + name + "\n}\n" + stem + "Pos 10,20\n" + stem + "Priority " +
               std::to_string(priority) + "\n";
    }

    GuiTestWorld world;
    KLVGame game;
    // Optional, so that publishing can begin in SetUp and end in TearDown instead of following the
    // fixture's own lifetime.
    std::optional<ZQSingleton<ZQGame>> publishedGame;
    ZQEntity2DGUIElementType dialogType{nullptr};
};

TEST_F(SceneTest, NumberedPlacementsStopAtSixtyFour)
{
    std::string body = "NumGUIElements 70\n";
    for (int k = 1; k <= 70; ++k)
        body += Placement(k, "e" + std::to_string(k), 0);
    auto scene = MakeScene(body);
    EXPECT_EQ(scene->SceneType()->placements.size(), 64u);

    ASSERT_TRUE(world.Define("class 2DScene\ntype None\nNumGUIElements -3\n" + Placement(1, "x", 0)));
    // A negative count reads nothing, although a first element is defined in the text.
    EXPECT_TRUE(static_cast<ZQEntity2DSceneType*>(world.Type("2DScene", "None"))->placements.empty());
}

TEST_F(SceneTest, PrioritiesAreClampedAndDrawnInStableOrder)
{
    auto scene = MakeScene("NumGUIElements 5\n" + Placement(1, "over", 1200) + Placement(2, "low", -5) +
                           Placement(3, "firstTie", 100) + Placement(4, "secondTie", 100) +
                           Placement(5, "overlay", 500));
    const auto& placements = scene->SceneType()->placements;
    // 1200 is cut to 999, while -5 stays as it is: the upper limit does not imply a lower limit of
    // 0.
    EXPECT_EQ(placements.back()->priority, 999);
    EXPECT_EQ(placements.front()->priority, -5);
    ZQPoint at;
    placements.front()->element->GetPosition(&at);
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 20);
    journal.clear();
    scene->Draw();
    // Lower priorities draw first, so higher ones end up on top. The two elements at 100 keep the
    // order in which they were read.
    EXPECT_THAT(journal, ElementsAre("draw low", "draw firstTie", "draw secondTie", "draw overlay", "draw over"));
}

TEST_F(SceneTest, NamedPlacementsAreReadAfterTheNumberedOnes)
{
    ZQDefinitionText definition;
    // For a named element the position and priority keys carry "Ent" after the name,
    // BackBtnEntPos, whereas the numbered ones use GUIElement1Pos.
    const std::string text = "BackBtnEnt @{\nclass Probe\nname back\n}\nBackBtnEntPos 5,6\nBackBtnEntPriority 2000\n";
    ASSERT_TRUE(definition.LoadFromMemory(text.data(), text.size()));
    ScenePlacementList placements;
    ScenePlacement* back = ReadScenePlacement("BackBtn", definition, placements);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->priority, 999);
    EXPECT_EQ(back->position.x, 5);
    // A name without an entity key gives null and adds nothing to the list, which still holds one
    // entry below. The pointer returned for a found name refers to an entry of that list.
    EXPECT_EQ(ReadScenePlacement("Missing", definition, placements), nullptr);
    EXPECT_EQ(placements.size(), 1u);
}

TEST_F(SceneTest, ModalDialogTakesAllInputAndStopsTheElements)
{
    auto scene = MakeScene("NumGUIElements 1\n" + Placement(1, "button", 0));
    scene->ShowDialog(1, Dialog("old", 0), nullptr, nullptr, false);
    scene->ShowDialog(2, Dialog("modal", 0), nullptr, nullptr, true);
    journal.clear();
    // The modal dialog itself answers 0, yet the scene reports the click as taken, so nothing
    // behind the dialog can act on it.
    EXPECT_EQ(scene->OnMouseUp({1, 1}, 1), 1);
    scene->Think(16);
    // Neither the older dialog nor the button appears: a modal dialog holds back their thinking as
    // well as their input.
    EXPECT_THAT(journal, ElementsAre("up modal", "think modal"));
}

TEST_F(SceneTest, InputTakenByAnOlderDialogNeverReachesANewerOne)
{
    auto scene = MakeScene("");
    scene->ShowDialog(1, Dialog("old", 1), nullptr, nullptr, false);
    scene->ShowDialog(2, Dialog("new", 1), nullptr, nullptr, false);
    journal.clear();
    EXPECT_EQ(scene->OnKeyDown('a'), 1);
    // Both dialogs would take the key. The scene asks the older one first and stops at its answer
    // of 1.
    EXPECT_THAT(journal, ElementsAre("key old"));

    auto quiet = world.Create<ZQEntity2DScene>("2DScene", "Test", ZQKindScene);
    EXPECT_EQ(quiet->OnKeyDown('a'), 0);
}

// A callback that returns false vetoes the close.
bool refuseClose(ZQEntity2DScene*, ZQEntityDialogBox*) { return false; }

TEST_F(SceneTest, RefusedCloseKeepsTheDialogAndTheLastCloseClearsModal)
{
    auto scene = MakeScene("");
    ZQEntityDialogBox* stubborn = scene->ShowDialog(1, Dialog("stubborn", 0), refuseClose, nullptr, true);
    stubborn->Close(4);
    EXPECT_TRUE(scene->IsDialogOpen(stubborn));
    EXPECT_TRUE(scene->modal);
    // With the default callback in place the same call goes through. The modal flag falls only
    // now, as the last dialog leaves.
    stubborn->closeCallback = DefaultDialogClosedCallback;
    stubborn->Close(4);
    EXPECT_FALSE(scene->IsDialogOpen(stubborn));
    EXPECT_FALSE(scene->modal);
    // The closed dialog is parked here first, which keeps the pointer valid for the checks above;
    // the next Think empties the list.
    EXPECT_EQ(scene->closedDialogs.size(), 1u);
    scene->Think(16);
    EXPECT_TRUE(scene->closedDialogs.empty());
}

// Dialogs that close themselves or open another while the scene walks its
// list must neither break the walk nor be visited once closed.
TEST_F(SceneTest, DialogsMayCloseAndOpenDialogsDuringTheWalk)
{
    auto scene = MakeScene("");
    ZQEntityDialogBox* first = scene->ShowDialog(1, Dialog("first", 0), nullptr, nullptr, false);
    ZQEntityDialogBox* second = scene->ShowDialog(2, Dialog("second", 0), nullptr, nullptr, false);
    // The first dialog closes its neighbour, closes itself and opens a third one, all from inside
    // the scene's walk over the list.
    static_cast<ProbeDialog*>(first)->onThink = [&] {
        second->Close(0);
        first->Close(0);
        scene->ShowDialog(3, Dialog("third", 0), nullptr, nullptr, false);
    };
    journal.clear();
    scene->Think(16);
    // The second dialog was closed before its turn and is skipped. The third has to wait for the
    // next Think, although it was opened during this one.
    EXPECT_THAT(journal, ElementsAre("think first"));
    EXPECT_EQ(scene->GetOpenDialogCount(), 1u);
    journal.clear();
    scene->Think(16);
    EXPECT_THAT(journal, ElementsAre("think third"));
}

bool countingCallback(ZQEntity2DScene* target, ZQEntityDialogBox*)
{
    // The entry tells whether the callback was run with a scene or without one.
    journal.push_back(target ? "callback" : "callback without scene");
    return true;
}

TEST_F(SceneTest, CallbackSceneThatIsGoneIsNotCalled)
{
    auto scene = MakeScene("");
    ZQEntityDialogBox* dialog;
    {
        // The scene named for the callback lives only in this block, while the dialog belongs to
        // the outer scene and outlives it.
        auto other = world.Create<ZQEntity2DScene>("2DScene", "Test", ZQKindScene);
        dialog = scene->ShowDialog(1, Dialog("d", 0), countingCallback, other.get(), false);
        EXPECT_EQ(dialog->callbackScene, other.get());
    }
    // Destroying the other scene must clear the dialog's pointer to it; otherwise Close would hand
    // a dead scene to the callback.
    EXPECT_EQ(dialog->callbackScene, nullptr);
    dialog->Close(1);
    EXPECT_FALSE(scene->IsDialogOpen(dialog));
}

TEST_F(SceneTest, MessageBoxIsCentredAndModal)
{
    auto scene = MakeScene("MessageBoxEnt SizedMessageBox,messagebox\n");
    scene->ShowMessageBox("Quit?", 7, 9, nullptr, nullptr);
    auto* box = dynamic_cast<SizedMessageBox*>(scene->GetTopDialog());
    ASSERT_TRUE(box);
    // On the 640 x 480 screen (640 - 300) / 2 = 170 and (480 - 121) / 2 = 179.5, rounded down to
    // 179.
    EXPECT_EQ(box->x, 170);
    EXPECT_EQ(box->y, 179);
    EXPECT_EQ(box->text, "Quit?");
    EXPECT_EQ(box->buttons, 9u);
    EXPECT_EQ(box->dialogId, 7);
    EXPECT_TRUE(scene->modal);
    // Without an input box type nothing opens.
    scene->ShowInputBox("Name", "", 10, 8, nullptr, nullptr);
    EXPECT_EQ(scene->GetOpenDialogCount(), 1u);
}

struct TooltipCase {
    int32_t x, y;
    // The members are given in the order left, right, top, bottom.
    ZQRect box;
};

TEST_F(SceneTest, TooltipsStayOnScreen)
{
    auto scene = MakeScene("ToolTipTextEnt @{\nclass Probe\nname label\nsize 40,12\n}\n");
    const TooltipCase cases[] = {
        // The box, text and margin, ends at the screen's edge.
        {630, 470, {596, 640, 464, 480}},
        {-20, -5, {0, 44, 0, 16}},
        {100, 200, {100, 144, 200, 216}},
    };
    int owner = 0;
    for (const TooltipCase& c : cases) {
        // These addresses serve only to make each owner different, so that every call opens a new
        // tooltip. No element stands behind them, and nothing may read through the pointer.
        const ZQEntity2DGUIElement* element = reinterpret_cast<const ZQEntity2DGUIElement*>(&cases[owner++]);
        TooltipState* state = scene->ShowTooltip(element, c.x, c.y, "tip");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->rect, c.box) << c.x << "," << c.y;
    }
}

TEST_F(SceneTest, TooltipAppearsAfterHoverFadesInAndGoesAfterLeaving)
{
    ASSERT_TRUE(world.Define("class 2DGUIElement\ntype Hot\ntooltip Press\n"));
    auto scene = MakeScene("ToolTipTextEnt @{\nclass Probe\nname label\n}\nNumGUIElements 1\n"
                           "GUIElement1Ent 2DGUIElement,Hot\nGUIElement1Pos 10,20\n");
    ZQEntity2DGUIElement* hot = scene->SceneType()->placements[0]->element.get();
    hot->SetSize(30, 40);
    MousePosition = {10, 30}; // on the left edge: not inside
    // 40 steps of 20 ms are 800 ms, long past the delay of 500, so it is the position on the edge
    // that keeps the tooltip away.
    for (int i = 0; i < 40; ++i)
        scene->Think(20);
    EXPECT_FALSE(scene->tooltip);
    MousePosition = {20, 30};
    for (int i = 0; i < 25; ++i)
        scene->Think(20);
    EXPECT_FALSE(scene->tooltip); // 500 ms is not more than 500
    scene->Think(20);
    ASSERT_TRUE(scene->tooltip);
    // The box opens 12 pixels to the right of the pointer and 24 below it: 20 + 12 = 32 and 30 +
    // 24 = 54.
    EXPECT_EQ(scene->tooltip->rect.left, 32);
    EXPECT_EQ(scene->tooltip->rect.top, 54);
    // 400 ms are enough to finish fading in, and alpha must stop at 255.
    for (int i = 0; i < 20; ++i)
        scene->Think(20);
    EXPECT_FLOAT_EQ(scene->tooltip->alpha, 255.0f);
    MousePosition = {300, 300};
    // The last refresh left 285 ms: 50 ms at full alpha, then the fade.
    for (int i = 0; i < 14; ++i)
        scene->Think(20);
    // 14 steps use up 280 of the 285 ms. The tooltip still exists with 5 ms left, and the step
    // after that removes it.
    ASSERT_TRUE(scene->tooltip);
    EXPECT_LT(scene->tooltip->alpha, 255.0f);
    scene->Think(20);
    EXPECT_FALSE(scene->tooltip);
}

TEST_F(SceneTest, IdleCursorHidesAfterItsTimeOut)
{
    auto scene = MakeScene("CursorEnt @{\nclass Probe\nname cursor\n}\nCursorMoveTimeOut 3000\n");
    MousePosition = {50, 50};
    scene->Think(20);
    // 150 steps of 20 ms make exactly 3000, which does not exceed the time-out, so the cursor is
    // still drawn. The next step brings 3020 and hides it.
    for (int i = 0; i < 150; ++i)
        scene->Think(20);
    journal.clear();
    scene->Draw();
    EXPECT_THAT(journal, ElementsAre("draw cursor"));
    scene->Think(20);
    journal.clear();
    scene->Draw();
    EXPECT_TRUE(journal.empty());
    // A move of one pixel is enough to show the cursor again, and it takes effect in the same
    // Think.
    MousePosition = {51, 50};
    scene->Think(20);
    journal.clear();
    scene->Draw();
    EXPECT_THAT(journal, ElementsAre("draw cursor"));
}

// A display change reloads every type with force. The elements a live scene
// holds (perhaps the one whose click caused the change) must stay.
TEST_F(SceneTest, ForcedReloadKeepsTheElementsInPlace)
{
    auto scene = MakeScene("NumGUIElements 1\n" + Placement(1, "kept", 0) + "CursorEnt @{\nclass Probe\nname cur\n}\n");
    ZQEntity2DGUIElement* before = scene->SceneType()->placements[0]->element.get();
    journal.clear();
    world.entities.LoadTypeResources(true, 0);
    EXPECT_EQ(scene->SceneType()->placements[0]->element.get(), before);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "reload kept"), 2); // by the manager and by the scene
}

TEST_F(SceneTest, HostedSceneDrawsNothingItself)
{
    auto scene = MakeScene("NumGUIElements 1\n" + Placement(1, "inner", 0));
    // Any pointer that is not null marks the scene as hosted. This one does not refer to a dialog
    // scene, so it is taken out again before the scene is destroyed.
    scene->hostDialog = reinterpret_cast<ZQEntityDialogScene*>(&dialogType);
    journal.clear();
    scene->Draw();
    EXPECT_TRUE(journal.empty());
    scene->hostDialog = nullptr;
}

TEST_F(SceneTest, EditingAPlacementThatIsNoTextField)
{
    auto scene = MakeScene("NumGUIElements 1\n" + Placement(1, "plain", 0));
    const ScenePlacement* placement = scene->SceneType()->placements[0].get();
    std::string text;
    for (int key : std::vector<int>{'a', 'b', 'c', 8, 'd', 1, 'e'})
        EditPlacementText(placement, key, &text, 3);
    // "abc" loses its 'c' to the backspace and 'd' fills the third place. Code 1 and 'e' then come
    // with the text already at its limit of 3 and change nothing.
    EXPECT_EQ(text, "abd");
    EXPECT_TRUE(scene->HasElement(placement));
    // A scene without a certain element passes null here, so both helpers must answer false
    // instead of reading through it.
    EXPECT_FALSE(scene->HasElement(nullptr));
    EXPECT_FALSE(ClickPlacement(nullptr, {0, 0}));
}

} // namespace
