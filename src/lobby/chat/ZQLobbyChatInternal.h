#pragma once
// What the lobby's chat files share: the chat state's steps and keys, and
// the kinds of a private line.
#include <cstdint>

namespace LobbyChat {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr int32_t kChatNone = 100, kChatOpening = 101, kChatInvited = 102, kChatAsked = 103, kChatIn = 104;
constexpr int32_t kKeyRoom = 1, kKeyInviter = 3, kKeyAsker = 4;
enum ChatKind : int32_t {
    kOpen = 1, kText = 2, kTimedOut = 3, kRefused = 4, kOffline = 5, kNotFound = 6, kBusy = 7, kOtherRoom = 9,
};

}  // namespace LobbyChat
