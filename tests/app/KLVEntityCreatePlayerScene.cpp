// The create-player dialog of the content pack: typing and its filters, the
// name and password checks, editing and an administrator's edit, the logo
// and paddle choosers, logo deletion and the four results.
#include "app/scenes/select/KLVEntityCreatePlayerScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpWriter.h"
#include "app/KLVPlayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQProtectedText.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "support/PlayerDialogWorld.h"

namespace {

const char* const kTest = "CreatePlayerDialog";

// The tests act as the opener of the dialog: they own the record in player, and the scene borrows
// it while the dialog is open. The dialog reports its result to Outcome(). The scene belongs to
// the dialog, so the pointer kept here must not be used once a frame has passed after closing.
class CreatePlayer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(w.world.definitions, 0) << "the content pack is missing";
        // The outcome is reached through a static call and outlives a test, so it is cleared here,
        // and again in the tests that open the dialog more than once.
        PlayerDialogWorld::Outcome() = {};
    }

    // The dialog over the host with the test's record, in the mode asked.
    void Open(bool editing = false, bool admin = false)
    {
        scene = w.Open<KLVEntityCreatePlayerScene>("createplayerbox", 1);
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->GetType()->IsA(ZQKindCreatePlayer));
        // The record and both modes have to be set before ShowPlayerData, which fills the fields
        // and the choosers from them. A new player has nothing to show, so that call is made for
        // an edit only.
        scene->player = &player;
        scene->editing = editing;
        scene->adminEdit = admin;
        if (editing)
            scene->ShowPlayerData();
        w.Step();
    }

    // The text is read back from the widget and not from the scene, so it is what the player would
    // see after the filters.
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
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns nothing.
        EXPECT_TRUE(w.game.AddLogo(&large, &small, true, &id));
        return id;
    }

    // Reading the password back takes the key from the same default path as storing it. A match
    // therefore shows that the record can be opened again later with nothing but the key file.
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
    // The logo is added before the dialog opens so that there is one to offer. The pack brings no
    // custom logos of its own.
    AddCustomLogo(ZQColour::FromRGBA(230, 150, 40));
    ASSERT_NO_FATAL_FAILURE(Open());
    w.Type("zoe");
    // Key 9 is Tab, which moves the focus from the name to the password and then to its
    // confirmation.
    w.Key(9);
    w.Type("secret");
    w.Key(9);
    w.Type("secret");
    w.Step();
    w.Save(kTest, "create");
    EXPECT_EQ(Field(Parts().playerName), "zoe");
    EXPECT_GE(scene->paddles.size(), 4u) << "the default paddle and the pack's others";
}

TEST_F(CreatePlayer, TheNameAndPasswordKeepToTheirCharactersAndLimits)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    w.Type("zo!e-");
    EXPECT_EQ(Field(Parts().playerName), "zoe") << "'!' and '-' are no name characters";
    // Three characters are in the field already and sixteen letters follow, so the limit of 14 is
    // reached whichever of the three characters before the letters are taken.
    w.Type("_. abcdefghijklmnop");
    EXPECT_EQ(Field(Parts().playerName).size(), 14u) << "the game's limit";
    // As a signed char the byte E9 is -23, so the filter has to cope with a negative key code. The
    // name is full at this point; the confirm field below gets the same byte with room to spare.
    w.Key(int32_t(int8_t('\xE9')));
    EXPECT_EQ(Field(Parts().playerName).size(), 14u);
    w.Key(9);
    w.Type("p-w!1");
    EXPECT_EQ(Field(Parts().password), "pw1");
    w.Key(9);
    w.Type("c\xE9");
    EXPECT_EQ(Field(Parts().confirm), "c") << "a character above 127 is refused";
    w.Key(9);
    w.Type("likes -!? a lot");
    EXPECT_EQ(Field(Parts().playerNotes), "likes -!? a lot") << "notes take any character";
    // The 15 characters already there and these 100 would make 115, so the notes are cut off at
    // their limit.
    w.Type(std::string(100, 'n'));
    EXPECT_EQ(Field(Parts().playerNotes).size(), ZQEntityCreatePlayerScene::kMaxNotes);
    w.Key(9);
    EXPECT_EQ(scene->focus, ZQEntityCreatePlayerScene::kFocusName) << "Tab goes round";
    // Key 8 is Backspace. It has to work in a full field, where a letter would be refused: 14
    // characters become 13.
    w.Key(8);
    EXPECT_EQ(Field(Parts().playerName).size(), 13u) << "control keys pass the filter";
}

