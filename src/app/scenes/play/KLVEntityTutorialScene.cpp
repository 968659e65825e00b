/*
 * Builds the inside of a tip dialog and sizes the dialog round it. The scene type reads two
 * placements from its definition, and ShowTip writes text and positions into them, so that layout
 * state lives in the type rather than in the scene. ShowTip goes through MeasureTip and FitText
 * until the text fits, and it needs a host dialog with a frame before it can lay anything out. The
 * picture stands apart: it belongs to the tip record, and Think and DrawOverlay fetch it from
 * there on each call.
 */
#include "app/scenes/play/KLVEntityTutorialScene.h"

#include <algorithm>
#include <vector>

#include "app/KLVGameRegistry.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/text/ZQEntity2DGUIText.h"

namespace {

// What a tip's text measures when its element cannot tell.
constexpr ZQPoint kUnmeasuredText{100, 60};
constexpr const char* kEllipsis = "...";

// Gives null for a missing record, a record without an entity, or an entity that is not a GUI
// element, so callers need one test. The record keeps ownership.
ZQEntity2DGUIElement* Picture(const KLVTipRecord* record)
{
    return record ? dynamic_cast<ZQEntity2DGUIElement*>(record->entity.get()) : nullptr;
}

// The paragraphs of a text: it breaks at CR, and LF is dropped, as wrapped
// texts draw it.
std::vector<std::string> Paragraphs(const std::string& text)
{
    // Starting with one empty paragraph means an empty text still gives one. "a\r\n\r\nb" gives
    // "a", "" and "b", so blank lines survive.
    std::vector<std::string> out(1);
    for (const char c : text) {
        if (c == '\r')
            out.emplace_back();
        else if (c != '\n')
            out.back().push_back(c);
    }
    return out;
}

// One paragraph broken into lines no wider than maxWidth and no longer than
// maxChars (so that the text's own wrapping never breaks them again): at
// spaces, and inside a word that is wider on its own.
void BreakParagraph(const ZQEntity2DGUIFont& font, const std::string& paragraph, int32_t maxWidth, size_t maxChars,
                    std::vector<std::string>& lines)
{
    auto fits = [&](const std::string& line) {
        return line.size() <= maxChars && int32_t(font.TextWidth(line, false)) <= maxWidth;
    };
    std::string line;
    size_t at = 0;
    // The bound lets a trailing space count as one more, empty word, which keeps that space on the
    // line. Spaces at the start vanish, since an empty line takes the next word without a
    // separator.
    while (at <= paragraph.size()) {
        size_t end = paragraph.find(' ', at);
        if (end == std::string::npos)
            end = paragraph.size();
        std::string word = paragraph.substr(at, end - at);
        const std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined)) {
            line = joined;
        } else {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            while (!word.empty() && !fits(word)) {
                size_t take = word.size() - 1;
                while (take > 1 && !fits(word.substr(0, take)))
                    --take;
                lines.push_back(word.substr(0, take));
                word.erase(0, take);
            }
            // Whatever is left of the word opens the next line, where later words can still join
            // it.
            line = word;
        }
        at = end + 1;
    }
    // Pushed even when empty, so that an empty paragraph still takes up one line.
    lines.push_back(line);
}

} // namespace

KLVEntityTutorialSceneType::KLVEntityTutorialSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    // Without a definition both placements stay null, which the scene has to allow for.
    if (!definition)
        return;
    text = ReadScenePlacement("Text", *definition, placements);
    okButton = ReadScenePlacement("OKButton", *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityTutorialSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityTutorialScene>(this);
}

bool KLVEntityTutorialSceneType::IsA(uint32_t code) const
{
    return code == KLVKindTutorialScene || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityTutorialScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityTutorialSceneType>(&definition);
}

// Leaves the given text in the label, so the text measured last is also the one on show.
ZQPoint KLVEntityTutorialScene::MeasureTip(const std::string& text) const
{
    const ScenePlacement* placement = TutorialType()->text;
    if (!HasElement(placement))
        return kUnmeasuredText;
    ZQEntity2DGUIElement& label = *placement->element;
    label.SetStringProperty(GuiProp_TextSet, text);
    // A step of no time lets the label take in the new text before its size is asked for.
    label.Think(0.0f);
    ZQPoint size = kUnmeasuredText;
    if (!label.GetIntProperty(GuiProp_TextWidth, &size.x))
        size.x = kUnmeasuredText.x;
    if (!label.GetIntProperty(GuiProp_TextHeight, &size.y))
        size.y = kUnmeasuredText.y;
    return size;
}

