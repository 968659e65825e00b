/*
 * Keeps a wheel and its slider in step: CoupleWheelAndSlider reads both elements, then writes to
 * one of them at most, so a single call cannot feed back on itself.
 */
#include "app/scenes/select/KLVWheelSlider.h"

#include <algorithm>

#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"

float WheelPositionForSlider(int32_t items, float value)
{
    if (items <= 0)
        return 0.0f;
    const float step = 1.0f / float(items);
    // Maps the slider to item centres: with 4 items, value 1 gives 0.125 and value 0 gives 0.875,
    // the middles of the first and last quarter.
    return (1.0f - step) * (1.0f - value) + step * 0.5f;
}

float SliderValueForWheel(int32_t items, int32_t selected)
{
    if (items <= 0 || selected < 0)
        return 1.0f;
    if (items == 1)
        return 0.0f;
    const int32_t k = std::min(selected, items - 1);
    return 1.0f - float(k) / float(items - 1);
}

void CoupleWheelAndSlider(ZQEntity2DGUIElement* wheel, ZQEntity2DGUIElement* slider)
{
    if (!wheel || !slider)
        return;
    int32_t dragging = 0, items = 0, selected = -1;
    float value = 0.0f;
    slider->GetIntProperty(GuiProp_SliderDragging, &dragging);
    slider->GetFloatProperty(GuiProp_SliderValue, &value);
    wheel->GetIntProperty(GuiProp_WheelItemCount, &items);
    wheel->GetIntProperty(GuiProp_WheelCurrent, &selected);
    // A dragged slider is left alone here, even over an empty wheel.
    if (dragging) {
        if (items > 0)
            wheel->SetFloatProperty(GuiProp_WheelPosition, WheelPositionForSlider(items, value));
        return;
    }
    slider->SetFloatProperty(GuiProp_SliderValue, SliderValueForWheel(items, selected));
}
