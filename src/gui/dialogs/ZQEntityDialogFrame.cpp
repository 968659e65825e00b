/*
 * Implements the frames around a dialog box: settings come from a definition, the title is a
 * separate element moved along with the frame, and the drawing frames paint background, title bar,
 * close box and border. Settings and images live in the type object, which instances reach by
 * casting their type pointer, so frames of one type share them. A mouse press is tested against
 * the close box first and the title bar second, and both act on ownerDialog, which may be null.
 * Think compares the mouse position with the last hover state and requests redraws on a change;
 * drawing then reads the mouse position again to decide on the outline.
 */
#include "gui/dialogs/ZQEntityDialogFrame.h"

#include "engine/core/ZQInputState.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/dialogs/ZQEntityDialogBox.h"

namespace {

constexpr ZQColour kHoverOutline = ZQColour::FromRGBA(255, 255, 0, 255);
constexpr ZQColour kNoFill = ZQColour{0, 0, 0, 0};

// Leaves the output untouched when the key is absent, which is how the default colours survive a
// definition that does not mention them.
void ReadColour(ZQDefinitionText& definition, const char* key, ZQColour* out)
{
    if (definition.FindKey(key))
        definition.ReadColor(out);
}

// The edges count as outside: with left 10 and right 20, only x from 11 to 19 passes. Rectangles
// in this code are filled in the order left, right, top, bottom, so a new one written as left,
// top, right, bottom would test the wrong area.
bool StrictlyInside(const ZQPoint& point, const ZQRect& rect)
{
    return point.x > rect.left && point.x < rect.right && point.y > rect.top && point.y < rect.bottom;
}

// Definition keys of the image parts, in Part order.
constexpr const char* kImageKeys[ZQEntityImageFrameType::PartCount] = {
    "BackgroundImg", "TitleImg", "TopLeftImg", "TopRightImg", "BottomLeftImg",
    "BottomRightImg", "TopImg", "LeftImg", "RightImg", "BottomImg",
};

} // namespace

// ---- Frame base ------------------------------------------------------------

ZQEntityDialogFrameType::ZQEntityDialogFrameType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    // Without a definition the member initialisers stand, for example a title height of 12 and no
    // title.
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    // Read through a 32-bit integer because the field is a single byte. Any nonzero value is
    // stored as 1, and a failed read keeps the earlier value.
    int32_t flag = hasTitle;
    if (text.FindKey("HasTitle") && text.ReadInts(&flag, 1))
        hasTitle = flag != 0;
    if (text.FindKey("TitleHeight"))
        text.ReadInts(&titleHeight, 1);
    // Both coordinates go through a local array and are assigned together, so a read that reports
    // failure leaves the offset as it was.
    int32_t offset[2] = {titleOffset.x, titleOffset.y};
    if (text.FindKey("TitleOffset") && text.ReadInts(offset, 2))
        titleOffset = {offset[0], offset[1]};
    if (text.FindKey("TitleTextEnt"))
        text.ReadTypeRef(&titleTextRef);
}

std::unique_ptr<ZQEntityBase> ZQEntityDialogFrameType::CreateInstance()
{
    return std::make_unique<ZQEntityDialogFrame>(this);
}

// Accepts its own kind and then asks the base, so a frame type also passes wherever a more general
// GUI element kind is asked for.
bool ZQEntityDialogFrameType::IsA(uint32_t code) const
{
    return code == ZQKindDialogFrame || ZQEntity2DGUIElementType::IsA(code);
}

ZQEntityDialogFrame::ZQEntityDialogFrame(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    // The title is a GUI element type or nothing: a definition cannot make
    // any other registered class here.
    titleText = CreateGuiElement(FrameType()->titleTextRef);
    if (titleText)
        ReloadElementType(titleText.get(), false);
}

ZQEntityDialogFrame::~ZQEntityDialogFrame() = default;

