// The networked side of a match: the send cycle, the order numbers, who
// may say what about the match, and the game-info record. What a received
// message does is in KLVGameInstanceReceive.cpp.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/weapons/KLVEntityCatchBall.h"
#include "board/weapons/KLVEntityLightning.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQTrace.h"
#include "engine/entities/ZQEntityManager.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// Carries one match over the network, out and in. RunSendCycle turns frame time into four phases,
// and SendGameUpdates sends a paddle, ball or brick report for the colours driven here. Outgoing
// reports take their numbers from the per-colour counters in orders, which AcceptOrder's test on
// the receiving side relies on. For incoming messages SenderMayAct decides who may speak, and the
// Net methods then apply a peer's event to this copy. WriteGameInfo and ReadGameInfo carry the
// description of the match itself, and reading one can change the board set, state, opponent and
// seats.
constexpr int32_t kUnreliable = 0, kOrdered = 2;

// A null weapon and a weapon of some other kind both come out as kNone, so a peer cannot tell them
// apart. SendGameUpdates uses the result for the wire and NetApplyWeapon to compare what is
// carried with what was reported.
uint32_t WeaponKindOf(const KLVEntityBoardObject* weapon)
{
    if (!weapon)
        return KLVPaddleUpdateMsg::kNone;
    if (weapon->IsA(ZQFourCC("GATL")))
        return KLVPaddleUpdateMsg::kMinigun;
    if (weapon->IsA(ZQFourCC("FLMR")))
        return KLVPaddleUpdateMsg::kFlamer;
    if (weapon->IsA(KLVKindCatchBall))
        return KLVPaddleUpdateMsg::kCatchBall;
    return KLVPaddleUpdateMsg::kNone;
}

}  // namespace

// The match's own lobby wins over the shared one. The result can be null when neither exists,
// which is why callers test it before use.
KLVLobbyCallback* KLVGameInstance::Lobby() const { return lobby ? lobby : KLVLobbyCallback::GetSingleton(); }

// ---------------------------------------------------------------- sending

void KLVGameInstance::SendToRecipients(int32_t channel, const std::vector<uint8_t>& bytes)
{
    // An empty buffer is dropped here, so callers can pass the encoder's result straight in.
    if (KLVLobbyCallback* room = Lobby(); room && !bytes.empty())
        room->SendToClientList(recipients, channel, bytes.data(), int32_t(bytes.size()));
}

void KLVGameInstance::SendToRoom(int32_t channel, const std::vector<uint8_t>& bytes)
{
    if (KLVLobbyCallback* room = Lobby(); room && !bytes.empty())
        room->Send(room->serverLink, channel, bytes.data(), int32_t(bytes.size()));
}

static uint32_t NextOrder(uint32_t& counter)
{
    // Counts up to 0xFFFF and then starts again at 0. The step comes before the return, so a
    // counter at 0 hands out 1 first, and one at 65535 hands out 0.
    counter = counter + 1 > 0xFFFFu ? 0 : counter + 1;
    return counter;
}

// The three streams count separately for each colour, so a lost ball update leaves no gap in the
// paddle numbers. A colour above 1 is taken as 1 to stay inside orders.
uint32_t KLVGameInstance::NextPaddleOrder(uint32_t c) { return NextOrder(orders[std::min(c, 1u)].paddleSent); }
uint32_t KLVGameInstance::NextBallOrder(uint32_t c) { return NextOrder(orders[std::min(c, 1u)].ballSent); }
uint32_t KLVGameInstance::NextBrickOrder(uint32_t c) { return NextOrder(orders[std::min(c, 1u)].brickSent); }

