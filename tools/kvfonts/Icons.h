#pragma once
#include "Painter.h"

// The small pictures that the list and chat fonts carry in place of letters
// (player and game status marks, connection bars, arrows, emoticons).
bool IsIconCode(int code);
// Draws the icon of code into the top-left size × size square of canvas.
void DrawIcon(Canvas& canvas, int code, float size);