// The title has a screen position of its own and would stay behind if only the frame moved. With
// the default offset of 3, 3, a frame at 100, 50 puts its title at 103, 53.
void ZQEntityDialogFrame::SetPosition(const ZQPoint& point)
{
    ZQEntity2DGUIElement::SetPosition(point);
    if (titleText) {
        const ZQPoint offset = FrameType()->titleOffset;
        titleText->SetPosition({point.x + offset.x, point.y + offset.y});
    }
}

// Goes through the virtual SetPosition instead of writing x and y, so the title follows here too.
void ZQEntityDialogFrame::SetRect(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    SetPosition({newX, newY});
    SetSize(newWidth, newHeight);
}

// Redraws belong to the dialog, so the request is passed on; a frame without an owner drops it.
void ZQEntityDialogFrame::Invalidate()
{
    if (ownerDialog)
        ownerDialog->Invalidate();
}

// The point is not examined, so a drag ends wherever the button is released, even when the mouse
// has left the title bar.
int32_t ZQEntityDialogFrame::OnMouseUp(const ZQPoint&, int32_t)
{
    if (ownerDialog)
        ownerDialog->dragging = 0;
    return 0;
}

// For a frame at 100, 50 that is 200 wide with a title height of 12, presses at x 101 to 299 and y
// 51 to 61 hit the title bar. The result is 1 for such a press even when no owner is there to
// drag.
int32_t ZQEntityDialogFrame::OnMouseDown(const ZQPoint& point, int32_t)
{
    const ZQEntityDialogFrameType* own = FrameType();
    if (!own->hasTitle || !StrictlyInside(point, {x, x + width, y, y + own->titleHeight}))
        return 0;
    if (ownerDialog)
        ownerDialog->StartDrag(point.x, point.y);
    return 1;
}

// The string is kept even when there is no title element, so GetTitle still answers with it.
void ZQEntityDialogFrame::SetTitle(const std::string& text)
{
    title = text;
    if (titleText) {
        titleText->SetIntProperty(GuiProp_Justify, ZQJustify_Left);
        titleText->SetStringProperty(GuiProp_TextSet, text);
    }
    Invalidate();
}

// Returns the pointer it was given, so a caller can read the result within the same expression.
// The title height counts here whether or not hasTitle is set.
ZQPoint* ZQEntityDialogFrame::GetClientOffset(ZQPoint* out) const
{
    *out = {1, FrameType()->titleHeight};
    return out;
}

// ---- Frames that draw --------------------------------------------------------

ZQEntityDrawnFrameType::ZQEntityDrawnFrameType(ZQDefinitionText* definition, ZQColour defaultFace)
    : ZQEntityDialogFrameType(definition), face(defaultFace)
{
    if (!definition)
        return;
    // Highlight and shadow start from their member initialisers and face from the constructor
    // argument, which lets each derived frame type choose its own default face.
    ReadColour(*definition, "Highlight", &highlight);
    ReadColour(*definition, "Shadow", &shadow);
    ReadColour(*definition, "Face", &face);
    int32_t flag = sysClose;
    if (definition->FindKey("SysClose") && definition->ReadInts(&flag, 1))
        sysClose = flag != 0;
}

bool ZQEntityDrawnFrame::Think(float elapsedMs)
{
    ZQEntityBase::Think(elapsedMs);
    // A dialog marked as redrawn every frame is invalidated on each tick. For the others, the two
    // hover checks below invalidate just the area that changed.
    if (!ownerDialog || ownerDialog->redrawnEveryFrame)
        Invalidate();
    if (titleText)
        titleText->Think(elapsedMs);
    const int32_t titleHeight = DrawnType()->titleHeight;
    // With a frame at 100, 50, width 200 and title height 12, this spans 287 to 299 across and 50
    // to 62 down, while the close box spans only 287 to 296 and 53 to 62.
    const ZQRect hoverArea{x + width - titleHeight - 1, x + width - 1, y, y + titleHeight};
    const uint8_t hover = StrictlyInside(MousePosition, hoverArea) ? 1 : 0;
    // Acts on a change only, so a resting mouse causes no redraw here. The new state has to be
    // stored afterwards, or the area would be invalidated on each tick.
    if (hover != closeHover) {
        InvalidateScreenRect(hoverArea, true);
        closeHover = hover;
    }
    // The outline follows the close box itself, which the hover area does
    // not match to the pixel.
    const uint8_t outlined = InCloseBox(MousePosition) ? 1 : 0;
    if (outlined != outlineShown) {
        // The outline's lines lie on its right and bottom edges too.
        const ZQRect outline = HoverOutline();
        InvalidateScreenRect({outline.left, outline.right + 1, outline.top, outline.bottom + 1}, true);
        outlineShown = outlined;
    }
    return true;
}