// Only judges the number. It does not store n, so the caller has to remember it as the new last
// one after a true result.
bool KLVGameInstance::AcceptOrder(const char* kind, uint32_t n, uint32_t last)
{
    // The subtraction is unsigned and the cast back to int32_t makes it readable: 8 after 5 logs
    // 3, and 5 after 8 logs -3. A gap is only traced; it does not decide the result.
    if (n - last != 1)
        TRACE_LIMITED("Skipped %s Messages: %d\n", kind, int32_t(n - last));
    // A newer number passes, and a repeat or an older one fails. The second half lets the counter
    // wrap: 0 after 65535 is accepted because it is below 256 and the last is above 15000, while
    // 10 after 300 is still discarded as late.
    if (n > last || (n < 256 && last > 15000))
        return true;
    TRACE_LIMITED("%s Update Discarded (Order: %u, LastRecv: %u\n", kind, n, last);
    return false;
}

void KLVGameInstance::RunSendCycle(float elapsedMs)
{
    // The clock is tested before this frame's time is added, so a frame's time takes effect on the
    // next call. Four phases of 25 ms make a full round of 100 ms.
    if (sendClock >= 25.0f) {
        if (++sendPhase > 3)
            sendPhase = 0;
        // Whole periods are thrown away and the remainder kept. After an 80 ms frame the clock
        // drops to 5 and one phase is sent, not three, so a slow frame causes no burst of
        // messages.
        while (sendClock >= 25.0f)
            sendClock -= 25.0f;
        SendGameUpdates();
    }
    sendClock += elapsedMs;
}

