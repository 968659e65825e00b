/*
 * Numbers the lobby protocol's messages and builds the 32-bit word that opens a message on the
 * wire. A sender picks a code, and the receiving dispatcher subtracts the base to get it back and
 * choose a handler. Both ends must agree on the values, so renumbering a code breaks talk with
 * programs that use the old one.
 */
#pragma once
#include <cstdint>

// The lobby protocol's type words: 0xD8A20000 plus a message code.
namespace LobbyMsg {
constexpr uint32_t kBase = 0xD8A20000;
// The dispatcher drops type words outside this range, so a code added beyond either end needs its
// bound moved too.
constexpr uint32_t kFirst = 0x15, kLast = 0x74;
enum Code : uint32_t {
    Ping = 0x15, Pong = 0x16, FindLobby = 0x19, LobbyFound = 0x1A, SafePortCheck = 0x1B, SafePortTaken = 0x1C,
    UpdateNumber = 0x21, LobbyInfo = 0x22, LobbyInfoRequest = 0x23,
    LoginRequest = 0x25, LoginResult = 0x26,
    PlayerDetails = 0x27, PlayerDetailsRequest = 0x28, PlayerUpdateList = 0x29, PlayerListRequest = 0x30,
    PlayerUpdateRequest = 0x31, Logout = 0x32, PlayerEdit = 0x33, DeletePlayer = 0x34,
    FindLocalPlayer = 0x35, LocalPlayerFound = 0x36,
    SetPermissions = 0x39, SetPermissionsResult = 0x3A, PlayerEditResult = 0x3B, KickPlayer = 0x3C,
    KickPlayerResult = 0x3D, FindPlayer = 0x3E, FindPlayerResult = 0x3F,
    Chat = 0x40, OpenChatRoom = 0x41, ChatRoomInvite = 0x42, ChatRoomInviteAnswer = 0x43, ChatRoomMember = 0x44,
    LeaveChatRoom = 0x45, ChatRoomText = 0x46, JoinChatRoom = 0x47, ChatRoomList = 0x48,
    ChatRoomListRequest = 0x49, ChatRoomDetails = 0x4A, ChatRoomDetailsRequest = 0x4B,
    AskToJoinChatRoom = 0x4C, BootFromChatRoom = 0x4D,
    GameInfo = 0x50, CancelGame = 0x51, JoinRequest = 0x52, JoinResponse = 0x53, GameInfoRequest = 0x54,
    GameGone = 0x55, GameListRequest = 0x56,
    GameInit = 0x64, StartGame = 0x65, EndGame = 0x66, GameData = 0x67,
    RoomNews = 0x70, RoomNewsRequest = 0x71, PostNews = 0x72, PostNewsResult = 0x74,
};
// Type(Chat) is 0xD8A20000 + 0x40 = 0xD8A20040.
constexpr uint32_t Type(uint32_t code) { return kBase + code; }
}  // namespace LobbyMsg
