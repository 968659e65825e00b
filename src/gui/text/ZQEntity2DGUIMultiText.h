/*
 * Declares the CR LF text block: the type holds what the definition gives and the fonts, the
 * instance its own text, justification and the lines cut from it.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/ZQEntity2DGUIElement.h"

class ZQEntity2DGUIFont;

// A block of lines split at CR LF, with an optional title line in a font of
// its own.
class ZQEntity2DGUIMultiTextType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntity2DGUIMultiTextType(ZQDefinitionText* definition);
    // Defined in the source file, where the font class is complete; the unique_ptr members cannot
    // be destroyed without that.
    ~ZQEntity2DGUIMultiTextType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    ZQEntityTypeRef titleFontRef;
    // Null until LoadResources makes it and again after FreeResources.
    std::unique_ptr<ZQEntity2DGUIFont> titleFont;
    ZQEntityTypeRef mainFontRef;
    std::unique_ptr<ZQEntity2DGUIFont> mainFont;
    std::string defaultText;
    int32_t wrapWidth = -1; // kept; the block does not wrap
    int32_t defaultJustify = ZQJustify_Centre;
};

class ZQEntity2DGUIMultiText : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUIMultiText(ZQEntityBaseType* entityType);

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetStringProperty(int32_t id, const std::string& value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetStringProperty(int32_t id, std::string* out) const override;
    bool Draw() override;
    ZQEntity2DGUIFont* GetFont() const override;

    // The cast is unchecked: an instance must be built from this type or from null.
    ZQEntity2DGUIMultiTextType* MultiType() const { return static_cast<ZQEntity2DGUIMultiTextType*>(type); }

    std::string text;
    int32_t justify = ZQJustify_Centre;
    // The pieces of text without their CR LF, rebuilt by Split.
    std::vector<std::string> lines;
    // The widest line in the main font, trailing spaces left out.
    int32_t textWidth = 0;
    int32_t textHeight = 0;

private:
    void Split();
};

class ZQEntity2DGUIMultiTextPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
