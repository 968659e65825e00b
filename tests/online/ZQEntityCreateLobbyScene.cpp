// The create-room dialog of the content pack: what Enter and OK store of a
// new and of an edited room, the name rules, Tab, the public check box and
// the four results.
#include "online/rooms/ZQEntityCreateLobbyScene.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "lobby/room/ZQLobby.h"
#include "online/RoomDialogWorld.h"

namespace {

const char* const kTest = "CreateRoomDialog";

class CreateRoom : public testing::Test {
protected:
    // GoogleTest runs this once before each test, and the table tests call it again for every row,
    // so it has to put back each thing that a row changes and a later row reads. isPublic is not
    // among them.
    void SetUp() override
    {
        ASSERT_GT(r.w.world.definitions, 0) << "the content pack is missing";
        // Outcome is reached through the class, not through r, so the result and the count of
        // closes would otherwise carry over from the row before.
        PlayerDialogWorld::Outcome() = {};
        room.name = "OLD ROOM";
        room.location = "Attic";
        room.notes = "Bring snacks";
    }

    // The dialog over the host with the test's room, new or to edit.
    void Open(bool editing)
    {
        scene = r.w.Open<ZQEntityCreateLobbyScene>("createlobbybox", 19);
        ASSERT_NE(scene, nullptr);
        // The find dialog's fixture asks for this same kind, so the check does not tell the two
        // dialogs apart.
        ASSERT_TRUE(scene->GetType()->IsA(ZQKindFindLobby));
        // The room and the mode are set only after the scene is open, so an edited room's texts
        // have to be loaded by the explicit ShowLobbyData below. A new room skips that call, and
        // its fields do not show the old values in room.
        scene->room = &room;
        scene->editing = editing;
        if (editing)
            scene->ShowLobbyData();
        r.w.Step();
    }
    std::string Field(const ScenePlacement* placement) const { return RoomDialogWorld::Text(placement); }
    // Empties the focused field and types the text.
    void Retype(const std::string& text)
    {
        // Sixteen backspaces are enough for the texts used here, the longest being the 12
        // characters of "Bring snacks". A longer text would keep its beginning.
        for (int i = 0; i < 16; ++i)
            r.w.Key(8);
        r.w.Type(text);
    }

    RoomDialogWorld r;
    ZQLobby room;
    ZQEntityCreateLobbyScene* scene = nullptr;
};

}  // namespace

TEST_F(CreateRoom, EnterTrimsAndKeepsAnEditedNameWhileOkStoresWhatWasTyped)
{
    // Enter and OK take different paths, so each mode is tried with both. The typed text has
    // spaces at its ends to show which path trims.
    const struct {
        bool editing, byEnter;
        const char *name, *location;
        int32_t result;
    } rows[] = {
        {false, true, "my room", "LYON", ZQEntityCreateLobbyScene::kCreated},
        {false, false, "  my room", "  LYON  ", ZQEntityCreateLobbyScene::kCreated},
        {true, true, "OLD ROOM", "LYON", ZQEntityCreateLobbyScene::kEdited},
        {true, false, "  MY ROOM", "  LYON  ", ZQEntityCreateLobbyScene::kEdited},
    };
    for (const auto& row : rows) {
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Open(row.editing));
        // A freshly opened dialog has its focus on the name; each Tab below moves on, to the
        // location and then the notes.
        Retype("  my room");
        r.w.Key(9);
        Retype("  LYON  ");
        r.w.Key(9);
        Retype(" Be kind ");
        if (row.byEnter)
            r.w.Key(13);
        else
            r.w.Click(scene->CreateType()->okButton);
        const std::string how = std::string(row.editing ? "edit " : "new ") + (row.byEnter ? "by Enter" : "by OK");
        EXPECT_EQ(PlayerDialogWorld::Outcome().result, row.result) << how;
        // Enter gives "MY ROOM" for a new room, but leaves the name of an edited one alone. OK
        // stores "  MY ROOM" in both modes: capitals, with the leading spaces kept.
        EXPECT_EQ(room.name, row.byEnter && !row.editing ? "MY ROOM" : row.byEnter ? "OLD ROOM" : "  MY ROOM") << how;
        EXPECT_EQ(room.location, row.location) << how;
        EXPECT_EQ(room.notes, row.byEnter ? "Be kind" : " Be kind ") << how;
        r.w.Step();
    }
}

