/*
 * Checks the conversions between raw SDL input and the text the viewer shows: axis scaling, hat
 * directions, button lists and the typed controller index. Each test runs a table or a few direct
 * calls through functions without shared state, so the tests need no display or controller and can
 * run in any order.
 */
#include "joytext.h"
#include "sdljoyinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>

// Both ends must be hit exactly and the middle must be 0. Raw -1 lies at 32767 of 65535 steps,
// 999.98 of 2000, and has to round to 1000, which is 0; cutting off would give -1. The INT_MIN to
// INT_MAX rows have a span too large for 32 bits.
TEST(JoyText, AxisScalingCoversTheRangeLinearly) {
  struct Case {
    int16_t raw;
    int32_t min, max, want;
  } cases[] = {
      {-32768, -1000, 1000, -1000},
      {32767, -1000, 1000, 1000},
      {0, -1000, 1000, 0},
      {-1, -1000, 1000, 0},
      {16384, -1000, 1000, 500},
      {-16384, -1000, 1000, -500},
      {-32768, 0, 65535, 0},
      {32767, 0, 65535, 65535},
      {32767, INT_MIN, INT_MAX, INT_MAX},
      {-32768, INT_MIN, INT_MAX, INT_MIN},
  };
  for (const Case &c : cases)
    EXPECT_EQ(JoyScaleAxis(c.raw, c.min, c.max), c.want)
        << c.raw << " in " << c.min << ".." << c.max;
}

// SDL gives one bit to each direction, and diagonals combine two. Opposite directions together, or
// bits that are no direction, count as centred.
TEST(JoyText, HatPositionsBecomeHundredthsOfDegrees) {
  struct Case {
    uint8_t hat;
    uint32_t pov;
    const char *text;
  } cases[] = {
      {SDL_HAT_CENTERED, JOY_POV_CENTERED, "-1"},
      {SDL_HAT_UP, 0, "0"},
      {SDL_HAT_RIGHTUP, 4500, "4500"},
      {SDL_HAT_RIGHT, 9000, "9000"},
      {SDL_HAT_RIGHTDOWN, 13500, "13500"},
      {SDL_HAT_DOWN, 18000, "18000"},
      {SDL_HAT_LEFTDOWN, 22500, "22500"},
      {SDL_HAT_LEFT, 27000, "27000"},
      {SDL_HAT_LEFTUP, 31500, "31500"},
      {SDL_HAT_UP | SDL_HAT_DOWN, JOY_POV_CENTERED, "-1"},
      {0xF0, JOY_POV_CENTERED, "-1"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(JoyHatToPov(c.hat), c.pov) << int(c.hat);
    EXPECT_EQ(JoyPovText(JoyHatToPov(c.hat)), c.text) << int(c.hat);
  }
}

TEST(JoyText, ValuesAndButtons) {
  EXPECT_EQ(JoyValueText(0), "0");
  EXPECT_EQ(JoyValueText(-1000), "-1000");
  EXPECT_EQ(JoyValueText(INT32_MIN), "-2147483648");

  JoyState s{};
  EXPECT_EQ(JoyButtonsText(s), "none pressed");
  s.rgbButtons[0] = s.rgbButtons[3] = JOY_BUTTON_DOWN;
  EXPECT_EQ(JoyButtonsText(s), "0 3 ");
  // 0x7F has all bits but bit 7 and is left out, while 0xFF below includes it and is listed. Each
  // number is followed by a space, the last one too.
  s.rgbButtons[5] = 0x7F; // only bit 7 means pressed
  s.rgbButtons[31] = 0xFF;
  EXPECT_EQ(JoyButtonsText(s), "0 3 31 ");
  for (auto &b : s.rgbButtons) b = JOY_BUTTON_DOWN;
  std::string all;
  for (int n = 0; n < 32; n++) all += std::to_string(n) + " ";
  EXPECT_EQ(JoyButtonsText(s), all);
}

// Leading blanks, a sign and trailing letters are treated as atoi does, and text without a number
// gives 0. Values out of range stop at the nearest int limit, where atoi's result is undefined.
TEST(JoyText, IndexIsReadLikeAtoiWithoutOverflow) {
  struct Case {
    const char *text;
    int want;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"  12", 12},
      {"3abc", 3},
      {"abc", 0},
      {"", 0},
      {"-2", -2},
      {"+7", 7},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", INT_MIN},
  };
  for (const Case &c : cases) EXPECT_EQ(JoyParseIndex(c.text), c.want) << '"' << c.text << '"';
}
