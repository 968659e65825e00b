#pragma once
// The create-player and import-logo dialogs over the built content pack:
// a packed GUI world with test home folders, the settings manager that
// places the user's files there, and a game object whose logos are the
// pack's. Header-only, like the packed world it builds on.
#include <cmath>
#include <memory>
#include <string>

#include "app/KLVGame.h"
#include "app/scenes/select/KLVEntityCreatePlayerScene.h"
#include "app/scenes/select/KLVEntityImportLogoScene.h"
#include "engine/core/ZQSingleton.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/render/ZQRawImage.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "support/PackedGuiWorld.h"
#include "support/TestHomeFolders.h"

// What the opener of a dialog learnt when it closed.
struct DialogOutcome {
    int32_t id = -1;
    int32_t result = -1;
    int32_t closes = 0;
    // Set: the opener keeps the dialog open.
    bool refuse = false;
};

class PlayerDialogWorld {
public:
    PlayerDialogWorld()
    {
        ZQSettingsManager::SetSingleton(&settings);
        game.screen = &world.screen;
        game.LoadLogos();
        host = world.HostScene();
    }
    ~PlayerDialogWorld()
    {
        host.reset();
        game.Logos().Clear();
        ZQSettingsManager::SetSingleton(nullptr);
    }

    // A dialog of the pack, centred, and its inner scene as T; both null
    // when either is missing.
    template <class T>
    T* Open(const std::string& dialogType, int32_t id)
    {
        auto dialog = world.Create<ZQEntityDialogScene>("ZQDialogScene", dialogType, ZQKindDialogScene);
        if (!dialog)
            return nullptr;
        ZQRect rect;
        dialog->GetRect(&rect);
        dialog->SetPosition({(640 - (rect.right - rect.left)) / 2, (480 - (rect.bottom - rect.top)) / 2});
        T* inner = dynamic_cast<T*>(dialog->GetScene());
        if (!inner)
            return nullptr;
        box = dialog.get();
        host->ShowDialog(id, std::move(dialog), Record, nullptr, true);
        return inner;
    }

    // The close callback of the opener: records and lets the dialog close
    // (unless told to refuse).
    static bool Record(ZQEntity2DScene*, ZQEntityDialogBox* dialog)
    {
        Outcome().id = dialog->GetDialogId();
        Outcome().result = dialog->GetResult();
        ++Outcome().closes;
        return !Outcome().refuse;
    }
    static DialogOutcome& Outcome()
    {
        static DialogOutcome outcome;
        return outcome;
    }

    void Step(float ms = 16.0f) { world.Step(*host, ms); }
    void Save(const std::string& test, const std::string& name) { world.Save(test, name); }
    void Key(int32_t key) { world.Key(*host, key); }
    void Type(const std::string& text)
    {
        for (char c : text)
            Key(int32_t(c));
    }
    void Click(const ScenePlacement* placement)
    {
        ZQRect rect;
        placement->element->GetRect(&rect);
        world.Click(*host, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }

    // The newest message box over the host, or null.
    ZQEntityMessageBox* Notice() const { return dynamic_cast<ZQEntityMessageBox*>(host->GetTopDialog()); }
    std::string NoticeText() const { return Notice() ? Notice()->text : std::string{}; }
    bool IsOpen(const ZQEntityDialogBox* dialog) const { return host->IsDialogOpen(dialog); }

    // A 24-bit image whose pixels show a diagonal gradient of the colour.
    static ZQRawImage Picture(int32_t w, int32_t h, ZQColour colour)
    {
        ZQRawImage image;
        image.Create(w, h, 24);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const float t = 0.35f + 0.65f * float(x + y) / float(w + h);
                uint8_t* p = image.Row(y) + size_t(x) * 3;
                p[0] = uint8_t(std::lround(colour.blue * t));
                p[1] = uint8_t(std::lround(colour.green * t));
                p[2] = uint8_t(std::lround(colour.red * t));
            }
        return image;
    }

    TestHomeFolders home;
    PackedGuiWorld world;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    KLVGame game;
    ZQSingleton<ZQGame> publishedGame{&game};
    std::unique_ptr<ZQEntity2DScene> host;
    ZQEntityDialogBox* box = nullptr;
};
