// Private messages and chat rooms, at the room host and at its members.
#include <algorithm>
#include <cstdio>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "lobby/KLVChatView.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyCallback.h"
#include "lobby/ZQLobbyPlayer.h"
#include "lobby/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

namespace {

using namespace LobbyMsg;

// All ones stands for "no player" in a 32-bit id. As a recipient it means the host itself in
// ForwardChat and the room's owner in HostInvite; as a sender it marks a message with no player
// behind it; as HostAdmit's answeringId it says that nobody had to answer.
constexpr uint32_t kNone = 0xFFFFFFFF;
// Values of chatState. kChatOpening, kChatInvited and kChatAsked cover the wait for an answer, and
// kChatIn is set through EnterChatRoom. LocalInvite and LocalAsk read the state to decide whether
// a question can be put to the player or the other side must be told "busy".
constexpr int32_t kChatNone = 100, kChatOpening = 101, kChatInvited = 102, kChatAsked = 103, kChatIn = 104;
// Keys of the integers kept in chatState beside the state itself. kKeyRoom holds a chat room id,
// the other two hold player ids. The mere presence of kKeyAsker means a question about an asker
// has been put already, so its value matters less than whether it is set.
constexpr int32_t kKeyRoom = 1, kKeyInviter = 3, kKeyAsker = 4;
// These numbers travel in the 8-bit kind field of a Chat message, so both ends must agree on them
// and renumbering one breaks the exchange. kOpen and kText are messages; the rest are notices
// about one.
enum ChatKind : int32_t {
    kOpen = 1, kText = 2, kTimedOut = 3, kRefused = 4, kOffline = 5, kNotFound = 6, kBusy = 7, kOtherRoom = 9,
};

// What a member's program sends: a message, or its answer to one (muted,
// busy, asked about another chat room). "Offline" and "not found" are the
// room's to say, and every other kind is nobody's.
bool MemberMaySend(uint32_t kind)
{
    // kTimedOut, kOffline and kNotFound give false, and so do 0, 8 and anything above 9. OnChat
    // asks this before it forwards, so the kind reaching ForwardChat from a member is one of the
    // five named here.
    return kind == kOpen || kind == kText || kind == kRefused || kind == kBusy || kind == kOtherRoom;
}

using namespace ZQLobbyWire;

}  // namespace

// Shared by refused invitations and refused join requests. Answer 2 reads as declined and any
// other value as timed out, so callers must deal with acceptance, which is 1, before they come
// here.
void ZQLobbyCallback::ShowDeclined(uint32_t answeringId, uint32_t answer)
{
    // The answering player may be unknown to this program, and the notice is shown all the same,
    // under a general name.
    const ZQLobbyPlayer* answering = FindPlayer(answeringId);
    const std::string name = answering ? answering->name : "A player";
    const bool declined = answer == 2;
    PostStatusLine(name + (declined ? " has declined to enter your chat room"
                                    : " timed out without responding to your chat room invitation."));
    if (chatView)
        chatView->ShowChatMessage(0, name + (declined ? " has declined to enter your chat room."
                                                      : " timed out without responding\r\nto your chat room invitation."),
                                  "", KLVChatView::kRoomEvent);
}

// ---------------------------------------------------------------- filters

bool ZQLobbyCallback::IsAcceptableName(const std::string& name, size_t maxBytes)
{
    // The limit counts bytes, not characters, and a name of exactly maxBytes passes. An empty name
    // fails here, which is why HostOpenChatRoom puts in its default name first.
    if (name.empty() || name.size() > maxBytes)
        return false;
    // The loop variable is unsigned char because plain char may be signed: byte 200 would then
    // read as -56 and the range tests above 127 could not match.
    for (unsigned char c : name)
        if (c < 32 || c == 127 || (c >= 200 && c <= 230) || (c >= 240 && c <= 247))
            return false;
    return true;
}

// Unlike IsAcceptableName, this drops bytes instead of refusing the whole text, and it keeps 240
// to 247. "Hi\r\nyou" becomes "Hiyou", since 13 and 10 lie below 32. The result can be empty, and
// those who show room text check for that.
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
    // The host's own player has no connection to look up, so kOwnClient leads to localPlayer.
    // Handlers compare the result with the id in the message, which lets the host run its own
    // requests through the same checks as a member's. The result can be null.
    return index == kOwnClient ? localPlayer : PlayerOnConnection(index);
}

// A sliding window for each player id, shared by private messages and chat room text: OnChat and
// OnChatRoomText both ask here, so the two kinds of traffic use up one allowance. Answers such as
// kBusy count as well when they arrive through OnChat.
bool ZQLobbyCallback::AllowChat(ZQLobbyPlayer* sender)
{
    if (!sender)
        return false;
    std::deque<uint32_t>& times = chatTimes[sender->id];
    const uint32_t now = ZQ2::NetworkClock();
    // Unsigned subtraction gives the right age even after the 32-bit clock has wrapped: with now
    // at 5 and an entry at 0xFFFFFFFB, the difference is 10. Entries are in order of arrival, so
    // the loop can stop at the first one that is young enough.
    while (!times.empty() && uint32_t(now - times.front()) >= 2000)
        times.pop_front();
    // With messages at 0, 100, 200, 300 and 400, one at 1999 finds five entries and is dropped. At
    // 2000 the entry at 0 has expired, four are left, and the message passes.
    if (times.size() >= 5) {
        LogMessage("Chat from player %u dropped: more than 5 messages in 2 s", sender->id);
        return false;
    }
    // Accepted messages alone are recorded. A dropped one does not lengthen the wait, so a player
    // who keeps typing gets through again once the oldest entry expires.
    times.push_back(now);
    return true;
}

// Chat can be shown in game states 5, 6 and 7, and every other state counts as busy. The questions
// in LocalInvite and LocalAsk are stricter and leave out state 6.
bool ZQLobbyCallback::IsBusy() const
{
    const int32_t state = gameState.GetState();
    return state != 5 && state != 6 && state != 7;
}

// Looks for a waiting invitation or join request and uses it up. Player and room must both match,
// so an invitation to room 3 does not open room 4. False means that nothing was waiting or that it
// had grown too old.
bool ZQLobbyCallback::TakePending(std::vector<Pending>& list, uint32_t playerId, int32_t chatRoomId)
{
    const uint32_t now = ZQ2::NetworkClock();
    // Stale entries of every player go first, so an old one cannot match below and the list does
    // not keep growing with unanswered requests. An entry exactly kAnswerWindowMs old still
    // counts. The unsigned difference holds across a clock wrap.
    std::erase_if(list, [&](const Pending& p) { return uint32_t(now - p.since) > kAnswerWindowMs; });
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->playerId == playerId && it->chatRoomId == chatRoomId) {
            // Erasing makes the iterator invalid, so the method must return without another step
            // of the loop. One entry goes for each answer taken.
            list.erase(it);
            return true;
        }
    return false;
}

// Marks both the player list and the chat room list as changed, because membership shows in both,
// then has the view rebuild its rooms. Whatever the rebuild reads, such as chatState, should be up
// to date before this call.
void ZQLobbyCallback::AdvanceChatCounters()
{
    if (!room)
        return;
    ++room->playerListChanges;
    ++room->chatRoomListChanges;
    if (chatView)
        chatView->RebuildChatRooms();
}

