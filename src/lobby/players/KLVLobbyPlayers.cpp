// The game's side of player records: its edit with logo and paddle, the
// local port, details for the ranking answers and the find result's box.
#include <arpa/inet.h>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/entities/ZQFourCC.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQContentTransfer.h"

using namespace ZQLobbyWire;

namespace {

// The id that stands for "no such player" in a find result; it has to equal the one OnFindPlayer
// sends.
constexpr uint32_t kNotFound = 0xFFFFFFFF;

}  // namespace

// False as well when there is no entity manager or the type is unknown, so a name that cannot be
// checked is never taken as a paddle.
bool KLVLobbyCallback::IsPaddleReference(const std::string& className, const std::string& typeName)
{
    const ZQEntityManager* manager = ZQEntityManager::Instance();
    const ZQEntityBaseType* type = manager ? manager->FindType(className, typeName) : nullptr;
    return type && type->IsA(ZQFourCC("PADL"));
}

void KLVLobbyCallback::ShowNotice(const std::string& text, int32_t dialogId, uint32_t buttons, int32_t timeoutMs)
{
    if (onlineScene)
        onlineScene->ShowLobbyMessage(text, dialogId, buttons, timeoutMs);
}

void KLVLobbyCallback::SendOwnPlayerDetails()
{
    if (!localPlayer)
        return;
    // Kept in the machine's own byte order; OnLocalPort turns it round on arrival.
    const uint16_t port = uint16_t(clientPort + clientPortOffset);
    Msg m(256);
    // The game's own messages write their 32-bit code by hand, as the first field.
    m.w.WriteBits(KLVLobbyMsg::kLocalPort, 32);
    m.w.WriteBits(localPlayer->id, 32);
    m.w.WriteBits(port, 16);
    SendOrdered(serverLink, m.Data(), m.Length());
    Trace("Sending Local Port: %d\n", int(port));
    PostStatusLine("Sending player details ...");
    ZQLobby::Log(">>> Sending local port. (PlayerID: %u, Port: %d)", localPlayer->id, int(port));
}

void KLVLobbyCallback::SendPlayerEdit(ZQLobbyPlayer* player)
{
    if (!player || !room)
        return;
    // The host sends nothing: raising the counter makes the next update list name the record, if
    // its player is online, and members then ask for its details.
    if (mode == kServer) {
        // The host's own record was changed in place.
        ++player->updateCounter;
        ++room->playerListChanges;
        room->saveDue = true;
        return;
    }
    // A record that is no KLVPlayer still writes the logo and paddle fields, only empty, because
    // OnGamePlayerEdit reads a fixed row of fields.
    auto* klv = dynamic_cast<KLVPlayer*>(player);
    Msg m(256);
    m.w.WriteBits(KLVLobbyMsg::kPlayerEdit, 32);
    m.w.WriteBits(player->id, 32);
    WriteCut(m.w, PasswordForEdit(*player), 8 * 150);
    WriteCut(m.w, player->notes, 8 * 80);
    m.w.WriteGuid(klv ? klv->logoId : ZQGuid{});
    WriteCut(m.w, klv ? klv->paddleRef.className : std::string{}, 8 * 33);
    WriteCut(m.w, klv ? klv->paddleRef.typeName : std::string{});
    SendOrdered(serverLink, m.Data(), m.Length());
    PostStatusLine("Sending player edit ...");
    ZQLobby::Log(">>> Sending player edit (PlayerID: %u)", player->id);
}

void KLVLobbyCallback::OnGamePlayerEdit(int32_t index, ZQBitReader& reader)
{
    if (mode != kServer)
        return;
    const uint32_t playerId = Read32(reader);
    const std::string password = ReadText(reader);
    const std::string notes = ReadText(reader);
    const ZQGuid insignia = ReadGuid(reader);
    const std::string className = ReadText(reader);
    const std::string typeName = ReadText(reader);
    if (CutShort(reader, index))
        return;
    bool allowed = false;
    // Null for an unknown id and also for a record of another kind; the sender then gets no
    // answer. A player found here also proves that there is a room, which the lines below rely on.
    auto* player = dynamic_cast<KLVPlayer*>(EditTarget(index, playerId, allowed));
    if (!player)
        return;
    Msg result(LobbyMsg::PlayerEditResult, 32);
    result.w.WriteBits(playerId, 32);
    if (!allowed) {
        result.w.WriteBits(1, 8);
        SendOrdered(index, result.Data(), result.Length());
        // The room's own record follows the refusal, so the sender's changed copy is put back to
        // what the room holds.
        SendPlayerDetails(index, playerId);
        PostStatusLine("Received unauthorized player edit for " + player->name);
        return;
    }
    ApplyEdit(index, player, password, notes);
    if (insignia != player->logoId) {
        // Set before MayFetchLogo is asked, since that method reads the new id from the record.
        player->logoId = insignia;
        ++player->updateCounter;
        KLVGame* game = KLVGame::GetSingleton();
        ZQContentTransfer* transfer = game ? game->ContentTransfer() : nullptr;
        // MayFetchLogo stands last because it notes the player as the logo's owner; it must not do
        // so when no fetch would follow.
        if (transfer && !player->HasLogo() && IsClientConnected(player->clientIndex) && MayFetchLogo(*player))
            transfer->RequestContent(insignia, player->clientIndex);
    }
    const bool paddleChanged = className != player->paddleRef.className || typeName != player->paddleRef.typeName;
    if (paddleChanged && IsPaddleReference(className, typeName)) {
        player->paddleRef = {className, typeName};
        ++player->updateCounter;
    } else if (paddleChanged) {
        // A bad paddle does not undo the rest: password, notes and logo are already taken, and the
        // answer still reports success.
        LogMessage("Player edit for %u named no paddle; the paddle stays", playerId);
    }
    ++room->playerListChanges;
    ++room->gameListChanges;
    room->saveDue = true;
    result.w.WriteBits(0, 8);
    SendOrdered(index, result.Data(), result.Length());
    PostStatusLine("Received player edit for " + player->name);
}

