/*
 * Runs a dialog box from its definition to its closing. The type reads the defaults, and the
 * constructor turns them into a frame, a size and perhaps a countdown. Each Think then follows a
 * drag, steps the countdown and lets the frame think, while moves and resizes go to the frame as
 * well so that both keep the same rectangle. Every way of closing passes through Close, which
 * leaves the decision to the owner scene.
 */
#include "gui/dialogs/ZQEntityDialogBox.h"

#include <algorithm>

#include "engine/core/ZQInputState.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/scenes/ZQEntity2DScene.h"

namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

// Keeps one side of a dragged dialog on the screen.
int32_t ClampToScreen(int32_t wanted, int32_t size, int32_t screenSize)
{
    // The far edge is checked last and wins: on a 640 wide screen a 100 wide dialog wanted at 600
    // lands at 540, while one 700 wide ends up at -60.
    int32_t at = std::max(wanted, 0);
    if (at + size > screenSize)
        at = screenSize - size;
    return at;
}

} // namespace

// ---- Type ------------------------------------------------------------------

ZQEntityDialogBoxType::ZQEntityDialogBoxType(ZQDefinitionText* definition) : ZQEntity2DGUIElementType(definition)
{
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    // A key that is missing leaves its member's default, such as the 64 by 64 size.
    if (text.FindKey("FrameEnt"))
        text.ReadTypeRef(&frameRef);
    if (text.FindKey("Width"))
        text.ReadInts(&boxWidth, 1);
    if (text.FindKey("Height"))
        text.ReadInts(&boxHeight, 1);
    if (text.FindKey("Title"))
        text.ReadString(&title);
    if (text.FindKey("TimeOut"))
        text.ReadFloats(&timeOut, 1);
}

std::unique_ptr<ZQEntityBase> ZQEntityDialogBoxType::CreateInstance()
{
    return std::make_unique<ZQEntityDialogBox>(this);
}

bool ZQEntityDialogBoxType::IsA(uint32_t code) const
{
    return code == ZQKindDialogBox || ZQEntity2DGUIElementType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityDialogBoxPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityDialogBoxType>(&definition);
}

// ---- Dialog ----------------------------------------------------------------

ZQEntityDialogBox::ZQEntityDialogBox(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    // Null when the type is not a dialog box type; the dialog then has no frame and no countdown.
    const ZQEntityDialogBoxType* own = DialogType();
    if (!own)
        return;
    if (own->timeOut > 0.0f) {
        timeLeft = own->timeOut;
        countingDown = 1;
    }
    // Only a frame type makes a frame, never any other registered class.
    frame = ZQEntityAs<ZQEntityDialogFrame>(CreateGuiElement(own->frameRef, ZQKindDialogFrame));
    if (frame) {
        frame->ownerDialog = this;
        frame->SetTitle(own->title);
    }
    // Comes after the frame is made, because SetSize is what passes the size on to it.
    ZQEntityDialogBox::SetSize(own->boxWidth, own->boxHeight);
}

// Defined here because destroying the frame needs its complete class, which the header only
// declares.
ZQEntityDialogBox::~ZQEntityDialogBox() = default;

bool ZQEntityDialogBox::Think(float elapsedMs)
{
    ZQEntityBase::Think(elapsedMs);
    FollowDrag();
    CountDown(elapsedMs);
    if (frame)
        frame->Think(elapsedMs);
    return true;
}

void ZQEntityDialogBox::FollowDrag()
{
    if (!dragging)
        return;
    const ZQPoint mouse = MousePosition;
    // A mouse that has not moved the dialog causes no redraw.
    if (x == mouse.x - dragOffset.x && y == mouse.y - dragOffset.y)
        return;
    // Marks the old rectangle, and the second call marks the new one; without the first, the area
    // the dialog leaves would not be marked here.
    Invalidate();
    SetPosition({ClampToScreen(mouse.x - dragOffset.x, width, kScreenWidth),
                 ClampToScreen(mouse.y - dragOffset.y, height, kScreenHeight)});
    Invalidate();
}

void ZQEntityDialogBox::CountDown(float elapsedMs)
{
    if (!countingDown)
        return;
    timeLeft -= elapsedMs;
    // If the close is refused, countingDown stays set, so the next Think asks again unless the
    // countdown was stopped or restarted meanwhile.
    if (timeLeft <= 0.0f)
        Close(ZQDialogResult_TimedOut);
    const ZQEntityDialogBoxType* own = DialogType();
    // Built by joining, never by formatting: the title comes from a
    // definition and may hold '%'.
    const int32_t seconds = std::max(int32_t(timeLeft / 1000.0f), 0);
    // Starts from the type's title each time, so the seconds do not pile up; a title given through
    // SetTitle is replaced while counting.
    const std::string title = own ? own->title : std::string{};
    // Seconds are cut, not rounded: 2999 ms left shows (2), and the last 999 ms show (0).
    if (frame)
        frame->SetTitle(title + " (" + std::to_string(seconds) + ")");
}

void ZQEntityDialogBox::StopCountdown()
{
    // Releases and key presses all come through here, so without this return each would overwrite
    // a title set through SetTitle.
    if (!countingDown)
        return;
    countingDown = 0;
    timeLeft = 0.0f;
    const ZQEntityDialogBoxType* own = DialogType();
    if (frame)
        frame->SetTitle(own ? own->title : std::string{});
}

