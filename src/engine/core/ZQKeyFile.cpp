/*
 * Loads a secret key from its file, making the file first when nothing stands at the path.
 * LoadOrCreate reads even a key it has just made back through Load, so new and old files pass the
 * same checks. Those checks use the open descriptor, so the file examined is the file read.
 */
#include "engine/core/ZQKeyFile.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/ZQLog.h"

namespace {

constexpr mode_t kKeyMode = 0600;

bool ReadAll(int fd, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        // End of file before size bytes is a failure, so a file cut short never yields a partial
        // key.
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

// Why an open key file is refused, or null when it is fit to use.
const char* Refusal(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_uid != ::geteuid()) return "owned by another user";
    if (info.st_mode & (S_IRWXG | S_IRWXO)) return "open to other users";
    if (info.st_size != off_t(ZQKeyFile::kBytes)) return "not the size of a key";
    return nullptr;
}

// Writes a fresh key to a private new file beside path and links it in under
// path, so a reader never sees a partly written key and the first creator's
// key stays when several race. False with errno EEXIST when path already exists.
bool CreateKey(const std::string& path) {
    ZQKeyFile::Key fresh;
    randombytes_buf(fresh.data(), fresh.size());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.%08x.new", long(::getpid()), unsigned(randombytes_random()));
    const std::string scratch = path + suffix;
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kKeyMode);
    if (fd < 0) {
        sodium_memzero(fresh.data(), fresh.size());
        return false;
    }
    // The umask can take bits away from the mode given to open, so fchmod sets it exactly. fsync
    // comes before the link, so that path does not name a key still unwritten to disk.
    bool written = ::fchmod(fd, kKeyMode) == 0 && WriteAll(fd, fresh.data(), fresh.size()) && ::fsync(fd) == 0;
    sodium_memzero(fresh.data(), fresh.size());
    written = ::close(fd) == 0 && written;
    // link fails with EEXIST when path is taken, where a rename would replace the key of whoever
    // came first.
    const bool linked = written && ::link(scratch.c_str(), path.c_str()) == 0;
    const int error = errno;
    ::unlink(scratch.c_str());
    // LoadOrCreate reads errno to tell a lost race from a real failure. It is restored after the
    // unlink, and a failed write becomes EIO.
    errno = linked ? 0 : (written ? error : EIO);
    return linked;
}

}  // namespace

namespace ZQKeyFile {

bool Load(const std::string& path, Key& key) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; Refusal then turns it
    // away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        LogMessage("Key file %s cannot be opened: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info;
    const char* refusal = ::fstat(fd, &info) == 0 ? Refusal(info) : "cannot be examined";
    const bool read = !refusal && ReadAll(fd, key.data(), key.size());
    ::close(fd);
    if (refusal) LogMessage("Key file %s refused: %s", path.c_str(), refusal);
    else if (!read) LogMessage("Key file %s cannot be read", path.c_str());
    if (!read) sodium_memzero(key.data(), key.size());
    return read;
}

bool LoadOrCreate(const std::string& path, Key& key) {
    if (sodium_init() < 0) std::abort();
    struct stat info;
    // lstat also finds a dangling symbolic link, so that goes to Load and is refused. EEXIST means
    // another creator won, and its key is loaded.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT && !CreateKey(path) && errno != EEXIST) {
        LogMessage("Key file %s cannot be created: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return Load(path, key);
}

}  // namespace ZQKeyFile