std::string KLVEntityTutorialScene::FitText(const std::string& text, int32_t maxWidth, int32_t maxHeight) const
{
    const ScenePlacement* placement = TutorialType()->text;
    const ZQEntity2DGUIFont* font = HasElement(placement) ? placement->element->GetFont() : nullptr;
    // With no font to measure by, or no width to fill, the text goes back unbroken.
    if (!font || maxWidth <= 0)
        return text;
    const auto* label = dynamic_cast<const ZQEntity2DGUIText*>(placement->element.get());
    const int32_t wrapChars = label && label->TextType() ? label->TextType()->wrapWidth : 0;
    // One character under the label's own wrap: a wrapWidth of 40 allows 39. At 0 or 1 the count
    // sets no limit and the pixel width alone decides.
    const size_t maxChars = wrapChars > 1 ? size_t(wrapChars - 1) : std::string::npos;
    std::vector<std::string> lines;
    for (const std::string& paragraph : Paragraphs(text))
        BreakParagraph(*font, paragraph, maxWidth, maxChars, lines);
    // A wrapped text is (line height + 3) per line, less 2.
    const int32_t pitch = std::max(font->GetLineHeight() + 3, 1);
    // With a line height of 15 the pitch is 18, so 100 pixels hold (100 + 2) / 18 = 5 lines, 88
    // pixels in all. One line is kept however small the height.
    const size_t room = size_t(std::max((maxHeight + 2) / pitch, 1));
    if (lines.size() > room) {
        lines.resize(room);
        std::string& last = lines.back();
        while (!last.empty() && int32_t(font->TextWidth(last + kEllipsis, false)) > maxWidth)
            last.pop_back();
        last += kEllipsis;
    }
    std::string fitted;
    for (size_t k = 0; k < lines.size(); ++k)
        fitted += (k ? "\r\n" : "") + lines[k];
    return fitted;
}

void KLVEntityTutorialScene::ShowTip(KLVTipRecord* record)
{
    // Set before the early returns, so the picture follows the new tip even without a frame, and a
    // null record clears it.
    tip = record;
    if (!record)
        return;
    ZQEntity2DGUIElement* picture = Picture(record);
    const int32_t extra = picture ? ElementUIntProperty(picture, GuiProp_SpriteHeight) + kPictureGap : 0;
    ZQPoint size = MeasureTip(record->text);
    ZQEntityDialogFrame* frame = hostDialog ? hostDialog->GetFrame() : nullptr;
    if (!frame)
        return;
    const int32_t borderW = frame->GetBorderWidth();
    const int32_t borderH = frame->GetBorderHeight();
    // A long tip is broken into narrower lines and, when still too tall,
    // cut, so that the box never leaves the screen.
    const int32_t maxTextWidth = kMaxDialogWidth - borderW;
    // With a border of 20 and a 90 pixel picture, extra is 100 and the text may take 460 - 20 -
    // 100 - 30 = 310 pixels.
    const int32_t maxTextHeight = kMaxDialogHeight - borderH - extra - kButtonRoom;
    // FitText works from font metrics, while the label's own measure decides. Each pass therefore
    // starts again from the full text with 10 pixels less height, until the label agrees or no
    // height is left.
    for (int32_t height = maxTextHeight; (size.x > maxTextWidth || size.y > maxTextHeight) && height > 0;
         height -= 10)
        size = MeasureTip(FitText(record->text, maxTextWidth, height));
    // A short tip still leaves room for OK beside its margins.
    const int32_t textWidth = std::max(size.x, kButtonWidth + 2 * kPictureGap);
    hostDialog->SetSize(std::min(borderW + textWidth, kMaxDialogWidth),
                        std::min(borderH + extra + size.y + kButtonRoom, kMaxDialogHeight));
    // Read after SetSize, since both positions below depend on the new width.
    const int32_t clientWidth = hostDialog->width - borderW;
    if (ScenePlacement* text = TutorialType()->text)
        text->position = {clientWidth / 2, extra};
    // OK is centred by its left edge: a client width of 300 puts it at 110. Its top lies
    // kButtonGap under the text, inside the kButtonRoom counted into the height.
    if (ScenePlacement* ok = TutorialType()->okButton)
        ok->position = {(clientWidth - kButtonWidth) / 2, size.y + extra + kButtonGap};
}

bool KLVEntityTutorialScene::Think(float elapsedMs)
{
    // The picture is not one of the placements, so it has to be stepped here.
    if (ZQEntity2DGUIElement* picture = Picture(tip))
        picture->Think(elapsedMs);
    return ZQEntity2DScene::Think(elapsedMs);
}

bool KLVEntityTutorialScene::DrawOverlay()
{
    ZQEntity2DGUIElement* picture = Picture(tip);
    ZQEntityDialogFrame* frame = hostDialog ? hostDialog->GetFrame() : nullptr;
    if (!picture || !frame)
        return true;
    ZQPoint offset;
    frame->GetClientOffset(&offset);
    const int32_t pictureWidth = ElementUIntProperty(picture, GuiProp_SpriteWidth);
    // Screen coordinates, centred in the client area: dialog at 100, offset 10, width 320, border
    // 20 and picture 100 give 100 + 10 + 200 / 2 = 210.
    picture->SetPosition({hostDialog->x + offset.x + (hostDialog->width - pictureWidth - frame->GetBorderWidth()) / 2,
                          hostDialog->y + offset.y});
    picture->Draw();
    return true;
}

int32_t KLVEntityTutorialScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // The base class still handles the release after Close, so this scene has to outlive that
    // call.
    if (ClickPlacement(TutorialType()->okButton, point) && hostDialog)
        hostDialog->Close(ZQDialogResult_CloseBox);
    return ZQEntity2DScene::OnMouseUp(point, button);
}
