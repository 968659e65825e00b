#pragma once
// What the main menu asks of the game object: board sets, players, sounds,
// the first-visit help setting and the match it hands to the next scene.
#include <cstdint>
#include <string>
#include <vector>

class KLVPlayer;

enum class KLVMenuSound { Spin, SetTransition };

std::vector<std::string> MenuBoardsetPaths();
// Empty when no board set has the id.
std::string MenuBoardsetPath(int32_t id);
KLVPlayer* MenuFindPlayer(const char* id);
bool MenuIntroHelpPending();
void MenuIntroHelpShown();
void PlayMenuSound(KLVMenuSound sound);
// A new current match drawing on the main screen; the old one goes.
void MenuNewGameInstance();
void MenuClearCampaign();
// A new current match of the human against the computer on the board set.
void MenuStartTutorialMatch(const char* humanId, const char* computerId, const std::string& boardsetPath);
