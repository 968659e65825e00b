#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "engine/entities/ZQFourCC.h"
#include "engine/render/ZQRawImage.h"
#include "gui/scenes/ZQEntity2DScene.h"

class ZQImageSurface;

inline constexpr uint32_t KLVKindImportLogo = ZQFourCC("KVIL");

class KLVEntityImportLogoSceneType : public ZQEntity2DSceneType {
public:
    explicit KLVEntityImportLogoSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ScenePlacement* refreshButton = nullptr;
    ScenePlacement* closeButton = nullptr;
    ScenePlacement* importButton = nullptr;
    ScenePlacement* folderText = nullptr;
    ScenePlacement* fileList = nullptr;
    ScenePlacement* bitmapText = nullptr;
};

// A small browser that turns a bitmap file of the user's into a new custom
// logo: it walks folders, previews the selected ".bmp" at 128 x 128 and
// imports it; the create-player dialog reads the new logo's id when this
// dialog closes.
//
// The folders it walks, on a system without drives:
//   ""          the places: "/" and the home folder (where Windows lists the
//               drives A to Z)
//   "/"         the root; its "up" line leads to the places
//   "/home"     its "up" line leads to "/"; from "/a/b" it leads to "/a"
// A folder loses its trailing blanks and '/' before it is listed ("/" stays);
// a relative one, or one through "..", is listed as the absolute folder it
// names.
//
// Each list line keeps what it is (a place, the "up" line, a folder, a
// bitmap, or the note that more were left out) in its per-line data, an
// index into the scene's lines: a name is never read back from its text.
class KLVEntityImportLogoScene : public ZQEntity2DScene {
public:
    enum LineKind : int32_t { kPlace = 1, kUp, kFolder, kBitmap, kNote };
    struct Line {
        LineKind kind;
        // A place's folder, or the name of a folder or bitmap file.
        std::string name;
    };

    static constexpr size_t kMaxLines = 2000;
    // What typing may make the folder text grow to; a longer folder is shown
    // whole.
    static constexpr uint32_t kMaxTyped = 100;
    static constexpr int32_t kPreviewSide = 128;
    static constexpr int32_t kSmallSide = 64;
    static constexpr float kPreviewDelayMs = 500.0f;
    static constexpr float kImportedDelayMs = 250.0f;
    static constexpr float kGuardMs = 200.0f;
    static constexpr char kUpGlyph = char(232);

    explicit KLVEntityImportLogoScene(ZQEntityBaseType* entityType);
    ~KLVEntityImportLogoScene() override;

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnDoubleClick(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;

    // Lists the folder in the file list (the places when it is empty).
    void ListFolder();
    void LoadPreview();
    void Import();
    // The line the list's selection stands on, or null.
    const Line* CurrentLine() const;
    bool HasPreview() const { return previewSurface != nullptr; }

    // The folder without trailing blanks and '/'; "/" stays.
    static std::string CleanFolder(const std::string& path);
    // One level up: "/a/b" -> "/a", "/a" -> "/", "/" -> "" (the places).
    static std::string ParentFolder(const std::string& path);

    KLVEntityImportLogoSceneType* ImportType() const { return static_cast<KLVEntityImportLogoSceneType*>(type); }

    std::string folder;
    std::string listedFolder;
    std::vector<Line> lines;
    ZQRawImage preview;
    std::unique_ptr<ZQImageSurface> previewSurface;
    float previewCountdown = 0.0f;
    float guard = 0.0f;
    ZQGuid newLogoId;

private:
    void ShowFolder();
    void SetStatus(const std::string& text);
    void AddLine(LineKind kind, const std::string& name, const std::string& text);
    void ListPlaces();
    void ForgetPreview();
    ZQEntity2DGUIElement* List() const;
};

class KLVEntityImportLogoScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// The image scaled to side x side (nearest neighbour), in its own depth and
// with its palette; false for an empty image.
bool ScaleRawImage(const ZQRawImage& source, int32_t side, ZQRawImage* out);
