// The game-room list's frame when the master server's reply arrives: a
// 128 KiB reply of 512 rooms read, merged and rebuilt into the list box of
// the content pack's dialog. One frame pays for it: the goal is 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "BenchWorld.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "net/ZQHttpReply.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"

namespace {

// Rooms with long texts, as many as fill the reply's limit.
std::string MasterReply()
{
    std::string rows;
    int count = 0;
    for (;; ++count) {
        char line[512];
        const std::string name = "Room " + std::to_string(count) + " of the long evening league";
        const std::string location = "Lyon, France " + std::to_string(count % 97);
        const std::string notes = std::string(124, 'n');
        std::snprintf(line, sizeof line, "%08X-1111-2222-3333-444455556666%03zu%s%03zu%s%03zu%s%-15s%6d%6d%6d\n",
                      unsigned(count), name.size(), name.c_str(), location.size(), location.c_str(), notes.size(),
                      notes.c_str(), "203.0.113.7", 24100, count % 40, 200);
        if (rows.size() + std::strlen(line) + 32 > size_t(ZQHttpReply::kLimit) || count == 512)
            break;
        rows += line;
    }
    return "success," + std::to_string(count) + ",\n" + rows;
}

class RoomListWorld : public BenchWorld {
public:
    RoomListWorld()
    {
        MountContentPack();
        dialog = ZQEntityAs<ZQEntityDialogScene>(
            manager.CreateInstance("ZQDialogScene", "changelobbybox", ZQKindDialogScene));
        list = dialog ? dynamic_cast<ZQEntityChangeLobbyScene*>(dialog->GetScene()) : nullptr;
    }
    ~RoomListWorld() { dialog.reset(); }

    std::unique_ptr<ZQEntityDialogScene> dialog;
    ZQEntityChangeLobbyScene* list = nullptr;
    const std::string reply = MasterReply();
};

void RoomListReply(benchmark::State& state)
{
    static RoomListWorld* world = new RoomListWorld;
    if (!world->list) {
        state.SkipWithError("the content pack's game-room list is missing");
        return;
    }
    for (auto _ : state) {
        // A fresh list each time: every row is appended, none merged.
        world->list->rooms.clear();
        world->list->ReadRoomListReply(world->reply);
        benchmark::DoNotOptimize(world->list->rooms.data());
    }
    int32_t lines = 0;
    world->list->ListType()->lobbyList->element->GetIntProperty(GuiProp_ListItemCount, &lines);
    state.counters["rooms"] = double(world->list->rooms.size());
    state.counters["lines"] = double(lines);
    state.counters["replyKiB"] = double(world->reply.size()) / 1024.0;
}
BENCHMARK(RoomListReply)->Name("RoomListReply/kolvane")->Unit(benchmark::kMillisecond);

} // namespace
