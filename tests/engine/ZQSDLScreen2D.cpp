/*
 * Exercises the SDL-backed 2D screen through its public interface, on SDL's dummy video driver so
 * no display is needed. Most tests follow one path: open a window, write 5-5-5 pixels into the
 * locked drawing surface, mark rectangles dirty, call Present, then read the window's own surface
 * back as ARGB and compare pixels. Painting and marking are separate steps, which lets a test tell
 * what was drawn from what was handed to the window. Other tests cover refused modes, full-screen
 * toggles, cursor and mouse scaling, and a loader thread that adds images while the main thread
 * toggles the window.
 */
#include "engine/platform/ZQSDLScreen2D.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BmpWriter.h"
#include "ImageListWriter.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQFileManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQSDLEventTranslator.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQAssetCache.h"

namespace {

// Five set bits at positions 10 to 14, the full red channel of a 5-5-5 pixel. Widened to 8 bits it
// reads back as 0xFF0000.
constexpr uint16_t kRed555 = 0x7C00;

// Whether a shown 0xRRGGBB pixel is the colour after its trip through a
// 5-5-5 pixel: each channel cut to 5 bits and widened back to 8 (SDL's
// widening may round either way by one).
::testing::AssertionResult ShowsColour(uint32_t shown, int r, int g, int b) {
    const int channels[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        // Shifts of 16, 8 and 0 pick red, green and blue in turn, and the mask drops the alpha
        // byte and the channels above.
        const int got = static_cast<int>((shown >> (16 - 8 * i)) & 0xFF);
        // A channel of 200 becomes 200 >> 3 = 25, then 25 * 255 / 31 = 205, so 204 to 206 pass.
        const int want = (channels[i] >> 3) * 255 / 31;
        if (got < want - 1 || got > want + 1) {
            return ::testing::AssertionFailure() << std::hex << "shown 0x" << shown << ", channel " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// A screen opened on SDL's dummy video driver, so that the whole path from
// the drawing surface to the window's own surface runs headless.
class ZQSDLScreen2DTest : public ::testing::Test {
protected:
    // The driver hint has to be set before the video subsystem starts, because SDL picks its
    // driver at that point. A fatal failure here makes Google Test skip the test body.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // Only the depth is filled in; the colour masks are left for Create to write back into the
    // mode.
    static ZQScreenMode Mode(uint8_t fullScreen = 0, int32_t bitsPerPixel = 16) {
        ZQScreenMode mode;
        mode.width = 640;
        mode.height = 480;
        mode.format.bitsPerPixel = bitsPerPixel;
        mode.fullScreen = fullScreen;
        return mode;
    }

    // ASSERT in a helper returns from the helper only, so a failed Create is recorded but the
    // calling test runs on. Taking the screen by reference lets tests pass a derived one.
    void Open(ZQSDLScreen2D& screen, uint8_t fullScreen = 0) {
        ZQScreenMode mode = Mode(fullScreen);
        ASSERT_TRUE(screen.Create(&mode, "Kolvane"));
    }

    // Fills the drawing surface directly, marking nothing dirty.
    static void Paint(ZQSDLScreen2D& screen, uint16_t value) {
        // The caller must see to the dirty list itself: a freshly opened screen already has the
        // whole frame marked, while after a Present nothing is marked until the test adds a
        // rectangle.
        ZQSurfaceDesc surface;
        ASSERT_TRUE(screen.Lock(&surface));
        for (int32_t y = 0; y < surface.height; ++y) {
            // The pitch counts bytes, so the row address is worked out on the byte pointer before
            // the cast to 16-bit pixels.
            auto* row = reinterpret_cast<uint16_t*>(surface.pixels + y * surface.pitch);
            for (int32_t x = 0; x < surface.width; ++x) row[x] = value;
        }
        // The lock has to be given back, since Present and Create both refuse to work while one is
        // held.
        screen.Unlock();
    }

    // What the window shows, as 0xAARRGGBB, in window pixels.
    static std::vector<uint32_t> Shown(ZQSDLScreen2D& screen, int* width = nullptr) {
        // SDL owns this surface and replaces it when the window changes size, so it is fetched
        // afresh on each call and its pixels are copied out.
        SDL_Surface* surface = SDL_GetWindowSurface(screen.GetWindow());
        EXPECT_NE(surface, nullptr) << SDL_GetError();
        if (!surface) return {};
        std::vector<uint32_t> out(static_cast<size_t>(surface->w) * surface->h);
        // Converting to ARGB8888 frees the tests from the window's native format. The output pitch
        // is exactly four bytes a pixel, so pixel (x, y) sits at y * width + x.
        EXPECT_EQ(SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                    SDL_PIXELFORMAT_ARGB8888, out.data(), surface->w * 4),
                  0)
            << SDL_GetError();
        if (width) *width = surface->w;
        return out;
    }

    // Google Test builds a new fixture, and so a new screen, for each test. It is constructed
    // before SetUp runs, so its constructor cannot count on SDL video being up.
    ZQSDLScreen2D screen{nullptr};
};

// Checks what Create leaves behind: the window, the masks written back into the caller's mode, a
// cleared surface and a dirty list holding the whole frame.
TEST_F(ZQSDLScreen2DTest, CreateOpensTheTitled640x480WindowIn555) {
    ZQScreenMode mode = Mode();
    ASSERT_TRUE(screen.Create(&mode, "Kolvane"));
    EXPECT_TRUE(screen.IsCreated());
    EXPECT_FALSE(screen.IsFullScreen());
    EXPECT_EQ(mode.format.bitsPerPixel, 16);
    EXPECT_EQ(mode.format.redMask, 0x7C00);
    EXPECT_EQ(mode.format.greenMask, 0x03E0);
    EXPECT_EQ(mode.format.blueMask, 0x001F);
    EXPECT_EQ(screen.GetPixelFormat(), mode.format);
    EXPECT_STREQ(SDL_GetWindowTitle(screen.GetWindow()), "Kolvane");
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(screen.GetWindow(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The new surface is clear and all of it is to be shown.
    ASSERT_EQ(screen.GetDirtyRects()->GetCount(), 1);
    // Rectangles list left, right, top, bottom, with right and bottom exclusive, so this covers
    // columns 0 to 639 and rows 0 to 479.
    EXPECT_EQ((*screen.GetDirtyRects())[0], (ZQRect{0, 640, 0, 480}));

    ZQSurfaceDesc surface;
    ASSERT_TRUE(screen.Lock(&surface));
    EXPECT_EQ(surface.bytesPerPixel, 2);
    // 640 pixels of 2 bytes each, with no padding at the end of a row.
    EXPECT_EQ(surface.pitch, 1280);
    EXPECT_EQ(surface.pixels[0], 0);
    // Nested locks hand out the same surface.
    ZQSurfaceDesc nested;
    ASSERT_TRUE(screen.Lock(&nested));
    EXPECT_EQ(nested.pixels, surface.pixels);
    // Two locks were taken but three unlocks follow: the extra one must leave the count at 0 and
    // not push it below.
    screen.Unlock();
    screen.Unlock();
    screen.Unlock();
    EXPECT_EQ(screen.GetLockCount(), 0);
}

// Create must reject a null mode and a 32-bit depth without leaving a window behind, and Lock and
// Present must fail until a window exists.
TEST_F(ZQSDLScreen2DTest, CreateRefusals) {
    EXPECT_FALSE(screen.Create(nullptr, "Kolvane"));
    ZQScreenMode deep = Mode(0, 32);
    EXPECT_FALSE(screen.Create(&deep, "Kolvane"));
    EXPECT_FALSE(screen.IsCreated());
    ZQSurfaceDesc surface;
    EXPECT_FALSE(screen.Lock(&surface));
    EXPECT_FALSE(screen.Present());

    // While locked the old window stays.
    Open(screen);
    SDL_Window* window = screen.GetWindow();
    // A held lock means somebody may still be writing through the surface pointer, so both
    // replacing the window and presenting have to fail until Unlock.
    ASSERT_TRUE(screen.Lock(&surface));
    ZQScreenMode mode = Mode();
    EXPECT_FALSE(screen.Create(&mode, "Other"));
    EXPECT_FALSE(screen.Present());
    EXPECT_EQ(screen.GetWindow(), window);
    screen.Unlock();
}

TEST_F(ZQSDLScreen2DTest, FullScreenCoversTheDesktopAndFitsTheFrame) {
    Open(screen, 1);
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_TRUE(SDL_GetWindowFlags(screen.GetWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    // The display size depends on the driver, so the expected fit is computed from the reported
    // bounds instead of being written as numbers.
    EXPECT_EQ(screen.CurrentFit(), ZQFrameFit::Of(640, 480, bounds.w, bounds.h));
}

TEST_F(ZQSDLScreen2DTest, ToggleFullScreenTwiceReturnsAndKeepsImages) {
    const ZQPixelFormat before = screen.GetPixelFormat();
    EXPECT_EQ(before.redMask, 0x7C00) << "the format is fixed before the first window";
    Open(screen);
    auto* image = new ZQImageSurface;
    ASSERT_TRUE(image->Allocate(4, 4));
    int32_t handle = -1;
    // The test never deletes the image after handing it over; from here on it is reached through
    // the handle.
    ASSERT_TRUE(screen.AddImage(image, &handle));
    EXPECT_TRUE(screen.ToggleFullScreen());
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_TRUE(SDL_GetWindowFlags(screen.GetWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_TRUE(screen.ToggleFullScreen());
    EXPECT_FALSE(screen.IsFullScreen());
    EXPECT_TRUE(screen.IsImageValid(handle));
    ZQImageSurface* kept = nullptr;
    ASSERT_TRUE(screen.GetImage(handle, &kept));
    // Comparing pointers shows that the very same surface object survived both toggles, not an
    // equal copy.
    EXPECT_EQ(kept, image);
    EXPECT_EQ(screen.GetPixelFormat(), before);
    EXPECT_TRUE(screen.Present());

    // Only an explicit Destroy lets the images go.
    screen.Destroy();
    EXPECT_FALSE(screen.IsImageValid(handle));
}

// A screen whose next windows cannot be made, as on a display that refuses
// the mode.
class RefusingScreen : public ZQSDLScreen2D {
public:
    RefusingScreen() : ZQSDLScreen2D(nullptr) {}
    // Starts off so that the first window opens normally; a test turns it on just before the call
    // that should fail.
    bool refuse = false;

protected:
    bool OpenDisplay(const ZQScreenMode& mode, const std::string& windowTitle, Display* out) override {
        if (!refuse) return ZQSDLScreen2D::OpenDisplay(mode, windowTitle, out);
        // Half made, as when the renderer is what fails.
        out->window = SDL_CreateWindow("half", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
        // Failure is reported with a window already stored in the output, so the caller has to
        // cope with a partly filled Display.
        return false;
    }
};

// A toggle that cannot open its new window must leave the old one in place, with the same mode,
// title and ability to present.
TEST_F(ZQSDLScreen2DTest, FailedToggleKeepsTheWindowItHad) {
    RefusingScreen refusing;
    Open(refusing);
    SDL_Window* window = refusing.GetWindow();
    refusing.refuse = true;
    EXPECT_FALSE(refusing.ToggleFullScreen());
    EXPECT_TRUE(refusing.IsCreated());
    EXPECT_FALSE(refusing.IsFullScreen());
    EXPECT_EQ(refusing.GetWindow(), window);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Kolvane");
    // The test marks nothing dirty itself, so red reaches the window only if the frame is still
    // marked from opening or from the failed toggle.
    Paint(refusing, kRed555);
    EXPECT_TRUE(refusing.Present());
    EXPECT_EQ(Shown(refusing)[0] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(ZQSDLScreen2DTest, HideTakesTheWindowOffTheDesktop) {
    screen.Hide();  // before any window: nothing to do
    Open(screen);
    EXPECT_TRUE(SDL_GetWindowFlags(screen.GetWindow()) & SDL_WINDOW_SHOWN);
    screen.Hide();
    EXPECT_TRUE(SDL_GetWindowFlags(screen.GetWindow()) & SDL_WINDOW_HIDDEN);
}

TEST_F(ZQSDLScreen2DTest, PresentShowsOnlyTheDirtyRectangles) {
    Open(screen);
    // Uses up the whole-frame rectangle left by Create and shows black everywhere, so any red seen
    // later must come from the two rectangles below.
    ASSERT_TRUE(screen.Present());
    Paint(screen, kRed555);
    screen.ResetDirtyRects();
    const ZQRect first{0, 10, 0, 10};
    const ZQRect second{100, 110, 0, 10};
    screen.AddDirtyRect(&first, false);
    screen.AddDirtyRect(&second, false);
    ASSERT_TRUE(screen.Present());
    EXPECT_EQ(screen.GetDirtyRects()->GetCount(), 0);

    int width = 0;
    const std::vector<uint32_t> shown = Shown(screen, &width);
    ASSERT_EQ(width, 640);
    auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(9, 9), 0xFF0000u);
    EXPECT_EQ(at(105, 5), 0xFF0000u);
    EXPECT_EQ(at(10, 0), 0u);
    // Column 50 lies in the gap between the two rectangles. It would turn red if they were merged
    // into one box from 0 to 110.
    EXPECT_EQ(at(50, 5), 0u);
    EXPECT_EQ(at(5, 10), 0u);
    EXPECT_EQ(at(639, 479), 0u);
}

TEST_F(ZQSDLScreen2DTest, NothingDirtyShowsNothingNew) {
    Open(screen);
    ASSERT_TRUE(screen.Present());
    // The first Present has already been counted, so the checks below compare with this value and
    // not with zero.
    const uint64_t updates = screen.GetWindowUpdateCount();
    Paint(screen, kRed555);
    screen.ResetDirtyRects();
    ASSERT_TRUE(screen.Present());
    EXPECT_EQ(screen.GetWindowUpdateCount(), updates) << "the window was handed pixels nobody changed";
    EXPECT_EQ(Shown(screen)[0] & 0xFFFFFF, 0u);
    // A rectangle wholly off the frame shows nothing either.
    ZQDirtyRectList off;
    // Its columns start at 700, past the frame's 640, so nothing is left once it is clipped to the
    // frame.
    off.Add(ZQRect{700, 800, 0, 10});
    screen.AddDirtyRects(&off);
    ASSERT_TRUE(screen.Present());
    EXPECT_EQ(screen.GetWindowUpdateCount(), updates);
    // One dirty rectangle is one hand-over.
    const ZQRect corner{0, 10, 0, 10};
    screen.AddDirtyRect(&corner, false);
    ASSERT_TRUE(screen.Present());
    EXPECT_EQ(screen.GetWindowUpdateCount(), updates + 1);
    // The red was painted long before; it appears only now because this is the first rectangle
    // since then that covers pixel (0, 0).
    EXPECT_EQ(Shown(screen)[0] & 0xFFFFFF, 0xFF0000u);
}

// A new window surface (the window was resized) gets the whole frame and
// its bars, however little is dirty.
TEST_F(ZQSDLScreen2DTest, ANewSizeShowsTheWholeFrame) {
    Open(screen);
    Paint(screen, kRed555);
    ASSERT_TRUE(screen.Present());
    SDL_SetWindowSize(screen.GetWindow(), 1000, 480);
    SDL_PumpEvents();
    // Nothing has been marked since the last Present, so the change of size alone has to bring the
    // whole frame back.
    ASSERT_TRUE(screen.Present());
    int width = 0;
    const std::vector<uint32_t> shown = Shown(screen, &width);
    ASSERT_EQ(width, 1000);
    EXPECT_EQ(shown[0] & 0xFFFFFF, 0u);
    // At 1000 x 480 the height keeps the scale at 1, leaving (1000 - 640) / 2 = 180 columns of bar
    // on each side. The frame fills columns 180 to 819.
    EXPECT_EQ(shown[180] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown[479 * 1000 + 819] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown[479 * 1000 + 820] & 0xFFFFFF, 0u);
}

TEST_F(ZQSDLScreen2DTest, ExposureClearsAndMarksEverythingDirty) {
    Open(screen);
    Paint(screen, kRed555);
    screen.ResetDirtyRects();
    ZQSDLEventTranslator translator;
    ZQEventQueue queue;
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    ASSERT_EQ(translator.Translate(exposed, queue), ZQPlatformAction::Redraw);
    // Translate only gets the event and the queue and answers with an action; clearing the screen
    // is up to whoever receives that answer.
    ASSERT_TRUE(screen.Clear());
    ASSERT_EQ(screen.GetDirtyRects()->GetCount(), 1);
    EXPECT_EQ((*screen.GetDirtyRects())[0], (ZQRect{0, 640, 0, 480}));
    ZQSurfaceDesc surface;
    ASSERT_TRUE(screen.Lock(&surface));
    // With 640 pixels to a row, index 320 * 240 = 76800 is the start of row 120. It held red until
    // Clear.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(surface.pixels)[320 * 240], 0);
    screen.Unlock();
}

TEST_F(ZQSDLScreen2DTest, MousePositionsOfAScaledWindowArriveInScreenPixels) {
    Open(screen);
    SDL_SetWindowSize(screen.GetWindow(), 1280, 960);
    SDL_PumpEvents();
    // Drops the events caused by opening and resizing, so that the poll below returns the motion
    // pushed here.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(screen.GetWindow());
    motion.motion.x = 640;
    motion.motion.y = 480;
    // Goes through SDL's queue and not straight to the translator, so that scaling done at either
    // stage is covered. The window is twice the frame's size, so (640, 480) must come out as (320,
    // 240).
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    SDL_Event received{};
    ASSERT_EQ(SDL_PollEvent(&received), 1);
    ASSERT_EQ(received.type, static_cast<Uint32>(SDL_MOUSEMOTION));

    ZQSDLEventTranslator translator;
    ZQEventQueue queue;
    translator.Translate(received, queue);
    ZQInputEvent event;
    ASSERT_TRUE(queue.Pop(&event));
    EXPECT_EQ(event.pos.x, 320);
    EXPECT_EQ(event.pos.y, 240);

    // The cursor is placed and read back in screen pixels too.
    const ZQPoint target{100, 50};
    screen.SetCursorPos(&target);
    ZQPoint back;
    screen.GetCursorPos(&back);
    EXPECT_EQ(back.x, 100);
    EXPECT_EQ(back.y, 50);
}

// Hiding twice and showing once must end with a visible cursor, so the state is a flag and not a
// count. SDL_QUERY reads SDL's own state without changing it.
TEST_F(ZQSDLScreen2DTest, ShowCursorActsOnlyOnChanges) {
    Open(screen);
    screen.ShowCursor(false);
    screen.ShowCursor(false);
    EXPECT_TRUE(screen.IsCursorHidden());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    screen.ShowCursor(true);
    EXPECT_FALSE(screen.IsCursorHidden());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// One frame drawn by the renderer and shown through the real presenter,
// saved for a person to look at.
TEST_F(ZQSDLScreen2DTest, DrawsAFrameAndSavesIt) {
    Open(screen);
    const ZQRect whole{0, 640, 0, 480};
    const ZQColour night = ZQColour::FromRGBA(16, 24, 64);
    ASSERT_TRUE(screen.FillRect(&whole, &night));
    const ZQRect panel{120, 520, 140, 340};
    const ZQColour fill = ZQColour::FromRGBA(72, 96, 160);
    const ZQColour light = ZQColour::FromRGBA(200, 220, 255);
    const ZQColour shadow = ZQColour::FromRGBA(24, 32, 64);
    ASSERT_TRUE(screen.DrawBevelBox(&panel, &fill, &light, &shadow));
    const ZQColour gold = ZQColour::FromRGBA(255, 200, 40);
    // Bricks are 40 wide and 46 apart, leaving gaps of 6; the last spans columns 462 to 501,
    // inside the panel's 120 to 519.
    for (int32_t i = 0; i < 8; ++i) {
        const ZQRect brick{140 + i * 46, 180 + i * 46, 170, 190};
        ASSERT_TRUE(screen.FillRect(&brick, &gold));
    }
    const ZQPoint from{0, 479};
    const ZQPoint to{639, 0};
    ASSERT_TRUE(screen.DrawLine(&from, &to, &light));
    ASSERT_TRUE(screen.Present());

    int width = 0;
    std::vector<uint32_t> shown = Shown(screen, &width);
    ASSERT_EQ(width, 640);
    // Each 5-bit channel is shown widened to 8 bits.
    EXPECT_TRUE(ShowsColour(shown[10 * 640 + 10], 16, 24, 64));
    // The samples are indexed as row * 640 + column and keep clear of the diagonal line: here row
    // 180, column 150, inside the first brick.
    EXPECT_TRUE(ShowsColour(shown[180 * 640 + 150], 255, 200, 40));
    EXPECT_TRUE(ShowsColour(shown[300 * 640 + 200], 72, 96, 160));
    EXPECT_TRUE(ShowsColour(shown[140 * 640 + 200], 200, 220, 255));
    // Row 339 is the panel's last, since its bottom of 340 is exclusive, and so carries the shadow
    // colour.
    EXPECT_TRUE(ShowsColour(shown[339 * 640 + 200], 24, 32, 64));

    // SDL uses the vector's memory here without copying it, so the vector must stay alive and keep
    // its size until the surface is freed.
    SDL_Surface* saved = SDL_CreateRGBSurfaceWithFormatFrom(shown.data(), 640, 480, 32, 640 * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(saved, nullptr);
    const std::string path = std::string(KV_BUILD_DIR) + "/sdl_screen_frame.bmp";
    EXPECT_EQ(SDL_SaveBMP(saved, path.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(saved);
}

// Files served from a map that no one changes once the threads run.
class SharedMemoryFiles : public ZQFileManager {
public:
    // Keeps a reference, so the map must outlive this object.
    explicit SharedMemoryFiles(const std::map<std::string, std::vector<uint8_t>>& files) : files(files) {}
    ZQFile* OpenFile(const std::string& path, ZQFileOpenFlags) override {
        const auto found = files.find(path);
        if (found == files.end()) return nullptr;
        // Each open hands out a fresh buffer with its own copy of the bytes. CloseFile deletes it,
        // so a file must be closed once and not used afterwards.
        auto* buffer = new ZQBuffer;
        buffer->Allocate(static_cast<int32_t>(found->second.size()), 0);
        std::memcpy(buffer->GetData(), found->second.data(), found->second.size());
        return buffer;
    }
    int32_t CloseFile(ZQFile* file) override {
        delete file;
        return kClosed;
    }
    int32_t FindFiles(const std::string&, const std::string&, bool, std::vector<std::string>&) override { return 0; }

private:
    const std::map<std::string, std::vector<uint8_t>>& files;
};

// The player toggles full screen while the start-up loader converts images
// through the same screen: every image the loader filed must still be there
// afterwards, and (under ThreadSanitizer) nothing the two threads share may
// race.
TEST_F(ZQSDLScreen2DTest, TogglesWhileTheLoaderLoadsKeepEveryImage) {
    constexpr int kImages = 24;
    std::map<std::string, std::vector<uint8_t>> files;
    for (int i = 0; i < kImages; ++i) {
        ZQRawImage image;
        // Widths run from 16 to 39 and the fill byte differs too, so no two of these images are
        // alike.
        ASSERT_TRUE(image.Create(16 + i, 12, 24));
        std::memset(image.Pixels(), 0x40 + i, image.PixelBytes());
        files["img" + std::to_string(i) + ".bmp"] = EncodeBmp(image);
        std::vector<ZQRawImage> frames(3);
        for (ZQRawImage& frame : frames) {
            ASSERT_TRUE(frame.Create(8, 8, 16));
            std::memset(frame.Pixels(), 0x21, frame.PixelBytes());
        }
        files["list" + std::to_string(i) + ".img"] = EncodeImageList(frames);
    }
    Open(screen);
    ZQAssetCache cache;
    cache.SetScreen(&screen);

    std::vector<ZQImageEntry*> images;
    std::vector<ZQImageListEntry*> lists;
    // Atomic because the main thread polls it while the loader runs. The two vectors above need no
    // lock: only the loader fills them, and the main thread reads them after the join.
    std::atomic<bool> loading{true};
    std::thread loader([&] {
        ZQFileSystem own;
        own.Mount(std::make_unique<SharedMemoryFiles>(files), "");
        CurrentFileSystem = &own;
        // Three passes over 24 names give 72 images and 72 lists, the number checked after the
        // join.
        for (int flags : {0, 2, 4}) {
            for (int i = 0; i < kImages; ++i) {
                images.push_back(cache.OpenImage("img" + std::to_string(i) + ".bmp", flags));
                lists.push_back(cache.OpenImageList("list" + std::to_string(i) + ".img", flags));
            }
        }
        // The file system is a local of this lambda, so the global pointer to it has to be cleared
        // before the lambda returns.
        CurrentFileSystem = nullptr;
        loading = false;
    });

    int toggles = 0;
    bool toggled = true;
    const ZQRect whole{0, 640, 0, 480};
    const ZQColour grey = ZQColour::FromRGBA(90, 90, 90);
    // Runs until the loader is done and at least four toggles have been made, so a quick loader
    // still leaves some work here. A failed toggle ends the loop at once.
    while (toggled && (loading || toggles < 4)) {
        toggled = screen.ToggleFullScreen();
        ++toggles;
        screen.FillRect(&whole, &grey);
        screen.Present();
    }
    // Joining comes before any check that can leave the test, because destroying a thread that is
    // still joinable ends the program.
    loader.join();
    EXPECT_TRUE(toggled) << "toggle " << toggles << " failed";

    ASSERT_EQ(images.size(), 3u * kImages);
    for (ZQImageEntry* entry : images) {
        // The loader stores whatever the cache returned, so a failed load shows up here as a null
        // entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(screen.IsImageValid(entry->handle)) << entry->key;
        EXPECT_TRUE(screen.Blit(entry->handle, 10, 10, 0, 0, -1, -1, false)) << entry->key;
    }
    for (ZQImageListEntry* list : lists) {
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, 3);
        for (int32_t handle : list->handles) EXPECT_TRUE(screen.IsImageValid(handle)) << list->key;
    }
    EXPECT_EQ(cache.GetRetiredCount(), 0u);
    // One release for each open. After the last one the screen's image store must be empty, which
    // shows that no toggle left an image behind.
    for (ZQImageEntry* entry : images) cache.ReleaseImage(entry);
    for (ZQImageListEntry* list : lists) cache.ReleaseImageList(list);
    EXPECT_EQ(screen.GetImageStore()->GetCount(), 0u);
}

}  // namespace

// Frames presented one after the other keep on the window what later ones
// did not mark: only the dirty rectangles change, whatever the window's
// size, and a frame scaled to a window of another shape is whole, centred
// between black bars.
TEST_F(ZQSDLScreen2DTest, LaterFramesChangeOnlyTheirRectanglesAtEverySize) {
    struct Case {
        const char* what;
        int w, h;
        SDL_Rect frame;  // where the 640 x 480 frame lands in the window
    };
    const Case cases[] = {
        {"the frame's own size", 640, 480, {0, 0, 640, 480}},
        {"twice the size", 1280, 960, {0, 0, 1280, 960}},
        {"wider: bars left and right", 1000, 480, {180, 0, 640, 480}},
        {"taller: bars above and below", 640, 600, {0, 60, 640, 480}},
    };
    constexpr uint16_t kGreen555 = 0x03E0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same screen is opened again for each case, so Create also has to replace an existing
        // window and start with a clean one.
        Open(screen);
        SDL_SetWindowSize(screen.GetWindow(), c.w, c.h);
        SDL_PumpEvents();
        Paint(screen, kRed555);
        const ZQRect whole{0, 640, 0, 480};
        screen.AddDirtyRect(&whole, false);
        ASSERT_TRUE(screen.Present());
        Paint(screen, kGreen555);
        // Empties the list so that the green, though painted over the whole surface, may appear
        // only inside the rectangle marked next.
        screen.ResetDirtyRects();
        const ZQRect marked{100, 200, 50, 150};
        screen.AddDirtyRect(&marked, false);
        ASSERT_TRUE(screen.Present());

        int width = 0;
        const std::vector<uint32_t> shown = Shown(screen, &width);
        ASSERT_EQ(width, c.w);
        // The window pixel that shows frame pixel (x, y), at its centre.
        auto at = [&](int x, int y) {
            // The centre of frame pixel x is (x + 0.5) * w / 640, doubled above and below to stay
            // in integers. For x = 99 the double-size window gives 199 * 1280 / 1280 = 199; the
            // 1000-wide one gives 180 + 99 = 279.
            const int wx = c.frame.x + (2 * x + 1) * c.frame.w / 1280;
            const int wy = c.frame.y + (2 * y + 1) * c.frame.h / 960;
            return shown[static_cast<size_t>(wy) * width + wx] & 0xFFFFFF;
        };
        EXPECT_EQ(at(0, 0), 0xFF0000u);
        EXPECT_EQ(at(639, 479), 0xFF0000u);
        // Columns 99 and 200 lie just outside the marked rectangle and must keep the first frame's
        // red; (100, 50) and (199, 149) are its own corners.
        EXPECT_EQ(at(99, 100), 0xFF0000u);
        EXPECT_EQ(at(100, 50), 0x00FF00u);
        EXPECT_EQ(at(199, 149), 0x00FF00u);
        EXPECT_EQ(at(200, 100), 0xFF0000u);
        // Bars exist only where the frame is offset, so the first and last columns are checked for
        // black in the wide case alone.
        if (c.frame.x > 0) {
            EXPECT_EQ(shown[0] & 0xFFFFFF, 0u);
            EXPECT_EQ(shown[static_cast<size_t>(width) - 1] & 0xFFFFFF, 0u);
        }
        if (c.frame.y > 0) {
            EXPECT_EQ(shown[0] & 0xFFFFFF, 0u);
            EXPECT_EQ(shown.back() & 0xFFFFFF, 0u);
        }
    }
}

TEST_F(ZQSDLScreen2DTest, FullScreenShowsTheWholeFrameOverTheWholeDisplay) {
    Open(screen, 1);
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    // Starting values that no real position or size should equal, so a query that writes nothing
    // does not pass by chance.
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(screen.GetWindow(), &x, &y);
    SDL_GetWindowSize(screen.GetWindow(), &w, &h);
    EXPECT_EQ(x, bounds.x);
    EXPECT_EQ(y, bounds.y);
    EXPECT_EQ(w, bounds.w);
    EXPECT_EQ(h, bounds.h);
    Paint(screen, 0);
    ZQSurfaceDesc surface;
    ASSERT_TRUE(screen.Lock(&surface));
    // Only the first and last pixels of the frame are red, so cropping or shifting it would lose
    // one of them. The last row is reached through the pitch, in bytes.
    reinterpret_cast<uint16_t*>(surface.pixels + 479 * surface.pitch)[639] = kRed555;
    reinterpret_cast<uint16_t*>(surface.pixels)[0] = kRed555;
    screen.Unlock();
    const ZQRect whole{0, 640, 0, 480};
    screen.AddDirtyRect(&whole, false);
    ASSERT_TRUE(screen.Present());
    int width = 0;
    const std::vector<uint32_t> shown = Shown(screen, &width);
    ASSERT_EQ(width, bounds.w);
    // Both corners of the frame are on the display, scaled.
    const float scale = std::min(bounds.w / 640.0f, bounds.h / 480.0f);
    // On a 1920 x 1080 display the scale is min(3, 2.25) = 2.25, so the frame is 1440 wide, starts
    // at column 240 and ends at column 1679.
    const int left = int((bounds.w - 640 * scale) / 2), top = int((bounds.h - 480 * scale) / 2);
    EXPECT_EQ(shown[static_cast<size_t>(top) * width + left] & 0xFFFFFF, 0xFF0000u);
    const int right = left + int(640 * scale) - 1, bottom = top + int(480 * scale) - 1;
    EXPECT_EQ(shown[static_cast<size_t>(bottom) * width + right] & 0xFFFFFF, 0xFF0000u);
}
