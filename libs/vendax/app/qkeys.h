// Key codes: a virtual-key code in the low 16 bits (letters 65..90, digits
// 48..57, keypad digits 96..105, F1 112 on, both Enter keys 13, accented
// letters 256..283 from dead keys) with modifier bits above.
#pragma once

constexpr int QKEY_SHIFT = 0x10000;
constexpr int QKEY_CTRL = 0x40000;
constexpr int QKEY_ALT = 0x80000;
constexpr int QKEY_MODIFIERS = QKEY_SHIFT | QKEY_CTRL | QKEY_ALT;

constexpr int QK_BACKSPACE = 8;
constexpr int QK_TAB = 9;
constexpr int QK_ENTER = 13;
constexpr int QK_ENTER_ALT = 300; // a second code taken as Enter
constexpr int QK_SHIFT = 16;
constexpr int QK_CTRL = 17;
constexpr int QK_ALT = 18;
constexpr int QK_ESCAPE = 27;
constexpr int QK_SPACE = 32;
constexpr int QK_PAGE_UP = 33;
constexpr int QK_PAGE_DOWN = 34;
constexpr int QK_END = 35;
constexpr int QK_HOME = 36;
constexpr int QK_LEFT = 37;
constexpr int QK_UP = 38;
constexpr int QK_RIGHT = 39;
constexpr int QK_DOWN = 40;
constexpr int QK_DELETE = 46;
constexpr int QK_F1 = 112;
constexpr int QK_F4 = 115;
constexpr int QK_F11 = 122;
constexpr int QK_BRACKET_OPEN = 219;  // '['
constexpr int QK_BRACKET_CLOSE = 221; // ']'

// Dead-key composition: an accent key (Alt + ; ` ' , . / and Alt+Shift + 6 `)
// waits for the next key; a listed letter becomes its accented code.
int QKeyTranslate(int key);
void QKeyForgetAccent(); // drops a pending accent

// The character a key types (Latin-1), 0 for none.
char QKeyToASCII(int key);
// 0..9 for the digit keys; with flags bit 0 the keypad digits too; else -1.
int QKeyToDigit(int key, int flags);
