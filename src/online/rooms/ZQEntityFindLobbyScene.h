#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/entities/ZQFourCC.h"
#include "online/dialogs/ZQOnlineDialogScene.h"

// The find and the create game-room dialogs answer the same code.
inline constexpr uint32_t ZQKindFindLobby = ZQFourCC("LBCL");

class ZQEntityFindLobbySceneType : public ZQEntity2DSceneType {
public:
    explicit ZQEntityFindLobbySceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* addressText = nullptr;
    ScenePlacement* addressBox = nullptr;
    ScenePlacement* portText = nullptr;
    ScenePlacement* portBox = nullptr;
    ScenePlacement* okButton = nullptr;
    ScenePlacement* cancelButton = nullptr;
};

// Asks for the address and port of one game room and sends it the find
// query; the answer shows up in the open game-room list, which reports it
// (or its absence after 10 s). Results: 1 the query went out, 2 cancelled.
// An address that does not resolve, or a port outside 1 to 65535, is
// refused with a notice and the dialog stays open for a correction.
class ZQEntityFindLobbyScene : public ZQOnlineDialogScene {
public:
    enum Focus : int32_t { kFocusAddress = 1, kFocusPort = 2 };
    enum Result : int32_t { kSent = 1, kCancelled = 2 };
    static constexpr uint32_t kMaxAddress = 255;
    static constexpr uint32_t kMaxPort = 5;

    explicit ZQEntityFindLobbyScene(ZQEntityBaseType* entityType);

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;

    // Keeps both and shows them.
    void SetAddress(const std::string& newAddress, const std::string& newPort);

    ZQEntityFindLobbySceneType* FindType() const { return static_cast<ZQEntityFindLobbySceneType*>(type); }

    int32_t focus = kFocusAddress;
    std::string address = "192.168.1.1";
    std::string port = "25121";

protected:
    void Cancel() override { CloseWith(kCancelled); }

private:
    void SendQuery();
    int32_t editFocus = 0;
};

class ZQEntityFindLobbyScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
