// Private messages between players, at the room host and at its members,
// and the chat filters and helpers that the chat rooms use too.
#include <algorithm>
#include <cstdio>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "lobby/chat/KLVChatView.h"
#include "lobby/chat/ZQLobbyChatInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

namespace {

using namespace LobbyMsg;
using namespace LobbyChat;

// What a member's program sends: a message, or its answer to one (muted,
// busy, asked about another chat room). "Offline" and "not found" are the
// room's to say, and every other kind is nobody's.
bool MemberMaySend(uint32_t kind)
{
    return kind == kOpen || kind == kText || kind == kRefused || kind == kBusy || kind == kOtherRoom;
}

using namespace ZQLobbyWire;

}  // namespace

// ---------------------------------------------------------------- filters

bool ZQLobbyCallback::IsAcceptableName(const std::string& name, size_t maxBytes)
{
    if (name.empty() || name.size() > maxBytes)
        return false;
    // Works on bytes, not characters: 231 to 239 and 248 to 255 pass. In UTF-8, é (195 169) is
    // accepted, while the Cyrillic И (208 152) is refused for its first byte.
    for (unsigned char c : name)
        if (c < 32 || c == 127 || (c >= 200 && c <= 230) || (c >= 240 && c <= 247))
            return false;
    return true;
}

// Drops unwanted bytes where IsAcceptableName would refuse the whole text, and lets 240 to 247
// through, which a name may not hold. The result can be empty.
std::string ZQLobbyCallback::CleanChatText(const std::string& text)
{
    std::string clean;
    for (unsigned char c : text)
        if (c >= 32 && c != 127 && !(c >= 200 && c <= 230))
            clean.push_back(char(c));
    return clean;
}

// ---------------------------------------------------------------- helpers

ZQLobbyPlayer* ZQLobbyCallback::Acting(int32_t index) const
{
    // The host's own player has no connection to look up, so kOwnClient stands for it.
    return index == kOwnClient ? localPlayer : PlayerOnConnection(index);
}

bool ZQLobbyCallback::AllowChat(ZQLobbyPlayer* sender)
{
    if (!sender)
        return false;
    // Each player id has its own queue of send times, oldest first, created empty by the first
    // message.
    std::deque<uint32_t>& times = chatTimes[sender->id];
    const uint32_t now = ZQ2::NetworkClock();
    // The unsigned difference stays right when the clock wraps: sent at 0xFFFFFF00 and read at
    // 0x100, the age is 512 ms.
    while (!times.empty() && uint32_t(now - times.front()) >= 2000)
        times.pop_front();
    // A dropped message is not recorded, so trying again does not prolong the wait. After messages
    // at 0, 100, 200, 300 and 400 ms, one at 1900 is dropped and one at 2000 passes, since the
    // first has then left the window.
    if (times.size() >= 5) {
        LogMessage("Chat from player %u dropped: more than 5 messages in 2 s", sender->id);
        return false;
    }
    times.push_back(now);
    return true;
}

bool ZQLobbyCallback::IsBusy() const
{
    const int32_t state = gameState.GetState();
    return state != 5 && state != 6 && state != 7;
}

// Uses up one waiting entry for this player and chat room, and returns whether there was one.
// Stale entries of every player go first, so a late answer looks the same as one that was never
// asked for; an age of exactly kAnswerWindowMs still counts.
bool ZQLobbyCallback::TakePending(std::vector<Pending>& list, uint32_t playerId, int32_t chatRoomId)
{
    const uint32_t now = ZQ2::NetworkClock();
    std::erase_if(list, [&](const Pending& p) { return uint32_t(now - p.since) > kAnswerWindowMs; });
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->playerId == playerId && it->chatRoomId == chatRoomId) {
            list.erase(it);
            return true;
        }
    return false;
}

void ZQLobbyCallback::AdvanceChatCounters()
{
    if (!room)
        return;
    ++room->playerListChanges;
    ++room->chatRoomListChanges;
    if (chatView)
        chatView->RebuildChatRooms();
}

void ZQLobbyCallback::EnterChatRoom(int32_t chatRoomId)
{
    chatState.SetState(kChatIn, 0.0f, nullptr, nullptr);
    chatState.SetInt(kKeyRoom, chatRoomId);
}

