/*
 * Shows a scrolling list of text lines with an optional outline, two arrows and a thumb that can
 * be dragged. The model holds the items, the selection and the first visible index, while a fixed
 * row of line elements is refilled from it on each Think. Geometry is computed afresh from the
 * first line's font, the up arrow's sprite and the item count, so layout, drawing and clicks work
 * from the same sizes. Text comes in through string properties or a file, is wrapped by pixel
 * width if the type asks for it, and ends up as model items. Draw leaves the list's width, height
 * and thumb rectangle behind for later use.
 */
#include "gui/widgets/ZQEntity2DGUIListBox.h"

#include <algorithm>

#include "engine/core/ZQInputState.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/widgets/ZQWidgetDefinition.h"

namespace {

// The colour with the list's alpha in place of its own.
ZQColour WithAlpha(ZQColour colour, uint32_t alpha)
{
    // The cap comes before the narrowing: 300 becomes 255, where a bare cast would give 44.
    colour.alpha = uint8_t(std::min<uint32_t>(alpha, 255));
    return colour;
}

// Casting down and back changes a value that needs more than 32 bits: 4294967301 comes back as 5
// and is rejected.
bool FitsInt32(intptr_t value) { return value == intptr_t(int32_t(value)); }

} // namespace

ZQEntity2DGUIListBoxType::ZQEntity2DGUIListBoxType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    WidgetKeys::Ref(definition, "TextEnt", &textRef);
    // ListHeight counts rows, not pixels. The list creates one line element per row, so this bound
    // also limits how many elements a definition can ask for.
    WidgetKeys::BoundedInt(definition, "ListHeight", 0, kMaxListHeight, &listHeight);
    WidgetKeys::BoundedInt(definition, "ListWidth", 0, kMaxListWidth, &listWidth);
    WidgetKeys::BoundedInt(definition, "LineHeight", 0, kMaxLineHeight, &lineHeight);
    WidgetKeys::Flag(definition, "Wrap", &wrap);
    WidgetKeys::Flag(definition, "Outline", &outline);
    WidgetKeys::Rgb(definition, "BoxColor", &boxColour);
    WidgetKeys::Rgb(definition, "BoxLightColor", &boxLightColour);
    WidgetKeys::Rgb(definition, "BoxShadowColor", &boxShadowColour);
    WidgetKeys::Rgb(definition, "HighlightColor", &highlightColour);
    WidgetKeys::Rgba(definition, "BackgroundColor", &backgroundColour);
    WidgetKeys::Ref(definition, "UpArrowEnt", &upArrowRef);
    WidgetKeys::Ref(definition, "DownArrowEnt", &downArrowRef);
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIListBoxType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIListBox>(this);
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIListBoxPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIListBoxType>(&definition);
}

ZQEntity2DGUIListBox::ZQEntity2DGUIListBox(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    const ZQEntity2DGUIListBoxType* own = ListType();
    // A line that cannot be created stays in the vector as null, so that index i still means row
    // i; loops over the lines test for it.
    for (int32_t i = 0; i < own->listHeight; ++i)
        lines.push_back(CreateGuiElement(own->textRef));
    upArrow = CreateGuiElement(own->upArrowRef);
    downArrow = CreateGuiElement(own->downArrowRef);
    model.listHeight = own->listHeight;
    // The geometry comes from the line font and the arrow sprite: loaded
    // now, the first frame is laid out like every later one.
    if (!lines.empty())
        ReloadElementType(lines[0].get(), false);
    ReloadElementType(upArrow.get(), false);
    ReloadElementType(downArrow.get(), false);
}

// The first line speaks for the others because they share one type, and the up arrow speaks for
// both arrows. A missing line or arrow leaves its sizes at 0. The item count is an input too, so a
// result kept across an added item may be out of date.
ZQListGeometry ZQEntity2DGUIListBox::Geometry() const
{
    const ZQEntity2DGUIListBoxType* own = ListType();
    int32_t glyph = 0, pitch = 0;
    if (!lines.empty() && lines[0]) {
        lines[0]->GetIntProperty(GuiProp_FontLineHeight, &glyph);
        lines[0]->GetIntProperty(GuiProp_FontCharPitch, &pitch);
    }
    uint32_t aw = 0, ah = 0;
    if (upArrow) {
        upArrow->GetUIntProperty(GuiProp_SpriteWidth, &aw);
        upArrow->GetUIntProperty(GuiProp_SpriteHeight, &ah);
    }
    return ZQListGeometry::Compute(glyph, pitch, own->lineHeight, own->listWidth, own->listHeight, int32_t(aw),
                                   int32_t(ah), model.Count());
}