TEST_F(CreatePlayer, RefusedNamesAndPasswordsKeepTheDialogOpenWithTheirMessage)
{
    // The rows also show how the checks are made. " q " is three characters but counts as one, so
    // the length is taken without the outer spaces. "myguest7" fails because guest is refused
    // anywhere in the name. The two empty passwords match each other, so their row can only fail
    // for being empty.
    const struct {
        const char* name;
        const char* password;
        const char* confirm;
        const char* message;
    } rows[] = {
        {" q ", "pw", "pw", "Name must be at least 2 characters long."},
        {"42", "pw", "pw", "Name must contain at least one alpha character."},
        {"myguest7", "pw", "pw", "The name guest is reserved."},
        {"", "pw", "pw", "Name cannot be blank."},
        {"abcdefghijklmno", "pw", "pw", "Name cannot be more than 14 characters long."},
        {"zoe", "", "", "Password cannot be empty. Please enter a new password."},
        {"zoe", "pw1", "pw2", "Passwords don't match. Please re-enter your password."},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const auto& row : rows) {
        // Set as typed text would be; a 15-letter name cannot be typed.
        Parts().playerName->element->SetStringProperty(GuiProp_TextSet, row.name);
        Parts().password->element->SetStringProperty(GuiProp_TextSet, row.password);
        Parts().confirm->element->SetStringProperty(GuiProp_TextSet, row.confirm);
        // OK runs the checks on what the fields hold. A refusal puts a notice over the dialog and
        // leaves the fields as they are, so the player can correct them.
        w.Click(Parts().okButton);
        EXPECT_EQ(w.NoticeText(), row.message) << row.name;
        EXPECT_TRUE(w.IsOpen(w.box)) << row.name;
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 0) << row.name;
        EXPECT_EQ(Field(Parts().password), row.password) << "what was typed stays";
        // Enter goes to the notice, not to the dialog below it. It has to be closed here, or the
        // next round's click on OK would not reach the button.
        w.Key(13);
        EXPECT_EQ(w.Notice(), nullptr);
    }
    EXPECT_EQ(player.name, "") << "a refused record is left alone";
    w.Save(kTest, "refused");
}

TEST_F(CreatePlayer, AcceptingStoresTheNameUpperCaseThePasswordProtectedAndTheChoices)
{
    // It is the only logo on offer, so it is the chosen one without a click on the chooser.
    const ZQGuid logo = AddCustomLogo(ZQColour::FromRGBA(230, 150, 40));
    ASSERT_NO_FATAL_FAILURE(Open());
    w.Type("zoe");
    w.Key(9);
    w.Type("pw1");
    w.Key(9);
    w.Type("pw1");
    w.Key(9);
    // The outer spaces are there to be trimmed: the record gets "plays often".
    w.Type("  plays often  ");
    w.Click(Parts().rightPaddleButton);
    // The reference is copied before Enter, because the scene goes with the dialog once the record
    // is accepted.
    const ZQEntityTypeRef paddle = scene->paddles[1]->ref;
    w.Key(13);
    EXPECT_EQ(PlayerDialogWorld::Outcome().result, ZQEntityCreatePlayerScene::kCreated);
    EXPECT_EQ(player.name, "ZOE");
    EXPECT_EQ(player.notes, "plays often");
    EXPECT_EQ(PlainPassword(), "pw1");
    // The stored form is searched for the typed text, which would show up here if the password
    // were kept as it was entered.
    EXPECT_EQ(player.StoredPassword().find("pw1"), std::string::npos) << "never in clear";
    EXPECT_EQ(player.logoId, logo);
    EXPECT_TRUE(player.paddleRef.Equals(paddle));
    EXPECT_EQ(w.Notice(), nullptr);
}

