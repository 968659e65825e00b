// The in-game scene's input by phase, the chat and quick chat of a networked
// match, the pause box and quit question, and the results of the dialogs the
// scene and the lobby service open on it.
#include <algorithm>
#include <vector>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/dialogs/ZQEntityDialogBox.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// Grave and tilde lie inside the printable range 32 to 126, so OnKeyDown has to test for them
// before it takes a key as typed text.
constexpr int32_t kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeyGrave = 96, kKeyTilde = 126;
// StepResultPhase counts up one phase at a time to this one, and from here the next step leaves
// the results.
constexpr int32_t kLastResultPhase = 9;
constexpr int32_t kQuitTransition = -1;
constexpr int32_t kLobbyTransition = 3;
constexpr int32_t kIdleGameState = 5;
// The members run left, right, top, bottom, as in the backdrop's rectangle further down.
constexpr ZQRect kWholeScreen{0, 640, 0, 480};
// The two heights between which Control moves the chat box.
constexpr int32_t kChatTopY = 50, kChatBottomY = 350;
constexpr int32_t kBackdropWidth = 285;
constexpr ZQColour kBackdrop{0, 0, 0, 150};

// The box shows OK and Cancel: each text names them and what quitting costs
// on that road.
constexpr const char* kTutorialText =
    "Click 'OK' to exit the tutorial and return to the main menu, or 'Cancel' to go on. All progress in the "
    "tutorial will be lost.";
// Opens with a line break because PauseInstructions appends it straight to one of the cost texts.
constexpr const char* kButtonsText = "\r\nClick 'OK' to quit, or 'Cancel' to go on playing.";
constexpr const char* kResumeText = "If you quit now you can resume later from this round.";
constexpr const char* kCampaignLastLifeText =
    "This is your last life.\r\nIf you quit now you will start fresh against\r\nthis opponent when you resume the "
    "campaign.";
constexpr const char* kCampaignForfeitText =
    "If you quit now you will forfeit the round and lose a life. When you resume the campaign you will have to "
    "replay this round.\r\nYou may save and quit without penalty on the bonus screen at the end of any round.";
constexpr const char* kArcadeLastLifeText =
    "This is your last life.\r\nIf you quit now you will be unable to resume the game later.";
constexpr const char* kArcadeForfeitText =
    "If you quit now you will forfeit the round and lose a life. If you resume the game you will have to replay "
    "this round.\r\nYou may save and quit without penalty on the bonus screen at the end of any round.";

// Chat elements that move or hide uncover what lay under them, so the whole 640 x 480 area is
// marked for redrawing rather than each old and new place.
void MarkWholeScreen()
{
    if (ZQScreen2D* screen = ZQScreen2D::GetSingleton())
        screen->AddDirtyRect(&kWholeScreen, false);
}

// The one name serves both as the scene class and as its definition.
void ChangeSceneTo(const char* scene, int32_t transition)
{
    if (ZQGame* owner = ZQGame::GetSingleton())
        owner->ChangeScene(scene, scene, transition);
}

// Two states count as playing, and no game at all counts as not playing.
bool IsPlaying(const ZQLobbyGame* game)
{
    return game && (game->state == ZQLobbyGame::kPlaying || game->state == ZQLobbyGame::kPlayingToo);
}

// A player's end of a match, as the room's end message gives it to the
// player's own program.
void DeliverEndGame(KLVLobbyCallback& lobby, int32_t playerId, int32_t gameId, int32_t reason)
{
    // Three fields of 32 bits fill the 12 bytes exactly, in the order player, game, reason. A
    // missing id of -1 travels as all ones.
    uint8_t bytes[12] = {};
    ZQBitWriter writer(bytes, int32_t(sizeof bytes));
    writer.WriteBits(uint32_t(playerId), 32);
    writer.WriteBits(uint32_t(gameId), 32);
    writer.WriteBits(uint32_t(reason), 32);
    ZQBitReader reader(bytes, int32_t(sizeof bytes));
    lobby.OnEndGame(KLVLobbyCallback::kOwnClient, reader);
}

