#pragma once
#include <cstdint>
#include <string>

#include "engine/files/ZQBuffer.h"

// What an HTTP request has received: the header until its blank line has
// arrived, then the body, within a size limit.
class ZQHttpReply {
public:
    static constexpr int32_t kLimit = 0x20000;

    ZQHttpReply() { Reset(); }

    void Reset();
    // Appends received bytes; false, with nothing stored, once the reply
    // would grow past the limit.
    bool Append(const uint8_t* bytes, int32_t count);

    bool IsDataReceived() const { return dataReceived; }
    bool IsHeaderComplete() const { return headerComplete; }
    // The header up to and including its blank line; empty before then.
    const std::string& GetHeaderText() const { return headerText; }
    // The body once the header has been split off (before that, what has
    // arrived), up to its first NUL byte.
    std::string GetText() const;
    int32_t GetBodyBytes() const { return bodyBytes; }

    // Reads the status and the content length from the header, once.
    void ParseHeader();
    int32_t GetStatusCode() const { return statusCode; }
    int32_t GetContentLength() const { return contentLength; }

    // The text from position up to (not including) the next line feed; the
    // whole text when no line feed follows the position.
    static std::string ReadLine(const std::string& text, size_t position);

private:
    ZQBuffer buffer;
    int32_t used = 0;
    std::string headerText;
    bool dataReceived = false;
    bool headerComplete = false;
    bool headerParsed = false;
    int32_t bodyBytes = 0;
    int32_t statusCode = 0;
    int32_t contentLength = 0;
};