TEST_F(CreatePlayer, TheFourResults)
{
    // The result depends on the mode and on accepting or cancelling, not on how that was done:
    // Escape and the Cancel button give the same value.
    const struct {
        bool editing;
        bool viaKey;
        bool accept;
        int32_t result;
    } rows[] = {
        {false, false, true, ZQEntityCreatePlayerScene::kCreated},
        {false, false, false, ZQEntityCreatePlayerScene::kCreateCancelled},
        {false, true, false, ZQEntityCreatePlayerScene::kCreateCancelled},
        {true, false, true, ZQEntityCreatePlayerScene::kEdited},
        {true, false, false, ZQEntityCreatePlayerScene::kEditCancelled},
    };
    // The edit rows need a record that passes the checks. The create row before them stores the
    // same name, since "ann" becomes "ANN".
    SetPassword("pw");
    player.name = "ANN";
    for (const auto& row : rows) {
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Open(row.editing));
        // A dialog for a new player opens empty and has to be filled, while an edit already shows
        // the name and password of the record.
        if (!row.editing) {
            w.Type("ann");
            Parts().password->element->SetStringProperty(GuiProp_TextSet, "pw");
            Parts().confirm->element->SetStringProperty(GuiProp_TextSet, "pw");
        }
        if (row.viaKey) {
            // The key goes straight to the host, without the frame that would remove the closed
            // scene, so the scene can still be looked at.
            w.host->OnKeyDown(row.accept ? 13 : 27);
            // Until the next frame the closed scene lives on, without the record.
            EXPECT_EQ(scene->player, nullptr) << "the opener owns the record from here";
            // This frame removes the closed scene. The pointer must not be used again until Open
            // sets a new one.
            w.Step();
        } else {
            w.Click(row.accept ? Parts().okButton : Parts().cancelButton);
        }
        EXPECT_EQ(PlayerDialogWorld::Outcome().result, row.result) << row.editing << row.accept;
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 1);
    }
}

TEST_F(CreatePlayer, EditingShowsTheRecordAndTheNameCannotChange)
{
    player.name = "ANN";
    player.notes = "left-handed";
    SetPassword("pw");
    ASSERT_NO_FATAL_FAILURE(Open(true));
    EXPECT_EQ(Field(Parts().playerName), "ANN");
    EXPECT_EQ(Field(Parts().password), "pw");
    EXPECT_EQ(Field(Parts().confirm), "pw");
    EXPECT_EQ(Field(Parts().playerNotes), "left-handed");
    // The focus starts on the name, so the key goes there. In an edit it brings up the notice
    // instead of changing the field.
    w.Key('x');
    EXPECT_EQ(w.NoticeText(), "You cannot edit your login name.");
    EXPECT_EQ(Field(Parts().playerName), "ANN");
    w.Save(kTest, "edit-name");
    w.Key(13);
    // Three Tabs lead from the name over the password and its confirmation to the notes.
    w.Key(9);
    w.Key(9);
    w.Key(9);
    // The character goes to the end of the notes that are there, which gives "left-handed!".
    w.Type("!");
    // The name follows the notes, so this Tab goes round to it. Arriving there in an edit is
    // enough to bring up the notice, without any typing.
    w.Key(9);
    EXPECT_EQ(w.NoticeText(), "You cannot edit your login name.") << "Tab from the notes to the name";
    w.Key(13);
    w.Click(Parts().okButton);
    EXPECT_EQ(PlayerDialogWorld::Outcome().result, ZQEntityCreatePlayerScene::kEdited);
    EXPECT_EQ(player.name, "ANN");
    EXPECT_EQ(player.notes, "left-handed!");
}

