/*
 * Shows a block of text in two fonts. The type owns a title font and a main font, and its
 * instances reach them through the type. Split cuts the text at each CR LF and measures the lines
 * in the main font; it must follow every change of the text, because Draw and the size properties
 * read only its results. Draw puts the first line in the title font when there is one and the rest
 * below it in the main font.
 */
#include "gui/text/ZQEntity2DGUIMultiText.h"

#include <algorithm>

#include "engine/files/ZQDefinitionText.h"
#include "gui/text/ZQEntity2DGUIFont.h"

ZQEntity2DGUIMultiTextType::ZQEntity2DGUIMultiTextType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    if (text.FindKey("TitleFontEnt"))
        text.ReadTypeRef(&titleFontRef);
    if (text.FindKey("MainFontEnt"))
        text.ReadTypeRef(&mainFontRef);
    if (text.FindKey("DefaultText"))
        text.ReadString(&defaultText);
    if (text.FindKey("WrapWidth"))
        text.ReadInts(&wrapWidth, 1);
    if (text.FindKey("DefaultJustify"))
        text.ReadInts(&defaultJustify, 1);
}

ZQEntity2DGUIMultiTextType::~ZQEntity2DGUIMultiTextType() { ZQEntity2DGUIMultiTextType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIMultiTextType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIMultiText>(this);
}

bool ZQEntity2DGUIMultiTextType::LoadResources(bool force)
{
    const auto guard = LockResources();
    const bool fresh = !IsLoaded() || force;
    // A font already made is reloaded. A missing one is made only while the type is not yet loaded
    // or when force is set, so a reference that gave no font is not tried again at each call.
    for (auto [font, ref] : {std::pair{&titleFont, &titleFontRef}, std::pair{&mainFont, &mainFontRef}}) {
        if (*font)
            ReloadElementType(font->get(), force);
        else if (fresh)
            *font = ZQEntityAs<ZQEntity2DGUIFont>(CreateGuiElement(*ref, ZQKindFont));
    }
    return ZQEntityBaseType::LoadResources(force);
}

bool ZQEntity2DGUIMultiTextType::FreeResources()
{
    const auto guard = LockResources();
    titleFont.reset();
    mainFont.reset();
    return ZQEntityBaseType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIMultiTextPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIMultiTextType>(&definition);
}

ZQEntity2DGUIMultiText::ZQEntity2DGUIMultiText(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    ZQEntity2DGUIMultiTextType* own = MultiType();
    if (!own)
        return;
    justify = own->defaultJustify;
    text = own->defaultText;
    if (!text.empty())
        Split();
}

ZQEntity2DGUIFont* ZQEntity2DGUIMultiText::GetFont() const { return MultiType() ? MultiType()->mainFont.get() : nullptr; }

void ZQEntity2DGUIMultiText::Split()
{
    ZQEntity2DGUIMultiTextType* own = MultiType();
    // The fonts must exist before the lines can be measured, and Draw does not load them.
    if (own)
        own->LoadResources(false);
    lines.clear();
    size_t start = 0;
    // Only the pair CR LF ends a line; a lone CR or LF stays in it. "A\r\n\r\nB" gives "A", an
    // empty line and "B".
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // A CR LF at the very end adds no empty last line.
    if (start < text.size())
        lines.push_back(text.substr(start));
    ZQEntity2DGUIFont* font = GetFont();
    textWidth = 0;
    textHeight = 0;
    if (!font)
        return;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, int32_t(font->TextWidth(line, false)));
    // The gap of 2 lies between lines, not after the last: three lines of height 12 give 3 * 14 -
    // 2 = 40.
    textHeight = int32_t(lines.size()) * (font->GetLineHeight() + 2) - 2;
}

bool ZQEntity2DGUIMultiText::SetIntProperty(int32_t id, int32_t value)
{
    if (id == GuiProp_Justify) {
        justify = value;
        return true;
    }
    // Ids 0x200 to 0x2FF go to the main font first. It belongs to the type, so a value set here
    // reaches the other instances too.
    if ((id >> 8) == 0x02 && GetFont() && GetFont()->SetIntProperty(id, value))
        return true;
    return ZQEntity2DGUIElement::SetIntProperty(id, value);
}

bool ZQEntity2DGUIMultiText::GetIntProperty(int32_t id, int32_t* out) const
{
    if (out && (id == GuiProp_TextWidth || id == GuiProp_TextHeight)) {
        *out = id == GuiProp_TextWidth ? textWidth : textHeight;
        return true;
    }
    if ((id >> 8) == 0x02 && GetFont() && GetFont()->GetIntProperty(id, out))
        return true;
    return ZQEntity2DGUIElement::GetIntProperty(id, out);
}

bool ZQEntity2DGUIMultiText::SetStringProperty(int32_t id, const std::string& value)
{
    if (id != GuiProp_TextSet)
        return ZQEntity2DGUIElement::SetStringProperty(id, value);
    if (value != text) {
        text = value;
        Split();
    }
    return true;
}

bool ZQEntity2DGUIMultiText::GetStringProperty(int32_t id, std::string* out) const
{
    if (id != GuiProp_TextGet)
        return ZQEntity2DGUIElement::GetStringProperty(id, out);
    if (!out)
        return false;
    *out = text;
    return true;
}

bool ZQEntity2DGUIMultiText::Draw()
{
    ZQEntity2DGUIMultiTextType* own = MultiType();
    if (!own)
        return true;
    ZQPoint pen{x, y};
    size_t first = 0;
    if (own->titleFont && !lines.empty()) {
        // The title is drawn opaque whatever alpha says; the lines below it follow alpha.
        own->titleFont->DrawText(lines[0], pen, justify, 255, nullptr);
        int32_t lineHeight = 0;
        own->titleFont->GetIntProperty(GuiProp_FontLineHeight, &lineHeight);
        pen.y += lineHeight + 2;
        first = 1;
    }
    if (ZQEntity2DGUIFont* font = own->mainFont.get()) {
        for (size_t k = first; k < lines.size(); ++k) {
            font->DrawText(lines[k], pen, justify, alpha, nullptr);
            pen.y += font->GetLineHeight() + 2;
        }
    }
    return true;
}
