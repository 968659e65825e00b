#pragma once
// The lobby screen over the built content pack: a packed GUI world, the
// game object with the pack's logos and sounds, settings in test homes, and
// a published lobby callback that records what it sends, with a room this
// program hosts. A test seats players and adds games and chat rooms, opens
// the scene from the pack's "KLVLobbyScene" and steps it, saving frames.
// Header-only, like the packed world it builds on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "engine/core/ZQSingleton.h"
#include "engine/files/ZQFile.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/chat/ChatRoom.h"
#include "online/KLVEntityLobbyScene.h"
#include "support/PackedGuiWorld.h"
#include "support/SeatedRoom.h"
#include "support/TestHomeFolders.h"

class LobbySceneWorld : public RoomWorld {
public:
    LobbySceneWorld()
    {
        ZQSettingsManager::SetSingleton(&settings);
        game.screen = &world.screen;
        game.LoadLogos();
        game.Registry().LoadSoundTable();
        game.gameTime = 100000;
        // A returning player: no first-visit boxes over the screen, unless
        // a test asks for them.
        GameSettings::Get().showNetOptions = 0;
        GameSettings::Get().showOnlineHelp = 0;
    }
    ~LobbySceneWorld()
    {
        // The scene saves the settings and lets go of the callback first.
        scene.reset();
        // The master server's request logs from its worker: it ends before
        // the settings the log's path comes from.
        lobby.EndMasterServerRequest();
        game.Registry().ReleaseSoundTable();
        game.Logos().Clear();
        ZQSettingsManager::SetSingleton(nullptr);
    }

    // The scene of the pack's definition, replacing any open one.
    KLVEntityLobbyScene* Open()
    {
        scene.reset();
        scene = world.Create<KLVEntityLobbyScene>(KLVEntityLobbyScene::kClassName, KLVEntityLobbyScene::kClassName,
                                                  ZQKindScene);
        return scene.get();
    }

    // Frames of the scene on the game's clock: think, then a full redraw.
    void Step(int frames = 1, float ms = 16.0f)
    {
        for (int i = 0; i < frames && scene; ++i) {
            game.gameTime += uint32_t(ms);
            world.Step(*scene, ms);
        }
    }
    void Click(ZQPoint at) { world.Click(*scene, at); }
    void Save(const std::string& test, const std::string& name) { world.Save(test, name); }

    // A chat room of the room, with its members.
    ChatRoom* AddChatRoom(int32_t id, const std::string& name, std::initializer_list<ZQLobbyPlayer*> members = {})
    {
        auto made = std::make_unique<ChatRoom>();
        made->id = id;
        made->name = name;
        for (ZQLobbyPlayer* member : members)
            made->AddMember(member);
        ChatRoom* chat = made.get();
        room.chatRooms.push_back(std::move(made));
        return chat;
    }

    ZQEntity2DGUIElement* Element(int32_t index) const { return scene ? scene->Element(index) : nullptr; }
    bool Shown(int32_t index) const
    {
        const ZQEntity2DGUIElement* element = Element(index);
        return element && element->IsVisible();
    }
    int32_t Toggle(int32_t index) const
    {
        int32_t state = -1;
        if (ZQEntity2DGUIElement* element = Element(index))
            element->GetIntProperty(GuiProp_ToggleState, &state);
        return state;
    }
    std::string Text(int32_t index) const
    {
        std::string text;
        if (ZQEntity2DGUIElement* element = Element(index))
            element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }
    // A list's lines, in order.
    std::vector<std::string> Lines(int32_t index) const
    {
        std::vector<std::string> lines;
        auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(Element(index));
        if (list)
            for (const ListItem& item : list->Model().Items())
                lines.push_back(item.text);
        return lines;
    }
    // Plays of the sound loaded from this file of the pack.
    int PlaysOf(const std::string& path)
    {
        ZQFile* file = world.files.OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!file)
            return 0;
        std::string bytes(size_t(file->GetSize()), '\0');
        file->ReadBytes(int32_t(bytes.size()), bytes.data());
        world.files.CloseFile(file);
        return world.sounds.PlaysOf(bytes);
    }

    TestHomeFolders home;
    PackedGuiWorld world;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    KLVGame game;
    ZQSingleton<ZQGame> publishedGame{&game};
    ZQSingleton<KLVLobbyCallback> publishedLobby{&lobby};
    std::unique_ptr<KLVEntityLobbyScene> scene;
};