// The entry under a digit of a quick-chat node, or null.
const QuickChatNode* QuickChatChild(const QuickChatNode* node, int32_t digit)
{
    // Accepting null lets a digit be looked up before a menu node has been chosen.
    if (!node)
        return nullptr;
    const auto child = node->children.find(digit);
    return child == node->children.end() ? nullptr : child->second.get();
}

}  // namespace

// ---- Keys ------------------------------------------------------------------------

int32_t KLVEntityLocalGameScene::OnKeyDown(int32_t key)
{
    // Under a modal box, or with no match, the key goes to the base scene alone and neither chat
    // nor play sees it.
    if (modal || !game)
        return ZQEntity2DScene::OnKeyDown(key);
    const bool networked = game->isNetworked != 0;
    ZQEntity2DGUIElement* message = Element(KLVGE_ChatMessage);
    const ScenePlacement* messagePlacement = GameType()->elements[KLVGE_ChatMessage];
    // P is left out while the chat is open so that it can be typed; Escape and Pause work either
    // way. The key stops here and does not reach the base scene.
    if (key == kKeyEscape || key == ZQKey_Pause || ((key == 'P' || key == 'p') && !chatOpen)) {
        OpenPauseBox();
        return 1;
    }
    // The chat's own keys never reach the match, whatever their state.
    if (key == kKeyTab) {
        // Offline the key has no effect, but this branch still takes it, so it does not fall
        // through to the match.
        if (networked)
            SetChatOpen(!chatOpen);
    } else if (key == kKeyEnter) {
        if (chatOpen)
            SendChat();
    } else if (key == kKeyGrave || key == kKeyTilde) {
        if (networked)
            SetQuickChatOpen(!quickChatOpen);
    } else if (key == ZQKey_Control) {
        // A height other than the bottom one goes to the bottom: 50 becomes 350, and 350 becomes
        // 50.
        chatBox.y = chatBox.y == kChatBottomY ? kChatTopY : kChatBottomY;
        MoveChatBox();
    } else if ((key == kKeyBackspace || key == ZQKey_Delete || key == ZQKey_Home || key == ZQKey_End) && chatOpen) {
        if (message)
            EditPlacementText(messagePlacement, key, &chatLine, kChatLineBytes);
    } else if (key >= '1' && key <= '9' && quickChatOpen) {
        // Quick chat opens the chat as well, so digits have to be tested before the typing branch,
        // or they would be written into the line. A digit without an entry does nothing.
        if (const QuickChatNode* child = QuickChatChild(quickChatNode, key - '0'))
            SayQuickChat(*child);
    } else if (key >= 32 && key <= 126 && chatOpen) {
        if (message)
            EditPlacementText(messagePlacement, key, &chatLine, kChatLineBytes);
    } else if (phase == kPlay) {
        // Reached by keys that no branch above has taken, so movement keys still work while the
        // chat is open.
        game->OnKeyDown(key);
    }
    return ZQEntity2DScene::OnKeyDown(key);
}

int32_t KLVEntityLocalGameScene::OnKeyUp(int32_t key)
{
    if (modal || !game)
        return ZQEntity2DScene::OnKeyUp(key);
    // The press of Escape belongs to the pause box, so its release must neither reach the match
    // nor move a result phase on.
    if (key != kKeyEscape) {
        // With the chat open, releases come from typing and must not skip through the results.
        if (phase == kPlay)
            game->OnKeyUp(key);
        else if (!chatOpen)
            StepResultPhase();
    }
    return ZQEntity2DScene::OnKeyUp(key);
}

// A key release or click that moves a waiting phase on.
void KLVEntityLocalGameScene::StepResultPhase()
{
    // Setup tries to start play, the phases from kRoundOver up to 8 go on by one, and 9 hands over
    // to ContinueAfterRound. Other phases ignore the step.
    if (phase == kSetup)
        StartOfflineMatch();
    else if (phase >= kRoundOver && phase < kLastResultPhase)
        SetPhase(phase + 1);
    else if (phase == kLastResultPhase)
        ContinueAfterRound();
}

void KLVEntityLocalGameScene::StartOfflineMatch()
{
    // Play starts once the boards have loaded, both players' results flags agree and the round
    // text is set. Until then a release changes nothing and a later one tries again. A networked
    // match is not started from here.
    if (phase == kSetup && game && !game->isNetworked && game->PollBoardsetLoading() &&
        game->resultsDone[0] == game->resultsDone[1] && !roundText.empty())
        SetPhase(kPlay);
}

