// How players get into a chat room: opening one, invitations and their
// answers, asking to join, and the host admitting members.
#include <algorithm>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "lobby/chat/KLVChatView.h"
#include "lobby/chat/ZQLobbyChatInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

using namespace LobbyMsg;
using namespace LobbyChat;
using namespace ZQLobbyWire;

// Moves players into chat rooms by an exchange in which the host owns the records and clients keep
// copies. A client's action puts the local player's id in a message to the server link; the host's
// handler compares it with the player acting on that connection, then runs the Host routine that
// also serves its own player. Invitations and join requests wait in two pending lists, and an
// acceptance must take its entry from one before HostAdmit adds the player and announces it. Local
// routines turn forwarded messages into questions, with chatState holding the room and person
// concerned. Answer 1 accepts, 2 declines, 3 is a timeout.
void ZQLobbyCallback::ShowDeclined(uint32_t answeringId, uint32_t answer)
{
    const ZQLobbyPlayer* answering = FindPlayer(answeringId);
    const std::string name = answering ? answering->name : "A player";
    // Only 2 reads as a refusal; any other value is worded as a timeout. The invitation path
    // passes just 2 or 3, but OnJoinChatRoom passes whatever is not 1.
    const bool declined = answer == 2;
    PostStatusLine(name + (declined ? " has declined to enter your chat room"
                                    : " timed out without responding to your chat room invitation."));
    if (chatView)
        chatView->ShowChatMessage(0, name + (declined ? " has declined to enter your chat room."
                                                      : " timed out without responding\r\nto your chat room invitation."),
                                  "", KLVChatView::kRoomEvent);
}

// ---------------------------------------------------------------- opening and inviting

void ZQLobbyCallback::OpenChatRoom(const std::string& name, const std::vector<uint32_t>& invited)
{
    if (!localPlayer)
        return;
    if (mode == kServer) {
        HostOpenChatRoom(localPlayer, name, invited);
        return;
    }
    Msg m(LobbyMsg::OpenChatRoom, kOrderedLimit);
    m.w.WriteBits(localPlayer->id, 32);
    // Works out how many 32-bit ids fit once the count and the longest allowed name with its
    // terminator are set aside. With 1000 bits left after that reserve, 31 ids fit and 8 bits go
    // unused. The clamp to 0 keeps a negative remainder from turning into a huge size_t.
    const size_t fit = size_t(std::max(0, (m.w.GetBitsLeft() - 32 - 8 * int32_t(kMaxChatRoomName + 1)) / 32));
    const size_t count = std::min(invited.size(), fit);
    m.w.WriteBits(uint32_t(count), 32);
    for (size_t i = 0; i < count; ++i)
        m.w.WriteBits(invited[i], 32);
    WriteCut(m.w, name);
    SendOrdered(serverLink, m.Data(), m.Length());
    // The client builds no room here. The host answers with an invitation from the player to
    // himself, and LocalInvite takes that as the confirmation and creates the local record.
    chatState.SetState(kChatOpening, 0.0f, nullptr, nullptr);
    PostStatusLine("Opening chat room ...");
    ZQLobby::Log(">>> Requesting to open chat room (OwnerID %d)", int32_t(localPlayer->id));
}

void ZQLobbyCallback::OnOpenChatRoom(int32_t index, ZQBitReader& reader)
{
    const uint32_t ownerId = Read32(reader);
    const uint32_t count = ReadCount(reader, 32, 32);
    std::vector<uint32_t> members;
    // The id is read in the initializer, so the reader moves past unknown ids too and stays lined
    // up with the name behind the list. Known ids are kept until there are as many as players:
    // with 8 players in the lobby, a message repeating one id 500 times yields 8 entries.
    for (uint32_t i = 0; i < count; ++i)
        if (const uint32_t id = Read32(reader); room->FindPlayer(id) && members.size() < room->players.size())
            members.push_back(id);
    const std::string name = ReadText(reader);
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* owner = Acting(index);
    if (!owner || owner->id != ownerId) {
        LogMessage("Chat room opening for player %u from connection %d dropped: not that player's", ownerId, index);
        return;
    }
    HostOpenChatRoom(owner, name, members);
}

