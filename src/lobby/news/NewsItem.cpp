/*
 * Saves a news item to a file and loads it again; both directions keep one field order, so a
 * change to either has to be made in both.
 */
#include "lobby/news/NewsItem.h"

#include "engine/files/ZQFile.h"
#include "engine/resources/ZQCheckedReader.h"
#include "lobby/room/ZQRoomFields.h"

using ZQRoomFields::kMaxText;

void NewsItem::Write(ZQFile& out) const {
    out.WriteInt32(id);
    out.WriteInt32(type);
    posted.Write(out);
    out.WriteInt32(senderId);
    ZQRoomFields::WriteText(out, senderName, kMaxText);
    ZQRoomFields::WriteText(out, subject, kMaxText);
    ZQRoomFields::WriteText(out, body, kMaxText);
}

bool NewsItem::Read(ZQCheckedReader& in) {
    // Reading stops at the first failure, leaving later fields as they were.
    return in.ReadS32(id) && in.ReadS32(type) && posted.Read(in) && in.ReadS32(senderId) &&
           ZQRoomFields::ReadText(in, senderName, kMaxText) && ZQRoomFields::ReadText(in, subject, kMaxText) &&
           ZQRoomFields::ReadText(in, body, kMaxText);
}
