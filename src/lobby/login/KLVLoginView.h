#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lobby/login/SavedLogin.h"

class ZQLobbyPlayer;

// What the lobby service shows of logging in: message boxes and the two
// login dialogs. The lobby scene implements it; without one, nothing is
// shown and the steps that would ask the player are skipped.
class KLVLoginView {
public:
    static constexpr int32_t kOkButton = 1;
    static constexpr int32_t kYesNoButtons = 6;
    // Dialog ids.
    static constexpr int32_t kNoticeDialog = 0;
    static constexpr int32_t kCreatePlayerDialog = 1;
    static constexpr int32_t kChangePlayerDialog = 2;
    static constexpr int32_t kNameTakenDialog = 23;

    virtual ~KLVLoginView() = default;
    // A box with the buttons mask; timeoutMs 0 stays until answered.
    virtual void ShowMessageBox(const std::string& text, int32_t dialogId, int32_t buttons, int32_t timeoutMs) = 0;
    // The create-player dialog with a new empty player (it takes it); false
    // when the dialog cannot be made.
    virtual bool ShowCreatePlayer(std::unique_ptr<ZQLobbyPlayer> player) = 0;
    // The change-player dialog listing the logins; false when it cannot be made.
    virtual bool ShowChangePlayer(const std::vector<SavedLogin>& logins) = 0;
};
