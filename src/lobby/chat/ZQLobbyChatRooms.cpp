// Inside the chat rooms: their text, leaving and booting, and the list of
// rooms and each room's details.
#include <algorithm>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "lobby/chat/KLVChatView.h"
#include "lobby/chat/ZQLobbyChatInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"

using namespace LobbyMsg;
using namespace LobbyChat;
using namespace ZQLobbyWire;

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
    // kKeyRoom alone does not prove membership, since LocalInvite also stores an offered room
    // there; the state has to be kChatIn too. Text for any other room is dropped here without a
    // word.
    if (chatState.GetState() != kChatIn || current != chatRoomId)
        return;
    Msg m(ChatRoomText, kUnreliableLimit);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    WriteCut(m.w, text);
    SendUnreliable(serverLink, m.Data(), m.Length());
    ZQLobby::Log(">>> Sending chat room message. (ChatRoomID: %d)", chatRoomId);
    PostStatusLine("Send chat message ...");
}

// Distributes room text for the host's own player and for checked client messages alike. The
// sender must not be null and must be a member; the text is cleaned once and a single message
// serves all remote recipients.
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
        if (member == sender)
            continue;
        if (member == localPlayer || member->clientIndex == kOwnClient) {
            // Cleaning can leave nothing, and such text is not shown; clients drop an empty text
            // themselves in OnChatRoomText.
            if (!text.empty())
                ShowRoomText(sender->id, text);
        } else if (IsClientConnected(member->clientIndex) && RecipientTakesRelays(member)) {
            SendUnreliable(member->clientIndex, m.Data(), m.Length());
        }
    }
}

void ZQLobbyCallback::ShowRoomText(uint32_t senderId, const std::string& text)
{
    if (chatView)
        chatView->ShowChatMessage(senderId, text, "", KLVChatView::kRoomText);
}

void ZQLobbyCallback::OnChatRoomText(int32_t index, ZQBitReader& reader)
{
    const uint32_t senderId = Read32(reader);
    const int32_t chatRoomId = int32_t(Read32(reader));
    const std::string text = ReadText(reader);
    if (CutShort(reader, index))
        return;
    ZQLobby::Log("<<< Received group chat message. (ChatRoomID: %d, FromID: %d)", chatRoomId, int32_t(senderId));
    if (mode == kServer) {
        ZQLobbyPlayer* sender = Acting(index);
        if (!sender || sender->id != senderId) {
            LogMessage("Chat room text naming player %u from connection %d dropped", senderId, index);
            return;
        }
        if (AllowChat(sender))
            HostRelayText(sender, chatRoomId, text);
        return;
    }
    if (!room || text.empty())
        return;
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    // Text still on its way when the player leaves or changes rooms ends up in the other branch,
    // as a status line without its content.
    if (chatState.GetState() == kChatIn && current == chatRoomId)
        ShowRoomText(senderId, text);
    else
        PostStatusLine("Message received from unknown chat room.");
}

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

void ZQLobbyCallback::OnLeaveChatRoom(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* player = Acting(index);
    if (!player || player->id != playerId) {
        LogMessage("Leaving naming player %u from connection %d dropped", playerId, index);
        return;
    }
    HostLeave(player, chatRoomId);
}

// Removes a player, tells those who stay and then settles what becomes of the room. A failed
// RemoveMember ends the call, so a leave for a room the player is not in changes and sends
// nothing.
void ZQLobbyCallback::HostLeave(ZQLobbyPlayer* player, int32_t chatRoomId)
{
    ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    if (!chat || !player || !chat->RemoveMember(player))
        return;
    // The leaver is already out of the list and so gets no message about it. The loop runs over a
    // copy, which stays valid should a call made from it alter the room's members.
    for (ZQLobbyPlayer* member : std::vector<ZQLobbyPlayer*>(chat->members))
        SendMemberChange(member, chatRoomId, player, 2);
    player->status = uint16_t(player->status & ~ZQLobbyPlayer::kInChatRoom);
    // The last member's departure deletes the room unless it is permanent. The chat pointer is
    // dead after RemoveChatRoom, so nothing further down may read it.
    if (chat->members.empty() && !chat->permanent) {
        room->RemoveChatRoom(chatRoomId);
        ZQLobby::Log("Deleting Chat Room %d\n", chatRoomId);
    } else if (chat->owner == int32_t(player->id) && !chat->members.empty()) {
        // Ownership passes to the first remaining member: if owner 4 leaves a room of 4, 7 and 9
        // listed in that order, player 7 takes over and later join requests go to 7.
        chat->owner = int32_t(chat->members.front()->id);
    }
    AdvanceChatCounters();
}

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
    // The host's own player is put out by resetting the chat state; a remote one gets a message
    // and resets its own in OnBootFromChatRoom.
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