void ZQLobbyCallback::HostOpenChatRoom(ZQLobbyPlayer* owner, const std::string& requested,
                                       const std::vector<uint32_t>& invited)
{
    if (!room || !owner)
        return;
    // The default name is put in first, so an empty request goes through the same check as a typed
    // name.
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
    const int32_t chatRoomId = chat->id;
    // The room has to be listed, with the owner as a member, before HostInvite runs: it looks the
    // room up by id and drops an invitation from a non-member. The id was saved above because this
    // move leaves chat null.
    room->chatRooms.push_back(std::move(chat));
    owner->status |= ZQLobbyPlayer::kInChatRoom;
    // An invitation to oneself is the notice that the room exists. It skips the mute check, the
    // relay budget and the pending list, and LocalInvite on the owner's side enters the room
    // without a question.
    HostInvite(owner, owner->id, chatRoomId);
    for (uint32_t member : invited)
        if (member != owner->id)
            HostInvite(owner, member, chatRoomId);
    AdvanceChatCounters();
}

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

// Delivers an invitation on the host itself or over the network, and remembers it for the answer.
// An unknown recipient or a closed connection ends the call without a notice to the inviter.
void ZQLobbyCallback::HostInvite(ZQLobbyPlayer* inviter, uint32_t recipientId, int32_t chatRoomId)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    if (!chat || !inviter || !chat->IsMember(inviter)) {
        LogMessage("Chat room invitation from player %u dropped: not a member of room %d", inviter ? inviter->id : 0,
                   chatRoomId);
        return;
    }
    // kNone as recipient means the room's owner, so a caller can reach the owner knowing just the
    // room. For a room owned by player 12, 0xFFFFFFFF becomes 12 before the lookup.
    if (recipientId == kNone)
        recipientId = uint32_t(chat->owner);
    ZQLobbyPlayer* recipient = room->FindPlayer(recipientId);
    if (!recipient)
        return;
    if (recipient->clientIndex == kOwnClient || recipient == localPlayer) {
        if (recipient != inviter && ((inviter->permissions & ZQLobbyPlayer::kMuted) ||
                                     (localPlayer && (localPlayer->permissions & ZQLobbyPlayer::kMuted)))) {
            PostStatusLine("Muted chat room invite from " + inviter->name);
            Notice(inviter, kRefused);
            return;
        }
        if (recipient != inviter && !AdmitRelay(inviter, recipient))
            return;
        // This entry is what OnChatRoomInviteAnswer later demands of an acceptance. It is stored
        // before LocalInvite puts the question, so it is in place before an answer can come.
        if (recipient != inviter)
            invitations.push_back({recipient->id, chatRoomId, ZQ2::NetworkClock()});
        LocalInvite(kOwnClient, inviter->id, chatRoomId);
        return;
    }
    if (!IsClientConnected(recipient->clientIndex))
        return;
    if (recipient != inviter && !AdmitRelay(inviter, recipient))
        return;
    Msg m(ChatRoomInvite, 64);
    m.w.WriteBits(recipientId, 32);
    m.w.WriteBits(inviter->id, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    SendOrdered(recipient->clientIndex, m.Data(), m.Length());
    if (recipient != inviter)
        invitations.push_back({recipient->id, chatRoomId, ZQ2::NetworkClock()});
}

void ZQLobbyCallback::OnChatRoomInvite(int32_t index, ZQBitReader& reader)
{
    const uint32_t recipientId = Read32(reader);
    const uint32_t inviterId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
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

// Handles an invitation that has reached this player. If the player is also the inviter, it
// confirms a new room; otherwise it raises a question or sends the inviter a refused or busy line.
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
            // A client gets its record of the room here. The invitation carries no name, so the
            // details are requested afterwards. On the host, index is kOwnClient and
            // HostOpenChatRoom has already made the record.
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
    const bool free = chatView && (gameState.GetState() == 5 || gameState.GetState() == 7);
    if (free && state == kChatNone) {
        chatView->AskQuestion(inviter ? inviter->name + " has invited you to join their chat room.\r\nDo you accept?"
                                      : "You have been invited to join a chat room.\r\nDo you accept?",
                              16, 15000);
        chatState.SetState(kChatInvited, 0.0f, nullptr, nullptr);
        chatState.SetInt(kKeyInviter, int32_t(inviterId));
        // While the state is kChatInvited this key holds the room on offer, not one the player is
        // in. Readers of kKeyRoom therefore test for kChatIn as well.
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
        // The host sends its own answer through the handler a client's would reach, so the pending
        // invitation is checked and used up here too. The reader starts 4 bytes in because the
        // handler expects the payload without the message header.
        ZQBitReader reader(m.Data() + 4, m.Length() - 4);
        OnChatRoomInviteAnswer(kOwnClient, reader);
    } else {
        SendOrdered(serverLink, m.Data(), m.Length());
    }
}

