#pragma once
#include <string>

class BoardWorld;
class KLVGameInstance;
class KLVPlayer;

// Loads every definition, the power-up types and the palette of the content
// pack, lists its board sets, and gives the path of "Kolvane Classics". The
// board-set list stays filled; check HasFatalFailure.
void LoadClassicsContent(BoardWorld& world, std::string& path);
// An offline match on the content pack's "Kolvane Classics" board set, read
// through the file system and the archive: red on top and blue at the
// bottom, each with a "defaultpaddle" and no control, level 0 started and
// playing. The world must be over the content pack; check HasFatalFailure.
void StartClassicsMatch(BoardWorld& world, KLVGameInstance& game, KLVPlayer& red, KLVPlayer& blue);
// Red (colour 0) and blue (colour 1), each with a "defaultpaddle" of the
// content pack in its colour; check HasFatalFailure.
void GiveDefaultPaddles(BoardWorld& world, KLVPlayer& red, KLVPlayer& blue);
// Reads a player's definition ("players\\rookie.plyr") from the world's
// files into player; false when the file is missing or unreadable.
bool LoadContentPlayer(BoardWorld& world, const std::string& path, KLVPlayer& player);
