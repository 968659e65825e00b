/*
 * Decides whether a board set keeps the rules of play, returning the first broken rule as text, or
 * an empty string when all hold. CheckBoardSet goes layer by layer through CheckLayer, which tests
 * an object's placement, definition and mirror image in that order and asks for a breakable brick
 * last. How a brick plays comes in through the traitsOf callback, so the rules themselves touch no
 * files. DefinitionFolder can answer that callback: its constructor indexes paths once, and
 * TraitsOf rereads the definition text at each question.
 */
#include "BoardChecks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/files/ZQDefinitionText.h"

namespace {

constexpr float kBoardWidth = 640.0f, kBoardHeight = 480.0f;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string At(float x, float y)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g)", double(x), double(y));
    return text;
}

bool IsBrick(const BoardObjectRecord& object)
{
    return object.className == "KLVSpriteBrick" || object.className == "KLVAnimSpriteBrick";
}

// Where an object lies wrong, or empty.
std::string PlacementFault(const BoardObjectRecord& object)
{
    // x and y are the centre of the cell, so its edges lie 20 to either side and 10 above and
    // below.
    const float left = object.x - kCellWidth / 2, right = object.x + kCellWidth / 2;
    const float top = object.y - kCellHeight / 2, bottom = object.y + kCellHeight / 2;
    if (left < 0 || right > kBoardWidth || top < 0 || bottom > kBoardHeight)
        return "lies off the board";
    // The bands nest, so the outer one is tested first: at y = 20 the top edge is 10, inside both
    // bands, and is reported as the goal line. The smallest y that passes is 70, with its top edge
    // at exactly 60.
    if (top < kGoalLineDepth)
        return "lies on the top goal line";
    if (bottom > kBoardHeight - kGoalLineDepth)
        return "lies on the bottom goal line";
    if (top < kPaddleRowDepth)
        return "lies on the top paddle row";
    if (bottom > kBoardHeight - kPaddleRowDepth)
        return "lies on the bottom paddle row";
    return {};
}

// The object at the mirrored place, or null.
const BoardObjectRecord* MirrorOf(const BoardLayerRecord& layer, const BoardObjectRecord& object)
{
    // An object at y = 100 looks for a partner at y = 380 in the same column. One on the centre
    // line, y = 240, finds itself and so counts as mirrored.
    const float mirrorY = kBoardHeight - object.y;
    for (const BoardObjectRecord& other : layer.objects)
        if (std::fabs(other.x - object.x) < 0.01f && std::fabs(other.y - mirrorY) < 0.01f)
            return &other;
    return nullptr;
}

std::string CheckLayer(const BoardLayerRecord& layer, const BrickTraitsOf& traitsOf)
{
    const std::string board = "board '" + layer.name + "'";
    bool breakable = false;
    for (const BoardObjectRecord& object : layer.objects) {
        const std::string what = object.definitionName + " at " + At(object.x, object.y);
        const std::string fault = PlacementFault(object);
        if (!fault.empty())
            return board + ": " + what + " " + fault;
        // Unknown is refused before the mirror comparison, because two undescribed definitions
        // would compare equal and pass as symmetric.
        const BrickTraits traits = traitsOf(object.definitionName);
        if (traits.kind == BrickKind::Unknown)
            return board + ": no definition describes '" + object.definitionName + "'";
        const BoardObjectRecord* mirror = MirrorOf(layer, object);
        const std::string asymmetric = board + " is not top-to-bottom symmetric: " + what;
        if (!mirror)
            return asymmetric + " has nothing at " + At(object.x, kBoardHeight - object.y);
        if (mirror->className != object.className || !(traitsOf(mirror->definitionName) == traits))
            return asymmetric + " faces " + mirror->definitionName + ", which plays differently";
        // The class is tested too, so an object of another class never makes a board winnable,
        // even if its definition breaks.
        breakable = breakable || (traits.kind == BrickKind::Breakable && IsBrick(object));
    }
    // An empty layer skips the loop and is refused here.
    if (!breakable)
        return board + " has no breakable brick";
    return {};
}

}  // namespace

std::string CheckBoardSet(const BoardSetRecord& set, const BrickTraitsOf& traitsOf)
{
    if (set.layers.empty())
        return "the set has no board";
    for (const BoardLayerRecord& layer : set.layers) {
        const std::string fault = CheckLayer(layer, traitsOf);
        if (!fault.empty())
            return fault;
    }
    return {};
}

DefinitionFolder::DefinitionFolder(const std::string& root)
{
    // The error_code overloads keep a missing folder from throwing; the index then stays empty and
    // TraitsOf answers Unknown.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // emplace keeps the first path when two files share a stem, whatever their folders or
        // case.
        if (it->is_regular_file(error) && Lower(path.extension().string()) == ".ent")
            files.emplace(Lower(path.stem().string()), path.string());
    }
}

bool DefinitionFolder::Read(const std::string& type, std::string& text) const
{
    // An unindexed type leaves text untouched; a file that cannot be opened empties it and gives
    // false below.
    auto found = files.find(Lower(type));
    if (found == files.end())
        return false;
    std::ifstream in(found->second, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return bool(in);
}

BrickTraits DefinitionFolder::TraitsOf(const std::string& definition) const
{
    std::string bytes;
    ZQDefinitionText object;
    if (!Read(definition, bytes) || !object.LoadFromMemory(bytes.data(), bytes.size()))
        return {};
    // A definition with no states stays Unbreakable; the loop can only turn it Breakable, and no
    // later state turns it back.
    BrickTraits traits{BrickKind::Unbreakable, 0};
    if (object.FindKey("numhits"))
        object.ReadInts(&traits.hits, 1);
    int32_t states = 0;
    if (object.FindKey("NumStates"))
        object.ReadInts(&states, 1);
    for (int32_t k = 1; k <= states; ++k) {
        std::string reference;
        if (!object.FindKey("State" + std::to_string(k)) || !object.ReadString(&reference))
            return {};
        ZQDefinitionText state;
        // The type is what follows the first comma: "a,b" gives "b". Without a comma find returns
        // npos, npos + 1 wraps to 0, and the whole reference is the type.
        const std::string type = reference.substr(reference.find(',') + 1);
        if (!Read(type, bytes) || !state.LoadFromMemory(bytes.data(), bytes.size()))
            return {};
        if (!state.FindKey("collisiontype"))
            traits.kind = BrickKind::Breakable;
    }
    return traits;
}