void KLVGameInstance::SendGameUpdates()
{
    // Phase 1 reports the paddle, phases 0 and 2 the balls, and phase 3 the bricks. At one phase
    // per 25 ms, balls go out every 50 ms and the other two every 100 ms.
    for (uint32_t c = 0; c < 2; ++c) {
        KLVPlayer* player = colourPlayers[c];
        // Only players driven by this program are reported. A remote player's own program speaks
        // for that colour, and echoing it would set two sources against each other.
        if (!player || player->HasNetworkControl() || player->networkRole == 0)
            continue;
        if (sendPhase == 1 && player->paddle) {
            KLVEntityPaddleBase* paddle = player->paddle.get();
            KLVPaddleUpdateMsg m;
            m.order = NextPaddleOrder(c);
            m.colour = c;
            m.mirrored = mirrored;
            for (const KLVHeldBall& held : paddle->heldBalls)
                m.held.push_back({uint32_t(held.ball->id) & 0xFFFF, held.offsetX, held.offsetY});
            m.weapon = WeaponKindOf(paddle->weapon);
            // The cast below rests on WeaponKindOf having matched KLVKindCatchBall. Records whose
            // ball is gone are left out of the message.
            if (m.weapon == KLVPaddleUpdateMsg::kCatchBall)
                for (const KLVCaughtBall& record : static_cast<KLVEntityCatchBall*>(paddle->weapon)->caught)
                    if (record.ball)
                        m.caught.push_back(
                            {uint32_t(record.ball->id) & 0xFFFF, record.offsetX, record.offsetY, record.aim});
            m.fireHeld = player->fireHeld ? 1 : 0;
            // Clamped before the conversion, since turning a negative float into an unsigned
            // integer is undefined. The fraction is dropped: 412.7 is sent as 412, and -3.5 as 0.
            m.x = uint32_t(std::clamp(paddle->x, 0.0f, 1023.0f));
            m.scores[0] = TallyFor(player, 0).score;
            m.scores[1] = TallyFor(player, 1).score;
            // Awards are capped rather than masked, so 16 is sent as 15 and does not fall back to
            // 0.
            m.awards[0] = std::min(levelResults[0].award, 15u);
            m.awards[1] = std::min(levelResults[1].award, 15u);
            // Runs in step with the meters, because MeterToWire needs to know which one it
            // converts. It is raised after the comma, so the index and the argument of one pass
            // agree.
            int kind = 0;
            for (float meter : meters[c])
                m.meters[kind] = KLVPaddleUpdateMsg::MeterToWire(meter, kind), ++kind;
            SendToRecipients(kUnreliable, EncodeGameMessage(uint32_t(gameId), m));
        } else if ((sendPhase == 0 || sendPhase == 2) && layer && (state == kPlaying || state == kPlayingToo)) {
            std::vector<KLVBallRecord> balls;
            for (KLVEntityBoardObject* object : layer->Objects()) {
                // An object marked Removed can still be in the layer's list, so it is skipped here
                // to keep a dead ball out of the report.
                if (!object || object->HasFlag(KLVObjectFlag::Removed) || !object->IsA(KLVKindBall))
                    continue;
                auto* ball = static_cast<KLVEntityBallBase*>(object);
                // A ball is reported under its owner's colour alone. With each program sending its
                // own colours, one ball is not described by both sides at once.
                if (ball->ownerColour != c)
                    continue;
                KLVBallRecord r;
                r.id = uint32_t(ball->id) & 0xFFFF;
                r.nextOwner = std::min(ball->nextOwnerColour, 1u);
                // An infinite or NaN slack is sent as 0, so the record always holds a finite
                // number here.
                r.pathValue = std::isfinite(ball->pathSlack) ? ball->pathSlack : 0.0f;
                r.held = ball->HasFlag(KLVObjectFlag::Held);
                r.active = ball->HasFlag(KLVObjectFlag::Active);
                r.colour = ball->colour & 1;
                r.x = ball->x, r.y = ball->y, r.dirX = ball->dirX, r.dirY = ball->dirY;
                r.speed = ball->speed, r.fireTime = ball->fireTime;
                for (const KLVPathPoint& p : ball->trajectory)
                    r.path.push_back({p.x, p.y, p.dirX, p.dirY});
                balls.push_back(std::move(r));
            }
            // The balls may need several messages, so Split gets a callback to draw order numbers
            // from this colour's ball counter.
            for (const KLVBallUpdateMsg& m :
                 KLVBallUpdateMsg::Split(c, mirrored, balls, [this, c] { return NextBallOrder(c); }))
                SendToRecipients(kUnreliable, EncodeGameMessage(uint32_t(gameId), m));
        } else if (sendPhase == 3 && layer) {
            KLVBrickUpdateMsg m;
            // A layer with more file objects than the count field holds is
            // not reported (the receiver could not check the count).
            if (layer->PlacedObjects().size() > KLVBrickUpdateMsg::kMaxEntries)
                continue;
            // Drawn only after the size check above, so a layer that is not reported uses up no
            // number and the receiver sees no gap.
            m.order = NextBrickOrder(c);
            m.levelIndex = uint32_t(levelIndex) & 0x7F;
            m.colour = c;
            // The position in the list tells the receiver which object a state belongs to. A null
            // object therefore still adds an entry, with state 0, as leaving it out would shift
            // the ones behind it.
            for (KLVEntityBoardObject* object : layer->PlacedObjects())
                m.states.push_back(uint8_t(object ? object->GetNetState() & 15 : 0));
            SendToRecipients(kUnreliable, EncodeGameMessage(uint32_t(gameId), m));
        }
    }
}

