// A second or third player for the online roads: the real game, headless,
// in home folders of its own, driven by commands on standard input and
// telling what it sees on standard output, one line per event.
//
//   kolvane_peer --home DIR [--home-dir DIR] [--computer] [--accept-joins]
//                [--echo-chat]
//
// --home-dir puts HOME somewhere else than DIR, so that the peer can use the
// very folders a test gives the game in its own process.
//
// Commands (one per line):
//   room NAME                 host a public game room of that name
//   join GUID ADDRESS PORT    open the game room hosted there
//   login NAME PASSWORD [remember]
//                             log in as a new player (or a returning one);
//                             remember keeps the login in the settings
//   host-game                 offer a game in the room
//   join-game HOSTNAME        ask to join that player's game
//   chat NAME TEXT...         a private line to that player
//   master PORT               the master server's port (before "room")
//   admin NAME                the host makes that player an administrator
//   quit
// Events: "ready", "room GUID PORT" (once the room listens, on the port
// it has), "connected", "online ID", "status
// TEXT", "chat KIND SENDERID TEXT", "question ID TEXT", "scene CLASS",
// "game ID STATE", "error TEXT", "permissions PLAYERID BITS" (a player's
// permission word, once seen and whenever it changes, its own included).
// With --accept-joins, "answered 5" when a join question that one of the
// game's own screens showed was answered Yes there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ApplicationMain.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQGuid.h"
#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "gui/ZQEntity2DScene.h"
#include "gui/ZQEntityDialogBox.h"
#include "lobby/KLVChatView.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyGame.h"
#include "lobby/ZQLobbyPlayer.h"
#include "net/ZQ2PacketProcessor.h"

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Names and chat from the room, on one line each.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

struct Options {
    std::string home;
    std::string homeDir;
    bool computer = false;
    bool acceptJoins = false;
    bool echoChat = false;
};

// What the lobby service shows, as lines; questions of a join are answered
// when asked to.
class PeerView : public KLVOnlineScene, public KLVChatView {
public:
    explicit PeerView(const Options& options) : options(options) {}
    uint32_t OnlineKind() const override { return kLobbyScene; }
    ZQLobbyGame* OnlineGame() const override { return nullptr; }
    void ForgetGame() override {}
    void ShowLobbyMessage(const std::string& text, int32_t dialogId, uint32_t, int32_t) override
    {
        Say("question " + std::to_string(dialogId) + " " + OneLine(text));
        if (dialogId == kJoinQuestion && options.acceptJoins)
            if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
                lobby->SendJoinResponse(1);
    }
    void ShowChatMessage(uint32_t senderId, const std::string& text, const std::string&, int32_t kind) override
    {
        Say("chat " + std::to_string(kind) + " " + std::to_string(senderId) + " " + OneLine(text));
        KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
        if (options.echoChat && kind == 2 && lobby && lobby->localPlayer && senderId != lobby->localPlayer->id)
            lobby->SendChat(senderId, "re: " + text, 2);
    }
    void SelectChatTarget(int32_t, int32_t) override {}
    void AskQuestion(const std::string& text, int32_t dialogId, int32_t) override
    {
        Say("question " + std::to_string(dialogId) + " " + OneLine(text));
    }
    void RebuildChatRooms() override {}

private:
    static constexpr int32_t kJoinQuestion = 5;
    const Options& options;
};

class Peer {
public:
    explicit Peer(const Options& options) : options(options), view(options)
    {
        ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    }