// ---- Mouse -----------------------------------------------------------------------

int32_t KLVEntityLocalGameScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    if (!modal && game) {
        // In play the press belongs to the match. At kRoundOver it moves on at once, which is why
        // OnMouseUp leaves that phase alone.
        if (phase == kPlay)
            game->OnMouseDown(point, button);
        else if (phase == kRoundOver)
            SetPhase(kRoundOver + 1);
    }
    return ZQEntity2DScene::OnMouseDown(point, button);
}

int32_t KLVEntityLocalGameScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (modal) {
        // The base scene passes the release on, but the answer is 1 whatever it returns, and the
        // match below does not see the click.
        ZQEntity2DScene::OnMouseUp(point, button);
        return 1;
    }
    if (game) {
        // Exit is tested before the general step; otherwise a click on it would continue the match
        // instead of leaving it.
        if (phase == kPlay)
            game->OnMouseUp(point, button);
        else if (phase == kLastResultPhase && ExitTakes(point))
            ExitAfterRound();
        // A press ends the round-over wait; its release does not go on.
        else if (phase != kRoundOver)
            StepResultPhase();
    }
    return ZQEntity2DScene::OnMouseUp(point, button);
}

// A hidden button keeps its hit area, so only a shown Exit takes a click.
bool KLVEntityLocalGameScene::ExitTakes(const ZQPoint& point) const
{
    const ZQEntity2DGUIElement* exit = Element(KLVGE_ExitButton);
    return exit && exit->IsVisible() && ClickPlacement(GameType()->elements[KLVGE_ExitButton], point);
}

// ---- Pause box and quit question ---------------------------------------------------

std::string KLVEntityLocalGameScene::PauseInstructions(int32_t atPhase, bool tutorial, bool bothLocal,
                                                      const CampaignProgress* campaign, const KLVPlayer* localHuman)
{
    // Outside play there is no round to lose, so the text is empty, and OpenPauseBox pairs it with
    // a box that can just be closed.
    if (atPhase != kPlay)
        return "";
    if (tutorial)
        return kTutorialText;
    // Two local players come first, then the campaign, then the local player's own saved game. An
    // empty slot selects the last-life text because LowerSavedLives clears the slot when fewer
    // than two lives are left; with three lives it stores two, and the forfeit text applies.
    const char* cost = bothLocal ? kResumeText
                       : campaign    ? (campaign->match ? kCampaignForfeitText : kCampaignLastLifeText)
                                     : (localHuman && localHuman->savedMatch ? kArcadeForfeitText : kArcadeLastLifeText);
    return std::string(cost) + kButtonsText;
}

void KLVEntityLocalGameScene::OpenPauseBox()
{
    // Needs a match, which OnKeyDown has checked. A networked match gets a question about quitting
    // instead of the pause box, and that only while the lobby's game is being played.
    if (game->isNetworked) {
        KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
        if (!lobby || !IsPlaying(lobby->currentGame))
            return;
        ShowMessageBox(kQuitQuestionText, kQuitQuestion, 6, DefaultDialogClosedCallback, nullptr);
        ShowCursor(true);
        return;
    }
    // The game pauses a deactivated match with Escape; a second one while
    // the box is open must not stack another box on it.
    for (const auto& open : openDialogs)
        if (open && open->GetDialogId() == kPauseBox)
            return;
    KLVPlayer* red = game->PlayerOf(0);
    KLVPlayer* blue = game->PlayerOf(1);
    const bool bothLocal = red->HasLocalControl() && blue->HasLocalControl();
    const bool tutorial = game->board && game->board->id == kTutorialBoardset;
    const CampaignProgress* campaign = CurrentCampaign;
    // When red is not played locally, blue's saved game decides the text, as against a computer
    // playing red.
    const std::string text =
        PauseInstructions(phase, tutorial, bothLocal, campaign, red->HasLocalControl() ? red : blue);
    // OnDialogClosed quits on kAccepted, so OK is offered in play alone, where the text explains
    // what quitting costs.
    auto box = KLVEntityOptionsScene::CreateBox(
        phase == kPlay ? KLVEntityOptionsScene::kOkCancel : KLVEntityOptionsScene::kCloseOnly, text);
    if (!box)
        return;
    ShowDialog(kPauseBox, std::move(box), DefaultDialogClosedCallback, nullptr, true);
    ShowCursor(true);
}

