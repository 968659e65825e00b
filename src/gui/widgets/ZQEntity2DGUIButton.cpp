/*
 * Implements push buttons assembled from up to four picture parts and three sounds, and toggles
 * that step through a row of such buttons. Parts and sounds belong to the button type, so a button
 * places a part at its own position right before drawing or invalidating it. Think takes the size
 * from the main part, rebuilds the hit rectangle and tracks the pointer; OnClick, HitTest and Draw
 * work from that result, so Think has to run before them. A toggle owns one button per state,
 * forwards its work to the current one and moves on when that button accepts a click.
 */
#include "gui/widgets/ZQEntity2DGUIButton.h"

#include <algorithm>

#include "engine/core/ZQInputState.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundEffect.h"

namespace {

// The key at index k fills partRefs[k], from which parts[k] is created, so this order decides
// which key supplies which part and must follow the part indices.
constexpr const char* kPartKeys[] = {"MainImageEnt", "DownImageEnt", "HighlightImageEnt", "DisabledImageEnt"};
// Paired by index with soundNames and sounds in the same way.
constexpr const char* kSoundKeys[] = {"ContentSound", "ClickSound", "DownSound"};

// Sounds of the toolkit play from the middle of the screen.
constexpr float kSoundX = 320.0f;

void PlayOnce(ZQSoundEntry* sound) { PlaySoundEffect(sound, kSoundX, 1.0f, 1.0f, false); }

} // namespace

// ---- Button type -----------------------------------------------------------------

ZQEntity2DGUIButtonType::ZQEntity2DGUIButtonType(ZQDefinitionText* definition) : ZQEntity2DGUIElementType(definition)
{
    // Without a definition the members keep their defaults.
    if (!definition)
        return;
    for (size_t k = 0; k < PartCount; ++k) {
        if (definition->FindKey(kPartKeys[k]))
            definition->ReadTypeRef(&partRefs[k]);
    }
    for (size_t k = 0; k < SoundCount; ++k) {
        if (definition->FindKey(kSoundKeys[k]))
            definition->ReadString(&soundNames[k]);
    }
    int32_t flag = 1;
    if (definition->FindKey("HighlightAsFrame") && definition->ReadInts(&flag, 1))
        highlightAsFrame = flag != 0;
}

// Releases parts and sounds while this class still exists; from the base destructor a virtual call
// would not reach this override.
ZQEntity2DGUIButtonType::~ZQEntity2DGUIButtonType() { ZQEntity2DGUIButtonType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIButtonType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIButton>(this);
}

// Fills in what is missing. A forced load reloads existing parts in place, so element pointers
// handed out by GetPart stay valid, and it leaves sounds that are already open as they are.
bool ZQEntity2DGUIButtonType::LoadResources(bool force)
{
    const auto guard = LockResources();
    if (IsLoaded() && !force)
        return true;
    for (size_t k = 0; k < PartCount; ++k) {
        if (parts[k])
            ReloadElementType(parts[k].get(), force);
        else
            parts[k] = CreateGuiElement(partRefs[k]);
    }
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    for (size_t k = 0; k < SoundCount; ++k) {
        if (!sounds[k] && cache && !soundNames[k].empty())
            sounds[k] = cache->OpenSound(soundNames[k]);
    }
    return ZQEntityBaseType::LoadResources(force);
}

bool ZQEntity2DGUIButtonType::FreeResources()
{
    const auto guard = LockResources();
    for (auto& part : parts)
        part.reset();
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    // Each open sound is given back once. Clearing the pointer lets FreeResources run again, as it
    // does from the destructor after an explicit call, without a second release.
    for (ZQSoundEntry*& sound : sounds) {
        if (sound && cache)
            cache->ReleaseSound(sound);
        sound = nullptr;
    }
    return ZQEntityBaseType::FreeResources();
}

bool ZQEntity2DGUIButtonType::IsA(uint32_t code) const
{
    return code == ZQKindButton || ZQEntity2DGUIElementType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIButtonPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIButtonType>(&definition);
}