void ZQEntity2DGUIListBox::Invalidate()
{
    // The 20 extra pixels on the right take in the scroll bar, whose arrows start 6 pixels past
    // the text.
    const ZQListGeometry g = Geometry();
    InvalidateScreenRect({x, x + g.width + 20, y, y + g.height}, true);
}

void ZQEntity2DGUIListBox::ClearItems()
{
    model.Clear();
    // Forgetting the name lets the same file be loaded again after a clear; SetStringProperty
    // skips a name equal to this one.
    textFile.clear();
}

void ZQEntity2DGUIListBox::AddText(const std::string& text)
{
    // Without a wrap font the text stays one entry, line ends included. The list's current tint
    // goes along with it, and LayOutLines later colours each row from its item instead of from the
    // list.
    const ZQEntity2DGUIFont* font = WrapFont();
    model.Add(font ? WrapToLines(*font, text) : std::vector<std::string>{text}, colour);
    Invalidate();
}

// Null tells the callers not to wrap by pixels. That is the case when wrapping is off, the width
// is 0, or the first line is missing or has no font.
const ZQEntity2DGUIFont* ZQEntity2DGUIListBox::WrapFont() const
{
    const ZQEntity2DGUIListBoxType* own = ListType();
    return own->wrap && own->listWidth > 0 && !lines.empty() && lines[0] ? lines[0]->GetFont() : nullptr;
}

std::vector<std::string> ZQEntity2DGUIListBox::WrapToLines(const ZQEntity2DGUIFont& font, const std::string& text) const
{
    // The width counts the font's pitch, which a proportional font's letters
    // mostly stay under: wrapping by pixels fills the box the list draws.
    const int32_t width = Geometry().width;
    const std::string* indent = wrapPrefix.empty() ? nullptr : &wrapPrefix;
    std::vector<std::string> wrapped;
    size_t start = 0;
    // Lines end at CR and any LF is dropped: "one\r\n\r\ntwo" is cut into "one", an empty line and
    // "two". After a final "\r\n" only the LF is left, which adds nothing. An LF without a CR does
    // not break the line, so "a\nb" becomes "ab", and an empty text gives no lines at all.
    while (start < text.size()) {
        const size_t cr = text.find('\r', start);
        std::string line = text.substr(start, cr == std::string::npos ? std::string::npos : cr - start);
        std::erase(line, '\n');
        // A CR ends its line even when empty; text after the last CR needs something in it.
        if (cr != std::string::npos || !line.empty())
            for (std::string& part : WrapLineToPixels(font, line, width, indent))
                wrapped.push_back(std::move(part));
        if (cr == std::string::npos)
            break;
        start = cr + 1;
    }
    return wrapped;
}

void ZQEntity2DGUIListBox::LoadTextFile(const std::string& name)
{
    ClearItems();
    Invalidate();
    // This has to follow ClearItems, which empties the name. It is set before the file is opened,
    // so a file that failed to open is remembered as well, and setting the same name again does
    // not retry it.
    textFile = name;
    ZQFileSystem* files = CurrentFileSystem;
    ZQFile* file = files ? files->OpenFile(name, ZQFileOpen::Read | ZQFileOpen::Binary) : nullptr;
    if (!file)
        return;
    // Help pages are small; a huge file would only fill memory with lines.
    const int32_t size = file->GetSize();
    if (size > int32_t(kListTextFileCap))
        LogMessage("Text file %s is longer than %u bytes; the rest is not shown.", name.c_str(),
                   unsigned(kListTextFileCap));
    // A negative size gives an empty buffer, and then nothing is read.
    std::string bytes(size_t(std::clamp(size, 0, int32_t(kListTextFileCap))), '\0');
    const int32_t read = bytes.empty() ? 0 : file->ReadBytes(int32_t(bytes.size()), bytes.data());
    // A short read cuts the buffer to the bytes that arrived, so its zero filling never turns into
    // text; a negative result empties it.
    bytes.resize(size_t(std::max(read, 0)));
    files->CloseFile(file);
    // A wrapping list breaks the file's lines by their drawn width itself.
    const int32_t splitWidth = WrapFont() ? int32_t(kListTextFileCap) : ListType()->listWidth;
    // For a wrapping list the split width equals the size cap, which no line of the buffer can
    // exceed, so the breaking by width is left to AddText. Otherwise lines are split to ListWidth
    // here.
    for (const std::string& line : SplitListText(bytes, splitWidth))
        AddText(line);
    // Selecting the first item after the lines are in lets a new page open at its start.
    model.SetSelection(0);
    Invalidate();
}