TEST_F(CreateRoom, ANameTheRulesRefuseKeepsTheDialogOpenWithTheRulesMessage)
{
    // The length is judged after trimming: " q " is three characters as typed but one without its
    // spaces, below the minimum of 2. "2024" is long enough and fails for want of a letter.
    const struct {
        const char* name;
        const char* message;
    } rows[] = {
        {"", "Name cannot be blank."},
        {" q ", "Name must be at least 2 characters long."},
        {"2024", "Name must contain at least one alpha character."},
    };
    // One dialog serves all the rows, so closes is not reset between them and a refusal that
    // closed the dialog would also show in the rows after it.
    ASSERT_NO_FATAL_FAILURE(Open(false));
    for (const auto& row : rows) {
        Retype(row.name);
        r.w.Key(13);
        EXPECT_EQ(r.w.NoticeText(), row.message) << row.name;
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 0) << row.name;
        // This second Enter is for the notice: it has to go before the next Retype can reach the
        // name field.
        r.w.Key(13);
    }
    EXPECT_EQ(room.name, "OLD ROOM") << "nothing was stored";
    Retype("guest house");
    r.w.Key(13);
    EXPECT_EQ(room.name, "GUEST HOUSE") << "a room may be named guest";
}

TEST_F(CreateRoom, TabGoesRoundTheFieldsAndTheCheckBoxSetsThePublicFlag)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    EXPECT_EQ(Field(scene->CreateType()->lobbyName), "OLD ROOM");
    EXPECT_EQ(Field(scene->CreateType()->location), "Attic");
    EXPECT_EQ(Field(scene->CreateType()->lobbyNotes), "Bring snacks");
    // The third Tab has to wrap from the notes to the name, passing over the check box and the
    // buttons.
    for (int32_t expected : {2, 3, 1}) {
        r.w.Key(9);
        EXPECT_EQ(scene->focus, expected);
    }
    r.w.Click(scene->CreateType()->notesBox);
    EXPECT_EQ(scene->focus, ZQEntityCreateLobbyScene::kFocusNotes);
    r.w.Click(scene->CreateType()->masterCheck);
    EXPECT_TRUE(r.w.IsOpen(r.w.box)) << "the check box only toggles";
    EXPECT_EQ(r.w.box->GetFrame()->GetTitle(), "Edit Game Room");
    r.w.Save(kTest, "edit");
    // The flag is read from the room only after Enter, as the click on the check box leaves the
    // dialog open with nothing submitted yet.
    r.w.Key(13);
    EXPECT_EQ(room.isPublic, 1);
}

TEST_F(CreateRoom, EscapeAndCancelAnswerByMode)
{
    // The expected result follows the mode alone; both ways of cancelling must agree on it.
    const struct {
        bool editing;
        bool byEscape;
        int32_t result;
    } rows[] = {
        {false, true, ZQEntityCreateLobbyScene::kCreateCancelled},
        {false, false, ZQEntityCreateLobbyScene::kCreateCancelled},
        {true, true, ZQEntityCreateLobbyScene::kEditCancelled},
        {true, false, ZQEntityCreateLobbyScene::kEditCancelled},
    };
    for (const auto& row : rows) {
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Open(row.editing));
        // Gives the cancel something to drop. An edited room's field already holds "OLD ROOM", so
        // without typing the name check would pass even if the field were stored.
        r.w.Type("zz");
        if (row.byEscape)
            r.w.Key(27);
        else
            r.w.Click(scene->CreateType()->cancelButton);
        EXPECT_EQ(PlayerDialogWorld::Outcome().result, row.result) << row.editing << row.byEscape;
        EXPECT_EQ(room.name, "OLD ROOM") << "a cancel changes nothing";
        r.w.Step();
    }
}

TEST_F(CreateRoom, TheTitleSaysWhetherARoomIsMadeOrEdited)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    r.w.Type("Moon Base");
    r.w.Key(9);
    r.w.Type("Lyon, France");
    r.w.Step();
    EXPECT_EQ(r.w.box->GetFrame()->GetTitle(), "Create Game Room");
    r.w.Save(kTest, "create");
}
