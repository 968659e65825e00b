#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "engine/core/ZQGuid.h"
#include "engine/entities/ZQEntityTypeRef.h"

class KLVEntityPaddleBase;
class KLVPlayer;
struct LogoEntry;

// The game's create-player dialog adds the logo chooser (Up, Down, Import,
// Delete) and the paddle chooser (the two arrows).
class KLVEntityCreatePlayerSceneType : public ZQEntityCreatePlayerSceneType {
public:
    explicit KLVEntityCreatePlayerSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ScenePlacement* upButton = nullptr;
    ScenePlacement* downButton = nullptr;
    ScenePlacement* importButton = nullptr;
    ScenePlacement* deleteButton = nullptr;
    ScenePlacement* leftPaddleButton = nullptr;
    ScenePlacement* rightPaddleButton = nullptr;
};

// Besides the texts: the player's logo, one of the offered logos (the
// user's custom ones; in an administrator's edit also the two selectable
// built-ins), and the player's paddle, one of the paddle types, both shown
// as previews. The logo import dialog (id 200) and the deletion question
// (id 201) report back here.
class KLVEntityCreatePlayerScene : public ZQEntityCreatePlayerScene {
public:
    static constexpr int32_t kGameLimit = 14;
    static constexpr int32_t kImportDialogId = 200;
    static constexpr int32_t kDeleteLogoId = 201;

    // A paddle type by its names, and its preview, made on first use.
    struct PaddleEntry {
        ZQEntityTypeRef ref;
        std::unique_ptr<KLVEntityPaddleBase> preview;
    };

    explicit KLVEntityCreatePlayerScene(ZQEntityBaseType* entityType);
    ~KLVEntityCreatePlayerScene() override;

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;
    void ShowPlayerData() override;
    bool ValidateName(std::string& text, std::string* message) override;

    // The offered logos in the game's logo order, each with an image.
    std::vector<const LogoEntry*> OfferedLogos() const;
    int32_t LogoCount() const { return int32_t(OfferedLogos().size()); }
    // The player record as the game's player; null without one.
    KLVPlayer* Player() const;
    PaddleEntry* CurrentPaddle() const;

    KLVEntityCreatePlayerSceneType* GameType() const { return static_cast<KLVEntityCreatePlayerSceneType*>(type); }

    ZQGuid chosenLogo;
    int32_t logoIndex = 0;
    // The opener's own number (the player-select slot).
    int32_t slot = 0;
    std::vector<std::unique_ptr<PaddleEntry>> paddles;
    int32_t paddleIndex = 0;
    // The logo the deletion question asks about.
    ZQGuid logoToDelete;

private:
    // The offered logo at the index becomes the chosen one; nothing changes
    // while none is offered.
    void ChooseLogo();
    // The logo and paddle into the record, before any check.
    void StoreChoices();
    void StepLogo(int32_t step);
    void StepPaddle(int32_t step);
    void AskToDeleteLogo();
    void OpenImportDialog();
    int32_t IndexOfLogo(const ZQGuid& id) const;
};

class KLVEntityCreatePlayerScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
