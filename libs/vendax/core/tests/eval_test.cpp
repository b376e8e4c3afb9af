/*
 * Checks Eval, which turns the text of an expression into a 32-bit int, first against a table of
 * results and then at its limits. Text that can't be parsed further gives the value reached so
 * far, while a null pointer or an expression that is too long gives 0 and a message. The tests of
 * those refusals therefore count messages as well, through a MessageCapture that must exist before
 * the call.
 */
#include "vendax/core/eval.h"
#include "support.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

struct EvalCase {
  const char *text;
  int value;
};

// Results that settings files and callers rely on.
const EvalCase CASES[] = {
    {"8000", 8000},
    {"2+3*4", 14},
    {"2 + 3", 5},
    {"1|2&3", 3},
    {"6^3", 5},
    {"~0", -1},
    {"10/3", 3},
    {"-7/2", -3},
    {"7%0", 0},
    {"7/0", 0},
    {"0x1F", 31},
    {"0X1f", 31},
    {"$ff", 255},
    {"#101", 5},
    {"017", 15},
    {"1-2-3", -4},
    {"8/2/2", 2},
    {"2*(3+4)", 14},
    {"3*1024", 3072},
    {"0x0F|0x30", 63},
    // unary forms take the whole rest of the expression
    {"-2+3", -5},
    {"-5", -5},
    {"2*-3+1", -8},
    {"(-2)*3", -6},
    {"3--2", 5},
    {"5-+2", 3},
    {"~1|2", -4},
    // 'x' multiplies
    {"3x4", 12},
    {"640x480", 307200},
    // the parse ends at the first character it doesn't accept
    {"(1+2", 3},
    {"(1+2 5)*9", 3},
    {"1.5", 1},
    {"100 200", 100},
    {"12a", 12},
    {"abc", 0},
    {"x5", 0},
    {"1+", 2},
    {"3*", 9},
    {"\t5", 0},
    {"5\t+1", 5},
    {"  7", 7},
    // numbers
    {"", 0},
    {"0", 0},
    {"00", 0},
    {"08", 0},
    {"0x", 0},
    {"0xG", 0},
    {"#", 0},
    {"$", 0},
    {"0 12", 10},
    {"# 101", 5},
    {"$ ff", 255},
    {"0 x1F", 31},
    {"10 x 2", 20},
    {"#102", 2},
    // remainder keeps the sign of the left operand
    {"(-7)%2", -1},
    {"7%-2", 1},
    {"-7%2", -1},
    // 32-bit wrap-around, never a trap
    {"0xFFFFFFFF", -1},
    {"4294967296", 0},
    {"4294967297", 1},
    {"0x7FFFFFFF+1", INT_MIN},
    {"65536*65536", 0},
    {"0x80000000/-1", INT_MIN},
    {"(0-2147483647-1)/(0-1)", INT_MIN},
    {"0x80000000%-1", 0},
    {"7%-1", 0},
    {"-0x80000000", INT_MIN},
};

// A sign takes all that follows it: "2*-3+1" is 2*-(3+1) = -8 and "~1|2" is ~3 = -4. An operator
// with nothing after it uses its left value again, so "1+" gives 1+1 = 2 and "3*" gives 3*3 = 9.
TEST(Eval, TableOfResults) {
  for (const EvalCase &c : CASES) EXPECT_EQ(Eval(c.text), c.value) << "text '" << c.text << "'";
}

TEST(Eval, NullTextWarnsAndGivesZero) {
  vtest::MessageCapture cap;
  EXPECT_EQ(Eval(nullptr), 0);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "Eval() is passed 0-pointer\n");
}

std::string Repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// Operands, operators and negations all count as items. The negated sum is -20 because the minus
// applies to the whole sum of 20.
TEST(Eval, ExpressionsBeyondFortyItemsAreRefused) {
  vtest::MessageCapture cap;
  // 20 operands and 19 operators: 39 items
  EXPECT_EQ(Eval(("1" + Repeat("+1", 19)).c_str()), 20);
  // one negation more: 40 items, still inside
  EXPECT_EQ(Eval(("-1" + Repeat("+1", 19)).c_str()), -20);
  EXPECT_EQ(cap.count(), 0u);

  // 41 items
  EXPECT_EQ(Eval(("-1" + Repeat("+1", 19) + "+1").c_str()), 0);
  // 50 operands
  EXPECT_EQ(Eval(("1" + Repeat("+1", 49)).c_str()), 0);
  // The product 2^49 would wrap to 0 in 32 bits anyway, so only the message count below shows that
  // this one was refused.
  EXPECT_EQ(Eval(("1" + Repeat("*2", 49)).c_str()), 0);
  EXPECT_EQ(cap.count(), 3u);
  EXPECT_TRUE(cap.contains("too long"));
}

// Each open parenthesis or unary plus uses up one item: 39 of them and the number make 40, and one
// more is refused. The 100000 levels must be refused during the parse, before nesting can use up
// the stack.
TEST(Eval, DeepNestingIsRefusedNotOverflowed) {
  vtest::MessageCapture cap;
  EXPECT_EQ(Eval((Repeat("(", 39) + "7").c_str()), 7);
  EXPECT_EQ(Eval((Repeat("+", 39) + "7").c_str()), 7);
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_EQ(Eval((Repeat("(", 40) + "7").c_str()), 0);
  EXPECT_EQ(Eval((Repeat("+", 100000) + "7").c_str()), 0);
  EXPECT_EQ(Eval((Repeat("(", 100000) + "7").c_str()), 0);
  EXPECT_EQ(cap.count(), 3u);
}

} // namespace
