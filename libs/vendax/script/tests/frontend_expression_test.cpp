// Expressions compiled and run end to end, the values recorded by a host
// function: the language's own order (one right-to-left pass per operator,
// "or" before "and"), the rewrites of -, !, ++, op=, and element-wise arrays.
#include "frontend_host.h"

#include <gtest/gtest.h>

namespace {

struct Row {
  const char *script;
  const char *expected;
};

TEST(FrontendExpression, TableOfExpressions) {
  const Row rows[] = {
      // every operator groups to the right
      {"int $a = 10\nint $b = 4\nint $c = 3\nrecord $a - $b - $c", "9"},
      {"int $a = 10\nint $b = 4\nint $c = 3\nrecord $a - $b + $c", "3"},
      {"int $a = 24\nint $b = 2\nint $c = 3\nrecord $a / $b * $c", "4"},
      {"record 2 + 3 * 4", "14"},
      {"record 2 * 3 + 4", "10"},
      {"record 10 % 4 * 2", "4"}, // the % pass comes first: (10 % 4) * 2
      {"record 3 < 4 == 1", "0"}, // == before <: 3 < (4 == 1)
      // "or" binds tighter than "and"
      {"int $a = 0\nint $b = 0\nint $c = 1\nrecord $a and $b or $c", "0"},
      {"int $a = 1\nint $b = 0\nint $c = 1\nrecord $a and $b or $c", "1"},
      // parentheses
      {"record 4 * (2 + 3)", "20"},
      {"record 0 + ((1 + 1) * (2 + 1)) - 1", "5"},
      // prefix minus and !
      {"int $a = 3\nint $b = 4\nrecord -$a * $b", "-12"},
      {"float $f = 1.5\nrecord -$f", "f-1.5"},
      {"int $z = 0\nrecord !$z", "1"},
      {"int $z = 3\nrecord !$z", "0"},
      // increments and compound assignments
      {"int $i = 5\n$i++\nrecord $i", "6"},
      {"int $i = 5\n$i--\nrecord $i", "4"},
      {"int $i = 5\n++$i\nrecord $i", "6"},
      {"float $f = 1\n$f++\nrecord $f", "f2"},
      {"int $i = 5\n$i += 2\nrecord $i", "7"},
      {"int $v = 2\nint $a = 3\nint $b = 4\n$v *= $a + $b\nrecord $v", "10"},
      {"int $v = 20\n$v /= 4\nrecord $v", "5"},
      // ints divide in single precision: digits beyond 2^24 are lost, on
      // the stack and in an assignment alike
      {"int $a = 16777217\nrecord $a / 1", "16777216"},
      {"int $a = 16777217\nint $b = 0\n$b = $a / 1\nrecord $b", "16777216"},
      {"int $a = 16777215\nint $b = 0\n$b = $a / 2\nrecord $b", "8388607"},
      // int and float mixing
      {"float $f = 1.5\nrecord $f * 2", "f3"},
      {"float $f = 2\nrecord $f", "f2"},
      {"int $i = 7\nfloat $f = $i\nrecord $f / 2", "f3.5"},
      {"record 1.5 + 1.5", "f3"},
      // strings
      {"string $s = \"ab\"\nrecord $s + \"cd\"", "'abcd'"},
      {"record \"x\" + 1", "'x1'"},
      // arrays and element selections, element by element
      {"float $v[3] = float[3] {1, 2, 3}\nrecordv $v * 2", "<2,4,6>"},
      {"float $v[3] = float[3] {1, 2, 3}\nrecordv $v.zyx", "<3,2,1>"},
      {"float $v[3] = float[3] {1, 2, 3}\nfloat $w[3] = float[3] {10, 20, 30}\nrecordv $v + $w",
       "<11,22,33>"},
      {"int $w[3] = 7\nrecord $w[1]", "7"},
      {"int $w[3] = int[3] {4, 5, 6}\nint $k = 2\nrecord $w[$k]", "6"},
      {"float $v[3] = 1\n$v[1] = 5\nrecordv $v", "<1,5,1>"},
      {"float $v[4] = float[4] {1, 2, 3, 4}\nrecord $v.w + $v.x", "f5"},
      {"float $v[2] = float[2] {1, 2}\nrecordv float[3] {$v, 9}", "<1,2,9>"},
      {"int $i = 2\nrecord $i.x", "2"},
      // external calls in expressions
      {"record sqrt(16.0) + 1", "f5"},
      {"record pow 2.0 to 3.0", "f8"},
      {"record length(\"abc\") * 2", "6"},
  };
  for (const Row &row : rows) {
    vtest::FrontendHost host;
    EXPECT_EQ(host.Eval(row.script), row.expected) << row.script;
  }
}

TEST(FrontendExpression, RefusedForms) {
  // Each is rejected as a whole; the message names why.
  const Row rows[] = {
      {"int $x = 1\nint $v = 2\n$x = $v++", "ERROR : Invalid operation. line 3"},
      {"int $a = 1\nint $b = 2\nint $c = $a - -$b", "ERROR : Invalid operation. line 3"},
      {"int $a = 1\n3 = $a", "ERROR : Assignments can only be made on l-values. line 2"},
      {"int $a = 1\nint $c = ($a + 1", "ERROR : Missing one or more ')' line 2"},
      {"float $v[3] = 1\nfloat $w[2] = 1\nfloat $x[3] = $v + $w",
       "ERROR : Array size mismatch, left 3, right 2. line 3"},
  };
  for (const Row &row : rows) {
    vtest::FrontendHost host;
    EXPECT_FALSE(host.Compile(row.script)) << row.script;
    EXPECT_EQ(host.Messages().rfind(row.expected, 0), 0u) << row.script << "\n" << host.Messages();
  }
}

} // namespace
