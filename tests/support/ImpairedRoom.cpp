/*
 * Builds a host and its members as whole room programs in one process, joined by the simulated
 * network. SeatMembers starts and connects them, then writes the player records directly, so a
 * test begins with everyone seated. RunUntil moves the clock in 10 ms steps and updates the
 * programs in turn, host first. ProgramPair is the smaller form, two processors and their lobbies
 * pumped in the same steps.
 */
#include "support/ImpairedRoom.h"

#include <cctype>

#include "board/match/KLVGameInstance.h"
#include "lobby/chat/ZQLobbyChatInternal.h"

RoomProgram::RoomProgram(FileTestFolder& folder, const std::string& name, bool server, const ZQGuid& roomId)
    : lobby(&packets), room(&lobby)
{
    folder.MakeFolder(name);
    room.SetFolder(folder.Join(name));
    room.SetKeyFiles(folder.Join(name + "/secret.key"), folder.Join(name + "/installation.key"));
    room.roomId = roomId;
    room.serverMode = server;
    lobby.keepsLastRoom = false;
    lobby.mode = server ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
    lobby.room = &room;
}

RoomProgram::~RoomProgram()
{
    for (const auto& game : room.games)
        if (auto* klv = dynamic_cast<KLVGameInstance*>(game.get()))
            klv->Cleanup();
    // Cleared before the member objects are destroyed, so nothing in their teardown can follow the
    // lobby to them.
    lobby.room = nullptr;
    lobby.onlineScene = nullptr;
    lobby.chatView = nullptr;
}

KLVPlayer* RoomProgram::Record(uint32_t id, const std::string& name)
{
    auto made = std::make_unique<KLVPlayer>();
    made->id = id;
    made->name = name;
    made->status = ZQLobbyPlayer::kOnline;
    return static_cast<KLVPlayer*>(room.AddPlayer(std::move(made)));
}

std::vector<std::string> RoomProgram::LinesFrom(uint32_t senderId) const
{
    std::vector<std::string> texts;
    for (const auto& line : chat.lines)
        if (line.senderId == senderId && line.kind == LobbyChat::kText)
            texts.push_back(line.text);
    return texts;
}

ImpairedRoom::ImpairedRoom(uint32_t seed, ImpairedNetwork::Impairment impairment, const ZQGuid& roomId,
                           const std::vector<std::string>& memberNames)
    : network(seed, impairment), host(folder, "host", true, roomId), names(memberNames)
{
    for (const std::string& name : names) {
        std::string home = name;
        // The lower-cased name becomes the program's folder, so members' names must differ by more
        // than case, and none may be "Host". tolower needs the unsigned cast for characters below
        // zero.
        for (char& c : home)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Held by pointer, since a program's lobby points at its room and must not move when the
        // vector grows.
        members.push_back(std::make_unique<RoomProgram>(folder, home, false, roomId));
    }
}

std::vector<RoomProgram*> ImpairedRoom::All()
{
    std::vector<RoomProgram*> all{&host};
    for (const auto& member : members)
        all.push_back(member.get());
    return all;
}

std::vector<RoomProgram*> ImpairedRoom::Members()
{
    std::vector<RoomProgram*> all;
    for (const auto& member : members)
        all.push_back(member.get());
    return all;
}

// A failed ASSERT leaves just this method, so the caller has to check for it before going on.
void ImpairedRoom::SeatMembers(bool membersKnowEachOther)
{
    for (RoomProgram* p : All())
        ASSERT_TRUE(network.Start(p->packets, 8));
    host.packets.acceptsConnections = true;
    for (RoomProgram* member : Members())
        member->lobby.serverLink = member->packets.Connect(LoopbackAddress(host.packets.GetBoundPort()));
    ASSERT_TRUE(RunUntil(10000, [&] {
        for (RoomProgram* member : Members())
            if (!member->packets.IsConnected(member->lobby.serverLink))
                return false;
        return true;
    }));
    // The room's records, seated on the connections the members came in on.
    for (size_t m = 0; m < members.size(); ++m) {
        // Ids start at 1: three members get 1, 2 and 3, and the room's next id becomes 4.
        const uint32_t id = uint32_t(m + 1);
        KLVPlayer* record = host.Record(id, names[m]);
        // Members share one loopback address, so the port alone, compared in network byte order,
        // finds a member's connection.
        const uint16_t port = LoopbackAddress(members[m]->packets.GetBoundPort()).sin_port;
        for (int32_t i = 0; i < host.packets.GetConnectionCount(); ++i)
            if (host.packets.IsConnected(i) && host.packets.GetPort(i) == port)
                host.room.BindClient(record, i);
        ASSERT_NE(record->clientIndex, ZQLobbyPlayer::kNoClient) << names[m];
        members[m]->lobby.SetLocalPlayer(members[m]->Record(id, names[m]));
        if (membersKnowEachOther)
            for (size_t other = 0; other < members.size(); ++other)
                if (other != m)
                    members[other]->Record(id, names[m]);
    }
    host.room.nextPlayerId = uint32_t(members.size() + 1);
}

bool ImpairedRoom::RunUntil(uint32_t ms, const std::function<bool()>& done, const std::function<void(uint32_t)>& each)
{
    // Time moves in whole steps, so 25 ms run as 30. A frozen program gets no update while the
    // clock goes on and its datagrams wait. With 0 ms the loop is skipped and done is asked once.
    for (uint32_t t = 0; t < ms; t += 10) {
        if (each)
            each(t);
        clock.Advance(10);
        for (RoomProgram* p : All())
            if (!p->frozen)
                p->lobby.Update(10.0f);
        if (done())
            return true;
    }
    return done();
}

ProgramPair::ProgramPair(uint32_t seed, ImpairedNetwork::Impairment impairment) : network(seed, impairment)
{
    started = network.Start(processors[0], 4) && network.Start(processors[1], 4);
    processors[1].acceptsConnections = true;
}

void ProgramPair::Pump(uint32_t ms, const std::function<bool()>& done)
{
    // Here done is asked before a step and may be empty, in which case the full time runs.
    for (uint32_t t = 0; t < ms && !(done && done()); t += 10) {
        clock.Advance(10);
        lobbies[0].Pump();
        lobbies[1].Pump();
    }
}
