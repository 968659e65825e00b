#pragma once
// The game-room dialogs of the built content pack over a scene that stands
// in for the lobby scene (an online scene, so the lobby callback hands it
// LAN answers), with a lobby callback on loopback whose broadcasts reach
// the test's own socket, and the master server played by a fixture.
#include <arpa/inet.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/scenes/KLVOnlineScene.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQSingleton.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQHttpRequest.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"
#include "support/NetTestSupport.h"
#include "support/PlayerDialogWorld.h"
#include "support/TestHttpServer.h"

class TestOnlineHost : public ZQEntity2DScene, public KLVOnlineScene {
public:
    using ZQEntity2DScene::ZQEntity2DScene;
    uint32_t OnlineKind() const override { return kLobbyScene; }
    ZQLobbyGame* OnlineGame() const override { return nullptr; }
    void ForgetGame() override {}
};

class RoomDialogWorld {
public:
    RoomDialogWorld()
    {
        w.host = std::make_unique<TestOnlineHost>(w.world.Type("2DScene", "dialoghost"));
        started = StartOnLoopback(packets, 4);
        lobby.keepsLastRoom = false;
        lobby.broadcastAddress = "127.0.0.1";
        lobby.lobbyPort = ntohs(lan.Address().sin_port);
        lobby.onlineScene = static_cast<TestOnlineHost*>(w.host.get());
    }
    ~RoomDialogWorld() { lobby.onlineScene = nullptr; }

    // The master server answers every request with this status and body.
    void Serve(const std::string& body, int status = 200)
    {
        master.reset();
        master.emplace(TestHttpServer::Script{"HTTP/1.0 " + std::to_string(status) + " Answer\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\n\r\n" + body});
    }

    // The list dialog over the host (id 18), asking the fixture (a closed
    // port without one); its first frame starts the search.
    ZQEntityChangeLobbyScene* OpenList()
    {
        ZQEntityChangeLobbyScene* list = w.Open<ZQEntityChangeLobbyScene>("changelobbybox", 18);
        if (list) {
            list->masterHost = "127.0.0.1";
            list->masterPort = master ? master->Port() : 1;
        }
        return list;
    }

    // Frames until the search has ended, within a generous real-time limit.
    bool FinishSearch(ZQEntityChangeLobbyScene& list)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        w.Step();
        while (list.searchState != ZQEntityChangeLobbyScene::kIdle && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // A master server out of reach leaves the local network its
            // answer window: that wait runs on the clock in larger steps.
            w.Step(list.Request()->GetState() == ZQHttpRequest::StateFailed ? 100.0f : 1.0f);
        }
        w.Step();
        return list.searchState == ZQEntityChangeLobbyScene::kIdle;
    }

    static std::vector<std::string> Lines(const ZQEntityChangeLobbyScene& list)
    {
        std::vector<std::string> lines;
        const auto* box = dynamic_cast<const ZQEntity2DGUIListBox*>(list.ListType()->lobbyList->element.get());
        for (const ListItem& item : box->Model().Items())
            lines.push_back(item.text);
        return lines;
    }
    static std::string Text(const ScenePlacement* placement)
    {
        std::string text;
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }

    // A room file of a room this installation hosts, where the list looks.
    static void SaveOwnRoom(const ZQGuid& id, const std::string& name, const std::string& location)
    {
        ZQLobby room;
        room.serverMode = true;
        room.roomId = id;
        room.name = name;
        room.location = location;
        room.adminCode = MakeAdminCode(name, ZQLobby::kAdminCodeLength, id, room.InstallationKeyPath());
        room.Save();
    }

    // A LAN room's answer to the find query, as the lobby callback hears it.
    void AnswerFromLan(const ZQGuid& id, const std::string& name, uint16_t fromPort, uint32_t protocol = 0)
    {
        uint8_t bytes[512] = {};
        ZQBitWriter out(bytes, int32_t(sizeof bytes));
        out.WriteBits(LobbyMsg::Type(LobbyMsg::LobbyFound), 32);
        out.WriteGuid(id);
        for (const char* text : {name.c_str(), "Garage", "LAN party"})
            out.WriteString(text, 8);
        out.WriteBits(9, 32);
        out.WriteBits(2, 32);
        out.WriteBits(protocol ? protocol : lobby.protocolVersion, 32);
        lobby.OnOutOfBandMessage(LoopbackAddress(fromPort, 20), bytes, out.GetBytesUsed());
    }

    PlayerDialogWorld w;
    ZQ2::PacketProcessor packets;
    KLVLobbyCallback lobby{&packets};
    ZQSingleton<KLVLobbyCallback> published{&lobby};
    // Hears the list's broadcast find query, at the lobby port.
    TestUdpSocket lan;
    std::optional<TestHttpServer> master;
    bool started = false;
};