bool ZQEntityDialogBox::Draw()
{
    if (frame)
        frame->Draw();
    return true;
}

void ZQEntityDialogBox::SetPosition(const ZQPoint& point)
{
    if (frame)
        frame->SetPosition(point);
    ZQEntity2DGUIElement::SetPosition(point);
}

void ZQEntityDialogBox::SetSize(int32_t newWidth, int32_t newHeight)
{
    if (frame)
        frame->SetSize(newWidth, newHeight);
    ZQEntity2DGUIElement::SetSize(newWidth, newHeight);
}

void ZQEntityDialogBox::SetRect(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    if (frame)
        frame->SetRect(newX, newY, newWidth, newHeight);
    ZQEntity2DGUIElement::SetRect(newX, newY, newWidth, newHeight);
}

void ZQEntityDialogBox::Invalidate() { InvalidateScreenRect({x, x + width, y, y + height}, true); }

bool ZQEntityDialogBox::IsInside(const ZQPoint& point) const
{
    // The edges are outside: with x 10 and width 64, only 11 to 73 count.
    return point.x > x && point.x < x + width && point.y > y && point.y < y + height;
}

bool ZQEntityDialogBox::InCloseBox(const ZQPoint& point) const
{
    // Gives null both for a missing frame and for one of another kind, so either answers false.
    const auto* drawn = dynamic_cast<const ZQEntityDrawnFrame*>(frame.get());
    return drawn && drawn->InCloseBox(point);
}

ZQPoint ZQEntityDialogBox::ClientOrigin() const
{
    ZQPoint origin{x, y};
    if (frame) {
        ZQPoint offset;
        frame->GetClientOffset(&offset);
        origin.x += offset.x;
        origin.y += offset.y;
    }
    return origin;
}

ZQEntity2DGUIElement* ZQEntityDialogBox::PlaceInClient(ZQEntity2DGUIElement* part, const ZQPoint& position) const
{
    if (part) {
        const ZQPoint origin = ClientOrigin();
        part->SetPosition({origin.x + position.x, origin.y + position.y});
    }
    return part;
}

int32_t ZQEntityDialogBox::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // Any release ends the countdown, even one outside the dialog.
    StopCountdown();
    // The release that ends a drag is taken wherever it lands, since clamping can leave the mouse
    // outside the dialog; the frame does not see it.
    if (dragging) {
        dragging = 0;
        return 1;
    }
    if (frame)
        frame->OnMouseUp(point, button);
    return IsInside(point) ? 1 : 0;
}

int32_t ZQEntityDialogBox::OnDoubleClick(const ZQPoint&, int32_t) { return 1; }

int32_t ZQEntityDialogBox::OnMouseDown(const ZQPoint& point, int32_t button)
{
    // The frame gets presses outside the dialog too, but only the position decides whether the
    // press is taken.
    if (frame)
        frame->OnMouseDown(point, button);
    return IsInside(point) ? 1 : 0;
}

int32_t ZQEntityDialogBox::OnMouseWheel(int32_t) { return 1; }

int32_t ZQEntityDialogBox::OnKeyDown(int32_t)
{
    // A key shows that someone is there, so the countdown ends, yet the key itself is not taken.
    StopCountdown();
    return 0;
}

int32_t ZQEntityDialogBox::OnKeyUp(int32_t) { return 0; }

void ZQEntityDialogBox::Close(int32_t closeResult)
{
    result = closeResult;
    if (ownerScene)
        ownerScene->CloseDialog(this);
}

void ZQEntityDialogBox::SetTimeout(float ms)
{
    if (ms > 0.0f) {
        countingDown = 1;
        timeLeft = ms;
    } else {
        // Also puts the plain title back, which clearing the fields alone would not do.
        StopCountdown();
    }
}

void ZQEntityDialogBox::SetTitle(const std::string& text)
{
    if (frame)
        frame->SetTitle(text);
}

void ZQEntityDialogBox::StartDrag(int32_t mouseX, int32_t mouseY)
{
    dragging = 1;
    // Grabbing a dialog at (100, 50) with the mouse at (130, 60) stores (30, 10); a mouse at (200,
    // 100) then puts the corner at (170, 90).
    dragOffset = {mouseX - x, mouseY - y};
}

int32_t ElementIntProperty(const ZQEntity2DGUIElement* element, int32_t id)
{
    int32_t value = 0;
    if (!element || !element->GetIntProperty(id, &value))
        return 0;
    return value;
}

int32_t ElementUIntProperty(const ZQEntity2DGUIElement* element, int32_t id)
{
    uint32_t value = 0;
    if (!element || !element->GetUIntProperty(id, &value))
        return 0;
    return int32_t(value);
}

ZQPoint MeasureText(ZQEntity2DGUIElement& label, const std::string& text)
{
    label.SetStringProperty(GuiProp_TextSet, text);
    // Thinking for 0 ms lets the label take in the new text without time passing, and has to come
    // before the sizes are read. The label keeps this text afterwards.
    label.Think(0.0f);
    return {ElementIntProperty(&label, GuiProp_TextWidth), ElementIntProperty(&label, GuiProp_TextHeight)};
}
