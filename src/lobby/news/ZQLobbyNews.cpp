// The room's news relay: room news from administrators, private items kept
// in a player's mailbox on the room server, the request for what is new and
// its delivery in batches that stay inside one datagram.
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "lobby/news/NewsItem.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"

using namespace ZQLobbyWire;

namespace {

constexpr int32_t kNewsBytes = 1024;
constexpr int32_t kResultBytes = 32;
// An item's fields before its texts: id, type and the date, sender id.
constexpr int32_t kItemFixedBits = 32 + 4 + 16 + 4 + 5 + 5 + 6 + 32;

// An empty recipient, or "all" in any mix of cases, means the whole room. It is tested before any
// look-up by name, so a member called "All" cannot be sent private mail.
bool IsRoomNewsRecipient(const std::string& recipient)
{
    std::string upper = recipient;
    ToUpperInPlace(upper);
    return upper.empty() || upper == "ALL";
}

// Bits an item takes in a batch.
int32_t ItemBits(const NewsItem& item)
{
    // The 3 is one further byte for each text. A sender "Ann", the subject "Hi" and an empty body
    // take 104 + 8 * (5 + 3) = 168 bits.
    return kItemFixedBits + 8 * int32_t(item.senderName.size() + item.subject.size() + item.body.size() + 3);
}

// Order and widths have to match ReadItem bit for bit, and kItemFixedBits has to be their sum up
// to the texts, because the batches are measured with it. The date goes to the minute: seconds are
// not sent.
void WriteItem(ZQBitWriter& w, const NewsItem& item)
{
    w.WriteBits(uint32_t(item.id), 32);
    w.WriteBits(uint32_t(item.type), 4);
    w.WriteBits(item.posted.year, 16);
    w.WriteBits(item.posted.month, 4);
    w.WriteBits(item.posted.day, 5);
    w.WriteBits(item.posted.hour, 5);
    w.WriteBits(item.posted.minute, 6);
    // A sender id of -1 travels as 0xFFFFFFFF, and the cast in ReadItem turns it back into -1.
    w.WriteBits(uint32_t(item.senderId), 32);
    w.WriteString(item.senderName.c_str(), 8);
    w.WriteString(item.subject.c_str(), 8);
    w.WriteString(item.body.c_str(), 8);
}

void ReadItem(ZQBitReader& r, NewsItem& item)
{
    item.id = int32_t(Read32(r));
    item.type = int32_t(ReadBits(r, 4));
    item.posted.year = uint16_t(ReadBits(r, 16));
    item.posted.month = uint16_t(ReadBits(r, 4));
    item.posted.day = uint16_t(ReadBits(r, 5));
    item.posted.hour = uint16_t(ReadBits(r, 5));
    item.posted.minute = uint16_t(ReadBits(r, 6));
    item.senderId = int32_t(Read32(r));
    item.senderName = ReadText(r);
    item.subject = ReadText(r);
    item.body = ReadText(r);
}

// Compares from the year down to the minute, and the first field that differs decides: March 9 is
// not older than February 28 of the same year, whatever the days say. Two dates in the same minute
// are not older than each other.
bool IsOlder(const ZQSystemTime& a, const ZQSystemTime& b)
{
    const uint16_t left[5] = {a.year, a.month, a.day, a.hour, a.minute};
    const uint16_t right[5] = {b.year, b.month, b.day, b.hour, b.minute};
    for (int i = 0; i < 5; ++i)
        if (left[i] != right[i])
            return left[i] < right[i];
    return false;
}

}  // namespace

// ---------------------------------------------------------------- posting

void ZQLobbyCallback::SendNewsPost(const ZQGuid& roomId, const std::string& recipient, uint32_t senderId,
                                   const std::string& subject, const std::string& body)
{
    // The host has no link to itself, so its post goes straight to the handler under kOwnClient
    // and passes the same checks, in the same order, as a member's.
    if (mode == kServer) {
        OnNewsPost(kOwnClient, roomId, recipient, senderId, subject, body);
        return;
    }
    // OnNewsPost reads these fields back in this order. The cuts here keep the message small; the
    // server cuts again for itself.
    Msg m(LobbyMsg::PostNews, kOrderedLimit);
    m.w.WriteGuid(roomId);
    WriteCut(m.w, recipient.substr(0, kMaxRecipient));
    m.w.WriteBits(senderId, 32);
    WriteCut(m.w, subject.substr(0, kMaxNewsSubject));
    WriteCut(m.w, body.substr(0, kMaxNewsBody));
    SendReliable(serverLink, m.Data(), m.Length());
}

