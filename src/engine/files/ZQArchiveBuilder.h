#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ZQFile;
class ZQFileSystem;

// Writes ".zqa" archives in the layout ZQArchiveManager reads: header,
// directory, then the members' bytes back to back in directory order.
class ZQArchiveBuilder {
public:
    struct Member {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // Told (1, 2 x count) once, then (2, 1) as each source has been read and
    // again for each member once the archive is written.
    using Progress = std::function<void(int32_t stage, int32_t amount)>;

    // The archive's bytes; false when names or sizes do not fit the format
    // (everything must lie below 2^31).
    static bool Encode(const std::vector<Member>& members, std::vector<uint8_t>& out);

    // Reads every name whole through opener (read, binary), stores it under
    // that name and writes the archive to out. False, with a log line, when a
    // source does not open or the archive would not fit the format; out is
    // then left as it was.
    static bool Build(ZQFileSystem& opener, const std::vector<std::string>& names, ZQFile& out,
                      const Progress& progress = {});
};
