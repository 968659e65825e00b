/*
 * Turns the text of a board source into a BoardSetRecord, one line at a time. SplitWords cuts a
 * line into words, the first word picks the statement, and Number and Real convert its arguments.
 * Lines depend on what came before: layer statements act on the last layer added, and a row uses
 * the legend and grid in force when it is read. The first bad line ends the parse with its number
 * in error, leaving in out whatever was read so far.
 */
#include "BoardSource.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace {

// What a legend character stands for in the rows of the current layer.
struct Legend {
    std::string className;
    std::string definitionName;
};

bool Number(const std::string& word, uint32_t& out)
{
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. An empty word also
    // ends at '\0', so it needs its own test; out changes only on success.
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = uint32_t(value);
    return true;
}

bool Real(const std::string& word, float& out)
{
    char* end = nullptr;
    // Unlike Number, this writes out even when the word is refused.
    out = std::strtof(word.c_str(), &end);
    return !word.empty() && *end == '\0';
}

}  // namespace

bool SplitWords(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        // '\r' counts as a blank, so files with CRLF line ends read the same.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            // '#' is looked for only where a word would start: "a#b" stays one word, and a row
            // beginning with '#' has to be quoted.
            ++i;
        } else if (line[i] == '#') {
            break;
        } else if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                return false;
            // The quotes are dropped, and "" gives an empty word, which still counts towards the
            // number of words.
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
                ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

bool ParseBoardSource(const std::string& text, BoardSetRecord& out, std::string& error)
{
    out = BoardSetRecord{};
    std::map<char, Legend> legend;
    float gridX = 0, gridY = 0, stepX = 0, stepY = 0;
    int rowIndex = 0;
    uint32_t stage = 0;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> w;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Returns false so that a caller can set the message and leave in one statement.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (!SplitWords(line, w))
            return fail("unclosed quote");
        if (w.empty())
            continue;
        const std::string& key = w[0];
        // Fetched afresh for each line, since adding a layer may move the others in memory.
        BoardLayerRecord* layer = out.layers.empty() ? nullptr : &out.layers.back();
        const bool needsLayer = key == "background" || key == "powerups" || key == "tag" || key == "legend" ||
                                key == "grid" || key == "row" || key == "object";
        if (needsLayer && !layer)
            return fail("'" + key + "' before the first layer");
        // The conditions do the reading: Number and Real store straight into their targets, which
        // is why powerups and tag have empty bodies. A known key with a wrong word count or a bad
        // value matches no branch and ends in "cannot read".
        if (key == "boardset" && w.size() == 3 && Number(w[1], out.id)) {
            out.name = w[2];
        } else if (key == "pack" && w.size() == 3 && Number(w[1], out.packId)) {
            out.packName = w[2];
        } else if (key == "thumbnail" && w.size() == 2) {
            out.thumbnailName = w[1];
        } else if (key == "hidden" && w.size() == 2 && (w[1] == "0" || w[1] == "1")) {
            out.hidden = w[1] == "1";
        } else if (key == "campaign" && w.size() == 2 && Number(w[1], stage) && stage < kCampaignStages) {
            out.extraFlag = uint8_t(stage + 1);
        } else if (key == "layer" && w.size() == 2) {
            out.layers.emplace_back();
            out.layers.back().name = w[1];
            // The legend and the row count start anew with each layer, but the grid carries over
            // until another grid statement.
            legend.clear();
            rowIndex = 0;
        } else if (key == "background" && w.size() == 2) {
            layer->background = w[1];
        } else if (key == "powerups" && w.size() == 2 && Number(w[1], layer->powerUpMask)) {
        } else if (key == "tag" && w.size() == 2 && Number(w[1], layer->tag)) {
        } else if (key == "legend" && w.size() == 4 && w[1].size() == 1) {
            legend[w[1][0]] = Legend{w[2], w[3]};
        } else if (key == "grid" && w.size() == 5 && Real(w[1], gridX) && Real(w[2], gridY) && Real(w[3], stepX) &&
                   Real(w[4], stepY)) {
            rowIndex = 0;
        } else if (key == "row" && w.size() == 2) {
            for (size_t c = 0; c < w[1].size(); ++c) {
                if (w[1][c] == '.')
                    continue;
                auto found = legend.find(w[1][c]);
                if (found == legend.end())
                    return fail(std::string("no legend for '") + w[1][c] + "'");
                // With grid 20 10 40 20, the third character of the second row lands at x = 20 +
                // 40 * 2 = 100, y = 10 + 20 * 1 = 30.
                layer->objects.push_back(BoardObjectRecord{found->second.className, found->second.definitionName,
                                                           gridX + stepX * float(c), gridY + stepY * float(rowIndex)});
            }
            // A row of dots alone still counts, so it leaves a gap.
            ++rowIndex;
        } else if (key == "object" && w.size() == 5) {
            BoardObjectRecord object{w[1], w[2], 0.0f, 0.0f};
            if (!Real(w[3], object.x) || !Real(w[4], object.y))
                return fail("object position is not a number");
            layer->objects.push_back(object);
        } else {
            return fail("cannot read '" + line + "'");
        }
    }
    // An empty quoted name is refused just like a missing statement.
    if (out.name.empty())
        return error = "no boardset line", false;
    return true;
}
