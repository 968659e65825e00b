#pragma once
// The in-game scene over the built content pack, with doubles that record
// what it asks of the game object, the match's input, the lobby service and
// the sound output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQSingleton.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/RecordingLobby.h"
#include "support/RecordingSoundManager.h"

// The game object: it keeps the scene switches asked of it and the clock.
class RecordingGame : public ZQGame {
public:
    struct Change {
        std::string scene;
        int32_t transition;
    };
    void Init() override {}
    void Update(ZQEventQueue&) override {}
    void ChangeScene(const std::string& sceneType, const std::string&, int32_t transition) override
    {
        changes.push_back({sceneType, transition});
    }
    std::vector<Change> changes;
};

// A match that keeps the keys its players' controls were given.
class KeyRecordingMatch : public KLVGameInstance {
public:
    int32_t OnKeyDown(int32_t key) override
    {
        keys.push_back(key);
        return KLVGameInstance::OnKeyDown(key);
    }
    std::vector<int32_t> keys;
};

// The lobby service: what the scene asks to end, as the room and as a
// player's own end message.
class EndRecordingLobby : public RecordingLobby {
public:
    struct End {
        bool asPlayer;  // the end message to this program, not the room's ending
        int32_t player, game, reason;
    };
    void EndGame(uint32_t playerId, int32_t gameId, int32_t reason) override
    {
        ends.push_back({false, int32_t(playerId), gameId, reason});
    }
    void OnEndGame(int32_t, ZQBitReader& reader) override
    {
        uint32_t player = 0, game = 0, reason = 0;
        if (reader.ReadBits(&player, 32) && reader.ReadBits(&game, 32) && reader.ReadBits(&reason, 32))
            ends.push_back({true, int32_t(player), int32_t(game), int32_t(reason)});
    }
    std::vector<End> ends;
};

class LocalGameSceneWorld : public testing::Test {
protected:
    void SetUp() override
    {
        game = new KeyRecordingMatch;  // the scene takes it over
        ASSERT_NO_FATAL_FAILURE(StartClassicsMatch(world, *game, red, blue));
        red.name = "ROOKIE";
        blue.name = "PLAYER";
        red.id = 71;
        blue.id = 72;
        red.computer = 1;
        red.SetControl(std::make_unique<KLVAIPlayerControl>(&red));
        blue.SetControl(std::make_unique<KLVLocalPlayerControl>(&blue));
        world.cache.SetSoundManager(&sounds);
        world.registry.LoadSoundTable();
    }
    void TearDown() override
    {
        // A networked match would stay with the lobby; these are all local.
        if (game)
            game->isNetworked = 0;
        scene.reset();
        if (CurrentGameInstance == game)
            CurrentGameInstance = nullptr;
        if (!taken)
            delete game;
        lobby.currentGame = nullptr;
        lobby.localPlayer = nullptr;
        world.registry.ReleaseSoundTable();
        world.cache.SetSoundManager(nullptr);
    }

    void Build()
    {
        CurrentGameInstance = game;
        scene = ZQEntityAs<KLVEntityLocalGameScene>(
            world.manager.CreateInstance("KLVLocalGameScene", "KLVLocalGameScene", ZQKindScene));
        ASSERT_NE(scene, nullptr);
        taken = scene->game == game;
        ASSERT_TRUE(taken);
    }

    // A frame of dt ms on the game's clock.
    void Frame(float dt = 16.0f)
    {
        owner.gameTime += uint32_t(dt);
        scene->Think(dt);
    }

    std::string Text(int32_t element)
    {
        std::string text;
        if (ZQEntity2DGUIElement* e = scene->Element(element))
            e->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }

    std::pair<int32_t, int32_t> At(int32_t element)
    {
        ZQEntity2DGUIElement* e = scene->Element(element);
        return e ? std::pair{e->x, e->y} : std::pair{-9999, -9999};
    }

    // Voices started of one of the game's sounds.
    int32_t VoicesOf(int32_t soundKey)
    {
        const ZQSoundEntry* entry = GameSound(soundKey);
        int32_t n = 0;
        for (const auto& [id, voice] : sounds.voices)
            n += entry && voice.sound == entry->soundId ? 1 : 0;
        return n;
    }

    RecordingSoundManager sounds;
    ZQSingleton<ZQSoundManager> publishedSounds{&sounds};
    BoardWorld world{BoardWorld::WithContentPack{KV_DATA_DIR}};
    RecordingGame owner;
    ZQSingleton<ZQGame> publishedOwner{&owner};
    EndRecordingLobby lobby;
    ZQSingleton<KLVLobbyCallback> publishedLobby{&lobby};
    KeyRecordingMatch* game = nullptr;
    bool taken = false;
    KLVPlayer red, blue;
    std::unique_ptr<KLVEntityLocalGameScene> scene;
};
