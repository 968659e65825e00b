/*
 * Links the class names that definitions use to the prototypes that build them. Each prototype is
 * one constant object living as long as the program, and the table pairs its address with a name.
 * RegisterEntityClasses walks the table and offers each pair to an entity manager, while
 * EntityClassTable lends the same rows to callers that want to look at them. A new class needs its
 * header, a prototype object and a row; without the row no definition can name it through this
 * table. Both functions belong after static initialisation, since until then the prototypes may
 * not be constructed.
 */
#include <iterator>

#include "app/KLVEntityHighScoreScene.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/campaign/KLVEntityCampaignScene.h"
#include "app/scenes/menu/KLVEntityLoadingScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "app/scenes/play/KLVEntityHUD.h"
#include "app/scenes/play/KLVEntityHUD.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "app/scenes/play/KLVEntitySiren.h"
#include "app/scenes/play/KLVEntityTutorialScene.h"
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"
#include "app/scenes/select/KLVEntityBoardSelectScene.h"
#include "app/scenes/select/KLVEntityCreatePlayerScene.h"
#include "app/scenes/select/KLVEntityImportLogoScene.h"
#include "app/scenes/select/KLVEntityPlayerSelectScene.h"
#include "board/effects/KLVEntityParticleLayer.h"
#include "board/effects/KLVEntitySpriteLayer.h"
#include "board/model/KLVEntityObjectLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityEndZone.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/weapons/KLVEntityCatchBall.h"
#include "board/weapons/KLVEntityFlamer.h"
#include "board/weapons/KLVEntityGattling.h"
#include "board/weapons/KLVEntityLightning.h"
#include "engine/entities/ZQEntityManager.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityInputBox.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/highscores/ZQEntityHighScoreInputScene.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/text/ZQEntity2DGUIMultiText.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIAnimSprite.h"
#include "gui/widgets/ZQEntity2DGUIButton.h"
#include "gui/widgets/ZQEntity2DGUIComboBox.h"
#include "gui/widgets/ZQEntity2DGUICounter.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "gui/widgets/ZQEntity2DGUIPFire.h"
#include "gui/widgets/ZQEntity2DGUIProgressBar.h"
#include "gui/widgets/ZQEntity2DGUISlider.h"
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"
#include "gui/widgets/ZQEntity2DGUISprite.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/dialogs/KLVEntityAdminScene.h"
#include "online/dialogs/KLVEntityChangePlayerScene.h"
#include "online/dialogs/KLVEntityHostGameScene.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"
#include "online/rooms/ZQEntityCreateLobbyScene.h"
#include "online/rooms/ZQEntityFindLobbyScene.h"