// False means that the id is not a scrolling command, and SetIntProperty then goes on with its own
// cases. The arrows use the same path in OnClick, so keys and clicks scroll alike.
bool ZQEntity2DGUIListBox::LineKey(int32_t id)
{
    switch (id) {
    case GuiProp_ListLineUp: model.LineUp(); break;
    case GuiProp_ListLineDown: model.LineDown(); break;
    case GuiProp_ListPageUp: model.PageUp(); break;
    case GuiProp_ListPageDown: model.PageDown(); break;
    default: return false;
    }
    Invalidate();
    return true;
}

bool ZQEntity2DGUIListBox::SetIntProperty(int32_t id, int32_t value)
{
    if (LineKey(id))
        return true;
    // Cases that break change what is shown and reach the Invalidate below; those that return just
    // store a setting or pass the call on.
    switch (id) {
    case GuiProp_ListSelection: model.SetSelection(value); break;
    case GuiProp_ListClear: ClearItems(); break;
    case GuiProp_ListItemData:
    case GuiProp_ListSelectData: return SetDataProperty(id, value);
    case GuiProp_ListScrollOnly: model.scrollOnly = value != 0; return true;
    // The flag belongs to the type, so it switches every list that shares this type. Items already
    // added keep their line breaks.
    case GuiProp_ListWrap: ListType()->wrap = value != 0; return true;
    case GuiProp_ListMaxItems: model.maxItems = value; return true;
    case GuiProp_ListClipLines:
        clipLines = value != 0;
        return ZQEntity2DGUIElement::SetIntProperty(id, value);
    default: return ZQEntity2DGUIElement::SetIntProperty(id, value);
    }
    Invalidate();
    return true;
}

bool ZQEntity2DGUIListBox::SetDataProperty(int32_t id, intptr_t value)
{
    if (id == GuiProp_ListItemData) {
        // Without a selected item the value is dropped, yet the answer is still true: it says that
        // the id is known, not that something was stored.
        if (ListItem* item = model.Selected())
            item->userData = value;
        return true;
    }
    if (id == GuiProp_ListSelectData) {
        if (model.SelectData(value))
            Invalidate();
        return true;
    }
    return false;
}

bool ZQEntity2DGUIListBox::GetDataProperty(int32_t id, intptr_t* inOut) const
{
    if (id == GuiProp_ListItemData) {
        if (const ListItem* item = model.Selected(); item && inOut)
            *inOut = item->userData;
        return true;
    }
    if (id == GuiProp_ListDataAt) {
        // The caller passes an index in and gets the data back in the same variable. The unsigned
        // cast turns -1 into a huge number, so one comparison rejects negative and too large
        // indices. With 3 items, 2 is replaced by that item's data while 3 stays 3 and still
        // returns true, so the caller has to check the index against the item count.
        if (inOut && uint64_t(*inOut) < uint64_t(model.Count()))
            *inOut = model.Items()[size_t(*inOut)].userData;
        return true;
    }
    return false;
}

bool ZQEntity2DGUIListBox::GetIntProperty(int32_t id, int32_t* out) const
{
    const ZQEntity2DGUIListBoxType* own = ListType();
    int32_t result;
    switch (id) {
    case GuiProp_ListWidth: result = own->listWidth; break;
    case GuiProp_ListSelection: result = model.selected; break;
    case GuiProp_ListItemCount: result = model.Count(); break;
    case GuiProp_ListFirstVisible: result = model.firstVisible; break;
    case GuiProp_ListHeight: result = own->listHeight; break;
    case GuiProp_ListItemData:
    case GuiProp_ListDataAt: {
        // Data wider than 32 bits is refused rather than cut to a wrong number.
        intptr_t data = out ? *out : 0;
        // With nothing selected *out keeps what the caller put there. For GuiProp_ListDataAt that
        // incoming value is the index.
        if (id == GuiProp_ListItemData && !model.Selected())
            return true;
        GetDataProperty(id, &data);
        if (!FitsInt32(data))
            return false;
        result = int32_t(data);
        break;
    }
    default: return ZQEntity2DGUIElement::GetIntProperty(id, out);
    }
    if (out)
        *out = result;
    return true;
}

bool ZQEntity2DGUIListBox::SetStringProperty(int32_t id, const std::string& value)
{
    switch (id) {
    case GuiProp_ListAddItem: AddText(value); return true;
    case GuiProp_ListTextFile:
        if (value != textFile)
            LoadTextFile(value);
        return true;
    case GuiProp_ListSelectText:
        if (model.SelectText(value))
            Invalidate();
        return true;
    case GuiProp_ListWrapPrefix:
        // The prefix is used when text is wrapped, so it affects texts added from now on and not
        // the lines already in the list.
        wrapPrefix = value;
        return ZQEntity2DGUIElement::SetStringProperty(id, value);
    default: return ZQEntity2DGUIElement::SetStringProperty(id, value);
    }
}

