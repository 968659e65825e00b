// Whether the room on the server link is the room the player chose, asked
// before the first login on the link. The room's facts name no id, so the
// out-of-band room query, which every room answers with its id, asks it.
#include <arpa/inet.h>

#include "engine/core/ZQLog.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyCallbackInternal.h"

using namespace LobbyCallbackInternal;

void ZQLobbyCallback::StartRoomCheck()
{
    // The link opening starts it when there is none yet.
    if (roomConfirmed || mode != kClient || !room || !IsClientConnected(serverLink))
        return;
    // One query a link: a room that did not answer is the player's to judge,
    // and a new login asks the player again.
    if (roomCheck == kRoomCheckUnanswered) {
        AskUncheckedRoom();
        return;
    }
    if (roomCheck == kRoomCheckAsking)
        return;
    roomCheck = kRoomCheckAsking;
    roomCheckTries = 0;
    roomCheckCountdown = 0.0f;
    otherRoomTries = otherRoomLastTry = 0;
    otherRoomsUnproven = false;
    const ZQ2::PacketProcessor* processor = Packets();
    roomCheckDropsAt = processor ? processor->DroppedOutOfBand() : 0;
    StepRoomCheck(0.0f);
}

void ZQLobbyCallback::StepRoomCheck(float elapsedMs)
{
    if (roomCheck != kRoomCheckAsking)
        return;
    roomCheckCountdown -= elapsedMs;
    if (roomCheckCountdown > 0.0f)
        return;
    if (roomCheckTries >= kRoomCheckTries) {
        if (OtherRoomProven()) {
            RefuseOtherRoom();
            return;
        }
        roomCheck = kRoomCheckUnanswered;
        PostStatusLine("The game room did not say which room it is. No login was sent.");
        ZQLobby::Log("*** The game room at %s did not say which room it is. No login sent.",
                     RoomAddressText().c_str());
        AskUncheckedRoom();
        return;
    }
    ++roomCheckTries;
    roomCheckCountdown = kRoomCheckRetryMs;
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->IsConnected(serverLink))
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = processor->GetAddress(serverLink);
    to.sin_port = processor->GetPort(serverLink);
    Message m(LobbyMsg::FindLobby, 64);
    m.w.WriteBits(protocolVersion, 32);
    processor->SendOutOfBand(to, m.bytes.data(), m.Length());
}

void ZQLobbyCallback::AskUncheckedRoom()
{
    // The player decides whether the password goes.
    roomNoticeGiven = true;
    roomNotice = "The game room at " + RoomAddressText() + " did not say which game room it is.\r\n" +
                 "No login was sent.\r\n\r\nWould you like to log in to " + room->name + " there anyway?";
}

void ZQLobbyCallback::OnRoomCheckAnswer(const sockaddr_in& from, const ZQGuid& roomId)
{
    if (roomCheck != kRoomCheckAsking || mode != kClient || !room)
        return;
    // Only the answer from the link's own address and port counts.
    const ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->IsConnected(serverLink) ||
        from.sin_addr.s_addr != processor->GetAddress(serverLink) || from.sin_port != processor->GetPort(serverLink))
        return;
    if (roomId == room->roomId)
        ConfirmRoom();
    else
        NoteOtherRoom(roomId);
}

void ZQLobbyCallback::NoteOtherRoom(const ZQGuid& roomId)
{
    if (otherRoomTries == 0)
        otherRoomId = roomId;
    // More than the one answer a search draws: someone else answers too.
    if (!(roomId == otherRoomId) || otherRoomLastTry == roomCheckTries) {
        otherRoomsUnproven = true;
        return;
    }
    otherRoomLastTry = roomCheckTries;
    ++otherRoomTries;
}

bool ZQLobbyCallback::OtherRoomProven() const
{
    const ZQ2::PacketProcessor* processor = Packets();
    const bool dropped = processor && processor->DroppedOutOfBand() != roomCheckDropsAt;
    return !otherRoomsUnproven && !dropped && otherRoomTries >= kOtherRoomTries;
}

void ZQLobbyCallback::StartOver()
{
    if (mode != kClient || !room || connectionState.GetState() != kStopped)
        return;
    roomConfirmed = false;
    roomCheck = kRoomCheckIdle;
    heldFacts.reset();
    // What answers there now is told afresh.
    roomNoticeGiven = false;
    roomNotice.clear();
    autoLogin = 1;
    connectionState.SetState(kConnecting, kFirstConnectMs, &StateExpired, this);
    ZQLobby::Log("*** Connecting to %s again, as the player chose.", RoomAddressText().c_str());
}

void ZQLobbyCallback::ConfirmRoom()
{
    roomCheck = kRoomCheckIdle;
    if (roomConfirmed || mode != kClient || !room)
        return;
    roomConfirmed = true;
    if (heldFacts)
        TakeRoomFacts(*heldFacts);
    heldFacts.reset();
    if (connectionState.GetState() == kAwaitingLogin) {
        SendStoredLogin();
        connectionState.Restart(kLoginWaitMs);
        return;
    }
    if (connectionState.GetState() == kConnected)
        AutoLogin();
}

void ZQLobbyCallback::TakeRoomFacts(const RoomFacts& facts)
{
    room->updateNumber = facts.number;
    room->name = facts.name;
    room->location = facts.location;
    room->notes = facts.notes;
    PostStatusLine("Receiving game room information ...");
    ZQLobby::Log("<<< Received lobby information. (Lobby Update: %d, Name: %s)", int32_t(facts.number),
                 facts.name.c_str());
}
