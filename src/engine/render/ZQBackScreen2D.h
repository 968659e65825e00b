#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/ZQScreen2D.h"

class ZQImageSurface;
class ZQRawImage;

// An off-screen screen: the same draw operations and its own dirty list, over
// its own 16-bit surface. Used for snapshots (the page-curl transition) and
// off-screen composition; the owner then draws the surface onto another
// screen and transfers the dirty list.
//
// Image handles are the parent's: the back screen uses the parent's image
// store and pixel format and never frees images. It must not outlive its
// parent. Without a parent it draws in the game's 5-5-5 format and has no
// image store.
class ZQBackScreen2D : public ZQScreen2D {
public:
    // Largest side accepted by Create; far above any screen the game opens.
    static constexpr int32_t kMaxSide = 16384;

    ZQBackScreen2D(ZQScreen2D* parent, ZQGame* game);
    ~ZQBackScreen2D() override;
    // A created back screen of that size over the parent, for the
    // process-wide game; null without a parent or when Create refuses the size.
    static std::unique_ptr<ZQBackScreen2D> Make(ZQScreen2D* parent, int32_t width, int32_t height);

    // A cleared surface of mode's size (the title is not kept); mode gets the
    // format. False while locked, for a null mode or a size outside
    // 1 .. kMaxSide.
    bool Create(ZQScreenMode* mode, const std::string& title) override;
    bool Destroy() override;
    // Nothing is shown: false.
    bool Present() override;
    bool Clear() override;
    bool Minimize(bool minimize) override;
    void SetHighPriority(bool high) override;
    bool ShowCursor(bool show) override;
    void SetCursorPos(const ZQPoint* position) override;
    void GetCursorPos(ZQPoint* out) override;

    // Fails until Create.
    bool Lock(ZQSurfaceDesc* out) override;
    bool Unlock() override;

    // The parent owns the images: these do nothing and return false.
    bool FreeImage(int32_t handle) override;
    bool FreeAllImages() override;

    // The parent's CreateImage with no flags; false without a parent.
    virtual bool CreateImageOnParent(const ZQRawImage* image, int32_t* outHandle);

    // The back screen's pixels; null until Create.
    ZQImageSurface* GetSurface() const { return surface.get(); }
    ZQScreen2D* GetParent() const { return parent; }

private:
    ZQScreen2D* parent;
    std::unique_ptr<ZQImageSurface> surface;
};