// On the host, admits the answering player or passes the refusal to the inviter. On a client, the
// message is such a forwarded refusal, shown if the invitation was this player's own.
void ZQLobbyCallback::OnChatRoomInviteAnswer(int32_t index, ZQBitReader& reader)
{
    const uint32_t inviterId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t answeringId = Read32(reader);
    const uint32_t answer = Read32(reader);
    if (CutShort(reader, index) || !room)
        return;
    if (mode != kServer) {
        if ((answer == 2 || answer == 3) && localPlayer && inviterId == localPlayer->id)
            ShowDeclined(answeringId, answer);
        return;
    }
    ZQLobbyPlayer* answering = room->FindPlayer(answeringId);
    if (!answering || Acting(index) != answering) {
        LogMessage("Chat room answer naming player %u from connection %d dropped", answeringId, index);
        return;
    }
    if (answer == 1) {
        ChatRoom* chat = room->FindChatRoom(chatRoomId);
        // Only an invitation forwarded to this player for this room admits, once.
        if (!chat || !TakePending(invitations, answeringId, chatRoomId)) {
            LogMessage("Chat room acceptance by player %u for room %d dropped: no invitation", answeringId, chatRoomId);
            return;
        }
        HostAdmit(answering, chat, inviterId);
        return;
    }
    if (answer != 2 && answer != 3)
        return;
    ZQLobbyPlayer* inviter = room->FindPlayer(inviterId);
    if (!inviter || !AdmitRelay(answering, inviter))
        return;
    if (inviter == localPlayer || inviter->clientIndex == kOwnClient) {
        ShowDeclined(answeringId, answer);
    } else if (IsClientConnected(inviter->clientIndex)) {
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
    // The state is set before the host path runs, because HostAsk may admit the player to a
    // permanent room within this same call. Setting it afterwards would put a player already
    // admitted back to asking.
    chatState.SetState(kChatAsked, 0.0f, nullptr, nullptr);
    if (mode == kServer) {
        HostAsk(localPlayer, chatRoomId);
        return;
    }
    Msg m(LobbyMsg::AskToJoinChatRoom, 64);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(kNone, 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

// Decides what happens to a request: a permanent room admits without asking anyone, any other
// needs its owner, who is asked locally or over the network. A missing room, or a non-permanent
// one whose owner is gone, brings the asker a kNotFound notice.
void ZQLobbyCallback::HostAsk(ZQLobbyPlayer* asker, int32_t chatRoomId)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    // The owner field is signed and a negative value means no owner, so it is tested before the
    // cast; -1 would otherwise be looked up as player 0xFFFFFFFF.
    ZQLobbyPlayer* owner = chat && chat->owner >= 0 ? room->FindPlayer(uint32_t(chat->owner)) : nullptr;
    if (!chat || (!owner && !chat->permanent)) {
        Notice(asker, kNotFound);
        return;
    }
    // Joining a permanent room tells each of its members: budgeted too.
    if (!AdmitRelay(asker, owner ? owner : asker))
        return;
    if (chat->permanent) {
        HostAdmit(asker, chat, kNone);
        return;
    }
    // From here owner is not null, since a room without one was either permanent or already
    // refused. The request is recorded before the owner is asked, because OnJoinChatRoom accepts a
    // reply only if it finds this entry.
    joinRequests.push_back({asker->id, chatRoomId, ZQ2::NetworkClock()});
    if (owner == localPlayer || owner->clientIndex == kOwnClient) {
        LocalAsk(asker->id, owner->id, chatRoomId);
        return;
    }
    if (!IsClientConnected(owner->clientIndex)) {
        // Nothing was added since, so the last entry is the one just made. It is withdrawn because
        // an owner without a connection cannot answer.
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

void ZQLobbyCallback::OnAskToJoinChatRoom(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t askerId = Read32(reader);
    const uint32_t ownerId = Read32(reader);
    if (CutShort(reader, index))
        return;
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

// Puts a join request to the owner if he is in the room in question and has no other request open.
// Otherwise the asker gets a private line: kBusy in general, or 9, the value of kOtherRoom, when
// the owner is in a different room.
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
            answer = 9;
        } else {
            chatView->AskQuestion(asker ? asker->name + " has asked to join your chat room.\r\nDo you accept?"
                                        : "An unknown player has asked to join your chat room.\r\nDo you accept?",
                                  22, 15000);
            // Storing the asker marks the question as open: while the player stays in the room
            // with this key set, LocalInvite and LocalAsk answer kBusy instead of replacing the
            // question.
            chatState.SetInt(kKeyAsker, int32_t(askerId));
            return;
        }
    }
    SendChat(askerId, "", answer);
}

// The owner's reply to a join request, sent under the message type that also tells a player of
// being admitted. OnJoinChatRoom on the host does the checking, and the host's own reply runs
// through it as well.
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

void ZQLobbyCallback::OnJoinChatRoom(int32_t index, ZQBitReader& reader)
{
    const uint32_t joiningId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t answeringId = Read32(reader);
    const uint32_t answer = Read32(reader);
    if (CutShort(reader, index) || !room)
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
    // The old room is left before the new one is entered. LeaveChatRoom clears kInChatRoom and
    // sets kChatNone, so in the other order it would undo the entry into the new room.
    if (chatState.GetState() == kChatIn && current > 0 && current != chatRoomId)
        LeaveChatRoom(current);
    localPlayer->status |= ZQLobbyPlayer::kInChatRoom;
    if (chat)
        chat->AddMember(localPlayer);
    if (chatView)
        chatView->ShowChatMessage(0, localPlayer->name + " has entered chatroom: " + (chat ? chat->name : ""), "",
                                  KLVChatView::kRoomEvent);
    AdvanceChatCounters();
    EnterChatRoom(chatRoomId);
}

// Tells one player of a change in a room's membership, where 1 is an entry and HostLeave passes 2
// for a departure. The host's own player is served by a direct call, and a player with no
// connection is skipped.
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
    WriteCut(m.w, member->name, 32);
    m.w.WriteBits(change, 32);
    SendOrdered(to->clientIndex, m.Data(), m.Length());
}

void ZQLobbyCallback::HostAdmit(ZQLobbyPlayer* player, ChatRoom* chat, uint32_t answeringId)
{
    // Leaving comes first, which keeps a player in one room at a time. HostLeave also clears
    // kInChatRoom, so it has to run before the bit is set below.
    if (const int32_t current = room->FindChatRoomOfPlayer(player->id); current > 0 && current != chat->id)
        HostLeave(player, current);
    chat = room->FindChatRoom(chat->id);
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
        Msg m(LobbyMsg::JoinChatRoom, 64);
        m.w.WriteBits(player->id, 32);
        m.w.WriteBits(uint32_t(chat->id), 32);
        m.w.WriteBits(answeringId, 32);
        m.w.WriteBits(1, 32);
        SendOrdered(player->clientIndex, m.Data(), m.Length());
    }
    // Introductions go both ways: with A and B inside and C entering, C is told of A and B, and A
    // and B are each told of C, four calls in all. C's own join message has been sent before
    // these.
    const std::vector<ZQLobbyPlayer*> members = chat->members;
    for (ZQLobbyPlayer* member : members)
        if (member != player) {
            SendMemberChange(player, chat->id, member, 1);
            SendMemberChange(member, chat->id, player, 1);
        }
}