// ---- Button ---------------------------------------------------------------------

ZQEntity2DGUIElement* ZQEntity2DGUIButton::Part(ZQEntity2DGUIButtonType::Part part) const
{
    return ButtonType() ? ButtonType()->GetPart(part) : nullptr;
}

bool ZQEntity2DGUIButton::SetUIntProperty(int32_t id, uint32_t value)
{
    if (id == GuiProp_ButtonLatched) {
        // Both sides are reduced to true or false, so setting 5 on a latched button counts as no
        // change and marks nothing for redrawing.
        if ((value != 0) != (latched != 0))
            Invalidate();
        latched = value != 0;
        return true;
    }
    // Properties other than the latch are answered by the main part. It is loaded here on demand,
    // so they work before the first Think; without a main part the call returns false.
    if (!Part(ZQEntity2DGUIButtonType::Main) && ButtonType())
        ButtonType()->LoadResources(false);
    ZQEntity2DGUIElement* main = Part(ZQEntity2DGUIButtonType::Main);
    return main && main->SetUIntProperty(id, value);
}

bool ZQEntity2DGUIButton::GetUIntProperty(int32_t id, uint32_t* out) const
{
    if (id == GuiProp_ButtonLatched) {
        if (!out)
            return false;
        *out = latched;
        return true;
    }
    if (!Part(ZQEntity2DGUIButtonType::Main) && ButtonType())
        ButtonType()->LoadResources(false);
    ZQEntity2DGUIElement* main = Part(ZQEntity2DGUIButtonType::Main);
    return main && main->GetUIntProperty(id, out);
}

bool ZQEntity2DGUIButton::InsideHitRect(const ZQPoint& point) const
{
    // The edges do not count as inside: with x 100 and width 50, the points 101 to 149 hit. A
    // picture of zero width or height cannot be hit at all.
    return point.x > hitRect.left && point.x < hitRect.right && point.y > hitRect.top && point.y < hitRect.bottom;
}

// A latched button counts as down wherever the pointer is; otherwise the pointer must be over it
// while the left button is held.
bool ZQEntity2DGUIButton::IsDown() const { return (hovered && LeftButtonHeld) || latched; }

void ZQEntity2DGUIButton::SetPosition(const ZQPoint& point)
{
    // The disabled part is not moved here; DrawPart places it when it is drawn.
    for (auto part : {ZQEntity2DGUIButtonType::Main, ZQEntity2DGUIButtonType::Down, ZQEntity2DGUIButtonType::Highlight}) {
        if (ZQEntity2DGUIElement* element = Part(part))
            element->SetPosition(point);
    }
    ZQEntity2DGUIElement::SetPosition(point);
}

// The result tells the caller whether the click was taken, and a toggle changes state only on
// true.
bool ZQEntity2DGUIButton::OnClick(const ZQPoint& point)
{
    if (disabled || !InsideHitRect(point))
        return false;
    if (ButtonType())
        PlayOnce(ButtonType()->GetSound(ZQEntity2DGUIButtonType::ClickSound));
    InvalidatePart(Part(ZQEntity2DGUIButtonType::Down));
    return true;
}

// Unlike OnClick, this also answers true for a disabled button.
bool ZQEntity2DGUIButton::HitTest(const ZQPoint& point) { return InsideHitRect(point); }