// The close box sits in the title bar, so it needs the title as well as the SysClose setting.
bool ZQEntityDrawnFrame::HasCloseBox() const { return DrawnType()->hasTitle && DrawnType()->sysClose; }

// Measured back from the frame's right edge, so it follows a resize. Drawing, hit testing and the
// hover outline all take the box from here and stay in agreement.
ZQRect ZQEntityDrawnFrame::CloseBox() const
{
    const int32_t titleHeight = DrawnType()->titleHeight;
    return {x + width - titleHeight - 1, x + width - 4, y + 3, y + titleHeight};
}

bool ZQEntityDrawnFrame::InCloseBox(const ZQPoint& point) const
{
    return HasCloseBox() && StrictlyInside(point, CloseBox());
}

// One pixel beyond the box on the left and top, and level with its right and bottom values. A box
// of 287 to 296 by 53 to 62 gives an outline of 286 to 296 by 52 to 62.
ZQRect ZQEntityDrawnFrame::HoverOutline() const
{
    const ZQRect box = CloseBox();
    return {box.left - 1, box.right, box.top - 1, box.bottom};
}

// The base handler runs even after Close, and its result is what the caller gets. Close must
// therefore leave this frame and its owner alive until this call returns.
int32_t ZQEntityDrawnFrame::OnMouseDown(const ZQPoint& point, int32_t button)
{
    if (InCloseBox(point) && ownerDialog)
        ownerDialog->Close(ZQDialogResult_CloseBox);
    return ZQEntityDialogFrame::OnMouseDown(point, button);
}

// Has to agree with the border sizes. Of the border width of 20, 10 lies left of the content and
// 10 right of it.
ZQPoint* ZQEntityDrawnFrame::GetClientOffset(ZQPoint* out) const
{
    *out = {10, DrawnType()->titleHeight + 8};
    return out;
}

// With a title height of 12 the border takes 32 in all: 20 above the content, as in
// GetClientOffset, and 12 below it.
int32_t ZQEntityDrawnFrame::GetBorderHeight() const { return DrawnType()->titleHeight + 20; }

void ZQEntityDrawnFrame::DrawCloseBox(const ZQColour& fill, const ZQColour& light, const ZQColour& dark) const
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen || !HasCloseBox())
        return;
    const ZQRect box = CloseBox();
    screen->DrawBevelBox(&box, &fill, &light, &dark);
    // Tests the mouse at drawing time instead of using outlineShown. Think notices the same change
    // and invalidates the area, so the outline also disappears once the mouse leaves.
    if (StrictlyInside(MousePosition, box)) {
        const ZQRect outline = HoverOutline();
        screen->DrawRect(&outline, &kHoverOutline);
    }
}

void ZQEntityDrawnFrame::DrawTitleText() const
{
    if (titleText)
        titleText->Draw();
}

// ---- Image frame -------------------------------------------------------------

ZQEntityImageFrameType::ZQEntityImageFrameType(ZQDefinitionText* definition)
    : ZQEntityDrawnFrameType(definition, ZQColour::FromRGBA(24, 187, 255, 224))
{
    if (!definition)
        return;
    // The key and the name share one index, so the key table must keep the order of Part. A new
    // part without a key at its place would pass a null pointer to FindKey.
    for (int part = 0; part < PartCount; ++part) {
        if (definition->FindKey(kImageKeys[part]))
            definition->ReadString(&imageNames[size_t(part)]);
    }
}

