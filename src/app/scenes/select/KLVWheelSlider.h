#pragma once
#include <cstdint>

class ZQEntity2DGUIElement;

// A profile or arena wheel and the slider that scrolls it. While the slider
// is dragged the wheel turns to the slider's place; otherwise the slider
// shows where the wheel stands (1 at the first item, 0 at the last). A wheel
// of one item puts the slider at 0, an empty one at 1; neither divides.
// Either element may be missing.
void CoupleWheelAndSlider(ZQEntity2DGUIElement* wheel, ZQEntity2DGUIElement* slider);

// The wheel position (a fraction of a turn) for slider value v over n items;
// 0 for an empty wheel.
float WheelPositionForSlider(int32_t items, float value);
// The slider value for selected index k of n items (k -1: none).
float SliderValueForWheel(int32_t items, int32_t selected);