// Changes this program's own chat state and nothing else. The kInChatRoom flag and the room's
// member list are the caller's to update.
void ZQLobbyCallback::EnterChatRoom(int32_t chatRoomId)
{
    chatState.SetState(kChatIn, 0.0f, nullptr, nullptr);
    chatState.SetInt(kKeyRoom, chatRoomId);
}

// ---------------------------------------------------------------- private messages

void ZQLobbyCallback::SendChat(uint32_t recipientId, const std::string& text, int32_t kind)
{
    // The host has no server link to send over and goes straight to the forwarding step.
    // localPlayer may be null here; ForwardChat then signs the message with the room's name.
    if (mode == kServer) {
        ForwardChat(recipientId, localPlayer, text, kind);
        return;
    }
    if (!localPlayer)
        return;
    Msg m(Chat, 256);
    m.w.WriteBits(recipientId, 32);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteString(localPlayer->name.c_str(), 8);
    m.w.WriteBits(uint32_t(kind), 8);
    // The text comes last because it is the part that may be shortened: the ids, name and kind are
    // already in the message, and the text gets the space that remains.
    WriteCut(m.w, text);
    SendOrdered(serverLink, m.Data(), m.Length());
    ZQLobby::Log(">>> Sending chat message. (ToID: %d, iFromID: %d, FromName: %s, Response: %d)", int32_t(recipientId),
                 int32_t(localPlayer->id), localPlayer->name.c_str(), kind);
    // Answers such as kBusy are sent by the program itself, so they leave no line for the player.
    if (kind == kOpen || kind == kText)
        PostStatusLine("Send chat message ...");
}

// Sends a notice from the host to one player by way of ForwardChat. The kinds passed here are
// neither kOpen nor kText, so ForwardChat will not answer them, and the call back into it ends
// after one level.
void ZQLobbyCallback::Notice(ZQLobbyPlayer* to, int32_t kind)
{
    if (to)
        ForwardChat(to->id, localPlayer, "", kind);
}