// The images must be released here, because by the time the base destructor runs this override can
// no longer be reached through a virtual call.
ZQEntityImageFrameType::~ZQEntityImageFrameType() { ZQEntityImageFrameType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntityImageFrameType::CreateInstance()
{
    return std::make_unique<ZQEntityImageFrame>(this);
}

bool ZQEntityImageFrameType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        ZQAssetCache* cache = ZQAssetCache::GetSingleton();
        for (size_t part = 0; part < PartCount; ++part) {
            // Filled slots are skipped, so no entry is overwritten while still held, and each one
            // is matched by a single release in FreeResources. A part without a name or cache
            // stays null, and drawing copes with that.
            if (cache && !images[part] && !imageNames[part].empty())
                images[part] = cache->OpenImage(imageNames[part], 0);
        }
    });
}

bool ZQEntityImageFrameType::FreeResources()
{
    // Held to the end of the method, so the base's FreeResources runs under it as well.
    const auto guard = LockResources();
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    // Iterates by reference so that the slot itself is cleared. A second call, such as the
    // destructor's after an explicit free, then finds nothing left to release.
    for (ZQImageEntry*& image : images) {
        if (image && cache)
            cache->ReleaseImage(image);
        image = nullptr;
    }
    return ZQEntityBaseType::FreeResources();
}

ZQEntityImageFrame::ZQEntityImageFrame(ZQEntityBaseType* entityType) : ZQEntityDrawnFrame(entityType)
{
    ImageType()->LoadResources(false);
}

// Does nothing for a part without an image. Callers that need a fallback must test the slot
// themselves, as Draw does for the background and the title.
void ZQEntityImageFrame::TilePart(ZQEntityImageFrameType::Part part, int32_t atX, int32_t atY, int32_t w,
                                  int32_t h, bool keyed)
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    ZQEntityImageFrameType* own = ImageType();
    if (!screen || !own->images[part])
        return;
    if (screen->BlitTiled(own->images[part]->handle, atX, atY, w, h, keyed))
        return;
    // The slot is read again after the forced reload, since the entry may have changed or be gone.
    // The result of the second blit is ignored, so a part gets one retry per call, and Invalidate
    // asks for another draw.
    own->LoadResources(true);
    Invalidate();
    if (own->images[part])
        screen->BlitTiled(own->images[part]->handle, atX, atY, w, h, keyed);
}

// The order builds up the layers: background, title bar, close box, title text, and the border
// last so that its corners and edges lie over the rest.
bool ZQEntityImageFrame::Draw()
{
    ZQEntityImageFrameType* own = ImageType();
    own->LoadResources(false);
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return true;
    using Part = ZQEntityImageFrameType::Part;
    // The picture is inset by one pixel on each side, so a frame 200 wide gets 198 pixels of
    // background starting at x + 1. The bevelled box used without a picture covers the full size.
    if (own->images[Part::Background]) {
        TilePart(Part::Background, x + 1, y + 1, width - 2, height - 2, false);
    } else {
        const ZQRect box{x, x + width, y, y + height};
        screen->DrawBevelBox(&box, &own->face, &own->highlight, &own->shadow);
    }
    if (own->hasTitle) {
        if (own->images[Part::Title]) {
            TilePart(Part::Title, x + 1, y + 1, width - 2, own->titleHeight, false);
        } else {
            // For a frame at 100, 50, width 200 and title height 12, the bar runs from 102 to 298
            // across and from 52 to 64 down.
            const ZQRect bar{x + 2, x + width - 2, y + 2, y + 2 + own->titleHeight};
            screen->FillRect(&bar, &own->shadow);
        }
        // Shadow and highlight are passed in the opposite order to the frame's own bevel, which
        // turns the box's bevel around. The fill is fully transparent here, whereas the vector
        // frame uses its face colour.
        DrawCloseBox(kNoFill, own->shadow, own->highlight);
        DrawTitleText();
    }
    DrawBorder();
    return true;
}