// ---------------------------------------------------------------- private messages

void ZQLobbyCallback::SendChat(uint32_t recipientId, const std::string& text, int32_t kind)
{
    // The host has no server link to send over, so its own messages enter the same forwarding path
    // as the members' do.
    if (mode == kServer) {
        ForwardChat(recipientId, localPlayer, text, kind);
        return;
    }
    if (!localPlayer)
        return;
    // Recipient, sender, name, kind, text: OnChat reads the fields in this order, and ForwardChat
    // writes the same layout. A change here has to be made in all three.
    Msg m(Chat, 256);
    m.w.WriteBits(recipientId, 32);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteString(localPlayer->name.c_str(), 8);
    m.w.WriteBits(uint32_t(kind), 8);
    WriteCut(m.w, text);
    SendOrdered(serverLink, m.Data(), m.Length());
    ZQLobby::Log(">>> Sending chat message. (ToID: %d, iFromID: %d, FromName: %s, Response: %d)", int32_t(recipientId),
                 int32_t(localPlayer->id), localPlayer->name.c_str(), kind);
    if (kind == kOpen || kind == kText)
        PostStatusLine("Send chat message ...");
}

// Tells one player of an outcome in the local player's name. The text stays empty because
// ShowChatNotice builds the sentence at the far end from the name and the kind.
void ZQLobbyCallback::Notice(ZQLobbyPlayer* to, int32_t kind)
{
    if (to)
        ForwardChat(to->id, localPlayer, "", kind);
}

void ZQLobbyCallback::ShowChatNotice(uint32_t senderId, const std::string& name, const std::string& text, int32_t kind)
{
    if (!chatView)
        return;
    // Only kText shows the text it was given. Kinds without a case, kOpen and kOtherRoom among
    // them, show nothing here.
    switch (kind) {
    case kText: chatView->ShowChatMessage(senderId, text, name, kind); break;
    case kRefused: chatView->ShowChatMessage(senderId, name + " is not accepting chat messages.", name, kind); break;
    case kOffline: chatView->ShowChatMessage(senderId, name + " is no longer online.", name, kind); break;
    case kNotFound:
        chatView->ShowChatMessage(senderId, name + " could not be found in the game room.", name, kind);
        break;
    case kBusy:
        chatView->ShowChatMessage(senderId, name + " was busy and could not receive your message.", name, kind);
        break;
    default: break;
    }
}

void ZQLobbyCallback::ForwardChat(uint32_t recipientId, ZQLobbyPlayer* sender, const std::string& text, int32_t kind)
{
    if (!room)
        return;
    // Without a sender the room itself speaks, under the id kNone and its own name.
    const uint32_t senderId = sender ? sender->id : kNone;
    const std::string senderName = sender ? sender->name : room->name;
    // Only a message gets a refusal back: a refusal answered with another
    // would bounce for ever.
    const bool answerable = kind == kOpen || kind == kText;
    // Refusals go only to members, not to the host's own player. If player 7 writes to a missing
    // player 9, Notice calls ForwardChat again with kNotFound for 7; that kind is not answerable,
    // so the second call cannot start a third.
    auto refuse = [&](int32_t notice) {
        if (answerable && sender && sender != localPlayer)
            Notice(sender, notice);
    };
    // No player is named, so the line is shown here at the host. A busy host drops it without a
    // refusal.
    if (recipientId == kNone) {
        if (!IsBusy())
            ShowChatNotice(senderId, senderName, text, kind);
        return;
    }
    ZQLobbyPlayer* recipient = room->FindPlayer(recipientId);
    if (!recipient) {
        PostStatusLine("Chat recipient not found ...");
        refuse(kNotFound);
        return;
    }
    // Either test marks the recipient as the host's own player, handled further down; everyone
    // else is reached over a connection.
    if (recipient->clientIndex != kOwnClient && recipient != localPlayer) {
        if (!IsClientConnected(recipient->clientIndex)) {
            PostStatusLine("Chat recipient not online ...");
            refuse(kOffline);
            return;
        }
        // A recipient whose queue is full hears nothing more from members
        // for now; what the room itself tells it still goes.
        if (sender && sender != localPlayer && !RecipientTakesRelays(recipient)) {
            refuse(kBusy);
            return;
        }
        // The id and name come from the sender's player record here, not from what the member's
        // message claimed.
        Msg m(Chat, 256);
        m.w.WriteBits(recipientId, 32);
        m.w.WriteBits(senderId, 32);
        m.w.WriteString(senderName.c_str(), 8);
        m.w.WriteBits(uint32_t(kind), 8);
        WriteCut(m.w, text);
        SendOrdered(recipient->clientIndex, m.Data(), m.Length());
        ZQLobby::Log(">>> Forward chat message. (ToID: %d, iFromID: %d, FromName: %s, Response: %d)",
                     int32_t(recipientId), int32_t(senderId), senderName.c_str(), kind);
        PostStatusLine("Chat message forwarded ...");
        return;
    }
    // From here on the recipient is the host's own player. Busy is tested before muted, so a host
    // that is both answers kBusy; a member in OnChat tests them the other way round and answers
    // kRefused.
    if (IsBusy()) {
        refuse(kBusy);
        return;
    }
    if ((sender && (sender->permissions & ZQLobbyPlayer::kMuted)) ||
        (localPlayer && (localPlayer->permissions & ZQLobbyPlayer::kMuted))) {
        PostStatusLine("Muted chat message from " + senderName);
        refuse(kRefused);
        return;
    }
    ShowChatNotice(senderId, senderName, text, kind);
}

