/*
 * Checks how key values are turned into accented letters, characters and digits. A key value is a
 * key code with modifier bits added on top. QKeyTranslate remembers an accent key between calls
 * and applies it to a later letter, giving codes from 256 up, which QKeyToASCII then maps to a
 * character. That pending accent is shared state, so the fixture clears it before each dead-key
 * test.
 */
#include "vendax/app/qkeys.h"

#include <gtest/gtest.h>

namespace {

class DeadKeys : public ::testing::Test {
protected:
  // An accent left pending by an earlier test would change the first letter translated here.
  void SetUp() override { QKeyForgetAccent(); }
};

TEST_F(DeadKeys, AccentThenLetter) {
  struct Case {
    int trigger, letter, expected;
  } cases[] = {
      {QKEY_ALT | 0xDE, 'E', 264},                           // acute
      {QKEY_ALT | 0xBA, 'U', 281},                           // diaeresis
      {QKEY_ALT | 0xC0, 'A', 256},                           // grave
      {QKEY_ALT | QKEY_SHIFT | 0x36, 'O', 274},              // circumflex
      {QKEY_ALT | QKEY_SHIFT | 0xC0, 'N', 271},              // tilde
      {QKEY_ALT | 0xBE, 'A', 261},                           // ring
      {QKEY_ALT | 0xBC, 'C', 262},                           // cedilla
      {QKEY_ALT | 0xBF, 'O', 277},                           // stroke
      {QKEY_ALT | 0xDE, QKEY_SHIFT | 'E', QKEY_SHIFT | 264}, // modifiers kept
      {QKEY_ALT | 0xDE, QKEY_ALT | 'E', QKEY_ALT | 264},     // Alt still held
      {QKEY_ALT | 0xDE, 'B', 'B'},                           // not a letter of the accent
      {QKEY_ALT | QKEY_SHIFT | 0xC0, 'E', 'E'},              // tilde has no E
  };
  for (const Case &c : cases) {
    // The accent key comes back unchanged; its only effect is on the calls after it.
    EXPECT_EQ(QKeyTranslate(c.trigger), c.trigger);
    EXPECT_EQ(QKeyTranslate(c.letter), c.expected) << std::hex << c.trigger << " " << c.letter;
    // A plain E shows that nothing is pending, even after a letter that didn't fit the accent,
    // such as B after acute. It also keeps one case from leaking into the next.
    EXPECT_EQ(QKeyTranslate('E'), 'E') << "the accent is used up";
  }
}

TEST_F(DeadKeys, PlainModifierKeysKeepThePendingAccent) {
  QKeyTranslate(QKEY_ALT | 0xDE);
  // Shift has to go down before a capital can be typed, so pressing it alone must not use up the
  // accent.
  EXPECT_EQ(QKeyTranslate(QK_SHIFT), QK_SHIFT);
  EXPECT_EQ(QKeyTranslate(QK_ALT), QK_ALT);
  EXPECT_EQ(QKeyTranslate(QKEY_SHIFT | 'E'), QKEY_SHIFT | 264);
  // With a modifier bit the Shift key is an ordinary key and uses the accent.
  QKeyTranslate(QKEY_ALT | 0xDE);
  EXPECT_EQ(QKeyTranslate(QKEY_CTRL | QK_SHIFT), QKEY_CTRL | QK_SHIFT);
  EXPECT_EQ(QKeyTranslate('E'), 'E');
}

TEST(KeyToASCII, Table) {
  // An expected 0 means the key gives no character, as for Enter, Tab or anything with Ctrl.
  // Keypad digits are 96 plus the digit, so 103 is '7', and 98 with Shift gives '@' like the
  // shifted 2 of the main row. An acute E from QKeyTranslate, 264, becomes 0xE9, or 0xC9 with
  // Shift, while the cedilla code 262 has no character.
  struct Case {
    int key;
    int expected;
  } cases[] = {
      {'A', 'a'},
      {QKEY_SHIFT | 'A', 'A'},
      {'0', '0'},
      {QKEY_SHIFT | '1', '!'},
      {QKEY_SHIFT | '0', ')'},
      {103, '7'},
      {QKEY_SHIFT | 98, '@'},
      {32, ' '},
      {QKEY_SHIFT | 32, ' '},
      {186, ';'},
      {QKEY_SHIFT | 186, ':'},
      {187, '='},
      {QKEY_SHIFT | 187, '+'},
      {189, '-'},
      {QKEY_SHIFT | 189, '_'},
      {220, '\\'},
      {222, '\''},
      {QKEY_SHIFT | 222, '"'},
      {192, '`'},
      {QKEY_SHIFT | 192, '~'},
      {106, '*'},
      {QK_ENTER, 0},
      {QK_TAB, 0},
      {QK_BACKSPACE, 0},
      {QKEY_CTRL | 'A', 0},
      {QKEY_ALT | 0x33, 0xA3},
      {QKEY_ALT | 'E', 0x80},
      {QKEY_ALT | 191, 0xBF},
      {QKEY_ALT | 'A', 0},
      {QKEY_SHIFT | QKEY_ALT | 'A', 0},
      {264, 0xE9},
      {QKEY_SHIFT | 264, 0xC9},
      {256, 0xE0},
      {271, 0xF1},
      {QKEY_SHIFT | 276, 0xD5},
      {275, 0xF6},
      {277, 0xF8},
      {QKEY_SHIFT | 282, 0xDD},
      {262, 0},
      {QKEY_SHIFT | 262, 0},
      {283, 0},
      {QKEY_SHIFT | 283, 0},
  };
  // The cast matters for codes above 127: as a signed char, 0xE9 would compare as -23 and not as
  // 233.
  for (const Case &c : cases)
    EXPECT_EQ((unsigned char)QKeyToASCII(c.key), c.expected) << std::hex << c.key;
}

TEST(KeyToDigit, DigitsAndKeypad) {
  EXPECT_EQ(QKeyToDigit('0', 0), 0);
  EXPECT_EQ(QKeyToDigit('9', 0), 9);
  // Keypad codes count only when the second argument is set. Failure is -1 because 0 is a real
  // digit, and a modifier bit is enough to fail.
  EXPECT_EQ(QKeyToDigit(96 + 4, 0), -1);
  EXPECT_EQ(QKeyToDigit(96 + 4, 1), 4);
  EXPECT_EQ(QKeyToDigit('A', 1), -1);
  EXPECT_EQ(QKeyToDigit(QKEY_SHIFT | '3', 1), -1);
}

} // namespace
