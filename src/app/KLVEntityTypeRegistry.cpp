/*
 * Ties the class names that definitions use to prototype objects and hands the table to an entity
 * manager. The prototypes are constants with static lifetime and the table keeps bare pointers to
 * them, so nothing is allocated or freed here. RegisterEntityTypes walks the table once from top
 * to bottom, and EntityTypeRegistry gives read access to the same rows.
 */
#include "app/KLVEntityTypeRegistry.h"

#include <iterator>

#include "app/KLVEntityGuiTestScene.h"
#include "app/KLVEntityHighScoreScene.h"
#include "engine/entities/ZQEntityManager.h"
#include "gui/ZQEntity2DGUIAnimSprite.h"
#include "gui/ZQEntity2DGUIButton.h"
#include "gui/ZQEntity2DGUIElement.h"
#include "gui/ZQEntity2DGUIFont.h"
#include "gui/ZQEntity2DGUIMultiText.h"
#include "gui/ZQEntity2DGUISpinningSprite.h"
#include "gui/ZQEntity2DGUISprite.h"
#include "gui/ZQEntity2DGUIText.h"
#include "gui/ZQEntity2DScene.h"
#include "gui/ZQEntityDialogFrame.h"
#include "gui/ZQEntityDialogScene.h"
#include "gui/ZQEntityHighScoreInputScene.h"
#include "gui/ZQEntityInputBox.h"
#include "gui/ZQEntityMessageBox.h"

namespace {

// The table below stores the addresses of these objects, not copies, so they must live as long as
// the program does. A new class needs an object here and a row in the table; without the row its
// name is not registered by RegisterEntityTypes.
const ZQEntity2DGUIElementPrototype elementPrototype;
const ZQEntity2DScenePrototype scenePrototype;
const ZQEntity2DGUIFontPrototype fontPrototype;
const ZQEntity2DGUISpritePrototype spritePrototype;
const ZQEntity2DGUIScrollingSpritePrototype scrollingSpritePrototype;
const ZQEntity2DGUIAnimSpritePrototype animSpritePrototype;
const ZQEntity2DGUISpinningSpritePrototype spinningSpritePrototype;
const ZQEntity2DGUITextPrototype textPrototype;
const ZQEntity2DGUIFPSTextPrototype fpsTextPrototype;
const ZQEntity2DGUIMultiTextPrototype multiTextPrototype;
const ZQEntity2DGUIButtonPrototype buttonPrototype;
const ZQEntity2DGUIToggleButtonPrototype toggleButtonPrototype;
const ZQEntityDialogBoxPrototype dialogBoxPrototype;
const ZQEntityImageFramePrototype imageFramePrototype;
const ZQEntityVectorFramePrototype vectorFramePrototype;
const ZQEntityMessageBoxPrototype messageBoxPrototype;
const ZQEntityInputBoxPrototype inputBoxPrototype;
const ZQEntityDialogScenePrototype dialogScenePrototype;
const ZQEntityHighScoreInputScenePrototype highScoreInputScenePrototype;
const KLVEntityHighScoreScenePrototype highScoreScenePrototype;
const KLVEntityGuiTestScenePrototype guiTestScenePrototype;

// Class names as definitions write them ("class" key).
const EntityTypeRegistration registry[] = {
    {"2DGUIElement", &elementPrototype},
    {"2DScene", &scenePrototype},
    {"font", &fontPrototype},
    {"text", &textPrototype},
    {"FPSText", &fpsTextPrototype},
    {"MultiText", &multiTextPrototype},
    {"sprite", &spritePrototype},
    {"scrollingsprite", &scrollingSpritePrototype},
    {"animsprite", &animSpritePrototype},
    {"button", &buttonPrototype},
    {"togglebutton", &toggleButtonPrototype},
    {"spinningsprite", &spinningSpritePrototype},
    {"ZQDialogBox", &dialogBoxPrototype},
    {"ZQImageFrame", &imageFramePrototype},
    {"ZQVectorFrame", &vectorFramePrototype},
    {"ZQMessageBox", &messageBoxPrototype},
    {"ZQInputBox", &inputBoxPrototype},
    {"ZQDialogScene", &dialogScenePrototype},
    {"ZQHighScoreInputScene", &highScoreInputScenePrototype},
    {"KLVHighScores", &highScoreScenePrototype},
    // Stand-in showcase until the front end's scenes are registered here.
    {"GuiTestScene", &guiTestScenePrototype},
};

} // namespace

const EntityTypeRegistration* EntityTypeRegistry(size_t* count)
{
    // A null count is allowed for a caller that wants just the rows. The rows carry no end marker,
    // so walking them needs the count.
    if (count)
        *count = std::size(registry);
    return registry;
}

size_t RegisterEntityTypes(ZQEntityManager& manager)
{
    size_t taken = 0;
    for (const EntityTypeRegistration& entry : registry) {
        // A refused prototype is left out of the count and the loop goes on, so a result below the
        // table's length tells the caller that some name was not taken.
        if (manager.RegisterPrototype(entry.prototype, entry.className))
            ++taken;
    }
    return taken;
}
