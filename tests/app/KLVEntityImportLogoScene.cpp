// The import-logo dialog of the content pack over a tree the test makes
// under its home folder: the lines of a folder and what each one is, the
// places, missing folders, walking by double clicks, the preview and its
// status texts, and an import into the game's logos.
#include "app/scenes/select/KLVEntityImportLogoScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "app/KLVLogos.h"
#include "engine/core/ZQInputEvent.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "support/PlayerDialogWorld.h"

namespace {

const char* const kTest = "ImportLogoDialog";
using Kind = KLVEntityImportLogoScene::LineKind;

const ZQColour kGrey = ZQColour::FromRGBA(192, 192, 192);
const ZQColour kWhite = ZQColour::FromRGBA(255, 255, 255);

class ImportLogo : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(w.world.definitions, 0) << "the content pack is missing";
        // The outcome is static and outlives a test, so it is cleared here; otherwise a result
        // left by an earlier dialog could satisfy the check on closing.
        PlayerDialogWorld::Outcome() = {};
        const FileTestFolder& home = w.home.Folder();
        home.Write("home/pics/a.bmp", EncodeBmp(PlayerDialogWorld::Picture(100, 80, ZQColour::FromRGBA(60, 200, 90))));
        // Capitals in both name and extension: the file must still count as a bitmap, and it must
        // sort after a.bmp, which plain byte order would not do.
        home.Write("home/pics/B.BMP", EncodeBmp(PlayerDialogWorld::Picture(32, 32, ZQColour::FromRGBA(200, 60, 60))));
        // Names that a reader of the line texts would take for folders.
        home.Write("home/pics/(x).bmp", EncodeBmp(PlayerDialogWorld::Picture(16, 16, ZQColour::FromRGBA(90, 90, 220))));
        // Listing goes by name, so this file gets a line like a real bitmap and fails only when
        // its preview is loaded.
        home.Write("home/pics/broken.bmp", std::string("BM not really a bitmap"));
        home.Write("home/pics/notes.txt", std::string("not a picture"));
        home.Write("home/pics/.hidden.bmp", EncodeBmp(PlayerDialogWorld::Picture(8, 8, kWhite)));
        home.MakeFolder("home/pics/deeper/deepest");
        // The closing parenthesis belongs to the folder's name, so its line reads "(sub))" and the
        // name cannot be had by trimming all parentheses.
        home.MakeFolder("home/pics/sub)");
        pics = home.Join("home/pics");
        // Checked before the dialog opens, because the list of places is expected to offer exactly
        // this home folder.
        ASSERT_EQ(std::string(std::getenv("HOME")), home.Join("home"));
        scene = w.Open<KLVEntityImportLogoScene>("importlogobox", KLVEntityCreatePlayerScene::kImportDialogId);
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(scene->GetType()->IsA(KLVKindImportLogo));
        w.Step();
    }

    void List(const std::string& folder)
    {
        // ListFolder reads the folder field and leaves the cleaned path in listedFolder, so tests
        // compare against the latter.
        scene->folder = folder;
        scene->ListFolder();
        w.Step();
    }

    ZQEntity2DGUIListBox& FileList() const
    {
        return *dynamic_cast<ZQEntity2DGUIListBox*>(scene->ImportType()->fileList->element.get());
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const ListItem& item : FileList().Model().Items())
            texts.push_back(item.text);
        return texts;
    }
    // What each line is, read from its own data.
    Kind KindAt(size_t index) const
    {
        // The line's user data is an index into scene->lines. Going through it checks the link the
        // dialog relies on, without judging a line by its text.
        const intptr_t data = FileList().Model().Items()[index].userData;
        return scene->lines[size_t(data)].kind;
    }
    std::string Status() const
    {
        std::string text;
        scene->ImportType()->bitmapText->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
    std::string FolderText() const
    {
        std::string text;
        scene->ImportType()->folderText->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
    void Select(const std::string& text)
    {
        FileList().SetStringProperty(GuiProp_ListSelectText, text);
        // The countdown is set by hand to the full delay and then stepped by exactly that much, so
        // the preview is due on return however the selection was made.
        scene->previewCountdown = KLVEntityImportLogoScene::kPreviewDelayMs;
        w.Step(KLVEntityImportLogoScene::kPreviewDelayMs);
    }
    // A point on the given line of the list as it is scrolled now.
    ZQPoint LinePoint(int32_t line) const
    {
        const ZQEntity2DGUIListBox& list = FileList();
        const ZQListGeometry g = list.Geometry();
        ZQPoint at;
        list.GetPosition(&at);
        return {at.x + 20, at.y + (line - list.Model().firstVisible) * g.lineHeight + g.lineHeight / 2};
    }
    void DoubleClick(int32_t line)
    {
        const ZQPoint at = LinePoint(line);
        // An ordinary click comes first, as with a real mouse, so the line is already selected
        // when the double click arrives.
        w.world.Click(*w.host, at);
        w.host->OnDoubleClick(at, 1);
        w.Step();
    }

    PlayerDialogWorld w;
    std::string pics;
    KLVEntityImportLogoScene* scene = nullptr;
};

}  // namespace

