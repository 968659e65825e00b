// A second or third player for the online roads: the real game, headless,
// in home folders of its own, driven by commands on standard input and
// telling what it sees on standard output, one line per event.
//
//   kolvane_peer --home DIR [--home-dir DIR] [--computer] [--accept-joins]
//                [--echo-chat]
//
// --computer lets the computer steer this program's player in a match, as
// the human there (its rounds and verdicts are a person's), and leaves
// each round's result screen after a moment, as a player clicks on.
//
// --home-dir puts HOME somewhere else than DIR, so that the peer can use the
// very folders a test gives the game in its own process.
//
// Commands (one per line):
//   room NAME                 host a public game room of that name
//   room-id GUID NAME         host the game room of that id (the same room
//                             a program elsewhere chose before)
//   join GUID ADDRESS PORT    open the game room hosted there
//   login NAME PASSWORD [remember]
//                             log in as a new player (or a returning one);
//                             remember keeps the login in the settings
//   host-game [BOARDSET]      offer a game in the room (on that board set)
//   join-game HOSTNAME        ask to join that player's game
//   chat NAME TEXT...         a private line to that player
//   master PORT               the master server's port (before "room")
//   admin NAME                the host makes that player an administrator
//   say TEXT...               type a line into the match's chat (Tab, the
//                             text, Enter, Tab)
//   quick-say DIGITS          the grave accent, then those digits
//   link-timeout MS WARNMS    a silent link counts as lost after MS
//   quit
// Events: "ready", "room GUID PORT" (once the room listens, on the port
// it has), "connected", "online ID", "status
// TEXT", "chat KIND SENDERID TEXT", "question ID TEXT", "scene CLASS",
// "game ID STATE RESULT", "error TEXT", "permissions PLAYERID BITS" (a
// player's permission word, once seen and whenever it changes, its own
// included), "record NAME WINS LOSSES QUITS RANK STATUS" (a player's record,
// likewise), "box ID TEXT" (a message box the shown screen opened),
// "match-chat LINE" (a line the match's chat history shows).
// With --accept-joins, "answered 5" when a join question that one of the
// game's own screens showed was answered Yes there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/Autopilot.h"
#include "app/ApplicationMain.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/core/ZQGuid.h"
#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "gui/dialogs/ZQEntityDialogBox.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "lobby/chat/KLVChatView.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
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
        return line.rfind("room", 0) == 0 || line.rfind("join ", 0) == 0;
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
        } else if (command == "room" || command == "room-id") {
            std::string id, name;
            if (command == "room-id")
                words >> id;
            std::getline(words >> std::ws, name);
            if (id.empty())
                CreateGuid(&roomId);
            else if (!TextToGuid(id, &roomId)) {
                Say("error not a room id: " + id);
                return;
            }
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
            int32_t boardset = -1;
            words >> boardset;
            HostGame(lobby, boardset);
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
        } else if (command == "say" || command == "quick-say") {
            std::string text;
            std::getline(words >> std::ws, text);
            TypeInMatch(game, command == "say", text);
        } else if (command == "link-timeout") {
            uint32_t lost = 0, warning = 0;
            words >> lost >> warning;
            if (ZQ2::PacketProcessor* packets = lobby.Packets())
                packets->SetTimeouts(lost, 2000, 15000, warning);
        } else if (!command.empty()) {
            Say("error unknown command " + command);
        }
    }

    void HostGame(KLVLobbyCallback& lobby, int32_t boardsetId)
    {
        KLVPlayer* local = dynamic_cast<KLVPlayer*>(lobby.localPlayer);
        KLVGame* game = KLVGame::GetSingleton();
        if (!local || !lobby.room || !game) {
            Say("error no room or player to host with");
            return;
        }
        // As the game's host box does: a waiting game is edited, else (a
        // match played before keeps its id and level) a new one is made,
        // which the room takes over once it is announced.
        std::unique_ptr<ZQLobbyGame> made;
        if (!lobby.currentGame || lobby.currentGame->state != ZQLobbyGame::kWaiting)
            made = lobby.CreateGame();
        auto* offered = dynamic_cast<KLVGameInstance*>(made ? made.get() : lobby.currentGame);
        if (!offered) {
            Say("error the game could not be made");
            return;
        }
        offered->opponentPlayer = nullptr;
        offered->hostPlayer = local;
        offered->hostPlayerId = int32_t(local->id);
        offered->state = ZQLobbyGame::kWaiting;
        // The first board set offered online, else the first of all.
        Board* chosen = boardsetId >= 0 ? game->FindBoardset(boardsetId) : nullptr;
        for (BoardsetEntry& entry : game->Registry().boardsets)
            if (boardsetId < 0 && entry.board && (!chosen || (entry.board->hidden && !chosen->hidden)))
                chosen = entry.board.get();
        if (!chosen || !offered->SetBoardset(chosen)) {
            Say("error no board set to offer");
            return;
        }
        const bool fresh = made != nullptr;
        if (fresh)
            lobby.currentGame = made.release();
        lobby.SendGameInfo(0x7FFFFFFF, offered);
        if (fresh && lobby.mode == ZQLobbyCallback::kServer && lobby.room->FindGame(offered->gameId) != offered) {
            lobby.currentGame = nullptr;
            delete offered;
            return Say("error the room refused the game");
        }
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
                const std::string line = "game " + std::to_string(offered->gameId) + " " +
                                         std::to_string(offered->state) + " " + std::to_string(offered->result);
                if (reported[offered->gameId] != line)
                    Say(reported[offered->gameId] = line);
            }
        ReportPermissions(lobby);
        ReportRecords(lobby);
        ReportBoxes(shown);
        auto* play = dynamic_cast<KLVEntityLocalGameScene*>(shown);
        ReportMatchChat(play);
        // A match of this program's player plays itself.
        auto* match = dynamic_cast<KLVGameInstance*>(lobby.currentGame);
        KLVPlayer* local = dynamic_cast<KLVPlayer*>(lobby.localPlayer);
        if (options.computer && match && local && match->isNetworked)
            PutOnAutopilot(*local);
        if (options.computer)
            LeaveResultScreen(play);
    }

    // As a player clicks on: a moment after the verdict shows.
    void LeaveResultScreen(KLVEntityLocalGameScene* play)
    {
        using Clock = std::chrono::steady_clock;
        const bool onVerdict = play && play->phase == KLVEntityLocalGameScene::kVerdict && !play->chatOpen;
        if (!onVerdict) {
            verdictSince.reset();
            return;
        }
        if (!verdictSince)
            verdictSince = Clock::now();
        if (Clock::now() - *verdictSince < std::chrono::milliseconds(1500) || play->GetOpenDialogCount() != 0)
            return;
        verdictSince.reset();
        play->OnKeyUp(' ');
    }

    // Keys as a player presses them in the match: the chat's Tab (or the
    // quick chat's grave accent), the text, Enter, and Tab to close it.
    void TypeInMatch(KLVGame& game, bool typed, const std::string& text)
    {
        auto* play = dynamic_cast<KLVEntityLocalGameScene*>(game.GetScene());
        if (!play)
            return Say("error no match to chat in");
        const auto press = [&](int32_t key) {
            play->OnKeyDown(key);
            play->OnKeyUp(key);
        };
        press(typed ? kKeyTab : kKeyGrave);
        for (const char c : text)
            press(static_cast<unsigned char>(c));
        if (typed)
            press(kKeyEnter);
        if (play->chatOpen)
            press(kKeyTab);
    }
    static constexpr int32_t kKeyTab = 9, kKeyEnter = 13, kKeyGrave = 96;

    void ReportMatchChat(KLVEntityLocalGameScene* play)
    {
        if (play != chatScene) {
            chatScene = play;
            chatSeen.clear();
        }
        auto* history = play ? dynamic_cast<ZQEntity2DGUIListBox*>(play->Element(KLVGE_ChatHistory)) : nullptr;
        if (!history)
            return;
        for (const ListItem& item : history->Model().Items())
            if (item.text.find_first_not_of(' ') != std::string::npos && chatSeen.insert(item.text).second)
                Say("match-chat " + OneLine(item.text));
    }

    void ReportBoxes(ZQEntity2DScene* shown)
    {
        std::set<const void*> open;
        if (shown)
            for (const auto& box : shown->openDialogs) {
                open.insert(box.get());
                auto* message = dynamic_cast<ZQEntityMessageBox*>(box.get());
                if (message && !boxesSeen.count(box.get()))
                    Say("box " + std::to_string(message->GetDialogId()) + " " + OneLine(message->text));
            }
        boxesSeen = std::move(open);
    }

    void ReportRecords(KLVLobbyCallback& lobby)
    {
        if (!lobby.room)
            return;
        for (const auto& player : lobby.room->players) {
            const std::string line = "record " + OneLine(player->name) + " " + std::to_string(player->wins) + " " +
                                     std::to_string(player->losses) + " " + std::to_string(player->quits) + " " +
                                     std::to_string(player->rank) + " " + std::to_string(player->status);
            std::string& seen = recordsSeen[player->id];
            if (seen != line)
                Say(seen = line);
        }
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
    std::map<uint32_t, std::string> recordsSeen;
    std::set<const void*> boxesSeen;
    const KLVEntityLocalGameScene* chatScene = nullptr;
    std::set<std::string> chatSeen;
    std::optional<std::chrono::steady_clock::time_point> verdictSince;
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
