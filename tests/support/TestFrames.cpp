/*
 * Saves 16-bit 5-5-5 pixels as PNG files under test-frames in the build folder, one folder per
 * test, and returns the path, or an empty string on failure. The surface and screen overloads hand
 * their pixels to the pointer overload, which checks the sizes and makes the folder before the PNG
 * is written. Pitch is passed along in pixels, not bytes.
 */
#include "support/TestFrames.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"

namespace {

// Expands 5-5-5 to 8-8-8 with the top bits repeated, so white stays white.
uint8_t Expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

bool WritePng(const std::string& path, const uint16_t* pixels, uint32_t width, uint32_t height,
              size_t pitch) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // Built before setjmp, so a jump back from libpng skips no destructor.
    std::vector<uint8_t> row(size_t(width) * 3);
    // A libpng error jumps back here with a nonzero value: the block is skipped, ok stays false
    // and the cleanup below still runs.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height; ++y) {
            const uint16_t* src = pixels + size_t(y) * pitch;
            for (uint32_t x = 0; x < width; ++x) {
                // Bit 15 is ignored: 0x7C00 gives red 31, which widens to 255, with green and blue
                // 0.
                row[x * 3 + 0] = Expand5((src[x] >> 10) & 31);
                row[x * 3 + 1] = Expand5((src[x] >> 5) & 31);
                row[x * 3 + 2] = Expand5(src[x] & 31);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Buffered bytes may be written only at the close, so a failed close fails the save too.
    return std::fclose(file) == 0 && ok;
}

} // namespace

std::string SaveTestFrame(const std::string& test, const std::string& name, const uint16_t* pixels,
                          uint32_t width, uint32_t height, size_t pitchInPixels) {
    if (!pixels || width == 0 || height == 0 || pitchInPixels < width) return "";
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(KV_BUILD_DIR) / "test-frames" / test;
    std::filesystem::create_directories(folder, error);
    if (error) return "";
    const std::string path = (folder / (name + ".png")).string();
    return WritePng(path, pixels, width, height, pitchInPixels) ? path : "";
}

std::string SaveTestFrame(const std::string& test, const std::string& name, const ZQImageSurface& surface) {
    return SaveTestFrame(test, name, surface.Pixels(), surface.Width(), surface.Height(), surface.Width());
}

std::string SaveTestFrame(const std::string& test, const std::string& name, ZQScreen2D& screen) {
    ZQSurfaceDesc desc{};
    if (!screen.Lock(&desc)) return "";
    // Saved before Unlock, while the pixels are still held; a pitch of 1280 bytes becomes 640
    // pixels.
    const std::string path = SaveTestFrame(test, name, reinterpret_cast<const uint16_t*>(desc.pixels),
                                           uint32_t(desc.width), uint32_t(desc.height), size_t(desc.pitch) / 2);
    screen.Unlock();
    return path;
}
