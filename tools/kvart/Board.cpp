// The board's pictures and definitions: end zones, bricks, the ball, the
// paddle, the short-lived effects and the brick glow palette.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Art.h"
#include "ByteOutput.h"
#include "Definitions.h"
#include "RiffPaletteWriter.h"

namespace {

// Both end in a slash because file and folder names are appended to them directly.
const std::string kImages = "resources/images/";
const std::string kEntities = "resources/entities/board/";

// The collision bounds are written from halves of these sizes in whole numbers, so the sizes must
// stay even. The rivet positions in the brick pictures are fixed numbers for 40 × 20 and have to
// be moved along with them.
constexpr int kBrickWidth = 40, kBrickHeight = 20;
constexpr int kPaddleWidth = 80, kPaddleHeight = 20; // the paddle redraws an 80 × 80 square
// Used for the drawn sphere and for the collision radius alike, so the ball bounces where it is
// seen to end.
constexpr float kBallRadius = 8.0f;

// ---- Layers and states ---------------------------------------------------

Definition SpriteLayer(const std::string& type, const std::string& base)
{
    // The two file names are the ones SaveSprite writes for the same base, so a layer and its
    // picture must be given the same string.
    Definition layer{"KLVSpriteLayer", type, {}};
    layer.File("image", base + ".bmp").File("alphaimage", base + "_alpha.bmp").Key("transparent", 1);
    return layer;
}

// The counterpart of SpriteLayer for pictures written by SaveFrames, which end in .img. The type
// is the name under which a state refers to the layer.
Definition AnimLayer(const std::string& type, const std::string& base, float frameRate, bool loopOnce)
{
    Definition layer{"KLVAniSpriteLayer", type, {}};
    layer.File("image", base + ".img").File("alphaimage", base + "_alpha.img").Key("transparent", 1);
    layer.Key("framerate", std::to_string(frameRate)).Key("looponce", loopOnce ? 1 : 0);
    return layer;
}

// The numbers of one particle burst. The bursts here are filled by position, without field names,
// so a field that is added, removed or moved shifts the values in Debris and WriteEffects, often
// without a compile error.
struct Burst {
    int perSecond, total;
    float emitMs;
    float spreadX, spreadY, dirX, dirY, dirSpreadX, dirSpreadY, speed, speedSpread, gravityY, alpha, fade;
    Rgba colour;
    int colourSpread;
};

Definition ParticleLayer(const std::string& type, const Burst& b)
{
    // std::to_string writes a float with six decimals, so a spread of 16 and 7 becomes
    // "16.000000,7.000000".
    auto pair = [](float x, float y) { return std::to_string(x) + "," + std::to_string(y); };
    auto colour = [](Rgba c) {
        // Channels run from 0 to 1 and are cut, not rounded, to whole numbers. Nothing is clamped
        // here, so a colour above 1 would be written as more than 255.
        return std::to_string(int(c.r * 255)) + "," + std::to_string(int(c.g * 255)) + "," + std::to_string(int(c.b * 255)) + ",255";
    };
    Definition layer{"KLVParticleLayer", type, {}};
    layer.Key("ParticlesPerSecond", b.perSecond).Key("TotalParticles", b.total).Key("ParticleEmitTime", std::to_string(b.emitMs));
    layer.Key("PositionVariance", pair(b.spreadX, b.spreadY)).Key("Direction", pair(b.dirX, b.dirY));
    layer.Key("DirectionVariance", pair(b.dirSpreadX, b.dirSpreadY)).Key("Speed", std::to_string(b.speed));
    layer.Key("SpeedVariance", std::to_string(b.speedSpread)).Key("Gravity", pair(0, b.gravityY));
    layer.Key("Alpha", std::to_string(b.alpha)).Key("AlphaVariance", "30").Key("FadeRate", std::to_string(b.fade));
    layer.Key("Colour", colour(b.colour));
    // One spread serves red, green and blue, so particles stray from the base colour by the same
    // range in each channel.
    const std::string spread = std::to_string(b.colourSpread);
    layer.Key("ColourVariance", spread + "," + spread + "," + spread + ",255");
    return layer;
}

// States are written with their layers named in order.
Definition StateOf(const std::string& type, const std::vector<std::pair<std::string, std::string>>& layers)
{
    Definition state{"KLVObjectState", type, {}};
    // Layer keys count from 1 while the vector counts from 0, so the first entry becomes "Layer1"
    // with the value "class,type". An empty list gives NumLayers 0, which the end state of an
    // effect uses.
    state.Key("NumLayers", int(layers.size()));
    for (size_t k = 0; k < layers.size(); ++k)
        state.Key("Layer" + std::to_string(k + 1), layers[k].first + "," + layers[k].second);
    return state;
}

// Saves the definitions one after another in the given folder. A failure does not stop the loop:
// Save is called before ok is looked at, so the rest are still written and the result reports the
// failure.
bool SaveAll(const std::vector<Definition>& definitions, const std::string& folder)
{
    bool ok = true;
    for (const Definition& d : definitions)
        ok = d.Save(folder) && ok;
    return ok;
}

// Writes the edges of a box centred on the object as left, right, top, bottom. A 40 × 20 brick
// passes its halves 20 and 10 and gets "-20,20,-10,10".
std::string Bounds(int halfW, int halfH)
{
    return std::to_string(-halfW) + "," + std::to_string(halfW) + "," + std::to_string(-halfH) + "," + std::to_string(halfH);
}

// ---- Bricks ----------------------------------------------------------------

struct BrickColour {
    // Goes into the picture's file name and the brick's type name, as in red3_2 and brickred3, so
    // a change here renames both.
    const char* name;
    Rgba colour;
};

const BrickColour kBrickColours[] = {
    {"red", Rgb(210, 50, 45)},     {"orange", Rgb(235, 125, 35)}, {"yellow", Rgb(230, 200, 50)},
    {"green", Rgb(70, 180, 70)},   {"cyan", Rgb(50, 185, 200)},   {"blue", Rgb(55, 100, 215)},
    {"purple", Rgb(150, 70, 200)}, {"grey", Rgb(140, 145, 155)},
};

// Cracks: short jagged lines from the edges inward, dark with a lit lip.
void DrawCracks(Canvas& c, int count, uint32_t seed)
{
    for (int k = 0; k < count; ++k) {
        // The first draw places the crack along the brick. The second chooses its edge: below 0.5
        // it starts at the top and runs down, otherwise at the bottom and runs up.
        const float u = Noise(k * 3.7f + 0.5f, 1.3f, seed);
        const float v = Noise(k * 5.1f + 0.5f, 7.9f, seed);
        float x = 4 + u * (c.Width() - 8), y = v < 0.5f ? 1.0f : c.Height() - 1.0f;
        float dy = v < 0.5f ? 1.0f : -1.0f, dx = (Noise(k * 2.3f, 4.4f, seed) - 0.5f) * 2.0f;
        // Four steps of 3.2 rows reach from row 1 to row 13.8, past the middle of a 20-row brick.
        for (int step = 0; step < 4; ++step) {
            const float nx = x + dx * 3.0f + (Noise(k + step * 1.7f, 9.1f, seed) - 0.5f) * 4.0f;
            const float ny = y + dy * 3.2f;
            // The light line is drawn first and 0.8 to the right and below, so the dark line
            // covers most of it and a thin lip remains.
            StrokeLine(c, x + 0.8f, y + 0.8f, nx + 0.8f, ny + 0.8f, 0.6f, Rgba{1, 1, 1, 0.3f});
            StrokeLine(c, x, y, nx, ny, 0.8f, Rgba{0.08f, 0.06f, 0.05f, 0.8f});
            x = nx;
            y = ny;
            if (y < 2 || y > c.Height() - 2)
                break;
        }
    }
}

// A brick that takes `hits` hits, at `damage` hits taken.
Canvas BrickPicture(Rgba colour, int hits, int damage, uint32_t seed)
{
    Canvas c(kBrickWidth, kBrickHeight);
    BevelStyle style;
    style.radius = 3.0f;
    style.bevel = 3.0f;
    style.grain = 0.12f;
    style.seed = seed;
    // The hit count chooses the look here and does not limit the damage: the crystal asks for the
    // plain one-hit look and still passes a damage of 1.
    if (hits == 3) {
        // Armoured: a steel frame round a coloured core.
        DrawMetal(c, 0, 0, kBrickWidth, kBrickHeight, 3.0f, Rgb(150, 160, 178), seed);
        BevelStyle rim = style;
        rim.strength = 0.7f;
        // The tint is translucent, so the metal drawn before it shows through the bevel.
        DrawBevelBox(c, 0, 0, kBrickWidth, kBrickHeight, Rgba{0.55f, 0.6f, 0.68f, 0.45f}, rim);
        BevelStyle core = style;
        core.radius = 2.0f;
        core.bevel = 2.0f;
        DrawBevelBox(c, 5, 4, kBrickWidth - 5, kBrickHeight - 4, colour, core);
        for (auto [x, y] : {std::pair{2.5f, 2.5f}, {37.5f, 2.5f}, {2.5f, 17.5f}, {37.5f, 17.5f}})
            DrawSphere(c, x, y, 1.4f, Rgb(210, 215, 225), 15.0f);
    } else {
        DrawBevelBox(c, 0, 0, kBrickWidth, kBrickHeight, colour, style);
        if (hits == 2) { // a second, inner bevel: a tougher brick
            BevelStyle inner = style;
            inner.radius = 2.0f;
            inner.bevel = 2.0f;
            inner.outline = 0.3f;
            DrawBevelBox(c, 6, 5, kBrickWidth - 6, kBrickHeight - 5, Scaled(colour, 1.1f), inner);
        }
    }
    if (damage > 0) {
        // Damage 1 draws three cracks and damage 2 draws five. The damage is part of the seed, so
        // a further hit gets a new set of cracks and does not extend the earlier ones.
        DrawCracks(c, damage * 2 + 1, seed * 7 + uint32_t(damage));
        for (int y = 0; y < c.Height(); ++y)
            for (int x = 0; x < c.Width(); ++x) {
                Rgba& p = c.At(x, y);
                // Another 7% darker per hit, cracks included, so two hits leave 0.86 of the
                // brightness. The old alpha is put back to keep the brick's rounded outline.
                p = WithAlpha(Scaled(p, 1.0f - 0.07f * damage), p.a);
            }
    }
    return c;
}

// The spread of 16 by 7 stays within the brick's half size of 20 by 10, so the pieces start inside
// the brick that broke.
Burst Debris(Rgba colour)
{
    return Burst{4000, 60, 40, 16, 7, 0, 0, 1, 1, 70, 50, 260, 230, -420, colour, 40};
}

// A brick type: states 1..hits with shapes, then a broken state of debris.
bool WriteBrick(const std::string& type, const std::string& className, int hits, const std::vector<std::string>& images,
                bool animated, Rgba debris)
{
    // There must be at least as many images as hits, since image k belongs to the state with k
    // hits taken. The names of the states are gathered in the same order, because the brick lists
    // them by number.
    std::vector<Definition> defs;
    std::vector<std::string> states;
    for (int k = 0; k < hits; ++k) {
        const std::string layer = type + "layer" + std::to_string(k + 1);
        defs.push_back(animated ? AnimLayer(layer, images[size_t(k)], 10, false) : SpriteLayer(layer, images[size_t(k)]));
        // The class is read from the layer that was just added, so this has to come before the
        // state itself is appended.
        Definition state = StateOf(type + "state" + std::to_string(k + 1), {{defs.back().className, layer}});
        state.Key("HitPoints", 20 + 10 * k).Key("collisiontype", "rect").Key("collisionbounds", Bounds(kBrickWidth / 2, kBrickHeight / 2));
        // The name is copied before the state is moved into the list on the next line; afterwards
        // it could be empty.
        states.push_back(state.typeName);
        defs.push_back(std::move(state));
    }
    const std::string debrisLayer = type + "debris";
    defs.push_back(ParticleLayer(debrisLayer, Debris(debris)));
    Definition broken = StateOf(type + "broken", {{"KLVParticleLayer", debrisLayer}});
    broken.File("SoundFile", "resources/sounds/shatter.wav");
    // Appended after the intact states, so a brick of three hits has four states and the broken
    // one is number 4.
    states.push_back(broken.typeName);
    defs.push_back(std::move(broken));
    Definition brick{className, type, {}};
    // Hit points and score grow with the hits: a brick of three hits gets 30 hit points and 75
    // destroy points.
    brick.Key("category", 1).Key("preload", 1).Key("hitpoints", 10 * hits).Key("destroypoints", 25 * hits).Key("numhits", hits);
    brick.References("NumStates", "State", "KLVObjectState", states);
    defs.push_back(std::move(brick));
    return SaveAll(defs, kEntities + "bricks");
}

// Draws and defines the coloured bricks in three strengths, then the steel brick and the crystal.
// Steel is put together by hand because it has no broken state and its second state leads back to
// the first, which WriteBrick cannot express.
bool WriteBricks()
{
    bool ok = true;
    // Goes up by one per picture: 8 colours with 1 + 2 + 3 pictures use 11 to 58. A colour
    // inserted in the middle of the table therefore changes the grain and cracks of the bricks
    // after it.
    uint32_t seed = 11;
    for (const BrickColour& colour : kBrickColours)
        for (int hits = 1; hits <= 3; ++hits) {
            std::vector<std::string> images;
            // A picture is made for each damage below the hit count. The last hit needs none, as
            // it leads to the debris state.
            for (int damage = 0; damage < hits; ++damage) {
                const std::string base = kImages + "bricks/" + colour.name + std::to_string(hits) + "_" + std::to_string(damage);
                ok = SaveSprite(base, BrickPicture(colour.colour, hits, damage, seed++)) && ok;
                images.push_back(base);
            }
            ok = WriteBrick(std::string("brick") + colour.name + std::to_string(hits), "KLVSpriteBrick", hits, images, false, colour.colour) && ok;
        }

    // Unbreakable steel: a hit flashes it and it returns to its first state.
    Canvas steel(kBrickWidth, kBrickHeight);
    DrawMetal(steel, 0, 0, kBrickWidth, kBrickHeight, 3.0f, Rgb(165, 172, 188), 5);
    BevelStyle rim;
    rim.radius = 3.0f;
    rim.strength = 0.8f;
    DrawBevelBox(steel, 0, 0, kBrickWidth, kBrickHeight, Rgba{0.6f, 0.64f, 0.72f, 0.5f}, rim);
    for (auto [x, y] : {std::pair{4.0f, 4.0f}, {36.0f, 4.0f}, {4.0f, 16.0f}, {36.0f, 16.0f}})
        DrawSphere(steel, x, y, 1.8f, Rgb(200, 205, 215), 15.0f);
    // Copied after the rivets are drawn, so both pictures match and the flash seems to light the
    // same brick. Fully transparent pixels are skipped below, which keeps the corners clear.
    Canvas flash = steel;
    for (int y = 0; y < flash.Height(); ++y)
        for (int x = 0; x < flash.Width(); ++x)
            if (flash.At(x, y).a > 0)
                flash.At(x, y) = WithAlpha(Mix(flash.At(x, y), Rgb(255, 255, 255), 0.45f), flash.At(x, y).a);
    ok = SaveSprite(kImages + "bricks/steel", steel) && SaveSprite(kImages + "bricks/steel_flash", flash) && ok;
    {
        std::vector<Definition> defs{SpriteLayer("bricksteellayer1", kImages + "bricks/steel"),
                                     SpriteLayer("bricksteellayer2", kImages + "bricks/steel_flash")};
        Definition still = StateOf("bricksteelstate1", {{"KLVSpriteLayer", "bricksteellayer1"}});
        still.Key("HitPoints", 5).Key("collisiontype", "rect").Key("collisionbounds", Bounds(kBrickWidth / 2, kBrickHeight / 2));
        Definition lit = StateOf("bricksteelstate2", {{"KLVSpriteLayer", "bricksteellayer2"}});
        lit.Key("HitPoints", 5).Key("collisiontype", "rect").Key("collisionbounds", Bounds(kBrickWidth / 2, kBrickHeight / 2));
        // After 120 ms the lit state hands back to state 1, counted from 1 in the order of the
        // list below.
        lit.Key("NextState", 1).Key("NextStateTime", 120);
        defs.push_back(still);
        defs.push_back(lit);
        Definition brick{"KLVSpriteBrick", "bricksteel", {}};
        brick.Key("category", 2).Key("preload", 1).Key("hitpoints", 5).Key("destroypoints", 0).Key("numhits", 1);
        brick.References("NumStates", "State", "KLVObjectState", {"bricksteelstate1", "bricksteelstate2"});
        defs.push_back(brick);
        ok = SaveAll(defs, kEntities + "bricks") && ok;
    }

    // The crystal: a gem with a shine sweeping across it, two hits.
    std::vector<std::string> crystal;
    for (int damage = 0; damage < 2; ++damage) {
        std::vector<Canvas> frames;
        for (int f = 0; f < 8; ++f) {
            // The seed is the same for the eight frames, so grain and cracks hold still while the
            // shine moves over them.
            Canvas c = BrickPicture(Rgb(120, 90, 230), 1, damage, 77);
            // The band's position runs from -10 to 49.5. On the brick the slanted coordinate below
            // spans about -11 to 39, so the shine enters at the lower left corner and the last
            // frame has none, a short pause before the loop starts again.
            const float band = -10.0f + f * 8.5f;
            for (int y = 0; y < c.Height(); ++y)
                for (int x = 0; x < c.Width(); ++x) {
                    Rgba& p = c.At(x, y);
                    // Subtracting 0.6 of the row slants the band, so it lies further right the
                    // lower it gets. The shine fades to nothing 4 pixels from its middle; at 2
                    // pixels it mixes in 0.3 of the pale colour.
                    const float d = std::fabs((x - y * 0.6f) - band);
                    if (p.a > 0 && d < 4.0f)
                        p = WithAlpha(Mix(p, Rgb(235, 225, 255), (1.0f - d / 4.0f) * 0.6f), p.a);
                }
            frames.push_back(c);
        }
        const std::string base = kImages + "bricks/crystal_" + std::to_string(damage);
        ok = SaveFrames(base, frames) && ok;
        crystal.push_back(base);
    }
    return WriteBrick("brickcrystal", "KLVAnimSpriteBrick", 2, crystal, true, Rgb(170, 140, 255)) && ok;
}

// ---- Ball, paddle, end zone ---------------------------------------------------

Canvas BallPicture(Rgba team)
{
    Canvas c(24, 24);
    // A pale halo and a thin light rim, so that a ball reads on every
    // background, a red one on the ember and a blue one on the steel.
    DrawGlow(c, 12, 12, 12, WithAlpha(Mix(team, Rgb(255, 255, 255), 0.55f), 0.75f));
    // Drawn after the halo and before the sphere, so the sphere covers whatever part of the rim
    // falls inside its own radius.
    StrokeCircle(c, 12, 12, kBallRadius + 0.6f, 1.3f, WithAlpha(Rgb(255, 250, 235), 0.9f));
    DrawSphere(c, 12, 12, kBallRadius, Mix(team, Rgb(255, 255, 255), 0.15f), 35.0f);
    return c;
}

// Paints from back to front: the team's glow, the metal body, a translucent bevel, the caps and
// the strip. The body stops 2 pixels short of the canvas on each side, which leaves room for the
// glow around it.
Canvas PaddlePicture(Rgba team)
{
    Canvas c(kPaddleWidth, kPaddleHeight);
    const float y0 = 2, y1 = kPaddleHeight - 2;
    DrawGlowEllipse(c, 40, 10, 40, 10, WithAlpha(team, 0.35f));
    DrawMetal(c, 2, y0, kPaddleWidth - 2, y1, 6.0f, Rgb(175, 185, 205), 9);
    BevelStyle rim;
    rim.radius = 6.0f;
    rim.bevel = 3.0f;
    rim.strength = 0.6f;
    rim.outline = 0.8f;
    DrawBevelBox(c, 2, y0, kPaddleWidth - 2, y1, Rgba{0.6f, 0.65f, 0.75f, 0.35f}, rim);
    // Team-coloured caps and a lit strip along the middle.
    for (float x : {2.0f, float(kPaddleWidth - 14)}) {
        // The caps start at x = 2 and x = 66 and are 12 wide, so the right one ends at 78, level
        // with the body.
        BevelStyle cap;
        cap.radius = 5.0f;
        cap.bevel = 2.5f;
        DrawBevelBox(c, x, y0, x + 12, y1, team, cap);
    }
    FillBox(c, 20, 9, kPaddleWidth - 20, 11.5f, 1.2f, Mix(team, Rgb(255, 255, 255), 0.5f));
    // Laid over the strip at low opacity, so its light spills onto the metal above and below.
    DrawGlowEllipse(c, 40, 10, 22, 9.5f, WithAlpha(Mix(team, Rgb(255, 255, 255), 0.4f), 0.35f));
    return c;
}

// A paddle reduced to its metal body and two team-coloured ends, as finer detail would be lost at
// 24 × 12. It is saved as a single bitmap, without the separate alpha map that the sprites have.
Canvas LifeIcon(Rgba team)
{
    Canvas c(24, 12);
    DrawMetal(c, 0.5f, 2, 23.5f, 10, 3.5f, Rgb(175, 185, 205), 3);
    FillBox(c, 0.5f, 2, 6, 10, 3.0f, team);
    FillBox(c, 18, 2, 23.5f, 10, 3.0f, team);
    return c;
}

// An 8-bit glow pattern: index = intensity.
Canvas RadialPattern(int w, int h, float softness, uint32_t seed)
{
    Canvas c(w, h);
    c.Paint([&](float px, float py) {
        const float dx = (px - w / 2.0f) / (w / 2.0f), dy = (py - h / 2.0f) / (h / 2.0f);
        // Measured in half widths and half heights, so the pattern is an ellipse that fades to
        // zero where it meets the middle of each edge, and the corners stay empty.
        const float d = std::sqrt(dx * dx + dy * dy);
        const float flicker = 0.75f + 0.5f * FractalNoise(px * 0.4f, py * 0.4f, seed, 3);
        // A higher softness pulls the light towards the middle: halfway out, 1.3 leaves about 0.41
        // and 2.0 leaves 0.25. The flicker can exceed 1, hence the limit on the next line.
        const float v = std::pow(std::max(0.0f, 1.0f - d), softness) * flicker;
        return Rgba{1, 1, 1, std::min(1.0f, v)};
    });
    return c;
}

// Writes pictures, layers and states for both teams in one loop, then the ball and the paddle that
// list those states. Red comes first in both lists, so state 1 is red and state 2 blue. The two
// team arrays are matched by index.
bool WriteBallAndPaddle()
{
    bool ok = true;
    std::vector<Definition> defs;
    const char* teams[] = {"red", "blue"};
    const Rgba colours[] = {Palette::Red, Palette::Blue};
    std::vector<std::string> ballStates, paddleStates;
    for (int t = 0; t < 2; ++t) {
        const std::string ballBase = kImages + "balls/ball_" + teams[t];
        ok = SaveSprite(ballBase, BallPicture(colours[t])) && ok;
        defs.push_back(SpriteLayer(std::string("simpleball") + teams[t] + "layer", ballBase));
        // defs.back() is the layer added on the line before, so nothing may be appended between
        // the two.
        Definition ballState = StateOf(std::string("simpleball") + teams[t], {{"KLVSpriteLayer", defs.back().typeName}});
        ballState.Key("collisiontype", "circle").Key("collisionradius", std::to_string(kBallRadius));
        ballStates.push_back(ballState.typeName);
        defs.push_back(ballState);

        const std::string paddleBase = kImages + "paddles/default_" + teams[t];
        ok = SaveSprite(paddleBase, PaddlePicture(colours[t])) && ok;
        defs.push_back(SpriteLayer(std::string("defaultpaddle") + teams[t] + "layer", paddleBase));
        Definition paddleState = StateOf(std::string("defaultpaddle") + teams[t], {{"KLVSpriteLayer", defs.back().typeName}});
        // The collision box is the full 80 × 20 canvas, 2 pixels larger on each side than the
        // drawn metal body.
        paddleState.Key("collisiontype", "rect").Key("collisionbounds", Bounds(kPaddleWidth / 2, kPaddleHeight / 2));
        paddleStates.push_back(paddleState.typeName);
        defs.push_back(paddleState);
        ok = SaveBmp(kImages + "paddles/life_" + teams[t] + ".bmp", ToImage24(LifeIcon(colours[t]), KeyMode::Half)) && ok;
    }
    // These two patterns are saved as 8-bit indices, without a team colour of their own.
    ok = SaveBmp(kImages + "balls/fireballpattern.bmp", ToGreyIndex(RadialPattern(20, 20, 1.3f, 4))) && ok;
    ok = SaveBmp(kImages + "paddles/streak.bmp", ToGreyIndex(RadialPattern(120, 60, 2.0f, 8))) && ok;

    Definition ball{"KLVBallBase", "simpleball", {}};
    ball.Key("preload", 1).References("NumStates", "State", "KLVObjectState", ballStates);
    defs.push_back(ball);

    Definition paddle = SpritePaddle("defaultpaddle", paddleStates);
    defs.push_back(paddle);
    // SaveAll stands first so that the definitions are written even when a picture failed.
    return SaveAll(defs, kEntities + "objects") && ok;
}

Canvas EndZonePicture(Rgba team, uint32_t seed)
{
    // Only half of the strip shows at each end of the board: its middle row
    // lies on the board's edge and its first and last rows are the goal
    // lines. The defender's colour washes the zone, deepest at the board's
    // edge, with a slow shimmer; the goal line is a crisp light rule of the
    // same colour, with a soft glow spilling back into the zone.
    Canvas strip(640, 28);
    // Both tones come from the team's colour: a darker one for the board's edge and a half-white
    // one for the goal line and its glow.
    const Rgba deep = Scaled(team, 0.75f), light = Mix(team, Palette::White, 0.5f);
    strip.Paint([&](float px, float py) {
        // The distance is taken from the nearer long side, so the two halves mirror each other and
        // the same picture serves both ends of the board.
        const float d = std::min(py, 28.0f - py) - 0.5f; // rows from the goal line: 0 on it, 13 at the edge
        const float shimmer = 0.85f + 0.3f * FractalNoise(px * 0.03f, py * 0.3f, seed, 3);
        // Before the shimmer the opacity grows from 0.34 beside the goal line to 0.54 at the
        // board's edge.
        const float wash = (0.34f + 0.2f * std::pow(d / 13.0f, 1.3f)) * shimmer;
        if (d < 0.5f)
            return light;
        // The second row is a weaker tint of the rule, a step between the light line and the
        // translucent zone.
        if (d < 1.5f)
            return Mix(team, Palette::White, 0.3f);
        // Fades quickly: about 0.34 at d = 2 and 0.03 at d = 5.
        const float glow = 0.5f * std::exp(-(d - 1.5f) * 0.8f);
        const Rgba tone = Mix(Mix(team, deep, d / 13.0f), light, glow);
        return WithAlpha(tone, std::min(1.0f, wash + glow));
    });
    return strip;
}

bool WriteEndZone()
{
    // One state a defender's colour, red first: the end zone shows the state
    // of its colour. Both states have the same goal area. Red keeps the
    // plain names, which the board's contact sheet and checks look for.
    const char* teams[] = {"", "blue"};
    const Rgba colours[] = {Palette::Red, Palette::Blue};
    bool ok = true;
    std::vector<Definition> defs;
    std::vector<std::string> states;
    for (int t = 0; t < 2; ++t) {
        // Picture files put an underscore before the colour, as in endzone_blue, while the type
        // names below join it directly, as in endzonebluelayer.
        const std::string base = kImages + "endzones/endzone" + (t ? std::string("_") + teams[t] : "");
        ok = SaveSprite(base, EndZonePicture(colours[t], 21 + uint32_t(t))) && ok;
        defs.push_back(SpriteLayer(std::string("endzone") + teams[t] + "layer", base));
        Definition state = StateOf(std::string("endzone") + teams[t] + "state", {{"KLVSpriteLayer", defs.back().typeName}});
        // Half of the strip's 640 × 28; a strip of another size needs other bounds.
        state.Key("collisiontype", "rect").Key("collisionbounds", Bounds(320, 14));
        states.push_back(state.typeName);
        defs.push_back(state);
    }
    Definition zone{"KLVEndZone", "endzone", {}};
    zone.Key("preload", 1).References("NumStates", "State", "KLVObjectState", states);
    defs.push_back(zone);
    return SaveAll(defs, kEntities + "objects") && ok;
}

// ---- Effects -----------------------------------------------------------------

Rgba Fire(float heat)
{
    // Black-red-orange-yellow-white, the colours of the brick glow as well.
    const Rgba stops[] = {Rgb(0, 0, 0), Rgb(150, 20, 10), Rgb(235, 90, 20), Rgb(255, 190, 50), Rgb(255, 250, 220)};
    // Heat is limited to 0..1 and stretched over the four gaps between the five stops. A heat of
    // 0.6 becomes 2.4, which is 40% of the way from the orange stop to the yellow one.
    heat = std::clamp(heat, 0.0f, 1.0f) * 4.0f;
    // Full heat gives 4, and index 4 would read a stop past the end. Held at 3, it mixes the last
    // pair by 1 and yields the last stop.
    const int i = std::min(3, int(heat));
    return Mix(stops[i], stops[i + 1], heat - float(i));
}

// Twelve frames of a growing fireball with a thin ring running ahead of it. Progress t goes from 0
// to exactly 1, where the opacity of both is zero, so the animation ends on an empty frame.
std::vector<Canvas> ExplosionFrames()
{
    std::vector<Canvas> frames;
    for (int f = 0; f < 12; ++f) {
        const float t = f / 11.0f;
        Canvas c(64, 64);
        // The square root makes the ball burst out fast and then slow down: the radius starts at
        // 8, is already 19 at a quarter of the time and ends at 30.
        const float r = 8.0f + 22.0f * std::sqrt(t);
        c.Paint([&](float px, float py) {
            const float d = std::hypot(px - 32, py - 32) / r;
            // Adding the frame number moves the sampled part of the noise, so the flames change
            // shape from frame to frame instead of just growing.
            const float turbulence = FractalNoise(px * 0.18f + f, py * 0.18f, 31, 4);
            const float body = std::clamp(1.2f - d - 0.35f * turbulence, 0.0f, 1.0f);
            // The factor cools the fire as time passes, so the centre goes from near white towards
            // red.
            const float heat = body * (1.0f - 0.7f * t) + 0.1f;
            const float a = std::min(1.0f, body * 2.0f) * (1.0f - std::pow(t, 2.0f));
            return WithAlpha(Fire(heat), a);
        });
        StrokeCircle(c, 32, 32, 10 + 21 * t, 2.0f * (1 - t) + 0.5f, Rgba{1, 0.85f, 0.6f, 0.6f * (1 - t)});
        frames.push_back(c);
    }
    return frames;
}

// Serves two effects. Inward, the ring closes from radius 22 to 6 and grows stronger, for a ball
// about to appear; outward, it opens from 6 to 22 and fades to nothing, for a ball that splits.
std::vector<Canvas> RingFrames(Rgba colour, bool inward, int count)
{
    std::vector<Canvas> frames;
    for (int f = 0; f < count; ++f) {
        // Dividing by count - 1 makes the last frame land on 1. A count of 1 would divide zero by
        // zero, so at least two frames are needed.
        const float t = f / float(count - 1);
        const float r = inward ? 22.0f - 16.0f * t : 6.0f + 16.0f * t;
        const float fade = inward ? 0.4f + 0.6f * t : 1.0f - t;
        Canvas c(48, 48);
        DrawGlow(c, 24, 24, r + 6, WithAlpha(Mix(colour, Rgb(255, 255, 255), 0.35f), 0.4f * fade));
        StrokeCircle(c, 24, 24, r, 2.5f, WithAlpha(Mix(colour, Rgb(255, 255, 255), 0.5f), fade));
        for (int k = 0; k < 4; ++k) {
            // Four dots stand a quarter turn apart (1.5708 radians) and travel 2 radians round the
            // ring during the animation.
            const float a = k * 1.5708f + t * 2.0f;
            FillCircle(c, 24 + std::cos(a) * r, 24 + std::sin(a) * r, 1.6f, WithAlpha(Rgb(255, 255, 255), fade));
        }
        frames.push_back(c);
    }
    return frames;
}

// Two arcs in the team colours circle opposite each other, half a turn (3.14159) apart. Each is a
// row of 14 dots spanning about a quarter circle, shrinking from 2.6 to 0.65 in radius and fading
// along the row. The last frame is empty, as the overall fade reaches zero there.
std::vector<Canvas> SwapFrames()
{
    std::vector<Canvas> frames;
    for (int f = 0; f < 12; ++f) {
        const float t = f / 11.0f;
        const float fade = 1.0f - t * t;
        Canvas c(48, 48);
        for (int k = 0; k < 2; ++k) {
            const Rgba colour = k == 0 ? Palette::Red : Palette::Blue;
            const float start = t * 9.0f + k * 3.14159f;
            for (int s = 0; s < 14; ++s) {
                const float a = start + s * 0.12f;
                const float r = 15.0f + 3.0f * std::sin(t * 6.0f);
                FillCircle(c, 24 + std::cos(a) * r, 24 + std::sin(a) * r, 2.6f - s * 0.15f,
                           WithAlpha(Mix(colour, Rgb(255, 255, 255), 0.3f), fade * (1.0f - s / 16.0f)));
            }
        }
        frames.push_back(c);
    }
    return frames;
}

// A burst of light spreading from the goal line into the field.
std::vector<Canvas> SplashFrames(Rgba colour, bool downward)
{
    std::vector<Canvas> frames;
    for (int f = 0; f < 10; ++f) {
        const float t = f / 9.0f;
        Canvas c(128, 64);
        const float edgeY = downward ? 32.0f : 32.0f;
        c.Paint([&](float px, float py) {
            // Positive on the field's side of the middle row, which stands for the goal line.
            // Apart from two rows just behind the line, the other half stays transparent.
            const float into = downward ? py - edgeY : edgeY - py;
            if (into < -2)
                return Rgba{};
            // Scaled to the half canvas, so 1 is reached at its left, right and far borders.
            const float d = std::hypot((px - 64) / 64.0f, into / 32.0f);
            // The crest moves out from 0.25 to 0.95 of that distance during the ten frames, and so
            // ends just short of the border.
            const float wave = std::exp(-std::pow((d - 0.25f - 0.7f * t) / 0.12f, 2.0f));
            const float core = std::exp(-d * 5.0f) * (1.0f - t);
            return WithAlpha(Mix(colour, Rgb(255, 255, 255), core * 0.7f), std::min(1.0f, (wave * 0.8f + core) * (1.0f - t * 0.8f)));
        });
        frames.push_back(c);
    }
    return frames;
}

// An effect object: one showing state that ends after ms, then a state
// that deletes the object.
bool WriteEffect(const std::string& type, const std::string& frameBase, float frameRate, float ms, const Burst* burst)
{
    // The animation plays once and does not loop, so the showing time should be at least as long
    // as the frames need. A null burst leaves out the particle layer.
    std::vector<Definition> defs{AnimLayer(type + "anim", frameBase, frameRate, true)};
    std::vector<std::pair<std::string, std::string>> layers{{"KLVAniSpriteLayer", type + "anim"}};
    if (burst) {
        defs.push_back(ParticleLayer(type + "sparks", *burst));
        layers.push_back({"KLVParticleLayer", type + "sparks"});
    }
    Definition show = StateOf(type + "show", layers);
    show.Key("NextStateTime", int(ms));
    // No layers at all: the object shows nothing in this state and is deleted.
    Definition end = StateOf(type + "end", {});
    end.Key("DeleteObj", 1);
    defs.push_back(show);
    defs.push_back(end);
    Definition effect{"KLVBoardObject", type, {}};
    // The showing state names no successor, so the order of this list matters: the end state has
    // to stand right behind it.
    effect.Key("category", 3).Key("preload", 1).References("NumStates", "State", "KLVObjectState", {type + "show", type + "end"});
    defs.push_back(effect);
    return SaveAll(defs, kEntities + "effects");
}

// Saves each effect's frames before the definition that points at them. The showing times leave a
// margin after the last frame: twelve explosion frames at 20 a second take 600 of the 800 ms, and
// ten splash frames at 15 a second about 667 of the 1100.
bool WriteEffects()
{
    const std::string fx = kImages + "effects/";
    bool ok = SaveFrames(fx + "explosion", ExplosionFrames());
    const Burst sparks{3000, 50, 60, 6, 6, 0, 0, 1, 1, 120, 60, 120, 255, -380, Rgb(255, 180, 60), 50};
    ok = WriteEffect("ballexplosion", fx + "explosion", 20, 800, &sparks) && ok;

    ok = SaveFrames(fx + "spawnring_red", RingFrames(Palette::Red, true, 10)) && ok;
    ok = SaveFrames(fx + "spawnring_blue", RingFrames(Palette::Blue, true, 10)) && ok;
    ok = WriteEffect("redballspawn", fx + "spawnring_red", 20, 600, nullptr) && ok;
    ok = WriteEffect("blueballspawn", fx + "spawnring_blue", 20, 600, nullptr) && ok;

    ok = SaveFrames(fx + "split", RingFrames(Palette::Gold, false, 8)) && ok;
    const Burst gold{3000, 30, 40, 4, 4, 0, 0, 1, 1, 90, 40, 0, 255, -500, Rgb(255, 215, 90), 30};
    ok = WriteEffect("ballsplit", fx + "split", 20, 500, &gold) && ok;

    ok = SaveFrames(fx + "swap", SwapFrames()) && ok;
    ok = WriteEffect("ballswap", fx + "swap", 20, 650, nullptr) && ok;

    const char* teams[] = {"red", "blue"};
    const Rgba colours[] = {Palette::Red, Palette::Blue};
    for (int t = 0; t < 2; ++t)
        for (int top = 0; top < 2; ++top) {
            // The side is the end of the board where the goal lies, so a splash at the top spreads
            // downward and one at the bottom upward.
            const std::string side = top ? "top" : "bottom";
            const std::string base = fx + "splash" + side + "_" + teams[t];
            ok = SaveFrames(base, SplashFrames(colours[t], top == 1)) && ok;
            // Droplets thrown from the goal line into the field.
            const Burst spray{2500, 70, 120, 30, 2, 0, top ? 1.0f : -1.0f, 0.8f, 0.3f, 160, 80, top ? -120.0f : 120.0f, 240, -300,
                              Mix(colours[t], Rgb(255, 255, 255), 0.3f), 40};
            // The spray's gravity has the opposite sign to its direction, so the droplets slow
            // down and are drawn back towards the goal line.
            ok = WriteEffect("goalsplash" + side + teams[t], base, 15, 1100, &spray) && ok;
        }
    return ok;
}

// The brick glow's colours: index = heat, from black through red and orange
// to a pale yellow.
bool WriteTileBurnPalette()
{
    std::vector<ZQColour> colours;
    for (int i = 0; i < 256; ++i) {
        // Dividing by 255 makes entry 0 black and entry 255 the palest stop; entry 128 lies just
        // past the orange one.
        const Rgba c = Fire(i / 255.0f);
        // Fire mixes colours within 0..1, so these casts stay in the range of a byte.
        colours.push_back(ZQColour::FromRGBA(uint8_t(c.r * 255), uint8_t(c.g * 255), uint8_t(c.b * 255), 0));
    }
    if (!SaveBytesToFile("resources/TileBurn.pal", EncodeRiffPalette(colours))) {
        std::fprintf(stderr, "kvart: cannot write resources/TileBurn.pal\n");
        return false;
    }
    return true;
}

} // namespace

// The writers stand before "&& ok", so a failure in one does not keep the next from running, and
// the result is true when they all succeed. They share no data, just the output folders, so their
// order is free.
bool BuildBoard()
{
    bool ok = WriteBricks();
    ok = WriteBallAndPaddle() && ok;
    ok = WriteEndZone() && ok;
    ok = WriteEffects() && ok;
    return WriteTileBurnPalette() && ok;
}
