#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/ZQEntity2DGUIElement.h"

class ZQEntity2DGUIFont;

// A text label drawn with a bitmap font, optionally wrapped into lines, and
// an edit field when a scene switches editing on: a blinking caret, a
// maximum length, password masking, digit-only and dotted-address filters,
// and a window with ellipses for texts longer than the field.
class ZQEntity2DGUITextType : public ZQEntity2DGUIElementType {
public:
    // A window narrower than its two ellipses cannot show any text.
    static constexpr int32_t kMinWindowSize = 8;
    // The longest text a definition's "MaxLength" may allow.
    static constexpr int32_t kMostMaxLength = 65535;

    explicit ZQEntity2DGUITextType(ZQDefinitionText* definition);
    ~ZQEntity2DGUITextType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // Creates the font when missing; a forced reload reloads the font's
    // images in place instead of deleting a font that texts are drawing with.
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    bool IsA(uint32_t code) const override;

    // Null (logged) for a "WindowSize" from 1 to 7.
    static std::unique_ptr<ZQEntity2DGUITextType> Create(ZQDefinitionText& definition);

    ZQEntityTypeRef fontRef;
    std::unique_ptr<ZQEntity2DGUIFont> font;
    std::string defaultText;
    int32_t clickWidth = -1;
    int32_t wrapWidth = -1;
    int32_t defaultJustify = ZQJustify_Left;
    int32_t windowSize = 0;
    uint8_t password = 0;
    uint8_t numbersOnly = 0;
    uint8_t ipAddress = 0;
    // "MaxLength": the longest text a field of this type accepts, until a
    // scene sets its own limit.
    uint32_t maxLength = 256;
};

class ZQEntity2DGUIText : public ZQEntity2DGUIElement {
public:
    static constexpr float kBlinkCycleMs = 400.0f;

    explicit ZQEntity2DGUIText(ZQEntityBaseType* entityType);

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetStringProperty(int32_t id, const std::string& value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetStringProperty(int32_t id, std::string* out) const override;
    bool Think(float elapsedMs) override;
    bool Draw() override;
    bool OnClick(const ZQPoint& point) override;
    void Invalidate() override;
    ZQEntity2DGUIFont* GetFont() const override;
    // Editing keys (engine key codes); true when the key changed something.
    bool HandleKey(int32_t key) override;

    ZQEntity2DGUITextType* TextType() const { return static_cast<ZQEntity2DGUITextType*>(type); }

    std::string text;
    std::vector<std::string> lines;
    int32_t editing = 0;
    float caretBlink = 0.0f;
    int32_t justify = ZQJustify_Left;
    uint8_t relayout = 1;
    uint32_t caret = 0;
    uint32_t maxLength = 256;
    int32_t textWidth = 0;
    int32_t windowSize = 0;

protected:
    // Replaces the text (with the invalidation around it) and keeps the
    // caret inside it.
    void ReplaceText(const std::string& value);

private:
    bool IsWrapped() const;
    bool FilterAllows(char c) const;
    size_t CaretLine() const;
    size_t LineStart(size_t line) const;
    void MoveCaretVertically(bool up);
    void ClampCaret();
    // A text with a click width is drawn within it: the part of shown that
    // fits, with the caret (its index updated) in view.
    std::string FitToField(const ZQEntity2DGUIFont& font, const std::string& shown, uint32_t* caretIndex) const;
    void DrawCaret(ZQEntity2DGUIFont& font, const std::string& shown, uint32_t index, int32_t atX, int32_t atY,
                   const ZQColour* tint);
};

class ZQEntity2DGUITextPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// A text that shows the frame rate while the overlay is on. Its default
// text is the printf format of the figure.
class ZQEntity2DGUIFPSTextType : public ZQEntity2DGUITextType {
public:
    using ZQEntity2DGUITextType::ZQEntity2DGUITextType;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
};

class ZQEntity2DGUIFPSText : public ZQEntity2DGUIText {
public:
    explicit ZQEntity2DGUIFPSText(ZQEntityBaseType* entityType);
    bool Think(float elapsedMs) override;

    float averageFrameMs = 0.0f;
};

class ZQEntity2DGUIFPSTextPrototype : public ZQEntityTypePrototype {
public:
    // Refused (logged) unless the format holds exactly one integer
    // conversion and nothing else that printf would read.
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// What a windowed field of windowSize characters shows of text around the
// caret (ellipses mark the cut ends), and where the caret falls in it.
std::string WindowedText(const std::string& text, uint32_t caret, int32_t windowSize, uint32_t* caretIndex);

// True for a printf format with exactly one conversion of an int (d, i, u,
// o, x, X with flags, width and precision as digits) besides literal "%%".
bool IsSingleIntegerFormat(const std::string& format);