TEST_F(CreatePlayer, ANoticeShownAsTheEditClosesNamesNoCallbackScene)
{
    player.name = "ANN";
    SetPassword("pw");
    // Both keys close the dialog while the focus is on the name, so the same key press also brings
    // up the notice about the name.
    for (const int32_t key : {13, 27}) {
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Open(true));
        w.Key(key);
        EXPECT_EQ(PlayerDialogWorld::Outcome().result,
                  key == 13 ? ZQEntityCreatePlayerScene::kEdited : ZQEntityCreatePlayerScene::kEditCancelled);
        ZQEntityMessageBox* notice = w.Notice();
        ASSERT_NE(notice, nullptr) << key;
        EXPECT_EQ(notice->text, "You cannot edit your login name.");
        // The notice outlives the scene that showed it. A callback scene would be a pointer to an
        // object that is gone by the time the notice closes.
        EXPECT_EQ(notice->callbackScene, nullptr);
        // The closed dialog and its scene go with the next frame; the notice
        // stays over the opener and closes on its own.
        w.Step();
        w.Key(13);
        // Both are gone: the edit with the frame before, the notice with Enter. Closing the notice
        // must not report a second result, so the count of closes stays at 1.
        EXPECT_EQ(w.host->GetOpenDialogCount(), 0u);
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 1);
    }
}

TEST_F(CreatePlayer, AnAdministratorsEditLeavesThePasswordAndOffersTheBuiltInLogos)
{
    player.name = "ANN";
    SetPassword("pw");
    AddCustomLogo(ZQColour::FromRGBA(40, 160, 230));
    ASSERT_NO_FATAL_FAILURE(Open(true, true));
    EXPECT_EQ(scene->LogoCount(), 3) << "one custom logo and the two built-in ones";
    // The click is on the box around the field and has to bring the focus to the password, or the
    // key would go to the name and its own notice.
    w.Click(Parts().passwordBox);
    w.Key('z');
    EXPECT_EQ(w.NoticeText(), "Admins cannot edit passwords.");
    w.Key(13);
    w.Click(Parts().confirmBox);
    // Backspace is a control key and passes the character filter, so an administrator's edit has
    // to stop it separately.
    w.Key(8);
    EXPECT_EQ(w.NoticeText(), "Admins cannot edit passwords.");
    w.Key(13);
    // Empty and mismatched password fields are not an administrator's concern.
    Parts().password->element->SetStringProperty(GuiProp_TextSet, "");
    w.Click(Parts().okButton);
    EXPECT_EQ(PlayerDialogWorld::Outcome().result, ZQEntityCreatePlayerScene::kEdited);
    // The field was emptied before OK, so the old password shows that an administrator's edit does
    // not write the field back to the record.
    EXPECT_EQ(PlainPassword(), "pw");
}

