#pragma once
#include <array>
#include <cstdint>
#include <string>

// A per-user secret key kept in a file of its own: exactly kBytes random
// bytes, readable by its owner only. Used for the stored-secret key and for
// an installation's own key.
namespace ZQKeyFile {

constexpr size_t kBytes = 32;
using Key = std::array<uint8_t, kBytes>;

// Reads the key at path. False (logged) when the file is missing, is a
// symbolic link or not a regular file, belongs to another user, can be read or
// written by anyone else, or does not hold exactly kBytes bytes.
bool Load(const std::string& path, Key& key);

// Load, and when no file exists yet, creates one with fresh random bytes
// (mode 0600). Creators racing on the same path all end with the one key that
// won; an existing file that is refused is never replaced.
bool LoadOrCreate(const std::string& path, Key& key);

}  // namespace ZQKeyFile
