// The road of a new profile through the real game: over the menu the
// create-player dialog takes "zoe" by typed keys, a password and a paddle;
// its import dialog walks to a bitmap the test made, previews and imports
// it, and the chooser shows the new logo. OK stores the profile as "ZOE"
// with the logo in the user's "Custom.sig" at both sizes and the password
// never in clear in the profile file.
#include "support/GameRoad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/select/KLVEntityCreatePlayerScene.h"
#include "app/scenes/select/KLVEntityImportLogoScene.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQImageList.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "support/RoadStages.h"

namespace {

const char* const kTest = "GameRoadPlayerDialogs";

// The opener's side: the record it made, and what the dialog answered.
struct Opener {
    // The create scene gets only a plain pointer to this record, so it must stay here for as long
    // as that dialog is open. It moves on to the game when the answer is kCreated and is dropped
    // otherwise.
    std::unique_ptr<KLVPlayer> record;
    // Minus one means no answer yet; the Accept stage waits until the closing handler has put a
    // value of 0 or more here.
    int32_t result = -1;
};
// The closing handler is a plain function with no access to the test's locals, so the two share
// this one static object. It outlives the test body, which therefore resets it before the walk.
Opener& TheOpener()
{
    static Opener opener;
    return opener;
}

// Runs when the create-player box closes and notes the answer for the Accept stage. The record
// goes to the game only if the box answered kCreated and a game exists.
bool OnCreateClosed(ZQEntity2DScene*, ZQEntityDialogBox* dialog)
{
    Opener& opener = TheOpener();
    opener.result = dialog->GetResult();
    KLVGame* game = KLVGame::GetSingleton();
    if (opener.result == ZQEntityCreatePlayerScene::kCreated && game)
        game->AddPlayer(std::move(opener.record));
    // Frees a record that nobody took over and leaves the pointer null either way.
    opener.record.reset();
    return true;
}

// Takes the midpoint of the placed element's rectangle: edges at 100 and 180 give 140. The
// placement must already have its element.
ZQPoint Centre(const ScenePlacement* placement)
{
    ZQRect rect;
    placement->element->GetRect(&rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void Click(const ScenePlacement* placement)
{
    const ZQPoint at = Centre(placement);
    GameRoad::Click(at.x, at.y);
}

// Reads in binary, so no byte is translated on the way. A file that can't be opened gives the same
// empty string as an empty one, so callers must check for content themselves.
std::string FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    char buffer[4096];
    std::string out;
    // A short read adds just its own count: 5000 bytes come as 4096, then 904, then the 0 that
    // ends the loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        out.append(buffer, n);
    std::fclose(file);
    return out;
}

// A 24-bit picture: a gold disc on deep blue.
ZQRawImage Emblem(int32_t side)
{
    ZQRawImage image;
    image.Create(side, side, 24);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const int32_t dx = x - side / 2, dy = y - side / 2;
            // With a side of 96 the limit is 9216 / 6 = 1536, a radius of about 39 pixels against
            // a half side of 48, so the disc stays clear of the edges.
            const bool disc = dx * dx + dy * dy < side * side / 6;
            uint8_t* p = image.Row(y) + size_t(x) * 3;
            // The bytes run blue, green, red: 40, 190, 240 is the gold and 140, 50, 20 the blue.
            p[0] = disc ? 40 : 140;
            p[1] = disc ? 190 : 50;
            p[2] = disc ? 240 : 20;
        }
    return image;
}

}  // namespace

