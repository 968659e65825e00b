#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

// Writes the bytes to a new file beside path, makes them durable and renames
// the new file over path, so an interrupted or failed save always leaves the
// old file whole. The file gets the given mode. On failure the new file is
// removed, errno holds the error of the step that failed, and failedStep (when
// given) names it: "create", "write", "fsync", "close" or "rename".
bool ZQReplaceFile(const std::string& path, const void* data, size_t size, mode_t mode,
                   const char** failedStep = nullptr);
