/*
 * Lists the user's files by name ending and reads one whole into memory. Listing and reading are
 * separate steps, so the reader makes its own checks on the file it opens and does not rely on
 * what the listing saw.
 */
#include "app/KLVUserFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

bool ReadUserFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Asked of the open descriptor, so the file measured is the file read. The size limit is
    // tested before any memory is taken.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(size_t(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A file that shrank while read is taken as far as it goes.
                ok = n == 0;
                break;
            }
            got += size_t(n);
        }
        // Cuts the buffer to what arrived: 10 bytes expected and 4 read before the end leaves 4.
        bytes.resize(got);
    }
    ::close(fd);
    return ok;
}

std::vector<std::string> FindUserFiles(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The link test is needed because is_regular_file follows links.
        if (it->is_symlink(error) || !it->is_regular_file(error))
            continue;
        const std::string name = it->path().filename().string();
        if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}