TEST_F(ImportLogo, AFolderListsUpThenFoldersThenBitmapsEachWithItsKindAndColour)
{
    List(pics);
    // The up line is the single byte 0xE8. Folders come before bitmaps, and each group is sorted
    // without regard to case. The text file and the dotted bitmap must not appear.
    const std::vector<std::string> expected = {"\xE8", "(deeper)", "(sub))", "(x).bmp", "a.bmp", "B.BMP", "broken.bmp"};
    ASSERT_EQ(Texts(), expected);
    const struct {
        Kind kind;
        ZQColour colour;
    } rows[] = {{Kind::kUp, kGrey},       {Kind::kFolder, kGrey}, {Kind::kFolder, kGrey}, {Kind::kBitmap, kWhite},
                {Kind::kBitmap, kWhite}, {Kind::kBitmap, kWhite}, {Kind::kBitmap, kWhite}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(KindAt(i), rows[i].kind) << expected[i];
        EXPECT_EQ(FileList().Model().Items()[i].colour, rows[i].colour) << expected[i];
    }
    // The stored name is the bare file name: the parentheses of "(x).bmp" are its own and stay,
    // while "(sub))" loses only the pair added for display.
    EXPECT_EQ(scene->lines[3].name, "(x).bmp");
    EXPECT_EQ(scene->lines[2].name, "sub)");
    EXPECT_EQ(FileList().Model().selected, 0);
    EXPECT_FALSE(FileList().Model().scrollOnly);
    EXPECT_EQ(FolderText(), pics);
    Select("a.bmp");
    w.Save(kTest, "folder");
}

TEST_F(ImportLogo, FoldersAreCleanedMissingOnesSaySoAndTheEmptyOneListsThePlaces)
{
    List(pics + "/  ");
    EXPECT_EQ(scene->listedFolder, pics) << "trailing blanks and separators go";
    List(pics + "/deeper/../");
    EXPECT_EQ(scene->listedFolder, pics);
    const std::filesystem::path here = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is changed only around this
    // listing and put back before anything is checked.
    std::filesystem::current_path(pics);
    List("deeper");
    std::filesystem::current_path(here);
    EXPECT_EQ(scene->listedFolder, pics + "/deeper") << "a relative folder, as the absolute one";
    List(pics + "/missing");
    EXPECT_EQ(Texts(), std::vector<std::string>{"Folder not found!"});
    // The message is not a choice, so the list only scrolls; the next good listing has to switch
    // selection on again.
    EXPECT_TRUE(FileList().Model().scrollOnly);
    List("");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"/", w.home.Folder().Join("home")}));
    EXPECT_EQ(KindAt(0), Kind::kPlace);
    EXPECT_EQ(KindAt(1), Kind::kPlace);
    EXPECT_FALSE(FileList().Model().scrollOnly) << "the places can be chosen again after a missing folder";
    w.Save(kTest, "places");

    // Trailing separators go before the last part is cut, so "/a/b//" gives "/a" and not "/a/b".
    // The root's parent is the empty folder, which lists the places, and the empty folder is its
    // own parent.
    const struct {
        const char* folder;
        const char* up;
    } ups[] = {{"/", ""}, {"/home", "/"}, {"/a/b", "/a"}, {"/a/b//", "/a"}, {"//", ""}, {"", ""}};
    for (const auto& row : ups)
        EXPECT_EQ(KLVEntityImportLogoScene::ParentFolder(row.folder), row.up) << row.folder;
}