void KLVGameInstance::SendCatchUp(int32_t clientIndex)
{
    // Describes the balls of both colours to one client, whoever drives them, unlike the regular
    // updates. It carries no speed or path.
    if (!layer)
        return;
    std::vector<KLVCatchUpBall> balls;
    for (KLVEntityBoardObject* object : layer->Objects()) {
        if (!object || object->HasFlag(KLVObjectFlag::Removed) || !object->IsA(KLVKindBall))
            continue;
        auto* ball = static_cast<KLVEntityBallBase*>(object);
        // Positions are held to -50 through 700 on both axes, so a ball at y 712 is sent as 700.
        // The colours are cut to their lowest bit.
        balls.push_back({uint32_t(ball->id) & 0xFFFF, ball->ownerColour & 1, ball->nextOwnerColour & 1,
                         uint32_t(ball->HasFlag(KLVObjectFlag::Held)), uint32_t(ball->HasFlag(KLVObjectFlag::Active)),
                         ball->colour & 1, std::clamp(ball->x, -50.0f, 700.0f), std::clamp(ball->y, -50.0f, 700.0f)});
    }
    KLVLobbyCallback* room = Lobby();
    for (const KLVCatchUpMsg& m : KLVCatchUpMsg::Split(mirrored, uint32_t(levelIndex) & 0xFF, balls)) {
        const auto bytes = EncodeGameMessage(uint32_t(gameId), m);
        // Sent on the ordered channel, since a catch-up message is not repeated by the send cycle
        // the way the regular updates are.
        if (room && !bytes.empty())
            room->Send(clientIndex, kOrdered, bytes.data(), int32_t(bytes.size()));
    }
}

// ---------------------------------------------------------------- senders

bool KLVGameInstance::FromDriverOf(int32_t fromClient, uint32_t colour) const
{
    // The kNoClient test matters because a remote player without a connection may carry that
    // index, and a message with no known sender would otherwise match it.
    const KLVPlayer* player = PlayerOf(colour);
    return player && player->HasNetworkControl() && player->clientIndex == fromClient &&
           fromClient != ZQLobbyPlayer::kNoClient;
}

bool KLVGameInstance::FromReferee(int32_t fromClient) const
{
    const KLVLobbyCallback* room = Lobby();
    // On the referee's own copy this is false for every sender, as the referee takes no rulings
    // from others.
    return !isReferee && room && fromClient == room->serverLink;
}

bool KLVGameInstance::IsSpectatorClient(int32_t fromClient) const
{
    // A player's program subscribes to the room's copy like a spectator
    // does; it still drives its colour.
    if (FromDriverOf(fromClient, 0) || FromDriverOf(fromClient, 1))
        return false;
    // A subscriber counts only when its spectator flag is set; one listed without it is not
    // treated as a spectator.
    return std::any_of(recipients.begin(), recipients.end(),
                       [fromClient](const Subscriber& s) { return s.clientIndex == fromClient && s.spectator; });
}

bool KLVGameInstance::SenderMayAct(int32_t from, uint32_t code, int32_t colour) const
{
    // A spectator's program only subscribes and unsubscribes, which the
    // lobby handles before a match sees anything.
    if (IsSpectatorClient(from))
        return false;
    // Used only by the default case, for codes with no rule of their own: either player's program
    // or the referee may send them.
    const bool anyPlayer = FromDriverOf(from, 0) || FromDriverOf(from, 1) || FromReferee(from);
    // A negative colour means the message names none. It becomes 2, which is neither of the two
    // colours.
    const uint32_t c = colour < 0 ? 2u : uint32_t(colour);
    switch (code) {
    case KLVGameMsg::kPaddleUpdate:
    case KLVGameMsg::kBallUpdate:
    case KLVGameMsg::kBrickUpdate:
    case KLVGameMsg::kPowerUpSpawn:
    case KLVGameMsg::kLightning:
    case KLVGameMsg::kBallSwap:
    case KLVGameMsg::kBallExplosion:
        // Play events count only from the program driving the colour they name, so one player's
        // program cannot move the other's paddle or balls.
        return FromDriverOf(from, c);
    case KLVGameMsg::kBallSpawn:
    case KLVGameMsg::kTimeOut:
    case KLVGameMsg::kBonusResults:
    case KLVGameMsg::kLevelChange:
        // Rulings on the match come from the referee alone, so a player's program cannot end a
        // level or set the results for its opponent.
        return FromReferee(from);
    case KLVGameMsg::kLevelEndState:
    case KLVGameMsg::kResultsDone:
    case KLVGameMsg::kServerUpdate:
        // Reports addressed to the referee. On any other copy they are refused, even from the
        // right player.
        return isReferee && FromDriverOf(from, c);
    case KLVGameMsg::kReady:
        return FromDriverOf(from, 0) || FromDriverOf(from, 1);
    case KLVGameMsg::kLobbyGameData:
        // The referee takes this from any sender that passed the spectator test above, with no
        // check that it drives a colour.
        return isReferee != 0;
    default:
        return anyPlayer;
    }
}

