// Every lobby message a room or a member reads, cut at every shorter length:
// the cut message changes nothing, sends nothing and is counted once.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/FileTestFolder.h"
#include "support/NetTestSupport.h"
#include "support/RecordingLobby.h"

namespace {

using namespace LobbyMsg;

// The connections messages arrive on: a member's link to its room, the member's own link at the
// host, and one that belongs to no player yet.
constexpr int32_t kLink = 2, kMember = 3, kStranger = 5;

// One field of a message, as its writer puts it.
struct Field {
    // The kind decides which of the other members Build reads: value and bits for kBits, text for
    // kText, none for kGuid. The helpers below fill them in this order.
    enum Kind { kBits, kText, kGuid } kind;
    uint32_t value = 0;
    int bits = 32;
    std::string text;
};
Field U(uint32_t value, int bits = 32) { return {Field::kBits, value, bits, {}}; }
Field S(const std::string& text) { return {Field::kText, 0, 0, text}; }
Field G() { return {Field::kGuid, 0, 128, {}}; }

// Writes the 32-bit type and then the fields in order, each at its own width. A whole message has
// to fit the 1024-byte buffer.
std::vector<uint8_t> Build(uint32_t type, const std::vector<Field>& fields)
{
    std::vector<uint8_t> bytes(1024, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    w.WriteBits(type, 32);
    for (const Field& f : fields) {
        if (f.kind == Field::kBits)
            w.WriteBits(f.value, f.bits);
        else if (f.kind == Field::kText)
            w.WriteString(f.text.c_str(), 8);
        else
            w.WriteGuid(ZQGuid{});
    }
    // Trims the buffer to what was written. With the zeros left on, a cut would take away only
    // padding and the message would still read as whole.
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

// What a handler may change: every list's change count, the room's
// records, the status lines and what went out.
struct Footprint {
    size_t sent, status, players, games, chatRooms, news;
    // The change counts catch a record that was altered while its list kept the same length.
    uint32_t playerChanges, gameChanges, chatChanges;
    // Starts as "first notes", so a cut details or edit message that was carried out anyway shows
    // up here.
    std::string memberNotes;
    uint32_t memberCounter;
    // The defaulted comparison takes in every member, so one added later is compared without
    // further work, provided Of fills it.
    bool operator==(const Footprint&) const = default;
};

// Holds the steps for one delivery: MakeWorld builds a room and a callback for the case's side,
// Deliver hands over the bytes on the connection that side would hear them from, and Of takes the
// footprint before and after.
class CutShort : public testing::Test {
protected:
    struct Case {
        const char* what;
        bool host;  // false: a member hears it from its room
        // Such a message comes with a sender's address instead of a connection, so it takes
        // another way into the callback.
        bool outOfBand;
        uint32_t type;
        std::vector<Field> fields;
    };

    // A fresh room and callback for every delivery, so that nothing an
    // earlier message did decides what a later one does.
    struct World {
        KLVLobby room;
        // Points into the room's own list of players. Of reads through it, so the record must
        // still exist after a delivery; the test calls Of only around cut messages.
        ZQLobbyPlayer* member = nullptr;
        RecordingLobby lobby;
        // The room is a member of World and not the callback's to manage. This body runs before
        // the members are destroyed, so the callback is torn down with no room to act on.
        ~World() { lobby.room = nullptr; }
    };
    // Uses nothing of the case but host, so an empty case gives a valid world on the member's
    // side.
    std::unique_ptr<World> MakeWorld(const Case& c)
    {
        auto world = std::make_unique<World>();
        KLVLobby& room = world->room;
        room.SetFolder(folder.Join("rooms"));
        room.SetKeyFiles(folder.Join("secret.key"), folder.Join("installation.key"));
        room.serverMode = c.host;
        auto player = std::make_unique<ZQLobbyPlayer>();
        player->name = "Member";
        player->notes = "first notes";
        world->member = room.AddNewPlayer(std::move(player));
        // Ties the player to the connection Deliver uses for a host's cases, so that those
        // messages come from a known member.
        room.BindClient(world->member, kMember);
        world->member->status = ZQLobbyPlayer::kOnline;
        // With these rights, a message reserved for administrators is not turned away for lack of
        // them, which would hide how its cut form is handled.
        world->member->permissions |= ZQLobbyPlayer::kAdministrator;
        RecordingLobby& lobby = world->lobby;
        lobby.keepsLastRoom = false;
        lobby.room = &room;
        lobby.mode = c.host ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
        // A host has no link to a server. A member's must be the connection Deliver uses, so that
        // the message comes from its room.
        lobby.serverLink = c.host ? ZQLobbyCallback::kNoClient : kLink;
        lobby.localPlayer = world->member;
        // Set in every world, though it matters to the login result, which answers a login still
        // being waited for.
        lobby.connectionState.SetState(ZQLobbyCallback::kAwaitingLogin, 0.0f, nullptr, nullptr);
        return world;
    }

    // The values follow the order in which Footprint declares its members. Most are plain counts,
    // so two swapped by mistake would still compile and only blur what a failure means.
    static Footprint Of(const World& w)
    {
        const KLVLobby& room = w.room;
        return {w.lobby.sent.size(), w.lobby.statusLines.size(), room.players.size(), room.games.size(),
                room.chatRooms.size(), room.news.size(), room.playerListChanges, room.gameListChanges,
                room.chatRoomListChanges, w.member->notes, w.member->updateCounter};
    }

    // Picks the sender by side and type. At a host a login comes from 5, which has no player yet,
    // and any other message from 3, the member's connection. A member hears everything from 2, its
    // link to the room. Out-of-band messages bypass all three and carry only an address.
    static void Deliver(World& w, const Case& c, const std::vector<uint8_t>& bytes)
    {
        if (c.outOfBand)
            w.lobby.OnOutOfBandMessage(LoopbackAddress(9), bytes.data(), int32_t(bytes.size()));
        else
            w.lobby.Deliver(c.host && c.type == Type(LoginRequest) ? kStranger : c.host ? kMember : kLink, bytes);
    }

    // The worlds point their rooms at this subfolder, so it has to exist before the first
    // MakeWorld. The folder member is already constructed when this body runs.
    CutShort() { folder.MakeFolder("rooms"); }

    FileTestFolder folder;
};

// Delivers each message whole once, then once for every shorter length. The whole delivery shows
// that the fields listed are enough for the handler; without it, a case with a field too few would
// be refused at every length and seem to pass.
TEST_F(CutShort, EveryMessageCutAtAnyLengthIsRefusedWholeAndCounted)
{
    // Read from a world that is gone at the end of this statement. The cases use it as the
    // member's id in all later worlds, which counts on a fresh room numbering its first player the
    // same way each time.
    const uint32_t id = MakeWorld({})->member->id;
    auto gameInfo = [&](uint32_t type) {
        std::vector<Field> f = {U(id), U(7)};
        // The numbers are field widths in bits; the 4-bit fields are given 1 and the others 0.
        // With the type, the id and the 7 in front, the message comes to 328 bits, or 41 bytes,
        // and so is cut at 37 lengths, from 4 to 40.
        for (int bits : {32, 4, 4, 32, 7, 1, 16, 32, 32, 32, 4, 4, 32})
            f.push_back(U(bits == 4 ? 1 : 0, bits));
        if (type == Type(StartGame))
            f.erase(f.begin());
        return f;
    };
    // Each list has to match what the handler reads, in order and width. A field too few makes the
    // whole message count as cut short; a field too many at the end lets a cut inside it go
    // unnoticed. A new message needs a line here to be covered.
    const std::vector<Case> cases = {
        // What a room reads from its members.
        {"login", true, false, Type(LoginRequest), {U(0), S("Newcomer"), S(""), U(21), S("secret"), U(1, 1), G()}},
        {"logout", true, false, Type(Logout), {U(id), S("Member"), U(1, 1)}},
        {"details", true, false, Type(PlayerDetails), {U(id), U(1, 16), U(3), S("Member"), S("new notes"), U(1), U(2),
                                                       U(3), U(4)}},
        {"details request", true, false, Type(PlayerDetailsRequest), {U(id)}},
        {"update request", true, false, Type(PlayerUpdateRequest), {U(id), U(0)}},
        {"edit", true, false, Type(PlayerEdit), {U(id), S("pw"), S("edited notes")}},
        {"delete", true, false, Type(DeletePlayer), {U(id)}},
        {"permissions", true, false, Type(SetPermissions), {U(id), U(id), U(1, 1), U(1, 1)}},
        {"kick", true, false, Type(KickPlayer), {U(id), U(id)}},
        {"find", true, false, Type(FindPlayer), {S("Member")}},
        {"chat", true, false, Type(Chat), {U(0xFFFFFFFF), U(id), S("Member"), U(2, 8), S("hello")}},
        {"open chat room", true, false, Type(OpenChatRoom), {U(id), U(1), U(id), S("Den")}},
        {"invite", true, false, Type(ChatRoomInvite), {U(id), U(id), U(1)}},
        {"invite answer", true, false, Type(ChatRoomInviteAnswer), {U(id), U(1), U(id), U(1)}},
        {"leave chat room", true, false, Type(LeaveChatRoom), {U(1), U(id)}},
        {"chat room text", true, false, Type(ChatRoomText), {U(id), U(1), S("hi all")}},
        {"join chat room", true, false, Type(JoinChatRoom), {U(id), U(1), U(id), U(1)}},
        {"chat room details request", true, false, Type(ChatRoomDetailsRequest), {U(1)}},
        {"ask to join", true, false, Type(AskToJoinChatRoom), {U(1), U(id), U(0xFFFFFFFF)}},
        {"game info", true, false, Type(GameInfo), gameInfo(Type(GameInfo))},
        {"cancel game", true, false, Type(CancelGame), {U(id), U(7)}},
        {"join request", true, false, Type(JoinRequest), {U(id), U(id), U(7)}},
        {"join response", true, false, Type(JoinResponse), {U(1), U(id), U(id), U(7)}},
        {"game info request", true, false, Type(GameInfoRequest), {U(7)}},
        {"game list request", true, false, Type(GameListRequest), {U(1, 16), U(7)}},
        {"game init", true, false, Type(GameInit), {U(id), U(id), U(7)}},
        {"end game", true, false, Type(EndGame), {U(id), U(7), U(0)}},
        {"news request", true, false, Type(RoomNewsRequest), {G(), U(id), U(0)}},
        {"post news", true, false, Type(PostNews), {G(), S("All"), U(id), S("Subject"), S("Body")}},
        {"game's player edit", true, false, KLVLobbyMsg::kPlayerEdit, {U(id), S("pw"), S("notes"), G(), S("KLVPaddle"),
                                                                       S("paddle")}},
        {"local port", true, false, KLVLobbyMsg::kLocalPort, {U(id), U(4000, 16)}},
        {"subscribe", true, false, KLVGameMsg::kSubscribe, {U(id), U(7)}},
        {"spectate request", true, false, KLVLobbyMsg::kSpectateRequest, {U(7), U(id)}},
        {"spectate answer", true, false, KLVLobbyMsg::kSpectateAnswer, {U(7), U(id), U(1, 8)}},
        {"max spectators", true, false, KLVLobbyMsg::kMaxSpectators, {U(7), U(id), U(3, 8)}},
        {"game's chat room", true, false, KLVLobbyMsg::kOpenChatRoom, {U(id), S("Den"), U(1), U(id)}},
        // What a member reads from its room.
        {"login result", false, false, Type(LoginResult), {U(ZQLobbyCallback::LoginBadPassword), U(id)}},
        {"member's details", false, false, Type(PlayerDetails), {U(id), U(1, 16), U(3), S("Member"), S("new notes"),
                                                                 U(1), U(2), U(3), U(4)}},
        {"update list", false, false, Type(PlayerUpdateList), {U(1), U(99), U(1), U(1, 16)}},
        {"permissions result", false, false, Type(SetPermissionsResult), {U(id), U(0, 8)}},
        {"find result", false, false, Type(FindPlayerResult), {U(id), U(1, 16), U(3)}},
        {"chat room member", false, false, Type(ChatRoomMember), {U(1), U(id), S("Member"), U(1)}},
        {"chat room list", false, false, Type(ChatRoomList), {U(1), U(5), S("Den"), U(id), U(0, 1), U(0, 1)}},
        {"chat room details", false, false, Type(ChatRoomDetails), {U(1), S("Lobby"), U(id), U(0, 1), U(1, 1),
                                                                    U(1, 8), U(id)}},
        {"boot", false, false, Type(BootFromChatRoom), {U(1), U(id)}},
        {"game gone", false, false, Type(GameGone), {U(7)}},
        {"room news", false, false, Type(RoomNews), {G(), U(id), U(1, 8), U(1), U(0, 4), U(2024, 16), U(1, 4),
                                                     U(1, 5), U(1, 5), U(1, 6), U(id), S("Member"), S("Hi"),
                                                     S("Body")}},
        {"news result", false, false, Type(PostNewsResult), {U(1, 8), S("no")}},
        {"update number", false, false, Type(UpdateNumber), {U(99)}},
        {"room facts", false, false, Type(LobbyInfo), {U(99)}},
        {"member's chat", false, false, Type(Chat), {U(id), U(id), S("Member"), U(2, 8), S("hello")}},
        {"top players", false, false, KLVLobbyMsg::kTopPlayers, {U(1), U(99), U(1), U(1, 16)}},
        {"open port", false, false, KLVLobbyMsg::kOpenPortRequest, {U(0x7F000001), U(4000, 16)}},
        // Out of band, from anyone.
        {"ping", true, true, Type(Ping), {U(id), U(1, 8)}},
        {"find lobby", true, true, Type(FindLobby), {U(0)}},
        {"lobby found", false, true, Type(LobbyFound), {G(), S("Room"), S("Here"), S("Notes"), U(1), U(1), U(0)}},
        {"safe port check", true, true, Type(SafePortCheck), {G(), U(4000, 16)}},
        {"find local player", true, true, Type(FindLocalPlayer), {G(), U(id)}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> whole = Build(c.type, c.fields);
        {
            // Only the count is checked here, since a whole message may well change the room or be
            // turned down for another reason. The block ends this world before the cuts begin.
            auto world = MakeWorld(c);
            Deliver(*world, c, whole);
            EXPECT_EQ(world->lobby.GetRefusals().cutShort, 0u) << c.what << ": the whole message";
        }
        // Starts at 4 because the type fills the first four bytes and the handler could not be
        // chosen without it. A game info request is 8 bytes, the type and one number, so it is cut
        // to 4, 5, 6 and 7.
        for (size_t length = 4; length < whole.size(); ++length) {
            auto world = MakeWorld(c);
            // Taken after MakeWorld, because adding and binding the member may already have moved
            // the counts.
            const Footprint before = Of(*world);
            // The copy holds exactly the bytes kept, so the rest of the message is not sitting
            // behind the cut for a handler to read.
            Deliver(*world, c, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
            // Exactly one: 0 would mean that the message was accepted or was dropped for some
            // other reason, and 2 that one message was counted twice. A handler therefore has to
            // read all its fields before it judges any of them.
            EXPECT_EQ(world->lobby.GetRefusals().cutShort, 1u) << c.what << " cut to " << length << " bytes";
            // The footprint includes the number of messages sent and of status lines, so even a
            // reply or a notice to the player fails the test.
            EXPECT_TRUE(Of(*world) == before) << c.what << " cut to " << length << " bytes changed something";
        }
    }
}

}  // namespace
