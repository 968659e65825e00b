#pragma once

class BoardWorld;
class KLVGameInstance;
class KLVPlayer;

// An offline match on the content pack's "Kolvane Classics" board set, read
// through the file system and the archive: red on top and blue at the
// bottom, each with a "defaultpaddle" and no control, level 0 started and
// playing. The world must be over the content pack; check HasFatalFailure.
void StartClassicsMatch(BoardWorld& world, KLVGameInstance& game, KLVPlayer& red, KLVPlayer& blue);
