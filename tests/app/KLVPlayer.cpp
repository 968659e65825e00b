/*
 * Checks a lobby player in four respects: the controls that move its paddle, its score and
 * listing, the making of its paddle, and the details message that peers exchange. Control tests
 * give the blue player of a running match a control, then send keys, mouse events or Update calls,
 * starting with the paddle at x 320. Details tests first publish a lobby, because its mode and
 * local player decide what is written and what a reader accepts. Written bytes are compared as
 * hexadecimal text, and messages to read are put together bit by bit.
 */
#include "app/KLVPlayer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVNetPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQSingleton.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/HexBytes.h"

namespace {

ZQGuid Guid(const char* text)
{
    ZQGuid id;
    EXPECT_TRUE(TextToGuid(text, &id));
    return id;
}

std::string HexText(const std::string& text)
{
    return Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()) + "00";
}

// The GUID as the bit stream carries it: its text's hexadecimal digits.
std::string HexGuid(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c)
        if (*c != '-')
            out += char(std::toupper(*c));
    return out;
}

const char* const kLogo = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
const char* const kId = "11223344-5566-7788-99AA-BBCCDDEEFF00";

// A lobby that counts its local-network searches.
class SearchLobby : public KLVLobbyCallback {
public:
    void FindLocalPlayer(uint32_t playerId, uint16_t port) override { searches.push_back({playerId, port}); }
    std::vector<std::pair<uint32_t, uint16_t>> searches;
};

// The writer works on the array beside it, so the array must be declared first and the struct
// shouldn't be copied. Hex covers the bytes used so far, a begun byte included.
struct DetailsBuffer {
    uint8_t bytes[256] = {};
    ZQBitWriter writer{bytes, sizeof bytes};
    std::string Hex() const { return ::Hex(bytes, size_t(writer.GetBytesUsed())); }
};

class ControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        match->Start();
        paddle = match->blue->paddle.get();
        ASSERT_NE(paddle, nullptr);
        ASSERT_NE(paddle->layer, nullptr);
        // Move takes a distance, not a position, so the difference brings the paddle to x 320 from
        // wherever it began.
        paddle->Move(320.0f - paddle->x, 0.0f);
    }
    KLVLocalPlayerControl* Local(KLVLocalPlayerControl::InputMode mode)
    {
        auto owned = std::make_unique<KLVLocalPlayerControl>(match->blue.get(), mode);
        // The player owns the control after SetControl; the plain pointer is good only until the
        // player gets another one.
        auto* control = owned.get();
        match->blue->SetControl(std::move(owned));
        return control;
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVEntityPaddleBase* paddle = nullptr;
};

}  // namespace

TEST_F(ControlTest, NetworkPaddleGlidesTowardItsTarget)
{
    // Speed is the distance divided by 100, at least 0.64 px per ms. For 30 px that would be 0.3,
    // so 0.64 * 20 = 12.8 px are moved; for 5 px the floor gives 0.64 * 50 = 32 px, which is cut
    // to the 5 left.
    const struct {
        float offset, ms, moved;
    } cases[] = {
        {200.0f, 10.0f, 20.0f},  // |d| / 100 = 2 px a ms
        {30.0f, 20.0f, 12.8f},   // the 0.64 floor
        {5.0f, 50.0f, 5.0f},     // lands on the target, not past it
        {0.9f, 50.0f, 0.0f},     // closer than a pixel stays
        {-200.0f, 10.0f, -20.0f},
    };
    for (const auto& c : cases) {
        paddle->Move(320.0f - paddle->x, 0.0f);
        auto owned = std::make_unique<KLVNetPlayerControl>(match->blue.get());
        owned->targetX = 320.0f + c.offset;
        match->blue->SetControl(std::move(owned));
        match->blue->Update(c.ms);
        EXPECT_NEAR(paddle->x - 320.0f, c.moved, 1e-3f) << c.offset << " px for " << c.ms << " ms";
    }
}