void KLVEntityLocalGameScene::QuitMatch()
{
    // The match is ended before the scene changes, while this scene still holds it.
    game->EndGame();
    // A campaign's match returns to its ladder, any other to the menu.
    ChangeSceneTo(CurrentCampaign ? "KLVCampaignScene" : "KLVMenuScene", kQuitTransition);
}

// ---- Dialog results ----------------------------------------------------------------

ZQEntityDialogBox* KLVEntityLocalGameScene::ShowDialog(int32_t id, std::unique_ptr<ZQEntityDialogBox> dialog,
                                                       DialogClosedCallback callback,
                                                       ZQEntity2DScene* callbackScene, bool modalDialog)
{
    // Sounds fade for the first modal box; one opened over it finds modal already set. The test
    // has to come before the base class takes the dialog.
    if (dialog && modalDialog && !modal)
        if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
            sounds->FadeOutAllVoices(kModalFadeMs);
    return ZQEntity2DScene::ShowDialog(id, std::move(dialog), callback, callbackScene, modalDialog);
}

bool KLVEntityLocalGameScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    // The cursor is hidden for every box first, and the cases below show it again where the phase
    // needs it.
    ShowCursor(false);
    if (!dialog || !game)
        return true;
    KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    ZQLobbyGame* current = lobby ? lobby->currentGame : nullptr;
    const int32_t localId = lobby ? int32_t(lobby->localPlayerId) : -1;
    switch (dialog->GetDialogId()) {
    case kInitTimeoutBox:
        if (current) {
            // Marked as given up before the end is reported, as in the quit case below. The host
            // reports the end through the lobby, while the other player handles an end message
            // made up on the spot, both with reason 1.
            current->state = ZQLobbyGame::kGivenUp;
            if (current->hostPlayerId == localId)
                lobby->EndGame(uint32_t(localId), current->gameId, 1);
            else
                DeliverEndGame(*lobby, localId, current->gameId, 1);
        }
        break;
    case kServerTimeoutBox:
        if (lobby) {
            // The ids come from slots 1, 7 and 8 of the lobby's state rather than from the current
            // game, so this end can be delivered even when there is no current game.
            int32_t playerId = -1, gameId = -1, reason = 0;
            lobby->gameState.GetInt(1, playerId);
            lobby->gameState.GetInt(7, gameId);
            lobby->gameState.GetInt(8, reason);
            DeliverEndGame(*lobby, playerId, gameId, reason);
        }
        break;
    case kQuitQuestion:
        // Results other than Yes leave the match running, including the 99 with which
        // FollowLevelChange closes open boxes. A current game implies a lobby, so lobby needs no
        // test of its own.
        if (dialog->GetResult() == ZQDialogResult_Yes && current) {
            current->state = ZQLobbyGame::kGivenUp;
            lobby->EndGame(uint32_t(localId), current->gameId, 3);
        }
        break;
    case kGameOverNotice:
        // The lobby's state goes back to idle before the lobby scene is asked for, the same order
        // as in EndNetworkedMatch.
        if (lobby)
            lobby->gameState.SetState(kIdleGameState, 0.0f, nullptr, nullptr);
        ChangeSceneTo("KLVLobbyScene", kLobbyTransition);
        break;
    case kPauseBox:
        // Declining in play leaves the cursor hidden for the match; in other phases it is shown
        // again, undoing the hiding above.
        if (dialog->GetResult() == KLVEntityOptionsScene::kAccepted)
            QuitMatch();
        else if (phase != kPlay)
            ShowCursor(true);
        break;
    case kTutorialTipBox: {
        // Relies on the order of the phases: from kIntro to kPlay the cursor stays hidden, before
        // and after them it is shown.
        ShowCursor(phase < kIntro || phase > kPlay);
        const KLVPlayer* blue = game->PlayerOf(1);
        if (blue && blue->paddle) {
            // Puts the stored position and the real cursor at the blue paddle's x, halfway down
            // the 480 pixel screen, so that the mouse takes up again where the paddle stands.
            MousePosition = {int32_t(blue->paddle->x), 240};
            if (ZQScreen2D* screen = ZQScreen2D::GetSingleton())
                screen->SetCursorPos(&MousePosition);
        }
        break;
    }
    default: break;
    }
    return true;
}