void ZQLobbyCallback::OnNewsPost(int32_t index, ZQBitReader& reader)
{
    const ZQGuid roomId = ReadGuid(reader);
    const std::string recipient = ReadText(reader);
    const uint32_t senderId = Read32(reader);
    const std::string subject = ReadText(reader);
    const std::string body = ReadText(reader);
    // Asked after the last read and before anything is done, so a post that ended early changes
    // nothing and gets no answer.
    if (!CutShort(reader, index))
        OnNewsPost(index, roomId, recipient, senderId, subject, body);
}

void ZQLobbyCallback::OnNewsPost(int32_t clientIndex, const ZQGuid& roomId, const std::string& recipient,
                                 uint32_t senderId, const std::string& subject, const std::string& body)
{
    if (mode != kServer || !room)
        return;
    if (!(roomId == room->roomId)) {
        // The text is a space and not empty because OnNewsPostResult shows no box for an error
        // whose text is empty.
        SendNewsPostResult(clientIndex, NewsWrongRoom, " ");
        return;
    }
    ZQLobbyPlayer* sender = room->FindPlayer(senderId);
    if (!sender) {
        SendNewsPostResult(clientIndex, NewsUnknownSender, " ");
        return;
    }
    // The sender is the player on the connection the post came from.
    if (Acting(clientIndex) != sender) {
        ZQLobby::Log("<<< News post for another sender refused (SenderID: %u, Client: %d)", senderId, clientIndex);
        SendNewsPostResult(clientIndex, NewsUnknownSender, " ");
        return;
    }
    // This bit is needed for room news and private mail alike, and the host's own player is not
    // excused from it.
    if (!(sender->permissions & ZQLobbyPlayer::kMayPostNews)) {
        SendNewsPostResult(clientIndex, NewsPostingRevoked, " ");
        return;
    }
    // The item belongs to this function until a list takes it, so every refusal below simply
    // returns and the item is freed with nothing changed in the room.
    auto item = std::make_unique<NewsItem>();
    item->posted = ZQSystemTime::NowUtc();
    item->senderId = int32_t(sender->id);
    // Name and id come from the room's record, not from the message.
    item->senderName = sender->name;
    // Cleaned first and cut second, so the limit holds for the text that is kept.
    item->subject = CleanChatText(subject).substr(0, kMaxNewsSubject);
    item->body = CleanChatText(body).substr(0, kMaxNewsBody);
    if (IsRoomNewsRecipient(recipient)) {
        // The program that hosts the room administers it: its own player
        // posts room news without the bit another host would grant it.
        if (!(sender->permissions & ZQLobbyPlayer::kAdministrator) && clientIndex != kOwnClient) {
            SendNewsPostResult(clientIndex, NewsNotAdmin, " ");
            return;
        }
        // Room news and private mail draw their ids from this one counter, so a single last id can
        // stand for both in SendRoomNews. It is raised only once the item is accepted.
        item->id = ++room->lastNewsId;
        item->type = NewsItem::kRoom;
        // The newest stands at the front, so trimming from the back drops the oldest, and
        // SendRoomNews walks the list backwards to send the oldest first.
        room->news.push_front(std::move(item));
        // Every member is sent the room news it lacks: the oldest go.
        while (room->news.size() > kMaxRoomNews)
            room->news.pop_back();
    } else {
        // The cleaned and cut name is for the answer's text only; the look-up uses the recipient
        // as it was received.
        const std::string shown = CleanChatText(recipient).substr(0, kMaxRecipient);
        ZQLobbyPlayer* to = room->FindPlayerByName(recipient);
        if (!to) {
            SendNewsPostResult(clientIndex, NewsUnknownRecipient, shown);
            return;
        }
        // Mail is kept with the room: it counts toward the room file's cap.
        const size_t kept = room->savedBytes + room->MailBytes();
        // Past fifteen sixteenths of the file's cap, mail is refused as if the mailbox were full,
        // even when this player's mailbox is empty.
        if (to->mailbox.size() > kMaxMailboxItems || kept > ZQLobby::kMaxRoomFileBytes / 16 * 15) {
            SendNewsPostResult(clientIndex, NewsMailboxFull, shown);
            return;
        }
        // Asked last, so a post refused for another reason never gets this far. Code 0 has no
        // wording of its own: the receiver shows the text as it stands.
        if (!AdmitRelay(sender, to)) {
            // The answer's 32 bytes carry 26 characters of text.
            SendNewsPostResult(clientIndex, 0, "Too many posts. Try later.");
            return;
        }
        item->id = ++room->lastNewsId;
        item->type = NewsItem::kPrivate;
        // A mailbox grows at the back, the opposite of the room's list, so a forward walk meets
        // the oldest first.
        to->mailbox.push_back(std::move(item));
        room->MailboxDue(to);
    }
    // Both kinds of accepted post end here; the refusals returned earlier and leave the room's
    // file as it was.
    room->saveDue = true;
    SendNewsPostResult(clientIndex, NewsPosted, " ");
}