TEST_F(ImportLogo, DoubleClicksWalkDownUpAndToAPlace)
{
    List(pics);
    DoubleClick(1);
    EXPECT_EQ(scene->listedFolder, pics + "/deeper");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"\xE8", "(deepest)"}));
    // Clicks are ignored for kGuardMs after a double click, so the guard has to run out before the
    // next one can count.
    w.Step(KLVEntityImportLogoScene::kGuardMs);
    DoubleClick(0);
    EXPECT_EQ(scene->listedFolder, pics);
    EXPECT_EQ(FolderText(), pics);
    w.Step(KLVEntityImportLogoScene::kGuardMs);
    // A bitmap line leads nowhere.
    DoubleClick(4);
    EXPECT_EQ(scene->listedFolder, pics);
    w.Step(KLVEntityImportLogoScene::kGuardMs);
    List("");
    DoubleClick(0);
    EXPECT_EQ(scene->listedFolder, "/");
    w.Step(KLVEntityImportLogoScene::kGuardMs);
    DoubleClick(0);
    EXPECT_EQ(scene->listedFolder, "") << "up from the root: the places";
}

TEST_F(ImportLogo, ClicksRightAfterADoubleClickAreIgnored)
{
    List(pics);
    DoubleClick(1);
    ASSERT_EQ(scene->listedFolder, pics + "/deeper");
    // Zeroed so that a click which restarts the preview delay shows up as a value above zero.
    scene->previewCountdown = 0.0f;
    w.world.Click(*w.host, LinePoint(1));
    EXPECT_EQ(FileList().Model().selected, 0) << "within 200 ms the list keeps its line";
    EXPECT_EQ(scene->previewCountdown, 0.0f);
    w.Step(KLVEntityImportLogoScene::kGuardMs);
    w.world.Click(*w.host, LinePoint(1));
    EXPECT_EQ(FileList().Model().selected, 1);
    EXPECT_GT(scene->previewCountdown, 0.0f);
}

TEST_F(ImportLogo, ThePreviewAndItsStatusTexts)
{
    List(pics);
    EXPECT_EQ(Status(), "No Image Selected");
    Select("a.bmp");
    EXPECT_TRUE(scene->HasPreview());
    EXPECT_EQ(scene->preview.Width(), KLVEntityImportLogoScene::kPreviewSide);
    EXPECT_EQ(Status(), "a.bmp");
    // Selecting a folder line leaves the last picture and its name in place, whereas a bitmap that
    // fails to load clears the preview.
    Select("(deeper)");
    EXPECT_TRUE(scene->HasPreview()) << "a folder line previews nothing";
    EXPECT_EQ(Status(), "a.bmp");
    Select("broken.bmp");
    EXPECT_FALSE(scene->HasPreview());
    EXPECT_EQ(Status(), "Error Loading Image");
    Select("(x).bmp");
    EXPECT_TRUE(scene->HasPreview()) << "a name in parentheses is still a bitmap";
    // Removed after the listing, so its line is still there to select. The file then cannot be
    // opened, which has a different text from one that opens but does not decode.
    std::filesystem::remove(pics + "/B.BMP");
    Select("B.BMP");
    EXPECT_FALSE(scene->HasPreview());
    EXPECT_EQ(Status(), "Unable to Open\r\nImage File");
}

TEST_F(ImportLogo, KeysAndTheWheelMoveTheLineAndThePreviewFollowsLater)
{
    List(pics);
    for (int32_t k = 0; k < 4; ++k)
        w.Key(ZQKey_Down);
    EXPECT_EQ(FileList().Model().selected, 4);
    // Stops 100 ms short of the delay; the second step supplies the rest, which pins the moment
    // the preview appears.
    w.Step(KLVEntityImportLogoScene::kPreviewDelayMs - 100.0f);
    EXPECT_FALSE(scene->HasPreview()) << "not before the delay";
    w.Step(100.0f);
    EXPECT_TRUE(scene->HasPreview());
    EXPECT_EQ(Status(), "a.bmp");
    // One wheel notch of 120 goes up a line, from 4 to 3, and restarts the delay in full. No step
    // follows, so the countdown can be compared exactly.
    w.host->OnMouseWheel(120);
    EXPECT_EQ(FileList().Model().selected, 3);
    EXPECT_EQ(scene->previewCountdown, KLVEntityImportLogoScene::kPreviewDelayMs);
    w.Key(ZQKey_Up);
    EXPECT_EQ(FileList().Model().selected, 2);
}

