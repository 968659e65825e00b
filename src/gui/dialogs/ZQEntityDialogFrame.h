#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/ZQEntity2DGUIElement.h"

class ZQEntityDialogBox;
struct ZQImageEntry;

// "HasTitle", "TitleHeight", "TitleOffset" and "TitleTextEnt" (a text label
// for the title).
class ZQEntityDialogFrameType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntityDialogFrameType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    uint8_t hasTitle = 0;
    int32_t titleHeight = 12;
    ZQPoint titleOffset{3, 3};
    ZQEntityTypeRef titleTextRef;
};

// What draws a dialog: its background, title bar, title text and close box.
// The base keeps the title and starts title-bar drags; it draws nothing.
class ZQEntityDialogFrame : public ZQEntity2DGUIElement {
public:
    explicit ZQEntityDialogFrame(ZQEntityBaseType* entityType);
    ~ZQEntityDialogFrame() override;

    void SetPosition(const ZQPoint& point) override;
    void SetRect(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void Invalidate() override;

    // Ends the owner's drag; 0.
    virtual int32_t OnMouseUp(const ZQPoint& point, int32_t button);
    // A press inside the title bar starts the owner's drag; 1 then.
    virtual int32_t OnMouseDown(const ZQPoint& point, int32_t button);
    virtual void SetTitle(const std::string& text);
    // Where the dialog's content starts, relative to the frame's corner.
    virtual ZQPoint* GetClientOffset(ZQPoint* out) const;
    // What the frame adds around the content.
    virtual int32_t GetBorderWidth() const { return 0; }
    virtual int32_t GetBorderHeight() const { return 0; }

    ZQEntityDialogFrameType* FrameType() const { return static_cast<ZQEntityDialogFrameType*>(type); }
    const std::string& GetTitle() const { return title; }

    ZQEntityDialogBox* ownerDialog = nullptr;
    std::string title;
    std::unique_ptr<ZQEntity2DGUIElement> titleText;
};

// The colours and close box shared by the frames that draw: "Face",
// "Highlight", "Shadow" (r,g,b,a) and "SysClose".
class ZQEntityDrawnFrameType : public ZQEntityDialogFrameType {
public:
    ZQEntityDrawnFrameType(ZQDefinitionText* definition, ZQColour defaultFace);

    ZQColour face;
    ZQColour highlight = ZQColour::FromRGBA(24, 187, 255, 224);
    ZQColour shadow = ZQColour::FromRGBA(24, 187, 255, 224);
    uint8_t sysClose = 1;
};

// A frame that draws: title bar, close box with its hover outline, and the
// border the content sits in.
class ZQEntityDrawnFrame : public ZQEntityDialogFrame {
public:
    using ZQEntityDialogFrame::ZQEntityDialogFrame;

    bool Think(float elapsedMs) override;
    // A press in the close box closes the dialog with result 0; then the
    // title-bar drag as in the base.
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    ZQPoint* GetClientOffset(ZQPoint* out) const override;
    int32_t GetBorderWidth() const override { return 20; }
    int32_t GetBorderHeight() const override;

    ZQEntityDrawnFrameType* DrawnType() const { return static_cast<ZQEntityDrawnFrameType*>(type); }

    uint8_t closeHover = 0;
    // Whether the close box's hover outline was last drawn.
    uint8_t outlineShown = 0;
    bool HasCloseBox() const;
    ZQRect CloseBox() const;
    // Strictly inside the close box, when the frame has one.
    bool InCloseBox(const ZQPoint& point) const;

protected:
    // The close box in the given colours, outlined in yellow while the mouse
    // is over it.
    void DrawCloseBox(const ZQColour& fill, const ZQColour& light, const ZQColour& dark) const;
    void DrawTitleText() const;
    // The rectangle the hover outline is drawn along.
    ZQRect HoverOutline() const;
};

// A frame drawn with a nine-part image border: "TopLeftImg", "TopRightImg",
// "BottomLeftImg", "BottomRightImg", "TopImg", "LeftImg", "RightImg",
// "BottomImg", a tiled "BackgroundImg" and "TitleImg".
class ZQEntityImageFrameType : public ZQEntityDrawnFrameType {
public:
    enum Part { Background, Title, TopLeft, TopRight, BottomLeft, BottomRight, Top, Left, Right, Bottom, PartCount };

    explicit ZQEntityImageFrameType(ZQDefinitionText* definition);
    ~ZQEntityImageFrameType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::array<std::string, PartCount> imageNames;
    std::array<ZQImageEntry*, PartCount> images{};
};

class ZQEntityImageFrame : public ZQEntityDrawnFrame {
public:
    explicit ZQEntityImageFrame(ZQEntityBaseType* entityType);
    bool Draw() override;

    ZQEntityImageFrameType* ImageType() const { return static_cast<ZQEntityImageFrameType*>(type); }

private:
    void DrawBorder() const;
    // Tiles a part over the area; a refused blit reloads the images once.
    void TilePart(ZQEntityImageFrameType::Part part, int32_t atX, int32_t atY, int32_t w, int32_t h, bool keyed);
};

// A frame of bevelled boxes in its three colours.
class ZQEntityVectorFrameType : public ZQEntityDrawnFrameType {
public:
    explicit ZQEntityVectorFrameType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
};

class ZQEntityVectorFrame : public ZQEntityDrawnFrame {
public:
    using ZQEntityDrawnFrame::ZQEntityDrawnFrame;
    bool Draw() override;
};

class ZQEntityImageFramePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class ZQEntityVectorFramePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
