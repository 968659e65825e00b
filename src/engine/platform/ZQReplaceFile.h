#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

// Writes the bytes to a new file beside path, makes them durable and renames
// the new file over path, so an interrupted or failed save always leaves the
// old file whole. The file gets the given mode. On failure the new file is
// removed, errno holds the error of the step that failed, and failedStep (when
// given) names it: "create", "write", "fsync", "close" or "rename".
//
// The new file is named path + ".XXXXXX" + kTemporarySuffix. A save killed
// midway leaves one behind: the first save into a folder in a run removes
// such files there that are kStaleTemporarySeconds old or more.
constexpr const char* kTemporarySuffix = ".kvpart";
constexpr long kStaleTemporarySeconds = 60;
bool ZQReplaceFile(const std::string& path, const void* data, size_t size, mode_t mode,
                   const char** failedStep = nullptr);

// Its two steps, for files written in place: writes all the bytes at the
// offset, retrying short writes (false on an error, errno set); and syncs
// the folder holding path, which makes a new name or a rename in it
// durable.
bool WriteAllAt(int fd, const void* data, size_t size, off_t at);
void SyncFolderOf(const std::string& path);
