/*
 * Gives a dialog its default behaviour: each input handler declines by returning 0, closing goes
 * through the owner scene, and the countdown fields are armed or cleared together.
 */
#include "gui/ZQEntityDialogBox.h"

#include "gui/ZQEntity2DScene.h"

int32_t ZQEntityDialogBox::OnMouseUp(const ZQPoint&, int32_t) { return 0; }
int32_t ZQEntityDialogBox::OnDoubleClick(const ZQPoint&, int32_t) { return 0; }
int32_t ZQEntityDialogBox::OnMouseDown(const ZQPoint&, int32_t) { return 0; }
int32_t ZQEntityDialogBox::OnMouseWheel(int32_t) { return 0; }
int32_t ZQEntityDialogBox::OnKeyDown(int32_t) { return 0; }
int32_t ZQEntityDialogBox::OnKeyUp(int32_t) { return 0; }

void ZQEntityDialogBox::Close(int32_t closeResult)
{
    result = closeResult;
    // Without an owner scene only the result is stored.
    if (ownerScene)
        ownerScene->CloseDialog(this);
}

void ZQEntityDialogBox::SetTimeout(float ms)
{
    // NaN fails this test too, so it stops the countdown.
    if (ms > 0.0f) {
        countingDown = 1;
        timeLeft = ms;
    } else {
        countingDown = 0;
        timeLeft = 0.0f;
    }
}
