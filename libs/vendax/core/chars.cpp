/*
 * Maps and edits single bytes and C strings, taking accented letters by their Latin-1 codes. Case
 * mapping handles those by explicit ranges and leaves the other bytes to the C library, so their
 * result follows the current locale. The functions that take a string accept null.
 */
#include "vendax/core/chars.h"

#include "vendax/core/log.h"

#include <cctype>
#include <cstring>

int qstrlen(const char *s) { return s ? int(strlen(s)) : 0; }

int QFoldAccent(int c) {
  c &= 0xFF;
  if (c >= 192 && c <= 197) return 'A';
  if (c == 199) return 'C';
  if (c >= 200 && c <= 203) return 'E';
  if (c >= 204 && c <= 207) return 'I';
  if (c == 208) return 'D';
  if (c == 209) return 'N';
  if ((c >= 210 && c <= 214) || c == 216) return 'O';
  if (c >= 217 && c <= 220) return 'U';
  if (c == 221) return 'Y';
  if (c >= 224 && c <= 229) return 'a';
  if (c == 162 || c == 231) return 'c';
  if (c >= 232 && c <= 235) return 'e';
  if (c >= 236 && c <= 239) return 'i';
  if (c == 240 || (c >= 242 && c <= 246) || c == 248) return 'o';
  if (c == 241) return 'n';
  if (c >= 249 && c <= 252) return 'u';
  if (c == 253 || c == 255) return 'y';
  return c;
}

int QToUpper(int c) {
  c &= 0xFF;
  // Lower case lies 32 above upper case: 228 becomes 196. The ranges leave out 247, a division
  // sign, which would otherwise turn into 215, the multiplication sign.
  if (c >= 224 && c <= 229) return c - 32;
  if (c == 231) return 199;
  if (c >= 232 && c <= 239) return c - 32;
  if (c >= 241 && c <= 246) return c - 32;
  if (c >= 248 && c <= 253) return c - 32;
  if (c == 240) return '?';
  return toupper(c);
}

int QToLower(int c) {
  c &= 0xFF;
  if (c == 192) return 224;
  return tolower(c);
}

void QStrUpper(char *s) {
  if (!s) return;
  for (; *s; s++) *s = char(QToUpper(*s));
}

void QStrLower(char *s) {
  if (!s) return;
  // The cast is needed because tolower is undefined for negative values other than EOF.
  for (; *s; s++) *s = char(tolower((unsigned char)*s));
}

int QHexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void QCutTrailingNewlines(char *s) {
  if (!s) return;
  size_t n = strlen(s);
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = 0;
}

const unsigned char *QC2Pascal(const char *s) {
  thread_local unsigned char buf[256];
  size_t n = s ? strlen(s) : 0;
  // The length byte holds at most 255.
  if (n >= 256) {
    qwarn("QC2Pascal(%s): string is too large", s);
    n = 255;
  }
  buf[0] = (unsigned char)n;
  if (n) memcpy(buf + 1, s, n);
  return buf;
}
