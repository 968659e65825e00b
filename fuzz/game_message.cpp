// Any bytes as a game message from any sender, into a running networked
// match: red is played here, blue by the program at client index 7; the
// first input byte picks the sender, whether this program referees, and
// whether the bytes go through the lobby's reading of whole messages
// (routing, subscriptions, pings, start reports) or straight to the match.
// After the message the match runs a frame, so whatever it made plays on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQBitStream.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

// Builds an inline state block in the order left, right, top, bottom, so Rect(-20, 20, -10, 10)
// writes "collisionbounds -20,20,-10,10". It ends without a newline, so callers add one before the
// next key.
std::string Rect(int l, int r, int t, int b)
{
    return "@{\nclass KLVObjectState\ncollisiontype rect\ncollisionbounds " + std::to_string(l) + "," +
           std::to_string(r) + "," + std::to_string(t) + "," + std::to_string(b) + "\n}";
}

// Each element is one whole definition. The class and type names of the brick and paddle must
// match the strings Match uses to create them.
const std::string kDefinitions[] = {
    "class KLVSpriteBrick\ntype testbrick\nNumStates 2\nState1 " + Rect(-20, 20, -10, 10) +
        "\nState2 @{\nclass KLVObjectState\n}\n",
    "class KLVBallBase\ntype simpleball\nNumStates 2\nState1 @{\nclass KLVObjectState\ncollisiontype "
    "circle\ncollisionradius 8\n}\nState2 @{\nclass KLVObjectState\ncollisiontype circle\ncollisionradius 8\n}\n",
    "class KLVSpritePaddle\ntype testpaddle\nNumStates 2\nState1 " + Rect(-40, 40, -10, 10) + "\nState2 " +
        Rect(-40, 40, -10, 10) + "\n",
    "class KLVEndZone\ntype endzone\nNumStates 1\nState1 " + Rect(-320, 320, -20, 20) + "\n",
    // A drop the peer may announce, and the lightning it may strike with.
    "class KLVPowerUp\ntype fireballup\nNumStates 2\nState1 " + Rect(-11, 11, -8, 8) +
        "\nState2 @{\nclass KLVObjectState\n}\nFlyingState 2\nPowerUpEnt Fireball,fireball\n",
    "class KLVPowerUp\ntype splitup\nNumStates 2\nState1 " + Rect(-11, 11, -8, 8) +
        "\nState2 @{\nclass KLVObjectState\n}\nFlyingState 2\nPowerUpEnt SplitBall,splitball\n",
    "class KLVLightning\ntype lightning\n",
};

// Sends nowhere.
class QuietLobby : public KLVLobbyCallback {
public:
    // Makes the kRoomLink entry in kSenders count as this lobby's server link.
    QuietLobby() { serverLink = kRoomLink; }
    bool Send(int32_t, int32_t, const uint8_t*, int32_t) override { return true; }
};

struct World {
    World()
    {
        RegisterEntityClasses(manager);
        ZQEntityManager::Publish(&manager);
        for (const std::string& text : kDefinitions) {
            ZQDefinitionText definition;
            definition.LoadFromMemory(text.data(), text.size());
            manager.DefineType(definition, false);
        }
        // Runs after the loop so that the power-up types defined there exist to be gathered.
        registry.GatherPowerUpTypes();
    }
    ZQEntityManager manager;
    KLVGameRegistry registry;
    // Being a member, it is constructed before the constructor body runs, so the registry is
    // already published while classes are registered and definitions read. It must stay below
    // registry, whose address it takes.
    ZQSingleton<KLVGameRegistry> publishedRegistry{&registry};
};

World& TheWorld()
{
    // Never deleted, so no teardown at exit can clash with other static objects.
    static World* world = new World;  // lives for the whole run
    return *world;
}

