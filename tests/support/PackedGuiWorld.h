#pragma once
// A GUI test world with the built content pack mounted behind the test's own
// folder and every definition of the pack loaded, as the game has them.
// Header-only: the pack's folder is the test target's KV_DATA_DIR.
#include <memory>
#include <string>

#include "app/KLVGame.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "support/GuiTestWorld.h"
#include "support/TestFrames.h"

// The file system the archive is read through; a base, so that it outlives
// the world's own file system, which holds the archive.
struct PackFiles {
    ZQFileSystem packFiles;
};

class PackedGuiWorld : private PackFiles, public GuiTestWorld {
public:
    PackedGuiWorld()
    {
        packFiles.Mount(std::make_unique<ZQPosixFileManager>(), std::string(KV_DATA_DIR) + "/");
        files.Mount(std::make_unique<ZQArchiveManager>(&packFiles, "kolvane.zqa"), "");
        definitions = entities.LoadAllDefinitions();
        // A backdrop for the scenes the dialogs open over.
        Define("class sprite\ntype testbackdrop\nimage \"resources\\images\\backgrounds\\steelhall.bmp\"\n");
        Define("class 2DScene\ntype dialoghost\nCursorEnt animsprite,cursor\nNumGUIElements 1\n"
               "GUIElement1Ent sprite,testbackdrop\nGUIElement1Pos 0,0\n");
    }

    std::unique_ptr<ZQEntity2DScene> HostScene() { return Create<ZQEntity2DScene>("2DScene", "dialoghost", ZQKindScene); }

    // One frame of the scene: think, then a full redraw.
    void Step(ZQEntity2DScene& scene, float elapsedMs = 16.0f)
    {
        scene.Think(elapsedMs);
        BeginFrame();
        scene.Draw();
    }

    void MoveMouse(ZQEntity2DScene& scene, ZQPoint to)
    {
        MousePosition = to;
        Step(scene);
    }

    // A left click: press and release where the mouse is, each in its frame.
    void Click(ZQEntity2DScene& scene, ZQPoint at)
    {
        MoveMouse(scene, at);
        LeftButtonHeld = 1;
        scene.OnMouseDown(at, 1);
        Step(scene);
        LeftButtonHeld = 0;
        scene.OnMouseUp(at, 1);
        Step(scene);
    }

    void Key(ZQEntity2DScene& scene, int32_t key)
    {
        scene.OnKeyDown(key);
        scene.OnKeyUp(key);
        Step(scene);
    }

    void Save(const std::string& test, const std::string& name) { SaveTestFrame(test, name, screen); }

    int32_t definitions = 0;
};
