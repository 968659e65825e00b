#pragma once
#include <memory>

#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageStore.h"

// The benchmarks' drawing target: an off-screen 640 x 480 back screen that
// owns its image store, standing in for the main screen.
class BenchScreen : public ZQBackScreen2D {
public:
    BenchScreen() : ZQBackScreen2D(nullptr, nullptr), store(std::make_unique<ZQImageStore>())
    {
        images = store.get();
        ZQScreenMode mode;
        mode.width = 640;
        mode.height = 480;
        Create(&mode, "");
    }
    ~BenchScreen() override { images = nullptr; }

    // Marks the whole screen for redrawing, as a full-screen change would.
    void DirtyAll()
    {
        ResetDirtyRects();
        const ZQRect all{0, 640, 0, 480};
        AddDirtyRect(&all, false);
    }

private:
    std::unique_ptr<ZQImageStore> store;
};
