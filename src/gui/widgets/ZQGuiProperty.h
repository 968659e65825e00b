#pragma once
#include <cstdint>

#include "engine/entities/ZQFourCC.h"

// Numbered GUI properties. The high byte names the family that answers an
// id; every element first tries its own family and then hands the id down to
// its base class, so every element also answers the element-base ids.
enum GuiProperty : int32_t {
    // Element base.
    GuiProp_Tooltip = 0x001,
    GuiProp_ColourAlpha = 0x002,
    GuiProp_ColourRed = 0x003,
    GuiProp_ColourBlue = 0x004,
    GuiProp_ColourGreen = 0x005,
    // Fonts, and the justification of a text.
    GuiProp_FontCharPitch = 0x201,
    GuiProp_FontLineHeight = 0x202,
    GuiProp_Justify = 0x203,
    // Image widgets.
    GuiProp_SpriteWidth = 0x301,
    GuiProp_SpriteHeight = 0x302,
    GuiProp_SpriteImage = 0x303,
    GuiProp_SpriteRedraw = 0x304,
    GuiProp_SpriteFlipped = 0x305,
    GuiProp_AnimFrame = 0x306,
    GuiProp_AnimEnabled = 0x381,
    // Toggle buttons.
    GuiProp_ToggleState = 0x401,
    // Texts and edit fields.
    GuiProp_TextReset = 0x501,
    GuiProp_TextSet = 0x502,
    GuiProp_TextGet = 0x503,
    GuiProp_TextEditing = 0x504,
    GuiProp_TextAlpha = 0x505,
    GuiProp_TextWidth = 0x506,
    GuiProp_TextHeight = 0x507,
    GuiProp_TextMaxLength = 0x509,
    GuiProp_TextWindowSize = 0x510,
    GuiProp_TextCaret = 0x511,
    // Buttons.
    GuiProp_ButtonLatched = 0x901,
    // Spinning sprites.
    GuiProp_SpinAngle = 0xD03,
    GuiProp_SpinEnabled = 0xD04,
    GuiProp_SpinSpeed = 0xD05,
};

// Kind codes of the toolkit's entity types.
inline constexpr uint32_t ZQKindGuiElement = ZQFourCC("GUIE");
inline constexpr uint32_t ZQKindScene = ZQFourCC("SCNE");
inline constexpr uint32_t ZQKindFont = ZQFourCC("FONT");
inline constexpr uint32_t ZQKindText = ZQFourCC("TEXT");
inline constexpr uint32_t ZQKindButton = ZQFourCC("BUTN");
inline constexpr uint32_t ZQKindComboBox = ZQFourCC("CMBO");
inline constexpr uint32_t ZQKindDialogBox = ZQFourCC("DLGB");
inline constexpr uint32_t ZQKindDialogFrame = ZQFourCC("DFRM");
inline constexpr uint32_t ZQKindDialogScene = ZQFourCC("DLGS");
inline constexpr uint32_t ZQKindMessageBox = ZQFourCC("MSGB");
inline constexpr uint32_t ZQKindInputBox = ZQFourCC("INPT");

// Text justification.
enum ZQJustify : int32_t {
    ZQJustify_Left = 1,
    ZQJustify_Right = 2,
    ZQJustify_Centre = 3,
};
