#include "engine/platform/ZQReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// Makes the rename itself durable.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string{"."} : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool ZQReplaceFile(const std::string& path, const void* data, size_t size, mode_t mode, const char** failedStep) {
    const char* failed = nullptr;
    int error = 0;
    // The error worth reporting is that of the step that failed, not of the
    // clean-up after it.
    auto check = [&](bool ok, const char* step) {
        if (!ok && !failed) {
            failed = step;
            error = errno;
        }
    };
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    check(fd >= 0, "create");
    if (fd >= 0) {
        check(::fchmod(fd, mode) == 0, "create");
        if (!failed) check(WriteAll(fd, static_cast<const uint8_t*>(data), size), "write");
        if (!failed) check(::fsync(fd) == 0, "fsync");
        check(::close(fd) == 0, "close");
        if (!failed) check(std::rename(temporary.c_str(), path.c_str()) == 0, "rename");
        if (failed) ::unlink(temporary.c_str());
    }
    if (failedStep) *failedStep = failed;
    if (failed) {
        errno = error;
        return false;
    }
    SyncFolderOf(path);
    return true;
}
