#pragma once
// The scroll bar beside an image wheel: while the bar is dragged the wheel
// follows it, otherwise the bar follows the wheel. Shared by the scenes that
// choose players, arenas and campaigns on a wheel.
#include <algorithm>
#include <cstdint>

#include "gui/ZQEntity2DGUIElement.h"
#include "gui/ZQWidgetProperty.h"

// The wheel's position (a fraction of one turn) for the bar's value v
// (0 .. 1) over count items; count must be at least 1. The bar's left end
// shows the last item, so that the bar and the wheel turn the same way.
inline float WheelPositionForSlider(int32_t count, float v)
{
    const float share = 1.0f / float(count);
    return (1.0f - share) * (1.0f - v) + share * 0.5f;
}

// The bar's value for the wheel's selected index: 1 - index / (count - 1).
// A wheel of one item puts the bar at 0, an empty wheel or one without a
// selection at 1; neither divides.
inline float SliderValueForWheel(int32_t count, int32_t selected)
{
    if (count <= 0 || selected < 0)
        return 1.0f;
    if (count == 1)
        return 0.0f;
    const int32_t k = std::min(selected, count - 1);
    return 1.0f - float(k) / float(count - 1);
}

// One frame of the coupling; either element may be missing. An empty wheel
// is left alone: there is no position to turn it to.
inline void CoupleWheelAndSlider(ZQEntity2DGUIElement* wheel, ZQEntity2DGUIElement* slider)
{
    if (!wheel || !slider)
        return;
    int32_t dragging = 0, count = 0, selected = -1;
    float value = 0.0f;
    slider->GetIntProperty(GuiProp_SliderDragging, &dragging);
    slider->GetFloatProperty(GuiProp_SliderValue, &value);
    wheel->GetIntProperty(GuiProp_WheelItemCount, &count);
    wheel->GetIntProperty(GuiProp_WheelCurrent, &selected);
    if (dragging) {
        if (count > 0)
            wheel->SetFloatProperty(GuiProp_WheelPosition, WheelPositionForSlider(count, value));
        return;
    }
    slider->SetFloatProperty(GuiProp_SliderValue, SliderValueForWheel(count, selected));
}
