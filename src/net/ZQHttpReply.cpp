#include "net/ZQHttpReply.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr char kHeaderEnd[] = "\r\n\r\n";
constexpr int32_t kInitialCapacity = 1024;

// A decimal number at the start of the text (after blanks); 0 when none,
// and never past what a 32-bit count holds.
int32_t LeadingNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return int32_t(value);
}

}  // namespace

void ZQHttpReply::Reset() {
    buffer.Allocate(kInitialCapacity, 0);
    used = 0;
    headerText.clear();
    dataReceived = headerComplete = headerParsed = false;
    bodyBytes = statusCode = contentLength = 0;
}

bool ZQHttpReply::Append(const uint8_t* bytes, int32_t count) {
    if (!bytes || count <= 0) return true;
    if (count > kLimit - used) return false;
    dataReceived = true;
    // One byte more than the text, always 0, so the text ends there.
    if (used + count + 1 > buffer.GetSize()) {
        const int32_t wanted = std::max(used + count + 1, buffer.GetSize() * 2);
        if (buffer.Grow(wanted - buffer.GetSize()) < used + count + 1) return false;
    }
    uint8_t* data = buffer.GetData();
    std::memcpy(data + used, bytes, size_t(count));
    const int32_t before = used;
    used += count;
    data[used] = 0;
    if (headerComplete) {
        bodyBytes += count;
        return true;
    }
    // The blank line may straddle the previous bytes.
    const std::string_view all(reinterpret_cast<const char*>(data), size_t(used));
    const size_t end = all.find(kHeaderEnd, size_t(std::max(0, before - 3)));
    if (end == std::string_view::npos) return true;
    const size_t headerBytes = end + 4;
    headerText.assign(all.substr(0, headerBytes));
    std::memmove(data, data + headerBytes, size_t(used) - headerBytes);
    used -= int32_t(headerBytes);
    data[used] = 0;
    headerComplete = true;
    bodyBytes = used;
    return true;
}

std::string ZQHttpReply::GetText() const {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()));
}

std::string ZQHttpReply::ReadLine(const std::string& text, size_t position) {
    const size_t end = position < text.size() ? text.find('\n', position) : std::string::npos;
    if (end == std::string::npos) return text;
    return text.substr(position, end - position);
}

void ZQHttpReply::ParseHeader() {
    if (headerParsed || headerText.empty()) return;
    for (size_t at = 0; at < headerText.size();) {
        std::string line = ReadLine(headerText, at);
        // The blank line's lone CR ends the header.
        if (line.size() < 6) break;
        for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (line.compare(0, 4, "HTTP") == 0) {
            // "HTTP/1.0 404": the code is the three characters from index 9,
            // and a shorter line (its CR aside) has none.
            const size_t length = line.back() == '\r' ? line.size() - 1 : line.size();
            statusCode = length >= 12 ? LeadingNumber(std::string_view(line).substr(9, 3)) : 0;
        }
        const size_t field = line.find("CONTENT-LENGTH:");
        if (field != std::string::npos) contentLength = LeadingNumber(std::string_view(line).substr(field + 15));
        at += line.size() + 1;
    }
    headerParsed = true;
}
