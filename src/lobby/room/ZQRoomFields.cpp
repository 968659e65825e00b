/*
 * Moves length-prefixed texts, ids and counts between memory and the room files, and loads a whole
 * file into a buffer or says why it could not. The readers test a stored size against the bytes
 * left before using it. FieldRun keeps small fields in a fixed array until it is full or flushed,
 * so bytes reach the file in the order they were put.
 */
#include "lobby/room/ZQRoomFields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFile.h"
#include "engine/resources/ZQCheckedReader.h"

namespace ZQRoomFields {

void WriteText(ZQFile& out, const std::string& text, size_t cap) {
    const size_t length = std::min(text.size(), cap);
    out.WriteInt32(int32_t(length));
    if (length > 0) out.WriteBytes(int32_t(length), text.data());
}

bool ReadText(ZQCheckedReader& in, std::string& text, size_t cap, int32_t* length) {
    int32_t stored = 0;
    // These tests come before the assign, so a damaged length neither sizes the string nor changes
    // text.
    if (!in.ReadS32(stored) || stored < 0 || size_t(stored) > cap || !in.Has(uint64_t(stored))) return false;
    text.assign(size_t(stored), '\0');
    if (stored > 0 && !in.ReadBytes(text.data(), size_t(stored))) return false;
    if (length) *length = stored;
    return true;
}

bool ReadGuid(ZQCheckedReader& in, ZQGuid& guid) {
    return in.Has(16) && in.ReadU32(guid.data1) && in.ReadU16(guid.data2) && in.ReadU16(guid.data3) &&
           in.ReadBytes(guid.data4, sizeof guid.data4);
}

ReadOutcome ReadWholeFile(const std::string& path, size_t maxBytes, ZQBuffer& out, int& error) {
    error = 0;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat below then
    // turns away what is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    }
    struct stat info;
    ReadOutcome outcome = ReadOutcome::kRead;
    if (::fstat(fd, &info) != 0) {
        error = errno;
        outcome = ReadOutcome::kFailed;
    } else if (!S_ISREG(info.st_mode)) {
        error = EISDIR;
        outcome = ReadOutcome::kFailed;
    }
    else if (uint64_t(info.st_size) > maxBytes)
        outcome = ReadOutcome::kTooLarge;
    if (outcome == ReadOutcome::kRead) {
        out.Allocate(int32_t(info.st_size), 0);
        size_t done = 0;
        while (done < size_t(info.st_size)) {
            const ssize_t got = ::read(fd, out.GetData() + done, size_t(info.st_size) - done);
            if (got < 0 && errno == EINTR) continue;
            // Zero means the file shrank after fstat; read sets no errno for that, so EIO is
            // reported.
            if (got <= 0) {
                error = got < 0 ? errno : EIO;
                break;
            }
            done += size_t(got);
        }
        if (done != size_t(info.st_size)) outcome = ReadOutcome::kFailed;
    }
    ::close(fd);
    return outcome;
}

bool ReadCount(ZQCheckedReader& in, uint32_t& count, size_t entryBytes) {
    // The product is taken in 64 bits: in 32, a count of 268435456 with 16-byte entries would wrap
    // to 0 and seem to fit.
    return in.ReadU32(count) && uint64_t(count) * entryBytes <= uint64_t(in.Remaining());
}

void FieldRun::Text(const std::string& text, size_t cap) {
    const size_t length = std::min(text.size(), cap);
    S32(int32_t(length));
    // With 1000 bytes used, a text of 100 does not fit the 24 left: the run, its length field
    // included, goes out first and the text starts at 0.
    if (length > kBytes - used) Flush();
    if (length > kBytes) {
        out.WriteBytes(int32_t(length), text.data());
        return;
    }
    if (length > 0) std::memcpy(bytes + used, text.data(), length);
    used += length;
}

void FieldRun::Flush() {
    if (used > 0) out.WriteBytes(int32_t(used), bytes);
    used = 0;
}

}  // namespace ZQRoomFields
