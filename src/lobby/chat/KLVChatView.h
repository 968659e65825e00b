#pragma once
#include <cstdint>
#include <string>

// What the lobby service shows of chat in the lobby scene: chat lines,
// the chat target, the questions it asks and the lists to redraw. The lobby
// scene implements it; without one, chat is handled and nothing is shown.
class KLVChatView {
public:
    // Kinds of line beyond the chat notice kinds.
    static constexpr int32_t kRoomEvent = 8;
    static constexpr int32_t kRoomText = 10;

    virtual ~KLVChatView() = default;
    // A chat line: the sender (0 none), the text, the sender's name (empty
    // none) and the kind.
    virtual void ShowChatMessage(uint32_t senderId, const std::string& text, const std::string& senderName,
                                 int32_t kind) = 0;
    // Kind 1 a chat room, 0 a player.
    virtual void SelectChatTarget(int32_t kind, int32_t id) = 0;
    // A yes/no question under a dialog id, closing after timeoutMs; the
    // answer comes back through the callback's answer operations.
    virtual void AskQuestion(const std::string& text, int32_t dialogId, int32_t timeoutMs) = 0;
    // The chat-room list or a room's members changed.
    virtual void RebuildChatRooms() = 0;
};
