// The board's generated content, read back through the engine's readers:
// the sizes, frame counts and state chains the board objects rely on.
#include <gtest/gtest.h>

#include "ContentPack.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQWaveLoader.h"
#include "engine/resources/ZQRiffPalette.h"

namespace {

// Reads the board's generated content back from the pack and checks that its parts agree. Most
// tests open an object by its type name, follow a state reference to the state and its Layer1 to a
// layer, and compare the layer's picture with the collision shape given in the state. This works
// because the type part of a class,type reference is also the name of the file in the same folder.
// Palette, sounds and backgrounds are tested by themselves, and contact sheets are saved for
// viewing. The colour names here are parts of file names, so their spelling matters; their order
// only sets the pattern on the board sheet.
const char* const kColours[] = {"red", "orange", "yellow", "green", "cyan", "blue", "purple", "grey"};

// Builds the member path from a folder and a type: "bricks" and "brickred1" give
// resources\entities\board\bricks\brickred1.ent.
std::string Entities(const std::string& folder, const std::string& type)
{
    return "resources\\entities\\board\\" + folder + "\\" + type + ".ent";
}

// The layer definition a state's first layer names.
std::unique_ptr<ZQDefinitionText> FirstLayer(ContentPack& pack, const std::string& folder, ZQDefinitionText& state)
{
    // Only the type behind the comma is needed for the path. Without a comma find gives npos, npos
    // + 1 wraps to 0, and the whole value is taken as the type.
    const std::string ref = StringKey(state, "Layer1");
    return pack.Definition(Entities(folder, ref.substr(ref.find(',') + 1)));
}

class BoardContent : public ::testing::Test {
protected:
    ContentPack pack;
};

TEST_F(BoardContent, BricksBreakAfterTheirHitsAndCarryGlowMasksOfTheirSize)
{
    // Eight colours with one to three hits each make 24 types, from brickred1 to brickgrey3; the
    // crystal brick is the 25th.
    std::vector<std::string> bricks;
    for (const char* colour : kColours)
        for (int hits = 1; hits <= 3; ++hits)
            bricks.push_back(std::string("brick") + colour + std::to_string(hits));
    bricks.push_back("brickcrystal");
    for (const std::string& type : bricks) {
        auto brick = pack.Definition(Entities("bricks", type));
        ASSERT_TRUE(brick->HasText()) << type;
        const int hits = IntKey(*brick, "numhits");
        // There is one state for each hit the brick can take and one for the broken brick, so
        // numhits 2 needs three states.
        ASSERT_EQ(IntKey(*brick, "NumStates"), hits + 1) << type;
        for (int k = 1; k <= hits + 1; ++k) {
            // States are numbered from 1, hence the loop from 1 to hits + 1.
            const std::string ref = StringKey(*brick, "State" + std::to_string(k));
            auto state = pack.Definition(Entities("bricks", ref.substr(ref.find(',') + 1)));
            ASSERT_TRUE(state->HasText()) << ref;
            // A missing collision shape is what marks a brick as broken. The loop goes on from
            // here because the checks below need bounds and a picture, which are not asked of the
            // broken state.
            if (k == hits + 1) {
                // The last state has no shape: the brick is broken.
                EXPECT_FALSE(state->FindKey("collisiontype")) << ref;
                continue;
            }
            EXPECT_EQ(StringKey(*state, "collisiontype"), "rect") << ref;
            float bounds[4] = {};
            // FindKey also places the reader at the values that ReadFloats takes next.
            ASSERT_TRUE(state->FindKey("collisionbounds"));
            state->ReadFloats(bounds, 4);
            auto layer = FirstLayer(pack, "bricks", *state);
            const std::string image = StringKey(*layer, "image");
            const std::string alpha = StringKey(*layer, "alphaimage");
            // The crystal brick is animated: its layer names lists of frames instead of single
            // bitmaps, so it is read with List and leaves the loop before the Bmp calls.
            if (type == "brickcrystal") {
                const auto frames = pack.List(image), masks = pack.List(alpha);
                ASSERT_EQ(frames.size(), 8u);
                ASSERT_EQ(masks.size(), frames.size());
                EXPECT_EQ(frames[0].Width(), int(bounds[1] - bounds[0]));
                EXPECT_EQ(masks[0].BitsPerPixel(), 8);
                continue;
            }
            const ZQRawImage picture = pack.Bmp(image), mask = pack.Bmp(alpha);
            // The bounds come as left, right, top, bottom. Bounds of -20 20 -10 10, for example,
            // ask for a picture of 40 by 20.
            EXPECT_EQ(picture.Width(), int(bounds[1] - bounds[0])) << ref;
            EXPECT_EQ(picture.Height(), int(bounds[3] - bounds[2])) << ref;
            EXPECT_EQ(mask.BitsPerPixel(), 8) << ref;
            EXPECT_EQ(mask.Width(), picture.Width()) << ref;
            EXPECT_EQ(mask.Height(), picture.Height()) << ref;
        }
    }
}

// Steel is the counterpart of the bricks above: both its states keep a rect shape, so a hit can
// change how it looks but never leaves it without a shape.
TEST_F(BoardContent, SteelBrickNeverReachesAShapelessState)
{
    auto brick = pack.Definition(Entities("bricks", "bricksteel"));
    ASSERT_EQ(IntKey(*brick, "NumStates"), 2);
    auto lit = pack.Definition(Entities("bricks", "bricksteelstate2"));
    EXPECT_EQ(IntKey(*lit, "NextState"), 1) << "the flash returns to the first state";
    // Without a time above zero the lit state would have no delay after which to go back.
    EXPECT_GT(FloatKey(*lit, "NextStateTime"), 0.0f);
    for (const char* state : {"bricksteelstate1", "bricksteelstate2"})
        EXPECT_EQ(StringKey(*pack.Definition(Entities("bricks", state)), "collisiontype"), "rect");
}

TEST_F(BoardContent, BallAndPaddleStatesByColourWithTheirSizes)
{
    auto ball = pack.Definition(Entities("objects", "simpleball"));
    EXPECT_EQ(StringKey(*ball, "class"), "KLVBallBase");
    // One state for each side's colour, red and blue, which the loop opens by name.
    ASSERT_EQ(IntKey(*ball, "NumStates"), 2);
    for (const char* state : {"simpleballred", "simpleballblue"}) {
        auto s = pack.Definition(Entities("objects", state));
        EXPECT_EQ(StringKey(*s, "collisiontype"), "circle");
        const float radius = FloatKey(*s, "collisionradius");
        const ZQRawImage image = pack.Bmp(StringKey(*FirstLayer(pack, "objects", *s), "image"));
        // The picture must be at least as wide as the collision circle. The cast drops the
        // fraction: a radius of 7.25 gives 14.5 and asks for 14 pixels.
        EXPECT_GE(image.Width(), int(2 * radius));
    }
    auto paddle = pack.Definition(Entities("objects", "defaultpaddle"));
    EXPECT_EQ(StringKey(*paddle, "class"), "KLVSpritePaddle");
    ASSERT_EQ(IntKey(*paddle, "NumStates"), 2);
    for (const char* state : {"defaultpaddlered", "defaultpaddleblue"}) {
        auto s = pack.Definition(Entities("objects", state));
        float bounds[4] = {};
        ASSERT_TRUE(s->FindKey("collisionbounds"));
        s->ReadFloats(bounds, 4);
        // The deflection table spans 80 pixels and the paddle redraws an
        // 80 × 80 square: the picture must not reach beyond it.
        EXPECT_EQ(bounds[1] - bounds[0], 80.0f);
        const ZQRawImage image = pack.Bmp(StringKey(*FirstLayer(pack, "objects", *s), "image"));
        EXPECT_LE(image.Width(), 80);
        EXPECT_LE(image.Height(), 80);
    }
    // The streak and the life icons are named by the paddle itself, not by its states, so they are
    // read from the object's definition.
    const ZQRawImage streak = pack.Bmp(StringKey(*paddle, "StreakImage"));
    EXPECT_EQ(streak.BitsPerPixel(), 8);
    EXPECT_EQ(streak.Width(), 120);
    EXPECT_EQ(streak.Height(), 60);
    const ZQRawImage fire = pack.Bmp("resources\\images\\balls\\fireballpattern.bmp");
    EXPECT_EQ(fire.BitsPerPixel(), 8);
    EXPECT_EQ(fire.Width(), 20);
    EXPECT_EQ(fire.Height(), 20);
    for (const char* key : {"RedLifeIcon", "BlueLifeIcon"})
        EXPECT_GT(pack.Bmp(StringKey(*paddle, key)).Width(), 0);
    EXPECT_EQ(StringKey(*paddle, "RedSpawnFont"), "font,redspawnfont");
}

// Every effect shows for a while and then deletes itself.
TEST_F(BoardContent, EffectsEndInAStateThatDeletesTheObject)
{
    for (const char* effect : {"ballexplosion", "redballspawn", "blueballspawn", "ballsplit", "ballswap", "goalsplashtopred",
                               "goalsplashtopblue", "goalsplashbottomred", "goalsplashbottomblue"}) {
        auto object = pack.Definition(Entities("effects", effect));
        ASSERT_TRUE(object->HasText()) << effect;
        EXPECT_EQ(StringKey(*object, "class"), "KLVBoardObject");
        const int count = IntKey(*object, "NumStates");
        // Two is the least that works: one state to be seen and one that deletes the object.
        ASSERT_GE(count, 2) << effect;
        for (int k = 1; k <= count; ++k) {
            const std::string ref = StringKey(*object, "State" + std::to_string(k));
            auto state = pack.Definition(Entities("effects", ref.substr(ref.find(',') + 1)));
            // Effects are only for show, so none of their states may have a collision shape.
            EXPECT_FALSE(state->FindKey("collisiontype")) << ref;
            if (k < count) {
                // Each state before the last needs a time to move on, or the effect would stay and
                // never reach the state that deletes it.
                EXPECT_GT(FloatKey(*state, "NextStateTime"), 0.0f) << ref;
                auto layer = FirstLayer(pack, "effects", *state);
                // The animation has to run once and stop; a looping one would start again if the
                // state outlasted it.
                EXPECT_EQ(IntKey(*layer, "looponce"), 1) << ref;
                EXPECT_GE(pack.List(StringKey(*layer, "image")).size(), 8u) << ref;
            } else {
                EXPECT_EQ(IntKey(*state, "DeleteObj"), 1) << ref;
            }
        }
    }
}

TEST_F(BoardContent, EndZoneSpansTheBoardWidth)
{
    auto zone = pack.Definition(Entities("objects", "endzone"));
    EXPECT_EQ(StringKey(*zone, "class"), "KLVEndZone");
    auto state = pack.Definition(Entities("objects", "endzonestate"));
    float bounds[4] = {};
    ASSERT_TRUE(state->FindKey("collisionbounds"));
    state->ReadFloats(bounds, 4);
    // The bounds lie around the object's own position: 640 pixels wide in all, they cover x 0 to
    // 640 when the zone stands at x 320.
    EXPECT_EQ(bounds[0], -320.0f);
    EXPECT_EQ(bounds[1], 320.0f);
}

TEST_F(BoardContent, TileBurnPaletteRunsFromDarkToLight)
{
    ZQColour colours[256] = {};
    auto buffer = pack.Bytes("resources\\TileBurn.pal");
    ASSERT_TRUE(ReadRiffPalette(buffer.get(), colours, 256));
    // The sum of the three channels. They are promoted to int before they are added, so the sum
    // does not wrap at 255.
    auto brightness = [](const ZQColour& c) { return c.red + c.green + c.blue; };
    EXPECT_LT(brightness(colours[0]), 30);
    EXPECT_GT(brightness(colours[255]), 600);
    // Neighbours may drop by up to 2 in the sum: 300 after 302 passes, 299 does not. The ends are
    // held by the two checks above.
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(brightness(colours[i]) + 2, brightness(colours[i - 1])) << i;
}

TEST_F(BoardContent, SoundTableNamesSixteenPlayableWaves)
{
    auto table = pack.Definition("resources\\entities\\sounds.ent");
    const char* keys[] = {"BrickCrack", "BrickHit", "WallHit", "Goal", "LoseBall", "WinRound", "LoseRound", "TallyScore",
                          "TallyScoreStep", "FreeLife", "BannerIntro", "LightningCharge", "MenuSpin", "MenuSetTransition",
                          "MenuTransition", "NewMessage"};
    for (const char* key : keys) {
        const std::string path = StringKey(*table, key);
        auto buffer = pack.Bytes(path);
        // A plain wave header takes 44 bytes, so a file no longer than that would hold no sound.
        ASSERT_GT(buffer->GetSize(), 44) << key;
        ZQSoundData sound;
        // The loader reports success by returning null.
        EXPECT_EQ(ZQLoadWave(*buffer, sound), nullptr) << key;
        EXPECT_EQ(sound.sampleRate, 22050u);
        // At 22050 samples a second, 200 frames are about 9 milliseconds, so this rules out a
        // sound that is all but empty.
        EXPECT_GT(sound.FrameCount(), 200u) << key;
    }
}

TEST_F(BoardContent, FiveBackgroundsFillTheBoard)
{
    for (const char* name : {"deepspace", "circuit", "steelhall", "aurora", "ember"}) {
        const ZQRawImage image = pack.Bmp(std::string("resources\\images\\backgrounds\\") + name + ".bmp");
        EXPECT_EQ(image.Width(), 640) << name;
        EXPECT_EQ(image.Height(), 480) << name;
        // Each background gets a sheet of its own, named after it, to be looked at.
        ContactSheet sheet(640, 480);
        sheet.Place(image, nullptr, 0, 0);
        sheet.Save(std::string("background-") + name);
    }
}

// A board as the game would show it, for a person to look at.
TEST_F(BoardContent, SaveContactSheets)
{
    ContactSheet board(640, 480);
    // The background goes first because everything after it is drawn on top.
    board.Place(pack.Bmp("resources\\images\\backgrounds\\deepspace.bmp"), nullptr, 0, 0);
    const std::string images = "resources\\images\\";
    // Takes the centre of the picture, as the board's objects are placed, while Place takes the
    // top left corner: a 40 by 20 brick at (100, 170) starts at (80, 160).
    auto sprite = [&](ContactSheet& sheet, const std::string& base, int cx, int cy) {
        const ZQRawImage image = pack.Bmp(images + base + ".bmp");
        const ZQRawImage alpha = pack.Bmp(images + base + "_alpha.bmp");
        sheet.Place(image, &alpha, cx - image.Width() / 2, cy - image.Height() / 2);
    };
    // The end zones are centred on the top and bottom edges, so half of each lies outside the
    // sheet.
    sprite(board, "endzones\\endzone", 320, 0);
    sprite(board, "endzones\\endzone", 320, 480);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 12; ++col) {
            // Rows 0, 1, 6 and 7 take one hit, rows 2 and 5 two, and rows 3 and 4 three, which
            // makes the board symmetric from top to bottom.
            const int hits = row < 2 || row > 5 ? 1 : row == 2 || row == 5 ? 2 : 3;
            // Shows some bricks one hit short of breaking. Column 1, row 3 gives 10 % 5 == 0, so
            // its three-hit brick has damage 2. One-hit bricks stay at 0.
            const int damage = (col * 7 + row) % 5 == 0 ? hits - 1 : 0;
            // The outer columns are steel. Elsewhere a colour lasts three columns and moves on by
            // one each row: column 1, row 3 picks entry 3 and gives "bricks\green3_2".
            const std::string base = col == 0 || col == 11 ? "bricks\\steel"
                                     : "bricks\\" + std::string(kColours[(row + col / 3) % 8]) + std::to_string(hits) + "_" + std::to_string(damage);
            sprite(board, base, 100 + col * 40, 170 + row * 20);
        }
    const auto crystal = pack.List(images + "bricks\\crystal_0.img");
    const auto crystalAlpha = pack.List(images + "bricks\\crystal_0_alpha.img");
    // A single frame from the middle of the animation stands for it, placed by its top left corner
    // and not by its centre.
    board.Place(crystal[3], &crystalAlpha[3], 300, 140);
    sprite(board, "paddles\\default_red", 320, 30);
    sprite(board, "paddles\\default_blue", 250, 450);
    sprite(board, "balls\\ball_red", 360, 110);
    sprite(board, "balls\\ball_blue", 200, 380);
    sprite(board, "balls\\ball_blue", 280, 420);
    const auto explosion = pack.List(images + "effects\\explosion.img");
    const auto explosionAlpha = pack.List(images + "effects\\explosion_alpha.img");
    board.Place(explosion[4], &explosionAlpha[4], 480, 330);
    EXPECT_FALSE(board.Save("board").empty());

    ContactSheet effects(640, 480, 0x0842);
    int y = 4;
    for (const char* list : {"explosion", "spawnring_red", "spawnring_blue", "split", "swap"}) {
        const auto frames = pack.List(images + "effects\\" + list + ".img");
        const auto alphas = pack.List(images + "effects\\" + list + "_alpha.img");
        for (size_t i = 0; i < frames.size(); ++i)
            effects.Place(frames[i], &alphas[i], 4 + 52 * int(i), y);
        // The lists differ in frame height, so each row starts 4 pixels below the frames of the
        // one before.
        y += frames[0].Height() + 4;
    }
    for (const char* list : {"splashtop_red", "splashbottom_blue"}) {
        const auto frames = pack.List(images + "effects\\" + list + ".img");
        const auto alphas = pack.List(images + "effects\\" + list + "_alpha.img");
        // Takes every second frame, 0 to 8, as the splashes are wide: at 128 pixels a column the
        // fifth starts at x 516.
        for (size_t i = 0; i < 5; ++i)
            effects.Place(frames[i * 2], &alphas[i * 2], 4 + 128 * int(i), y);
        y += 66;
    }
    EXPECT_FALSE(effects.Save("effects").empty());
}

} // namespace