// Made afresh for each input, since a message may change anything in it; only the definitions and
// registry in World are shared.
struct Match {
    explicit Match(World& world, bool referee)
    {
        // A fixed time keeps a run of the same input repeatable.
        game.clock = [] { return 100000u; };
        game.soundOn = 0;
        auto board = std::make_unique<Board>();
        board->owner = &game;
        for (int i = 0; i < 2; ++i) {
            board->layers.push_back(std::make_unique<BoardLayer>());
            board->layers.back()->board = board.get();
        }
        // The raw pointer is taken before the move, which leaves the local board empty.
        game.board = board.get();
        game.ownedBoard = std::move(board);
        // Red gets colour 0 and blue 1, the same numbers as their SetPlayer slots below.
        int32_t colour = 0;
        for (KLVPlayer* player : {&red, &blue}) {
            player->colour = colour;
            player->paddle = ZQEntityAs<KLVEntityPaddleBase>(
                world.manager.CreateInstance("KLVSpritePaddle", "testpaddle", ZQFourCC("PADL")));
            if (player->paddle)
                player->paddle->SetColour(uint32_t(colour));
            ++colour;
        }
        red.networkRole = 1;
        red.id = 1;
        blue.id = 2;
        // The same index as the first entry of kSenders and the first subscriber, so messages from
        // 7 come from blue's connection.
        blue.clientIndex = 7;
        blue.SetControl(std::make_unique<KLVNetPlayerControl>(&blue));
        game.hostPlayer = &red;
        game.opponentPlayer = &blue;
        game.SetPlayer(0, &red);
        game.SetPlayer(1, &blue);
        const float at[2] = {320.0f, 200.0f}, none[2] = {0.0f, 0.0f};
        // Comes after the players are set and before the brick is spawned, because game.layer is
        // used right after it.
        game.StartLevel(0);
        game.layer->SpawnObject("KLVSpriteBrick", "testbrick", at, none, 0.0f, 0.0f);
        // Assigned after StartLevel, so these values stand whatever that call leaves.
        game.state = 2;
        game.gameId = 5;
        game.isNetworked = 1;
        game.isReferee = referee ? 1 : 0;
        // The lobby's mode follows the referee flag, so the two agree on which side this program
        // plays.
        lobby.mode = referee ? KLVLobbyCallback::kServer : KLVLobbyCallback::kClient;
        game.lobby = &lobby;
        lobby.AddGame(&game);
        lobby.AddPlayer(&red);
        lobby.AddPlayer(&blue);
        // Client 7 plays and 9 only watches; sender 11 is subscribed as neither.
        game.AddSubscriber(7, 0);
        game.AddSubscriber(9, 1);
    }
    // Ends the game while the players, lobby and board it points to are still alive.
    ~Match() { game.EndGame(); }

    // Members are destroyed in reverse order, so game must stay last: it holds pointers to the
    // lobby and both players.
    QuietLobby lobby;
    KLVPlayer red, blue;
    KLVGameInstance game;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static const int32_t kSenders[] = {7, KLVLobbyCallback::kRoomLink, 9, 11, 0};
    World& world = TheWorld();
    // For example, 0x91 sets the referee bit and the lobby route, and its low nibble 1 picks the
    // second sender. The nibble is taken modulo 5, so 6 and 11 pick that sender too.
    const uint8_t pick = data[0];
    Match match(world, (pick & 0x80) != 0);
    match.game.mirrored = (pick & 0x40) ? 1 : 0;
    if (pick & 0x20)
        match.game.state = 10;
    const int32_t sender = kSenders[(pick & 0x0F) % 5];
    if (pick & 0x10) {
        // The lobby reads the type and game id itself, so it gets the message whole. This route
        // returns before the ball count is checked.
        match.lobby.OnMessage(sender, data + 1, int32_t(size - 1));
        match.game.Update(16.0f);
        return 0;
    }
    ZQBitReader reader(data + 1, int32_t(size - 1));
    uint32_t code = 0, gameId = 0;
    // Both words are taken off so that the reader stands at the message's fields. An input under
    // nine bytes, counting the control byte, stops here. The id read is not compared with the
    // match's own.
    if (!reader.ReadBits(&code, 32) || !reader.ReadBits(&gameId, 32))
        return 0;
    // Only the low byte of the code varies, so the fuzzer reaches every case;
    // bit 8 stands for the lobby's connection confirmation.
    code = (code & 0x100) ? KLVGameMsg::kLobbyGameData : KLVGameMsg::kPaddleUpdate | (code & 0xFF);
    // A code word of 0x003 arrives as kPaddleUpdate | 3, while 0x103 has bit 8 set and arrives as
    // kLobbyGameData.
    match.game.ProcessGameMessage(sender, code, reader);
    match.game.Update(16.0f);
    // The layer may be null after the message and frame, and that passes. Otherwise the two counts
    // are added before the comparison, and one ball above the limit is allowed.
    CHECK(match.game.layer == nullptr || match.game.layer->CountOwnedBalls(1, 0) +
                                                 match.game.layer->CountOwnedBalls(1, 1) <=
                                             int32_t(KLVGameInstance::kMaxNetworkBalls) + 1);
    return 0;
}
