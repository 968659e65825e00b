#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/entities/ZQFourCC.h"
#include "gui/scenes/ZQEntity2DScene.h"

class ZQLobbyPlayer;

inline constexpr uint32_t ZQKindCreatePlayer = ZQFourCC("LBCP");

// The text fields of the dialog that creates or edits a player, the boxes
// that give them focus, and OK and Cancel.
class ZQEntityCreatePlayerSceneType : public ZQEntity2DSceneType {
public:
    explicit ZQEntityCreatePlayerSceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* playerName = nullptr;
    ScenePlacement* password = nullptr;
    ScenePlacement* confirm = nullptr;
    ScenePlacement* playerNotes = nullptr;
    ScenePlacement* nameBox = nullptr;
    ScenePlacement* passwordBox = nullptr;
    ScenePlacement* confirmBox = nullptr;
    ScenePlacement* notesBox = nullptr;
    ScenePlacement* okButton = nullptr;
    ScenePlacement* cancelButton = nullptr;
};

// Name, password (typed twice) and notes of a player record, shown inside a
// dialog scene. The opener hands it the record and the mode and reads the
// result: 1 a new player accepted, 2 a new player cancelled, 3 an edit
// accepted, 4 an edit cancelled. On acceptance the record holds the values.
// Refusals are notices on the opener's scene; the dialog stays open.
class ZQEntityCreatePlayerScene : public ZQEntity2DScene {
public:
    enum Focus : int32_t { kFocusName = 1, kFocusPassword, kFocusConfirm, kFocusNotes };
    enum Result : int32_t { kCreated = 1, kCreateCancelled, kEdited, kEditCancelled };
    static constexpr int32_t kEngineLimit = 26;
    static constexpr uint32_t kMaxNotes = 80;

    explicit ZQEntityCreatePlayerScene(ZQEntityBaseType* entityType);

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    // The dialog's close box cancels, as Cancel does: the opener must learn
    // that a new record is not wanted.
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;
    // Fills the fields from the record (empty without one).
    virtual void ShowPlayerData();
    // The check a new player's name passes (upper-casing it may be part of
    // it); false with the reason in message.
    virtual bool ValidateName(std::string& name, std::string* message);

    // Name and password keys: digits, ASCII letters, space, '_' and '.',
    // control codes and the special keys; no other character.
    static bool IsNameKey(int32_t key);

    ZQEntityCreatePlayerSceneType* CreateType() const { return static_cast<ZQEntityCreatePlayerSceneType*>(type); }

    uint8_t editing = 0;
    uint8_t adminEdit = 0;
    int32_t focus = kFocusName;
    std::string name, password, confirmation, notes;
    int32_t nameLimit = kEngineLimit;
    int32_t passwordLimit = kEngineLimit;
    // Owned by the opener, which may delete it once the dialog closed; the
    // scene forgets it then.
    ZQLobbyPlayer* player = nullptr;
    // Set once the dialog closed itself.
    uint8_t closed = 0;

protected:
    // The checks, then the record's new values and the close; false when
    // the dialog stays open.
    bool Accept();
    void Cancel();
    // Closes the host dialog with the result.
    void CloseWith(int32_t result);
    // The scene the dialog is shown on; notices and further dialogs go there.
    ZQEntity2DScene* Owner();
    // A modal notice (OK) on the owner scene. Once the dialog has closed it
    // names no callback scene, since this one is about to go.
    void Notice(const std::string& text);
    void ShowTexts();

private:
    void ReadTexts();
    void EditFocused(int32_t key);
    std::string shownTitle;
    int32_t editFocus = 0;
};