// ---- Chat --------------------------------------------------------------------------

int32_t KLVEntityLocalGameScene::BottomPlayerId() const
{
    // Without a match or a player on side 1 the id is -1, which AddChatLine accepts as a sender.
    const KLVPlayer* bottom = game ? game->sidePlayers[1] : nullptr;
    return bottom ? int32_t(bottom->id) : -1;
}

bool KLVEntityLocalGameScene::IsLocalSender(int32_t senderId) const
{
    // The lobby's id counts while it has a local player. Failing that, the bottom player counts,
    // provided this computer controls it.
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    if (lobby && lobby->localPlayer && int32_t(lobby->localPlayerId) == senderId)
        return true;
    // The bottom player of a match is the one at this computer.
    const KLVPlayer* bottom = game ? game->sidePlayers[1] : nullptr;
    return bottom && bottom->HasLocalControl() && int32_t(bottom->id) == senderId;
}

ZQColour KLVEntityLocalGameScene::ChatColour(int32_t senderId, const ZQLobbyPlayer* sender, int32_t kind) const
{
    // The order decides: an administrator who plays red gets red's colour, not yellow. Grey needs
    // both an unknown sender and kind 8; anyone left over is white.
    const KLVPlayer* red = game ? game->PlayerOf(0) : nullptr;
    const KLVPlayer* blue = game ? game->PlayerOf(1) : nullptr;
    if (red && int32_t(red->id) == senderId)
        return ZQColour::FromRGBA(255, 196, 196);
    if (blue && int32_t(blue->id) == senderId)
        return ZQColour::FromRGBA(196, 196, 255);
    if (sender && (sender->permissions & ZQLobbyPlayer::kAdministrator))
        return ZQColour::FromRGBA(255, 255, 0);
    if (!sender && kind == 8)
        return ZQColour::FromRGBA(196, 196, 196);
    return ZQColour::FromRGBA(255, 255, 255);
}

bool KLVEntityLocalGameScene::ShowRoomText(uint32_t senderId, const std::string& text)
{
    AddChatLine(int32_t(senderId), text, kChatKind);
    return true;
}

void KLVEntityLocalGameScene::AddChatLine(int32_t senderId, const std::string& text, int32_t kind)
{
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    const ZQLobbyPlayer* sender = lobby && lobby->room ? lobby->room->FindPlayer(uint32_t(senderId)) : nullptr;
    // Cut before the name is put in front, so a long name does not shorten the message.
    const std::string body = text.substr(0, kReceivedLineBytes);
    const std::string line = sender ? "(" + sender->GetName() + ") " + body : body;
    if (ZQEntity2DGUIElement* history = Element(KLVGE_ChatHistory)) {
        // The colour is set first because it is meant for the line about to be added.
        const ZQColour colour = ChatColour(senderId, sender, kind);
        history->SetIntProperty(GuiProp_ColourAlpha, colour.alpha);
        history->SetIntProperty(GuiProp_ColourRed, colour.red);
        history->SetIntProperty(GuiProp_ColourGreen, colour.green);
        history->SetIntProperty(GuiProp_ColourBlue, colour.blue);
        history->SetStringProperty(GuiProp_ListAddItem, line);
        int32_t count = 0;
        history->GetIntProperty(GuiProp_ListItemCount, &count);
        // Selects the newest line: with 5 items the index is 4.
        history->SetIntProperty(GuiProp_ListSelection, count - 1);
    }
    // Kind -1 and the local player's own lines make no sound.
    if (kind != -1 && !IsLocalSender(senderId)) {
        // A burst of lines rings once, not once a line.
        const ZQGame* owner = ZQGame::GetSingleton();
        const uint32_t now = owner ? owner->gameTime : 0;
        // The flag lets the first line ring however early it arrives; from then on the gap since
        // the last sound decides. A line that stays silent does not restart the gap.
        if (!newMessagePlayed || now - newMessageTime >= kNewMessageGapMs) {
            PlaySoundEffect(GameSound(KLVSound_NewMessage), 320.0f, 1.0f, 1.0f, false);
            newMessagePlayed = 1;
            newMessageTime = now;
        }
    }
    // Restarted by every line, the player's own included. UpdateChatIcon counts it down.
    chatIconTime = kChatIconMs;
}