void ZQLobbyCallback::OnBootFromChatRoom(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const uint32_t playerId = Read32(reader);
    // Only the host boots, from its own records.
    if (CutShort(reader, index) || mode == kServer || !room)
        return;
    int32_t current = 0;
    chatState.GetInt(kKeyRoom, current);
    // The chat state is reset only if this is the room the player is in; a late message about an
    // earlier room must not throw the player out of the present one.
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

void ZQLobbyCallback::RequestChatRoomDetails(int32_t chatRoomId)
{
    Msg m(ChatRoomDetailsRequest, 16);
    m.w.WriteBits(uint32_t(chatRoomId), 32);
    SendOrdered(serverLink, m.Data(), m.Length());
}

void ZQLobbyCallback::SendChatRoomList(int32_t index)
{
    if (!room)
        return;
    // Each part is a whole list message with as many rooms as fit, then a
    // bit saying whether another part follows.
    const auto& rooms = room->chatRooms;
    size_t next = 0;
    // The body runs once even with no rooms: a list with count 0 and no further part still lets
    // the receiver age and drop the rooms it remembers.
    do {
        // The bits left for entries after the 32-bit header, the 32-bit count and the closing bit.
        // An entry with a name of 10 characters takes 32 + 88 + 32 + 2 = 154 bits, the name's
        // terminator included.
        const int32_t budget = kOrderedLimit * 8 - 32 - 32 - 1;
        int32_t used = 0;
        size_t end = next;
        while (end < rooms.size()) {
            const int32_t bits = 32 + 8 * int32_t(rooms[end]->name.size() + 1) + 32 + 2;
            if (used + bits > budget)
                break;
            used += bits;
            ++end;
        }
        if (end == next && end < rooms.size())
            ++end;  // a name too long for a part alone: cut below
        Msg m(ChatRoomList, kOrderedLimit);
        m.w.WriteBits(uint32_t(end - next), 32);
        for (size_t i = next; i < end; ++i) {
            m.w.WriteBits(uint32_t(rooms[i]->id), 32);
            // The 35 bits set aside are what must still follow the name: the owner, two flags and
            // the closing bit.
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

// Merges one part of a room list into the local records. All entries are read into a temporary
// list first, so a part that breaks off changes no room and ages none.
void ZQLobbyCallback::OnChatRoomList(int32_t index, ZQBitReader& reader)
{
    if (!room)
        return;
    struct Entry {
        int32_t id;
        std::string name;
        int32_t owner;
        uint32_t gameRoom, permanent;
    };
    std::vector<Entry> entries;
    // The smallest entry is one with an empty name: 32 bits of id, 8 for the terminator, 32 of
    // owner and two flags, 74 in all.
    constexpr int32_t kLeastEntryBits = 32 + 8 + 32 + 2;
    const uint32_t count = ReadCount(reader, 32, kLeastEntryBits);
    for (uint32_t i = 0; i < count; ++i) {
        Entry& e = entries.emplace_back();
        e.id = int32_t(Read32(reader));
        e.name = ReadText(reader);
        e.owner = int32_t(Read32(reader));
        e.gameRoom = ReadBits(reader, 1);
        e.permanent = ReadBits(reader, 1);
    }
    const uint32_t more = ReadMoreBit(reader);
    if (CutShort(reader, index))
        return;
    // A new list ages every room once; its later parts do not.
    if (!chatListInProgress)
        for (const auto& chat : room->chatRooms)
            if (!chat->permanent)
                --chat->age;
    for (const auto& [id, name, owner, gameRoom, permanent] : entries) {
        ChatRoom* chat = room->FindChatRoom(id);
        if (!chat) {
            // Any player may host a room: what one lists is kept only up
            // to a bound, whatever its parts say.
            if (room->chatRooms.size() >= kMaxKnownChatRooms) {
                ++refusals.listEntriesRefused;
                continue;
            }
            auto made = std::make_unique<ChatRoom>();
            made->id = id;
            if (ZQLobbyPlayer* ownerPlayer = owner >= 0 ? room->FindPlayer(uint32_t(owner)) : nullptr)
                made->AddMember(ownerPlayer);
            chat = made.get();
            room->chatRooms.push_back(std::move(made));
        }
        // Age lets a room survive one list that lacks it. Being listed sets 2; the next list
        // without it lowers this to 1 and the one after to 0, and the sweep at that list's last
        // part removes it.
        chat->age = 2;
        chat->name = name;
        chat->owner = owner;
        chat->gameRoom = uint8_t(gameRoom);
        chat->permanent = uint8_t(permanent);
    }
    chatListInProgress = more != 0;
    // Rooms are swept once the last part is in, since a room absent so far may still be listed in
    // a later one.
    if (!chatListInProgress)
        room->RemoveChatRooms([](const ChatRoom& chat) { return !chat.permanent && chat.age <= 0; });
    ++room->chatRoomListChanges;
    if (chatView)
        chatView->RebuildChatRooms();
}

// Answers a details request in as many parts as the member list needs. An unknown room still gets
// one reply with no members, which makes OnChatRoomDetails delete the requester's copy.
void ZQLobbyCallback::SendChatRoomDetails(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    if (CutShort(reader, index))
        return;
    const ChatRoom* chat = room ? room->FindChatRoom(chatRoomId) : nullptr;
    const std::string name = chat ? chat->name : "Deleted";
    const std::vector<ZQLobbyPlayer*> none;
    const std::vector<ZQLobbyPlayer*>& members = chat ? chat->members : none;
    size_t next = 0;
    do {
        Msg m(ChatRoomDetails, kOrderedLimit);
        m.w.WriteBits(uint32_t(chatRoomId), 32);
        WriteCut(m.w, name, 32 + 2 + 8 + 1);
        m.w.WriteBits(chat ? uint32_t(chat->owner) : kNone, 32);
        m.w.WriteBits(chat && chat->gameRoom ? 1 : 0, 1);
        m.w.WriteBits(chat && chat->permanent ? 1 : 0, 1);
        const size_t fit = size_t(std::max(0, (m.w.GetBitsLeft() - 8 - 1) / 32));
        // Three limits apply: members still unsent, ids that fit, and 255, the most an 8-bit count
        // can hold. With 300 members and space for 400 ids, the first part carries 255 and the
        // second 45.
        const size_t count = std::min({members.size() - next, fit, size_t(255)});
        m.w.WriteBits(uint32_t(count), 8);
        for (size_t i = 0; i < count; ++i)
            m.w.WriteBits(members[next + i]->id, 32);
        next += count;
        m.w.WriteBits(next < members.size() ? 1 : 0, 1);
        SendOrdered(index, m.Data(), m.Length());
        // Without ids in a part next does not advance, and the loop would repeat the same message
        // for ever.
        if (count == 0)
            break;
    } while (next < members.size());
}

void ZQLobbyCallback::OnChatRoomDetails(int32_t index, ZQBitReader& reader)
{
    const int32_t chatRoomId = int32_t(Read32(reader));
    const std::string name = ReadText(reader);
    const int32_t owner = int32_t(Read32(reader));
    const uint32_t gameRoom = ReadBits(reader, 1);
    const uint32_t permanent = ReadBits(reader, 1);
    const uint32_t count = ReadCount(reader, 8, 32);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(Read32(reader));
    const uint32_t more = ReadMoreBit(reader);
    if (CutShort(reader, index))
        return;
    ChatRoom* chat = room->FindChatRoom(chatRoomId);
    // Parts are followed only for rooms this member knows.
    if (!chat) {
        detailsInProgress.erase(chatRoomId);
        return;
    }
    bool& inProgress = detailsInProgress[chatRoomId];
    // The old value is copied out before the flag changes. The erase below ends the life of the
    // reference, so inProgress must not be read after it.
    const bool firstPart = !inProgress;
    inProgress = more != 0;
    if (!inProgress)
        detailsInProgress.erase(chatRoomId);
    chat->name = name;
    chat->owner = owner;
    chat->gameRoom = uint8_t(gameRoom);
    chat->permanent = uint8_t(permanent);
    // A first part without members reports a room that is gone or empty, so the local copy goes
    // too. Returning here matters because chat no longer points to a room.
    if (firstPart && count == 0 && !chat->permanent) {
        room->RemoveChatRoom(chatRoomId);
        ++room->chatRoomListChanges;
        return;
    }
    // The first part replaces the members; later parts add to them.
    if (firstPart)
        chat->members.clear();
    // Ids with no player on record are skipped, and the member list cannot grow beyond the number
    // of players however many parts arrive.
    for (uint32_t id : ids)
        if (ZQLobbyPlayer* player = room->FindPlayer(id); player && chat->members.size() < room->players.size())
            chat->AddMember(player);
    ++room->chatRoomListChanges;
    if (chatView)
        chatView->RebuildChatRooms();
}
