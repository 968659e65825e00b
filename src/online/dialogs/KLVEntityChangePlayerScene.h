#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "online/dialogs/ZQEntityChangePlayerScene.h"

class KLVLobbyCallback;

// The game's login dialog adds a login and an edit tab, the titles and help
// texts of each, a frame behind the list and the current player's name.
class KLVEntityChangePlayerSceneType : public ZQEntityChangePlayerSceneType {
public:
    explicit KLVEntityChangePlayerSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ScenePlacement* loginTab = nullptr;
    ScenePlacement* editTab = nullptr;
    ScenePlacement* listFrame = nullptr;
    ScenePlacement* loginHelp = nullptr;
    ScenePlacement* title1 = nullptr;
    ScenePlacement* title2 = nullptr;
    ScenePlacement* editTitle = nullptr;
    ScenePlacement* editHelp = nullptr;
    ScenePlacement* localPlayerText = nullptr;
};

// Besides the engine's dialog: the tabs, each listed login's logo beside
// its row, and the login itself once the dialog closed with kLogIn.
class KLVEntityChangePlayerScene : public ZQEntityChangePlayerScene {
public:
    enum Tab : int32_t { kLoginTab = 0, kEditTab = 1 };
    static constexpr int32_t kLogoRows = 3;
    static constexpr int32_t kLogoSize = 20;
    // From the dialog's corner.
    static constexpr int32_t kLogoX = 41, kLogoY = 100, kRowPitch = 24;
    static constexpr const char* kRowIndent = "    ";

    // One logo beside a visible row.
    struct LogoSpot {
        ZQGuid logo;
        ZQPoint at;
    };

    explicit KLVEntityChangePlayerScene(ZQEntityBaseType* entityType);

    void SelectTab(int32_t tab);
    void ShowPlayerList() override;
    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;

    // The logos of the rows from the list's first visible one, at most three.
    std::vector<LogoSpot> VisibleLogos() const;
    // The logo of an entry's player: the room's record by id, else by
    // GUID, else the profile of that GUID; the default logo otherwise.
    ZQGuid LogoOf(const SavedLogin& entry) const;

    // What the opener does once the dialog closed with kLogIn: the online
    // local player logs out, a profile's entry gets a new local record made
    // from the profile, and the lobby logs in with the chosen name,
    // password and flags. Remembering goes through the lobby's own saved
    // logins. The dialog forgets the password afterwards. False without a
    // room.
    bool LogIn(KLVLobbyCallback& lobby);

    KLVEntityChangePlayerSceneType* GameType() const { return static_cast<KLVEntityChangePlayerSceneType*>(type); }

    int32_t tab = kLoginTab;
};

class KLVEntityChangePlayerScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
