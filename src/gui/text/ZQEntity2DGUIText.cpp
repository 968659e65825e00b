/*
 * Runs a text element that can be wrapped, masked, cut to a window and edited by keys. ReplaceText
 * and HandleKey change the text and set relayout; the next Think loads the font, wraps and
 * measures the text and clears the mark, and Draw works from that result. The caret is an index
 * into the whole text, and each way of drawing converts it to a position in the piece it shows.
 * The frame-rate text at the end is the same element with a text that it rewrites in its own
 * Think.
 */
#include "gui/text/ZQEntity2DGUIText.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/core/ZQDebugOverlay.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/text/ZQEntity2DGUIFont.h"

namespace {

// A missing key leaves *out alone, so the field keeps its default.
void ReadInt(ZQDefinitionText& definition, const char* key, int32_t* out)
{
    if (definition.FindKey(key))
        definition.ReadInts(out, 1);
}

// Any value but 0 counts as set and is stored as 1; a missing or unreadable value keeps the
// default.
void ReadFlag(ZQDefinitionText& definition, const char* key, uint8_t* out)
{
    int32_t value = 0;
    if (definition.FindKey(key) && definition.ReadInts(&value, 1))
        *out = value != 0;
}

// Compares plain ranges, so a negative char is simply no digit; std::isdigit would need a cast
// first.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t FontInt(const ZQEntity2DGUIFont* font, int32_t id)
{
    int32_t value = 0;
    if (font)
        font->GetIntProperty(id, &value);
    return value;
}

} // namespace

// ---- Type ----------------------------------------------------------------------

ZQEntity2DGUITextType::ZQEntity2DGUITextType(ZQDefinitionText* definition) : ZQEntity2DGUIElementType(definition)
{
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    if (text.FindKey("FontEnt"))
        text.ReadTypeRef(&fontRef);
    if (text.FindKey("DefaultText"))
        text.ReadString(&defaultText);
    ReadInt(text, "ClickWidth", &clickWidth);
    ReadInt(text, "WrapWidth", &wrapWidth);
    ReadInt(text, "DefaultJustify", &defaultJustify);
    ReadInt(text, "WindowSize", &windowSize);
    ReadFlag(text, "Password", &password);
    ReadFlag(text, "NumbersOnly", &numbersOnly);
    ReadFlag(text, "IPAddress", &ipAddress);
    if (text.FindKey("MaxLength")) {
        int32_t value = 0;
        // Clamped before the cast: -1 becomes 0 and not 4294967295.
        if (text.ReadInts(&value, 1))
            maxLength = uint32_t(std::clamp(value, 0, kMostMaxLength));
    }
}

ZQEntity2DGUITextType::~ZQEntity2DGUITextType() { ZQEntity2DGUITextType::FreeResources(); }

// Refuses a definition by returning null, which a constructor cannot do. A window size of 0 or
// less passes and means no window.
std::unique_ptr<ZQEntity2DGUITextType> ZQEntity2DGUITextType::Create(ZQDefinitionText& definition)
{
    auto made = std::make_unique<ZQEntity2DGUITextType>(&definition);
    if (made->windowSize > 0 && made->windowSize < kMinWindowSize) {
        LogMessage("Text window of %d characters refused: it needs at least %d.", made->windowSize, kMinWindowSize);
        return nullptr;
    }
    return made;
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUITextType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIText>(this);
}

bool ZQEntity2DGUITextType::LoadResources(bool force)
{
    const auto guard = LockResources();
    // A font that could not be made is tried again only when the type is not loaded or force is
    // set, since Think calls this every time.
    if (font)
        ReloadElementType(font.get(), force);
    else if (!IsLoaded() || force)
        font = ZQEntityAs<ZQEntity2DGUIFont>(CreateGuiElement(fontRef, ZQKindFont));
    return ZQEntityBaseType::LoadResources(force);
}

bool ZQEntity2DGUITextType::FreeResources()
{
    const auto guard = LockResources();
    font.reset();
    return ZQEntityBaseType::FreeResources();
}

