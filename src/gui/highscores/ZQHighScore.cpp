/*
 * Gives the plain entry no file record: Read finds none, Write adds nothing, and Clone copies name
 * and score.
 */
#include "gui/highscores/ZQHighScore.h"

bool ZQHighScore::Read(ZQFile&, uint32_t*, uint32_t* nameLength) {
    if (nameLength) *nameLength = 0;
    return false;
}

void ZQHighScore::Write(ZQFile&, uint32_t*) const {}

std::unique_ptr<ZQHighScore> ZQHighScore::Clone() const { return std::make_unique<ZQHighScore>(name, score); }
