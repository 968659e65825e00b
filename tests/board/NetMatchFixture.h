#pragma once
// A networked match on this program for the tests of its sending and its
// receiving: red is played here, blue is driven by another program.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/RecordingLobby.h"

inline constexpr int32_t kBlueProgram = 7;  // the client index of the peer that drives blue
inline constexpr int32_t kSpectator = 9;
inline constexpr int32_t kStranger = 11;
inline constexpr int32_t kRoom = KLVLobbyCallback::kRoomLink;

using CaptureLobby = RecordingLobby;

// A networked match on this program: red is played here, blue is driven by
// the program at client index 7; this program is not the referee.
class NetMatch : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        match->Start();
        game = match->game.get();
        game->lobby = &lobby;
        game->isNetworked = 1;
        game->gameId = 5;
        match->red->networkRole = 1;
        match->blue->SetControl(std::make_unique<KLVNetPlayerControl>(match->blue.get()));
        match->blue->clientIndex = kBlueProgram;
        match->blue->ping = 0;
        game->AddSubscriber(kBlueProgram, 0);
        game->AddSubscriber(kSpectator, 1);
    }

    template <class Message>
    void Deliver(int32_t from, const Message& message)
    {
        DeliverBytes(from, EncodeGameMessage(5, message));
    }
    void DeliverBytes(int32_t from, const std::vector<uint8_t>& bytes)
    {
        ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
        uint32_t code = 0, id = 0;
        reader.ReadBits(&code, 32);
        reader.ReadBits(&id, 32);
        game->ProcessGameMessage(from, code, reader);
    }

    KLVEntityBallBase* AddBall(int32_t id, uint32_t owner, float x, float y, float dirX, float dirY, float speed)
    {
        auto ball = ZQEntityAs<KLVEntityBallBase>(
            world.manager.CreateInstance("KLVBallBase", "simpleball", KLVKindBall));
        KLVEntityBallBase* raw = ball.release();
        raw->id = id;
        raw->ownerColour = raw->nextOwnerColour = owner;
        raw->game = game;
        const float at[2] = {x, y}, dir[2] = {dirX, dirY};
        match->layer->AddObject(raw, at, dir, speed, 0.0f);
        return raw;
    }

    // A blue ball update of one moving ball at (320, y), speed 0.3.
    static KLVBallUpdateMsg BlueBallAt(uint32_t order, uint32_t id, float y, float dirY)
    {
        KLVBallUpdateMsg m;
        m.order = order;
        m.colour = 1;
        KLVBallRecord rec;
        rec.id = id;
        rec.nextOwner = 1;
        rec.active = 1;
        rec.colour = 1;
        rec.x = 320.0f;
        rec.y = y;
        rec.dirY = dirY;
        rec.speed = 0.3f;
        m.balls.push_back(rec);
        return m;
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
    KLVGameInstance* game = nullptr;
    CaptureLobby lobby;
};