bool ZQEntity2DGUITextType::IsA(uint32_t code) const
{
    return code == ZQKindText || ZQEntity2DGUIElementType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUITextPrototype::CreateType(ZQDefinitionText& definition) const
{
    return ZQEntity2DGUITextType::Create(definition);
}

// ---- Text ------------------------------------------------------------------------

ZQEntity2DGUIText::ZQEntity2DGUIText(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    // The instance takes copies, so properties set on it later leave the type and its other
    // instances alone.
    if (ZQEntity2DGUITextType* own = TextType()) {
        text = own->defaultText;
        justify = own->defaultJustify;
        windowSize = own->windowSize;
        maxLength = own->maxLength;
    }
}

ZQEntity2DGUIFont* ZQEntity2DGUIText::GetFont() const { return TextType() ? TextType()->font.get() : nullptr; }

// Lines are filled by Think, so a wrapping text counts as unwrapped, and is drawn as one line,
// until the first layout.
bool ZQEntity2DGUIText::IsWrapped() const { return TextType() && TextType()->wrapWidth > 0 && !lines.empty(); }

void ZQEntity2DGUIText::ClampCaret() { caret = std::min<uint32_t>(caret, uint32_t(text.size())); }

// Invalidate sizes its area by the current text, so it runs once for the old text and once for the
// new. For a wrapped text the lines are still the old ones here; Think marks the area again around
// the new wrap.
void ZQEntity2DGUIText::ReplaceText(const std::string& value)
{
    Invalidate();
    text = value;
    Invalidate();
    relayout = 1;
    // A caret past the end would index outside the text at the next key.
    ClampCaret();
}

bool ZQEntity2DGUIText::SetIntProperty(int32_t id, int32_t value)
{
    switch (id) {
    case GuiProp_Justify:
        // The marked area depends on justify, so both the old and the new place are marked.
        if (value != justify) {
            Invalidate();
            justify = value;
            Invalidate();
        }
        return true;
    case GuiProp_TextReset:
        if (TextType() && text != TextType()->defaultText)
            ReplaceText(TextType()->defaultText);
        return true;
    case GuiProp_TextEditing:
        // Only the step from not editing to editing moves the caret to the end; setting the
        // property again leaves it where it is.
        if (!editing && value)
            caret = uint32_t(text.size());
        editing = value;
        // Wipes the caret. While editing goes on, Think asks for the redraw.
        if (!value)
            Invalidate();
        return true;
    case GuiProp_TextAlpha:
        alpha = uint32_t(value);
        return true;
    case GuiProp_TextMaxLength:
        maxLength = uint32_t(value);
        // A limit below the present length cuts at once: "abcdef" with a limit of 4 becomes
        // "abcd", and ReplaceText pulls a caret at 6 back to 4.
        if (text.size() > maxLength)
            ReplaceText(text.substr(0, maxLength));
        return true;
    case GuiProp_TextWindowSize:
        // The same rule as in Create: 0 or less switches the window off, and a size too small for
        // the cutting in WindowedText is refused.
        if (value > 0 && value < ZQEntity2DGUITextType::kMinWindowSize)
            return false;
        windowSize = value;
        return true;
    case GuiProp_TextCaret:
        // A negative value turns into a huge unsigned one, so -1 puts the caret at the end.
        caret = std::min<uint32_t>(uint32_t(value), uint32_t(text.size()));
        return true;
    default:
        break;
    }
    // Font metrics are the font's; everything else (the colour bytes among
    // them) is this element's own.
    if ((id >> 8) == 0x02 && GetFont() && GetFont()->SetIntProperty(id, value))
        return true;
    return ZQEntity2DGUIElement::SetIntProperty(id, value);
}

bool ZQEntity2DGUIText::GetIntProperty(int32_t id, int32_t* out) const
{
    if (!out)
        return false;
    switch (id) {
    case GuiProp_TextAlpha: *out = int32_t(alpha); return true;
    case GuiProp_TextWidth: *out = textWidth; return true;
    case GuiProp_TextHeight: {
        // With a line height of 12, three wrapped lines report 15 * 3 - 2 = 43 and an unwrapped
        // text 13.
        const int32_t h = FontInt(GetFont(), GuiProp_FontLineHeight);
        *out = IsWrapped() ? (h + 3) * int32_t(lines.size()) - 2 : h + 1;
        return true;
    }
    case GuiProp_TextWindowSize: *out = windowSize; return true;
    case GuiProp_TextCaret: *out = int32_t(caret); return true;
    default: break;
    }
    if ((id >> 8) == 0x02 && GetFont() && GetFont()->GetIntProperty(id, out))
        return true;
    return ZQEntity2DGUIElement::GetIntProperty(id, out);
}

bool ZQEntity2DGUIText::SetStringProperty(int32_t id, const std::string& value)
{
    if (id != GuiProp_TextSet)
        return ZQEntity2DGUIElement::SetStringProperty(id, value);
    // Setting the same text again costs no redraw and no new layout.
    if (value != text)
        ReplaceText(value);
    return true;
}

bool ZQEntity2DGUIText::GetStringProperty(int32_t id, std::string* out) const
{
    if (id != GuiProp_TextGet)
        return ZQEntity2DGUIElement::GetStringProperty(id, out);
    if (!out)
        return false;
    *out = text;
    return true;
}

bool ZQEntity2DGUIText::Think(float elapsedMs)
{
    ZQEntity2DGUITextType* own = TextType();
    // Comes first, because the layout below measures with the font that this makes.
    if (own)
        own->LoadResources(false);
    if (relayout && own && own->wrapWidth > 0) {
        // Marks the area of the old lines before they go; the call after the measuring marks that
        // of the new ones.
        Invalidate();
        lines.clear();
        ZQEntity2DGUIFont* font = GetFont();
        // The wrap width counts characters, not pixels. With no font the whole text stands as one
        // line of width 0.
        if (font)
            WrapText(&lines, text, uint32_t(own->wrapWidth), nullptr);
        else
            lines.push_back(text);
        textWidth = 0;
        for (const std::string& line : lines)
            textWidth = std::max(textWidth, font ? int32_t(font->TextWidth(line, false)) : 0);
        Invalidate();
    } else if (relayout && own) {
        // A one-line text is measured too: a tooltip sizes its box by it.
        ZQEntity2DGUIFont* font = GetFont();
        // A password is measured as the asterisks that Draw shows.
        textWidth = font ? int32_t(font->TextWidth(own->password ? std::string(text.size(), '*') : text, false)) : 0;
    }
    if (editing) {
        caretBlink -= elapsedMs;
        // A loop, since one long frame can span several blink cycles. It ends only because the
        // cycle length is above zero.
        while (caretBlink < 0.0f)
            caretBlink += kBlinkCycleMs;
        // The caret may have appeared or vanished since the last frame, so the text is redrawn
        // throughout editing.
        Invalidate();
    }
    relayout = 0;
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

// Draws the caret as an underscore at character index of shown, which is the piece on screen and
// not the whole text. The countdown in Think shows it during the last 200 ms of each cycle.
void ZQEntity2DGUIText::DrawCaret(ZQEntity2DGUIFont& font, const std::string& shown, uint32_t index, int32_t atX,
                                  int32_t atY, const ZQColour* tint)
{
    if (!editing || caretBlink >= 200.0f)
        return;
    const int32_t full = int32_t(font.TextWidth(shown, false));
    int32_t left = atX;
    if (justify == ZQJustify_Right)
        left -= full;
    else if (justify == ZQJustify_Centre)
        left -= full / 2;
    // The part before the caret keeps its trailing spaces, or the caret would stand still after a
    // blank. Centred at 200 with a full width of 60 and 25 before the caret: left is 170 and the
    // caret is drawn at 194.
    const int32_t w = index >= shown.size() ? full : int32_t(font.TextWidth(shown.substr(0, index), true));
    font.DrawText("_", {left + w - 1, atY}, ZQJustify_Left, alpha, tint);
}

// Cuts shown to the pixels of the click width and moves *caretIndex along with the cut. The caller
// must have checked that the type is not null. A click width of 0 or less sets no limit.
std::string ZQEntity2DGUIText::FitToField(const ZQEntity2DGUIFont& font, const std::string& shown,
                                          uint32_t* caretIndex) const
{
    // While editing, the width of the caret is kept free so that it still fits behind the last
    // letter.
    const int32_t room = TextType()->clickWidth - (editing ? int32_t(font.TextWidth("_", true)) : 0);
    if (TextType()->clickWidth <= 0 || int32_t(font.TextWidth(shown, true)) <= room)
        return shown;
    // What follows the caret goes first, then what precedes it, so that the
    // caret stays in view.
    const size_t at = std::min<size_t>(*caretIndex, shown.size());
    size_t first = 0, end = shown.size();
    // With letters of 10 pixels, room for 50 and the caret at 6, "abcdefgh" first loses "gh", then
    // "a": "bcdef" is shown with the caret at 5.
    while (end > first && int32_t(font.TextWidth(shown.substr(first, end - first), true)) > room) {
        if (end > at)
            --end;
        else
            ++first;
    }
    *caretIndex = uint32_t(at - first);
    return shown.substr(first, end - first);
}

bool ZQEntity2DGUIText::Draw()
{
    ZQEntity2DGUITextType* own = TextType();
    ZQEntity2DGUIFont* font = GetFont();
    if (!own || !font)
        return true;
    // The steps below cut strings at the caret and subtract from it, so it must not lie past the
    // end.
    ClampCaret();
    // One asterisk for each character keeps caret positions the same as in the text.
    const std::string masked = own->password ? std::string(text.size(), '*') : text;
    const ZQColour* tint = colour.alpha != 0 ? &colour : nullptr;
    if (windowSize >= ZQEntity2DGUITextType::kMinWindowSize) {
        uint32_t index = caret;
        // Two cuts follow each other, by characters and then by pixels. The inner call has written
        // index before FitToField starts to read it.
        const std::string shown = FitToField(*font, WindowedText(masked, caret, windowSize, &index), &index);
        font->DrawText(shown, {x, y}, justify, alpha, tint);
        DrawCaret(*font, shown, index, x, y, tint);
        return true;
    }
    if (IsWrapped()) {
        const int32_t pitch = font->GetLineHeight() + 2;
        const size_t caretLine = CaretLine();
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::string line = own->password ? std::string(lines[k].size(), '*') : lines[k];
            const int32_t lineY = y + int32_t(k) * pitch;
            font->DrawText(line, {x, lineY}, justify, alpha, tint);
            // Just one line gets the caret, at its offset from the start of that line.
            if (k == caretLine)
                DrawCaret(*font, line, uint32_t(caret - LineStart(k)), x, lineY, tint);
        }
        return true;
    }
    uint32_t index = caret;
    const std::string shown = FitToField(*font, masked, &index);
    font->DrawText(shown, {x, y}, justify, alpha, tint);
    DrawCaret(*font, shown, index, x, y, tint);
    return true;
}

size_t ZQEntity2DGUIText::LineStart(size_t line) const
{
    size_t start = 0;
    for (size_t k = 0; k < line && k < lines.size(); ++k)
        start += lines[k].size();
    return start;
}

size_t ZQEntity2DGUIText::CaretLine() const
{
    size_t start = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (caret >= start && caret < start + lines[k].size())
            return k;
        start += lines[k].size();
    }
    return lines.empty() ? 0 : lines.size() - 1;
}

