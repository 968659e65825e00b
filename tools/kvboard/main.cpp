// Compiles board-set sources into board files: kvboard <source> <output.tbs>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BoardSource.h"
#include "BoardWriter.h"
#include "ByteOutput.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvboard <source> <output.tbs>\n");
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