TEST_F(CreatePlayer, TheChoosersWrapAndWithoutAnOfferedLogoThePlayerKeepsItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(scene->LogoCount(), 0) << "the pack has no custom logos";
    // With no logo on offer there is nothing to wrap around, so both buttons must leave the index
    // at 0.
    w.Click(Parts().upButton);
    w.Click(Parts().downButton);
    EXPECT_EQ(scene->logoIndex, 0);
    const int32_t paddles = int32_t(scene->paddles.size());
    ASSERT_GE(paddles, 2);
    // One step to the left of the first paddle is the last one, and one step to the right of that
    // is the first again.
    w.Click(Parts().leftPaddleButton);
    EXPECT_EQ(scene->paddleIndex, paddles - 1);
    w.Click(Parts().rightPaddleButton);
    EXPECT_EQ(scene->paddleIndex, 0);
    w.Type("zoe");
    Parts().password->element->SetStringProperty(GuiProp_TextSet, "pw");
    Parts().confirm->element->SetStringProperty(GuiProp_TextSet, "pw");
    w.Key(13);
    // The record has been stored without a choice of logo and keeps the one a new player starts
    // with. A zero id would name no logo at all.
    EXPECT_EQ(player.logoId, kNewPlayerLogoId) << "not the zero id";

    const ZQGuid first = AddCustomLogo(ZQColour::FromRGBA(230, 60, 60));
    const ZQGuid second = AddCustomLogo(ZQColour::FromRGBA(60, 230, 60));
    const ZQGuid third = AddCustomLogo(ZQColour::FromRGBA(60, 60, 230));
    ASSERT_NO_FATAL_FAILURE(Open());
    // Up goes to the logo before and down to the one after, both round the ends: from 0 the index
    // goes to 2, 1, 2 and back to 0. The id is checked as well, because that is what ends up in
    // the record.
    const struct {
        ScenePlacement* button;
        int32_t index;
        ZQGuid logo;
    } steps[] = {{Parts().upButton, 2, third}, {Parts().upButton, 1, second}, {Parts().downButton, 2, third},
                 {Parts().downButton, 0, first}};
    for (const auto& step : steps) {
        w.Click(step.button);
        EXPECT_EQ(scene->logoIndex, step.index);
        EXPECT_EQ(scene->chosenLogo, step.logo);
    }
}

TEST_F(CreatePlayer, EditingStartsTheChoosersAtThePlayersLogoAndPaddle)
{
    AddCustomLogo(ZQColour::FromRGBA(230, 60, 60));
    // It is the second of the two custom logos, so the chooser has to start at index 1 and not at
    // its default of 0.
    const ZQGuid mine = AddCustomLogo(ZQColour::FromRGBA(60, 230, 60));
    player.name = "ANN";
    player.logoId = mine;
    player.paddleRef = {"KLVSpritePaddle", "gildedpaddle"};
    SetPassword("pw");
    ASSERT_NO_FATAL_FAILURE(Open(true));
    EXPECT_EQ(scene->logoIndex, 1);
    ASSERT_NE(scene->CurrentPaddle(), nullptr);
    EXPECT_EQ(scene->CurrentPaddle()->ref.typeName, "gildedpaddle");
    w.Save(kTest, "edit");

    // A record naming the default paddle by its base class finds it by name.
    player.paddleRef = {"KLVPaddleBase", "defaultpaddle"};
    // Calling it again reads the changed record into the open dialog, so the paddle chooser moves
    // without a new dialog.
    scene->ShowPlayerData();
    EXPECT_EQ(scene->CurrentPaddle()->ref.typeName, "defaultpaddle");
}