void ZQEntity2DGUIText::MoveCaretVertically(bool up)
{
    if (!IsWrapped())
        return;
    const size_t line = CaretLine();
    // The min keeps the unsigned subtraction from wrapping round should the line start lie past
    // the caret.
    const size_t column = caret - std::min<size_t>(caret, LineStart(line));
    if (up && line > 0) {
        const size_t length = lines[line - 1].size();
        // One less than the length, because the position after the last character already counts
        // as the next line. From column 7 above a line of 4 comes column 3. An empty line gives
        // column 0.
        caret = uint32_t(LineStart(line - 1) + std::min(column, length ? length - 1 : 0));
    } else if (!up && line + 1 < lines.size()) {
        caret = uint32_t(LineStart(line + 1) + std::min(column, lines[line + 1].size()));
    }
}

// Judges a character against the text as it stands before the insertion at the caret.
bool ZQEntity2DGUIText::FilterAllows(char c) const
{
    const ZQEntity2DGUITextType* own = TextType();
    if (!own)
        return true;
    if (own->ipAddress) {
        if (c != '.' && !IsDigit(c))
            return false;
        // The group is what lies between the nearest dots on either side of the caret. In "192"
        // with the caret at 3 it has three digits, so another digit is refused and a dot is let
        // in.
        const size_t dots = size_t(std::count(text.begin(), text.end(), '.'));
        const size_t before = text.rfind('.', caret == 0 ? std::string::npos : caret - 1);
        const size_t groupStart = (caret == 0 || before == std::string::npos) ? 0 : before + 1;
        const size_t after = text.find('.', caret);
        const size_t groupEnd = after == std::string::npos ? text.size() : after;
        const size_t group = groupEnd - std::min(groupStart, groupEnd);
        // At most three dots, and none where the group is still empty.
        if (c == '.' && (dots >= 3 || group == 0))
            return false;
        if (c != '.' && group >= 3)
            return false;
    }
    return !own->numbersOnly || IsDigit(c);
}

