#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources/ZQAlphaMaps.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

class ZQRawImage;
struct ZQImageEntry;

// What still and animated sprites share: the picture (an image or an image
// list) and its alpha image by name, opened with the type's resources, where
// it is drawn from the sprite's position, and whether colour 0 is
// transparent. Read from "image" (which is also the fallback), "alphaimage",
// "xoffset", "yoffset" and "transparent".
class ZQEntity2DGUIPictureType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntity2DGUIPictureType(ZQDefinitionText* definition);

    bool LoadResources(bool force) override;
    bool FreeResources() override;
    // The asset-cache flags its pictures are asked for with.
    int ImageFlags() const;

    std::string imageName;
    std::string fallbackImageName;
    std::string alphaImageName;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    uint8_t transparent = 0;

protected:
    // Opens the picture, and the alpha maps when they fit it (refused ones
    // are logged).
    virtual void OpenPicture() = 0;
    virtual void ClosePicture() = 0;
};

// A still image with an optional 8-bit alpha map. The images belong to the
// type: every sprite of one type draws the same image.
// A type whose image did not open still counts as loaded, so it is not
// retried every frame. An alpha map that is not 8 bits of the image's size is
// refused (logged): the renderer could never use it.
class ZQEntity2DGUISpriteType : public ZQEntity2DGUIPictureType {
public:
    explicit ZQEntity2DGUISpriteType(ZQDefinitionText* definition);
    ~ZQEntity2DGUISpriteType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    ZQImageEntry* image = nullptr;
    std::unique_ptr<ZQRawImage> alphaMap;

protected:
    void OpenPicture() override;
    void ClosePicture() override;
};

class ZQEntity2DGUISprite : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUISprite(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType) {}

    bool SetUIntProperty(int32_t id, uint32_t value) override;
    bool SetStringProperty(int32_t id, const std::string& value) override;
    bool GetUIntProperty(int32_t id, uint32_t* out) const override;
    bool Draw() override;
    // Edges included.
    bool OnClick(const ZQPoint& point) override;
    void Invalidate() override;

    ZQEntity2DGUISpriteType* SpriteType() const { return static_cast<ZQEntity2DGUISpriteType*>(type); }

    uint8_t flipped = 0;

protected:
    // Loads the type when it has no image yet; the entry or null.
    ZQImageEntry* LoadedImage() const;
};

class ZQEntity2DGUISpritePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// An image tiled over a box and scrolled at a constant speed.
class ZQEntity2DGUIScrollingSpriteType : public ZQEntity2DGUISpriteType {
public:
    explicit ZQEntity2DGUIScrollingSpriteType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    float horizScrollSpeed = 0.0f; // pixels per second
    float vertScrollSpeed = 0.0f;
};

class ZQEntity2DGUIScrollingSprite : public ZQEntity2DGUISprite {
public:
    using ZQEntity2DGUISprite::ZQEntity2DGUISprite;

    bool Think(float elapsedMs) override;
    // Drawn whatever its visibility and alpha.
    bool Draw() override;
    void Invalidate() override;

    ZQEntity2DGUIScrollingSpriteType* ScrollType() const
    {
        return static_cast<ZQEntity2DGUIScrollingSpriteType*>(type);
    }

    // Source offset of the first tile, within the image's size.
    float scrollX = 0.0f;
    float scrollY = 0.0f;
};

class ZQEntity2DGUIScrollingSpritePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Issues a draw; when the screen refuses it (it dropped its images with the
// display) the type reloads with force, the element is invalidated (when
// given) and the draw is made once more, its result ignored.
template <typename Blit>
void DrawWithReload(ZQEntityBaseType& type, ZQEntity2DGUIElement* invalidated, Blit blit)
{
    if (blit())
        return;
    type.LoadResources(true);
    if (invalidated)
        invalidated->Invalidate();
    blit();
}

// Puts value in place of the type's image file name and loads it; when it
// cannot be opened the definition's own image is loaded again.
template <typename HasImage>
void ReplaceImageName(ZQEntityBaseType& type, std::string& current, const std::string& fallback,
                      const std::string& value, HasImage hasImage)
{
    type.FreeResources();
    current = value;
    type.LoadResources(false);
    if (!hasImage()) {
        current = fallback;
        type.LoadResources(true);
    }
}