TEST(GameRoad, ANewProfileWithAnImportedLogoAndAChosenPaddle)
{
    GameRoad road;
    // Written before the walk, so it is there when the import dialog lists the folder. It is the
    // one file the test puts there, which lets the TypeFolder stage find it by its line.
    road.home.Folder().Write("home/art/emblem.bmp", EncodeBmp(Emblem(96)));
    const std::string artFolder = road.home.Folder().Join("home/art");
    // An answer left from an earlier run in the same process would end the Accept stage at once.
    TheOpener() = {};

    // The stages stand in the same order as the waits listed below, Done included, so a new stage
    // needs its entry at the same place there.
    enum Stage { ToMenu, OpenDialog, TypeFields, OpenImport, TypeFolder, PickBitmap, Import, CloseImport, Accept, Done };
    // The menu's introduction box is closed on the way; that stage waits as
    // long as the road may run.
    RoadStages stages(kTest, {
                                 {"the menu without its introduction", 600},
                                 {"the create-player dialog", 10},
                                 {"the typed fields", 10},
                                 {"the import dialog", 0.2},
                                 {"the typed folder listed", 0.2},
                                 {"the bitmap's preview", 2},
                                 {"the imported logo", 0.2},
                                 {"the import dialog closed", 0.2},
                                 {"the dialog's answer", 0.2},
                                 {"done", 1},
                             });
    const int32_t& waited = stages.waited;
    // Both are borrowed from open dialogs. The import scene is last read when its close button is
    // clicked and the create scene when OK is clicked; later stages must not touch them.
    KLVEntityCreatePlayerScene* create = nullptr;
    KLVEntityImportLogoScene* import = nullptr;
    ZQGuid imported;
    ZQEntityTypeRef chosenPaddle;
    std::string profileFolder, logoFolder;

    const bool walked = stages.Run(road, Done, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        // Null while a transition runs or another scene shows, so the first stage waits until the
        // menu really stands.
        auto* menu = game.IsTransitionActive() ? nullptr : dynamic_cast<KLVEntityMenuScene*>(game.GetScene());
        switch (stages.step) {
        case ToMenu:
            if (!menu)
                return true;
            // The first start's introduction is in the way.
            if (menu->GetOpenDialogCount() > 0) {
                // Sent again on each frame until no dialog is left, since the test's own box must
                // open over a bare menu.
                GameRoad::PressKey(SDLK_RETURN);
                return true;
            }
            stages.Next(OpenDialog);
            return true;
        case OpenDialog: {
            auto dialog = ZQEntityAs<ZQEntityDialogBox>(
                ZQEntityManager::Instance()->CreateInstance("ZQDialogScene", "createplayerbox", ZQKindDialogScene));
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return false;
            ZQRect rect;
            dialog->GetRect(&rect);
            // Centres the box on the 640 by 480 screen: one of 400 by 300 lands at 120, 90.
            dialog->SetPosition({(640 - (rect.right - rect.left)) / 2, (480 - (rect.bottom - rect.top)) / 2});
            auto* host = dynamic_cast<ZQEntityDialogScene*>(dialog.get());
            create = dynamic_cast<KLVEntityCreatePlayerScene*>(host->GetScene());
            EXPECT_NE(create, nullptr);
            if (!create || !create->GetType()->IsA(ZQKindCreatePlayer))
                return false;
            // The record is made and handed to the scene before the box is shown, so the scene has
            // its player from the start.
            TheOpener().record = std::make_unique<KLVPlayer>();
            create->player = TheOpener().record.get();
            // The box moves to the menu here and the local pointer is spent. The create pointer
            // was taken beforehand and points at the scene itself, so it stays usable.
            menu->ShowDialog(1, std::move(dialog), OnCreateClosed, nullptr, true);
            stages.Next(TypeFields);
            return true;
        }
        case TypeFields:
            // The stage runs on every frame, so the input is tied to one single count; otherwise
            // the name would be typed over and over.
            if (waited == 2) {
                GameRoad::TypeText("zoe");
                GameRoad::PressKey(SDLK_TAB);
                GameRoad::TypeText("pw1");
                GameRoad::PressKey(SDLK_TAB);
                GameRoad::TypeText("pw1");
                Click(create->GameType()->rightPaddleButton);
                Click(create->GameType()->rightPaddleButton);
            }
            // Leaves time for the typed keys and clicks to arrive before the fields are read.
            if (stages.Within(0.1))
                return true;
            // The name is still as typed here; the capitals are checked in the stored file.
            EXPECT_EQ(create->name, "zoe");
            EXPECT_EQ(create->paddleIndex, 2);
            // Copied now because the profile file is searched for this paddle's type name after
            // the dialog has gone.
            chosenPaddle = create->paddles[2]->ref;
            Click(create->GameType()->importButton);
            stages.Next(OpenImport);
            return true;
        case OpenImport: {
            auto* top = dynamic_cast<ZQEntityDialogScene*>(menu->GetTopDialog());
            import = top ? dynamic_cast<KLVEntityImportLogoScene*>(top->GetScene()) : nullptr;
            // The create-player box is on top until the import box opens, and the cast gives null
            // for it, so the stage just waits.
            if (!import)
                return true;
            GameRoad::SaveFrame(game, kTest, "1-import-opened");
            // The folder text starts with the game's folder: erase it, type ours.
            for (size_t k = 0; k < import->folder.size(); ++k)
                GameRoad::PressKey(SDLK_BACKSPACE);
            GameRoad::TypeText(artFolder);
            GameRoad::PressKey(SDLK_RETURN);
            stages.Next(TypeFolder);
            return true;
        }
        case TypeFolder: {
            // A click before the typed folder is listed would hit a line of the old listing.
            if (import->listedFolder != artFolder)
                return true;
            // The bitmap's line: the "up" line is first.
            ZQRect rect;
            import->ImportType()->fileList->element->GetRect(&rect);
            // The 18 passes the first line and the 9 goes to the middle of the second: a list with
            // its top at 100 is clicked at 127.
            GameRoad::Click(rect.left + 30, rect.top + 18 + 9);
            stages.Next(PickBitmap);
            return true;
        }
        case PickBitmap:
            if (!import->HasPreview())
                return true;
            GameRoad::SaveFrame(game, kTest, "2-import-preview");
            Click(import->ImportType()->importButton);
            stages.Next(Import);
            return true;
        case Import:
            if (import->newLogoId.IsZero())
                return true;
            // Kept before the dialog closes, for the chooser's check and the search in the logo
            // file.
            imported = import->newLogoId;
            GameRoad::SaveFrame(game, kTest, "3-imported");
            Click(import->ImportType()->closeButton);
            stages.Next(CloseImport);
            return true;
        case CloseImport:
            // One open dialog means that only the create-player box is left.
            if (menu->GetOpenDialogCount() != 1)
                return true;
            if (stages.Within(0.1))
                return true;
            EXPECT_EQ(create->chosenLogo, imported) << "the chooser shows the new logo";
            GameRoad::SaveFrame(game, kTest, "4-create-player");
            profileFolder = KLVGame::ProfileFolder();
            logoFolder = KLVGame::LogoFolder();
            Click(create->GameType()->okButton);
            stages.Next(Accept);
            return true;
        case Accept:
            if (TheOpener().result < 0)
                return true;
            return stages.ShotThenEnd("5-menu-after", Done);
        case Done: return false;
        }
        return false;
    });
    // Fatal, because the folders read below are filled in during the walk; without them the
    // directory iterator would throw.
    ASSERT_TRUE(walked);
    EXPECT_EQ(TheOpener().result, ZQEntityCreatePlayerScene::kCreated);

    // The profile, as the next start reads it.
    std::vector<std::string> profiles;
    for (const auto& entry : std::filesystem::directory_iterator(profileFolder))
        if (entry.path().extension() == ".lpl")
            profiles.push_back(FileBytes(entry.path().string()));
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_NE(profiles[0].find("ZOE"), std::string::npos);
    // The search minds the case, so this fails if the name as typed is stored beside the capitals.
    EXPECT_EQ(profiles[0].find("zoe"), std::string::npos);
    EXPECT_EQ(profiles[0].find("pw1"), std::string::npos) << "the password never in clear";
    EXPECT_NE(profiles[0].find(chosenPaddle.typeName), std::string::npos);

    // The imported logo in the user's logo file, large and small.
    const std::string sig = FileBytes(logoFolder + "Custom.sig");
    ASSERT_FALSE(sig.empty());
    ZQBuffer file;
    file.WriteBytes(int32_t(sig.size()), sig.data());
    file.Seek(0, 0);
    std::vector<ZQRawImage> images;
    ASSERT_EQ(ReadImstFile(&file, &images, 0), ZQImst_Ok);
    std::vector<int32_t> widths;
    // Both sizes carry the same name, so they are told apart by width. The comparison below also
    // fixes their order, 128 before 64, and fails on a missing or extra copy.
    for (const ZQRawImage& image : images)
        if (image.Name() == "11-" + GuidToText(imported))
            widths.push_back(image.Width());
    EXPECT_EQ(widths, (std::vector<int32_t>{128, 64}));
}
