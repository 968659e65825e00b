// A master server's reply body into the game-room list: the reader, the
// merging of its rows and the rebuild of the list's lines and details.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "online/rooms/GameRoomListEntry.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A scene type without a definition: no elements, the rows and lines all the same.
    static ZQEntityChangeLobbySceneType type(nullptr);
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    ZQEntityChangeLobbyScene list(&type);
    // Twice: the second reading merges every row into the first's.
    list.ReadRoomListReply(body);
    const size_t rows = list.rooms.size();
    list.ReadRoomListReply(body);
    CHECK(list.rooms.size() == rows);
    CHECK(list.rooms.size() <= ZQEntityChangeLobbyScene::kMaxRooms);
    for (const auto& row : list.rooms) {
        for (const std::string* text : {&row->name, &row->location, &row->notes, &row->address})
            for (char c : *text)
                CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
        CHECK(GameRoomListLine(*row).size() >= 49);
        CHECK(!GameRoomDetails(row.get()).empty());
    }
    return 0;
}