// ---------------------------------------------------------------- game info

void KLVGameInstance::WriteGameInfo(ZQBitWriter& writer)
{
    KLVGameInfoRecord info;
    info.boardsetId = uint32_t(boardsetId);
    info.state = uint32_t(state) & 15;
    info.connectionResult = uint32_t(result) & 15;
    // All bits set stands for no opponent. ReadGameInfo turns it into -1, for which FindRoomPlayer
    // returns null.
    info.opponentId = opponentPlayer ? opponentPlayer->id : 0xFFFFFFFFu;
    info.maxSpectators = uint32_t(std::clamp(maxSpectators, 0, KLVLobbyCallback::kMostSpectators));
    info.privateGame = privateGame & 1;
    info.enabledPowerUps = enabledPowerUps & 0xFFFF;
    info.powerUpFrequency = powerUpFrequency;
    const KLVLobbyCallback* room = Lobby();
    // Only the room's copy fills in scores, awards and chat room. In a description written
    // elsewhere these keep the record's initial values, and a room reading it ignores them.
    if (room && room->mode == KLVLobbyCallback::kServer) {
        info.scores[0] = levelResults[0].score;
        info.scores[1] = levelResults[1].score;
        info.awards[0] = std::min(levelResults[0].award, 15u);
        info.awards[1] = std::min(levelResults[1].award, 15u);
        info.chatRoomId = uint32_t(chatRoomId);
    }
    info.Write(writer);
}

void KLVGameInstance::ReadGameInfo(ZQBitReader& reader)
{
    KLVMessageReader r(reader);
    KLVGameInfoRecord info;
    // The whole record is read before any member changes, so a description that fails to read
    // leaves the match as it was.
    if (!info.Read(r)) {
        LogMessage("Game description dropped: %s", r.Error());
        return;
    }
    const KLVLobbyCallback* room = Lobby();
    const bool isRoom = room && room->mode == KLVLobbyCallback::kServer;
    // The room's copy of a match under way keeps the boards it referees.
    const bool keepBoards = isRoom && state != kWaiting;
    // The board set is replaced only when its id differs, so a repeated description does not reset
    // the one in use. An id that is not in the game's list passes null to SetBoardset.
    if (!keepBoards && (!board || board->id != info.boardsetId)) {
        BoardsetEntry* entry = FindGameBoardset(int32_t(info.boardsetId));
        SetBoardset(entry ? entry->board.get() : nullptr);
    }
    if (!keepBoards)
        boardsetId = int32_t(info.boardsetId);
    // Must stay below the board set handling: keepBoards was worked out from the state held before
    // this record.
    state = int32_t(info.state);
    result = int32_t(info.connectionResult);
    opponentPlayerId = int32_t(info.opponentId);
    opponentPlayer = FindRoomPlayer(opponentPlayerId);
    RememberSeated();
    // No program keeps places for more spectators; and once the opponent
    // has offered its own limit, a host's description only lowers it.
    const int32_t described = std::min(int32_t(info.maxSpectators), KLVLobbyCallback::kMostSpectators);
    // During a match refereed here the limit can only go down: with 4 kept, a described 6 leaves
    // 4. In other cases the described value, capped, is taken as it is.
    maxSpectators = keepBoards ? std::min(maxSpectators, described) : described;
    privateGame = uint8_t(info.privateGame);
    enabledPowerUps = info.enabledPowerUps;
    powerUpFrequency = info.powerUpFrequency;
    // The room keeps its own scores and chat room; a program playing the
    // match counts its own scores and seats its own players. Any other
    // program learns both from the room.
    if (!isRoom && !TakesPartHere()) {
        for (int c = 0; c < 2; ++c) {
            levelResults[c].score = info.scores[c];
            levelResults[c].award = info.awards[c];
        }
        FillEmptySeats();
    }
    if (!isRoom)
        chatRoomId = int32_t(info.chatRoomId);
}

