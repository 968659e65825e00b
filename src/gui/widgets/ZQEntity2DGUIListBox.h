#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ZQColour.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQListBoxModel.h"
#include "gui/widgets/ZQWidgetProperty.h"

// A scrolling column of text lines with one selected line, an outlined
// frame and a scroll bar of two arrows, a hatched track and a bevelled
// thumb. Scenes fill and read it through numbered properties.
class ZQEntity2DGUIListBoxType : public ZQEntity2DGUIElementType {
public:
    static constexpr int32_t kMaxListHeight = 64;
    static constexpr int32_t kMaxListWidth = 512;
    static constexpr int32_t kMaxLineHeight = 256;

    explicit ZQEntity2DGUIListBoxType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ZQEntityTypeRef textRef;
    int32_t listHeight = 0;
    int32_t listWidth = 0;
    int32_t lineHeight = 0;
    uint8_t wrap = 0;
    uint8_t outline = 1;
    ZQColour boxColour = ZQColour::FromRGBA(255, 255, 255);
    ZQColour boxLightColour = ZQColour::FromRGBA(255, 255, 255);
    ZQColour boxShadowColour = ZQColour::FromRGBA(255, 255, 255);
    ZQColour highlightColour = ZQColour::FromRGBA(255, 255, 255);
    ZQColour backgroundColour{0, 0, 0, 0};
    ZQEntityTypeRef upArrowRef;
    ZQEntityTypeRef downArrowRef;
};

class ZQEntity2DGUIListBox : public ZQEntity2DGUIElement, public ZQEntity2DGUIDataProperties {
public:
    explicit ZQEntity2DGUIListBox(ZQEntityBaseType* entityType);

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetStringProperty(int32_t id, const std::string& value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetStringProperty(int32_t id, std::string* out) const override;
    bool SetDataProperty(int32_t id, intptr_t value) override;
    bool GetDataProperty(int32_t id, intptr_t* inOut) const override;
    bool Think(float elapsedMs) override;
    // Drawn whatever its visibility: its owners draw it only when visible.
    bool Draw() override;
    bool OnClick(const ZQPoint& point) override;
    void Invalidate() override;

    ZQEntity2DGUIListBoxType* ListType() const { return static_cast<ZQEntity2DGUIListBoxType*>(type); }
    const ZQListBoxModel& Model() const { return model; }
    ZQListGeometry Geometry() const;

    std::vector<std::unique_ptr<ZQEntity2DGUIElement>> lines;
    std::unique_ptr<ZQEntity2DGUIElement> upArrow;
    std::unique_ptr<ZQEntity2DGUIElement> downArrow;
    ZQRect thumbRect;
    std::string textFile;
    std::string wrapPrefix;
    uint8_t clipLines = 0;

private:
    void AddText(const std::string& text);
    // The line font when the list wraps, else null.
    const ZQEntity2DGUIFont* WrapFont() const;
    // The text's lines (CR ends one, LF is dropped), each wrapped to the
    // width of the lines' area in pixels.
    std::vector<std::string> WrapToLines(const ZQEntity2DGUIFont& font, const std::string& text) const;
    void LoadTextFile(const std::string& name);
    void ClearItems();
    void LayOutLines(const ZQListGeometry& g, float elapsedMs);
    bool LineKey(int32_t id);

    ZQListBoxModel model;
};

class ZQEntity2DGUIListBoxPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