TEST_F(ControlTest, KeyboardMovesAndJumps)
{
    KLVLocalPlayerControl* control = Local(KLVLocalPlayerControl::kKeyboard);
    control->OnKeyDown('d');
    // A held key moves the paddle at 0.64 px per ms, 16 px in 25 ms. For these keys the event just
    // records the state, and the movement happens in Update.
    match->blue->Update(25.0f);
    EXPECT_FLOAT_EQ(paddle->x, 336.0f);
    control->OnKeyDown(259);  // left as well: left wins
    match->blue->Update(25.0f);
    EXPECT_FLOAT_EQ(paddle->x, 320.0f);
    control->OnKeyUp(259);
    control->OnKeyUp('d');
    match->blue->Update(25.0f);
    EXPECT_FLOAT_EQ(paddle->x, 320.0f);

    // Jump keys act in the key event itself, without Update, and letters work in either case, as
    // 'W' and 'q' show.
    control->OnKeyDown('3');
    EXPECT_FLOAT_EQ(paddle->x, 160.0f);
    control->OnKeyDown('W');
    EXPECT_FLOAT_EQ(paddle->x, 320.0f);
    control->OnKeyDown('q');
    EXPECT_FLOAT_EQ(paddle->x, 40.0f);

    control->OnKeyDown(' ');
    EXPECT_EQ(control->spaceHeld, 1);
    EXPECT_EQ(match->blue->fireHeld, 1);
    control->OnKeyUp(' ');
    EXPECT_EQ(control->spaceHeld, 0);
    EXPECT_EQ(match->blue->fireHeld, 0);
}

TEST_F(ControlTest, SpacePunchesInBothModes)
{
    for (const auto mode : {KLVLocalPlayerControl::kKeyboard, KLVLocalPlayerControl::kMouse}) {
        // Cleared for each mode, or the flag set in the first round would hide a second round that
        // does nothing.
        paddle->punching = 0;
        KLVLocalPlayerControl* control = Local(mode);
        control->OnKeyDown(' ');
        EXPECT_EQ(paddle->punching, 1) << "mode " << mode;
        control->OnKeyUp(' ');
    }
}

TEST_F(ControlTest, MouseModeIgnoresNumberKeysAndFollowsTheMouse)
{
    KLVLocalPlayerControl* control = Local(KLVLocalPlayerControl::kMouse);
    control->OnKeyDown('Q');
    EXPECT_FLOAT_EQ(paddle->x, 320.0f);
    control->OnKeyDown(' ');
    EXPECT_EQ(control->spaceHeld, 1);
    EXPECT_EQ(match->blue->fireHeld, 0) << "space fires only in keyboard mode";
    // The mouse position is shared by the whole process and is put back below.
    const ZQPoint saved = MousePosition;
    MousePosition = {200, 300};
    match->blue->Update(16.0f);
    EXPECT_FLOAT_EQ(paddle->x, 200.0f);
    // Kept inside the play area by half the paddle's width.
    MousePosition = {5, 300};
    // With the left edge of the play area at 0 and a paddle 80 px wide, the centre can't go below
    // 40, though the mouse is at 5.
    match->blue->Update(16.0f);
    EXPECT_FLOAT_EQ(paddle->x, 40.0f);
    MousePosition = saved;
    control->OnMouseDown({0, 0}, 2);
    EXPECT_EQ(match->blue->fireHeld, 0) << "only button 1 fires";
    control->OnMouseDown({0, 0}, 1);
    EXPECT_EQ(match->blue->fireHeld, 1);
    EXPECT_EQ(control->OnMouseUp({0, 0}, 1), 0) << "no balls held: not handled";
    EXPECT_EQ(match->blue->fireHeld, 0);
}