void ZQLobbyCallback::ApplyMemberChange(int32_t chatRoomId, uint32_t playerId, uint32_t change)
{
    if (!room)
        return;
    ChatRoom* chat = room->FindChatRoom(chatRoomId);
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (!chat || !player)
        return;
    // The counters advance ahead of the host's early return, so they move on the host as well,
    // although its member records need no change.
    AdvanceChatCounters();
    if (mode == kServer)
        return;  // the host's records are its own: it changed them already
    if (change == 1) {
        player->status |= ZQLobbyPlayer::kInChatRoom;
        chat->AddMember(player);
    } else {
        player->status = uint16_t(player->status & ~ZQLobbyPlayer::kInChatRoom);
        chat->RemoveMember(player);
    }
    if (chatView)
        chatView->ShowChatMessage(
            0, player->name + (change == 1 ? " has entered chatroom: " : " has left chatroom: ") + chat->name, "",
            KLVChatView::kRoomEvent);
}

void ZQLobbyCallback::OnChatRoomMember(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    ReadText(reader);  // the player's name: the member's own record names it
    const uint32_t change = Read32(reader);
    if (CutShort(reader, index))
        return;
    // Only the host tells who is in its rooms.
    if (mode == kServer)
        return;
    ApplyMemberChange(chatRoomId, playerId, change);
}