namespace {

// Being const and at namespace scope, these objects are private to this source file and reached
// from outside through the table's pointers. Their order here has no bearing on registration,
// which follows the table.
const ZQEntity2DGUIElementPrototype elementPrototype;
// Registered as "2DScene". The variable names are local handles; a definition has to match the
// string in the table row, which often differs from both the variable and the C++ class.
const ZQEntity2DScenePrototype scenePrototype;
const ZQEntity2DGUIFontPrototype fontPrototype;
const ZQEntity2DGUISpritePrototype spritePrototype;
// The sprite variants each have their own prototype and their own row, so choosing "sprite",
// "scrollingsprite", "animsprite" or "spinningsprite" in a definition chooses the C++ type.
const ZQEntity2DGUIScrollingSpritePrototype scrollingSpritePrototype;
const ZQEntity2DGUIAnimSpritePrototype animSpritePrototype;
const ZQEntity2DGUISpinningSpritePrototype spinningSpritePrototype;
const ZQEntity2DGUITextPrototype textPrototype;
const ZQEntity2DGUIFPSTextPrototype fpsTextPrototype;
// Its row spells the name "MultiText", while the plain text's row is "text". Keep the spelling and
// case of existing rows, because definitions refer to them.
const ZQEntity2DGUIMultiTextPrototype multiTextPrototype;
const ZQEntity2DGUIButtonPrototype buttonPrototype;
const ZQEntity2DGUIToggleButtonPrototype toggleButtonPrototype;
// Has its own row, "KLVBoardObject", besides the rows for bricks, balls, paddles and the other
// board pieces.
const KLVEntityBoardObjectPrototype boardObjectPrototype;
// This prototype and the layer prototypes after it have the last six rows of the table, so they
// are registered after the scenes although they are declared before them.
const KLVEntityObjectStatePrototype objectStatePrototype;
const KLVEntityObjectLayerPrototype objectLayerPrototype;
const KLVEntitySpriteLayerPrototype spriteLayerPrototype;
const KLVEntityAniSpriteLayerPrototype aniSpriteLayerPrototype;
const KLVEntityParticleLayerPrototype particleLayerPrototype;
const KLVEntityParticleSpriteLayerPrototype particleSpriteLayerPrototype;
const KLVEntityEndZonePrototype endZonePrototype;
// One prototype behind two rows: "KLVSpriteBrick" and "KLVAnimSpriteBrick" build through the same
// object, so a change to it affects definitions of both names.
const KLVEntityBrickBasePrototype brickPrototype;
const KLVEntityBallBasePrototype ballPrototype;
// Shared by three rows, "KLVPaddleBase", "KLVSpritePaddle" and "KLVAnimSpritePaddle". With the
// second brick name, that is why 64 prototypes fill 67 rows.
const KLVEntityPaddleBasePrototype paddlePrototype;
const KLVEntityPowerUpPrototype powerUpPrototype;
// Weapons and lightning.
const KLVEntityCatchBallPrototype catchBallPrototype;
const KLVEntityFlamerPrototype flamerPrototype;
const KLVEntityGattlingPrototype gattlingPrototype;
// Registered with the weapons, directly after the catch ball and before the end zone.
const KLVEntityLightningPrototype lightningPrototype;
const ZQEntity2DGUIListBoxPrototype listBoxPrototype;
const ZQEntity2DGUICounterPrototype counterPrototype;
const ZQEntity2DGUIProgressBarPrototype progressBarPrototype;
const ZQEntity2DGUIImageWheelPrototype imageWheelPrototype;
const ZQEntity2DGUISliderPrototype sliderPrototype;
const ZQEntity2DGUIComboBoxPrototype comboBoxPrototype;
// Definitions know this one as "PFire"; the variable name appears nowhere outside this file.
const ZQEntity2DGUIPFirePrototype fireWidgetPrototype;
// The dialog box, the two frames, the message box and the input box are separate classes to a
// definition, each named with its ZQ prefix.
const ZQEntityDialogBoxPrototype dialogBoxPrototype;
const ZQEntityImageFramePrototype imageFramePrototype;
const ZQEntityVectorFramePrototype vectorFramePrototype;
const ZQEntityMessageBoxPrototype messageBoxPrototype;
const ZQEntityInputBoxPrototype inputBoxPrototype;
const ZQEntityDialogScenePrototype dialogScenePrototype;
const ZQEntityHighScoreInputScenePrototype highScoreInputScenePrototype;
// Shows the path the rows open up: the manager holds this prototype under "KLVHighScores", its
// CreateType turns a definition into a KLVEntityHighScoreSceneType, and that type's CreateInstance
// makes the scene. CreateType is const and receives the definition as an argument, so one object
// can serve any number of definitions.
const KLVEntityHighScoreScenePrototype highScoreScenePrototype;
const KLVEntityMenuScenePrototype menuScenePrototype;
const KLVEntityLoadingScenePrototype loadingScenePrototype;
const KLVEntityLocalGameScenePrototype localGameScenePrototype;
const KLVEntityCampaignScenePrototype campaignScenePrototype;
// From here on several rows drop the word Scene: "KLVAdvancedOptions", "KLVHelp",
// "KLVCreatePlayer", "KLVImportLogo", "KLVAdmin".
const KLVEntityAdvancedOptionsScenePrototype advancedOptionsPrototype;
const KLVEntityHUDPrototype hudPrototype;
const KLVEntityPlayerSelectScenePrototype playerSelectScenePrototype;
const KLVEntityBoardSelectScenePrototype boardSelectScenePrototype;
const KLVEntityLobbyScenePrototype lobbyScenePrototype;
const KLVEntitySirenPrototype sirenPrototype;
const KLVEntityTutorialScenePrototype tutorialScenePrototype;
// The options scene's row follows this one in the table but has no object in this list: it points
// to kOptionsScenePrototype, which is declared outside this file.
const KLVEntityHelpScenePrototype helpScenePrototype;
const KLVEntityCreatePlayerScenePrototype createPlayerPrototype;
const KLVEntityImportLogoScenePrototype importLogoPrototype;
// The three room dialogs carry the ZQ prefix in their class names, unlike the player, admin and
// host dialogs below, which carry KLV.
const ZQEntityChangeLobbyScenePrototype changeLobbyPrototype;
const ZQEntityFindLobbyScenePrototype findLobbyPrototype;
const ZQEntityCreateLobbyScenePrototype createLobbyPrototype;
const KLVEntityAdminScenePrototype adminScenePrototype;
const KLVEntityChangePlayerScenePrototype changePlayerPrototype;
// KLVEntityGuiTestScenePrototype is left out of this list and of the table, so registering these
// classes does not make the widget showcase available.
const KLVEntityHostGameScenePrototype hostGamePrototype;

// Class names as definitions write them ("class" key), in registration
// order. Later parts of the game add their rows where they belong.
const KLVEntityClass table[] = {
    {"2DGUIElement", &elementPrototype},
    {"2DScene", &scenePrototype},
    {"sprite", &spritePrototype},
    {"scrollingsprite", &scrollingSpritePrototype},
    {"animsprite", &animSpritePrototype},
    {"font", &fontPrototype},
    {"text", &textPrototype},
    {"MultiText", &multiTextPrototype},
    {"FPSText", &fpsTextPrototype},
    {"button", &buttonPrototype},
    {"togglebutton", &toggleButtonPrototype},
    {"PFire", &fireWidgetPrototype},
    {"ListBox", &listBoxPrototype},
    {"Counter", &counterPrototype},
    {"progressbar", &progressBarPrototype},
    {"imagewheel", &imageWheelPrototype},
    {"spinningsprite", &spinningSpritePrototype},
    {"slider", &sliderPrototype},
    {"combobox", &comboBoxPrototype},
    {"ZQDialogBox", &dialogBoxPrototype},
    {"ZQMessageBox", &messageBoxPrototype},
    {"ZQInputBox", &inputBoxPrototype},
    {"ZQVectorFrame", &vectorFramePrototype},
    {"ZQImageFrame", &imageFramePrototype},
    {"ZQDialogScene", &dialogScenePrototype},
    {"ZQHighScoreInputScene", &highScoreInputScenePrototype},
    {"KLVBoardObject", &boardObjectPrototype},
    {"KLVSpriteBrick", &brickPrototype},
    {"KLVAnimSpriteBrick", &brickPrototype},
    {"KLVBallBase", &ballPrototype},
    {"KLVPaddleBase", &paddlePrototype},
    {"KLVSpritePaddle", &paddlePrototype},
    {"KLVAnimSpritePaddle", &paddlePrototype},
    {"KLVPowerUp", &powerUpPrototype},
    {"KLVGattling", &gattlingPrototype},
    {"KLVFlamer", &flamerPrototype},
    {"KLVCatchBall", &catchBallPrototype},
    {"KLVLightning", &lightningPrototype},
    {"KLVEndZone", &endZonePrototype},
    {"KLVMenuScene", &menuScenePrototype},
    {"KLVLoadingScene", &loadingScenePrototype},
    {"KLVHighScores", &highScoreScenePrototype},
    {"KLVLocalGameScene", &localGameScenePrototype},
    {"KLVCampaignScene", &campaignScenePrototype},
    {"KLVAdvancedOptions", &advancedOptionsPrototype},
    {"KLVPlayerSelectScene", &playerSelectScenePrototype},
    {"KLVBoardSelectScene", &boardSelectScenePrototype},
    {"KLVLobbyScene", &lobbyScenePrototype},
    {"KLVHUD", &hudPrototype},
    {"KLVSiren", &sirenPrototype},
    {"KLVTutorialScene", &tutorialScenePrototype},
    {"KLVHelp", &helpScenePrototype},
    {"KLVOptions", &kOptionsScenePrototype},
    {"KLVCreatePlayer", &createPlayerPrototype},
    {"KLVImportLogo", &importLogoPrototype},
    {"ZQChangeLobby", &changeLobbyPrototype},
    {"ZQFindLobby", &findLobbyPrototype},
    {"ZQCreateLobby", &createLobbyPrototype},
    {"KLVAdmin", &adminScenePrototype},
    {"KLVChangePlayer", &changePlayerPrototype},
    {"KLVHostGame", &hostGamePrototype},
    {"KLVObjectState", &objectStatePrototype},
    {"KLVObjectLayer", &objectLayerPrototype},
    {"KLVSpriteLayer", &spriteLayerPrototype},
    {"KLVAniSpriteLayer", &aniSpriteLayerPrototype},
    {"KLVParticleLayer", &particleLayerPrototype},
    {"KLVParticleSpriteLayer", &particleSpriteLayerPrototype},
};

} // namespace

// Lends out the static table; the pointer stays valid for the whole run and the caller must not
// free it.
const KLVEntityClass* EntityClassTable(size_t* count)
{
    // A caller that does not need the length may pass null. The length is taken from the array
    // itself, 67 at present, so it follows added rows.
    if (count)
        *count = std::size(table);
    // The array decays to a pointer to its first row here and loses its length, which is why the
    // count travels separately.
    return table;
}

// Returns how many rows the manager accepted. A caller can compare that with the count from
// EntityClassTable to learn whether some were refused.
size_t RegisterEntityClasses(ZQEntityManager& manager)
{
    size_t taken = 0;
    for (const KLVEntityClass& entry : table) {
        // A refused row is left out of the count and the loop goes on, so one refusal does not
        // cost the later classes their registration. The manager receives the address of a static
        // object, which it must not delete.
        if (manager.RegisterPrototype(entry.prototype, entry.className))
            ++taken;
    }
    return taken;
}