// Changes the text or the caret and returns true if either differs afterwards. Up and Down use the
// lines of the last layout, so the caret is clamped again at the end.
bool ZQEntity2DGUIText::HandleKey(int32_t key)
{
    ClampCaret();
    const std::string before = text;
    const uint32_t oldCaret = caret;
    const size_t n = text.size();
    switch (key) {
    case 8:
        // Inside the text the character before the caret goes, at the end the last one; at 0
        // nothing is erased.
        if (caret < n) {
            if (caret > 0)
                text.erase(caret - 1, 1);
        } else if (n > 0) {
            text.pop_back();
        }
        if (caret > 0)
            --caret;
        break;
    case ZQKey_Delete:
        if (caret < n)
            text.erase(caret, 1);
        break;
    case ZQKey_Left:
        if (caret > 0)
            --caret;
        break;
    case ZQKey_Right: caret = std::min<uint32_t>(caret + 1, uint32_t(n)); break;
    case ZQKey_Up: MoveCaretVertically(true); break;
    case ZQKey_Down: MoveCaretVertically(false); break;
    case ZQKey_Home: caret = 0; break;
    case ZQKey_End: caret = uint32_t(n); break;
    default:
        if (key >= 32 && key <= 254) {
            const char c = char(key);
            // Nothing has changed yet, so leaving here skips the layout and the redraw.
            if (!FilterAllows(c))
                return false;
            // At the length limit the key is dropped and the result is false, as neither text nor
            // caret moved.
            if (n < maxLength) {
                text.insert(text.begin() + caret, c);
                caret = std::min<uint32_t>(caret + 1, uint32_t(text.size()));
            }
        }
        break;
    }
    relayout = 1;
    ClampCaret();
    if (text != before) {
        // Both the old and the new extent need drawing.
        const std::string now = text;
        // Invalidate reads the member, so the old text is put back for one call.
        text = before;
        Invalidate();
        text = now;
        Invalidate();
    }
    return text != before || caret != oldCaret;
}