TEST_F(ControlTest, PaddleOffItsLayerOrWiderThanThePlayAreaIsSafe)
{
    KLVLocalPlayerControl* control = Local(KLVLocalPlayerControl::kKeyboard);
    BoardLayer* layer = paddle->layer;
    layer->RemoveObject(paddle, false);
    // The player still owns the paddle, so it lives on without a layer. Neither the jump nor the
    // held key may move it then, as the limits of the play area come from the layer.
    paddle->layer = nullptr;
    control->OnKeyDown('3');
    control->OnKeyDown('d');
    match->blue->Update(25.0f);
    EXPECT_FLOAT_EQ(paddle->x, 320.0f) << "a paddle without a layer stays";

    paddle->layer = layer;
    const KLVCollisionRect saved = layer->bounds;
    // The area is 60 px wide, so no position fits the paddle; it takes the middle, (300 + 360) / 2
    // = 330.
    layer->bounds.SetBounds(300.0f, 0.0f, 360.0f, 480.0f);  // narrower than the 80 px paddle
    control->OnKeyUp('d');
    control->OnKeyDown('9');
    EXPECT_FLOAT_EQ(paddle->x, 330.0f) << "centred in the play area";
    layer->bounds = saved;
    // Only the pointer was given back, not the place among the layer's objects, so it is cleared
    // again before the match is torn down.
    paddle->layer = nullptr;
}