TEST_F(ImportLogo, TypingEditsTheFolderWithinItsLimitAndEnterListsIt)
{
    const std::string start = FolderText();
    // One backspace for each character, since the field opens with a folder already in it.
    for (size_t k = 0; k < start.size(); ++k)
        w.Key(8);
    ASSERT_EQ(FolderText(), "");
    w.Type(pics + "/deeper/");
    w.Key(13);
    EXPECT_EQ(scene->listedFolder, pics + "/deeper");
    // Typing stops at 100 characters.
    w.Type(std::string(120, 'q'));
    // The test's own path may be longer than 100 characters, and such a folder is kept whole. With
    // a listed folder of 60 characters, 40 of the 120 typed are taken and the size is 100.
    EXPECT_EQ(FolderText().size(), std::max<size_t>(100, scene->listedFolder.size()));

    // A folder longer than that, reached by walking, is shown whole.
    std::string longFolder = pics;
    // Each pass adds 21 characters, so the path ends above 140, well over the typing limit, and
    // its last character is the 'n' typed back below.
    while (longFolder.size() <= 140)
        longFolder += "/" + std::string(20, 'n');
    std::filesystem::create_directories(longFolder);
    List(longFolder);
    EXPECT_EQ(FolderText(), longFolder);
    w.Key(8);
    w.Type("nn");
    EXPECT_EQ(FolderText(), longFolder) << "one erased, one typed back, the second refused";
}

TEST_F(ImportLogo, AFolderOfManyBitmapsStopsAtTheLineLimitAndSaysSo)
{
    const FileTestFolder& home = w.home.Folder();
    for (int32_t i = 0; i < 2100; ++i) {
        char name[32];
        // Zero padding makes name order equal number order, so the last bitmap listed can be
        // named. The files are empty because listing does not decode them.
        std::snprintf(name, sizeof name, "home/many/f%04d.bmp", i);
        home.Write(name, std::string());
    }
    List(home.Join("home/many"));
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), KLVEntityImportLogoScene::kMaxLines + 1);
    // The up line takes one of the 2000 lines, leaving 1999 for f0000 to f1998. Of 2100 files, 101
    // are left over, and the note about them is an extra line past the limit.
    EXPECT_EQ(texts[1999], "f1998.bmp");
    EXPECT_EQ(texts.back(), "101 more not listed");
    EXPECT_EQ(KindAt(texts.size() - 1), Kind::kNote);
}

TEST_F(ImportLogo, AnImportAddsACustomLogoAtBothSizesAndHandsItsIdBack)
{
    List(pics);
    Select("a.bmp");
    const size_t before = w.game.Logos().entries.size();
    w.Click(scene->ImportType()->importButton);
    EXPECT_EQ(Status(), "Logo Imported Successfully");
    ASSERT_FALSE(scene->newLogoId.IsZero());
    ASSERT_EQ(w.game.Logos().entries.size(), before + 1);
    const LogoEntry* logo = w.game.FindLogo(scene->newLogoId);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->custom, 1);
    EXPECT_EQ(logo->saved, 1);
    // An index of zero or more means the picture was made; both sizes are needed for a usable
    // entry.
    EXPECT_GE(logo->smallImage, 0);
    EXPECT_GE(logo->largeImage, 0);
    EXPECT_FALSE(scene->HasPreview()) << "the logo list has it now";
    w.Save(kTest, "imported");
    // The selection has not changed, so once the success message has had its time the same line is
    // previewed again.
    w.Step(KLVEntityImportLogoScene::kImportedDelayMs);
    EXPECT_TRUE(scene->HasPreview()) << "the line's preview comes back";
    w.Click(scene->ImportType()->closeButton);
    EXPECT_EQ(PlayerDialogWorld::Outcome().id, KLVEntityCreatePlayerScene::kImportDialogId);
    EXPECT_EQ(PlayerDialogWorld::Outcome().result, 0);
}

TEST_F(ImportLogo, WithoutAPreviewImportDoesNothing)
{
    // A fresh listing selects the up line, which has no picture, so the import button has nothing
    // to work on.
    List(pics);
    const size_t before = w.game.Logos().entries.size();
    w.Click(scene->ImportType()->importButton);
    EXPECT_EQ(w.game.Logos().entries.size(), before);
    EXPECT_TRUE(scene->newLogoId.IsZero());
}
