/*
 * Answers the menu's questions about board sets from the shared game services and plays its sounds
 * through them.
 */
#include "app/scenes/KLVMenuGameLinks.h"

#include "app/KLVGame.h"
#include "app/KLVGameServices.h"
#include "board/Board.h"

std::vector<std::string> MenuBoardsetPaths()
{
    std::vector<std::string> paths;
    // The paths are copied in the services' order, so the result outlives changes to that list.
    for (const BoardsetEntry& entry : KLVGameServices::Get().boardsets)
        paths.push_back(entry.path);
    return paths;
}

std::string MenuBoardsetPath(int32_t id)
{
    BoardsetEntry* entry = KLVGameServices::Get().FindBoardset(uint32_t(id));
    return entry ? entry->path : std::string();
}

KLVPlayer* MenuFindPlayer(const char*) { return nullptr; }
bool MenuIntroHelpPending() { return false; }
void MenuIntroHelpShown() {}

void PlayMenuSound(KLVMenuSound sound)
{
    // A sound other than Spin plays as the set transition.
    const KLVSoundId key = sound == KLVMenuSound::Spin ? KLVSound_MenuSpin : KLVSound_MenuSetTransition;
    PlaySoundEffect(KLVGameServices::Get().sounds[key], 320.0f, 1.0f, 1.0f, false);
}

void MenuNewGameInstance() {}
void MenuClearCampaign() {}
void MenuStartTutorialMatch(const char*, const char*, const std::string&) {}
