#pragma once
#include <array>
#include <cstddef>
#include <memory>

#include "engine/entities/ZQEntityTypeRef.h"
#include "gui/dialogs/ZQEntityDialogBox.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

class ZQDefinitionText;

// The parts of a ready-made box (its text, field and buttons): created once by
// the box's type and shared by every box of that type, each box keeping where
// its parts go. Parts come only from GUI element types.
class ZQDialogChildren {
public:
    static constexpr size_t kCount = 5;

    // Reads one reference per key, in index order.
    void Read(ZQDefinitionText& definition, const std::array<const char*, kCount>& keys);
    // Creates the parts that are missing. A forced reload reloads their
    // types in place: open boxes are using the parts.
    void Load(bool force);
    void Free();

    ZQEntity2DGUIElement* Get(size_t index) const { return index < kCount ? elements[index].get() : nullptr; }

    std::array<ZQEntityTypeRef, kCount> refs;
    std::array<std::unique_ptr<ZQEntity2DGUIElement>, kCount> elements;
};

// The type of a box made of parts: it reads the parts' references under the
// given keys and creates them with its resources.
class ZQEntityPartsBoxType : public ZQEntityDialogBoxType {
public:
    ZQEntityPartsBoxType(ZQDefinitionText* definition, const std::array<const char*, ZQDialogChildren::kCount>& keys);
    ~ZQEntityPartsBoxType() override;

    bool LoadResources(bool force) override;
    bool FreeResources() override;

    ZQDialogChildren children;
};

// A box made of parts: where it keeps each part, and the laid-out row of its
// buttons. Every placed part thinks with the box.
class ZQEntityPartsBox : public ZQEntityDialogBox {
public:
    static constexpr int32_t kMinWidth = 150;
    static constexpr int32_t kMinHeight = 50;

    using ZQEntityDialogBox::ZQEntityDialogBox;

    bool Think(float elapsedMs) override;

    ZQEntityPartsBoxType* PartsType() const { return static_cast<ZQEntityPartsBoxType*>(type); }

    int32_t buttonRowHeight = 0;
    int32_t buttonRowWidth = 0;
    std::array<ZQPoint, ZQDialogChildren::kCount> childPositions{};

protected:
    // The part moved to where this box keeps it; null when missing.
    ZQEntity2DGUIElement* PlacedChild(size_t index);
};
