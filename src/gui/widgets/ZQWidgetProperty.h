#pragma once
#include <cstdint>

// Numbered properties of the list and combo boxes, progress bars, counters,
// sliders and image wheels (the element base and the other widgets have
// theirs in ZQGuiProperty.h). The values of the list's and the wheel's data
// ids are pointer-sized: ZQEntity2DGUIDataProperties carries them whole,
// the 32-bit integer slots only when they fit.
enum WidgetProperty : int32_t {
    // Progress bars.
    GuiProp_ProgressFraction = 0x310,
    // List boxes (also forwarded by combo boxes).
    GuiProp_ListAddItem = 0x601,
    GuiProp_ListWidth = 0x602,
    GuiProp_ListSelection = 0x603,
    GuiProp_ListClear = 0x604,
    GuiProp_ListItemCount = 0x605,
    GuiProp_ListItemData = 0x606,
    GuiProp_ListLineUp = 0x607,
    GuiProp_ListLineDown = 0x608,
    GuiProp_ListTextFile = 0x609,
    GuiProp_ListScrollOnly = 0x60A,
    GuiProp_ListSelectText = 0x60B,
    GuiProp_ListSelectData = 0x60C,
    GuiProp_ListWrap = 0x60D,
    GuiProp_ListMaxItems = 0x60E,
    GuiProp_ListFirstVisible = 0x60F,
    GuiProp_ListHeight = 0x610,
    GuiProp_ListPageUp = 0x611,
    GuiProp_ListPageDown = 0x612,
    GuiProp_ListWrapPrefix = 0x613,
    GuiProp_ListDataAt = 0x614,
    GuiProp_ListClipLines = 0x615,
    // Counters.
    GuiProp_CounterValue = 0xA01,
    // Sliders.
    GuiProp_SliderDragging = 0xB01,
    GuiProp_SliderValue = 0xB02,
    // Image wheels.
    GuiProp_WheelCurrent = 0xC01,
    GuiProp_WheelCurrentData = 0xC02,
    GuiProp_WheelSelectData = 0xC03,
    GuiProp_WheelItemCount = 0xC04,
    GuiProp_WheelPosition = 0xC05,
    GuiProp_WheelClear = 0xC06,
    GuiProp_WheelCurrentImage = 0xC07,
    GuiProp_WheelPrevious = 0xC08,
    GuiProp_WheelNext = 0xC09,
    // Combo boxes.
    GuiProp_ComboOpen = 0xD01,
    GuiProp_ComboText = 0xD02,
    GuiProp_ComboData = 0xD03,
};

// Pointer-sized numbered properties: scenes hang their own records on list
// lines and wheel items. Same ids as the integer properties; an element
// answers true only for the ids it handles.
class ZQEntity2DGUIDataProperties {
public:
    virtual ~ZQEntity2DGUIDataProperties() = default;
    virtual bool SetDataProperty(int32_t id, intptr_t value) = 0;
    // For ids that take an input (the list's data at an index), *inOut holds
    // it on the way in.
    virtual bool GetDataProperty(int32_t id, intptr_t* inOut) const = 0;
};