KLVPlayer* KLVGameInstance::FindRoomPlayer(int32_t playerId) const
{
    const KLVLobbyCallback* room = Lobby();
    if (!room || playerId == -1)
        return nullptr;
    // The cast yields null when the record found is not a KLVPlayer, so callers handle that like a
    // player who is not there.
    return dynamic_cast<KLVPlayer*>(room->FindPlayer(uint32_t(playerId)));
}

bool KLVGameInstance::TakesPartHere() const
{
    if (CurrentGameInstance == this)
        return true;
    const KLVLobbyCallback* room = Lobby();
    if (!room)
        return false;
    if (room->currentGame == this)
        return true;
    const ZQLobbyPlayer* local = room->localPlayer;
    if (!local)
        return false;
    // The ids are compared as well as the pointers, so the local player is still recognised while
    // hostPlayer or opponentPlayer is null.
    return hostPlayer == local || opponentPlayer == local || int32_t(local->id) == hostPlayerId ||
           int32_t(local->id) == opponentPlayerId;
}

void KLVGameInstance::FillEmptySeats()
{
    // Only this match's own record of who sits where: the players' side,
    // game and paddle stay as the match that plays them set them, since a
    // player's record is shared by every game of the list that names it.
    KLVPlayer* byColour[2] = {opponentPlayer, hostPlayer};
    // Colour 0 goes to the opponent and colour 1 to the host. A seat already taken is left alone,
    // and one whose player is still unknown stays null for a later description to fill.
    for (int32_t c = 0; c < 2; ++c) {
        if (!colourPlayers[c])
            colourPlayers[c] = byColour[c];
        // Red plays at the top, blue at the bottom.
        if (!sidePlayers[c])
            sidePlayers[c] = byColour[c];
    }
    RememberSeated();
}

// ---------------------------------------------------------------- seams
// What a peer's event does to this copy.

void KLVGameInstance::NetSwapBalls(uint32_t colour) { SwapBalls(colour); }
void KLVGameInstance::NetDestroyOpponentBalls(uint32_t colour) { DestroyOpponentBalls(colour); }
void KLVGameInstance::NetStrikeLightning(uint32_t colour) { StrikeLightning(colour); }
void KLVGameInstance::NetComputeLevelResults() { ComputeLevelResults(); }

KLVEntityBallBase* KLVGameInstance::NetSplitRequested(KLVEntityBallBase* source, uint32_t colour)
{
    auto ball = MakeSplitBall(source, colour);
    if (!ball)
        return nullptr;
    // Logged before the ball is handed on, because the pointer is empty once it has been moved
    // into AddSplitBall.
    if (ZQLobby::HasRoom())
        ZQLobby::Log("Network Ball Local Split (ID: %d, Colour: %u, Owner: %u, Held: %d", ball->id, ball->colour,
                     ball->ownerColour, int(ball->HasFlag(KLVObjectFlag::Held)));
    return AddSplitBall(std::move(ball), colour);
}