void ZQLobbyCallback::SendNewsPostResult(int32_t clientIndex, uint32_t result, const std::string& text)
{
    // The host's own answer skips the wire and reaches the same display code as a member's.
    if (clientIndex == kOwnClient) {
        OnNewsPostResult(result, text);
        return;
    }
    Msg m(LobbyMsg::PostNewsResult, kResultBytes);
    m.w.WriteBits(result, 8);
    WriteCut(m.w, text);
    SendReliable(clientIndex, m.Data(), m.Length());
}

void ZQLobbyCallback::OnNewsPostResult(int32_t index, ZQBitReader& reader)
{
    const uint32_t result = ReadBits(reader, 8);
    const std::string text = ReadText(reader);
    if (!CutShort(reader, index))
        OnNewsPostResult(result, text);
}

// Turns a result code into a status line and a box. Only the codes for an unknown recipient and a
// full mailbox put the text inside their wording; the other errors merely need it not to be empty.
void ZQLobbyCallback::OnNewsPostResult(uint32_t result, const std::string& text)
{
    if (result == NewsPosted) {
        PostStatusLine("News Posted Successfully");
        return;
    }
    std::string box, status;
    switch (result) {
    case 0: box = status = text; break;
    case NewsWrongRoom:
        box = "Error Posting News!\r\n\r\nGame Room ID does not match Server's ID";
        status = "Game Room ID does not match Server's ID";
        break;
    case NewsUnknownSender:
        box = "Error Posting News!\r\n\r\nSender Could not be found on the Server.";
        status = "News Sender not found on Server.";
        break;
    case NewsNotAdmin:
        box = "Error Posting News!\r\n\r\nOnly Administrators can post news to the game room.";
        status = "Only Admins can post News to game room.";
        break;
    case NewsUnknownRecipient:
        box = "Error Posting News!\r\n\r\nRecipient " + text + " could not\r\nbe found on the server.";
        status = "News Recipient not found on server.";
        break;
    case NewsMailboxFull:
        box = "Error Posting News!\r\n\r\nRecipient " + text + "'s mailbox is full.";
        status = "News Recipient's mailbox is full.";
        break;
    case NewsGuestDenied:
        box = "Error Posting News!\r\n\r\nGuests are not allowed to post news.";
        status = "Posting not allowed by guests.";
        break;
    case NewsPostingRevoked:
        box = "Error Posting News!\r\n\r\nYour posting privledges have been revoked.\r\n"
              "Contact an administrator for more information.";
        status = "Not authorized to post.";
        break;
    // A code this program does not know shows nothing at all.
    default: return;
    }
    // Without a text the server said nothing worth a box.
    if (text.empty())
        return;
    PostStatusLine(status);
    ShowNotice(box, 0, 1, 15000);
}

// ---------------------------------------------------------------- request and delivery

void ZQLobbyCallback::RequestRoomNews(const ZQGuid& roomId, uint32_t playerId, int32_t lastId)
{
    // lastId is the highest id the player already holds. It does two jobs on the server: it
    // selects what is sent and confirms what the mailbox may drop.
    if (mode == kServer) {
        SendRoomNews(roomId, playerId, lastId);
        return;
    }
    Msg m(LobbyMsg::RoomNewsRequest, 64);
    m.w.WriteGuid(roomId);
    m.w.WriteBits(playerId, 32);
    m.w.WriteBits(uint32_t(lastId), 32);
    SendReliable(serverLink, m.Data(), m.Length());
}

void ZQLobbyCallback::OnRoomNewsRequest(int32_t index, ZQBitReader& reader)
{
    const ZQGuid roomId = ReadGuid(reader);
    const uint32_t playerId = Read32(reader);
    const int32_t lastId = int32_t(Read32(reader));
    // The request is acted on only when whole: a wrong lastId could erase mail that was never
    // received.
    if (CutShort(reader, index))
        return;
    // A request empties a mailbox: only its owner may make it.
    ZQLobbyPlayer* acting = Acting(index);
    if (!acting || acting->id != playerId) {
        ZQLobby::Log("<<< Room news request for another player refused (PlayerID: %u, Client: %d)", playerId, index);
        return;
    }
    SendRoomNews(roomId, playerId, lastId);
}

