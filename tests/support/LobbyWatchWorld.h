#pragma once
// The lobby screen over the pack with a match to watch: this program hosts
// the room and its player Vic looks on while Hana (on connection 3) plays
// Rex (on connection 4) on the pack's "Kolvane Classics", as the room's
// game list knows the match. Header-only, like the world it builds on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/KLVPlayer.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "support/LobbySceneWorld.h"

class LobbyWatchWorld : public LobbySceneWorld {
public:
    static constexpr int32_t kHost = 3, kOpponent = 4;
    static constexpr int32_t kGameChat = 7;

    LobbyWatchWorld()
    {
        KLVGameRegistry& registry = game.Registry();
        registry.GatherPowerUpTypes();
        registry.LoadPalette(world.screen.GetPixelFormat());
        registry.ScanBoardsets();
        classics = registry.FindBoardsetEntry(2);

        vic = Seat("VIC", ZQLobbyCallback::kOwnClient);
        hana = Seat("HANA", kHost);
        rex = Seat("REX", kOpponent);
        match = Host(hana);
        match->opponentPlayerId = int32_t(rex->id);
        match->opponentPlayer = rex;
        match->state = ZQLobbyGame::kPlaying;
        match->soundOn = 0;
        match->chatRoomId = kGameChat;
        for (KLVPlayer* p : {hana, rex}) {
            // The paddle their details name.
            p->paddleRef = {"KLVSpritePaddle", "defaultpaddle"};
            p->status = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kInGame;
            p->hostedGame = match;
        }
        AddChatRoom(kGameChat, "HANA's game", {hana, rex});
        // As the game list shows it: on the shared board set.
        if (classics)
            match->SetBoardset(classics->board.get());
    }
    ~LobbyWatchWorld()
    {
        // The board objects and paddles go while their types still stand.
        scene.reset();
        for (const auto& listed : room.games)
            if (auto* klv = dynamic_cast<KLVGameInstance*>(listed.get()))
                klv->Cleanup();
        for (const auto& player : room.players)
            if (auto* klv = dynamic_cast<KLVPlayer*>(player.get())) {
                klv->SetControl(nullptr);
                klv->paddle.reset();
            }
        game.Registry().ClearBoardsets();
    }

    // The scene on the games tab with the match's line selected.
    KLVEntityLobbyScene* OpenOnGames()
    {
        KLVEntityLobbyScene* opened = Open();
        if (!opened)
            return nullptr;
        opened->SelectTab(LobbyTab_Games);
        SelectLine(KLVLS_GamesList, match->gameId);
        opened->UpdateGameDetails();
        return opened;
    }

    // One line in the list, selected, carrying the id (what the list
    // rebuild of the lobby screen makes of a record).
    void SelectLine(int32_t listIndex, int32_t id)
    {
        ZQEntity2DGUIElement* list = Element(listIndex);
        ASSERT_NE(list, nullptr);
        list->SetIntProperty(GuiProp_ListClear, 0);
        list->SetStringProperty(GuiProp_ListAddItem, "line");
        list->SetIntProperty(GuiProp_ListSelection, 0);
        list->SetIntProperty(GuiProp_ListItemData, id);
    }

    // Scene updates without drawing, each of ms.
    void Think(int frames, float ms)
    {
        for (int i = 0; i < frames && scene; ++i)
            scene->Think(ms);
    }

    // From the selection to watching: the 1000 ms wait, the room's yes, the
    // boards, the players and the two connections.
    void WatchToTheEnd()
    {
        Think(70, 16.0f);
        ASSERT_EQ(scene->spectateState, LobbySpectate_AskingPermission);
        scene->OnSpectatePermission(match->gameId, vic->id, 0);
        for (int i = 0; i < 5 && scene->spectateState != LobbySpectate_Watching; ++i)
            Think(1, 16.0f);
        ASSERT_EQ(scene->spectateState, LobbySpectate_Watching);
    }

    // Both sides played here by the computer, so the watched match moves
    // without peers.
    void PlayByComputer()
    {
        for (KLVPlayer* p : {hana, rex})
            p->SetControl(std::make_unique<KLVAIPlayerControl>(p));
    }

    // What the room log holds.
    std::string RoomLog() const
    {
        std::ifstream in(room.LogPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    BoardsetEntry* classics = nullptr;
    KLVPlayer *vic = nullptr, *hana = nullptr, *rex = nullptr;
    KLVGameInstance* match = nullptr;
};
