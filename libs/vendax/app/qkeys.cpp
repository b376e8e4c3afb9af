/*
 * Turns virtual-key codes with modifier bits into Latin-1 characters or digits, and composes
 * accented letters from two key presses. QKeyTranslate stores the accent in pendingAccent, one
 * state shared by the whole program, and swaps the letter that follows for a code in 256..283.
 * QKeyToASCII later turns that code into a character through AccentedUpper, so a key has to go
 * through QKeyTranslate first for its accent to show.
 */
#include "vendax/app/qkeys.h"

#include <cstring>

namespace {

// Accented codes per accent, for the letters A C E I N O U Y (0: none).
const char ACCENT_LETTERS[] = "ACEINOUY";
struct Accent {
  int trigger;
  int codes[8];
};
const Accent ACCENTS[] = {
    {QKEY_ALT | 0xBA, {260, 0, 266, 270, 0, 275, 281, 283}},            // diaeresis
    {QKEY_ALT | 0xC0, {256, 0, 263, 267, 0, 272, 278, 0}},              // grave
    {QKEY_ALT | 0xDE, {257, 0, 264, 268, 0, 273, 279, 282}},            // acute
    {QKEY_ALT | QKEY_SHIFT | 0x36, {258, 0, 265, 269, 0, 274, 280, 0}}, // circumflex
    {QKEY_ALT | QKEY_SHIFT | 0xC0, {259, 0, 0, 0, 271, 276, 0, 0}},     // tilde
    {QKEY_ALT | 0xBE, {261, 0, 0, 0, 0, 0, 0, 0}},                      // ring
    {QKEY_ALT | 0xBC, {0, 262, 0, 0, 0, 0, 0, 0}},                      // cedilla
    {QKEY_ALT | 0xBF, {0, 0, 0, 0, 0, 277, 0, 0}},                      // stroke
};

// Points into the static ACCENTS table, so it can't dangle; null while no accent waits.
const Accent *pendingAccent = nullptr;

// Upper-case Latin-1 letter of an accented code, 0 for none.
int AccentedUpper(int code) {
  if (code >= 256 && code <= 261) return 0xC0 + (code - 256);
  if (code >= 263 && code <= 270) return 0xC8 + (code - 263);
  if (code == 271) return 0xD1;
  if (code >= 272 && code <= 274) return 0xD2 + (code - 272);
  if (code == 275) return 0xD6;
  if (code == 276) return 0xD5;
  if (code == 277) return 0xD8;
  if (code >= 278 && code <= 282) return 0xD9 + (code - 278);
  return 0; // 262 and 283 included
}

int DigitIndex(int k) {
  if (k >= 48 && k <= 57) return k - 48;
  if (k >= 96 && k <= 105) return k - 96;
  return -1;
}

int ShiftChar(int k) {
  if (k == 32) return ' ';
  if (int d = DigitIndex(k); d >= 0) return ")!@#$%^&*("[d];
  if (k >= 65 && k <= 90) return k;
  switch (k) {
    case 106:
      return '*';
    case 107:
    case 187:
      return '+';
    case 109:
      return '-';
    case 110:
      return '.';
    case 111:
      return '/';
    case 186:
      return ':';
    case 188:
      return '<';
    case 189:
      return '_';
    case 190:
      return '>';
    case 191:
      return '?';
    case 192:
      return '~';
    case 219:
      return '{';
    case 220:
      return '|';
    case 221:
      return '}';
    case 222:
      return '"';
  }
  return AccentedUpper(k);
}

int PlainChar(int k) {
  if (k == 32) return ' ';
  if (int d = DigitIndex(k); d >= 0) return '0' + d;
  if (k >= 65 && k <= 90) return k + 32;
  switch (k) {
    case 106:
      return '*';
    case 107:
      return '+';
    case 109:
    case 189:
      return '-';
    case 110:
    case 190:
      return '.';
    case 111:
    case 191:
      return '/';
    case 186:
      return ';';
    case 187:
      return '=';
    case 188:
      return ',';
    case 192:
      return '`';
    case 219:
      return '[';
    case 220:
      return '\\';
    case 221:
      return ']';
    case 222:
      return '\'';
  }
  int upper = AccentedUpper(k);
  // Latin-1 lower case lies 0x20 above upper case: 257 gives 0xC1, then 0xE1.
  return upper ? upper + 0x20 : 0;
}

} // namespace

int QKeyTranslate(int key) {
  // The whole key is compared, modifiers included. A second accent key replaces the one waiting.
  for (const Accent &a : ACCENTS)
    if (key == a.trigger) {
      pendingAccent = &a;
      return key;
    }
  // A modifier pressed by itself keeps the accent waiting, so Shift can go down before the letter.
  if (key == QK_SHIFT || key == QK_CTRL || key == QK_ALT) return key;
  const Accent *accent = pendingAccent;
  // Cleared before the letter is looked up: an accent affects one key, whether or not the two
  // combine.
  pendingAccent = nullptr;
  if (!accent) return key;
  int low = key & 0xFFFF;
  const char *letter = low < 256 ? strchr(ACCENT_LETTERS, low) : nullptr;
  // strchr also finds the terminating zero, so low == 0 would give index 8, past the end of codes.
  if (!letter || low == 0) return key;
  int code = accent->codes[letter - ACCENT_LETTERS];
  // The modifiers stay: acute, then Shift+E (0x10045) gives 0x10000 + 264, which QKeyToASCII turns
  // into 0xC9.
  return code ? (key & 0x7FFF0000) + code : key;
}

void QKeyForgetAccent() { pendingAccent = nullptr; }

char QKeyToASCII(int key) {
  int mods = key & 0x7FFF0000, k = key & 0xFFFF;
  int c = 0;
  // Modifiers must match exactly, so Ctrl or Shift+Alt combinations type nothing.
  if (mods == QKEY_SHIFT)
    c = ShiftChar(k);
  else if (mods == QKEY_ALT)
    c = k == 0x33 ? 0xA3 : k == 0x45 ? 0x80 : k == 191 ? 0xBF : 0;
  else if (mods == 0)
    c = PlainChar(k);
  return char(c);
}

int QKeyToDigit(int key, int flags) {
  if (key >= 48 && key <= 57) return key - 48;
  if ((flags & 1) && key >= 96 && key <= 105) return key - 96;
  return -1;
}