    void Frame(KLVGame& game)
    {
        KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
        if (!lobby)
            return;
        if (!started) {
            // The start-up loader has run once the first scene shows.
            if (!game.GetScene())
                return;
            started = true;
            Say("ready");
        }
        // The lobby screen, once a match sends the game there, takes these
        // over; the peer keeps them while no scene does.
        if (!lobby->onlineScene)
            lobby->onlineScene = &view;
        if (!lobby->chatView)
            lobby->chatView = &view;
        ReadCommands(game, *lobby);
        Report(game, *lobby);
        AnswerShownJoinQuestion(game);
    }

private:
    void ReadCommands(KLVGame& game, KLVLobbyCallback& lobby)
    {
        char chunk[1024];
        for (;;) {
            const ssize_t got = ::read(0, chunk, sizeof chunk);
            if (got <= 0) {
                if (got == 0 && !inputClosed) {
                    inputClosed = true;
                    game.RequestQuit();
                }
                break;
            }
            pending.append(chunk, size_t(got));
        }
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            // As the game's own way into the lobby does, a room is opened
            // only once the port search has settled the port: a search that
            // moves the port afterwards would drop the room's connections.
            if (OpensARoom(line) && lobby.GetSearchState() == KLVLobbyCallback::kSearchRunning)
                break;
            pending.erase(0, end + 1);
            Run(game, lobby, line);
        }
    }

    static bool OpensARoom(const std::string& line)
    {
        return line.rfind("room ", 0) == 0 || line.rfind("join ", 0) == 0;
    }

    void Run(KLVGame& game, KLVLobbyCallback& lobby, const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "quit") {
            game.RequestQuit();
        } else if (command == "master") {
            words >> lobby.masterServerPort;
            lobby.masterServerAddress = "127.0.0.1";
        } else if (command == "room") {
            std::string name;
            std::getline(words >> std::ws, name);
            CreateGuid(&roomId);
            lobby.mode = ZQLobbyCallback::kServer;
            lobby.ChangeLobby(&roomId, name, "127.0.0.1", lobby.lobbyPort);
            if (!lobby.room) {
                Say("error the room did not open");
                return;
            }
            lobby.room->isPublic = 1;
            lobby.room->adminCode =
                MakeAdminCode(name, ZQLobby::kAdminCodeLength, roomId, lobby.room->InstallationKeyPath());
            // Told once it listens: another program may hold the lobby
            // port, and the room then takes one of the next.
            roomToTell = true;
        } else if (command == "join") {
            std::string id, address;
            int32_t port = 0;
            words >> id >> address >> port;
            if (!TextToGuid(id, &roomId)) {
                Say("error not a room id: " + id);
                return;
            }
            lobby.mode = ZQLobbyCallback::kClient;
            lobby.ChangeLobby(&roomId, "", address, port);
        } else if (command == "login") {
            std::string name, password, remember;
            words >> name >> password >> remember;
            profile = std::make_unique<KLVPlayer>();
            profile->name = name;
            lobby.SetLocalPlayer(profile.get());
            lobby.Login(roomId, name, password, "", lobby.LoginVersion(), true, remember == "remember");
        } else if (command == "host-game") {
            HostGame(lobby);
        } else if (command == "join-game") {
            std::string host;
            words >> host;
            JoinGame(lobby, host);
        } else if (command == "chat") {
            std::string name, text;
            words >> name;
            std::getline(words >> std::ws, text);
            ZQLobbyPlayer* to = lobby.room ? lobby.room->FindPlayerByName(name) : nullptr;
            if (!to) {
                Say("error no player " + name);
                return;
            }
            lobby.SendChat(to->id, text, 2);
        } else if (command == "admin") {
            std::string name;
            words >> name;
            MakeAdministrator(lobby, name);
        } else if (!command.empty()) {
            Say("error unknown command " + command);
        }
    }

    void HostGame(KLVLobbyCallback& lobby)
    {
        KLVPlayer* local = dynamic_cast<KLVPlayer*>(lobby.localPlayer);
        KLVGame* game = KLVGame::GetSingleton();
        if (!local || !lobby.room || !game) {
            Say("error no room or player to host with");
            return;
        }
        if (!lobby.currentGame) {
            std::unique_ptr<ZQLobbyGame> made = lobby.CreateGame();
            lobby.currentGame = made.get();
            lobby.room->games.push_back(std::move(made));
        }
        auto* offered = dynamic_cast<KLVGameInstance*>(lobby.currentGame);
        if (!offered) {
            Say("error the game could not be made");
            return;
        }
        offered->opponentPlayer = nullptr;
        offered->hostPlayer = local;
        offered->hostPlayerId = int32_t(local->id);
        offered->state = ZQLobbyGame::kWaiting;
        // The first board set offered online, else the first of all.
        Board* chosen = nullptr;
        for (BoardsetEntry& entry : game->Registry().boardsets)
            if (entry.board && (!chosen || (entry.board->hidden && !chosen->hidden)))
                chosen = entry.board.get();
        if (!chosen || !offered->SetBoardset(chosen)) {
            Say("error no board set to offer");
            return;
        }
        lobby.SendGameInfo(0x7FFFFFFF, offered);
        ++lobby.room->gameListChanges;
    }

    // As the host's admin toggle does: the record changes and the player
    // hears of it at once.
    void MakeAdministrator(KLVLobbyCallback& lobby, const std::string& name)
    {
        ZQLobbyPlayer* player = lobby.room ? lobby.room->FindPlayerByName(name) : nullptr;
        if (!player || lobby.mode != ZQLobbyCallback::kServer)
            return Say("error no player " + name + " in a hosted room");
        player->permissions |= ZQLobbyPlayer::kAdministrator;
        lobby.PermissionsChanged(*player);
        Say("admin " + OneLine(player->name));
    }

    void JoinGame(KLVLobbyCallback& lobby, const std::string& hostName)
    {
        if (!lobby.room || !lobby.localPlayer)
            return Say("error no room or player");
        for (const auto& game : lobby.room->games) {
            ZQLobbyPlayer* host = lobby.room->FindPlayer(uint32_t(game->hostPlayerId));
            if (host && host->name == hostName && game->state == ZQLobbyGame::kWaiting) {
                lobby.SendJoinRequest(lobby.localPlayer->id, host->id, game->gameId);
                return;
            }
        }
        Say("error no game of " + hostName);
    }

    void Report(KLVGame& game, KLVLobbyCallback& lobby)
    {
        TellRoom(lobby);
        while (!lobby.statusLines.empty()) {
            Say("status " + OneLine(lobby.statusLines.front()));
            lobby.statusLines.pop_front();
        }
        const int32_t state = lobby.connectionState.GetState();
        if (state != lastConnection) {
            lastConnection = state;
            if (state == ZQLobbyCallback::kConnected)
                Say("connected");
            if (state == ZQLobbyCallback::kLoggedIn && lobby.localPlayer)
                Say("online " + std::to_string(lobby.localPlayer->id));
        }
        ZQEntity2DScene* shown = game.GetScene();
        const std::string scene = shown && shown->GetType() ? shown->GetType()->GetNames().className : std::string();
        if (scene != lastScene)
            Say("scene " + (lastScene = scene));
        if (lobby.room)
            for (const auto& offered : lobby.room->games) {
                const std::string line =
                    "game " + std::to_string(offered->gameId) + " " + std::to_string(offered->state);
                if (reported[offered->gameId] != line)
                    Say(reported[offered->gameId] = line);
            }
        ReportPermissions(lobby);
        // A match of this program's player plays itself.
        auto* match = dynamic_cast<KLVGameInstance*>(lobby.currentGame);
        KLVPlayer* local = dynamic_cast<KLVPlayer*>(lobby.localPlayer);
        if (options.computer && match && local && match->isNetworked &&
            !dynamic_cast<KLVAIPlayerControl*>(local->control.get()) && local->control)
            local->SetControl(std::make_unique<KLVAIPlayerControl>(local));
    }

    void TellRoom(KLVLobbyCallback& lobby)
    {
        const ZQ2::PacketProcessor* packets = lobby.Packets();
        if (!roomToTell || !lobby.room || !packets || !packets->AreConnectionsReady() || !packets->acceptsConnections)
            return;
        roomToTell = false;
        Say("room " + GuidToText(roomId) + " " + std::to_string(lobby.room->port));
    }

    // Once a match has sent the game to the lobby screen, that screen asks
    // a join's question in a box of its own: it is answered there, the way
    // a player clicks Yes.
    void AnswerShownJoinQuestion(KLVGame& game)
    {
        ZQEntity2DScene* shown = game.GetScene();
        if (!options.acceptJoins || !shown)
            return;
        ZQEntityDialogBox* question = nullptr;
        for (const auto& box : shown->openDialogs)
            if (box && box->GetDialogId() == kJoinQuestionBox)
                question = box.get();
        if (question) {
            Say("answered " + std::to_string(kJoinQuestionBox));
            question->Close(ZQDialogResult_Yes);
        }
    }
    static constexpr int32_t kJoinQuestionBox = 5;

    void ReportPermissions(KLVLobbyCallback& lobby)
    {
        if (!lobby.room)
            return;
        for (const auto& player : lobby.room->players) {
            auto seen = permissionsSeen.find(player->id);
            if (seen != permissionsSeen.end() && seen->second == player->permissions)
                continue;
            permissionsSeen[player->id] = player->permissions;
            Say("permissions " + std::to_string(player->id) + " " + std::to_string(player->permissions));
        }
    }

    const Options& options;
    PeerView view;
    bool started = false;
    bool inputClosed = false;
    bool roomToTell = false;
    std::string pending;
    ZQGuid roomId{};
    std::unique_ptr<KLVPlayer> profile;
    int32_t lastConnection = -1;
    std::string lastScene;
    std::map<int32_t, std::string> reported;
    std::map<uint32_t, uint16_t> permissionsSeen;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--home" && i + 1 < argc)
            options.home = argv[++i];
        else if (arg == "--home-dir" && i + 1 < argc)
            options.homeDir = argv[++i];
        else if (arg == "--computer")
            options.computer = true;
        else if (arg == "--accept-joins")
            options.acceptJoins = true;
        else if (arg == "--echo-chat")
            options.echoChat = true;
    }
    if (options.home.empty()) {
        std::fprintf(stderr, "kolvane_peer: --home DIR is needed\n");
        return 2;
    }
    // Its own home: settings, profiles, rooms and logs stay apart from
    // every other program's.
    setenv("HOME", (options.homeDir.empty() ? options.home : options.homeDir).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (options.home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (options.home + "/data").c_str(), 1);
    setenv("KOLVANE_COMMON_DIR", (options.home + "/common").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(KV_DATA_DIR) != 0) {
        std::fprintf(stderr, "kolvane_peer: no data folder %s\n", KV_DATA_DIR);
        return 2;
    }
    Peer peer(options);
    KLVApplicationHooks hooks;
    hooks.afterFrame = [&](KLVGame& game) { peer.Frame(game); };
    return ApplicationMain("", hooks);
}
