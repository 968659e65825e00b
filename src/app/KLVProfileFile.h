#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KLVPlayer;
class ZQProtectedText;

// A player profile file: a small header, the player record, and the
// record's running check value. Little-endian.
namespace KLVProfileFile {
constexpr uint32_t kMagic = 0x504C5952;  // "RYLP"
constexpr uint32_t kFormat = 1;
constexpr int32_t kRoomVersion = 15;
constexpr const char* kExtension = ".lpl";
// A profile holds a record of a few kilobytes; anything far larger is not one.
constexpr size_t kMaxFileBytes = 1 << 20;

// The whole file for the player.
std::vector<uint8_t> Write(KLVPlayer& player, ZQProtectedText* secrets);

enum class ReadResult { kOk, kNotProfile, kDamaged, kCorrupted };
// Reads a profile into player. kNotProfile: another magic; kDamaged: the
// bytes end early or hold a value out of range; kCorrupted: the check value
// differs.
ReadResult Read(const uint8_t* data, size_t size, KLVPlayer& player, ZQProtectedText* secrets);

// Fuzzing only: a wrong check value is let through, so that the fuzzer
// reaches what lies behind it.
void SkipCheckComparison(bool skip);

// "<GUID text>.lpl", the only name a profile file has.
std::string FileName(const KLVPlayer& player);
}  // namespace KLVProfileFile
