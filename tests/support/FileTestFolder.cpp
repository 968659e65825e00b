/*
 * Gives a test its own temporary folder with helpers to write, read and look up files in it.
 */
#include "FileTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

FileTestFolder::FileTestFolder()
{
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array, and the result
    // is copied into path before the array goes.
    char pattern[] = "/tmp/kvfiles-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr) << "mkdtemp failed";
    path = made ? made : "";
}

FileTestFolder::~FileTestFolder()
{
    std::error_code error;
    // An empty path means that no folder was made, so nothing is removed. The variable counts as
    // set even with an empty value, and the error code keeps remove_all from throwing out of the
    // destructor.
    if (!path.empty() && !std::getenv("KOLVANE_KEEP_TEST_FOLDERS"))
        fs::remove_all(path, error);
}

std::string FileTestFolder::Join(const std::string& relative) const
{
    return path + "/" + relative;
}

void FileTestFolder::Write(const std::string& relative, const std::string& bytes) const
{
    fs::path file = Join(relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << file;
}

void FileTestFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    Write(relative, std::string(bytes.begin(), bytes.end()));
}

void FileTestFolder::MakeFolder(const std::string& relative) const
{
    fs::create_directories(Join(relative));
}

std::string FileTestFolder::Read(const std::string& relative) const { return ReadPath(Join(relative)); }

std::string FileTestFolder::ReadPath(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep whitespace and zero bytes; a file that did not open yields the
    // end at once, hence an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileTestFolder::Exists(const std::string& relative) const
{
    std::error_code error;
    return fs::exists(Join(relative), error);
}
