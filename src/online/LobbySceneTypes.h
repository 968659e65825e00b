#pragma once
#include <cstdint>

struct ChatRoom;
class ZQLobbyPlayer;

// Every dialog and message box the lobby screen opens or answers, by the id
// it is shown with.
enum LobbyDialogId : int32_t {
    LobbyDialog_None = 0,
    LobbyDialog_CreatePlayer = 1,
    LobbyDialog_ChangePlayer = 2,
    LobbyDialog_Notice = 3,
    LobbyDialog_HostGame = 4,
    LobbyDialog_JoinQuestion = 5,
    LobbyDialog_DeleteHostedGame = 6,
    LobbyDialog_DeleteLocalPlayer = 7,
    LobbyDialog_AdminDeletePlayer = 8,
    LobbyDialog_JoinTimeout = 9,
    LobbyDialog_JoinCancelsOther = 10,
    LobbyDialog_OpenGameFound = 13,
    LobbyDialog_ChatRoomInvite = 16,
    LobbyDialog_ChangeLobby = 18,
    LobbyDialog_CreateLobby = 19,
    LobbyDialog_ChatRoomAskToJoin = 22,
    LobbyDialog_NameTaken = 23,
    LobbyDialog_LeaveChatRoom = 24,
    LobbyDialog_Exit = 26,
    LobbyDialog_Admin = 27,
    LobbyDialog_FindPlayer = 28,
    LobbyDialog_ChatRoomName = 29,
    LobbyDialog_NoRoom = 30,
    LobbyDialog_UncheckedRoom = 31,
    LobbyDialog_DeleteNews = 401,
};

enum LobbyTab : int32_t {
    LobbyTab_News = 0,
    LobbyTab_Players = 1,
    LobbyTab_Games = 2,
    LobbyTab_FullView = 3,
    LobbyTab_Chat = 4,
};

enum LobbyPlayerFilter : int32_t {
    LobbyPlayerFilter_Online = 0,
    LobbyPlayerFilter_Friends = 1,
    LobbyPlayerFilter_TopTen = 2,
};

enum LobbySpectateState : int32_t {
    LobbySpectate_Idle = 0,
    LobbySpectate_AskingPermission = 1,
    LobbySpectate_LoadingBoards = 2,
    LobbySpectate_SettingUpPlayers = 3,
    LobbySpectate_Connecting = 4,
    LobbySpectate_Watching = 5,
};

// Steps of spectating done once each.
enum SpectateStepFlags : uint32_t {
    SpectateStep_Requested = 0x01,
    SpectateStep_HostReady = 0x02,
    SpectateStep_OpponentReady = 0x04,
    SpectateStep_GameInfoAsked = 0x08,
    SpectateStep_HostAsked = 0x10,
    SpectateStep_OpponentAsked = 0x20,
};

// Someone to talk to: a player or a chat room, named by id so that a record
// the room deletes is simply not found again.
struct ChatTarget {
    static constexpr int32_t kPlayer = 0;
    static constexpr int32_t kChatRoom = 1;

    int32_t kind = kPlayer;
    int32_t id = -1;
    bool IsRoom() const { return kind == kChatRoom; }
    int32_t GetId() const { return id; }
    bool operator==(const ChatTarget& other) const { return kind == other.kind && id == other.id; }
};
