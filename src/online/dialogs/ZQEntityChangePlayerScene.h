#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "engine/entities/ZQFourCC.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "lobby/login/SavedLogin.h"

inline constexpr uint32_t ZQKindChangePlayer = ZQFourCC("LBSP");

// The login dialog's list, name and password fields with the boxes that
// give them focus, the remember box and the buttons.
class ZQEntityChangePlayerSceneType : public ZQEntity2DSceneType {
public:
    explicit ZQEntityChangePlayerSceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* playerList = nullptr;
    ScenePlacement* nameText = nullptr;
    ScenePlacement* nameBox = nullptr;
    ScenePlacement* passwordText = nullptr;
    ScenePlacement* passwordBox = nullptr;
    ScenePlacement* saveCheck = nullptr;
    ScenePlacement* okButton = nullptr;
    ScenePlacement* logoutButton = nullptr;
    ScenePlacement* createButton = nullptr;
    ScenePlacement* cancelButton = nullptr;
    ScenePlacement* editButton = nullptr;
    ScenePlacement* deleteButton = nullptr;
};

// Who logs in: one of the listed logins (remembered ones and local
// profiles), or a name and password typed in. The opener fills the list
// with AddPlayer, shows the box under kDialogId and acts on the result;
// after kLogIn it reads the chosen name, password, GUID, new-player flag and
// remember flag. Passwords live only in the entries and the two fields and
// are wiped when the dialog goes.
class ZQEntityChangePlayerScene : public ZQEntity2DScene {
public:
    static constexpr int32_t kDialogId = 2;
    enum Focus : int32_t { kFocusList = 1, kFocusName = 2, kFocusPassword = 3 };
    enum Result : int32_t {
        kCancelled = -1, kCreate = 1, kEdit = 2, kLogIn = 3, kDelete = 4, kLogOut = 5,
    };
    static constexpr uint32_t kMaxText = 32;

    explicit ZQEntityChangePlayerScene(ZQEntityBaseType* entityType);
    ~ZQEntityChangePlayerScene() override;

    void AddPlayer(const SavedLogin& entry);
    void ClearPlayers();
    // Refills the list from the entries, each row's data its entry's index.
    virtual void ShowPlayerList();
    // Log Out, Edit and Delete need a logged-in player; the constructor
    // asks the published lobby.
    void EnableAccountButtons(bool loggedIn);
    uint8_t accountButtons = 0;

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;

    // The list's selected row as an entry index; -1 for none.
    int32_t SelectedEntry() const;
    ZQEntityChangePlayerSceneType* ChangeType() const { return static_cast<ZQEntityChangePlayerSceneType*>(type); }

    std::vector<SavedLogin> entries;
    int32_t focus = kFocusList;
    // What logs in once the dialog closed with kLogIn.
    std::string typedName, typedPassword;
    ZQGuid chosenGuid;
    uint8_t chosenNewPlayer = 0;
    uint8_t remember = 1;

protected:
    // The list cleared and filled, each name after the indent; false
    // without a list.
    bool FillPlayerList(const std::string& indent);
    // Showing an element enables it: after a page change the account
    // buttons get their state again.
    void ApplyAccountButtons();
    void CloseWith(int32_t result);
    void Accept();
    // The list's up or down by the wheel's sign.
    void WheelList(int32_t delta);
    // Forgets every password the dialog holds.
    void WipeSecrets();

private:
    void ShowFocus();
    int32_t shownFocus = 0;
};