// Turns a kind into the words shown to the player. Only kText shows the text that came along; the
// notices are built from the name. Kinds without a case, among them kOpen, kTimedOut and
// kOtherRoom, show nothing.
void ZQLobbyCallback::ShowChatNotice(uint32_t senderId, const std::string& name, const std::string& text, int32_t kind)
{
    if (!chatView)
        return;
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

// The host's single route for private messages, its own as well as members'. It either sends the
// message on to the recipient's connection or, when the recipient is the host's player, applies
// the host's own busy and mute checks and shows it here.
void ZQLobbyCallback::ForwardChat(uint32_t recipientId, ZQLobbyPlayer* sender, const std::string& text, int32_t kind)
{
    if (!room)
        return;
    const uint32_t senderId = sender ? sender->id : kNone;
    const std::string senderName = sender ? sender->name : room->name;
    // Only a message gets a refusal back: a refusal answered with another
    // would bounce for ever.
    const bool answerable = kind == kOpen || kind == kText;
    // The host's own player gets no refusal message, as the status lines here already tell what
    // happened. A message without a sender has nobody to answer.
    auto refuse = [&](int32_t notice) {
        if (answerable && sender && sender != localPlayer)
            Notice(sender, notice);
    };
    // A message to kNone is for the host itself. It is shown unless the host is busy, and in that
    // case it is dropped with no notice to the sender.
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
    // Either test alone marks the host's player, so both must fail before the message goes to a
    // connection.
    if (recipient->clientIndex != kOwnClient && recipient != localPlayer) {
        // A player can still be in the room's list after the connection is gone, hence a separate
        // notice from the one for an unknown id.
        if (!IsClientConnected(recipient->clientIndex)) {
            PostStatusLine("Chat recipient not online ...");
            refuse(kOffline);
            return;
        }
        Msg m(Chat, 256);
        m.w.WriteBits(recipientId, 32);
        m.w.WriteBits(senderId, 32);
        m.w.WriteString(senderName.c_str(), 8);
        m.w.WriteBits(uint32_t(kind), 8);
        // The sender's id and name written above come from the host's records, not from what the
        // sender's message claimed.
        WriteCut(m.w, text);
        SendOrdered(recipient->clientIndex, m.Data(), m.Length());
        ZQLobby::Log(">>> Forward chat message. (ToID: %d, iFromID: %d, FromName: %s, Response: %d)",
                     int32_t(recipientId), int32_t(senderId), senderName.c_str(), kind);
        PostStatusLine("Chat message forwarded ...");
        return;
    }
    // Busy is tested before muting, so a muted sender who writes to a busy host is told kBusy, not
    // kRefused.
    if (IsBusy()) {
        refuse(kBusy);
        return;
    }
    // kMuted on the sender silences that one player; kMuted on localPlayer turns away chat from
    // everybody.
    if ((sender && (sender->permissions & ZQLobbyPlayer::kMuted)) ||
        (localPlayer && (localPlayer->permissions & ZQLobbyPlayer::kMuted))) {
        PostStatusLine("Muted chat message from " + senderName);
        refuse(kRefused);
        return;
    }
    ShowChatNotice(senderId, senderName, text, kind);
}

// Runs at both ends. The host checks the kind, the sender and the rate, then forwards. A member
// checks muting and its own game state, answers a message it cannot take, and otherwise shows it.
void ZQLobbyCallback::OnChat(int32_t index, ZQBitReader& reader)
{
    uint32_t recipientId = 0, senderId = 0, kind = 0;
    std::string senderName, text;
    // A message cut short is no message: its kind or text would be made up.
    if (!reader.ReadBits(&recipientId, 32) || !reader.ReadBits(&senderId, 32) || !reader.ReadString(&senderName, 8) ||
        !reader.ReadBits(&kind, 8) || !reader.ReadString(&text, 8)) {
        TRACE_LIMITED("Chat message cut short dropped (Client: %d)\n", index);
        return;
    }
    // Checked at the host only: a member must still accept kinds like kOffline and kNotFound,
    // since those reach it from the host.
    if (mode == kServer && !MemberMaySend(kind)) {
        TRACE_LIMITED("Chat message of kind %u dropped: not a member's to send (Client: %d)\n", kind, index);
        return;
    }
    ZQLobby::Log("<<< Received chat message. (ToID: %d, FromID: %d, FromName: %s, Response: %d)", int32_t(recipientId),
                 int32_t(senderId), senderName.c_str(), int32_t(kind));
    if (mode == kServer) {
        if (!room)
            return;
        // From here on the id and name in the message no longer matter, because ForwardChat takes
        // both from this player.
        ZQLobbyPlayer* sender = Acting(index);
        if (!sender)
            return;
        // The sender is whoever is logged in on the connection.
        if (senderId != sender->id)
            LogMessage("Chat naming player %u as its sender came from player %u; forwarded as theirs", senderId,
                       sender->id);
        if (!AllowChat(sender))
            return;
        // An answer carries no text of its own.
        const bool message = kind == kOpen || kind == kText;
        // Text is cleaned once, at the host, before it goes to anyone. For an answer the text is
        // emptied, so words attached to a kBusy or kRefused are not passed on.
        ForwardChat(recipientId, sender, message ? CleanChatText(text) : std::string(), int32_t(kind));
        return;
    }
    const bool answerable = kind == kOpen || kind == kText;
    const ZQLobbyPlayer* sender = FindPlayer(senderId);
    // Here muting is tested before busy, the other way round from ForwardChat. A message from a
    // muted player is answered with kRefused even while this player is in a game.
    if ((sender && (sender->permissions & ZQLobbyPlayer::kMuted)) ||
        (localPlayer && (localPlayer->permissions & ZQLobbyPlayer::kMuted))) {
        PostStatusLine("Muted chat message from " + senderName);
        // A notice must not be answered, or two muted players would send refusals to each other
        // without end.
        if (answerable)
            SendChat(senderId, "", kRefused);
        return;
    }
    if (IsBusy()) {
        if (answerable)
            SendChat(senderId, "", kBusy);
        return;
    }
    // A message for another id is dropped without a word.
    if (localPlayer && recipientId == localPlayer->id)
        ShowChatNotice(senderId, senderName, text, int32_t(kind));
}

// ---------------------------------------------------------------- opening and inviting

void ZQLobbyCallback::OpenChatRoom(const std::string& name, const std::vector<uint32_t>& invited)
{
    if (!localPlayer)
        return;
    // The host creates the room at once. A member sends a request and stays in kChatOpening until
    // the host's invitation to the owner comes back and LocalInvite enters the room.
    if (mode == kServer) {
        HostOpenChatRoom(localPlayer, name, invited);
        return;
    }
    Msg m(LobbyMsg::OpenChatRoom, kOrderedLimit);
    m.w.WriteBits(localPlayer->id, 32);
    // Sets aside 32 bits for the count and space for the longest name with its terminator, then
    // fills the rest with ids. If 1000 bits were left and kMaxChatRoomName were 31, then 1000 - 32
    // - 256 = 712 bits would hold 22 ids. Without the max, a negative remainder would turn into a
    // huge size_t.
    const size_t fit = size_t(std::max(0, (m.w.GetBitsLeft() - 32 - 8 * int32_t(kMaxChatRoomName + 1)) / 32));
    // Invited players beyond what fits are left out, and the count written matches the ids that
    // follow, so the reader finds the name in the right place.
    const size_t count = std::min(invited.size(), fit);
    m.w.WriteBits(uint32_t(count), 32);
    for (size_t i = 0; i < count; ++i)
        m.w.WriteBits(invited[i], 32);
    WriteCut(m.w, name);
    SendOrdered(serverLink, m.Data(), m.Length());
    chatState.SetState(kChatOpening, 0.0f, nullptr, nullptr);
    PostStatusLine("Opening chat room ...");
    ZQLobby::Log(">>> Requesting to open chat room (OwnerID %d)", int32_t(localPlayer->id));
}

// Host side of OpenChatRoom. The fields are read in the order they were written, and the owner
// named must be the player logged in on the connection, so nobody can open a room in another
// player's name.
void ZQLobbyCallback::OnOpenChatRoom(int32_t index, ZQBitReader& reader)
{
    const uint32_t ownerId = Read32(reader);
    const uint32_t count = Read32(reader);
    std::vector<uint32_t> members;
    // The count comes from the wire, so the bits left and the number of players in the room bound
    // the loop too. An unknown id is read and skipped, which keeps the reader in step.
    for (uint32_t i = 0; i < count && reader.GetBitsLeft() >= 32 && members.size() < room->players.size(); ++i)
        if (const uint32_t id = Read32(reader); room->FindPlayer(id))
            members.push_back(id);
    const std::string name = ReadText(reader);
    ZQLobbyPlayer* owner = Acting(index);
    if (!owner || owner->id != ownerId) {
        LogMessage("Chat room opening for player %u from connection %d dropped: not that player's", ownerId, index);
        return;
    }
    HostOpenChatRoom(owner, name, members);
}

// Creates the room, makes the owner its first member, and then sends the invitations. The order
// matters: HostInvite looks the room up by id and requires the inviter to be a member, so both
// must be in place before the first call.
void ZQLobbyCallback::HostOpenChatRoom(ZQLobbyPlayer* owner, const std::string& requested,
                                       const std::vector<uint32_t>& invited)
{
    if (!room || !owner)
        return;
    // An empty request gets the default name before the check, which would otherwise refuse it.
    const std::string name = requested.empty() ? "Unknown Chat Room" : requested;
    if (!IsAcceptableName(name, kMaxChatRoomName)) {
        LogMessage("Chat room name refused for player %u", owner->id);
        return;
    }
    // A player is in one chat room at a time, so rooms never outnumber players.
    if (const int32_t current = room->FindChatRoomOfPlayer(owner->id); current > 0)
        HostLeave(owner, current);
    auto chat = std::make_unique<ChatRoom>();
    chat->id = room->nextChatRoomId++;
    chat->owner = int32_t(owner->id);
    chat->name = name;
    chat->AddMember(owner);
    // The id is kept aside because chat is empty once it has been moved into the list.
    const int32_t chatRoomId = chat->id;
    room->chatRooms.push_back(std::move(chat));
    owner->status |= ZQLobbyPlayer::kInChatRoom;
    // Inviting the owner to its own room is the confirmation that it exists. LocalInvite, at the
    // owner's end, sees its own id as the inviter and enters without a question.
    HostInvite(owner, owner->id, chatRoomId);
    for (uint32_t member : invited)
        if (member != owner->id)
            HostInvite(owner, member, chatRoomId);
    AdvanceChatCounters();
}

// A member's request goes through the host, which alone forwards invitations and records them.
// Nothing changes locally until the invited player answers.
void ZQLobbyCallback::InviteToChatRoom(uint32_t recipientId, int32_t chatRoomId)
{
    if (!localPlayer)
        return;
    if (mode == kServer) {
        HostInvite(localPlayer, recipientId, chatRoomId);
        return;
    }
    Msg m(ChatRoomInvite, 64);
    m.w.WriteBits(recipientId, 32);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

// Checks the inviter, finds the recipient, and either delivers the invitation to the host's player
// or sends it over the connection. An entry in invitations is what later lets
// OnChatRoomInviteAnswer admit the player, so it is made only on the paths where the invitation is
// delivered.
void ZQLobbyCallback::HostInvite(ZQLobbyPlayer* inviter, uint32_t recipientId, int32_t chatRoomId)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    if (!chat || !inviter || !chat->IsMember(inviter)) {
        LogMessage("Chat room invitation from player %u dropped: not a member of room %d", inviter ? inviter->id : 0,
                   chatRoomId);
        return;
    }
    // An invitation to nobody in particular goes to the room's owner.
    if (recipientId == kNone)
        recipientId = uint32_t(chat->owner);
    ZQLobbyPlayer* recipient = room->FindPlayer(recipientId);
    if (!recipient)
        return;
    if (recipient->clientIndex == kOwnClient || recipient == localPlayer) {
        // The inviter's own confirmation is exempt from muting; otherwise a muted host could not
        // open a room of its own.
        if (recipient != inviter && ((inviter->permissions & ZQLobbyPlayer::kMuted) ||
                                     (localPlayer && (localPlayer->permissions & ZQLobbyPlayer::kMuted)))) {
            PostStatusLine("Muted chat room invite from " + inviter->name);
            Notice(inviter, kRefused);
            return;
        }
        // The owner is a member already and needs no entry. For anyone else the entry is made
        // before LocalInvite, so that it exists by the time an answer comes.
        if (recipient != inviter)
            invitations.push_back({recipient->id, chatRoomId, ZQ2::NetworkClock()});
        LocalInvite(kOwnClient, inviter->id, chatRoomId);
        return;
    }
    if (!IsClientConnected(recipient->clientIndex))
        return;
    Msg m(ChatRoomInvite, 64);
    m.w.WriteBits(recipientId, 32);
    m.w.WriteBits(inviter->id, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    SendOrdered(recipient->clientIndex, m.Data(), m.Length());
    if (recipient != inviter)
        invitations.push_back({recipient->id, chatRoomId, ZQ2::NetworkClock()});
}

// The host takes this as a request to invite and checks that the inviter named is the player on
// that connection. A member takes it as an invitation meant for itself.
void ZQLobbyCallback::OnChatRoomInvite(int32_t index, ZQBitReader& reader)
{
    const uint32_t recipientId = Read32(reader);
    const uint32_t inviterId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    if (mode == kServer) {
        ZQLobbyPlayer* inviter = Acting(index);
        if (!inviter || inviter->id != inviterId) {
            LogMessage("Chat room invitation naming player %u from connection %d dropped", inviterId, index);
            return;
        }
        HostInvite(inviter, recipientId, chatRoomId);
        return;
    }
    LocalInvite(index, inviterId, chatRoomId);
}

// Handles an invitation at the player's own end, on the host or at a member. Three outcomes: the
// player's own room is confirmed and entered, a question is put to the player, or the inviter gets
// a refusal.
void ZQLobbyCallback::LocalInvite(int32_t index, uint32_t inviterId, int32_t chatRoomId)
{
    if (!room || !localPlayer)
        return;
    ZQLobbyPlayer* inviter = FindPlayer(inviterId);
    if (inviterId != localPlayer->id && ((inviter && (inviter->permissions & ZQLobbyPlayer::kMuted)) ||
                                         (localPlayer->permissions & ZQLobbyPlayer::kMuted))) {
        PostStatusLine("Muted chat room invite from " + (inviter ? inviter->name : std::string("a player")));
        SendChat(inviterId, "", kRefused);
        return;
    }
    if (inviterId == localPlayer->id) {
        // Our own room exists now.
        if (index != kOwnClient && !room->FindChatRoom(chatRoomId)) {
            auto chat = std::make_unique<ChatRoom>();
            chat->id = chatRoomId;
            chat->owner = int32_t(inviterId);
            chat->AddMember(localPlayer);
            room->chatRooms.push_back(std::move(chat));
            ++room->chatRoomListChanges;
            RequestChatRoomDetails(chatRoomId);
        }
        if (chatView) {
            chatView->ShowChatMessage(0, localPlayer->name + " has created a chatroom", "", KLVChatView::kRoomEvent);
            chatView->SelectChatTarget(1, chatRoomId);
        }
        localPlayer->status |= ZQLobbyPlayer::kInChatRoom;
        AdvanceChatCounters();
        EnterChatRoom(chatRoomId);
        return;
    }
    const int32_t state = chatState.GetState();
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    // Putting a question needs a view to show it and game state 5 or 7.
    const bool free = chatView && (gameState.GetState() == 5 || gameState.GetState() == 7);
    if (free && state == kChatNone) {
        chatView->AskQuestion(inviter ? inviter->name + " has invited you to join their chat room.\r\nDo you accept?"
                                      : "You have been invited to join a chat room.\r\nDo you accept?",
                              16, 15000);
        // The inviter and the room are kept in chatState until the player answers, because the
        // answer must name both.
        chatState.SetState(kChatInvited, 0.0f, nullptr, nullptr);
        chatState.SetInt(kKeyInviter, int32_t(inviterId));
        chatState.SetInt(kKeyRoom, chatRoomId);
    } else if (free && state == kChatIn && !chatState.HasParam(kKeyAsker) && chatRoomId != current) {
        chatView->AskQuestion(inviter ? inviter->name + " has asked to join your chat room.\r\nDo you accept?"
                                      : "An unknown player has asked to join your chat room.\r\nDo you accept?",
                              22, 15000);
        chatState.SetInt(kKeyAsker, int32_t(inviterId));
    } else {
        SendChat(inviterId, "", kBusy);
    }
}

// Answer 1 accepts. The player enters the room locally at once, without waiting for the host; any
// other answer returns the chat state to kChatNone. The answer then goes to the host, which
// decides on the membership in its own records.
void ZQLobbyCallback::AnswerChatRoomInvite(uint32_t inviterId, int32_t chatRoomId, uint32_t answer)
{
    if (!localPlayer || !room)
        return;
    if (answer == 1) {
        localPlayer->status |= ZQLobbyPlayer::kInChatRoom;
        AdvanceChatCounters();
        EnterChatRoom(chatRoomId);
    } else {
        chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    }
    Msg m(ChatRoomInviteAnswer, 64);
    m.w.WriteBits(inviterId, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(answer, 32);
    if (mode == kServer) {
        // The host reads its own message back through the handler, so its answer meets the same
        // checks as a member's. Handlers start after the first 4 bytes of a message, so those are
        // skipped here.
        ZQBitReader reader(m.Data() + 4, m.Length() - 4);
        OnChatRoomInviteAnswer(kOwnClient, reader);
    } else {
        SendOrdered(serverLink, m.Data(), m.Length());
    }
}

// At a member this only reports that an invitation it sent was turned down. At the host it either
// admits the answering player or passes the refusal on to the inviter.
void ZQLobbyCallback::OnChatRoomInviteAnswer(int32_t index, ZQBitReader& reader)
{
    const uint32_t inviterId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t answeringId = Read32(reader);
    const uint32_t answer = Read32(reader);
    if (!room)
        return;
    if (mode != kServer) {
        if ((answer == 2 || answer == 3) && localPlayer && inviterId == localPlayer->id)
            ShowDeclined(answeringId, answer);
        return;
    }
    ZQLobbyPlayer* answering = room->FindPlayer(answeringId);
    // Also catches an answering id that is in the room but belongs to a different connection.
    if (!answering || Acting(index) != answering) {
        LogMessage("Chat room answer naming player %u from connection %d dropped", answeringId, index);
        return;
    }
    if (answer == 1) {
        // The room may have been removed since the invitation, for instance because its last
        // member left, so it is looked up again by id. Because it is tested first, a missing room
        // leaves the pending entry alone.
        ChatRoom* chat = room->FindChatRoom(chatRoomId);
        // Only an invitation forwarded to this player for this room admits, once.
        if (!chat || !TakePending(invitations, answeringId, chatRoomId)) {
            LogMessage("Chat room acceptance by player %u for room %d dropped: no invitation", answeringId, chatRoomId);
            return;
        }
        HostAdmit(answering, chat, inviterId);
        return;
    }
    // 2 and 3 are the refusals that are passed on; any other number is dropped without a notice.
    if (answer != 2 && answer != 3)
        return;
    ZQLobbyPlayer* inviter = room->FindPlayer(inviterId);
    if (inviter && (inviter == localPlayer || inviter->clientIndex == kOwnClient)) {
        ShowDeclined(answeringId, answer);
    } else if (inviter && IsClientConnected(inviter->clientIndex)) {
        Msg m(ChatRoomInviteAnswer, 64);
        m.w.WriteBits(inviterId, 32);
        m.w.WriteBits(uint32_t(chatRoomId), 32);
        m.w.WriteBits(answeringId, 32);
        m.w.WriteBits(answer, 32);
        SendOrdered(inviter->clientIndex, m.Data(), m.Length());
    }
}

// ---------------------------------------------------------------- asking and joining

void ZQLobbyCallback::AskToJoinChatRoom(int32_t chatRoomId)
{
    if (!localPlayer)
        return;
    // Set before HostAsk is called, because a permanent room admits at once and moves the state on
    // to kChatIn. Set afterwards, it would overwrite that with kChatAsked.
    chatState.SetState(kChatAsked, 0.0f, nullptr, nullptr);
    if (mode == kServer) {
        HostAsk(localPlayer, chatRoomId);
        return;
    }
    Msg m(LobbyMsg::AskToJoinChatRoom, 64);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    m.w.WriteBits(localPlayer->id, 32);
    // The asker does not name an owner. The host looks it up and fills this field in when it
    // forwards the request.
    m.w.WriteBits(kNone, 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

// A permanent room admits the asker straight away. For any other room the request is recorded in
// joinRequests and handed to the owner, whose answer comes back through OnJoinChatRoom. The asker
// is told if the room, its owner or the owner's connection is missing.
void ZQLobbyCallback::HostAsk(ZQLobbyPlayer* asker, int32_t chatRoomId)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    // The owner is stored signed, and a negative value means there is none, so it must not be
    // turned into a player id.
    ZQLobbyPlayer* owner = chat && chat->owner >= 0 ? room->FindPlayer(uint32_t(chat->owner)) : nullptr;
    if (!chat || (!owner && !chat->permanent)) {
        Notice(asker, kNotFound);
        return;
    }
    if (chat->permanent) {
        HostAdmit(asker, chat, kNone);
        return;
    }
    // Recorded before the owner is asked, so that the answer finds its entry.
    joinRequests.push_back({asker->id, chatRoomId, ZQ2::NetworkClock()});
    if (owner == localPlayer || owner->clientIndex == kOwnClient) {
        LocalAsk(asker->id, owner->id, chatRoomId);
        return;
    }
    if (!IsClientConnected(owner->clientIndex)) {
        // Nothing has been added since, so the last entry is the one just made. Left in place, it
        // would stand for a request the owner never received.
        joinRequests.pop_back();
        Notice(asker, kOffline);
        return;
    }
    Msg m(LobbyMsg::AskToJoinChatRoom, 64);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    m.w.WriteBits(asker->id, 32);
    m.w.WriteBits(owner->id, 32);
    SendOrdered(owner->clientIndex, m.Data(), m.Length());
}

// The host treats the message as a member's request and ignores the owner field. A member receives
// it as the owner, with that field filled in by the host.
void ZQLobbyCallback::OnAskToJoinChatRoom(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t askerId = Read32(reader);
    const uint32_t ownerId = Read32(reader);
    if (mode == kServer) {
        ZQLobbyPlayer* asker = Acting(index);
        if (!asker || asker->id != askerId) {
            LogMessage("Request to join naming player %u from connection %d dropped", askerId, index);
            return;
        }
        HostAsk(asker, chatRoomId);
        return;
    }
    LocalAsk(askerId, ownerId, chatRoomId);
}

// The owner's end of a join request. The owner is asked if it is in this very room, with a view,
// in game state 5 or 7, and with no other question waiting. Otherwise the asker gets a notice at
// once.
void ZQLobbyCallback::LocalAsk(uint32_t askerId, uint32_t ownerId, int32_t chatRoomId)
{
    if (!localPlayer || ownerId != localPlayer->id)
        return;
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    const ZQLobbyPlayer* asker = FindPlayer(askerId);
    int32_t answer = kBusy;
    if (chatView && (gameState.GetState() == 5 || gameState.GetState() == 7) && chatState.GetState() == kChatIn &&
        !chatState.HasParam(kKeyAsker)) {
        if (current != chatRoomId) {
            // 9 is kOtherRoom: the owner is in a chat room, but not the one asked about.
            answer = 9;
        } else {
            chatView->AskQuestion(asker ? asker->name + " has asked to join your chat room.\r\nDo you accept?"
                                        : "An unknown player has asked to join your chat room.\r\nDo you accept?",
                                  22, 15000);
            // Marks the question as waiting. Until it is cleared, further requests get kBusy, so
            // one asker cannot replace another on the screen.
            chatState.SetInt(kKeyAsker, int32_t(askerId));
            return;
        }
    }
    SendChat(askerId, "", answer);
}

// Sends the owner's answer to a join request. The owner is set to be in the room whatever the
// answer, since declining somebody does not change its own place. The host feeds its answer
// through OnJoinChatRoom, past the first 4 bytes, for the same checks as a member's.
void ZQLobbyCallback::JoinChatRoom(uint32_t askerId, int32_t chatRoomId, uint32_t answer)
{
    if (!localPlayer || !room)
        return;
    EnterChatRoom(chatRoomId);
    AdvanceChatCounters();
    Msg m(LobbyMsg::JoinChatRoom, 64);
    m.w.WriteBits(askerId, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(answer, 32);
    if (mode == kServer) {
        ZQBitReader reader(m.Data() + 4, m.Length() - 4);
        OnJoinChatRoom(kOwnClient, reader);
    } else {
        SendOrdered(serverLink, m.Data(), m.Length());
    }
}

// The same message has two meanings. Towards the host it is an owner's answer to a request;
// towards a member it is the outcome, either an admission or a refusal.
void ZQLobbyCallback::OnJoinChatRoom(int32_t index, ZQBitReader& reader)
{
    const uint32_t joiningId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t answeringId = Read32(reader);
    const uint32_t answer = Read32(reader);
    if (!room)
        return;
    ChatRoom* chat = room->FindChatRoom(chatRoomId);
    if (mode == kServer) {
        ZQLobbyPlayer* answering = Acting(index);
        ZQLobbyPlayer* joining = room->FindPlayer(joiningId);
        // Only the owner answers, only a request forwarded to it, once.
        if (!answering || answering->id != answeringId || !chat || chat->owner != int32_t(answering->id) || !joining ||
            !TakePending(joinRequests, joiningId, chatRoomId)) {
            LogMessage("Join answer for player %u from connection %d dropped: not the owner's answer to a request",
                       joiningId, index);
            return;
        }
        if (answer == 1) {
            HostAdmit(joining, chat, answeringId);
        } else if (joining == localPlayer) {
            ShowDeclined(answeringId, answer);
        } else if (IsClientConnected(joining->clientIndex)) {
            Msg m(LobbyMsg::JoinChatRoom, 64);
            m.w.WriteBits(joiningId, 32);
            m.w.WriteBits(uint32_t(chatRoomId), 32);
            m.w.WriteBits(answeringId, 32);
            m.w.WriteBits(answer, 32);
            SendOrdered(joining->clientIndex, m.Data(), m.Length());
        }
        return;
    }
    if (!localPlayer || joiningId != localPlayer->id)
        return;
    if (answer != 1) {
        ShowDeclined(answeringId, answer);
        return;
    }
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    // Leaves the old room before the flag is set below, as LeaveChatRoom clears kInChatRoom and
    // would undo it. The host has moved the player already, so its HostLeave finds no such member
    // and does nothing.
    if (chatState.GetState() == kChatIn && current > 0 && current != chatRoomId)
        LeaveChatRoom(current);
    localPlayer->status |= ZQLobbyPlayer::kInChatRoom;
    // The room may not be in this member's records yet. The player still enters by id, and the
    // name is left out of the line shown.
    if (chat)
        chat->AddMember(localPlayer);
    if (chatView)
        chatView->ShowChatMessage(0, localPlayer->name + " has entered chatroom: " + (chat ? chat->name : ""), "",
                                  KLVChatView::kRoomEvent);
    AdvanceChatCounters();
    EnterChatRoom(chatRoomId);
}

// Tells one player that another entered (change 1) or left (change 2). The host's own player is
// served by a direct call instead of a message.
void ZQLobbyCallback::SendMemberChange(ZQLobbyPlayer* to, int32_t chatRoomId, ZQLobbyPlayer* member, uint32_t change)
{
    if (to == localPlayer || to->clientIndex == kOwnClient) {
        ApplyMemberChange(chatRoomId, member->id, change);
        return;
    }
    if (!IsClientConnected(to->clientIndex))
        return;
    Msg m(ChatRoomMember, 64);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    m.w.WriteBits(member->id, 32);
    // The 32 bits set aside keep space for the change that follows, however long the name is.
    WriteCut(m.w, member->name, 32);
    m.w.WriteBits(change, 32);
    SendOrdered(to->clientIndex, m.Data(), m.Length());
}

// Puts a player in a room, for accepted invitations, accepted requests and permanent rooms alike.
// It takes the player out of its former room, adds it here, tells the player, and then brings
// everyone's member lists up to date. Callers have checked the right to enter; this method does
// not.
void ZQLobbyCallback::HostAdmit(ZQLobbyPlayer* player, ChatRoom* chat, uint32_t answeringId)
{
    if (const int32_t current = room->FindChatRoomOfPlayer(player->id); current > 0 && current != chat->id)
        HostLeave(player, current);
    chat = room->FindChatRoom(chat->id);
    // When AddMember returns false, nothing is announced and no state changes.
    if (!chat || !chat->AddMember(player))
        return;
    player->status |= ZQLobbyPlayer::kInChatRoom;
    AdvanceChatCounters();
    const bool own = player == localPlayer || player->clientIndex == kOwnClient;
    if (own) {
        EnterChatRoom(chat->id);
        if (chatView)
            chatView->ShowChatMessage(0, player->name + " has entered chatroom: " + chat->name, "",
                                      KLVChatView::kRoomEvent);
    } else if (IsClientConnected(player->clientIndex)) {
        // The JoinChatRoom message goes out before the member changes below, so the newcomer hears
        // of its admission first and then of those already there.
        Msg m(LobbyMsg::JoinChatRoom, 64);
        m.w.WriteBits(player->id, 32);
        m.w.WriteBits(uint32_t(chat->id), 32);
        m.w.WriteBits(answeringId, 32);
        m.w.WriteBits(1, 32);
        SendOrdered(player->clientIndex, m.Data(), m.Length());
    }
    // The loop runs over a copy, so nothing done while telling a member can alter the list being
    // walked. If C joins A and B, C is told of A and of B, and A and B are each told of C: four
    // changes in all.
    const std::vector<ZQLobbyPlayer*> members = chat->members;
    for (ZQLobbyPlayer* member : members)
        if (member != player) {
            SendMemberChange(player, chat->id, member, 1);
            SendMemberChange(member, chat->id, player, 1);
        }
}

// Brings a member's copy of the room in line with the host's. A change for a room or player not
// known here is ignored. On the host it stops after refreshing the lists.
void ZQLobbyCallback::ApplyMemberChange(int32_t chatRoomId, uint32_t playerId, uint32_t change)
{
    if (!room)
        return;
    ChatRoom* chat = room->FindChatRoom(chatRoomId);
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (!chat || !player)
        return;
    AdvanceChatCounters();
    if (mode == kServer)
        return;  // the host's records are its own: it changed them already
    if (change == 1) {
        player->status |= ZQLobbyPlayer::kInChatRoom;
        chat->AddMember(player);
    } else {
        // The & yields an int, so the result is cast back to the 16 bits of status.
        player->status = uint16_t(player->status & ~ZQLobbyPlayer::kInChatRoom);
        chat->RemoveMember(player);
    }
    if (chatView)
        chatView->ShowChatMessage(
            0, player->name + (change == 1 ? " has entered chatroom: " : " has left chatroom: ") + chat->name, "",
            KLVChatView::kRoomEvent);
}

void ZQLobbyCallback::OnChatRoomMember(int32_t, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    // The name is not used, but it must be read to reach the change behind it.
    ReadText(reader);
    const uint32_t change = Read32(reader);
    // Only the host tells who is in its rooms.
    if (mode == kServer)
        return;
    ApplyMemberChange(chatRoomId, playerId, change);
}

// ---------------------------------------------------------------- text, leaving, booting

void ZQLobbyCallback::SendChatRoomText(int32_t chatRoomId, const std::string& text)
{
    if (!localPlayer)
        return;
    if (mode == kServer) {
        HostRelayText(localPlayer, chatRoomId, text);
        return;
    }
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    // Text for a room the player is not in is dropped here without a notice. The host checks
    // membership again in HostRelayText.
    if (chatState.GetState() != kChatIn || current != chatRoomId)
        return;
    Msg m(ChatRoomText, kUnreliableLimit);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    WriteCut(m.w, text);
    // Room text goes unreliably, so a line can be lost, and it is cut to the smaller limit for
    // such messages.
    SendUnreliable(serverLink, m.Data(), m.Length());
    ZQLobby::Log(">>> Sending chat room message. (ChatRoomID: %d)", chatRoomId);
    PostStatusLine("Send chat message ...");
}

// Sends one member's text to the others in the room. Membership is checked against the host's own
// list, for the host's player too. The message is built once and sent unchanged to each
// connection.
void ZQLobbyCallback::HostRelayText(ZQLobbyPlayer* sender, int32_t chatRoomId, const std::string& raw)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    if (!chat || !chat->IsMember(sender)) {
        LogMessage("Chat room text from player %u dropped: not a member of room %d", sender->id, chatRoomId);
        return;
    }
    const std::string text = CleanChatText(raw);
    Msg m(ChatRoomText, kUnreliableLimit);
    m.w.WriteBits(sender->id, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    WriteCut(m.w, text);
    for (ZQLobbyPlayer* member : chat->members) {
        member->status |= ZQLobbyPlayer::kInChatRoom;
        // The sender gets no copy back from the host.
        if (member == sender)
            continue;
        if (member == localPlayer || member->clientIndex == kOwnClient) {
            // Cleaning can leave nothing. Such text is still sent to members, who drop it in
            // OnChatRoomText.
            if (chatView && !text.empty())
                chatView->ShowChatMessage(sender->id, text, "", KLVChatView::kRoomText);
        } else if (IsClientConnected(member->clientIndex)) {
            SendUnreliable(member->clientIndex, m.Data(), m.Length());
        }
    }
}

void ZQLobbyCallback::OnChatRoomText(int32_t index, ZQBitReader& reader)
{
    const uint32_t senderId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    const std::string text = ReadText(reader);
    ZQLobby::Log("<<< Received group chat message. (ChatRoomID: %d, FromID: %d)", chatRoomId, int32_t(senderId));
    if (mode == kServer) {
        ZQLobbyPlayer* sender = Acting(index);
        if (!sender || sender->id != senderId) {
            LogMessage("Chat room text naming player %u from connection %d dropped", senderId, index);
            return;
        }
        // Counted against the same five messages in two seconds as private chat. Text over the
        // limit is dropped without telling the sender.
        if (AllowChat(sender))
            HostRelayText(sender, chatRoomId, text);
        return;
    }
    if (!chatView || !room || text.empty())
        return;
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    // Text can arrive after the player has left or changed rooms, so it is shown only if it
    // belongs to the current one.
    if (chatState.GetState() == kChatIn && current == chatRoomId)
        chatView->ShowChatMessage(senderId, text, "", KLVChatView::kRoomText);
    else
        PostStatusLine("Message received from unknown chat room.");
}

// A member takes itself off its own list at once and tells the host, without waiting for an
// answer. The host goes through HostLeave, which also informs the others and may delete the room.
void ZQLobbyCallback::LeaveChatRoom(int32_t chatRoomId)
{
    if (!localPlayer || !room)
        return;
    if (mode == kServer) {
        HostLeave(localPlayer, chatRoomId);
    } else {
        if (ChatRoom* chat = room->FindChatRoom(chatRoomId))
            chat->RemoveMember(localPlayer);
        Msg m(LobbyMsg::LeaveChatRoom, 64);
        m.w.WriteBits(uint32_t(chatRoomId), 32);
        m.w.WriteBits(localPlayer->id, 32);
        SendOrdered(serverLink, m.Data(), m.Length());
    }
    localPlayer->status = uint16_t(localPlayer->status & ~ZQLobbyPlayer::kInChatRoom);
    // Out of the room before the view rebuilds its lists, which read it.
    chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    AdvanceChatCounters();
}

// A player can take only itself out of a room; the id named must match the player on the
// connection.
void ZQLobbyCallback::OnLeaveChatRoom(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    ZQLobbyPlayer* player = Acting(index);
    if (!player || player->id != playerId) {
        LogMessage("Leaving naming player %u from connection %d dropped", playerId, index);
        return;
    }
    HostLeave(player, chatRoomId);
}

// Takes a player out of a room in the host's records and tells those who remain. HostAdmit and
// HostOpenChatRoom also call it to move a player, so a room can disappear as a side effect of
// someone joining another. It does nothing if the player is not a member.
void ZQLobbyCallback::HostLeave(ZQLobbyPlayer* player, int32_t chatRoomId)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    if (!chat || !player || !chat->RemoveMember(player))
        return;
    // The player is off the list by now, so it gets no message about its own leaving. The copy
    // keeps the loop independent of the room's list.
    for (ZQLobbyPlayer* member : std::vector<ZQLobbyPlayer*>(chat->members))
        SendMemberChange(member, chatRoomId, player, 2);
    player->status = uint16_t(player->status & ~ZQLobbyPlayer::kInChatRoom);
    // An empty room is deleted unless it is permanent. After this the chat pointer must not be
    // used, which is why the change of owner sits in the other branch.
    if (chat->members.empty() && !chat->permanent) {
        room->RemoveChatRoom(chatRoomId);
        ZQLobby::Log("Deleting Chat Room %d\n", chatRoomId);
    } else if (chat->owner == int32_t(player->id) && !chat->members.empty()) {
        // A room that goes on needs an owner to answer requests, so the first remaining member
        // takes over.
        chat->owner = int32_t(chat->members.front()->id);
    }
    AdvanceChatCounters();
}

// Removes a player and ends its stay: the host's own player by resetting chatState, anyone else by
// a message that OnBootFromChatRoom handles.
void ZQLobbyCallback::BootFromChatRoom(int32_t chatRoomId, uint32_t playerId)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    if (!chat)
        return;
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (!player) {
        ZQLobby::Log("Chat Room Boot Player Not Found (ChatRoomID: %d, PlayerID: %d)", chatRoomId, int32_t(playerId));
        return;
    }
    if (!chat->RemoveMember(player))
        return;
    player->status = uint16_t(player->status & ~ZQLobbyPlayer::kInChatRoom);
    if (player == localPlayer || player->clientIndex == kOwnClient) {
        chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    } else if (IsClientConnected(player->clientIndex)) {
        Msg m(LobbyMsg::BootFromChatRoom, 64);
        m.w.WriteBits(uint32_t(chatRoomId), 32);
        m.w.WriteBits(playerId, 32);
        SendOrdered(player->clientIndex, m.Data(), m.Length());
    }
    ++room->chatRoomListChanges;
}

void ZQLobbyCallback::OnBootFromChatRoom(int32_t, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    // Only the host boots, from its own records.
    if (mode == kServer || !room)
        return;
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    // The chat state is reset even if the room is missing from this member's records, so the two
    // steps are kept apart. A boot from a room the player is no longer in leaves the current one
    // untouched.
    if (chatState.GetState() == kChatIn && current == chatRoomId) {
        chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
        ++room->chatRoomListChanges;
    }
    ChatRoom* chat = room->FindChatRoom(chatRoomId);
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (chat && player && chat->RemoveMember(player))
        ++room->chatRoomListChanges;
}

// ---------------------------------------------------------------- lists and details

void ZQLobbyCallback::RequestChatRoomList()
{
    Msg m(ChatRoomListRequest, 16);
    SendOrdered(serverLink, m.Data(), m.Length());
}

// The answer comes back through OnChatRoomDetails with the name, owner, flags and members.
// LocalInvite uses this to fill in a room it knows only by id.
void ZQLobbyCallback::RequestChatRoomDetails(int32_t chatRoomId)
{
    Msg m(ChatRoomDetailsRequest, 16);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

// Sends every room in as many messages as it takes. With no rooms the loop still runs once and
// sends a count of 0, so the receiver gets a complete list and can age out what it has.
void ZQLobbyCallback::SendChatRoomList(int32_t index)
{
    if (!room)
        return;
    // Each part is a whole list message with as many rooms as fit, then a
    // bit saying whether another part follows.
    const auto& rooms = room->chatRooms;
    size_t next = 0;
    do {
        // Space for rooms: the whole message less 32 bits at its head, 32 for the count and 1 for
        // the bit that says more follows.
        const int32_t budget = kOrderedLimit * 8 - 32 - 32 - 1;
        int32_t used = 0;
        size_t end = next;
        while (end < rooms.size()) {
            // Id, name with terminator, owner and two flags. A room called "Lobby" takes 32 + 48 +
            // 32 + 2 = 114 bits.
            const int32_t bits = 32 + 8 * int32_t(rooms[end]->name.size() + 1) + 32 + 2;
            if (used + bits > budget)
                break;
            used += bits;
            ++end;
        }
        // Without this step a room larger than the budget would leave end at next, and the outer
        // loop would send empty parts for ever.
        if (end == next && end < rooms.size())
            ++end;  // a name too long for a part alone: cut below
        Msg m(ChatRoomList, kOrderedLimit);
        m.w.WriteBits(uint32_t(end - next), 32);
        for (size_t i = next; i < end; ++i) {
            m.w.WriteBits(uint32_t(rooms[i]->id), 32);
            // Sets aside the owner, the two flags and the final bit, so a shortened name cannot
            // push them out.
            WriteCut(m.w, rooms[i]->name, 32 + 2 + 1);
            m.w.WriteBits(uint32_t(rooms[i]->owner), 32);
            m.w.WriteBits(rooms[i]->gameRoom ? 1 : 0, 1);
            m.w.WriteBits(rooms[i]->permanent ? 1 : 0, 1);
        }
        next = end;
        m.w.WriteBits(next < rooms.size() ? 1 : 0, 1);
        SendOrdered(index, m.Data(), m.Length());
    } while (next < rooms.size());
}

// Updates this member's rooms from one part of the host's list. Known rooms are overwritten, new
// ones are created, and rooms missing from the lists disappear by age once the last part is in.
void ZQLobbyCallback::OnChatRoomList(int32_t, ZQBitReader& reader)
{
    if (!room)
        return;
    // A new list ages every room once; its later parts do not.
    if (!chatListInProgress)
        for (const auto& chat : room->chatRooms)
            if (!chat->permanent)
                --chat->age;
    const uint32_t count = Read32(reader);
    // The smallest entry has an empty name, just the 8-bit terminator: 74 bits. With fewer left,
    // no entry can follow, whatever the count says.
    constexpr int32_t kLeastEntryBits = 32 + 8 + 32 + 2;
    for (uint32_t i = 0; i < count && reader.GetBitsLeft() >= kLeastEntryBits; ++i) {
        const int32_t id = int32_t(Read32(reader));
        const std::string name = ReadText(reader);
        const int32_t owner = int32_t(Read32(reader));
        uint32_t gameRoom = 0, permanent = 0;
        reader.ReadBits(&gameRoom, 1);
        reader.ReadBits(&permanent, 1);
        ChatRoom* chat = room->FindChatRoom(id);
        if (!chat) {
            auto made = std::make_unique<ChatRoom>();
            made->id = id;
            // The list names no members, so the owner is the only one known until the details
            // arrive.
            if (ZQLobbyPlayer* ownerPlayer = owner >= 0 ? room->FindPlayer(uint32_t(owner)) : nullptr)
                made->AddMember(ownerPlayer);
            chat = made.get();
            room->chatRooms.push_back(std::move(made));
        }
        // A room survives one list that leaves it out. Listed, it stands at 2; the next list
        // without it makes it 1 and keeps it; the one after makes it 0 and it is removed.
        chat->age = 2;
        chat->name = name;
        chat->owner = owner;
        chat->gameRoom = uint8_t(gameRoom);
        chat->permanent = uint8_t(permanent);
    }
    // Starts at 0, so a part that ends too early counts as the last one and the list does not stay
    // open.
    uint32_t more = 0;
    reader.ReadBits(&more, 1);
    chatListInProgress = more != 0;
    if (!chatListInProgress) {
        // Ids are gathered first because RemoveChatRoom changes the list that the loop walks.
        std::vector<int32_t> gone;
        for (const auto& chat : room->chatRooms)
            if (!chat->permanent && chat->age <= 0)
                gone.push_back(chat->id);
        for (int32_t id : gone)
            room->RemoveChatRoom(id);
    }
    ++room->chatRoomListChanges;
    if (chatView)
        chatView->RebuildChatRooms();
}

// Answers a request for one room, in several parts if the members do not fit. A room that no
// longer exists is answered too: with no owner, no flags and no members, which makes
// OnChatRoomDetails delete its copy.
void ZQLobbyCallback::SendChatRoomDetails(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    const std::string name = chat ? chat->name : "Deleted";
    // A named empty list lets the choice below bind a reference to either vector without copying
    // the members.
    const std::vector<ZQLobbyPlayer*> none;
    const std::vector<ZQLobbyPlayer*>& members = chat ? chat->members : none;
    size_t next = 0;
    do {
        Msg m(ChatRoomDetails, kOrderedLimit);
        m.w.WriteBits(uint32_t(chatRoomId), 32);
        // Leaves space for the owner, two flags, the 8-bit count and the final bit.
        WriteCut(m.w, name, 32 + 2 + 8 + 1);
        m.w.WriteBits(chat ? uint32_t(chat->owner) : kNone, 32);
        m.w.WriteBits(chat && chat->gameRoom ? 1 : 0, 1);
        m.w.WriteBits(chat && chat->permanent ? 1 : 0, 1);
        const size_t fit = size_t(std::max(0, (m.w.GetBitsLeft() - 8 - 1) / 32));
        // The count has 8 bits, so a part holds at most 255 members even if more would fit. With
        // enough space, 300 members go as 255 and then 45.
        const size_t count = std::min({members.size() - next, fit, size_t(255)});
        m.w.WriteBits(uint32_t(count), 8);
        for (size_t i = 0; i < count; ++i)
            m.w.WriteBits(members[next + i]->id, 32);
        next += count;
        m.w.WriteBits(next < members.size() ? 1 : 0, 1);
        SendOrdered(index, m.Data(), m.Length());
        // Ends the loop for an empty room, and also if no id fits beside the name; next would not
        // move and the loop would not finish.
        if (count == 0)
            break;
    } while (next < members.size());
}

// Replaces what this member knows of a room with the host's details. Parts are tracked by room id
// in detailsInProgress, so details of several rooms can arrive interleaved.
void ZQLobbyCallback::OnChatRoomDetails(int32_t, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const std::string name = ReadText(reader);
    const int32_t owner = int32_t(Read32(reader));
    uint32_t gameRoom = 0, permanent = 0, count = 0;
    reader.ReadBits(&gameRoom, 1);
    reader.ReadBits(&permanent, 1);
    reader.ReadBits(&count, 8);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count && reader.GetBitsLeft() >= 32; ++i)
        ids.push_back(Read32(reader));
    uint32_t more = 0;
    reader.ReadBits(&more, 1);
    ChatRoom* chat = room->FindChatRoom(chatRoomId);
    // A missing entry is created as false, which means no part has come yet. firstPart must be
    // taken before the flag is overwritten, and the reference is dead once the entry is erased.
    // All this happens before the room is checked, so the tracking stays right for unknown rooms
    // too.
    bool& inProgress = detailsInProgress[chatRoomId];
    const bool firstPart = !inProgress;
    inProgress = more != 0;
    if (!inProgress)
        detailsInProgress.erase(chatRoomId);
    if (!chat)
        return;
    chat->name = name;
    chat->owner = owner;
    chat->gameRoom = uint8_t(gameRoom);
    chat->permanent = uint8_t(permanent);
    // A first part without members means that the room is deleted or empty, and only a permanent
    // room may stay empty. The method returns because chat no longer points to a room.
    if (firstPart && count == 0 && !chat->permanent) {
        room->RemoveChatRoom(chatRoomId);
        ++room->chatRoomListChanges;
        return;
    }
    // The first part replaces the members; later parts add to them.
    if (firstPart)
        chat->members.clear();
    // Ids of players not known here are skipped, and the list is kept to no more than the number
    // of players in the room.
    for (uint32_t id : ids)
        if (ZQLobbyPlayer* player = room->FindPlayer(id); player && chat->members.size() < room->players.size())
            chat->AddMember(player);
    ++room->chatRoomListChanges;
    if (chatView)
        chatView->RebuildChatRooms();
}
