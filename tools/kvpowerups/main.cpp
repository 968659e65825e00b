// kvpowerups: the ten power-up types with their pictures, written in the
// stage folder it runs in.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Painter.h"

namespace {

// Draws a capsule picture for each row of a table and saves it with the definitions that use it,
// six files a row. main makes the two folders and walks the table: Picture paints the canvas,
// SaveBmp stores it as colour and as an alpha map, and Write stores the layer, the resting state,
// the flying state and the power-up, which refer to one another by type name. A failed save does
// not stop the run; it clears one flag, which picks the exit code.
struct PowerUpArt {
    const char* type;    // type name, also the picture's name
    const char* effect;  // "PowerUpEnt": class,type of the effect
    Rgba colour;
    int mark;            // which emblem is drawn on the capsule
};

// The type goes into file names and definition texts alike, so a changed name moves the whole set
// together; files written under the old name stay behind.
const PowerUpArt kPowerUps[] = {
    {"puminigun", "KLVGattling,minigun", Rgb(150, 160, 175), 0},
    {"pufireball", "Fireball,fireball", Rgb(240, 110, 30), 1},
    {"puflamer", "KLVFlamer,flamer", Rgb(230, 70, 40), 2},
    {"pucatchball", "KLVCatchBall,catchball", Rgb(90, 200, 120), 3},
    {"puscore2x", "Score2X,score2x", Rgb(240, 190, 60), 4},
    {"puscore5x", "Score5X,score5x", Rgb(250, 150, 40), 5},
    {"pusplitball", "SplitBall,splitball", Rgb(80, 200, 220), 6},
    {"puswapball", "SwapBall,swapball", Rgb(170, 90, 220), 7},
    {"pudestroyoppball", "DestroyOppBall,destroyoppball", Rgb(200, 40, 60), 8},
    {"pulightning", "Lightning,lightning", Rgb(120, 150, 255), 9},
};

// Picture's coordinates are plain numbers for a canvas of 24 with its middle at 12,12; a new size
// here does not scale them.
constexpr int kSize = 24;

Canvas Picture(const PowerUpArt& art)
{
    Canvas c(kSize, kSize);
    // Painted from back to front: the glow comes first, so that the box covers its middle and
    // leaves it visible only round the rim.
    DrawGlow(c, 12, 12, 12, WithAlpha(art.colour, 0.6f));
    BevelStyle rim;
    rim.radius = 7.0f;
    rim.bevel = 2.5f;
    DrawBevelBox(c, 2, 4, 22, 20, art.colour, rim);
    const Rgba ink = Rgb(250, 250, 250);
    switch (art.mark) {
    case 0: for (float y : {9.0f, 12.0f, 15.0f}) StrokeLine(c, 6, y, 18, y, 1.5f, ink); break;
    case 1: DrawSphere(c, 12, 12, 5, Rgb(255, 220, 120)); break;
    case 2: FillPolygon(c, {{8, 17}, {12, 6}, {16, 17}}, Rgb(255, 230, 90)); break;
    case 3: StrokeCircle(c, 12, 12, 5, 1.6f, ink); break;
    case 4: StrokeLine(c, 7, 8, 11, 16, 1.6f, ink); StrokeLine(c, 11, 8, 7, 16, 1.6f, ink);
            StrokeLine(c, 14, 8, 18, 8, 1.6f, ink); StrokeLine(c, 18, 8, 14, 16, 1.6f, ink); StrokeLine(c, 14, 16, 18, 16, 1.6f, ink); break;
    case 5: StrokeLine(c, 7, 8, 11, 16, 1.6f, ink); StrokeLine(c, 11, 8, 7, 16, 1.6f, ink);
            StrokeLine(c, 14, 8, 18, 8, 1.6f, ink); StrokeLine(c, 14, 8, 14, 12, 1.6f, ink); StrokeLine(c, 14, 12, 18, 14, 1.6f, ink);
            StrokeLine(c, 18, 14, 14, 16, 1.6f, ink); break;
    case 6: FillCircle(c, 8, 12, 3, ink); FillCircle(c, 16, 9, 3, ink); FillCircle(c, 16, 15, 3, ink); break;
    case 7: StrokeLine(c, 6, 9, 18, 9, 1.5f, ink); StrokeLine(c, 18, 15, 6, 15, 1.5f, ink);
            FillPolygon(c, {{16, 6}, {19, 9}, {16, 12}}, ink); FillPolygon(c, {{8, 12}, {5, 15}, {8, 18}}, ink); break;
    case 8: StrokeLine(c, 8, 8, 16, 16, 2.0f, ink); StrokeLine(c, 16, 8, 8, 16, 2.0f, ink); break;
    // Mark 9 has no case of its own and gets its bolt here, as would a number the switch does not
    // know.
    default: FillPolygon(c, {{13, 5}, {8, 13}, {12, 13}, {10, 19}, {16, 10}, {12, 10}}, Rgb(255, 250, 180)); break;
    }
    return c;
}

bool Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

}  // namespace

int main()
{
    const std::string images = "resources/images/powerups/";
    const std::string entities = "resources/entities/board/powerups/";
    std::error_code error;
    // With an error_code these calls do not throw, and a folder that already exists is no error,
    // so the tool can run again in the same place.
    std::filesystem::create_directories(images, error);
    std::filesystem::create_directories(entities, error);
    bool ok = true;
    for (const PowerUpArt& art : kPowerUps) {
        const Canvas picture = Picture(art);
        const std::string base = images + art.type;
        // The save stands left of && so that it runs even when ok is already false; the other way
        // round, one failure would skip every later file.
        ok = SaveBmp(base + ".bmp", ToImage24(picture, KeyMode::Alpha)) && ok;
        ok = SaveBmp(base + "_alpha.bmp", ToAlphaMap(picture)) && ok;
        const std::string t = art.type;
        const std::string file = "resources\\images\\powerups\\" + t;
        ok = Write(entities + t + "layer.ent", "class KLVSpriteLayer\ntype " + t + "layer\nimage \"" + file +
                                                   ".bmp\"\nalphaimage \"" + file + "_alpha.bmp\"\ntransparent 1\n") && ok;
        // Resting on a level it has a shape a ball can hit; in flight it has none.
        ok = Write(entities + t + "rest.ent", "class KLVObjectState\ntype " + t + "rest\nNumLayers 1\nLayer1 KLVSpriteLayer," +
                                                  t + "layer\ncollisiontype rect\ncollisionbounds -11,11,-8,8\n") && ok;
        ok = Write(entities + t + "fly.ent", "class KLVObjectState\ntype " + t + "fly\nNumLayers 1\nLayer1 KLVSpriteLayer," +
                                                 t + "layer\n") && ok;
        // FlyingState counts from 1 and points at State2, the fly state; reordering the states
        // means changing this number too.
        ok = Write(entities + t + ".ent", "class KLVPowerUp\ntype " + t + "\ncategory 2\npreload 1\nNumStates 2\nState1 KLVObjectState," +
                                              t + "rest\nState2 KLVObjectState," + t + "fly\nFlyingState 2\nPowerUpEnt " +
                                              art.effect + "\nSpawnSound \"resources\\sounds\\paddle\\spawn.wav\"\n"
                                              "CollectSound \"resources\\sounds\\freelife.wav\"\n") && ok;
    }
    if (!ok)
        std::fprintf(stderr, "kvpowerups: a file could not be written\n");
    return ok ? 0 : 1;
}
