// Compiles a board-set source into a board file, refusing a set unfit for
// play: kvboard <source> <output.tbs> <definitions folder>
// The folder holds the definitions the boards place (one type a file).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BoardChecks.h"
#include "BoardSource.h"
#include "BoardWriter.h"
#include "ByteOutput.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kvboard <source> <output.tbs> <definitions folder>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kvboard: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    BoardSetRecord boardSet;
    std::string error;
    if (!ParseBoardSource(text.str(), boardSet, error)) {
        std::fprintf(stderr, "kvboard: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const DefinitionFolder definitions(argv[3]);
    error = CheckBoardSet(boardSet, [&](const std::string& name) { return definitions.TraitsOf(name); });
    if (!error.empty()) {
        std::fprintf(stderr, "kvboard: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::error_code ignored;
    const std::filesystem::path output(argv[2]);
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path(), ignored);
    if (!SaveBytesToFile(argv[2], EncodeBoardFile(boardSet))) {
        std::fprintf(stderr, "kvboard: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
