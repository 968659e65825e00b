#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entities/ZQFourCC.h"
#include "lobby/service/KLVFoundRoomList.h"
#include "online/dialogs/ZQOnlineDialogScene.h"
#include "online/rooms/GameRoomListEntry.h"

class ZQHttpRequest;

class ZQEntityChangeLobbySceneType : public ZQEntity2DSceneType {
public:
    explicit ZQEntityChangeLobbySceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* lobbyList = nullptr;
    ScenePlacement* okButton = nullptr;
    ScenePlacement* activateButton = nullptr;
    ScenePlacement* findButton = nullptr;
    ScenePlacement* refreshButton = nullptr;
    ScenePlacement* createButton = nullptr;
    ScenePlacement* cancelButton = nullptr;
    ScenePlacement* editButton = nullptr;
    ScenePlacement* deleteButton = nullptr;
    ScenePlacement* nameText = nullptr;
    ScenePlacement* nameBox = nullptr;
    ScenePlacement* passwordText = nullptr;
    ScenePlacement* passwordBox = nullptr;
    ScenePlacement* detailsText = nullptr;
    ScenePlacement* statusText = nullptr;
};

// The game-room list, shown inside a dialog scene over the lobby scene. It
// gathers the rooms this installation hosts (their saved room files), the
// rooms on the local network that answer a broadcast find query, and the
// master server's list, and hands the player's choice back through its
// dialog result and its selected row:
//   1 join the selected room (a local row: host it), 2 create a room,
//   3 edit the selected local room, -1 cancelled.
// Its notices and the find dialog (id 21) go to the scene the dialog is
// shown on.
class ZQEntityChangeLobbyScene : public ZQOnlineDialogScene, public KLVFoundRoomList {
public:
    enum Result : int32_t { kJoin = 1, kCreate = 2, kEdit = 3, kCancelled = -1 };
    enum SearchState : int32_t { kIdle = 0, kStartSearch = 1, kSearching = 2 };
    static constexpr int32_t kFindDialogId = 21;
    static constexpr int32_t kDeleteQuestionId = 20;
    static constexpr float kSearchTimeoutMs = 30000.0f;
    static constexpr float kFindTimeoutMs = 10000.0f;
    // How long after its own broadcast the list takes the local network's
    // answers: later ones asked nothing of us.
    static constexpr float kLanAnswerWindowMs = 5000.0f;
    // LAN answers included: a flood of answers cannot grow the list without end.
    static constexpr size_t kMaxRooms = 512;

    explicit ZQEntityChangeLobbyScene(ZQEntityBaseType* entityType);
    ~ZQEntityChangeLobbyScene() override;

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;

    // Takes a row from the master server's list, a saved room or a LAN
    // answer. True when it was appended; false when it was merged into the
    // row of the same room id (or the list is full) and is gone. A LAN
    // answer never changes a row the master server gave: anyone on the
    // network can answer in a listed room's name.
    bool AddGameRoom(std::unique_ptr<GameRoomListEntry> entry, bool redraw);
    // The body of the master server's reply: its rooms are added, then the
    // list shows them, or the reply's message instead.
    void ReadRoomListReply(std::string_view body);
    void RebuildRoomList();
    void ShowRoomDetails();
    // The rooms of the saved room files this installation created.
    void LoadSavedRooms();

    // The selected row, or null.
    const GameRoomListEntry* Selected() const;
    ZQEntityChangeLobbySceneType* ListType() const { return static_cast<ZQEntityChangeLobbySceneType*>(type); }
    ZQHttpRequest* Request() const { return request.get(); }

    // The opener's settings: the master server (host, list script and the
    // HTTP port) and the address and port the find dialog starts with.
    std::string masterHost = "127.0.0.1";
    // The address the last good list came from, for this dialog's next
    // searches (empty before one came).
    std::string answeredAddress;
    // Where the next search goes: the configured host, or the address that
    // answered in its place with the scheme and port kept.
    std::string SearchHost() const;
    std::string listScript = "/cgi-bin/kvserverlist.pl";
    uint16_t masterPort = 8080;
    std::string lanAddress = "192.168.1.1";
    std::string port = "25121";
    // Where the saved rooms are, and the key that tells this installation's
    // rooms apart: the lobby callback's choices, else the defaults.
    std::string roomFolder;
    std::string secretKeyPath, installationKeyPath;

    int32_t searchState = kStartSearch;
    // In insertion order; kept while the dialog lives.
    std::vector<std::unique_ptr<GameRoomListEntry>> rooms;
    // An index into rooms, or -1.
    int32_t selected = -1;
    // Above 0 while a find query sent by address waits for its answer, which
    // only that address gives.
    float findCountdown = 0.0f;
    in_addr findAddress{};
    // Above 0 while the answers to the list's own broadcast are taken.
    float lanAnswerWindow = 0.0f;
    // The port the broadcast went out from: the answers come back to it.
    uint16_t queriedFromPort = 0;
    // Whether an answer to a find query from this source is one the list
    // asked for: from the queried address while the find waits, or from the
    // local network shortly after the list's own broadcast.
    bool TakesAnswerFrom(const sockaddr_in& from) const;
    // A row for a room that answered, when the list asked for its answer.
    void OnRoomFound(const sockaddr_in& from, const ZQGuid& roomId, const std::string& name,
                     const std::string& location, const std::string& notes, uint32_t visiblePlayers,
                     uint32_t onlinePlayers) override;
    float searchTime = 0.0f;

protected:
    void Cancel() override { Finish(kCancelled); }

private:
    void StartSearch();
    void PollSearch(float elapsedMs);
    void AskAgainFromMovedPort();
    void UpdateButtons();
    // The list's current line's row, and its details.
    void ReadSelection();
    void OpenFindDialog();
    void DeleteSelectedRoom();
    // Cancels the list request and closes the dialog with the result.
    void Finish(int32_t result);

    std::unique_ptr<ZQHttpRequest> request;
    bool fullLogged = false;
};

class ZQEntityChangeLobbyScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
