/*
 * Moves and copies the shapes the swept test works on; a circle is placed by its centre alone,
 * while a rectangle must change its edges and centre together.
 */
#include "board/model/KLVCollisionBase.h"

void KLVCollisionBase::SetCentre(float x, float y)
{
    centreX = x;
    centreY = y;
}

std::unique_ptr<KLVCollisionBase> KLVCollisionBase::Clone() const { return nullptr; }

void KLVCollisionBase::SetBounds(float newLeft, float newTop, float newRight, float newBottom)
{
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
    centreX = (right - left) / 2.0f + left;
    centreY = (bottom - top) / 2.0f + top;
}

std::unique_ptr<KLVCollisionBase> KLVCollisionCircle::Clone() const
{
    // The edges keep their defaults, which a circle never reads.
    auto copy = std::make_unique<KLVCollisionCircle>();
    copy->centreX = centreX;
    copy->centreY = centreY;
    copy->radius = radius;
    return copy;
}

void KLVCollisionRect::SetCentre(float x, float y)
{
    if (x == centreX && y == centreY)
        return;
    const float width = right - left;
    const float height = bottom - top;
    left = x - width / 2.0f;
    // Derived from the new left edge, so the width survives: a 20 wide rectangle centred on x =
    // 100 gets 90 and 110.
    right = left + width;
    top = y - height / 2.0f;
    bottom = top + height;
    centreX = x;
    centreY = y;
}

std::unique_ptr<KLVCollisionBase> KLVCollisionRect::Clone() const
{
    auto copy = std::make_unique<KLVCollisionRect>();
    copy->SetBounds(left, top, right, bottom);
    copy->isContainer = isContainer;
    return copy;
}