void ZQLobbyCallback::SendRoomNews(const ZQGuid& roomId, uint32_t playerId, int32_t lastId)
{
    if (mode != kServer || !room || !(roomId == room->roomId))
        return;
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    const bool own = player && player == localPlayer;
    // The host's own player is served whatever its status says; another player has to be online,
    // since the batches go to its connection.
    if (!player || (!own && !(player->status & ZQLobbyPlayer::kOnline)))
        return;
    // A null batch means that none is open. The first item opens one, and flush sends it and sets
    // it back to null.
    std::unique_ptr<Msg> batch;
    uint32_t count = 0;
    auto flush = [&] {
        if (!batch || count == 0)
            return;
        // The count sits in its slot after the code, the room id and the player id.
        ZQBitWriter slot(batch->bytes.data(), int32_t(batch->bytes.size()));
        // The count is known only when the batch closes, so a second writer over the same bytes
        // replaces the 0 written at the start. It skips 192 bits, which is 24 bytes, and leaves
        // the batch's own writer at its end.
        slot.Skip(32 + 128 + 32);
        slot.WriteBits(count, 8);
        SendReliable(player->clientIndex, batch->Data(), batch->Length());
        batch.reset();
        count = 0;
    };
    // Items for the host's own player are handed over directly, one by one. For others the count
    // has 8 bits, so a batch also closes at 255 items however short they are.
    auto deliver = [&](const NewsItem& item) {
        if (own) {
            OnRoomNews(playerId, item);
            return;
        }
        // A batch closes before an item would take it past its limit.
        if (batch && (count == 255 || batch->Length() * 8 + ItemBits(item) > kNewsBatchBytes * 8))
            flush();
        if (!batch) {
            batch = std::make_unique<Msg>(LobbyMsg::RoomNews, kNewsBytes);
            batch->w.WriteGuid(room->roomId);
            batch->w.WriteBits(playerId, 32);
            batch->w.WriteBits(0, 8);
        }
        WriteItem(batch->w, item);
        ++count;
    };
    for (auto it = room->news.rbegin(); it != room->news.rend(); ++it)
        if ((*it)->id > lastId)
            deliver(**it);
    bool emptied = false;
    // An item is erased by a later request, not by sending it. With ids 4, 6 and 9 and a lastId of
    // 6, the first two are erased while 9 is sent and stays until a request names 9 or more. Mail
    // lost on the way is therefore still here.
    for (auto it = player->mailbox.begin(); it != player->mailbox.end();) {
        if ((*it)->id <= lastId) {
            // The player holds it already: the room forgets it.
            it = player->mailbox.erase(it);
            emptied = true;
            continue;
        }
        deliver(**it);
        ++it;
    }
    // The last batch is still open after the loops; without this call its items would never leave.
    flush();
    if (emptied)
        room->MailboxDue(player);
}

void ZQLobbyCallback::OnRoomNews(int32_t index, ZQBitReader& reader)
{
    if (!room || !localPlayer)
        return;
    const ZQGuid roomId = ReadGuid(reader);
    const uint32_t playerId = Read32(reader);
    // The smallest item, with three empty texts, takes 104 + 24 = 128 bits. ReadCount is given
    // that size because the vector is allocated from the count before any item is read.
    const uint32_t count = ReadCount(reader, 8, kItemFixedBits + 24);
    std::vector<NewsItem> items(count);
    for (NewsItem& item : items)
        ReadItem(reader, item);
    // The whole batch is dropped if it ended early or belongs to another room or player, for
    // instance one sent before the member changed rooms.
    if (CutShort(reader, index) || !(roomId == room->roomId) || playerId != localPlayer->id)
        return;
    for (const NewsItem& item : items)
        OnRoomNews(playerId, item);
}

void ZQLobbyCallback::OnRoomNews(uint32_t playerId, const NewsItem& item)
{
    ZQLobbyPlayer* player = FindPlayer(playerId);
    if (!player)
        return;
    NewsList& list = player->receivedNews;
    // One walk finds both a copy already held and the place by age; the
    // list holds the newest kMaxReceivedNews, so a news board that sends
    // thousands of new ids per reply costs a bounded walk per item.
    auto at = list.end();
    // The list runs from newest to oldest. The walk goes on after the place is found, since a copy
    // may still lie further down. Type and id are compared together because global news is not
    // numbered by the room's counter.
    for (auto held = list.begin(); held != list.end(); ++held) {
        if ((*held)->type == item.type && (*held)->id == item.id)
            return;
        // Only the first older item sets the place, so an item from the same minute as a held one
        // goes behind it.
        if (at == list.end() && IsOlder((*held)->posted, item.posted))
            at = held;
    }
    // Room and private items share one mark, as they share the room's counter; global news has its
    // own.
    int32_t& highest = item.type == NewsItem::kGlobal ? player->lastGlobalNewsId : player->lastRoomNewsId;
    // Raised before the check for a full list, so an item too old to keep still counts as
    // received. The maximum keeps an older item that arrives late from lowering the mark.
    highest = std::max(highest, item.id);
    if (at == list.end() && list.size() >= kMaxReceivedNews)
        return;  // older than everything a full list holds
    list.insert(at, std::make_unique<NewsItem>(item));
    // An item placed in a full list pushes out the oldest.
    while (list.size() > kMaxReceivedNews)
        list.pop_back();
}