bool ZQEntity2DGUIButton::Think(float elapsedMs)
{
    ZQEntity2DGUIButtonType* own = ButtonType();
    if (!own)
        return ZQEntity2DGUIElement::Think(elapsedMs);
    own->LoadResources(false);
    if (ZQEntity2DGUIElement* main = Part(ZQEntity2DGUIButtonType::Main)) {
        main->Think(elapsedMs);
        // Both start at zero, so a main part that cannot report its size gives an empty hit
        // rectangle rather than a leftover one.
        uint32_t w = 0;
        uint32_t h = 0;
        main->GetUIntProperty(GuiProp_SpriteWidth, &w);
        main->GetUIntProperty(GuiProp_SpriteHeight, &h);
        // Rebuilt on every call, so the clickable area follows a moved button and a main part
        // whose frames differ in size.
        hitRect = {x, x + int32_t(w), y, y + int32_t(h)};
        width = int32_t(w);
        height = int32_t(h);
    }
    for (auto part : {ZQEntity2DGUIButtonType::Down, ZQEntity2DGUIButtonType::Highlight,
                      ZQEntity2DGUIButtonType::Disabled}) {
        if (ZQEntity2DGUIElement* element = Part(part))
            element->Think(elapsedMs);
    }
    if (InsideHitRect(MousePosition)) {
        if (!hovered) {
            hovered = 1;
            highlightDirty = 1;
            // Draw clears hovered, so this branch can run again on each frame while the pointer
            // stays. The separate flag is reset only once the pointer is outside, which limits the
            // sound to one per visit.
            if (!enterSoundPlayed && own->GetSound(ZQEntity2DGUIButtonType::ContentSound)) {
                PlayOnce(own->GetSound(ZQEntity2DGUIButtonType::ContentSound));
                enterSoundPlayed = 1;
            }
        }
        if (LeftButtonHeld) {
            InvalidatePart(Part(ZQEntity2DGUIButtonType::Down));
            // LeftButtonHeld stays set for as long as the button is pressed; the flag keeps the
            // sound from restarting at each Think.
            if (!downSoundPlayed && own->GetSound(ZQEntity2DGUIButtonType::DownSound)) {
                PlayOnce(own->GetSound(ZQEntity2DGUIButtonType::DownSound));
                downSoundPlayed = 1;
            }
        }
    } else {
        if (hovered) {
            hovered = 0;
            highlightDirty = 1;
        }
        enterSoundPlayed = 0;
        downSoundPlayed = 0;
    }
    // Draw may have cleared hovered before the pointer left, but it also set highlightDirty. That
    // flag makes this step mark the highlight's area once more after the pointer has gone, so the
    // highlight gets erased.
    if (highlightDirty && Part(ZQEntity2DGUIButtonType::Highlight)) {
        InvalidatePart(Part(ZQEntity2DGUIButtonType::Highlight));
        highlightDirty = 0;
    }
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

void ZQEntity2DGUIButton::DrawPart(ZQEntity2DGUIElement* part)
{
    if (!part)
        return;
    // Another button of the same type may have used this part last, so position and alpha are set
    // again before each draw.
    part->SetPosition({x, y});
    part->SetAlpha(alpha);
    part->Draw();
}

void ZQEntity2DGUIButton::InvalidatePart(ZQEntity2DGUIElement* part)
{
    if (!part)
        return;
    // The part marks the area at its own position, so it has to be moved to this button first.
    part->SetPosition({x, y});
    part->Invalidate();
}

bool ZQEntity2DGUIButton::Draw()
{
    ZQEntity2DGUIButtonType* own = ButtonType();
    if (!visible || !own)
        return false;
    ZQEntity2DGUIElement* main = Part(ZQEntity2DGUIButtonType::Main);
    ZQEntity2DGUIElement* down = Part(ZQEntity2DGUIButtonType::Down);
    ZQEntity2DGUIElement* highlight = Part(ZQEntity2DGUIButtonType::Highlight);
    ZQEntity2DGUIElement* disabledLook = Part(ZQEntity2DGUIButtonType::Disabled);
    const bool pressed = LeftButtonHeld || latched;
    if (disabled) {
        // Without a disabled look the main part stands in, and neither hover nor latch changes the
        // picture.
        DrawPart(disabledLook ? disabledLook : main);
        return true;
    }
    if (hovered) {
        // The highlight is used in one of two ways. When it is a full picture it replaces the main
        // part, and a pressed button shows the down part alone. When it is a frame, the body is
        // drawn first and the highlight over it, so the order matters. A missing highlight also
        // takes the second way, where DrawPart ignores the null.
        if (!own->highlightAsFrame && highlight) {
            DrawPart(pressed && down ? down : highlight);
        } else {
            DrawPart(pressed && down ? down : main);
            DrawPart(highlight);
        }
        // Think sets it again while the pointer stays, so a hovered
        // button's highlight is redrawn every frame.
        hovered = 0;
        highlightDirty = 1;
        return true;
    }
    // Away from the pointer only the latch selects the down part; holding the mouse button
    // elsewhere on the screen does not.
    if (latched && down) {
        DrawPart(down);
    } else if (main) {
        // The main part is shared through the type, so this button's own pulse values are handed
        // over before it draws.
        main->SetPulse(pulseValue, pulseSpeed);
        DrawPart(main);
    }
    return true;
}

void ZQEntity2DGUIButton::Invalidate()
{
    ZQEntity2DGUIButtonType* own = ButtonType();
    if (!own)
        return;
    ZQEntity2DGUIElement* main = Part(ZQEntity2DGUIButtonType::Main);
    ZQEntity2DGUIElement* down = Part(ZQEntity2DGUIButtonType::Down);
    ZQEntity2DGUIElement* highlight = Part(ZQEntity2DGUIButtonType::Highlight);
    // Follows the choice of body that Draw makes, but marks the highlight as well in both of its
    // modes.
    if (hovered) {
        const bool pressed = LeftButtonHeld || latched;
        InvalidatePart(pressed && down ? down : main);
        InvalidatePart(highlight);
        return;
    }
    if (!main)
        return;
    InvalidatePart(main);
    if (own->highlightAsFrame)
        InvalidatePart(highlight);
}

// ---- Toggle button ------------------------------------------------------------------

ZQEntity2DGUIToggleButtonType::ZQEntity2DGUIToggleButtonType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    if (!definition)
        return;
    if (definition->FindKey("NumStates"))
        definition->ReadInts(&numStates, 1);
    // The limit bounds the loop below and every later use of StateCount. A negative count becomes
    // 0, which the prototype refuses.
    numStates = std::clamp(numStates, 0, kMaxStates);
    for (int32_t k = 0; k < numStates; ++k) {
        // Keys count from 1 while the array counts from 0: with NumStates 3, Button1Ent to
        // Button3Ent fill entries 0 to 2.
        if (definition->FindKey("Button" + std::to_string(k + 1) + "Ent"))
            definition->ReadTypeRef(&buttonRefs[size_t(k)]);
    }
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIToggleButtonType::CreateInstance()
{
    auto toggle = std::make_unique<ZQEntity2DGUIToggleButton>(this);
    // The constructor cannot report failure, so the finished toggle is checked here. Returning
    // null destroys it along with the buttons it did create.
    if (!toggle->HasAllStates()) {
        LogMessage("Toggle %s refused: a state's button cannot be created.", GetNames().typeName.c_str());
        return nullptr;
    }
    return toggle;
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIToggleButtonPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto made = std::make_unique<ZQEntity2DGUIToggleButtonType>(&definition);
    if (made->numStates <= 0) {
        LogMessage("Toggle definition refused: it has no states.");
        return nullptr;
    }
    return made;
}

ZQEntity2DGUIToggleButton::ZQEntity2DGUIToggleButton(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    // Each toggle gets its own set of buttons. A state whose button cannot be made leaves a null
    // entry, which HasAllStates reports.
    for (int32_t k = 0; k < StateCount(); ++k) {
        buttons[size_t(k)] =
            ZQEntityAs<ZQEntity2DGUIButton>(CreateGuiElement(ToggleType()->buttonRefs[size_t(k)], ZQKindButton));
    }
}

int32_t ZQEntity2DGUIToggleButton::StateCount() const { return ToggleType() ? ToggleType()->numStates : 0; }

bool ZQEntity2DGUIToggleButton::HasAllStates() const
{
    const int32_t count = StateCount();
    // std::all_of is true for an empty range, so a toggle without states needs the separate count
    // check.
    return count > 0 && std::all_of(buttons.begin(), buttons.begin() + count, [](const auto& b) { return b != nullptr; });
}

ZQEntity2DGUIButton* ZQEntity2DGUIToggleButton::CurrentButton() const
{
    return state >= 0 && state < StateCount() ? buttons[size_t(state)].get() : nullptr;
}

bool ZQEntity2DGUIToggleButton::SetIntProperty(int32_t id, int32_t value)
{
    if (id != GuiProp_ToggleState)
        return ZQEntity2DGUIElement::SetIntProperty(id, value);
    if (value != state && StateCount() > 0) {
        Invalidate();
        // The unsigned comparison catches both ends at once. With 3 states, 7 becomes 2, and -1
        // turns into a huge number and also becomes 2.
        state = int32_t(std::min(uint32_t(value), uint32_t(StateCount() - 1)));
        Invalidate();
    }
    return true;
}

bool ZQEntity2DGUIToggleButton::GetIntProperty(int32_t id, int32_t* out) const
{
    if (id != GuiProp_ToggleState)
        return ZQEntity2DGUIElement::GetIntProperty(id, out);
    if (!out)
        return false;
    *out = state;
    return true;
}

bool ZQEntity2DGUIToggleButton::GetUIntProperty(int32_t id, uint32_t* out) const
{
    // The first state's button answers, whichever state is current.
    return buttons[0] && buttons[0]->GetUIntProperty(id, out);
}

bool ZQEntity2DGUIToggleButton::Think(float elapsedMs)
{
    if (type)
        type->LoadResources(false);
    // Buttons of the states not shown run too, so their hit rectangles are already up to date when
    // a click makes one of them current.
    for (int32_t k = 0; k < StateCount(); ++k) {
        ZQEntity2DGUIButton* button = buttons[size_t(k)].get();
        if (!button)
            continue;
        // Must come before the button's Think, which builds its hit rectangle from this position.
        button->SetPosition({x, y});
        // State buttons never open tooltips of their own.
        button->hoverTime = 0.0f;
        button->Think(elapsedMs);
    }
    if (ZQEntity2DGUIButton* current = CurrentButton()) {
        width = current->width;
        height = current->height;
        // The tooltip is copied at each Think, so it follows the state. Starting from an empty
        // string keeps the text of a previous state from lingering.
        std::string tip;
        current->GetStringProperty(GuiProp_Tooltip, &tip);
        ZQEntity2DGUIElement::SetStringProperty(GuiProp_Tooltip, tip);
    }
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

bool ZQEntity2DGUIToggleButton::Draw()
{
    if (ZQEntity2DGUIButton* current = CurrentButton()) {
        current->SetPosition({x, y});
        current->SetAlpha(alpha);
        current->Draw();
    }
    return true;
}

void ZQEntity2DGUIToggleButton::Invalidate()
{
    if (ZQEntity2DGUIButton* current = CurrentButton())
        current->Invalidate();
}

bool ZQEntity2DGUIToggleButton::OnClick(const ZQPoint& point)
{
    ZQEntity2DGUIButton* current = CurrentButton();
    // The current button decides whether the click counts: it checks its own disabled flag and hit
    // rectangle and plays the click sound.
    if (!current || !current->OnClick(point))
        return false;
    Invalidate();
    // Wraps after the last state: with 3 states, 2 goes back to 0. A non-null current button
    // already proves that the count is not zero. The areas of the old and the new button are both
    // marked, since their pictures may differ.
    state = (state + 1) % StateCount();
    Invalidate();
    return true;
}

void ZQEntity2DGUIToggleButton::SetDisabled(bool disable)
{
    // OnClick looks only at the current button's flag, not at the toggle's own, so passing the
    // flag to each state is what blocks clicks, also after a state change through the property.
    for (int32_t k = 0; k < StateCount(); ++k) {
        if (buttons[size_t(k)])
            buttons[size_t(k)]->SetDisabled(disable);
    }
    if (disable != (disabled != 0))
        Invalidate();
    disabled = disable;
}
