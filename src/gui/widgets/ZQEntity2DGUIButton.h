#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/ZQEntity2DGUIElement.h"

struct ZQSoundEntry;

// A clickable element drawn from up to four GUI elements (main, down,
// highlight, disabled) with sounds for entering, holding and clicking. The
// parts belong to the type and are shared by every button of the type.
class ZQEntity2DGUIButtonType : public ZQEntity2DGUIElementType {
public:
    enum Part { Main, Down, Highlight, Disabled, PartCount };
    enum Sound { ContentSound, ClickSound, DownSound, SoundCount };

    explicit ZQEntity2DGUIButtonType(ZQDefinitionText* definition);
    ~ZQEntity2DGUIButtonType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // Creates the missing parts (only from GUI types) and opens the sounds.
    // A forced reload reloads the parts' images in place: the parts stay,
    // since buttons (and the click that caused a display change) use them.
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    bool IsA(uint32_t code) const override;

    ZQEntity2DGUIElement* GetPart(Part part) const { return parts[part].get(); }
    ZQSoundEntry* GetSound(Sound sound) const { return sounds[sound]; }

    std::array<ZQEntityTypeRef, PartCount> partRefs;
    std::array<std::string, SoundCount> soundNames;
    uint8_t highlightAsFrame = 1;

private:
    std::array<std::unique_ptr<ZQEntity2DGUIElement>, PartCount> parts;
    std::array<ZQSoundEntry*, SoundCount> sounds{};
};

class ZQEntity2DGUIButton : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUIButton(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType) {}

    bool SetUIntProperty(int32_t id, uint32_t value) override;
    bool GetUIntProperty(int32_t id, uint32_t* out) const override;
    bool Think(float elapsedMs) override;
    bool Draw() override;
    void SetPosition(const ZQPoint& point) override;
    // Strictly inside the hit rectangle and enabled; plays the click sound.
    bool OnClick(const ZQPoint& point) override;
    bool HitTest(const ZQPoint& point) override;
    void Invalidate() override;
    // Held down by the pointer, or latched.
    virtual bool IsDown() const;

    ZQEntity2DGUIButtonType* ButtonType() const { return static_cast<ZQEntity2DGUIButtonType*>(type); }

    ZQRect hitRect;
    uint8_t hovered = 0;
    uint8_t highlightDirty = 0;
    uint8_t latched = 0;
    uint8_t enterSoundPlayed = 0;
    uint8_t downSoundPlayed = 0;

private:
    ZQEntity2DGUIElement* Part(ZQEntity2DGUIButtonType::Part part) const;
    bool InsideHitRect(const ZQPoint& point) const;
    void DrawPart(ZQEntity2DGUIElement* part);
    void InvalidatePart(ZQEntity2DGUIElement* part);
};

class ZQEntity2DGUIButtonPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Up to eight buttons, one shown per state; a click taken by the shown
// button steps to the next state.
class ZQEntity2DGUIToggleButtonType : public ZQEntity2DGUIElementType {
public:
    static constexpr int32_t kMaxStates = 8;

    explicit ZQEntity2DGUIToggleButtonType(ZQDefinitionText* definition);

    // Null (logged) when a state's button cannot be created.
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    int32_t numStates = 0;
    std::array<ZQEntityTypeRef, kMaxStates> buttonRefs;
};

class ZQEntity2DGUIToggleButton : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUIToggleButton(ZQEntityBaseType* entityType);

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetUIntProperty(int32_t id, uint32_t* out) const override;
    bool Think(float elapsedMs) override;
    bool Draw() override;
    void SetDisabled(bool disable) override;
    bool OnClick(const ZQPoint& point) override;
    void Invalidate() override;

    // Every state has its button.
    bool HasAllStates() const;
    int32_t StateCount() const;
    ZQEntity2DGUIButton* CurrentButton() const;

    ZQEntity2DGUIToggleButtonType* ToggleType() const { return static_cast<ZQEntity2DGUIToggleButtonType*>(type); }

    std::array<std::unique_ptr<ZQEntity2DGUIButton>, ZQEntity2DGUIToggleButtonType::kMaxStates> buttons;
    int32_t state = 0;
};

class ZQEntity2DGUIToggleButtonPrototype : public ZQEntityTypePrototype {
public:
    // Refused (logged) without states.
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