void KLVEntityLocalGameScene::SayLine(const std::string& line)
{
    // The line is added to the local history whether or not there is a lobby to send it to. A
    // match is required, since its room id is read.
    if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
        lobby->SendChatRoomText(game->chatRoomId, line);
    AddChatLine(BottomPlayerId(), line, kChatKind);
}

void KLVEntityLocalGameScene::SendChat()
{
    // Enter on an empty line sends nothing and leaves the chat open.
    if (chatLine.empty())
        return;
    SayLine(chatLine);
    chatLine.clear();
    SetText(KLVGE_ChatMessage, "");
}

void KLVEntityLocalGameScene::SayQuickChat(const QuickChatNode& node)
{
    // An entry with children opens its submenu and says nothing. The pointer kept here refers into
    // the menu tree, which has to stay in place while the menu is open.
    if (!node.children.empty()) {
        quickChatNode = &node;
        ShowQuickChatMenu();
        return;
    }
    // A leaf is said at once, and quick chat closes, which gives the chat its history and typing
    // line back.
    SayLine(node.text);
    chatLine.clear();
    SetText(KLVGE_ChatMessage, "");
    SetQuickChatOpen(false);
}

void KLVEntityLocalGameScene::SetChatOpen(bool open)
{
    // The limit holds from the start: lines that arrive while the chat is
    // closed would otherwise grow the history without bound.
    if (ZQEntity2DGUIElement* history = Element(KLVGE_ChatHistory)) {
        history->SetIntProperty(GuiProp_ListMaxItems, kChatHistoryLines);
        if (open)
            history->SetIntProperty(GuiProp_ListScrollOnly, 1);
    }
    if (open) {
        Show(KLVGE_ChatHistory, true);
        Show(KLVGE_ChatPrompt, true);
        Show(KLVGE_ChatMessage, true);
        if (ZQEntity2DGUIElement* message = Element(KLVGE_ChatMessage))
            message->SetIntProperty(GuiProp_TextEditing, 1);
        // Text and chatLine are emptied together, because typing edits both and they have to
        // agree.
        SetText(KLVGE_ChatMessage, "");
        chatOpen = 1;
        chatLine.clear();
        MoveChatBox();
    } else {
        // Relies on the chat's element ids being consecutive; an id added between them would be
        // hidden along with the chat.
        for (int32_t k = KLVGE_ChatHistory; k <= KLVGE_ChatMessage; ++k)
            Show(k, false);
        chatOpen = 0;
        // Cleared too, or digits would go on choosing entries from a menu that is no longer shown.
        quickChatOpen = 0;
    }
    MarkWholeScreen();
}

void KLVEntityLocalGameScene::SetQuickChatOpen(bool open)
{
    if (open) {
        // The menu is drawn in the chat's message element, so the chat has to be open first.
        if (!chatOpen)
            SetChatOpen(true);
        Show(KLVGE_ChatHistory, false);
        Show(KLVGE_ChatPrompt, false);
        // With history and prompt hidden, the message moves to the corner of the box, and editing
        // is turned off because its text is now a menu.
        MoveElement(KLVGE_ChatMessage, chatBox.x, chatBox.y);
        if (ZQEntity2DGUIElement* message = Element(KLVGE_ChatMessage))
            message->SetIntProperty(GuiProp_TextEditing, 0);
        // Each opening starts at the root, set before the listing is built from it.
        quickChatNode = quickChat.Root();
        ShowQuickChatMenu();
        quickChatOpen = 1;
    } else {
        // History and prompt come back only if the chat is still open, and the message returns to
        // its place beside the prompt.
        Show(KLVGE_ChatHistory, chatOpen != 0);
        Show(KLVGE_ChatPrompt, chatOpen != 0);
        MoveElement(KLVGE_ChatMessage, chatBox.x + 18, chatBox.y + 70);
        if (ZQEntity2DGUIElement* message = Element(KLVGE_ChatMessage))
            message->SetIntProperty(GuiProp_TextEditing, 1);
        SetText(KLVGE_ChatMessage, "");
        quickChatOpen = 0;
        chatLine.clear();
    }
    MarkWholeScreen();
}