TEST(KLVPlayer, ComputeScore)
{
    // The score is twice the wins less losses and quits: 2 * 5 - 2 - 3 = 5. The exact value can
    // pass 32 bits, as 2 * INT32_MAX does, and is then limited to the nearest end. A player
    // without games scores 0 but gets a rank score of -1000000, far below the -1 of a single loss.
    const struct {
        int32_t wins, losses, quits, result, rankScore;
    } cases[] = {
        {5, 2, 3, 5, 5},
        {1, 0, 0, 2, 2},
        {0, 0, 0, 0, -1000000},
        {0, 1, 0, -1, -1},
        {INT32_MAX, 0, 0, INT32_MAX, INT32_MAX},
        {0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        // The sum of the counters wraps to 0 in 32 bits: still played.
        {INT32_MAX, INT32_MAX, 2, INT32_MAX - 2, INT32_MAX - 2},
    };
    for (const auto& c : cases) {
        KLVPlayer player;
        player.wins = c.wins;
        player.losses = c.losses;
        player.quits = c.quits;
        EXPECT_EQ(player.ComputeScore(), c.result) << c.wins << "," << c.losses << "," << c.quits;
        EXPECT_EQ(player.rankScore, c.rankScore);
    }
}

TEST(KLVPlayer, IsListedOnAClient)
{
    KLVLobbyCallback lobby;
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    lobby.mode = KLVLobbyCallback::kClient;
    lobby.localPlayerId = 7;
    // A client lists friends, muted players, its own player, here id 7, and ranks 0 to 24; -1 and
    // 25 lie just outside that range. ShouldSave must give the same answer in each case.
    const struct {
        uint32_t id;
        uint16_t permissions;
        int32_t rank;
        bool listed;
    } cases[] = {
        {1, 0, -1, false}, {1, ZQLobbyPlayer::kFriend, -1, true}, {1, ZQLobbyPlayer::kMuted, -1, true},
        {7, 0, -1, true},  {1, 0, 0, true},                       {1, 0, 24, true},
        {1, 0, 25, false},
    };
    for (const auto& c : cases) {
        KLVPlayer player;
        player.id = c.id;
        player.permissions = c.permissions;
        player.rank = c.rank;
        EXPECT_EQ(player.IsListed(), c.listed) << c.id << " " << c.permissions << " " << c.rank;
        EXPECT_EQ(player.ShouldSave(), c.listed);
    }
    lobby.mode = KLVLobbyCallback::kServer;
    KLVPlayer anyone;
    EXPECT_TRUE(anyone.IsListed());
}

TEST(KLVPlayer, ResetPaddle)
{
    BoardWorld world;
    world.DefineStandardTypes();
    ASSERT_TRUE(world.Define("class KLVPaddleBase\ntype defaultpaddle\nNumStates 1\nState1 @{\nclass "
                             "KLVObjectState\n}\n"));
    // No paddle: made from the reference, or the default when it names none.
    KLVPlayer player;
    player.paddleRef = {"KLVSpritePaddle", "testpaddle"};
    player.ResetPaddle();
    ASSERT_NE(player.paddle, nullptr);
    EXPECT_EQ(player.paddle->GetType()->GetNames().typeName, "testpaddle");
    KLVPlayer lost;
    lost.paddleRef = {"KLVSpritePaddle", "nosuchpaddle"};
    lost.ResetPaddle();
    ASSERT_NE(lost.paddle, nullptr);
    EXPECT_EQ(lost.paddle->GetType()->GetNames().typeName, "defaultpaddle");

    // On a layer: taken off it at once; the same type (any case) is kept, another replaced.
    TestMatch match(world);
    match.Start();
    KLVPlayer& red = *match.red;
    // Kept to show that the same paddle survives the first reset. The second reset replaces it, so
    // the pointer isn't used after that.
    KLVEntityPaddleBase* before = red.paddle.get();
    ASSERT_NE(before->layer, nullptr);
    red.paddleRef = {"KLVSpritePaddle", "TESTPADDLE"};
    red.ResetPaddle();
    EXPECT_EQ(red.paddle.get(), before);
    EXPECT_EQ(before->layer, nullptr);
    red.paddleRef = {"KLVPaddleBase", "defaultpaddle"};
    red.ResetPaddle();
    ASSERT_NE(red.paddle, nullptr);
    EXPECT_EQ(red.paddle->GetType()->GetNames().typeName, "defaultpaddle");
}

TEST(KLVPlayer, TheRecordsDefaultPaddleIsTheContentsSpritePaddle)
{
    // The content defines the default paddle as a sprite paddle, while
    // records and the player's own default name it by the base class.
    BoardWorld world;
    world.DefineStandardTypes();
    ASSERT_TRUE(world.Define("class KLVSpritePaddle\ntype defaultpaddle\nNumStates 2\nState1 " +
                             RectState(-40, 40, -10, 10) + "\nState2 " + RectState(-40, 40, -10, 10) + "\n"));
    KLVPlayer player;
    // Asserted because the test is about a lookup across classes: the reference names the base
    // class, and the paddle found belongs to the sprite class.
    ASSERT_EQ(player.paddleRef.className, "KLVPaddleBase");
    player.ResetPaddle();
    ASSERT_NE(player.paddle, nullptr);
    EXPECT_EQ(player.paddle->GetType()->GetNames().className, "KLVSpritePaddle");
}

TEST(KLVPlayerDetails, ClientAndHostBytes)
{
    KLVLobbyCallback lobby;
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    KLVPlayer player;
    player.logoId = Guid(kLogo);
    player.playerId = Guid(kId);
    player.id = 3;
    // The message is the logo id, 32 address bits, 16 port bits, 4 flag bits, the player id, a
    // 16-bit local port and the two paddle names. 32 + 16 + 4 = 52 bits are 13 hexadecimal digits,
    // so the text ends in mid-byte and one more 0 fills it up.
    const std::string names = HexText("KLVPaddleBase") + HexText("defaultpaddle");

    lobby.mode = KLVLobbyCallback::kClient;
    DetailsBuffer client;
    ASSERT_TRUE(player.WriteDetails(client.writer));
    // 52 zero address bits put everything after them half a byte on.
    EXPECT_EQ(client.Hex(), HexGuid(kLogo) + std::string(13, '0') + HexGuid(kId) + "0000" + names + "0");

    lobby.mode = KLVLobbyCallback::kServer;
    player.clientIndex = ZQLobbyPlayer::kOwnClient;
    player.permissions = ZQLobbyPlayer::kMayEditOwn | ZQLobbyPlayer::kMayPostNews;
    DetailsBuffer host;
    ASSERT_TRUE(player.WriteDetails(host.writer));
    // The room's own player: 0xFFFFFFFF, port 0, then the bits 0 1 1 and a reserved 0.
    EXPECT_EQ(host.Hex(), HexGuid(kLogo) + "FFFFFFFF" + "0000" + "6" + HexGuid(kId) + "0000" + names + "0");

    // The local player sends its client port and offset.
    lobby.mode = KLVLobbyCallback::kClient;
    // Now the lobby's local player has this player's id, 3, so a real port goes out instead of 0:
    // 24200 + 5 = 24205, which is 5E8D in the stream.
    lobby.localPlayerId = 3;
    lobby.clientPort = 24200;
    lobby.clientPortOffset = 5;
    DetailsBuffer local;
    ASSERT_TRUE(player.WriteDetails(local.writer));
    char port[8];
    std::snprintf(port, sizeof port, "%04X", 24205);
    EXPECT_EQ(local.Hex(), HexGuid(kLogo) + std::string(13, '0') + HexGuid(kId) + port + names + "0");
}

namespace {

// The details a peer would send: the address block as given.
std::vector<uint8_t> Details(uint32_t addressBits, uint16_t portBits, uint32_t flags, const ZQGuid& id,
                             uint16_t localPort, const char* className = "KLVSpritePaddle",
                             const char* typeName = "testpaddle")
{
    std::vector<uint8_t> bytes(128, 0);
    ZQBitWriter out(bytes.data(), int32_t(bytes.size()));
    out.WriteGuid(Guid(kLogo));
    // The address and port are written as given, without conversion, so callers choose the byte
    // order themselves.
    out.WriteBits(addressBits, 32);
    out.WriteBits(portBits, 16);
    out.WriteBits(flags, 4);
    out.WriteGuid(id);
    out.WriteBits(localPort, 16);
    out.WriteString(className, 8);
    out.WriteString(typeName, 8);
    // Cut to the bytes used, so that a reader meets the true end of the message and not the zeros
    // behind it.
    bytes.resize(size_t(out.GetBytesUsed()));
    return bytes;
}

bool Read(KLVPlayer& player, const std::vector<uint8_t>& bytes)
{
    ZQBitReader in(bytes.data(), int32_t(bytes.size()));
    return player.ReadDetails(in);
}

uint32_t Address(const char* dotted)
{
    // s_addr is in network byte order, the form in which the player keeps an address.
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1);
    return a.s_addr;
}

}  // namespace