// Runs on both sides: the host checks a member's message and passes it on, a member shows it or
// answers it. All five fields are read before anything is decided, so that CutShort judges the
// whole message.
void ZQLobbyCallback::OnChat(int32_t index, ZQBitReader& reader)
{
    const uint32_t recipientId = Read32(reader);
    const uint32_t senderId = Read32(reader);
    const std::string senderName = ReadText(reader);
    const uint32_t kind = ReadBits(reader, 8);
    const std::string text = ReadText(reader);
    // A message cut short is no message: its kind or text would be made up.
    if (CutShort(reader, index))
        return;
    // Only the host filters kinds; a member has to accept kOffline and kNotFound, which the host
    // sends.
    if (mode == kServer && !MemberMaySend(kind)) {
        TRACE_LIMITED("Chat message of kind %u dropped: not a member's to send (Client: %d)\n", kind, index);
        return;
    }
    ZQLobby::Log("<<< Received chat message. (ToID: %d, FromID: %d, FromName: %s, Response: %d)", int32_t(recipientId),
                 int32_t(senderId), senderName.c_str(), int32_t(kind));
    if (mode == kServer) {
        if (!room)
            return;
        ZQLobbyPlayer* sender = Acting(index);
        if (!sender)
            return;
        // The sender is whoever is logged in on the connection.
        if (senderId != sender->id)
            LogMessage("Chat naming player %u as its sender came from player %u; forwarded as theirs", senderId,
                       sender->id);
        // Answers count towards the limit of five in 2 s just as messages do.
        if (!AllowChat(sender))
            return;
        // An answer carries no text of its own.
        const bool message = kind == kOpen || kind == kText;
        ForwardChat(recipientId, sender, message ? CleanChatText(text) : std::string(), int32_t(kind));
        return;
    }
    const bool answerable = kind == kOpen || kind == kText;
    // The sender may be unknown here; then only the local player's own kMuted bit can refuse the
    // message.
    const ZQLobbyPlayer* sender = FindPlayer(senderId);
    if ((sender && (sender->permissions & ZQLobbyPlayer::kMuted)) ||
        (localPlayer && (localPlayer->permissions & ZQLobbyPlayer::kMuted))) {
        PostStatusLine("Muted chat message from " + senderName);
        if (answerable)
            SendChat(senderId, "", kRefused);
        return;
    }
    // As with muting, only kOpen and kText are answered, so two busy members cannot keep answering
    // each other.
    if (IsBusy()) {
        if (answerable)
            SendChat(senderId, "", kBusy);
        return;
    }
    if (localPlayer && recipientId == localPlayer->id)
        ShowChatNotice(senderId, senderName, text, int32_t(kind));
}