void KLVLobbyCallback::OnLocalPort(int32_t index, ZQBitReader& reader)
{
    if (mode != kServer || !room)
        return;
    const uint32_t playerId = Read32(reader);
    const uint32_t port = ReadBits(reader, 16);
    if (CutShort(reader, index))
        return;
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    // Port 0 is no port, and the host does not take its own from the wire.
    if (port == 0 || !player || player == localPlayer)
        return;
    if (Acting(index) != player) {
        ZQLobby::Log("<<< Local port for another player refused (PlayerID: %u, Client: %d)", playerId, index);
        return;
    }
    // Stored in network byte order: port 2300, 0x08FC, lies in memory as 08 FC on any machine.
    player->localPort = htons(uint16_t(port));
    ++player->updateCounter;
    Trace("Received Local Port (Name: %s, Port: %d)\n", player->name.c_str(), int(port));
}

// Lets one player at a time own a logo id, so that several players naming the same logo do not
// each start a fetch. If 5 owns a logo and 9 names it too, 9 is refused until 5 changes its logo
// or leaves the room's records.
bool KLVLobbyCallback::MayFetchLogo(const KLVPlayer& player)
{
    if (logoOwners.size() >= kMaxLogoOwners) {
        // Ids whose owner names another logo now own nothing.
        std::erase_if(logoOwners, [&](const auto& entry) {
            const auto* named = room ? dynamic_cast<const KLVPlayer*>(room->FindPlayer(entry.second)) : nullptr;
            return !named || GuidToText(named->logoId) != entry.first;
        });
        // When every entry is still in use, one is given up, so the table never grows past its
        // limit.
        if (logoOwners.size() >= kMaxLogoOwners)
            logoOwners.erase(logoOwners.begin());
    }
    // try_emplace leaves an existing entry alone, so owner then points at whoever claimed the id
    // first.
    const auto [owner, added] = logoOwners.try_emplace(GuidToText(player.logoId), player.id);
    if (added || owner->second == player.id)
        return true;
    const auto* first = room ? dynamic_cast<const KLVPlayer*>(room->FindPlayer(owner->second)) : nullptr;
    if (first && first->logoId == player.logoId)
        return false;
    // The first owner has another logo now (or is gone): the id is free.
    owner->second = player.id;
    return true;
}

void KLVLobbyCallback::RequestPlayerDetails(uint32_t playerId, uint32_t counter, uint16_t status)
{
    if (!room || playerId == 0 || playerId > ZQLobby::kMaxPlayerId)
        return;
    auto request = [&] {
        RequestDetails(playerId);
        ZQLobby::Log(">>> Requesting player details. (PlayerID: %d)", int32_t(playerId));
    };
    const uint16_t requested = ZQLobbyPlayer::kDetailsRequested;
    if (ZQLobbyPlayer* player = room->FindPlayer(playerId)) {
        // The kDetailsRequested bit is this program's own note. It is left out of the comparison
        // and kept when the status is replaced, or every update would look like a change.
        if ((player->status & ~requested) != (status & ~requested)) {
            player->status = uint16_t((status & ~requested) | (player->status & requested));
            ++room->playerListChanges;
        }
        // Unlike OnPlayerUpdateList, this asks for a player who is offline too.
        if ((player->status & requested) || counter != player->updateCounter)
            request();
        return;
    }
    // A full list adds no record, and then no details are asked for either.
    if (AddListedPlayer(playerId, status))
        request();
}

void KLVLobbyCallback::OnFindPlayerResult(uint32_t playerId, uint16_t status, uint32_t counter)
{
    if (!onlineScene || onlineScene->OnlineKind() != KLVOnlineScene::kLobbyScene)
        return;
    if (playerId == kNotFound) {
        ShowNotice("Player could not be found in game room.", 0, 1, 0);
        return;
    }
    if (!room) {
        ShowNotice("You must be connected to a\r\ngame room to look up a player.", 0, 1, 0);
        return;
    }
    // This may add the record, so it has to run before the look-up below; if no record results,
    // nothing is selected.
    OnPlayerUpdateList(playerId, counter, status);
    if (ZQLobbyPlayer* player = room->FindPlayer(playerId)) {
        selectedPlayer = player;
        onlineScene->ShowFoundPlayer(player->id);
    }
    // With counter 0 the server answers with full details unless its own counter is 0 as well;
    // then a short update is enough.
    RequestPlayerUpdate(playerId, 0);
}