// Tests the point against the field and leaves the size it used in width and height.
bool ZQEntity2DGUIText::OnClick(const ZQPoint& point)
{
    ZQEntity2DGUIFont* font = GetFont();
    ZQEntity2DGUITextType* own = TextType();
    if (!font || !own)
        return false;
    const int32_t pitch = FontInt(font, GuiProp_FontCharPitch);
    const int32_t h = FontInt(font, GuiProp_FontLineHeight);
    // A negative click width means the text's own length in character pitches; 0 is taken as it is
    // and leaves nothing to hit.
    const int32_t w = own->clickWidth >= 0 ? own->clickWidth : int32_t(text.size()) * pitch;
    width = w;
    height = h;
    int32_t left = x;
    if (justify == ZQJustify_Right)
        left = x - w;
    else if (justify == ZQJustify_Centre)
        left = x - w / 2;
    return point.x > left && point.x < x + w && point.y > y && point.y < y + h;
}

// Marks the screen area of the text as it is now. It estimates from the character count and the
// pitch and does no measuring, so it can run before a layout. Without a font it marks nothing.
void ZQEntity2DGUIText::Invalidate()
{
    ZQEntity2DGUIFont* font = GetFont();
    ZQEntity2DGUITextType* own = TextType();
    if (!font || !own)
        return;
    const int32_t pitch = FontInt(font, GuiProp_FontCharPitch);
    const int32_t h = FontInt(font, GuiProp_FontLineHeight);
    // A font set on a pitch closer than its cells (the lobby's lists) draws
    // its last line's cells below the pitch: the dirty area holds them, or
    // the clipping to it cuts the letters' lower half off.
    const int32_t cells = std::max(h, font->FontType() ? font->FontType()->charHeight : 0);
    int32_t w = 0;
    int32_t tall = 0;
    if (IsWrapped()) {
        w = (own->wrapWidth + 1) * (pitch + 1);
        // Full steps for the lines before the last, then the cell height: line height 10, cells of
        // 14 and three lines give 13 * 2 + 14 + 1 = 41.
        tall = lines.empty() ? 0 : (h + 3) * (int32_t(lines.size()) - 1) + cells + 1;
    } else {
        w = (int32_t(text.size()) + 1) * (pitch + 1);
        tall = cells + 1;
    }
    // Two more pitches make room for the caret behind the text.
    const int32_t right = x + w + (editing ? 2 * pitch : 0);
    int32_t left = x;
    if (justify == ZQJustify_Right)
        left = 2 * x - right;
    else if (justify == ZQJustify_Centre)
        left = x - (right - x) / 2;
    InvalidateScreenRect({left, right, y, y + tall}, false);
}