TEST_F(CreatePlayer, DeletingALogoAsksAboutTheOfferedOneAndRemovesExactlyIt)
{
    const ZQGuid keep = AddCustomLogo(ZQColour::FromRGBA(230, 60, 60));
    const ZQGuid gone = AddCustomLogo(ZQColour::FromRGBA(60, 230, 60));
    // Both logos are written to the user's file first. The reload below then shows that the
    // deletion reached the file, and not that the logo was never in it.
    ASSERT_TRUE(w.game.SaveLogos());
    // In an administrator's edit the built-in logos come first among those
    // offered.
    ASSERT_NO_FATAL_FAILURE(Open(true, true));
    // The built-in logos are at 0 and 1, the kept one at 2 and the one to delete at 3.
    ASSERT_EQ(scene->LogoCount(), 4);
    const size_t listed = w.game.Logos().entries.size();
    // The index is still 0, a built-in logo, so the click brings up a refusal and no question.
    w.Click(Parts().deleteButton);
    EXPECT_EQ(w.NoticeText(), "You cannot delete any of the default logos.");
    w.Key(13);
    EXPECT_EQ(w.game.Logos().entries.size(), listed);

    // The index is set directly in place of three clicks. The deletion has to take the logo at
    // this index and leave its neighbour at 2.
    scene->logoIndex = 3;
    w.Click(Parts().deleteButton);
    ASSERT_NE(w.Notice(), nullptr);
    EXPECT_EQ(w.Notice()->GetDialogId(), KLVEntityCreatePlayerScene::kDeleteLogoId);
    EXPECT_EQ(w.NoticeText(), "Are you sure you want to delete this logo?\r\n\r\nWarning: Any other player using this "
                              "logo will appear as 'No Image'.");
    w.Save(kTest, "delete-question");
    w.Key('N');
    EXPECT_NE(w.game.FindLogo(gone), nullptr) << "No keeps it";
    // The answer No has closed the question, so the button has to ask again before Yes can count.
    w.Click(Parts().deleteButton);
    w.Key('Y');
    EXPECT_EQ(w.game.FindLogo(gone), nullptr);
    EXPECT_NE(w.game.FindLogo(keep), nullptr);
    EXPECT_NE(w.game.FindLogo(kNewPlayerLogoId), nullptr);
    EXPECT_NE(w.game.FindLogo(kSecondBuiltInLogoId), nullptr);
    // Three logos are left, so index 3 is past the end and comes back to 2, the kept one.
    EXPECT_EQ(scene->logoIndex, 2);

    // The user's logo file follows: the next start finds only the kept one.
    KLVGame reloaded;
    // The second game borrows the world's screen and stands for the next start: what FindLogo
    // returns from it has come through LoadLogos.
    reloaded.screen = &w.world.screen;
    reloaded.LoadLogos();
    EXPECT_NE(reloaded.FindLogo(keep), nullptr);
    EXPECT_EQ(reloaded.FindLogo(gone), nullptr);
    reloaded.Logos().Clear();

    // Deleting the last custom logo removes the file itself.
    scene->logoIndex = 2;
    w.Click(Parts().deleteButton);
    w.Key('Y');
    EXPECT_EQ(w.game.FindLogo(keep), nullptr);
    EXPECT_FALSE(w.home.Folder().Exists("data/Moravest/Kolvane/Logos/Custom.sig"));
}

TEST_F(CreatePlayer, AnUnsavedCustomLogoIsNotDeleted)
{
    const ZQGuid logo = AddCustomLogo(ZQColour::FromRGBA(230, 60, 60));
    // The logo is a custom one and differs from those that can be deleted only in this flag. The
    // dialog refuses it with the same message as a built-in one.
    w.game.FindLogo(logo)->saved = 0;
    ASSERT_NO_FATAL_FAILURE(Open());
    w.Click(Parts().deleteButton);
    EXPECT_EQ(w.NoticeText(), "You cannot delete any of the default logos.");
}

TEST_F(CreatePlayer, AnImportedLogoIsChosenAndSavedOnceTheImportCloses)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    w.Click(Parts().importButton);
    // The import dialog lies over this one and takes the input, so it has to be the top dialog
    // before its buttons can be clicked.
    auto* top = dynamic_cast<ZQEntityDialogScene*>(w.host->GetTopDialog());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetDialogId(), KLVEntityCreatePlayerScene::kImportDialogId);
    auto* import = dynamic_cast<KLVEntityImportLogoScene*>(top->GetScene());
    ASSERT_NE(import, nullptr);
    // At 90 by 90 the picture has neither of the two sizes a logo is kept in, 128 and 64, so the
    // import has to make both from it.
    w.home.Folder().Write("home/logo.bmp", EncodeBmp(PlayerDialogWorld::Picture(90, 90, ZQColour::FromRGBA(250, 200, 40))));
    import->folder = w.home.Folder().Join("home");
    import->ListFolder();
    import->ImportType()->fileList->element->SetStringProperty(GuiProp_ListSelectText, "logo.bmp");
    import->LoadPreview();
    w.Click(import->ImportType()->importButton);
    // The id is copied while the import dialog is open, since its scene goes when it closes.
    const ZQGuid id = import->newLogoId;
    ASSERT_FALSE(id.IsZero());
    EXPECT_FALSE(w.home.Folder().Exists("data/Moravest/Kolvane/Logos/Custom.sig")) << "not before the dialog closes";
    // Closing the import hands the new logo to the dialog below, which chooses it and writes the
    // file. An id alone does not do it: up to here the logo is in the game's list only.
    w.Click(import->ImportType()->closeButton);
    EXPECT_EQ(scene->chosenLogo, id);
    EXPECT_EQ(scene->logoIndex, 0);
    w.Step();
    w.Save(kTest, "after-import");

    KLVGame reloaded;
    reloaded.screen = &w.world.screen;
    reloaded.LoadLogos();
    const LogoEntry* saved = reloaded.FindLogo(id);
    ASSERT_NE(saved, nullptr) << "in Custom.sig";
    // Each image index is 0 or more once its picture is there, so both sizes have come back from
    // the file.
    EXPECT_GE(saved->largeImage, 0);
    EXPECT_GE(saved->smallImage, 0);
    reloaded.Logos().Clear();
}

