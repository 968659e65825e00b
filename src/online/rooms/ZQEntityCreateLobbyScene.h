#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "online/dialogs/ZQOnlineDialogScene.h"
#include "online/rooms/ZQEntityFindLobbyScene.h"

class ZQLobby;

class ZQEntityCreateLobbySceneType : public ZQEntity2DSceneType {
public:
    explicit ZQEntityCreateLobbySceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // The find dialog's code: the opener tells the two apart by class.
    bool IsA(uint32_t code) const override;

    ScenePlacement* lobbyName = nullptr;
    ScenePlacement* location = nullptr;
    ScenePlacement* lobbyNotes = nullptr;
    ScenePlacement* nameBox = nullptr;
    ScenePlacement* locationBox = nullptr;
    ScenePlacement* notesBox = nullptr;
    ScenePlacement* masterCheck = nullptr;
    ScenePlacement* okButton = nullptr;
    ScenePlacement* cancelButton = nullptr;
};

// Edits the name, location, notes and public flag of a game room this
// installation hosts: a new one or an existing one. The opener owns the
// room record and acts on the result: 1 a new room accepted, 2 a new room
// cancelled, 3 an edit accepted, 4 an edit cancelled. Room names are stored
// upper-cased. Enter stores the texts trimmed and keeps an edited room's
// name; OK stores them as typed, the name included.
class ZQEntityCreateLobbyScene : public ZQOnlineDialogScene {
public:
    enum Focus : int32_t { kFocusName = 1, kFocusLocation = 2, kFocusNotes = 3 };
    enum Result : int32_t { kCreated = 1, kCreateCancelled = 2, kEdited = 3, kEditCancelled = 4 };
    static constexpr uint32_t kMaxName = 26;
    static constexpr uint32_t kMaxLocation = 26;
    static constexpr uint32_t kMaxNotes = 80;

    explicit ZQEntityCreateLobbyScene(ZQEntityBaseType* entityType);
    ~ZQEntityCreateLobbyScene() override;

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;
    // Fills the fields from the room (empty without one).
    virtual void ShowLobbyData();

    ZQEntityCreateLobbySceneType* CreateType() const { return static_cast<ZQEntityCreateLobbySceneType*>(type); }

    uint8_t editing = 0;
    int32_t focus = kFocusName;
    std::string name, location, notes;
    uint8_t isPublic = 0;
    // Owned by the opener; forgotten once the dialog closed.
    ZQLobby* room = nullptr;
    // A new room the opener may hand over with the dialog, so that it goes
    // with the dialog unless the opener takes it back when it closes.
    std::unique_ptr<ZQLobby> newRoom;

protected:
    void Cancel() override;

private:
    // The checks, then the room's new values and the close. Enter trims the
    // texts and keeps an edited room's name; OK does neither.
    void Accept(bool byEnter);
    void Close(int32_t result);
    void EditFocused(int32_t key);
    std::string shownTitle;
    int32_t editFocus = 0;
};

class ZQEntityCreateLobbyScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