void KLVGameInstance::NetSpawnPowerUp(uint32_t colour, uint32_t id, uint32_t kind, const float position[2],
                                      const float velocity[2], float accelerationY)
{
    ZQEntityBaseType* type = nullptr;
    // The wire carries only a kind number, so the type is looked up among this game's power-ups
    // and the first match is used.
    for (ZQEntityBaseType* candidate : GamePowerUpTypes())
        if (candidate && candidate->IsA(KLVKindPowerUp) &&
            static_cast<KLVEntityPowerUpType*>(candidate)->kind == int32_t(kind)) {
            type = candidate;
            break;
        }
    auto powerUp = type ? ZQEntityAs<KLVEntityPowerUp>(ZQEntityManager::InstantiateType(type)) : nullptr;
    if (!powerUp) {
        LogMessage("Power-up %u of kind %u not created: no such type", id, kind);
        return;
    }
    // Launched toward the colour's side as the dropping program launched
    // it, then given the motion it has by now over there.
    KLVEntityPowerUp* added = powerUp.release();
    // Ownership was given up by release() above, so nothing here frees the object any more. The
    // pointer is kept only to set its motion.
    LaunchPowerUp(added, position, colour, id);
    added->vx = velocity[0];
    added->vy = velocity[1];
    added->ay = accelerationY;
}

void KLVGameInstance::NetLightning(uint32_t colour, const std::vector<std::pair<int32_t, float>>& targets)
{
    KLVEntityLightning* lightning = SpawnLightning(colour);
    if (!lightning)
        return;
    lightning->colour = colour;
    // A target id that finds no object, or finds something other than a brick, is passed over, and
    // the remaining targets still get their strike.
    for (const auto& [id, delay] : targets)
        if (KLVEntityBoardObject* brick = layer->FindObjectById(id); brick && brick->IsA(KLVKindBrick))
            lightning->AddTarget(brick, delay);
    lightning->PlayThunder();
}

void KLVGameInstance::NetApplyWeapon(KLVPlayer* player, const KLVPaddleUpdateMsg& m)
{
    // The player must have a paddle; the caller sees to that before applying an update.
    KLVEntityPaddleBase* paddle = player->paddle.get();
    // Noted before the weapon can change below. Read afterwards, it would also be true for a catch
    // ball attached by this very update.
    const bool hadCatchBall = WeaponKindOf(paddle->weapon) == KLVPaddleUpdateMsg::kCatchBall;
    if (m.weapon == KLVPaddleUpdateMsg::kNone) {
        paddle->DropWeapon();
        return;
    }
    if (WeaponKindOf(paddle->weapon) != m.weapon) {
        // Indexed by m.weapon, so the order has to follow the weapon numbers of the message. The
        // empty first entry is a placeholder, as kNone has returned by then.
        static const ZQEntityTypeRef kWeapons[] = {
            {}, {"KLVGattling", "minigun"}, {"KLVFlamer", "flamer"}, {"KLVCatchBall", "catchball"}};
        // A peer repeats the weapon in every update: a missing type is told once.
        static std::atomic<uint32_t> missingLogged{0};
        // One bit per weapon, so weapon 2 uses the value 4. fetch_or returns the mask from before,
        // so only the first failure finds its bit clear and logs. The mask is static and therefore
        // shared by all matches of the program.
        const uint32_t bit = 1u << m.weapon;
        if (!paddle->AttachWeapon(kWeapons[m.weapon]) && !(missingLogged.fetch_or(bit) & bit))
            LogMessage("Weapon %s of colour %u could not be attached", kWeapons[m.weapon].typeName.c_str(), m.colour);
    }
    // The records steer a catch ball carried already; one attached just now
    // starts from the held balls it noted itself.
    if (m.weapon != KLVPaddleUpdateMsg::kCatchBall || !hadCatchBall || !paddle->weapon ||
        !paddle->weapon->IsA(KLVKindCatchBall))
        return;
    auto* catchBall = static_cast<KLVEntityCatchBall*>(paddle->weapon);
    for (const KLVCaughtBallRecord& record : m.caught) {
        // When the two programs show the board opposite ways up, the vertical offset changes sign:
        // 6 from the peer becomes -6 here. The horizontal offset is the same in both views.
        const float offset[2] = {record.offsetX, m.mirrored != mirrored ? -record.offsetY : record.offsetY};
        catchBall->SetCaughtBallAim(int32_t(record.id), offset, record.aim);
    }
}
