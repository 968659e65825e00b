#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/entities/ZQFourCC.h"
#include "gui/scenes/ZQEntity2DScene.h"

class ZQLobbyCallback;
class ZQLobbyPlayer;

inline constexpr uint32_t KLVKindAdminScene = ZQFourCC("KLVA");

// The administrator's box: the instructions, the undelete name field, the
// buttons that act on the selected player and its two permission boxes.
class KLVEntityAdminSceneType : public ZQEntity2DSceneType {
public:
    explicit KLVEntityAdminSceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* instruction = nullptr;
    ScenePlacement* undeleteName = nullptr;
    ScenePlacement* undeleteButton = nullptr;
    ScenePlacement* editButton = nullptr;
    ScenePlacement* deleteButton = nullptr;
    ScenePlacement* kickButton = nullptr;
    ScenePlacement* editCheck = nullptr;
    ScenePlacement* newsCheck = nullptr;
    ScenePlacement* closeButton = nullptr;
};

// Sends nothing itself: the opener sets the player, calls ShowPlayer and
// shows the box under kDialogId; on close it reads the result, the name and
// the two permission flags, and acts (messages from a client, direct
// changes on the hosting program).
class KLVEntityAdminScene : public ZQEntity2DScene {
public:
    static constexpr int32_t kDialogId = 27;
    enum Result : int32_t { kClosed = 0, kEdit = 1, kDelete = 2, kKick = 3, kUndelete = 4 };
    static constexpr uint32_t kMaxName = 16;
    static constexpr uint16_t kFlagBits = 0x08 | 0x10;

    explicit KLVEntityAdminScene(ZQEntityBaseType* entityType);

    // Whether this program may use the box: it hosts the room, or the
    // host's record of the local player has the administrator bit as last
    // received (a member's program never sets that bit itself).
    static bool HasGrant(const ZQLobbyCallback& lobby);

    // The instructions, the name field and the two boxes for the player
    // (or for none); Undelete is offered only to the hosting program.
    void ShowPlayer();
    bool Think(float elapsedMs) override;
    int32_t OnKeyDown(int32_t key) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    // The permission word with bits 0x08 and 0x10 taken from the boxes.
    uint16_t PermissionsFrom(uint16_t permissions) const;

    KLVEntityAdminSceneType* AdminType() const { return static_cast<KLVEntityAdminSceneType*>(type); }

    // The selected player's name, or the name typed for Undelete (upper
    // case once Undelete accepted it).
    std::string name;
    // Set by the opener; not owned.
    ZQLobbyPlayer* player = nullptr;
    uint8_t mayEdit = 1;
    uint8_t mayPostNews = 1;
    // A member has no restore request to send, and a change of its own copy
    // would only hide the record's real state: only the host undeletes.
    // Taken from the published lobby at construction; the opener may set it
    // before ShowPlayer.
    uint8_t hostsRoom = 0;

private:
    void ReadFlags();
    void CloseWith(int32_t result);
    void Undelete();
};

class KLVEntityAdminScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
