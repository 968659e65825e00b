#pragma once
// Room lines as the master server writes them, for the room-list tests.
#include <cstdio>
#include <string>

#include "engine/core/ZQGuid.h"

struct TestRoomLine {
    std::string id = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    std::string name = "Moon Base";
    std::string location = "Lyon";
    std::string notes = "Friendly games";
    std::string address = "203.0.113.7";
    long port = 24100;
    long online = 3;
    long total = 12;

    // The fixed columns: id, each text after its 3-digit length, then the
    // address padded to 15 and three numbers in 6 characters.
    std::string Text() const
    {
        char tail[64];
        std::snprintf(tail, sizeof tail, "%-15s%6ld%6ld%6ld", address.c_str(), port, online, total);
        return id + Length(name) + name + Length(location) + location + Length(notes) + notes + tail;
    }
    static std::string Length(const std::string& text)
    {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03zu", text.size());
        return digits;
    }
    ZQGuid Guid() const
    {
        ZQGuid guid;
        TextToGuid(id, &guid);
        return guid;
    }
};

inline std::string TestRoomReply(const std::string& firstLine, std::initializer_list<TestRoomLine> rooms)
{
    std::string body = firstLine + "\n";
    for (const TestRoomLine& room : rooms)
        body += room.Text() + "\n";
    return body;
}
