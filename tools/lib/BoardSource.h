#pragma once
#include <string>
#include <vector>

#include "BoardWriter.h"

// The readable source of a board set, one statement a line ('#' starts a
// comment; names with blanks go in double quotes):
//
//   boardset <id> "<name>"
//   pack <id> "<name>"            thumbnail "<file>"      hidden <0|1>
//   campaign <stage>              the set is stage 0 .. 5 of its pack's campaign
//   layer "<name>"                starts a level; the lines below belong to it
//   background "<file>"           powerups <mask>         tag <number>
//   legend <char> <class> <definition>
//   grid <x> <y> <step x> <step y>  centre of the first cell and the spacing
//   row <chars>                   one row of cells; '.' is empty
//   object <class> <definition> <x> <y>
//
// Errors name the line. The result is the whole board set.
bool ParseBoardSource(const std::string& text, BoardSetRecord& out, std::string& error);

// Splits a source line into words ('#' starts a comment; a double-quoted
// word may hold blanks); false when a quote is not closed.
bool SplitWords(const std::string& line, std::vector<std::string>& words);