TEST(KLVPlayerDetails, ReadingOnAClient)
{
    SearchLobby lobby;
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    lobby.mode = KLVLobbyCallback::kClient;
    KLVPlayer player;
    player.playerId = Guid(kId);
    // The address word travels as the connection manager keeps it.
    ASSERT_TRUE(Read(player, Details(Address("81.2.3.4"), htons(5000), 0x5, ZQGuid{}, 6000)));
    EXPECT_EQ(player.address, Address("81.2.3.4"));
    EXPECT_EQ(player.port, htons(5000));
    EXPECT_EQ(player.logoId, Guid(kLogo));
    EXPECT_EQ(player.playerId, Guid(kId)) << "a zero id keeps the player's";
    EXPECT_EQ(player.permissions & (ZQLobbyPlayer::kAdministrator | ZQLobbyPlayer::kMayEditOwn |
                                    ZQLobbyPlayer::kMayPostNews),
              ZQLobbyPlayer::kMayEditOwn);  // bits 0 1 0, reserved 1
    // The local port travels as a plain number and is turned to network order when stored, while
    // the port in the address block already travels in network order and is kept as it is.
    EXPECT_EQ(player.localPort, htons(6000));
    EXPECT_EQ(player.paddleRef.typeName, "testpaddle");

    // Addresses no peer has are never stored.
    for (const char* refused : {"0.1.2.3", "224.0.0.1", "239.255.255.250", "255.255.255.255"}) {
        KLVPlayer other;
        other.address = Address("9.9.9.9");
        const uint32_t bits = Address(refused);
        // The read as a whole succeeds: just the address is passed over, and the earlier one
        // stays.
        ASSERT_TRUE(Read(other, Details(bits, 7000, 0, Guid(kId), 0)));
        EXPECT_EQ(other.address, Address("9.9.9.9")) << refused;
    }
    // A message that ends early is refused.
    std::vector<uint8_t> cut = Details(1, 1, 0, Guid(kId), 0);
    // Twenty bytes hold the logo id and the address but end before the port.
    cut.resize(20);
    KLVPlayer partial;
    EXPECT_FALSE(Read(partial, cut));
}

