// Compiles board-set sources into board files, refusing a set unfit for play.
//   kvboard <source> <output.tbs> <definitions folder>
//   kvboard --recipes <recipes> <output folder> <definitions folder>
//       expands every set of a recipe file and compiles it to <file>.tbs
//   kvboard --print <recipes> <output folder>
//       writes the expanded sources (<file>.board) for a person to read
// The definitions folder holds the definitions the boards place (one type a
// file).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BoardChecks.h"
#include "BoardSource.h"
#include "BoardWriter.h"
#include "ByteOutput.h"
#include "Recipes.h"

namespace {

// Turns board-set text into board files along one path: parse into a BoardSetRecord, check it
// against the definitions, encode, save. A plain source goes straight to Compile, while a recipe
// file is first expanded into the same kind of source text, so both meet the same checks. Printing
// stops after the expansion and therefore needs no definitions folder. The helpers report their
// own failures on stderr and pass back false or 1, and main ends with 1 for a failed run or 2 for
// a wrong command line.
bool ReadText(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kvboard: cannot read %s\n", path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

void MakeParent(const std::filesystem::path& output)
{
    // With an error code, create_directories does not throw on failure; a folder that could not be
    // made then shows up as the failed save that follows.
    std::error_code ignored;
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path(), ignored);
}

// Parses, checks and writes one set; errors name `origin`.
bool Compile(const std::string& text, const std::string& origin, const std::string& output,
             const DefinitionFolder& definitions)
{
    BoardSetRecord boardSet;
    std::string error;
    if (!ParseBoardSource(text, boardSet, error)) {
        std::fprintf(stderr, "kvboard: %s: %s\n", origin.c_str(), error.c_str());
        return false;
    }
    // The checker reaches the definitions only through this callback, by name. An empty string
    // means the set passed.
    error = CheckBoardSet(boardSet, [&](const std::string& name) { return definitions.TraitsOf(name); });
    if (!error.empty()) {
        std::fprintf(stderr, "kvboard: %s: %s\n", origin.c_str(), error.c_str());
        return false;
    }
    // The disk is touched only after parsing and checks succeed, so a refused set leaves an
    // earlier output file as it was.
    MakeParent(output);
    if (!SaveBytesToFile(output, EncodeBoardFile(boardSet))) {
        std::fprintf(stderr, "kvboard: cannot write %s\n", output.c_str());
        return false;
    }
    return true;
}

bool ReadRecipes(const char* path, PackRecipe& pack)
{
    std::string text, error;
    if (!ReadText(path, text))
        return false;
    if (!ParseRecipes(text, pack, error)) {
        std::fprintf(stderr, "kvboard: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

int CompileRecipes(const char* recipes, const std::string& folder, const char* definitionRoot)
{
    PackRecipe pack;
    if (!ReadRecipes(recipes, pack))
        return 1;
    const DefinitionFolder definitions(definitionRoot);
    // The first set to fail ends the run: files of earlier sets stay written, later sets are not
    // attempted.
    for (const BoardSetRecipe& set : pack.sets) {
        const std::string origin = std::string(recipes) + " (set " + set.file + ")";
        if (!Compile(ExpandBoardSet(pack, set), origin, folder + "/" + set.file + ".tbs", definitions))
            return 1;
    }
    return 0;
}

int PrintRecipes(const char* recipes, const std::string& folder)
{
    PackRecipe pack;
    if (!ReadRecipes(recipes, pack))
        return 1;
    // The expanded text is neither parsed nor checked here, so a set that Compile would refuse can
    // still be printed and read.
    for (const BoardSetRecipe& set : pack.sets) {
        const std::string path = folder + "/" + set.file + ".board";
        const std::string text = ExpandBoardSet(pack, set);
        MakeParent(path);
        if (!SaveBytesToFile(path, std::vector<uint8_t>(text.begin(), text.end()))) {
            std::fprintf(stderr, "kvboard: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The flag forms are tested before the plain one because `--print` with two arguments also
    // gives argc 4.
    if (argc == 5 && std::strcmp(argv[1], "--recipes") == 0)
        return CompileRecipes(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "--print") == 0)
        return PrintRecipes(argv[2], argv[3]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kvboard <source> <output.tbs> <definitions folder>\n"
                             "       kvboard --recipes <recipes> <output folder> <definitions folder>\n"
                             "       kvboard --print <recipes> <output folder>\n");
        return 2;
    }
    std::string text;
    if (!ReadText(argv[1], text))
        return 1;
    return Compile(text, argv[1], argv[2], DefinitionFolder(argv[3])) ? 0 : 1;
}