TEST_F(CreatePlayer, AnOpenerThatKeepsTheDialogOpenStillGetsItsKeys)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The opener can turn down the closing. The result is still reported to it, but the dialog
    // stays on the screen.
    PlayerDialogWorld::Outcome().refuse = true;
    w.Key(27);
    EXPECT_EQ(PlayerDialogWorld::Outcome().result, ZQEntityCreatePlayerScene::kCreateCancelled);
    ASSERT_TRUE(w.IsOpen(w.box));
    // The scene lets go of the record when it closes. If the opener keeps it open it must have the
    // record again, or the next OK would have nothing to write to.
    EXPECT_EQ(scene->player, &player);
    w.Type("zoe");
    EXPECT_EQ(Field(Parts().playerName), "zoe");
    PlayerDialogWorld::Outcome().refuse = false;
    // The refused attempt must leave nothing behind that stops a second Escape from closing the
    // dialog.
    w.Key(27);
    EXPECT_FALSE(w.IsOpen(w.box));
}

TEST_F(CreatePlayer, TheCloseBoxCancels)
{
    player.name = "ANN";
    SetPassword("pw");
    // The close box belongs to the frame and not to the scene's own buttons, yet it has to give
    // the cancel result of the mode the dialog is in.
    for (const bool editing : {false, true}) {
        PlayerDialogWorld::Outcome() = {};
        ASSERT_NO_FATAL_FAILURE(Open(editing));
        auto* frame = dynamic_cast<ZQEntityDrawnFrame*>(w.box->GetFrame());
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->HasCloseBox());
        const ZQRect box = frame->CloseBox();
        // The click lands in the middle of the box as the frame reports it, so the test does not
        // depend on where the frame draws it.
        w.world.Click(*w.host, {(box.left + box.right) / 2, (box.top + box.bottom) / 2});
        EXPECT_EQ(PlayerDialogWorld::Outcome().result,
                  editing ? ZQEntityCreatePlayerScene::kEditCancelled : ZQEntityCreatePlayerScene::kCreateCancelled);
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 1);
    }
}

TEST_F(CreatePlayer, APasswordThatCannotBeKeptIsNotAccepted)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    w.Type("zoe");
    Parts().password->element->SetStringProperty(GuiProp_TextSet, "pw");
    Parts().confirm->element->SetStringProperty(GuiProp_TextSet, "pw");
    // Without the user's data folder there is no key to protect it with.
    ZQSettingsManager::SetSingleton(nullptr);
    w.Key(13);
    // The settings come back right after the key press, before any check, because the later calls
    // and the end of the test use them again.
    ZQSettingsManager::SetSingleton(&w.settings);
    EXPECT_EQ(w.NoticeText(), "The password could not be stored.");
    EXPECT_TRUE(w.IsOpen(w.box));
    // Name and passwords are all valid, so only the storing can fail. The dialog then stays open,
    // and no result is reported for a record without its password.
    EXPECT_FALSE(player.HasPassword());
    EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 0);
}