void KLVEntityLocalGameScene::ShowQuickChatMenu()
{
    std::string listing;
    for (int32_t digit = 1; digit <= 9; ++digit) {
        // Gaps keep their numbers: entries at 1 and 3 list as "1. ..." and "3. ...", so the number
        // shown is the key to press.
        const QuickChatNode* child = QuickChatChild(quickChatNode, digit);
        if (!child || child->text.empty())
            continue;
        if (!listing.empty())
            listing += "\r\n";
        // The brackets matter: they make a string first, where a char added directly to the
        // literal would shift its pointer.
        listing += char('0' + digit) + (". " + child->text);
    }
    SetText(KLVGE_ChatMessage, listing);
    MarkWholeScreen();
}

void KLVEntityLocalGameScene::MoveChatBox()
{
    MoveElement(KLVGE_ChatHistory, chatBox.x, chatBox.y);
    MoveElement(KLVGE_ChatPrompt, chatBox.x, chatBox.y + 70);
    // The message has two places, the same ones SetQuickChatOpen uses; a change to an offset has
    // to be made in both.
    MoveElement(KLVGE_ChatMessage, chatBox.x + 18, quickChatOpen ? chatBox.y : chatBox.y + 70);
    MarkWholeScreen();
}

void KLVEntityLocalGameScene::DrawChatBackdrop()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!chatOpen || !screen)
        return;
    // With the box at y 50 this runs from 45 to 135, covering history and typing line.
    ZQRect rect{0, kBackdropWidth, chatBox.y - 5, chatBox.y + 85};
    ZQEntity2DGUIElement* message = Element(KLVGE_ChatMessage);
    if (quickChatOpen && message) {
        // Lets the message take in a menu text set since its last step, so that the size read
        // below is current.
        message->Think(0.0f);
        int32_t w = 0, h = 0;
        message->GetIntProperty(GuiProp_TextWidth, &w);
        message->GetIntProperty(GuiProp_TextHeight, &h);
        // A menu 300 wide stretches the rectangle to 310, while one of 280 keeps 285. The height
        // follows the menu both ways: top 45 and text 60 give a bottom of 113.
        if (w > kBackdropWidth)
            rect.right = w + 10;
        rect.bottom = rect.top + h + 8;
    }
    screen->FillRect(&rect, &kBackdrop);
}

void KLVEntityLocalGameScene::UpdateChatIcon(float elapsedMs)
{
    ZQEntity2DGUIElement* icon = Element(KLVGE_ChatIcon);
    if (!icon || !game)
        return;
    const KLVPlayer* top = game->sidePlayers[0];
    const KLVEntityPaddleBase* paddle = top ? top->paddle.get() : nullptr;
    // The time runs down only while the icon is due, so a message that comes outside play keeps
    // its full time until play resumes.
    if (phase == kPlay && game->isNetworked && chatIconTime > 0.0f && !chatOpen && paddle) {
        chatIconTime -= elapsedMs;
        // The sign of fadeRate tells the direction, positive for in and negative for out. Testing
        // it keeps a fade already under way from being started afresh each frame.
        if (icon->fadeRate <= 0.0f && icon->GetAlpha() < 255)
            icon->FadeIn(1000.0f);
    } else if (icon->fadeRate >= 0.0f && icon->IsVisible()) {
        icon->FadeOut(1000.0f);
    }
    // Runs during a fade-out as well, so the icon stays with the top player's paddle: a paddle at
    // 320, 40 puts it at 302, 55.
    if (paddle)
        MoveElement(KLVGE_ChatIcon, int32_t(paddle->x) - 18, int32_t(paddle->y) + 15);
}
