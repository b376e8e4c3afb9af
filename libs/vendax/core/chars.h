// Single characters and C strings: Latin-1 case mapping, folding of accented
// letters, and small in-place edits.
//
// Character arguments are bytes: a negative value (a signed char) is taken
// as its unsigned byte, so callers may pass a plain char.
#pragma once

int qstrlen(const char *s); // 0 for null

int QFoldAccent(int c);             // Latin-1 accented letter -> plain letter
int QToUpper(int c);                // Latin-1 aware upper case
int QToLower(int c);                // 192 -> 224, else C tolower
int QHexDigit(int c);               // 0-9, a-f, A-F -> 0..15, else -1
void QStrUpper(char *s);            // QToUpper on each byte, in place
void QStrLower(char *s);            // C tolower on each byte, in place
void QCutTrailingNewlines(char *s); // strips trailing CR and LF

// Copies s into a length-prefixed buffer (length byte, then the bytes, no
// terminator). The buffer belongs to the calling thread and is overwritten
// by its next call. Texts of 256 bytes or more are cut to 255 with a warning.
const unsigned char *QC2Pascal(const char *s);