bool ZQEntity2DGUIListBox::GetStringProperty(int32_t id, std::string* out) const
{
    if (id != GuiProp_ListSelection)
        return ZQEntity2DGUIElement::GetStringProperty(id, out);
    // Without a selection *out is left alone although the call succeeds.
    if (const ListItem* item = model.Selected(); item && out)
        *out = item->text;
    return true;
}

void ZQEntity2DGUIListBox::LayOutLines(const ZQListGeometry&, float elapsedMs)
{
    const ZQEntity2DGUIListBoxType* own = ListType();
    for (size_t i = 0; i < lines.size(); ++i) {
        ZQEntity2DGUIElement* line = lines[i].get();
        if (!line)
            continue;
        const int32_t k = model.firstVisible + int32_t(i);
        // Rows past the last item are not skipped but given an empty text and a zero colour;
        // otherwise they would go on showing what they held before the list shrank or scrolled.
        const ListItem* item = k < model.Count() ? &model.Items()[size_t(k)] : nullptr;
        const ZQColour c = item ? item->colour : ZQColour{};
        line->SetIntProperty(GuiProp_ColourAlpha, c.alpha);
        line->SetIntProperty(GuiProp_ColourRed, c.red);
        line->SetIntProperty(GuiProp_ColourGreen, c.green);
        line->SetIntProperty(GuiProp_ColourBlue, c.blue);
        line->SetStringProperty(GuiProp_TextSet, item ? item->text : std::string());
        line->SetIntProperty(GuiProp_TextCaret, 0);
        line->SetIntProperty(GuiProp_TextWindowSize, clipLines ? own->listWidth : 0);
        // The choice below depends on the room left around the text. With a glyph height of 12 and
        // LineHeight 20, row 2 lies at y + 40 + 4. With LineHeight 14 the 12 + 3 pixels do not
        // fit, so rows are 15 apart and row 2 lies at y + 30.
        int32_t glyph = 0;
        line->GetIntProperty(GuiProp_FontLineHeight, &glyph);
        // Lines taller than the text centre it.
        if (glyph + 3 < own->lineHeight)
            line->SetPosition({x, y + int32_t(i) * own->lineHeight + (own->lineHeight - glyph) / 2});
        else
            line->SetPosition({x, y + int32_t(i) * (glyph + 3)});
        line->SetAlpha(alpha);
        line->Think(elapsedMs);
    }
}

