// The argument conventions every command shares.
//
//   number at a fixed position  read from character pos of the line: blanks
//                               skipped, reading stops at the first character
//                               that does not fit, no number gives 0
//   words                       QSplit of the text (blanks, tabs, newlines);
//                               integer words are expressions (Eval)
//   rest of line                the text after the keyword, blanks kept
//   '$' in words                stands for a blank, where a command says so
#pragma once

class qstring;

// A decimal integer with an optional sign; 0 past the end of the line.
int vkCommandInt(const char *line, int pos);
// A decimal real: sign, digits, fraction and exponent, all optional.
float vkCommandFloat(const char *line, int pos);
// The text from position pos, or "" past the end of the line.
const char *vkCommandRest(const char *line, int pos);
// Every '$' of the word becomes a blank.
void vkCommandDollarsToBlanks(qstring &word);
