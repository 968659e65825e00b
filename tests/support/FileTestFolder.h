#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends (kept when KOLVANE_KEEP_TEST_FOLDERS is set, to read a failed
// test's logs).
class FileTestFolder {
public:
    FileTestFolder();
    ~FileTestFolder();
    FileTestFolder(const FileTestFolder&) = delete;
    FileTestFolder& operator=(const FileTestFolder&) = delete;

    const std::string& Path() const { return path; }
    // Path() + "/" + relative ('/' between folders).
    std::string Join(const std::string& relative) const;
    // Writes the file, making its folders first.
    void Write(const std::string& relative, const std::string& bytes) const;
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    void MakeFolder(const std::string& relative) const;
    // The file's bytes; empty when it cannot be read.
    std::string Read(const std::string& relative) const;
    // Any file's bytes, by its whole path; empty when it cannot be read.
    static std::string ReadPath(const std::string& path);
    bool Exists(const std::string& relative) const;

private:
    std::string path;
};