bool ZQEntity2DGUIListBox::Think(float elapsedMs)
{
    const ZQEntity2DGUIListBoxType* own = ListType();
    // The thumb's old place is marked before thumbRect is overwritten below; marked later, the old
    // thumb could stay on the screen.
    InvalidateScreenRect(thumbRect, true);
    model.ClampSelection();
    ZQListGeometry g = Geometry();
    thumbRect = g.ThinkThumb(x, y, model.firstVisible);
    int32_t first = 0;
    // While the button is held and the mouse position maps to the track, the view follows the
    // mouse. The selection is followed only in the other case, since doing both could pull a
    // dragged view back to the selected line.
    if (LeftButtonHeld && g.TrackPosition(x, y, MousePosition, &first)) {
        model.ScrollTo(first, g.positions);
        InvalidateScreenRect(thumbRect, true);
        Invalidate();
    } else {
        model.FollowSelection();
    }
    // The lines are filled after any scrolling, so they already show the new first item in this
    // frame.
    LayOutLines(g, elapsedMs);
    const int32_t arrowX = x + 6 + g.width;
    // The down arrow ends level with the last row: with 8 rows of 15 pixels and a sprite 16 high
    // its top is y + 1 + 120 - 16, which is y + 105. A LineHeight of 0 falls back to the height
    // from the geometry.
    const int32_t pitch = own->lineHeight != 0 ? own->lineHeight : g.lineHeight;
    for (ZQEntity2DGUIElement* arrow : {upArrow.get(), downArrow.get()}) {
        if (!arrow)
            continue;
        uint32_t arrowHeight = 0;
        arrow->GetUIntProperty(GuiProp_SpriteHeight, &arrowHeight);
        arrow->SetPosition(arrow == upArrow.get() ? ZQPoint{arrowX, y - 5}
                                                  : ZQPoint{arrowX, y + 1 + own->listHeight * pitch -
                                                                        int32_t(arrowHeight)});
        arrow->SetAlpha(alpha);
        arrow->Think(elapsedMs);
    }
    // The base steps the fade last, so lines and arrows have been given the alpha from before this
    // step.
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

bool ZQEntity2DGUIListBox::Draw()
{
    ZQEntity2DGUIListBoxType* own = ListType();
    own->LoadResources(false);
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return true;
    const ZQListGeometry g = Geometry();
    const int32_t w = g.width, h = g.height, aw = g.arrowWidth, ah = g.arrowHeight;
    // The lines' area, without the scroll bar: what the combo box tests.
    width = w;
    height = h;
    const ZQColour box = WithAlpha(own->boxColour, alpha);
    ZQColour light = WithAlpha(own->boxLightColour, alpha);
    ZQColour shadow = WithAlpha(own->boxShadowColour, alpha);
    const ZQColour highlight = WithAlpha(own->highlightColour, alpha);
    if (own->outline) {
        if (own->backgroundColour.alpha != 0) {
            ZQColour fill = own->backgroundColour;
            // The background's own alpha is scaled by the list's: 128 at a list alpha of 255 gives
            // 127. The shift divides by 256, so even 255 with 255 comes to 254.
            fill.alpha = uint8_t((uint32_t(fill.alpha) * alpha) >> 8);
            // The fill reaches under the scroll bar as well, while the two frames below enclose
            // just the text.
            const ZQRect back{x - 5, x + w + aw + 6, y - 5, y + h};
            screen->FillRect(&back, &fill);
        }
        const ZQRect outer{x - 5, x + w + 5, y - 5, y + h};
        const ZQRect inner{x - 4, x + w + 4, y - 4, y + h - 1};
        screen->DrawRect(&outer, &box);
        screen->DrawRect(&inner, &box);
    }
    if (upArrow)
        upArrow->Draw();
    if (downArrow)
        downArrow->Draw();
    if (own->outline) {
        screen->DrawVLine(x + w + aw + 6, y - 5, y + h, &box);
        // Every second column is drawn, which gives the track a striped look: an arrow 16 wide
        // gets 8 lines. The track runs between the two arrows and comes before the thumb, so the
        // thumb covers it.
        for (int32_t column = x + w + 7; column < x + w + aw + 7; column += 2)
            screen->DrawVLine(column, y + ah - 5, y + h - ah, &box);
    }
    // The rectangle is kept because the next Think marks it dirty before working out a new one.
    thumbRect = g.DrawnThumb(x, y, model.firstVisible);
    if (upArrow && downArrow) {
        const ZQPoint& m = MousePosition;
        if (LeftButtonHeld && thumbRect.left < m.x && m.x < thumbRect.right && thumbRect.top < m.y &&
            m.y < thumbRect.bottom)
            std::swap(light, shadow);
        screen->DrawBevelBox(&thumbRect, &box, &light, &shadow);
    }
    // The outline only while the selected line is in view: lines are not
    // clipped, so an outline past the list would be drawn over its neighbours.
    const int32_t row = model.selected - model.firstVisible;
    if (model.Count() > 0 && !model.scrollOnly && row >= 0 && row < own->listHeight) {
        // With line height 15, first visible item 10 and selected item 12, the row is 2 and the
        // outline runs from y + 30 to y + 42. The 3 pixels taken off leave a gap before the next
        // row.
        const ZQRect outline{x, x + w, y + row * g.lineHeight, y + row * g.lineHeight + g.lineHeight - 3};
        screen->DrawRect(&outline, &highlight);
    }
    // The lines come last so that their text lies over the background and the selection outline.
    for (const auto& line : lines)
        if (line)
            line->Draw();
    return true;
}

bool ZQEntity2DGUIListBox::OnClick(const ZQPoint& point)
{
    if (upArrow && upArrow->OnClick(point)) {
        LineKey(GuiProp_ListLineUp);
        return true;
    }
    if (downArrow && downArrow->OnClick(point)) {
        LineKey(GuiProp_ListLineDown);
        return true;
    }
    const ZQListGeometry g = Geometry();
    thumbRect = g.DrawnThumb(x, y, model.firstVisible);
    // The borders themselves do not count as inside. The test for a positive line height guards
    // the division below.
    if (x < point.x && point.x < x + g.width && y < point.y && point.y < y + g.height && g.lineHeight > 0) {
        // The difference is positive after the test above, so the unsigned division is exact about
        // rows: 47 pixels down with line height 15 is row 3. This row counts from the top of the
        // view and is not an item index.
        model.ClickLine(uint32_t(point.y - y) / uint32_t(g.lineHeight));
        Invalidate();
        return true;
    }
    return false;
}
