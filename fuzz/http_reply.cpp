// Reply bytes into the HTTP client's header and body handling, in the
// pieces the network might deliver them: byte 0 is the piece size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/ZQHttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t piece = size_t(data[0]) + 1;
    ZQHttpReply reply;
    for (size_t at = 1; at < size; at += piece) {
        const size_t count = std::min(piece, size - at);
        const std::vector<uint8_t> bytes(data + at, data + at + count);
        if (!reply.Append(bytes.data(), int32_t(count))) break;
    }
    reply.ParseHeader();
    const std::string text = reply.GetText();
    if (reply.GetStatusCode() < 0 || reply.GetContentLength() < 0) std::abort();
    if (!reply.IsHeaderComplete() && !reply.GetHeaderText().empty()) std::abort();
    if (text.size() > size_t(ZQHttpReply::kLimit)) std::abort();
    return 0;
}