TEST(KLVPlayerDetails, TheAddressExchangeIsTracedAsWellAsLogged)
{
    // Another test of this process may run with traces off; these lines are
    // asked for here.
    const char* before = std::getenv("KOLVANE_TRACE");
    // Copied, because setenv may invalidate the text that getenv pointed to; afterwards the old
    // pointer is only tested for null.
    const std::string saved = before ? before : "";
    setenv("KOLVANE_TRACE", "1", 1);
    SearchLobby lobby;
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    lobby.mode = KLVLobbyCallback::kClient;
    lobby.localPlayerId = 3;
    lobby.clientPort = 24200;
    lobby.clientPortOffset = 5;
    KLVPlayer own, peer;
    own.id = 3;
    peer.name = "Peer";
    DetailsBuffer sent;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(own.WriteDetails(sent.writer));
    ASSERT_TRUE(Read(peer, Details(Address("81.2.3.4"), htons(5000), 0, Guid(kId), 6000)));
    const std::string printed = testing::internal::GetCapturedStdout();
    if (before)
        setenv("KOLVANE_TRACE", saved.c_str(), 1);
    else
        unsetenv("KOLVANE_TRACE");
    for (const char* line : {"Sending Local Port: 24205\n", "Received Player Address (Name: Peer, IP: 81.2.3.4, Port: 5000)\n",
                             "Received Local Port (Name: Peer, Port: 6000)\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in " << printed;
}

TEST(KLVPlayerDetails, HostSkipsTheAddressBlock)
{
    KLVLobbyCallback lobby;
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    lobby.mode = KLVLobbyCallback::kServer;
    KLVPlayer player;
    player.address = Address("10.0.0.8");
    player.permissions = 0;
    // All four flag bits and a different address are sent, and the host keeps its own values. It
    // must still step over the 52 bits, or the player id behind them would come out wrong.
    ASSERT_TRUE(Read(player, Details(0x01020304, 99, 0xF, Guid(kId), 0)));
    EXPECT_EQ(player.address, Address("10.0.0.8"));
    EXPECT_EQ(player.permissions, 0);
    EXPECT_EQ(player.playerId, Guid(kId));
}

TEST(KLVPlayerDetails, OneLocalNetworkSearchPerPlayer)
{
    SearchLobby lobby;
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    lobby.mode = KLVLobbyCallback::kClient;
    ZQLobbyPlayer local;
    local.id = 1;
    local.address = Address("81.2.3.4");
    lobby.localPlayerId = 1;
    lobby.AddPlayer(&local);
    const uint32_t shared = Address("81.2.3.4");

    KLVPlayer neighbour;
    neighbour.id = 2;
    // Having the same address as the local player is what starts a search in the local network.
    // The search gets the port in host order, 5000, although it arrived as htons(5000).
    ASSERT_TRUE(Read(neighbour, Details(shared, htons(5000), 0, Guid(kId), 0)));
    ASSERT_TRUE(Read(neighbour, Details(shared, htons(5000), 0, Guid(kId), 0)));
    ASSERT_EQ(lobby.searches.size(), 1u) << "once a minute at most";
    EXPECT_EQ(lobby.searches[0].first, 2u);
    EXPECT_EQ(lobby.searches[0].second, 5000);

    KLVPlayer elsewhere;
    elsewhere.id = 3;
    ASSERT_TRUE(Read(elsewhere, Details(Address("82.1.1.1"), htons(5000), 0, Guid(kId), 0)));
    EXPECT_EQ(lobby.searches.size(), 1u);

    // The local player itself never looks for itself.
    KLVPlayer self;
    self.id = 1;
    ASSERT_TRUE(Read(self, Details(shared, htons(5000), 0, Guid(kId), 0)));
    EXPECT_EQ(lobby.searches.size(), 1u);
}
