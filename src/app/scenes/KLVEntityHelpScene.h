#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/entities/ZQFourCC.h"
#include "gui/scenes/ZQEntity2DScene.h"

inline constexpr uint32_t KLVKindHelpScene = ZQFourCC("KVNH");

// The inside of the online help box: "HelpTxt" (a list box that shows one
// help file), "Prev", "Close" and "Next".
class KLVEntityHelpSceneType : public ZQEntity2DSceneType {
public:
    explicit KLVEntityHelpSceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* helpText = nullptr;
    ScenePlacement* prev = nullptr;
    ScenePlacement* close = nullptr;
    ScenePlacement* next = nullptr;
};

// Pages through the help files of the online mode, one at a time, round
// and round. Close and Escape close the box with 1.
class KLVEntityHelpScene : public ZQEntity2DScene {
public:
    static constexpr const char* kFolder = "resources\\help\\online\\";
    static constexpr int32_t kClosed = 1;

    // Lists the help files once; the first one shows.
    explicit KLVEntityHelpScene(ZQEntityBaseType* entityType);

    int32_t OnKeyDown(int32_t key) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;

    KLVEntityHelpSceneType* HelpType() const { return static_cast<KLVEntityHelpSceneType*>(type); }
    // The page showing, empty without pages.
    std::string CurrentPage() const { return current < pages.size() ? pages[current] : std::string(); }

    // The help files found, in the file system's order, each once.
    std::vector<std::string> pages;
    // Index into pages; pages.size() while there is none.
    size_t current = 0;

private:
    void ShowPage();
    // One page on (step 1) or back (step -1), wrapping at the ends; nothing
    // without pages.
    void Turn(int32_t step);
    void CloseHost();
};

class KLVEntityHelpScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
