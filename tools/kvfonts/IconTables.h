#pragma once
#include "Painter.h"

// The icons one font carries in place of letters: which codes, and how each
// cell is drawn. An icon wider than a cell is drawn in parts, a code a part.
struct IconTable {
    bool (*has)(int code);
    // Draws the code's icon (or its part) over the whole canvas.
    void (*draw)(Canvas& cell, int code);
    // A fixed-pitch font's icons fill its letter cells (the pitch and the
    // text's height); otherwise they are squares that set the pitch.
    bool letterCells;
};

// The list and chat fonts: status marks, connection bars, arrows, emoticons.
extern const IconTable kListIcons;
// The game-room list's fixed-pitch font: the local, Internet and LAN marks
// at 220-221, 222-223 and 224-225, each two cells wide.
extern const IconTable kRoomIcons;