// Cuts a long text to windowSize characters around the caret, with dots at each cut end, and gives
// the caret's place in the result. caretIndex may be null. A text that fits comes back whole.
std::string WindowedText(const std::string& text, uint32_t caret, int32_t windowSize, uint32_t* caretIndex)
{
    const int32_t n = int32_t(text.size());
    const int32_t w = windowSize;
    const int32_t at = int32_t(std::min<uint32_t>(caret, uint32_t(n)));
    uint32_t index = uint32_t(at);
    std::string shown = text;
    if (w >= ZQEntity2DGUITextType::kMinWindowSize && n > w) {
        if (n - at < w / 2) {
            // Caret near the end: with 100 characters, a window of 40 and the caret at 95, start
            // is 64, so 4 + 36 characters are shown and the index is 95 - 64 + 4 = 35.
            const int32_t start = n - w + 4;
            shown = "... " + text.substr(size_t(start));
            index = uint32_t(at - start + 4);
        } else if (at < w / 2) {
            // Caret near the start: the first 36 of 40 places hold text, and the index needs no
            // shift.
            shown = text.substr(0, size_t(w - 4)) + " ...";
        } else {
            // Otherwise the caret sits mid-window: at 50, start is 34, 32 characters stand between
            // the dots and the index is 20, half of 40.
            const int32_t start = at - w / 2 + 4;
            shown = "... " + text.substr(size_t(start), size_t(w - 8)) + " ...";
            index = uint32_t(at - start + 4);
        }
    }
    if (caretIndex)
        *caretIndex = index;
    return shown;
}

// ---- Frame-rate text ---------------------------------------------------------------

bool IsSingleIntegerFormat(const std::string& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        // A doubled percent sign prints one and takes no argument.
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            ++i;
        while (i < format.size() && IsDigit(format[i]))
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && IsDigit(format[i]))
                ++i;
        }
        // Also turns down a star, which would take a second argument, length letters such as l,
        // which expect another type, and a percent sign at the end.
        if (i >= format.size() || std::string_view("diuoxX").find(format[i]) == std::string_view::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIFPSTextPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto made = std::make_unique<ZQEntity2DGUIFPSTextType>(&definition);
    if (!IsSingleIntegerFormat(made->defaultText)) {
        LogMessage("Frame-rate text format \"%s\" refused: it must hold exactly one integer conversion.",
                   made->defaultText.c_str());
        return nullptr;
    }
    // Checked here again because this type is not built through Create.
    if (made->windowSize > 0 && made->windowSize < ZQEntity2DGUITextType::kMinWindowSize)
        return nullptr;
    return made;
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIFPSTextType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIFPSText>(this);
}

ZQEntity2DGUIFPSText::ZQEntity2DGUIFPSText(ZQEntityBaseType* entityType) : ZQEntity2DGUIText(entityType)
{
    // Set after the base constructor, so it overrides the definition's justification.
    justify = ZQJustify_Right;
}

// Builds the text anew each time. With the overlay off it becomes empty; before the first call it
// is still the raw format copied from the type.
bool ZQEntity2DGUIFPSText::Think(float elapsedMs)
{
    std::string shown;
    if (DebugOverlayEnabled && TextType()) {
        // A running average in which the new frame weighs one sixteenth: 20 ms before and a frame
        // of 52 ms give 18.75 + 3.25 = 22 ms, shown as 45.
        averageFrameMs = averageFrameMs * 15.0f / 16.0f + elapsedMs / 16.0f;
        // No frame time measured yet shows 0, not a division by zero.
        const int32_t rate = averageFrameMs > 0.0f ? int32_t(1000.0f / averageFrameMs) : 0;
        char buffer[128];
        // The format was checked when the type was read.
        std::snprintf(buffer, sizeof buffer, TextType()->defaultText.c_str(), rate);
        shown = buffer;
    }
    if (shown != text)
        ReplaceText(shown);
    // Runs last, so the new text is measured in the same frame.
    return ZQEntity2DGUIText::Think(elapsedMs);
}
