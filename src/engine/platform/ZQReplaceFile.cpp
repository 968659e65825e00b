/*
 * Saves go through a temporary file that takes the target's place only once its bytes are on disk.
 * A save first clears old leftovers from the folder, then creates, fills, syncs and closes the
 * temporary, renames it and syncs the folder. The first failing step stops the later ones, except
 * the close and the removal of the temporary. The set of folders already cleared is shared by all
 * threads under a lock.
 */
#include "engine/platform/ZQReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The slash is kept, so "/a" gives "/" and not an empty name.
    return slash == std::string::npos ? std::string{"./"} : path.substr(0, slash + 1);
}

bool IsTemporaryName(const char* name) {
    const size_t length = std::strlen(name);
    const size_t suffix = std::strlen(kTemporarySuffix);
    return length > suffix && std::strcmp(name + length - suffix, kTemporarySuffix) == 0;
}

// A save that was killed leaves its temporary behind; the first save into a
// folder in this run removes those old enough not to be another program's
// save in progress.
void RemoveStaleTemporaries(const std::string& path) {
    static std::mutex lock;
    static std::set<std::string> cleaned;
    const std::string folder = FolderOf(path);
    {
        std::lock_guard<std::mutex> hold(lock);
        // The folder is recorded before the scan, so one that cannot be opened is not tried again.
        if (!cleaned.insert(folder).second) return;
    }
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    const int folderFd = ::dirfd(listing);
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat info;
        if (!IsTemporaryName(entry->d_name) || ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && now - info.st_mtime >= kStaleTemporarySeconds)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace

bool WriteAllAt(int fd, const void* data, size_t size, off_t at) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        // With 10 bytes for offset 100, a first write of 4 leaves 6 to go at 104.
        const ssize_t wrote = ::pwrite(fd, bytes + done, size - done, at + off_t(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

void SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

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
    RemoveStaleTemporaries(path);
    // Being in the same folder keeps both names on one file system, which rename needs. mkstemps
    // fills in the X's in this string, so later steps use the real name.
    std::string temporary = path + ".XXXXXX" + kTemporarySuffix;
    const int fd = ::mkstemps(temporary.data(), int(std::strlen(kTemporarySuffix)));
    check(fd >= 0, "create");
    if (fd >= 0) {
        // mkstemps creates the file for its owner alone; fchmod sets the mode regardless of the
        // umask.
        check(::fchmod(fd, mode) == 0, "create");
        if (!failed) check(WriteAllAt(fd, data, size, 0), "write");
        if (!failed) check(::fsync(fd) == 0, "fsync");
        // Runs even after a failure, so the descriptor does not leak.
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