// Relies on Draw having checked the screen, since the pointer is used here without a test.
void ZQEntityImageFrame::DrawBorder() const
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    const ZQEntityImageFrameType* own = ImageType();
    using Part = ZQEntityImageFrameType::Part;
    const ZQImageEntry* topLeft = own->images[Part::TopLeft];
    const ZQImageEntry* topRight = own->images[Part::TopRight];
    const ZQImageEntry* bottomLeft = own->images[Part::BottomLeft];
    const ZQImageEntry* bottomRight = own->images[Part::BottomRight];
    // The edge strips are measured from the corner sizes, so all four corners are needed. If one
    // is missing, the whole border becomes single lines, even when edge images are loaded.
    if (!topLeft || !topRight || !bottomLeft || !bottomRight) {
        screen->DrawHLine(y, x, x + width - 1, &own->highlight);
        screen->DrawVLine(x, y, y + height - 1, &own->highlight);
        screen->DrawHLine(y + height - 1, x, x + width - 1, &own->shadow);
        screen->DrawVLine(x + width - 1, y, y + height - 1, &own->shadow);
        return;
    }
    screen->Blit(topLeft->handle, x, y, 0, 0, -1, -1, true);
    screen->Blit(topRight->handle, x + width - topRight->width, y, 0, 0, -1, -1, true);
    screen->Blit(bottomLeft->handle, x, y + height - bottomLeft->height, 0, 0, -1, -1, true);
    screen->Blit(bottomRight->handle, x + width - bottomRight->width, y + height - bottomRight->height, 0, 0, -1, -1,
                 true);
    // The strip fills what the corners leave: with corners 16 wide on a frame 200 wide, it starts
    // at x + 16 and is 168 wide. Each side uses its own two corners, so they may differ in size,
    // and a missing edge image just leaves its side out.
    if (const ZQImageEntry* top = own->images[Part::Top])
        screen->BlitTiled(top->handle, x + topLeft->width, y, width - topRight->width - topLeft->width, top->height,
                          true);
    if (const ZQImageEntry* left = own->images[Part::Left])
        screen->BlitTiled(left->handle, x, y + topLeft->height, left->width,
                          height - bottomLeft->height - topLeft->height, true);
    if (const ZQImageEntry* right = own->images[Part::Right])
        screen->BlitTiled(right->handle, x + width - right->width, y + topRight->height, right->width,
                          height - bottomRight->height - topRight->height, true);
    if (const ZQImageEntry* bottom = own->images[Part::Bottom])
        screen->BlitTiled(bottom->handle, x + bottomLeft->width, y + height - bottom->height,
                          width - bottomRight->width - bottomLeft->width, bottom->height, true);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityImageFramePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityImageFrameType>(&definition);
}

// ---- Vector frame ------------------------------------------------------------

ZQEntityVectorFrameType::ZQEntityVectorFrameType(ZQDefinitionText* definition)
    : ZQEntityDrawnFrameType(definition, ZQColour::FromRGBA(0, 70, 114, 224))
{
}

std::unique_ptr<ZQEntityBase> ZQEntityVectorFrameType::CreateInstance()
{
    return std::make_unique<ZQEntityVectorFrame>(this);
}

// Needs only the type's colours, so unlike the image frame there is nothing to load before
// drawing.
bool ZQEntityVectorFrame::Draw()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return true;
    const ZQEntityDrawnFrameType* own = DrawnType();
    const ZQRect box{x, x + width, y, y + height};
    screen->DrawBevelBox(&box, &own->face, &own->highlight, &own->shadow);
    if (own->hasTitle) {
        const ZQRect bar{x + 2, x + width - 2, y + 2, y + 2 + own->titleHeight};
        screen->FillRect(&bar, &own->shadow);
        DrawCloseBox(own->face, own->shadow, own->highlight);
        DrawTitleText();
    }
    return true;
}

std::unique_ptr<ZQEntityBaseType> ZQEntityVectorFramePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityVectorFrameType>(&definition);
}
