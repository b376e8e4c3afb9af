// The machine in use against the reference interpreter: compiled programs
// and random ones must give the same results, stacks, scratch values,
// messages and external calls, run by run and at every step limit.
#include "random_source.h"
#include "vm_diff_harness.h"
#include "vm_diff_programs.h"

#include "rcx_assembler.h"
#include "vendax/script/script_decoded_code.h"
#include "vendax/script/script_slot.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <utility>
#include <vector>

using namespace vtest;

namespace {

// The operations a compiled trace runs, in order.
std::span<const QScriptTraceOp> TraceOpsOf(const QScriptDecodedCode &code, int t) {
  return {code.TraceOps() + code.Trace(t).firstOp, size_t(code.Trace(t).ops)};
}

// How many of a trace's operations are of one kind.
int CountOps(const QScriptDecodedCode &code, int t, int kind) {
  return int(std::ranges::count_if(TraceOpsOf(code, t),
                                   [kind](const QScriptTraceOp &op) { return op.code == kind; }));
}

const char *PROGRAMS[] = {
    // calls, returns and recursion
    "func int fib(int $n) {\n  if $n < 2 { return $n }\n  return fib($n - 1) + fib($n - 2)\n}\n"
    "int $r = fib(12)\nlook\n",
    // the same with a constant at the bottom
    "func int fib(int $n) {\n  if $n < 3 { return 1 }\n  return fib($n - 1) + fib($n - 2)\n}\n"
    "int $r = fib(12)\nlook\n",
    // a counting loop with a remainder
    "int $s = 0\nint $i = 0\nwhile $i < 300 do $i++ {\n  $s = $s + $i % 7\n}\nlook\n",
    // floats mixed with ints
    "float $x = 1.5\nint $i = 0\nwhile $i < 50 do $i++ {\n  $x = $x * 1.01 + $i / 3\n}\n"
    "int $k = $x\nfloat $y = $k - $x\nlook\n",
    // floats only, as the fused float forms take them
    "float $x = 0.0\nfloat $v = 1.0\nint $i = 0\nwhile $i < 40 do $i++ {\n"
    "  $v = $v * 0.999 + 0.5\n  $x = $x + $v / 3.0\n  $x = $x - 0.25\n  $v = $v % 7.0\n}\nlook\n",
    // an operator on a value already on the stack and a variable, its
    // result assigned: floats, ints and mixed, into either type, each
    // looked at before anything else runs
    "float $a = 1.5\nfloat $b = 2.25\nint $i = 3\nint $j = 4\nfloat $f = 0.0\nfloat $g = 0.0\n"
    "float $h = 0.0\nint $k = 0\nint $m = 0\n$f = $a * ($a + $b)\nlook\n$g = $a * ($i + $j)\nlook\n"
    "$k = $i * ($a + $b)\nlook\n$h = $i - ($i + $j)\nlook\n$m = $a + ($i * $j)\nlook\n"
    "$f = ($a + $b) * $a\nlook\n$k = ($a + $b) * $i\nlook\n",
    // strings built from numbers
    "string $s = \"\"\nint $i = 0\nwhile $i < 40 do $i++ {\n  $s = $s + $i + \",\"\n}\n"
    "int $n = length($s)\nlook\n",
    // texts joined to numbers and to texts, and their lengths: globals,
    // locals of a function and of a loop's scope, a shared variable
    "shared string $g = \"s\"\nstring $t = \"ab\"\nint $n = 0\nint $i = 0\n"
    "func int f(int $k) {\n  string $u = \"x\" + $k\n  $u = $u + $t\n  return length($u)\n}\n"
    "while $i < 30 do $i++ {\n  string $s = \"item\" + $i\n  $n = $n + length($s) + f($i)\n"
    "  $t = \"<\" + $t\n  $s = $t + \"y\"\n  $s = $s + $s\n  $s = $s + $i\n  $g = \"g\" + $i\n"
    "  $n = $n + length($g)\n  look\n}\n",
    // a text doubled until it is too long
    "string $s = \"ab\"\nint $i = 0\nwhile $i < 20 do $i++ {\n  $s = $s + $s\n}\nlook\n",
    // joins of several texts, ints and floats in one expression
    "float $f = 0.25\nstring $t = \"<\"\nstring $s = \"\"\nint $i = 0\n"
    "while $i < 6 do $i++ {\n  $s = $t + $i * 3 + \"/\" + $t + $f\n  $f = $f * 2.0\n"
    "  $t = $t + $s + $t\n  look\n}\n",
    // lengths of texts among number instructions: a global's and a local's,
    // in a function and in a loop, each text then the scratch value
    "string $a = \"abc\"\nstring $b = \"wxyz\"\nint $n = 0\n"
    "func int f(int $k) {\n  string $c = \"pq\" + $k\n  return length($c) * $k + length($a)\n}\n"
    "int $i = 0\nwhile $i < 5 do $i++ {\n  $n = $n + length($a) * 2 + 1\n  look\n"
    "  $b = $b + \"q\"\n  $n = $n + length($b) % 3 + f($i)\n  look\n}\n",
    // external calls, comparisons and logic
    "int $a = double(21)\nint $b = 0\nif $a == 42 and $b < 1 { $b = 2 }\n"
    "if $a != 42 or $b > 1 { $b = $b + 1 }\nlook\n",
    // interrupts: every run goes on where the last stopped
    "int $i = 0\nwhile $i < 5 do $i++ {\n  interrupt\n  look\n}\n",
    // counting loops: down and by more than one, a limit changed inside,
    // continue and break, a local of the body, one loop inside another,
    // a test of another variable than the step's, a step that wraps around
    "int $s = 0\nint $i = 20\nfor $i > -9 do $i = $i - 3 {\n  $s = $s + $i\n}\n"
    "int $n = 12\nint $j = 0\nfor $j < $n do $j += 2 {\n  $n = $n - 1\n  look\n}\nlook\n",
    "int $s = 0\nint $i = 0\nfor $i < 12 do $i++ {\n  if $i % 3 == 0 { continue }\n"
    "  if $i > 9 { break }\n  int $k = $i * 2\n  $s = $s + $k\n}\nlook\n",
    "int $s = 0\nint $i = 0\nfor $i < 5 do $i++ {\n  int $j = $i\n"
    "  for $j < 5 do $j++ { $s = $s + $j }\n  look\n}\n",
    "int $i = 0\nint $j = 0\nfor $j < 4 do $i++ {\n  $j = $i + 1\n}\n"
    "int $w = 2147483645\nint $n = 0\nfor $w > 0 do $w++ { $n++ }\nlook\n",
    // a loop of a function's locals up to its parameter, an int limit that
    // is a float variable, and limits tested every way round
    "func int sum(int $n) {\n  int $s = 0\n  int $i = 0\n  for $i < $n do $i++ { $s = $s + $i % 7 "
    "}\n"
    "  return $s\n}\nint $r = sum(40)\nfloat $f = 3.5\nint $k = 0\nfor $k < $f do $k++ { look }\n"
    "int $m = 5\nint $a = 0\nfor $m > $a do $a++ { }\nfor $a >= $m do $a-- { }\nfor $a != $m do "
    "$a++ { }\n"
    "for $a <= $m do $m-- { }\nfor $a == $m do $a++ { }\nlook\n",
    // calls of several parameters and calls that call, from an if in a
    // loop; globals read inside and after them
    "int $s = 0\nint $i = 0\nfunc int add3(int $a, int $b, int $c) {\n  return $a + $b + $c\n}\n"
    "func int outer(int $x) {\n  int $t = $x * 2\n  return add3($x, $t, $i) + 1\n}\n"
    "while $i < 20 do $i++ {\n  if $i % 3 == 0 { $s = $s + outer($i) }\n"
    "  else { $s = $s + add3($i % 7, $i % 3, 1) }\n}\nlook\n",
    // tests of a variable with an operator and a constant, every comparison
    "int $n = 0\nint $k = -3\nwhile $k < 12 do $k++ {\n  if $k * 3 > 20 { $n = $n + 1 }\n"
    "  if $k - 5 != 0 { $n = $n + 2 }\n  if $k / 4 <= 1 { $n = $n + 4 }\n"
    "  if $k % 4 >= 2 { $n = $n + 8 }\n  if $k + 1 < 3 { $n = $n + 16 }\n"
    "  if $k % 5 == 1 { $n = $n * 2 }\n}\nlook\n",
    // several operators on int variables, every arithmetic and comparison
    "int $s = 0\nint $d = 1\nint $c = 0\nint $i = 1\nwhile $i < 40 do $i++ {\n"
    "  $s = ($s * 7 + $i * 3 - $i) % 1009\n  $d = $d + ($s / $i) - ($s % $i) * $i\n"
    "  $c = $c + ($s < $i) + ($s > $d) * 2 + ($d <= $i) * 4 + ($d >= $s) * 8\n"
    "  $c = $c + ($s == $i) * 16 + ($s != $d) * 32\n"
    "  $d = $i * 5 - $s % 13 + $d / 3 - $s % 100 / ($i % 5 + 1)\n}\nlook\n",
    // a variable with two operators on the values under it, the operators
    // taken in their order
    "int $s = 5\nint $d = 3\nint $i = 1\nwhile $i < 30 do $i++ {\n"
    "  $s = ($i * 9 - $s - $d) % 997\n  $d = $s / $i % 11 - $d\n"
    "  $d = $s - $i / 7 - $d * 2\n  $s = $s + $i + $d\n}\nlook\n",
};

// Calls of every shape the entries, exits and returns take apart: zero to
// five parameters, parameters of ids that globals also have, recursion of
// several parameters, calls inside expressions and as arguments, text and
// float arguments, a callee whose external call fails, and one whose
// recursion fills the variables. Each is run whole and stopped at every
// step limit up to its length.
const char *CALL_PROGRAMS[] = {
    "int $s = 0\nfunc int zero() { return 7 }\nfunc int one(int $a) { return $a * 2 }\n"
    "func int two(int $a, int $b) { return $a - $b }\n"
    "func int three(int $a, int $b, int $c) { return $a + $b * $c }\n"
    "func int four(int $a, int $b, int $c, int $d) { return $a + $b - $c * $d }\n"
    "func int five(int $a, int $b, int $c, int $d, int $e) { return $a * $b + $c - $d % $e }\n"
    "int $i = 0\nwhile $i < 6 do $i++ {\n  $s = $s + zero() + one($i) + two($i, 3)\n"
    "  $s = $s + three($i, $i % 4, 2) + four(1, $i, 2, $i) + five($i, 2, 3, 4, $i + 1)\n"
    "  look\n}\n",
    // an int variable as the argument, to functions whose test may end them
    // at once with their parameter or a constant
    "func int down(int $n) {\n  if $n < 2 { return $n }\n  return down($n - 1) + 1\n}\n"
    "func int k(int $n) {\n  if $n < 3 { return 1 }\n  return k($n - 2) * 2\n}\n"
    "int $s = 0\nint $i = 0\nwhile $i < 7 do $i++ {\n  $s = $s + down($i) + k($i)\n  look\n}\n",
    // recursion of two and three parameters, a call as another's argument
    "func int gcd(int $a, int $b) {\n  if $b == 0 { return $a }\n  return gcd($b, $a % $b)\n}\n"
    "func int walk(int $n, int $acc, int $step) {\n  if $n <= 0 { return $acc }\n"
    "  return walk($n - 1, $acc + $step, $step + 1)\n}\n"
    "int $r = gcd(1071, 462) + walk(9, 0, 1) * gcd(walk(3, 1, 2), 4)\nlook\n",
    // calls inside expressions of several operators and in tests
    "func int sq(int $x) { return $x * $x }\nfunc int add(int $x, int $y) { return $x + $y }\n"
    "int $s = 0\nint $i = 0\nwhile $i < 8 do $i++ {\n"
    "  $s = ($s + sq($i) * 3 - add($i, sq(2))) % 1009\n"
    "  if sq($i) > add($i, 10) { $s = $s + 1 }\n  look\n}\n",
    // float and text parameters, mixed with ints, converted on the way in
    "func float mix(float $x, int $k, float $y) { return $x * $k + $y / 2.0 }\n"
    "func float half(float $v) { return $v / 2.0 }\n"
    "func string join(string $a, int $n, string $b) { return $a + $n + $b }\n"
    "func int len2(string $a, string $b) { return length($a) + length($b) }\n"
    "float $f = 0.5\nstring $t = \"\"\nint $n = 0\nint $i = 0\nwhile $i < 5 do $i++ {\n"
    "  $f = mix($f, $i, 1.5) + mix($i, 2, $i) + half($i)\n  $t = join(\"<\", $i, \">\")\n"
    "  $n = $n + len2($t, join($t, $n, \"\"))\n  look\n}\n",
    // parameters whose ids globals also have (declared after the functions)
    "func int f(int $a, int $b, int $c) { return $a * 100 + $b * 10 + $c }\n"
    "func int g(int $a) { return f($a, $a + 1, $a + 2) }\n"
    "int $a = 5\nint $b = 6\nint $c = 7\nint $r = f($c, $b, $a) + g($b)\nlook\n"
    "$r = $r + f($a, $b, $c) + $a + $b + $c\nlook\n",
    // an external call that fails inside a callee of several parameters
    "func int bad(int $a, int $b, int $c) {\n  int $x = $a + $b\n  fail\n  return $x + $c\n}\n"
    "int $s = 3\n$s = $s + bad(1, 2, $s)\nlook\n",
    // recursion of three parameters that fills the variables
    "func int deep(int $a, int $b, int $c) { return deep($a + 1, $b, $c) + 1 }\n"
    "int $r = deep(0, 1, 2)\nlook\n",
    // a text joined to a parameter, called at several depths (its place
    // differs from call to call)
    "func int f(int $d, int $k) {\n  if $d > 0 { return f($d - 1, $k + 1) }\n"
    "  string $u = \"x\" + $k\n  return length($u)\n}\n"
    "int $n = 0\nint $i = 0\nwhile $i < 6 do $i++ {\n  $n = $n + f($i % 3, $i * 5)\n  look\n}\n",
    // recursions that end inside a call the trace made: three calls as one
    // call's arguments, a float test, a test of two comparisons whose end
    // has a local of its own and an external call
    "func int tak(int $x, int $y, int $z) {\n  if $y < $x {\n"
    "    return tak(tak($x - 1, $y, $z), tak($y - 1, $z, $x), tak($z - 1, $x, $y))\n  }\n"
    "  return $z\n}\n"
    "func int halves(float $v, int $n) {\n  if $v < 1.5 { return $n }\n"
    "  return halves($v / 2.0, $n + 1) + halves($v - 1.0, $n)\n}\n"
    "func int two(int $n) {\n  if $n < 2 or $n == 4 {\n    int $k = $n * 3\n    look\n"
    "    return $k\n  }\n  return two($n - 1) + two($n - 2)\n}\n"
    "int $r = tak(6, 4, 2) + halves(5.0, 0) + two(7)\nlook\n",
};

// A call with one argument (the variable 0 less k, or the variable itself
// when plain) to a function whose address is patched at the returned
// offset; the return comes back to a look.
int Call(RcxAssembler &code, int k, bool plain = false) {
  int call = code.Here();
  code.PushInt(0);
  if (plain)
    code.PushVar(QSCRIPT_TYPE_INT, 0);
  else
    code.PushInt(k).PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_SUBTRACT);
  int jump = code.Here();
  code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
  code.Patch(call + 8, code.Here());
  code.ExtFunc(vdiff::DIFF_FN_LOOK);
  return jump + 8;
}

// A function's entry taking its int parameter (variable 1).
void Entry(RcxAssembler &code) {
  code.Op(QSOP_LOCK_VARS).AddVar(QSCRIPT_TYPE_INT, 1, QSCRIPT_SECTION_LOCAL);
  code.Assign(QSCRIPT_TYPE_INT, 1).Pop();
}

// A function's unlock and return, after a look when asked.
void UnlockAndReturn(RcxAssembler &code, bool look) {
  if (look) code.ExtFunc(vdiff::DIFF_FN_LOOK);
  code.Op(QSOP_UNLOCK_VARS);
  code.PushInt(1).Op(QSOP_COPY_AT).PushInt(2).Op(QSOP_POP_AT).PushInt(0).Op(QSOP_GOTO);
}

// The end of a function after its parameter is gone: a jump to its unlock
// and return, with a look between them when asked.
void ExitJump(RcxAssembler &code, bool look) {
  int exit = code.Here();
  code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
  code.Patch(exit + 8, code.Here());
  UnlockAndReturn(code, look);
}

// A function's exit with its parameter as the result, or with a value
// pushed before.
void Exit(RcxAssembler &code, bool result, bool look) {
  if (result)
    code.PushVar(QSCRIPT_TYPE_INT, 1);
  else
    code.PushFloat(2.5f);
  code.KillVar(QSCRIPT_TYPE_INT, 1);
  ExitJump(code, look);
}

// The first difference (or "") of the runs stopped at each step limit
// from 1 up to `below`, every `1 + limit / spread` steps when spread > 0,
// until a limit outlasts the run.
std::string DifferenceAtAStepLimit(const std::string &path, int below, int runs, int spread = 0) {
  bool reached = true;
  for (int limit = 1; limit < below && reached; limit += 1 + (spread ? limit / spread : 0)) {
    std::string difference = vdiff::CompareRuns(path, limit, runs, &reached);
    if (!difference.empty()) return "limit " + std::to_string(limit) + ": " + difference;
  }
  return "";
}

class ScriptVmDiff : public ::testing::Test {
protected:
  TempDir dir_;
  std::string path() const { return dir_.file("diff.rcx"); }
  // Each program compiled, run whole three times and stopped at the limits
  // DifferenceAtAStepLimit takes.
  void ExpectSourcesAgree(const std::vector<const char *> &texts, int below, int spread) {
    for (const char *text : texts) {
      SCOPED_TRACE(text);
      ASSERT_TRUE(vdiff::CompileSource(text, dir_.path()));
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
      ASSERT_EQ(DifferenceAtAStepLimit(path(), below, 2, spread), "");
    }
  }
};

TEST_F(ScriptVmDiff, CompiledProgramsAgreeAtEveryStepLimit) {
  for (const char *text : PROGRAMS) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vdiff::CompileSource(text, dir_.path()));
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 8), "");
    // Every limit up to a few hundred steps stops the run inside a
    // different instruction, fused ones included (up to the run's length).
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 400, 3, 40), "");
  }
}

TEST_F(ScriptVmDiff, CallsOfEveryShapeAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(CALL_PROGRAMS), std::end(CALL_PROGRAMS)}, 1500, 100);
}

// Loops whose step runs on into their test: limits held in constants, in
// parameters and in locals, tested every way round and near the ends of
// the ints; bodies that assign the limit or the stepped variable, or
// add locals of their own; steps that assign another variable than they read, and tests
// of another variable than the step's.
const char *LOOP_PROGRAMS[] = {
    "func int run(int $n) {\n  int $s = 0\n  int $i = 0\n  for $i < $n do $i++ {\n"
    "    $s = $s + $i % 7\n    if $i == 5 { $n = $n - 3 }\n    if $i == 9 { $n = $n + 20 }\n"
    "    look\n  }\n  return $s\n}\nint $r = run(12)\nlook\n",
    "func int run(int $n, int $m) {\n  int $i = 0\n  for $i < $n do $i++ { int $k = 1\n"
    "    $m = $m + $k\n  }\n  for $i > $m do $i-- { $m = $m + 2\n    look }\n"
    "  for $i <= $n do $i += 3 { $n-- }\n  for $i >= $m do $i = $i - 2 { }\n"
    "  for $i != $n do $i++ { look }\n  for $i == $n do $i++ { }\n  return $i + $m\n}\n"
    "int $r = run(7, -4) + run(0, 0) + run(-3, -9)\nlook\n",
    "int $n = 6\nint $i = 0\nint $j = 0\nfor $i < $n do $i = $j + 1 { $j = $j + 2\n  look }\n"
    "for $j < 30 do $i++ { $j = $j + $i }\nfor $i < $j do $i = $i * 2 { $n = $n + $i }\n"
    "for $j < $n do $n = $j - 1 { look }\nlook\n",
    "int $w = 2147483640\nint $t = 2147483647\nint $c = 0\nfor $w < $t do $w++ { $c++ }\n"
    "for $w > 0 do $w++ { $c++ }\nfor $w < -2147483643 do $w++ { $c++ }\n"
    "int $u = -2147483648\nfor $u < 3 do $u = $u + 1073741824 { $c++\n  look }\nlook\n",
    "func int inner(int $k) {\n  int $s = 0\n  int $i = 0\n  for $i < $k do $i++ { $s = $s + $i }\n"
    "  return $s\n}\nint $s = 0\nint $n = 0\nfor $n < 12 do $n++ {\n  int $i = inner($n)\n"
    "  $s = $s + $i\n  if $n % 4 == 0 { look }\n}\nlook\n",
    "float $f = 4.5\nint $i = 0\nfor $i < $f do $i++ { $f = $f - 0.5\n  look }\nint $n = 3\n"
    "for $i > $n do $i-- { float $g = 9.5\n  $n = $g - $i\n  look }\nlook\n",
};

TEST_F(ScriptVmDiff, LoopsOfEveryLimitAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(LOOP_PROGRAMS), std::end(LOOP_PROGRAMS)}, 1500, 100);
}

// Elements of arrays at indices computed as the code runs: int and float
// arrays, values converted on the way in, elements read right after being
// written, in a function called with its parameter in place; indices past
// an array's end that name the variables declared after it (the loop's own
// counter among them, held in a register) or none at all (the int type's
// scratch value pushed), and one that names a float as an int (the run
// stops).
const char *ARRAY_PROGRAMS[] = {
    "int $a[8]\nfloat $f[4]\nint $s = 0\nint $i = 0\nfor $i < 12 do $i++ {\n"
    "  $a[$i % 8] = $a[($i + 3) % 8] + $i\n  $f[$i % 4] = $f[$i % 4] * 0.5 + $a[$i % 8]\n"
    "  $f[$i % 3] = $i\n  $s = $s + $a[$i % 8] - $a[7 - $i % 8]\n}\nlook\n"
    "func int at(int $k) { return $a[$k % 8] * 2 }\nint $j = 0\n"
    "for $j < 10 do $j++ { $s = $s + at($j) }\nlook\n",
    "int $a[4]\nint $x = 0\nint $y = 7\nfor $x < 6 do $x++ {\n  $a[$x] = $a[$x] + 1\n"
    "  $y = $y + $a[$x + 1]\n}\nlook\nint $n = 0\nint $m = 0\n"
    "for $n < 4 do $n++ { $m = $m + $a[$n * 40] }\nlook\n",
    "int $a[3]\nfloat $g = 2.5\nint $i = 0\nfor $i < 6 do $i++ { $a[$i] = $a[$i] + $i }\nlook\n",
};

TEST_F(ScriptVmDiff, ArraysAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(ARRAY_PROGRAMS), std::end(ARRAY_PROGRAMS)}, 1500, 60);
}

// Array reads and writes whose elements the trace keeps from look-up to
// look-up while nothing that could change what a look-up finds has
// changed: indices past the end naming globals declared later, a local
// array of a scope entered every few passes and left again (its ids
// found, then gone), a parameter of a global's name hiding it inside a
// function, globals declared between two runs of the same function, a
// long array walked both ways and read at indices that jump about it.
const char *CACHED_ARRAY_PROGRAMS[] = {
    "int $a[6]\nint $s = 0\nint $i = 0\nfor $i < 40 do $i++ {\n"
    "  $a[$i % 6] = $a[($i + 1) % 6] + $i\n  if $i % 5 == 2 {\n    int $b[3]\n"
    "    $b[$i % 3] = $i\n    $s = $s + $a[6 + $i % 3] + $a[$i % 11]\n  }\n"
    "  $s = $s + $a[$i % 12]\n}\nlook\n",
    "int $a[4]\nint $s = 1\nfunc int at(int $k) { return $a[$k] }\n"
    "func int by(int $t) { return $a[$t % 7] + $t }\nint $i = 0\n"
    "for $i < 8 do $i++ { $s = $s + at($i) + by($i) }\nlook\nint $c = 40\nint $d = 50\n"
    "$i = 0\nfor $i < 9 do $i++ { $a[$i % 4] = $i\n $s = $s + at($i) + by($i) }\nlook\n",
    "int $a[100]\nint $s = 0\nint $i = 0\nfor $i < 400 do $i++ {\n"
    "  $a[$i % 100] = $a[99 - $i % 100] + $i\n"
    "  $s = ($s + $a[($i * 37) % 100] + $a[$i % 100]) % 100003\n}\nlook\n",
};

TEST_F(ScriptVmDiff, ArrayElementsKeptAcrossReadsAgreeAtStepLimits) {
  ExpectSourcesAgree({std::begin(CACHED_ARRAY_PROGRAMS), std::end(CACHED_ARRAY_PROGRAMS)}, 3000,
                     40);
}

// Ifs whose body is empty, both ways of the test going on at the same
// instruction: tests of an int, a comparison and a float, in a loop's body
// beside an if of a short body, in a function the loop calls, right before
// a look at what they leave.
const char *EMPTY_IF_PROGRAMS[] = {
    "int $s = 0\nint $i = 0\nfor $i < 30 do $i++ {\n  if ($i % 3) == 1 { }\n"
    "  if $i % 4 { }\n  if $i % 5 { $s++ }\n  float $f = $i * 0.5\n  if $f - 2.0 { }\n"
    "  $s = $s + $i\n}\nlook\nif $s % 7 { }\nlook\nint $t = $s + 3\nif $i { }\nlook\n"
    "for $i > 0 do $i-- {\n  if $t { }\n  if $i { }\n}\nlook\n",
    "int $g = 5\nfunc int f(int $n) {\n  int $k = 0\n  while $k < 2 do $k++ {\n"
    "    if ($g % 11) == $k { }\n  }\n  if $n % 2 { }\n  return $n + $g\n}\nint $s = 0\n"
    "int $i = 0\nfor $i < 20 do $i++ {\n  $g = $i\n  $s = ($s + f($i) + f($s)) % 1009\n}\nlook\n",
};

TEST_F(ScriptVmDiff, EmptyIfsAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(EMPTY_IF_PROGRAMS), std::end(EMPTY_IF_PROGRAMS)}, 1500, 60);
}

TEST_F(ScriptVmDiff, ArrayElementsHiddenByALocalOrJoinedByAGlobalMidLoop) {
  // Globals 10..15 read and written at computed ids in a loop; on the way
  // a local of id 12 (or 10, or 15: inside, at either end) hides one of
  // them and goes again, and a global of id 16 joins them, which the
  // reads at id 10 + n % 7 then find.
  const int I = QSCRIPT_TYPE_INT, L = QSCRIPT_SECTION_LOCAL;
  auto when = [](RcxAssembler &code, int n, auto &&body) {
    const int skip = code.Here();
    code.PushInt(0).PushInt(n).PushVar(I, 0).Op(QSOP_EQUAL).Op(QSOP_GOTO);
    code.ExtFunc(vdiff::DIFF_FN_LOOK); // (the trace ends: the machine makes the change)
    body();
    code.Patch(skip + 8, code.Here());
  };
  for (int hidden : {12, 10, 15}) {
    RcxAssembler code;
    code.AddVar(I, 0).PushInt(0).Assign(I, 0).Pop();
    code.AddVar(I, 1).PushInt(0).Assign(I, 1).Pop();
    for (int g = 10; g <= 15; g++) code.AddVar(I, g).PushInt(100 + g).Assign(I, g).Pop();
    const int head = code.Here();
    code.PushInt(0).PushInt(14).PushVar(I, 0).Op(QSOP_LESS).Op(QSOP_GOTO); // patched: the end
    code.PushInt(7).PushVar(I, 0).Op(QSOP_MODULO).Op(QSOP_PUSHVAR_OFFSET, I, 10);
    code.PushVar(I, 1).Op(QSOP_ADD).Assign(I, 1).Pop();
    when(code, 4, [&] { code.AddVar(I, hidden, L).PushInt(1000).Assign(I, hidden).Pop(); });
    when(code, 6, [&] { code.AddVar(I, 16).PushInt(77).Assign(I, 16).Pop(); });
    when(code, 9, [&] { code.KillVar(I, hidden); });
    code.PushInt(6).PushInt(5).PushVar(I, 0).Op(QSOP_MULTIPLY).Op(QSOP_MODULO);
    code.Op(QSOP_PUSHVAR_OFFSET, I, 10).PushVar(I, 1).Op(QSOP_ADD).Assign(I, 1).Pop();
    code.PushVar(I, 1).PushInt(6).PushVar(I, 0).Op(QSOP_MODULO);
    code.Op(QSOP_ASSIGN_OFFSET, I, 10).Pop();
    code.PushInt(1).PushVar(I, 0).Op(QSOP_ADD).Assign(I, 0).Pop();
    code.JumpUnless(head, 0);
    code.Patch(head + 8, code.Here());
    code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
    code.Save(path());
    SCOPED_TRACE(hidden);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 400, 2, 40), "");
  }
}

// Loops whose test, step and body only compute with int variables, which
// the machine runs pass after pass at once: bodies of several operators,
// comparisons and a division by zero; tests against a constant, a
// variable, and an operator on the variable; bodies that assign the limit
// or the stepped variable, steps of another variable than the test's,
// ints wrapping around, an empty body; six variables and seven (run the
// normal way); an inner loop whose local is declared anew each pass of the
// outer one, and one in a function called from a loop.
const char *KERNEL_LOOP_PROGRAMS[] = {
    "func int run(int $n) {\n  int $s = 0\n  int $t = 1\n  int $i = 0\n"
    "  for $i < $n do $i++ {\n    $s = $s + $i % 7\n"
    "    $t = ($t * 3 + $s) % 1000 - ($i > 4) + ($s == $t) + $i / 0\n  }\n"
    "  return $s * 1000 + $t\n}\nint $r = run(45)\nlook\n",
    "int $s = 0\nint $i = 1\nwhile $i % 50 != 49 do $i++ { $s = $s + $i * $i - 3 }\nlook\n"
    "int $n = 60\nfor $i <= $n do $i += 3 { $n = $n - 1 }\nlook\n"
    "int $j = 0\nfor $j < 70 do $i = $j + 1 { $j = $j + $i % 4 + 1 }\nlook\n"
    "for $j > 10 do $j-- { $j = $j - 2\n  $s = $s - $j }\nlook\n",
    "int $w = 2147483000\nint $c = 0\nfor $w > 0 do $w = $w + 97 { $c++ }\nlook\n"
    "int $k = 0\nfor $k < 40 do $k++ { }\nlook\n",
    "int $a = 1\nint $b = 2\nint $c = 3\nint $d = 4\nint $e = 5\nint $i = 0\n"
    "for $i < 30 do $i++ { $a = $a + $b\n  $b = $c - $d * $e\n  $c = $a % 9 }\nlook\n"
    "int $f = 6\nfor $i > 0 do $i-- { $a = $a + $b\n  $b = $c - $d * $e\n  $c = $a % 9 + $f }\n"
    "look\n",
    "int $s = 0\nint $n = 0\nfor $n < 6 do $n++ {\n  int $i = 0\n"
    "  for $i < $n do $i++ { $s = $s + $i * $n }\n  look\n}\nlook\n",
    "func int sum(int $k) {\n  int $s = 0\n  int $i = 0\n  for $i < $k do $i++ { $s = $s + $i }\n"
    "  return $s\n}\nint $r = 0\nint $n = 0\nfor $n < 8 do $n++ { $r = $r + sum($n) }\nlook\n",
    // values handed round from variable to variable, the step's among them,
    // and a test that leaves in the middle of a pass
    "int $a = 1\nint $b = 2\nint $c = 3\nint $i = 0\n"
    "for $i < 20 do $i++ {\n  $a = $b\n  $b = $c\n  $c = $i\n  if $a > 14 { look }\n}\nlook\n"
    "float $f = 1.5\nfloat $g = 2.5\nint $j = 5\n"
    "for $j > 0 do $j-- { $f = $g\n  $g = $f * 2.0 + $j }\nlook\n",
    // a global read inside a function the loop calls and assigned outside
    // it: two looks of one id, which the loop reads again at every pass
    "int $g = 0\nfunc int get() { return $g }\nint $s = 0\nint $i = 0\n"
    "for $i < 20 do $i++ {\n  $s = $s + get()\n  $g = $g + 1\n}\nlook\n",
};

TEST_F(ScriptVmDiff, LoopsOfIntsOnlyAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(KERNEL_LOOP_PROGRAMS), std::end(KERNEL_LOOP_PROGRAMS)}, 3000, 0);
}

// Divisions and remainders by constants (a multiply and a shift inside a
// trace): dividends over the whole int range, the most negative one first,
// and around 2^24, past which the language's quotient is the float's;
// divisors of both signs up to 2^24 and past it, 1, -1 and 0.
const char *CONSTANT_DIVISOR_PROGRAMS[] = {
    "int $s = 0\nint $i = 0\nfor $i < 41 do $i++ {\n  int $v = $i * 107374182 - 2147483648\n"
    "  $s = $s + $v % 7 + $v / 7 + $v % -13 + $v / -13 + $v % 16777216 + $v / 16777216\n"
    "  $s = $s + $v / -16777216 + $v % 1 + $v / 1 + $v % -1 + $v / -1 + $v % 0 + $v / 0\n"
    "  $s = $s + $v % 16777217 + $v / -16777217 + $v % 8191 / 3 + ($v + 1) / -2\n  look\n}\n"
    "look\n",
    "int $s = 0\nint $i = -24\nfor $i < 24 do $i++ {\n  int $v = 16777216 + $i\n"
    "  int $w = 0 - $v\n  $s = $s + $v / 3 + $w / 3 + $v / -7 + $w / -7 + $v / 1 + $w / 2\n"
    "  $s = $s + $v % 3 + $w % -7 + $v / 16777216 + $w / 16777215\n  look\n}\nlook\n",
    "func int mix(int $a) { return $a % 31 * 5 + $a / 9 - $a % -4 }\nint $s = 0\nint $i = 0\n"
    "for $i < 60 do $i++ { $s = ($s + mix($i * 40000 - 1200000)) % 1000003 }\nlook\n",
};

TEST_F(ScriptVmDiff, DivisionsByConstantsAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(CONSTANT_DIVISOR_PROGRAMS), std::end(CONSTANT_DIVISOR_PROGRAMS)},
                     1500, 40);
}

// Loops whose trace follows each way of an if: a variable only the way
// built later assigns, stored by the exits made before it (the loop's own
// test among them); a global that a function the loop calls reads, which
// the other way assigns through the loop's own look-up; a variable only
// an else assigns while the then's own if is the way built last (one a pass
// after that else leaves by), and the same with an array's element written
// and an inner loop in the else.
const char *LOOP_WAY_PROGRAMS[] = {
    "int $v0 = 53\nint $v1 = 6\nint $v2 = 70\nint $v10 = 0\nint $v11 = 0\n"
    "while $v11 < 12 do $v11++ {\n  if ((($v0 + 8) - 8) <= 91) {\n  }\n  else {\n"
    "    $v2 = (((((($v0 * $v1)) % 4001) * (((6 * $v0)) % 4001))) % 8191)\n  }\n"
    "  float $v13 = 3.0\n  $v1 = ((($v11 * $v1) % 128) + (($v11 / ((($v1) % 31) + 1)) * 5))\n"
    "  $v1 = ((((($v0 + 9) - 9) + (((($v1 + 8190) - $v1) + ($v2 * 6)) * 1))) % 8191)\n"
    "  if ((($v2) % 11) != (($v11) % 11)) {\n"
    "    $v0 = (((((3 % 125) + 57443) - ((5 % 30) + (($v11 + $v1) * 4)))) % 8191)\n  }\n"
    "  $v10 = ($v10 + ((((((($v1 % 6) * $v0) / (((($v11 * 50)) % 31) + 1))) % 8191) + $v2) + "
    "($v11 / ((($v1) % 31) + 1)))) % 1000003\n}\nlook\n",
    "int $v0 = 19\nint $v1 = 68\nfunc int f0(int $v4, int $v7) {\n  int $v8 = 0\n"
    "  while $v8 < 6 do $v8++ {\n    $v4 = ($v4 * 4 + $v0) % 198\n  }\n"
    "  return ($v1 * $v4 + $v7) % 8191\n}\nint $v13 = 0\nwhile $v13 < 2 do $v13++ {\n"
    "  $v0 = $v1\n  int $v14 = 7\n  int $v17 = 0\n  while $v17 < 5 do $v17++ {\n"
    "    if (($v0 + ($v13 * 2)) <= 9) {\n      $v0 = (f0(7, 9) % 87)\n    }\n    else {\n"
    "      $v14 = 3\n      $v1 = ((((f0($v14, $v1) + $v1) + ($v13 * 7))) % 8191)\n    }\n"
    "  }\n}\nlook\n",
    "int $a = 0\nint $b = 5\nint $i = 0\nwhile $i < 40 do $i++ {\n  if $i != 30 {\n"
    "    if $b > 100 { $a = $a + 1 } else { $a = $a + 2 }\n  } else {\n"
    "    $b = $b + $i * 7\n  }\n}\nlook\n",
    "int $v0 = 80\nint $v1 = 51\nint $v3 = 79\nint $v5[39]\nint $v7 = 0\n"
    "while $v7 < 12 do $v7++ {\n  if ($v5[(((($v1 * 19)) % 38) + 1)] > 9) {\n"
    "    if ($v1 >= 38) {\n      $v0 = $v0\n    }\n    else {\n      $v0 = $v0\n    }\n  }\n"
    "  else {\n    $v5[(($v3 % 38) + 1)] = 7\n    int $v9 = 0\n    while $v9 < 2 do $v9++ {\n"
    "      $v1 = (($v3 + $v7 + $v9 + $v1) % 8191)\n    }\n  }\n}\nlook\n",
};

TEST_F(ScriptVmDiff, LoopWaysBuiltLaterAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(LOOP_WAY_PROGRAMS), std::end(LOOP_WAY_PROGRAMS)}, 1500, 20);
}

// Lengths of several texts read in turn by one trace run: a recursive
// function's of two globals, the one read first and last grown by the loop
// between its calls; a loop body's local text and a global grown every few
// passes.
const char *TEXT_LENGTH_PROGRAMS[] = {
    "string $a = \"ab\"\nstring $b = \"\"\nint $n = 0\nfunc int f(int $k) {\n"
    "  if $k < 2 { return length($b) }\n"
    "  return (f($k - 1) + length($a) + f($k - 2) * 3 + length($b)) % 8191\n}\n"
    "int $i = 0\nwhile $i < 12 do $i++ {\n  $n = ($n + f(5) + length($b) * 7) % 8191\n"
    "  $b = $b + \"x\"\n  look\n}\nlook\n",
    "string $g = \"hello\"\nint $n = 0\nint $i = 0\nwhile $i < 20 do $i++ {\n"
    "  string $s = \"item\" + $i\n  $n = $n + length($s) * 3 + length($g)\n"
    "  if $i % 4 == 0 { $g = $g + \"z\" }\n}\nlook\n",
};

TEST_F(ScriptVmDiff, LengthsOfSeveralTextsInOneTraceAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(TEXT_LENGTH_PROGRAMS), std::end(TEXT_LENGTH_PROGRAMS)}, 1500, 20);
}

// The trace from the one loop test of the compiled program at path (the
// target of the jump back: pushconst int an earlier address, not a
// function's entry, pushconst int 0, goto), -1 without one; tests: how
// many loop tests the program has.
int LoopTestTrace(QScriptDecodedCode &code, const std::string &path, int &tests) {
  const std::string bytes = ReadFileBytes(path);
  code.Decode(reinterpret_cast<const uint8_t *>(bytes.data()), (int)bytes.size(), 13);
  int head = -1;
  tests = 0;
  for (int at = 0; at < code.Size(); at++) {
    int i = code.KnownAt(at);
    if (i < 0) continue;
    const QScriptInsn *in = code.Insns() + i;
    int to = in->single == QSF_PUSH_INT && in->a < at ? code.KnownAt(in->a) : -1;
    if (to >= 0 && code.Insns()[to].code != QSOP_LOCK_VARS && in[1].single == QSF_PUSH_INT &&
        in[1].a == 0 && in[2].code == QSOP_GOTO) {
      head = to;
      tests++;
    }
  }
  if (tests != 1) return -1;
  QScriptStack values;
  return code.CompileTrace(head, values);
}

// The trace from the one loop test of the compiled program at path: how
// many of its ways end a pass to run the next at once (-1 without a trace
// or with other than one loop test), and the instructions it runs.
struct LoopTraceShape {
  int passEnds = -1, count = 0;
};
LoopTraceShape LoopShape(const std::string &path) {
  QScriptDecodedCode code;
  int tests = 0;
  int t = LoopTestTrace(code, path, tests);
  EXPECT_EQ(tests, 1);
  LoopTraceShape shape;
  if (t < 0) return shape;
  shape.count = code.Trace(t).count;
  shape.passEnds = CountOps(code, t, QST_LOOP);
  return shape;
}

TEST_F(ScriptVmDiff, OnlyLoopsOfNumbersRunTheirPassesAtOnce) {
  // The trace from each program's one loop test (the target of the jump
  // back) runs its next pass at once exactly when the loop only computes
  // with numbers, whatever their count, their type, the locals of its body
  // or the calls it makes, and leaves nothing for anyone else to see.
  const struct {
    const char *text;
    bool atOnce;
  } cases[] = {
      {"int $s = 0\nint $i = 0\nfor $i < 9 do $i++ { $s = $s + $i % 7 }\n", true},
      {"int $a = 1\nint $b = 2\nint $c = 3\nint $d = 4\nint $e = 5\nint $i = 0\n"
       "for $i < 9 do $i++ { $a = $b + $c * $d - $e }\n",
       true},
      {"int $a = 1\nint $b = 2\nint $c = 3\nint $d = 4\nint $e = 5\nint $f = 6\nint $i = 0\n"
       "for $i < 9 do $i++ { $a = $b + $c * $d - $e + $f }\n",
       true},
      {"int $s = 0\nint $i = 0\nfor $i < 9 do $i++ { $s = $s + $i\n  look }\n", false},
      {"float $f = 1\nint $i = 0\nfor $i < 9 do $i++ { $f = $f + 1 }\n", true},
      {"int $i = 0\nfor $i < 9 do $i++ { int $k = $i }\n", true},
      {"func int f(int $a, int $b) { return $a * $b }\nint $s = 0\nint $i = 0\n"
       "for $i < 9 do $i++ { $s = $s + f($i, 3) }\n",
       true},
      {"string $t = \"\"\nint $i = 0\nfor $i < 9 do $i++ { $t = \"a\" + $i }\n", false},
      {"int $i = 0\nfor $i < 9 do $i++ { $i = double($i) }\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(vdiff::CompileSource(c.text, dir_.path()));
    EXPECT_EQ(LoopShape(path()).passEnds > 0, c.atOnce);
  }
}

// The compiled program at path decoded into code: the instruction after
// its last call's jump (pushconst int a function's entry, pushconst int 0,
// goto), and its last loop test's head and jump back; -1 for none.
struct CallAndLoopAt {
  int returns = -1, head = -1, back = -1;
};
CallAndLoopAt CallAndLoop(QScriptDecodedCode &code, const std::string &path) {
  const std::string bytes = ReadFileBytes(path);
  code.Decode(reinterpret_cast<const uint8_t *>(bytes.data()), (int)bytes.size(), 13);
  CallAndLoopAt found;
  for (int at = 0; at < code.Size(); at++) {
    int i = code.KnownAt(at);
    if (i < 0) continue;
    const QScriptInsn *in = code.Insns() + i;
    int to = in->single == QSF_PUSH_INT ? code.KnownAt(in->a) : -1;
    if (to < 0 || in[1].single != QSF_PUSH_INT || in[1].a != 0 || in[2].code != QSOP_GOTO) continue;
    if (code.Insns()[to].code == QSOP_LOCK_VARS)
      found.returns = i + 3;
    else if (in->a < at)
      found.head = to, found.back = i + 2;
  }
  return found;
}

TEST_F(ScriptVmDiff, TracesFromInsideALoopsBodyGoOnPastItsLocalsDeclaredAgain) {
  // A trace that starts where a call returns inside a loop's body removes
  // the body's local at the pass's end and declares it again in the next
  // pass: it goes on past that declaration to the call, a whole pass.
  ASSERT_TRUE(vdiff::CompileSource("func int f(int $x) { return $x * 3 }\nint $s = 0\nint $i = 0\n"
                                   "for $i < 9 do $i++ {\n  int $k = $i + 1\n"
                                   "  $s = ($s + $k * 2) % 1009\n  $s = ($s * 3 + $k) % 1009\n"
                                   "  int $t = f($k)\n  $s = $s + $t\n}\nlook\n",
                                   dir_.path()));
  QScriptDecodedCode code;
  const auto [returns, head, back] = CallAndLoop(code, path());
  ASSERT_GE(head, 0);
  ASSERT_GT(returns, head);
  ASSERT_GT(back, returns);
  QScriptStack values;
  values.PushNumber(QSCRIPT_TYPE_INT, 3); // f's result
  int t = code.CompileTrace(returns, values);
  ASSERT_GE(t, 0);
  EXPECT_GT(code.Trace(t).count, back - head);
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 800, 2), "");
}

TEST_F(ScriptVmDiff, TracesCutInsideALoopTheyWentIntoEndAtItsHead) {
  // The program's first trace goes into a loop whose passes call a function
  // of four parameters, or of parameters and locals, and runs out of room
  // for variables a few passes in, inside a call: built again, it ends at
  // the loop's head after the first pass, where the head's own trace runs
  // the passes at once. The runs agree whole and at step limits landing
  // anywhere, in the first pass, at the head and in the calls.
  const char *const programs[] = {
      "func int add4(int $a, int $b, int $c, int $d) {\n  return $a + $b + $c + $d\n}\n"
      "int $s = 0\nint $i = 0\nwhile $i < 300 do $i++ {\n"
      "  $s = $s + add4($i % 7, $i % 3, 1, $i % 5)\n}\nlook\n",
      "func int add3(int $a, int $b, int $c) {\n  int $t = $a + $b\n  return $t * $c\n}\n"
      "int $s = 0\nint $i = 0\nwhile $i < 300 do $i++ {\n"
      "  $s = ($s + add3($i % 7, $i, 3)) % 10007\n}\nlook\n",
      "func float mix(float $a, int $b, float $c, int $d, int $e) {\n  float $m = $a * $c\n"
      "  int $n = $b - $d + $e\n  return $m + $n\n}\n"
      "float $f = 0\nint $i = 0\nwhile $i < 200 do $i++ {\n  int $k = $i % 11\n"
      "  $f = $f * 0.5 + mix($k, $i, 0.25, 3, $k)\n}\nlook\n",
  };
  for (const char *text : programs) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vdiff::CompileSource(text, dir_.path()));
    QScriptDecodedCode code;
    const int head = CallAndLoop(code, path()).head;
    ASSERT_GE(head, 0);
    QScriptStack values;
    const int t = code.CompileTrace(0, values);
    ASSERT_GE(t, 0);
    const auto leaves = TraceOpsOf(code, t);
    EXPECT_TRUE(std::ranges::any_of(leaves, [&](const QScriptTraceOp &op) {
      return op.code == QST_LEAVE && !(op.right & 64) && op.k == head;
    }));
    ASSERT_EQ(code.Insns()[head].op, QSF_TRACE);
    EXPECT_GT(CountOps(code, code.Insns()[head].trace, QST_LOOP), 0);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 3000, 2, 12), "");
  }
}

TEST_F(ScriptVmDiff, TestsInsideAFunctionATraceCallsBuildBothWays) {
  // The trace from where a call returns inside a loop's body follows the
  // next pass's call of g, whose test returns early one way: both ways are
  // built there (not left to a trace of their own), and the runs agree.
  ASSERT_TRUE(vdiff::CompileSource(
      "func int g(int $x) {\n  if $x % 5 == 1 { return $x * 2 }\n  int $y = $x + 3\n"
      "  if $y % 4 == 0 { return $y - 1 }\n  return $y * 3 + $x\n}\n"
      "int $s = 0\nint $i = 0\nfor $i < 12 do $i++ {\n  int $t = g($i)\n"
      "  $s = ($s * 7 + $t) % 1009\n}\nlook\n",
      dir_.path()));
  QScriptDecodedCode code;
  const int returns = CallAndLoop(code, path()).returns;
  ASSERT_GE(returns, 0);
  QScriptStack values;
  values.PushNumber(QSCRIPT_TYPE_INT, 3); // g's result
  int t = code.CompileTrace(returns, values);
  ASSERT_GE(t, 0);
  EXPECT_GE(CountOps(code, t, QST_BRANCH), 2);
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 1000, 2, 10), "");
}

// The instruction after the first call's jump in the compiled program
// decoded into code (a call after its function's entry); -1 for none.
int FirstCallReturn(QScriptDecodedCode &code, const std::string &path) {
  CallAndLoop(code, path);
  for (int i = 0; i + 2 < (int)code.Size(); i++) {
    const QScriptInsn *in = code.Insns() + i;
    int to = in->single == QSF_PUSH_INT ? code.KnownAt(in->a) : -1;
    if (to >= 0 && code.Insns()[to].code == QSOP_LOCK_VARS && in[1].single == QSF_PUSH_INT &&
        in[1].a == 0 && in[2].code == QSOP_GOTO && in->at > code.Insns()[to].at)
      return i + 3;
  }
  return -1;
}

TEST_F(ScriptVmDiff, LocalsRemovedAfterATestOfACalledFunctionKeepWhereTheyWereFound) {
  // The trace from where h returns inside a loop's body calls g, whose
  // test forks (its other way, built last, stops at the look), then
  // removes the body's two locals, the older one 4 bytes further down, and
  // ends at h's return in the next pass. Each removal's check when the
  // trace starts keeps where the way that made it found the local: a
  // check of the older local as if it were the last of all fails at every
  // start.
  ASSERT_TRUE(
      vdiff::CompileSource("func int h(int $x) { return $x * 5 }\n"
                           "func int g(int $x) {\n  if $x % 4 == 1 { look }\n"
                           "  return $x * 3\n}\nint $s = 0\nint $i = 0\n"
                           "for $i < 12 do $i++ {\n  int $a = $i + 1\n  int $b = h($a)\n"
                           "  $s = ($s + $a) % 1009\n  $s = ($s * 7 + $b + g($i)) % 1009\n}\n"
                           "look\n",
                           dir_.path()));
  QScriptDecodedCode code;
  const int returns = FirstCallReturn(code, path());
  ASSERT_GE(returns, 0);
  QScriptStack values;
  values.PushNumber(QSCRIPT_TYPE_INT, 3); // g's result
  int t = code.CompileTrace(returns, values);
  ASSERT_GE(t, 0);
  std::vector<int> deltas;
  for (const QScriptTraceOp &op : TraceOpsOf(code, t))
    if (op.code == QST_FIND_LAST)
      deltas.push_back(code.TraceRefs()[code.Trace(t).firstRef + op.k].delta);
  std::sort(deltas.begin(), deltas.end());
  EXPECT_EQ(deltas, (std::vector<int>{-4, 0}));
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 1000, 2, 10), "");
}

TEST_F(ScriptVmDiff, LocalsFirstFoundAfterATestAreRemovedInEachWay) {
  // The trace from where h returns inside a loop's body calls g, whose
  // test forks, and only then finds the body's local $a, at its removal.
  // The way built later finds it there too, as it was when the trace
  // started (not as the first way left it, removed): both ways go on past
  // the removals, none leaves at one.
  ASSERT_TRUE(vdiff::CompileSource("func int h(int $x) { return $x * 5 }\n"
                                   "func int g(int $x) {\n  if $x % 4 == 1 { $x = $x + 2 }\n"
                                   "  return $x * 3\n}\nint $s = 0\nint $i = 0\n"
                                   "for $i < 12 do $i++ {\n  int $a = $i + 1\n  int $b = h($a)\n"
                                   "  $s = ($s * 7 + $b + g($i)) % 1009\n}\nlook\n",
                                   dir_.path()));
  QScriptDecodedCode code;
  const int returns = FirstCallReturn(code, path());
  ASSERT_GE(returns, 0);
  QScriptStack values;
  values.PushNumber(QSCRIPT_TYPE_INT, 3); // h's result
  int t = code.CompileTrace(returns, values);
  ASSERT_GE(t, 0);
  int leavesAtARemoval = 0;
  for (const QScriptTraceOp &op : TraceOpsOf(code, t))
    leavesAtARemoval +=
        op.code == QST_LEAVE && !(op.right & 64) && code.Insns()[op.k].code == QSOP_KILLVAR;
  EXPECT_GE(CountOps(code, t, QST_BRANCH), 1);
  EXPECT_EQ(leavesAtARemoval, 0);
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 1000, 2, 10), "");
}

TEST_F(ScriptVmDiff, AnInstructionATraceStoppedAtForWhatItDidBeforeStartsOneOfItsOwn) {
  // The trace from after the look inside a loop's body removes the body's
  // local $k at the pass's end, and stops in the next pass at the read of an
  // element at a computed index (a look-up it can't make after a removal of
  // its own). That read then heads a trace of its own, which makes it; the
  // runs agree, whole and stopped, as the index reaches past the array to
  // $s, $i and $k (before $k is declared again: no $k then).
  ASSERT_TRUE(vdiff::CompileSource("int $a[4]\nint $s = 0\nint $i = 0\n"
                                   "for $i < 30 do $i++ {\n  $s = ($s * 3 + $a[$i % 7]) % 1009\n"
                                   "  int $k = $i % 5 + 40\n  look\n"
                                   "  $a[$i % 4] = ($s + $k) % 101\n}\nlook\n",
                                   dir_.path()));
  QScriptDecodedCode code;
  CallAndLoop(code, path());
  int head = -1, read = -1;
  for (int at = 0; at < code.Size(); at++)
    if (int i = code.KnownAt(at); i >= 0) {
      if (code.Insns()[i].code == QSOP_EXTFUNC && head < 0) head = i + 1;
      if (code.Insns()[i].code == QSOP_PUSHVAR_OFFSET && read < 0) read = i;
    }
  ASSERT_GE(head, 0);
  ASSERT_GE(read, 0);
  ASSERT_NE(code.Insns()[read].op, QSF_TRACE_NEW);
  QScriptStack values;
  ASSERT_GE(code.CompileTrace(head, values), 0);
  ASSERT_EQ(code.Insns()[read].op, QSF_TRACE_NEW);
  values.PushNumber(QSCRIPT_TYPE_INT, 3); // the index
  int t = code.CompileTrace(read, values);
  ASSERT_GE(t, 0);
  EXPECT_GE(CountOps(code, t, QST_LOAD_AT), 1);
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 1500, 2, 15), "");
}

TEST_F(ScriptVmDiff, LongLoopBodiesRunAsOneTraceAndAgreeAtEveryStepLimit) {
  // Loop bodies of hundreds of instructions and more temporaries than a
  // trace has registers: array elements read and written at computed
  // indices (past the array's end too, naming the variables after it),
  // calls followed into, ifs whose other way leaves hundreds of steps into
  // the pass, floats. Each pass runs as one trace, and the runs stopped
  // anywhere, inside those late exits too, agree.
  auto body = [](int statements, int modulus) {
    std::string text = "int $a[8]\nint $s = 1\nint $t = 0\nfloat $g = 0.5\n"
                       "func int f(int $x) { return ($x * 3 + 1) % 97 }\n"
                       "int $i = 0\nfor $i < 3 do $i++ {\n";
    for (int k = 1; k <= statements; k++) {
      const std::string n = std::to_string(k), m = std::to_string(modulus);
      // (Calls of f in the first three statements only: the trace stays long.)
      const std::string call = k <= 3 ? "f($i + " + n + ")" : "($i + " + n + ")";
      text += "  $s = ($s * 31 + $a[($i + " + n + ") % " + m + "] + " + call + " * " + n +
              ") % 100003\n";
      if (k % 3 == 0) text += "  $a[($s + " + n + ") % 8] = ($s + $t * " + n + ") % 1009\n";
      if (k % 5 == 0) text += "  if $s % 3 == 0 { $t = $t + " + n + " }\n";
      if (k % 7 == 0) text += "  $g = $g * 0.5 + $s\n";
    }
    return text + "}\nlook\n";
  };
  for (const std::string &text : {body(24, 8), body(30, 9)}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vdiff::CompileSource(text.c_str(), dir_.path()));
    LoopTraceShape shape = LoopShape(path());
    EXPECT_GT(shape.passEnds, 0);
    EXPECT_GT(shape.count, 255);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 6000, 1, 5), "");
  }
}

TEST_F(ScriptVmDiff, BodiesCallingAFunctionManyTimesRunAsOneTraceAndAgree) {
  // A function called six and twelve times in one pass (its instructions
  // as often in the loop's trace), reading an array at computed indices:
  // each pass runs as one trace, and the runs stopped anywhere agree.
  auto body = [](int calls) {
    std::string text = "int $a[8]\nint $s = 1\n"
                       "func int f(int $x) { return ($x * 3 + $a[$x % 8]) % 97 }\n"
                       "int $i = 0\nfor $i < 6 do $i++ {\n";
    for (int k = 1; k <= calls; k++) {
      const std::string n = std::to_string(k);
      text += "  $s = ($s * 7 + f($s + " + n + ")) % 1009\n";
      if (k % 4 == 0) text += "  $a[($s + " + n + ") % 8] = $s % 13\n";
    }
    return text + "}\nlook\n";
  };
  for (const std::string &text : {body(6), body(12)}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vdiff::CompileSource(text.c_str(), dir_.path()));
    EXPECT_GT(LoopShape(path()).passEnds, 0);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 3000, 1, 3), "");
  }
}

TEST_F(ScriptVmDiff, EachWayOfAnIfInALoopRunsItsPassesAtOnce) {
  // Ifs in a loop body, each way running its next pass without leaving the
  // trace: ways of the same length and of different ones (a run with a
  // step limit then starts each pass again), nested ifs, a local declared
  // in one way, a call in one, an array element past the end (the
  // variable after it, held in a register: the way leaves there) and a
  // float in another.
  const struct {
    const char *text;
    int ways;
  } cases[] = {
      {"int $s = 0\nint $i = 0\nwhile $i < 40 do $i++ {\n  if $i % 3 == 0 { $s = $s + 1 }\n"
       "  else { $s = $s + 2 }\n}\nlook\n",
       2},
      {"int $s = 0\nint $i = 0\nwhile $i < 40 do $i++ {\n  if $i % 3 == 0 { $s = $s + 1 }\n"
       "  else { $s = $s * 3 % 1001 + 2\n    $s = $s - 1 }\n}\nlook\n",
       2},
      {"int $a[4]\nint $s = 0\nint $i = 0\nwhile $i < 30 do $i++ {\n  if $i % 2 == 0 {\n"
       "    if $i % 3 == 0 { $a[$i % 5] = $i } else { $s = $s + $a[$i % 4] }\n"
       "  } else { int $k = $i * 2\n    $s = $s + $k }\n}\nlook\n",
       3},
      {"func int f(int $x) {\n  if $x > 10 { return $x - 10 }\n  return $x\n}\n"
       "float $g = 1.5\nint $s = 0\nint $i = 0\nwhile $i < 25 do $i++ {\n"
       "  if $i % 4 != 1 { $s = $s + f($i) } else { $g = $g * 0.5 + $i }\n}\nlook\n",
       2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(vdiff::CompileSource(c.text, dir_.path()));
    EXPECT_EQ(LoopShape(path()).passEnds, c.ways);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 3000, 2, 60), "");
  }
}

TEST_F(ScriptVmDiff, RandomProgramsAgree) {
  std::mt19937 random(37);
  for (int n = 0; n < 1500; n++) {
    std::vector<uint8_t> bytes(16 + random() % 200);
    for (uint8_t &b : bytes) b = (uint8_t)random();
    std::string code = vdiff::ProgramMaker(bytes.data(), bytes.size()).Make();
    WriteFileBytes(path(), code);
    int64_t limit = 1 + random() % 400;
    std::string diff = vdiff::CompareRuns(path(), limit, 3);
    ASSERT_EQ(diff, "") << "program " << n;
  }
}

TEST_F(ScriptVmDiff, RandomWellTypedProgramsAgreeAtStepLimits) {
  // The benchmark's programs, two passes each: calls of any shape, locals,
  // loops, ifs, arrays, texts and floats as a compiler writes them, whole
  // and stopped at limits strewn over the run.
  std::mt19937 random(11);
  for (uint32_t seed = 1; seed <= 100; seed++) {
    vdiff::RandomProgram p = vdiff::RandomSource::Make(seed, 2, "look");
    SCOPED_TRACE(p.source);
    ASSERT_TRUE(vdiff::CompileSource(p.source, dir_.path()));
    ASSERT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
    bool reached = true;
    for (int64_t limit = 1 + random() % 8; reached; limit += 1 + random() % (limit + 8)) {
      std::string difference = vdiff::CompareRuns(path(), limit, 1, &reached);
      ASSERT_EQ(difference, "") << "limit " << limit;
    }
  }
}

TEST_F(ScriptVmDiff, RandomWellTypedProgramsOfManyPassesAgree) {
  // Enough passes that the traces which start inside a loop's body (after
  // a call, an if or an exit) come back to its head and hand over to the
  // loop's own trace, and that a loop's trace runs each way of its ifs;
  // then seeds whose loops write a carried variable in an else, and leave
  // by a way built after it in a later pass.
  std::vector<uint32_t> seeds;
  for (uint32_t seed = 201; seed <= 300; seed++) seeds.push_back(seed);
  seeds.insert(seeds.end(), {1554, 1843, 2115});
  for (uint32_t seed : seeds) {
    vdiff::RandomProgram p = vdiff::RandomSource::Make(seed, 12, "look");
    SCOPED_TRACE(p.source);
    ASSERT_TRUE(vdiff::CompileSource(p.source, dir_.path()));
    ASSERT_EQ(vdiff::CompareRuns(path(), 0, 1), "");
  }
}

TEST_F(ScriptVmDiff, FusedSequencesSplitByAFullStack) {
  // The stack is filled to a few bytes below its limit, then a jump, a
  // call's operand sequence and a return each need room for the values
  // they push on the way.
  for (int spare = 0; spare <= 12; spare += 4) {
    RcxAssembler code;
    code.AddVar(QSCRIPT_TYPE_INT, 0).PushInt(9).Assign(QSCRIPT_TYPE_INT, 0).Pop();
    for (int i = 0; i < (64000 - spare) / 4 - 2; i++) code.PushInt(i);
    int ret = code.Here();
    code.PushInt(0); // patched: the return address
    code.PushInt(5).PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_ADD);
    code.PushInt(1).Op(QSOP_COPY_AT).PushInt(2).Op(QSOP_POP_AT).PushInt(0).Op(QSOP_GOTO);
    int back = code.Here();
    code.Patch(ret + 8, back);
    code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
    code.Save(path());
    SCOPED_TRACE(spare);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  }
}

TEST_F(ScriptVmDiff, LoopStepsSplitByAFullStackOrTheLimit) {
  // A loop of three passes whose step ($0 = $0 + 1) and jump back land on
  // its test: an int test of the stepped variable, of a variable the body
  // steps, a float test, a test of a variable that is not there, a look
  // before the test, a test against a second int variable (the limit $2),
  // against a float variable, or against one that is not there, or with a
  // body that only computes with ints (the whole loop run at once); with the
  // stack a few bytes short of what the step, the jump, the test and the
  // body push on the way, and with limits that stop the run at every step of
  // the passes.
  const int I = QSCRIPT_TYPE_INT, F = QSCRIPT_TYPE_FLOAT;
  auto loop = [](int form, int fill) {
    RcxAssembler code;
    code.AddVar(I, 0).PushInt(0).Assign(I, 0).Pop();
    code.AddVar(I, 2).PushInt(form >= 5 ? 3 : 0).Assign(I, 2).Pop();
    code.AddVar(F, 3).PushFloat(2.5f).Assign(F, 3).Pop();
    for (int i = 0; i < fill; i++) code.PushInt(i);
    int head = code.Here();
    if (form == 4) code.ExtFunc(vdiff::DIFF_FN_LOOK);
    int test = code.Here();
    code.PushInt(0); // patched: the loop's end
    if (form == 2)
      code.PushFloat(2.5f);
    else if (form >= 5)
      code.PushVar(form == 6 ? F : I, form == 5 ? 2 : form == 6 ? 3 : 4);
    else
      code.PushInt(3);
    code.PushVar(I, form == 1 ? 2 : form == 3 ? 4 : 0).Op(QSOP_LESS).Op(QSOP_GOTO);
    if (form == 8) // $2 = ($2 + 5) % 3, two values deep
      code.PushInt(5).PushVar(I, 2).Op(QSOP_ADD).PushInt(3).Op(QSOP_MODULO).Assign(I, 2).Pop();
    else
      code.ExtFunc(vdiff::DIFF_FN_LOOK);
    if (form == 1)
      code.PushInt(1).PushVar(I, 2).Op(QSOP_ADD).Assign(I, 2).Pop().ExtFunc(vdiff::DIFF_FN_LOOK);
    code.PushInt(1).PushVar(I, 0).Op(QSOP_ADD).Assign(I, 0).Pop();
    code.JumpUnless(head, 0);
    code.Patch(test + 8, code.Here());
    code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
    return code;
  };
  for (int form = 0; form < 9; form++) {
    SCOPED_TRACE(form);
    loop(form, 0).Save(path());
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 80, 3), "");
    // (Without a limit form 7, missing its variable, runs thousands of
    // passes, each looking at the whole stack: limits only.)
    for (int spare = 0; spare <= (form == 8 ? 48 : 16) && form != 7; spare += 4) {
      SCOPED_TRACE(spare);
      loop(form, (64000 - spare) / 4).Save(path());
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
    }
  }
}

TEST_F(ScriptVmDiff, CallsSplitByAFullStack) {
  // A call with one argument, the function's entry with the test of its
  // parameter, and its exit, with the stack a few bytes short of what each
  // pushes on the way; with looks at both ends of each jump, and without
  // (then the call hands its argument straight to the entry); the argument
  // an operator's result or a variable.
  for (bool plain : {false, true}) {
    for (bool look : {true, false}) {
      for (int spare = 0; spare <= 24; spare += 4) {
        RcxAssembler code;
        code.AddVar(QSCRIPT_TYPE_INT, 0).PushInt(9).Assign(QSCRIPT_TYPE_INT, 0).Pop();
        for (int i = 0; i < (64000 - spare) / 4; i++) code.PushInt(i);
        int function = Call(code, 5, plain);
        code.End();
        code.Patch(function, code.Here());
        if (look) code.ExtFunc(vdiff::DIFF_FN_LOOK);
        Entry(code);
        int test = code.Here();
        code.PushInt(0).PushInt(2).PushVar(QSCRIPT_TYPE_INT, 1).Op(QSOP_LESS).Op(QSOP_GOTO);
        code.Patch(test + 8, code.Here());
        code.PushVar(QSCRIPT_TYPE_INT, 1).KillVar(QSCRIPT_TYPE_INT, 1);
        ExitJump(code, look);
        code.Save(path());
        SCOPED_TRACE(spare);
        SCOPED_TRACE(look);
        SCOPED_TRACE(plain);
        EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
        // Limits that stop the run inside the call, the entry, its test and the exit.
        for (int inside : {1, 3, 7, 9, 13, 17, 19, 22})
          EXPECT_EQ(vdiff::CompareRuns(path(), 4 + (64000 - spare) / 4 + inside, 2), "");
      }
    }
  }
}

TEST_F(ScriptVmDiff, TextsSplitByAFullStackOrTooLong) {
  // A text joined to an int, a text's length, a text joined to a text, a
  // text constant assigned and an int joined to a text, each with the stack a few bytes short of what it pushes on the way, or
  // with a copy of the top value after it, which only the type it leaves
  // current refuses; then a joined text one character short of too long,
  // and one too long.
  const int S = QSCRIPT_TYPE_STRING, I = QSCRIPT_TYPE_INT;
  for (int sequence = 0; sequence < 5; sequence++) {
    for (int spare : {28, 32, 36, 60, 64, -72}) {
      RcxAssembler code;
      code.AddVar(I, 0).PushInt(9).Assign(I, 0).Pop().AddVar(S, 1);
      code.PushString("t").Assign(S, 1).Pop();
      for (int i = 0; i < (64000 - std::abs(spare)) / 4; i++) code.PushInt(i);
      if (sequence == 0) code.PushVar(I, 0).PushString("ab").Op(QSOP_ADD).Assign(S, 1).Pop();
      if (sequence == 1) code.PushVar(S, 1).ExtFunc(QSCRIPT_FN_LENGTH);
      if (sequence == 2) code.PushString("q").PushVar(S, 1).Op(QSOP_ADD).Assign(S, 1).Pop();
      if (sequence == 3) code.PushString("q").Assign(S, 1).Pop();
      if (sequence == 4) code.PushString("ab").PushVar(I, 0).Op(QSOP_ADD).Assign(S, 1).Pop();
      if (spare < 0) code.Op(QSOP_COPY_TOP);
      code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
      code.Save(path());
      SCOPED_TRACE(sequence);
      SCOPED_TRACE(spare);
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
      for (int inside : {1, 3})
        EXPECT_EQ(vdiff::CompareRuns(path(), 8 + (64000 - std::abs(spare)) / 4 + inside, 1), "");
    }
  }
  const std::pair<int, int32_t> tooLong[] = {
      {65531, 9999}, {65531, 12345}, {65524, INT32_MIN}, {65525, INT32_MIN}};
  // (Either way round: the int's digits first when it is on top.)
  for (bool intOnTop : {false, true})
    for (auto [length, n] : tooLong) {
      RcxAssembler code;
      code.AddVar(I, 0).PushInt(n).Assign(I, 0).Pop().AddVar(S, 1);
      if (intOnTop)
        code.PushString(std::string(length, 'a')).PushVar(I, 0);
      else
        code.PushVar(I, 0).PushString(std::string(length, 'a'));
      code.Op(QSOP_ADD).Assign(S, 1).Pop();
      code.PushVar(S, 1).ExtFunc(QSCRIPT_FN_LENGTH).ExtFunc(vdiff::DIFF_FN_LOOK).End();
      code.Save(path());
      SCOPED_TRACE(n);
      SCOPED_TRACE(intOnTop);
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
    }
}

TEST_F(ScriptVmDiff, JoinsOfSeveralTextsAgreeAtEveryStepLimitOrAFullStack) {
  // Lines joining three to nine texts, ints and text variables (the one
  // assigned among them), run whole and stopped inside each; a text that
  // grows until a join is too long ends the run.
  const char *lines =
      "string $t = \"<\"\nstring $s = \"\"\nint $n = 0\nint $i = 0\n"
      "while $i < 40 do $i++ {\n  $s = \"item\" + $i + \"x\"\n  $n = $n + length($s)\n"
      "  $s = $t + $i + \"/\" + $n + $s\n  look\n  $t = \"[\" + $t + $i + $s + \"]\"\n"
      "  $s = \"a\" + $i + \"b\" + $n + \"c\" + $i + \"d\" + $n + \"e\"\n"
      "  $n = $n + length($s) + length($t)\n  look\n}\n";
  ASSERT_TRUE(vdiff::CompileSource(lines, dir_.path()));
  QScriptDecodedCode code;
  const std::string bytes = ReadFileBytes(path());
  code.Decode(reinterpret_cast<const uint8_t *>(bytes.data()), (int)bytes.size(), 13);
  std::vector<int> joins;
  for (int at = 0; at < code.Size(); at++)
    if (int i = code.KnownAt(at); i >= 0 && code.Insns()[i].plain == QSF_STRING_ADD_STORE)
      joins.push_back(code.Insns()[i].count);
  EXPECT_EQ(joins, (std::vector<int>{7, 11, 11}));
  ExpectSourcesAgree({lines}, 2000, 40);
  // The join of a constant, an int, a text variable and a constant (each
  // pushed and added in turn, two texts on the stack at most) with the
  // stack a few bytes short of that, or right at it; one of a variable that
  // is not there; joins as long as a text may be, and one more.
  const int S = QSCRIPT_TYPE_STRING, I = QSCRIPT_TYPE_INT;
  const int pushed = 2 * QScriptSlot<qstring>::SIZE;
  for (int spare = pushed - 8; spare <= pushed + 8; spare += 4)
    for (int missing : {0, 1}) {
      RcxAssembler code;
      code.AddVar(I, 0).PushInt(-42).Assign(I, 0).Pop().AddVar(S, 1);
      code.PushString("t").Assign(S, 1).Pop();
      for (int i = 0; i < (64000 - spare) / 4; i++) code.PushInt(i);
      code.PushString("z").PushVar(I, missing ? 5 : 0).Op(QSOP_ADD).PushVar(S, 1).Op(QSOP_ADD);
      code.PushString("q").Op(QSOP_ADD).Assign(S, 1).Pop();
      code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
      code.Save(path());
      SCOPED_TRACE(spare);
      SCOPED_TRACE(missing);
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
      for (int inside : {1, 4, 7})
        EXPECT_EQ(vdiff::CompareRuns(path(), 8 + (64000 - spare) / 4 + inside, 1), "");
    }
  for (int length : {(int)QSCRIPT_MAX_TEXT, QSCRIPT_MAX_TEXT + 1}) {
    RcxAssembler code;
    code.AddVar(I, 0).PushInt(-1234567).Assign(I, 0).Pop().AddVar(S, 1);
    code.PushString("e").PushVar(I, 0).Op(QSOP_ADD);
    code.PushString(std::string(length - 10, 'a')).Op(QSOP_ADD).PushString("b").Op(QSOP_ADD);
    code.Assign(S, 1).Pop();
    code.PushVar(S, 1).ExtFunc(QSCRIPT_FN_LENGTH).ExtFunc(vdiff::DIFF_FN_LOOK).End();
    code.Save(path());
    SCOPED_TRACE(length);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  }
}

TEST_F(ScriptVmDiff, TextsOnTopJoinedToWhatIsUnderThem) {
  // A text on top added to a text, an int or a float under it, each text a
  // variable never assigned (no buffer: -1 as an int), an empty constant or
  // a plain one: the result on the stack, as the scratch value, assigned
  // and converted to an int, then joined again into boxes used before.
  const int S = QSCRIPT_TYPE_STRING, I = QSCRIPT_TYPE_INT;
  enum Operand { NEVER_SET, EMPTY, PLAIN, INT, FLOAT };
  auto push = [&](RcxAssembler &code, Operand o, int id, const char *plain) {
    if (o == NEVER_SET) code.PushVar(S, id);
    if (o == EMPTY) code.PushString("");
    if (o == PLAIN) code.PushString(plain);
    if (o == INT) code.PushInt(-907);
    if (o == FLOAT) code.PushFloat(2.5f);
  };
  for (Operand under : {NEVER_SET, EMPTY, PLAIN, INT, FLOAT})
    for (Operand top : {NEVER_SET, EMPTY, PLAIN}) {
      RcxAssembler code;
      code.AddVar(S, 1).AddVar(S, 2).AddVar(S, 3).AddVar(I, 4);
      for (int pass = 0; pass < 2; pass++) {
        push(code, under, 1, "12");
        push(code, top, 2, "ab");
        code.Op(QSOP_ADD).ExtFunc(vdiff::DIFF_FN_LOOK).Op(QSOP_CONVERT, I);
        code.Assign(I, 4).Pop().ExtFunc(vdiff::DIFF_FN_LOOK);
        push(code, under, 1, "3");
        push(code, top, 2, "cd");
        code.Op(QSOP_ADD).Assign(S, 3).Pop().PushVar(S, 3).Op(QSOP_CONVERT, I);
        code.Assign(I, 4).Pop().ExtFunc(vdiff::DIFF_FN_LOOK);
      }
      code.End();
      code.Save(path());
      SCOPED_TRACE(under);
      SCOPED_TRACE(top);
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
      for (int limit = 1; limit < 34; limit += 3)
        EXPECT_EQ(vdiff::CompareRuns(path(), limit, 1), "");
    }
}

TEST_F(ScriptVmDiff, NumbersOnTopOfATextAdded) {
  // An int on top of a text is its digits and then the text, however many
  // a line holds and whatever the int (the int's and the text's scratch
  // values and the current type as the int's add leaves them); a float on
  // top of a text, and an int on top of a text with any other operator,
  // stop the run. Each at every step limit.
  const int S = QSCRIPT_TYPE_STRING, I = QSCRIPT_TYPE_INT, F = QSCRIPT_TYPE_FLOAT;
  const struct {
    int32_t n;
    int op;
    bool isFloat;
  } cases[] = {{7, QSOP_ADD, false},  {-120, QSOP_ADD, false}, {INT32_MIN, QSOP_ADD, false},
               {0, QSOP_ADD, false},  {5, QSOP_ADD, true},     {5, QSOP_SUBTRACT, false},
               {5, QSOP_EQUAL, false}};
  for (const auto &c : cases) {
    RcxAssembler code;
    code.AddVar(I, 0).PushInt(c.n).Assign(I, 0).Pop().AddVar(S, 1).AddVar(F, 2);
    code.PushFloat(2.5f).Assign(F, 2).Pop().PushString("x").Assign(S, 1).Pop();
    // "item" + $i + "x" + $i, as the compiler writes it: the right side first.
    code.PushVar(S, 1).PushVar(c.isFloat ? F : I, c.isFloat ? 2 : 0).Op(c.op);
    code.PushVar(I, 0).Op(QSOP_ADD).PushString("item").Op(QSOP_ADD).Assign(S, 1).Pop();
    code.PushInt(3).PushVar(S, 1).Op(QSOP_COPY_TOP).ExtFunc(vdiff::DIFF_FN_LOOK).End();
    code.Save(path());
    SCOPED_TRACE(c.n);
    SCOPED_TRACE(c.op);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
    for (int limit = 1; limit < 24; limit++) EXPECT_EQ(vdiff::CompareRuns(path(), limit, 1), "");
  }
}

TEST_F(ScriptVmDiff, ExitsOfThreeParametersAgreeAtEveryStepOrAFullStack) {
  // A function of three int parameters (1, 2, 3), called twice, whose exit
  // removes the last two together and then the first on its way to the
  // return: with the result pushed before (0), the first parameter pushed
  // as the result between (1), another local before the parameters (2),
  // the first one a float (3), or the removal of a variable that is not
  // there (4). Whole and stopped at every step, and with the stack a few
  // bytes short of what the exit pushes.
  const int I = QSCRIPT_TYPE_INT, F = QSCRIPT_TYPE_FLOAT, L = QSCRIPT_SECTION_LOCAL;
  auto program = [&](int form, int fill) {
    RcxAssembler code;
    code.AddVar(I, 0).PushInt(9).Assign(I, 0).Pop();
    std::vector<int> calls;
    for (int k = 0; k < 2; k++) {
      int call = code.Here();
      code.PushInt(0); // patched: the return address
      code.PushInt(k).PushVar(I, 0).PushInt(3);
      int jump = code.Here();
      code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
      code.Patch(call + 8, code.Here());
      code.ExtFunc(vdiff::DIFF_FN_LOOK);
      calls.push_back(jump + 8);
    }
    code.End();
    for (int at : calls) code.Patch(at, code.Here());
    code.Op(QSOP_LOCK_VARS);
    if (form == 2) code.AddVar(I, 5, L).PushInt(4).Assign(I, 5).Pop();
    int first = form == 3 ? F : I;
    code.AddVar(first, 1, L).Assign(first, 1).Pop();
    code.AddVar(I, 2, L).Assign(I, 2).Pop().AddVar(I, 3, L).Assign(I, 3).Pop();
    // (Floats: with them under its result the return's address is none.)
    for (int i = 0; i < fill; i++) code.PushFloat(0.5f);
    if (form != 1) code.PushVar(I, 2).PushVar(I, 3).Op(QSOP_SUBTRACT);
    code.KillVar(I, 3).KillVar(I, 2);
    if (form == 1) code.PushVar(I, 1);
    code.KillVar(I, form == 4 ? 7 : 1);
    ExitJump(code, false);
    return code;
  };
  for (int form = 0; form < 5; form++) {
    SCOPED_TRACE(form);
    program(form, 0).Save(path());
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 120, 2), "");
    // The stack filled inside the function: from 4 bytes short of what
    // the exit pushes to 8 bytes to spare.
    for (int fill = 15993; fill <= 15998; fill++) {
      SCOPED_TRACE(fill);
      program(form, fill).Save(path());
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
    }
  }
}

TEST_F(ScriptVmDiff, ParametersHideTheGlobalsALookUpFoundBefore) {
  // The body of a function of two or three parameters is first run outside
  // it, where each of its variables is a global, then through the entry,
  // where the parameter of that id hides the global: one parameter at a
  // time (the others of ids no global has), and all of them.
  const int I = QSCRIPT_TYPE_INT, G = QSCRIPT_SECTION_GLOBAL, L = QSCRIPT_SECTION_LOCAL;
  for (int count : {2, 3}) {
    for (int hidden = 0; hidden <= count; hidden++) {
      const int ids[] = {hidden == 0 || hidden == count ? 1 : 11,
                         hidden == 1 || hidden == count ? 2 : 12,
                         hidden == 2 || hidden == count ? 3 : 13};
      RcxAssembler code;
      for (int g = 1; g <= 3; g++) code.AddVar(I, g, G).PushInt(70 + g).Assign(I, g).Pop();
      code.AddVar(I, 0, G).PushInt(0).Assign(I, 0).Pop();
      int into = code.Here();
      code.JumpUnless(0, 0); // patched: into the body
      int back = code.Here();
      code.PushInt(1).Assign(I, 0).Pop();
      int call = code.Here();
      code.PushInt(0); // patched: the return address
      for (int p = 0; p < count; p++) code.PushInt(5 + p);
      int jump = code.Here();
      code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
      code.Patch(call + 8, code.Here());
      code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
      code.Patch(jump + 8, code.Here());
      code.Op(QSOP_LOCK_VARS);
      for (int p = 0; p < count; p++) code.AddVar(I, ids[p], L).Assign(I, ids[p]).Pop();
      code.Patch(into + 8, code.Here());
      for (int g = 1; g <= 3; g++) code.PushVar(I, g).ExtFunc(vdiff::DIFF_FN_LOOK).Pop();
      code.PushInt(back).PushVar(I, 0).Op(QSOP_GOTO);
      for (int p = count - 1; p >= 0; p--) code.KillVar(I, ids[p]);
      ExitJump(code, false);
      code.Save(path());
      SCOPED_TRACE(count);
      SCOPED_TRACE(hidden);
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
      ASSERT_EQ(DifferenceAtAStepLimit(path(), 100, 2), "");
    }
  }
}

TEST_F(ScriptVmDiff, CallsOfSeveralArgumentsAgreeAtEveryStepOrAFullStack) {
  // Calls whose two or three int arguments are each a constant, a variable
  // or a variable with an operator and a constant, into functions that take
  // two or three parameters (one of them a float), one more or one fewer,
  // with an argument that is a float variable, from below a global added
  // between the calls, and last with an argument that is missing. Each
  // body first reads its parameters (the entry finds them for those reads),
  // then reads them again after a local came and went. Whole and stopped
  // at every step, and with the stack a few bytes short of what a call
  // pushes on the way.
  const int I = QSCRIPT_TYPE_INT, F = QSCRIPT_TYPE_FLOAT, G = QSCRIPT_SECTION_GLOBAL,
            L = QSCRIPT_SECTION_LOCAL;
  enum { K, V, VOP, FV, MISSING };
  struct Form {
    int function; // 0: two int parameters, 1: three, 2: three, the second a float
    std::vector<int> args;
  };
  const std::vector<Form> forms = {
      {1, {K, V, VOP}}, {0, {VOP, K}},        {2, {V, VOP, K}}, {1, {VOP, VOP, VOP}},
      {0, {V, V}},      {1, {K, K}},          {0, {K, V, K}},   {1, {FV, V, K}},
      {2, {K, K, K}},   {1, {V, K, MISSING}},
  };
  auto program = [&](int fill) {
    RcxAssembler code;
    code.AddVar(I, 0, G).PushInt(9).Assign(I, 0).Pop();
    code.AddVar(F, 4, G).PushFloat(2.5f).Assign(F, 4).Pop();
    for (int i = 0; i < fill; i++) code.PushInt(i);
    std::vector<std::pair<int, int>> jumps; // patched: the function's address
    for (size_t f = 0; f < forms.size(); f++) {
      if (f == 4) code.AddVar(I, 5, G).PushInt(-3).Assign(I, 5).Pop();
      int call = code.Here();
      code.PushInt(0); // patched: the return address
      for (int a : forms[f].args) {
        if (a == K) code.PushInt(7 + (int)f);
        if (a == V) code.PushVar(I, 0);
        if (a == VOP) code.PushInt(4).PushVar(I, 0).Op(QSOP_MODULO);
        if (a == FV) code.PushVar(I, 4);
        if (a == MISSING) code.PushVar(I, 8);
      }
      jumps.push_back({code.Here() + 8, forms[f].function});
      code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
      code.Patch(call + 8, code.Here());
      code.ExtFunc(vdiff::DIFF_FN_LOOK).Pop();
    }
    code.End();
    for (int function = 0; function < 3; function++) {
      for (auto [at, to] : jumps)
        if (to == function) code.Patch(at, code.Here());
      int n = function == 0 ? 2 : 3;
      code.Op(QSOP_LOCK_VARS);
      for (int p = 1; p <= n; p++) {
        int type = function == 2 && p == 2 ? F : I;
        code.AddVar(type, p, L).Assign(type, p).Pop();
      }
      code.PushVar(I, 1).PushVar(I, n).Op(QSOP_SUBTRACT);
      if (function == 2) code.PushVar(F, 2).Op(QSOP_ADD);
      code.PushInt(3).PushVar(I, n).Op(QSOP_MULTIPLY).Op(QSOP_ADD);
      code.AddVar(I, 6, L).KillVar(I, 6).PushVar(I, 1).Op(QSOP_ADD);
      for (int p = n; p >= 1; p--) code.KillVar(function == 2 && p == 2 ? F : I, p);
      ExitJump(code, function == 1);
    }
    return code;
  };
  program(0).Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 400, 2), "");
  // From 8 bytes short of what a call of three pushes to 4 to spare.
  for (int fill = 15993; fill <= 15996; fill++) {
    SCOPED_TRACE(fill);
    program(fill).Save(path());
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  }
}

TEST_F(ScriptVmDiff, CallsOfFunctionsThatOnlyCombineTheirParameters) {
  // Functions of one to three int parameters whose body combines them and
  // a constant with one to five operators (every kind, a division by zero
  // among them), the constant first, after the first value or with its
  // operator on a parameter, or declares up to three int locals first, and
  // whose exit goes to the unlock and return, each called several times:
  // done inside the call once the exit's jump is known. Beside them the
  // forms that are not: a float parameter, four locals, an exit whose jump
  // goes to a look first. The parameters' ids also those of globals or
  // not, the calls inside a scope with a local of such an id or not, the
  // globals read after each call; whole and stopped at every step, and
  // with the variables a few bytes short of the parameters.
  const int I = QSCRIPT_TYPE_INT, F = QSCRIPT_TYPE_FLOAT, G = QSCRIPT_SECTION_GLOBAL,
            L = QSCRIPT_SECTION_LOCAL;
  struct Function {
    std::vector<int> types; // of the parameters 1, 2, 3
    std::vector<int> reads; // the parameters read (0: the constant), the first pushed alone
    std::vector<int> ops;   // the operator after each further read
    bool look;              // a look between the exit's jump and the unlock
    int constant = 0;
    int locals = 0; // ints 4, 5, .. declared first (each its number times the first parameter)
  };
  const std::vector<Function> functions = {
      {{I, I}, {1, 2}, {QSOP_SUBTRACT}, false},
      {{I, I, I}, {3, 1, 2, 3, 1}, {QSOP_ADD, QSOP_MULTIPLY, QSOP_MODULO, QSOP_SUBTRACT}, false},
      {{I, I, I}, {2}, {}, false},
      {{I, I}, {2, 1, 2}, {QSOP_DIVIDE, QSOP_LESS}, false},
      {{I, I, I}, {1, 2, 3, 1}, {QSOP_EQUAL, QSOP_GREATER_EQUAL, QSOP_NOT_EQUAL}, false},
      {{I, I, I}, {1, 2, 3, 1, 2, 3}, {QSOP_ADD, QSOP_ADD, QSOP_ADD, QSOP_ADD, QSOP_ADD}, false},
      {{I, F, I}, {1, 3}, {QSOP_ADD}, false},
      {{I, I}, {1, 2}, {QSOP_ADD}, true},
      {{I}, {0, 1}, {QSOP_MODULO}, false, 7},
      {{I}, {1, 1}, {QSOP_MULTIPLY}, false},
      {{I}, {0, 1, 1}, {QSOP_DIVIDE, QSOP_SUBTRACT}, false, 0},
      {{I}, {0}, {}, false, -5},
      {{I}, {0, 1, 1, 1, 1}, {QSOP_SUBTRACT, QSOP_GREATER, QSOP_ADD, QSOP_MULTIPLY}, false, 3},
      {{I, I}, {0, 2, 1}, {QSOP_SUBTRACT, QSOP_MODULO}, false, -3},
      {{I, I, I}, {0, 3, 1, 2}, {QSOP_MULTIPLY, QSOP_ADD, QSOP_LESS_EQUAL}, false, 11},
      {{I}, {1, 0}, {QSOP_ADD}, false, 2},
      {{I}, {0, 1, 1, 1, 1, 1}, {QSOP_ADD, QSOP_ADD, QSOP_ADD, QSOP_ADD, QSOP_ADD}, false, 1},
      {{F}, {0, 1}, {QSOP_ADD}, false, 1},
      {{I}, {0, 1}, {QSOP_ADD}, true, 1},
      {{I, I}, {4, 1, 5}, {QSOP_MULTIPLY, QSOP_SUBTRACT}, false, 0, 2},
      {{I}, {4, 1}, {QSOP_DIVIDE}, false, 0, 1},
      {{I, I, I}, {4, 5, 6, 3}, {QSOP_ADD, QSOP_ADD, QSOP_LESS}, false, 0, 3},
      {{I}, {4}, {}, false, 0, 4},
      {{I}, {4, 1}, {QSOP_ADD}, true, 0, 1},
  };
  // The functions from..to, called in order, rounds times.
  auto program = [&](bool globals, bool scope, int freeBytes, size_t from, size_t to, int rounds) {
    RcxAssembler code;
    code.AddVar(I, 0, G).PushInt(9).Assign(I, 0).Pop();
    if (globals) code.AddVar(I, 1, G).PushInt(-4).Assign(I, 1).Pop().AddVar(I, 2, G);
    // The rounds of every call, counted in the global 9.
    code.AddVar(I, 9, G);
    std::vector<std::pair<int, size_t>> jumps; // patched: the function's address
    auto call = [&](size_t f) {
      int at = code.Here();
      code.PushInt(0); // patched: the return address
      if (functions[f].types.size() == 1 && f % 2)
        code.PushVar(I, 9);
      else if (functions[f].types.size() == 1)
        code.PushInt(4).PushVar(I, 9).Op(QSOP_SUBTRACT);
      else if (functions[f].types.size() == 2)
        code.PushInt(4).PushVar(I, 9).Op(QSOP_SUBTRACT).PushVar(I, 0);
      else
        code.PushInt(4).PushVar(I, 0).PushInt(3).PushVar(I, 9).Op(QSOP_MODULO);
      jumps.push_back({code.Here() + 8, f});
      code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
      code.Patch(at + 8, code.Here());
      code.ExtFunc(vdiff::DIFF_FN_LOOK).Pop();
    };
    // Short of room, after a call that knows where the exit goes.
    if (freeBytes >= 0) {
      call(from);
      for (int used = globals ? 16 : 8; used < 64000 - freeBytes; used += 4) code.AddVar(I, 7, G);
    }
    if (scope) code.Op(QSOP_LOCK_VARS).AddVar(I, 1, L).PushInt(6).Assign(I, 1).Pop();
    int round = code.Here();
    for (size_t f = from; f < to; f++) {
      call(f);
      if (globals || scope) code.PushVar(I, 1).PushVar(I, 0).Op(QSOP_ADD).Pop();
    }
    code.PushInt(1).PushVar(I, 9).Op(QSOP_ADD).Assign(I, 9).Pop();
    code.PushInt(round).PushInt(rounds).PushVar(I, 9).Op(QSOP_GREATER_EQUAL).Op(QSOP_GOTO);
    code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
    for (size_t f = from; f < to; f++) {
      const Function &fn = functions[f];
      for (auto [at, to] : jumps)
        if (to == f) code.Patch(at, code.Here());
      code.Op(QSOP_LOCK_VARS);
      for (size_t p = 0; p < fn.types.size(); p++)
        code.AddVar(fn.types[p], (int)p + 1, L).Assign(fn.types[p], (int)p + 1).Pop();
      for (int l = 0; l < fn.locals; l++)
        code.AddVar(I, 4 + l, L).PushInt(l).PushVar(I, 1).Op(QSOP_MULTIPLY).Assign(I, 4 + l).Pop();
      for (size_t r = 0; r < fn.reads.size(); r++) {
        if (fn.reads[r] > 3)
          code.PushVar(I, fn.reads[r]);
        else if (fn.reads[r])
          code.PushVar(fn.types[fn.reads[r] - 1], fn.reads[r]);
        else
          code.PushInt(fn.constant);
        if (r > 0) code.Op(fn.ops[r - 1]);
      }
      for (int l = fn.locals - 1; l >= 0; l--) code.KillVar(I, 4 + l);
      for (int p = (int)fn.types.size(); p >= 1; p--) code.KillVar(fn.types[p - 1], p);
      ExitJump(code, fn.look);
    }
    return code;
  };
  // Two programs, each stopped at every step through two rounds (the
  // second one's calls are done inside the call).
  const std::pair<size_t, size_t> groups[] = {{0, 8}, {8, 19}, {19, functions.size()}};
  for (auto [from, to] : groups) {
    for (bool globals : {false, true}) {
      for (bool scope : {false, true}) {
        SCOPED_TRACE(from);
        SCOPED_TRACE(globals);
        SCOPED_TRACE(scope);
        program(globals, scope, -1, from, to, 3).Save(path());
        EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
        program(globals, scope, -1, from, to, 2).Save(path());
        ASSERT_EQ(DifferenceAtAStepLimit(path(), 4000, 2), "");
      }
    }
    for (int freeBytes = 4; freeBytes <= 16; freeBytes += 4) {
      SCOPED_TRACE(freeBytes);
      program(false, false, freeBytes, from, to, 3).Save(path());
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
    }
  }
}

// Bodies that declare locals and read them and their parameters after
// each declaration: locals of every type; one declared in a loop and one in
// a nested scope; one of a global's name (the global read in another
// function after a local of another name came); reads after a call inside
// the body; a recursion whose declarations run out of room.
const char *LOCAL_PROGRAMS[] = {
    "func int f(int $a, float $b, int $c) {\n  int $t = $a + $c\n  float $u = $b * 2.0 + $t\n"
    "  string $s = \"x\" + $t\n  int $v = $t * $c + length($s)\n  look\n"
    "  return $v + $t + $a\n}\n"
    "int $r = 0\nint $i = 0\nwhile $i < 12 do $i++ {\n  $r = $r + f($i % 5, 1.5, $i)\n}\nlook\n",
    "func int g(int $n, int $m) {\n  int $s = 0\n  int $i = 0\n  while $i < $n do $i++ {\n"
    "    int $k = $i * $m\n    if $k % 2 == 0 {\n      int $j = $k + $s\n      $s = $s + $j\n"
    "      look\n    }\n    $s = $s + $k\n  }\n  return $s + $n\n}\n"
    "int $r = g(5, 3) + g(4, 2)\nlook\n",
    "int $g = 7\n"
    "func int h(int $a, int $b) {\n  int $t = $a * $b\n  look\n  return $t - $a\n}\n"
    "func int k(int $a, int $b, int $c) {\n  int $x = $a + $b\n  int $u = h($x, $c)\n"
    "  int $w = $u + $x + $a + $c + $g\n  look\n  return $w\n}\n"
    "int $t = 100\nint $r = 0\nint $i = 0\nwhile $i < 8 do $i++ {\n  $r = $r + k($i, 2, 3) + "
    "$t\n}\nlook\n",
    "func int deep(int $n, int $m) {\n  int $t = $n + $m\n  float $f = 0.5 + $t\n"
    "  int $u = $t + 1\n  return deep($u, $m) + $t\n}\nint $r = deep(0, 1)\nlook\n",
    "func int deep(int $n, int $m) {\n  int $t = $n + $m\n"
    "  return deep($t, $m) + $t\n}\nint $r = deep(0, 1)\nlook\n",
};

TEST_F(ScriptVmDiff, BodiesThatDeclareLocalsAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(LOCAL_PROGRAMS), std::end(LOCAL_PROGRAMS)}, 1500, 100);
}

// Functions whose body only computes with int values, which the machine
// runs inside the call: locals declared with and without a value, every
// kind of assignment (to a local and to a parameter), several operators,
// comparisons, a division by zero, the result a local or an operator at
// the exit; beside them the bodies that run the normal way: four locals, a
// float local, a call in the body, a local of a global's name (the global
// read after the call, declared after the function). Each called from a
// loop several times.
const char *STRAIGHT_PROGRAMS[] = {
    "func int f(int $a, int $b, int $c) {\n  int $t = $a + $b\n  return $t + $c\n}\n"
    "int $r = 0\nint $i = 0\nwhile $i < 6 do $i++ {\n  $r = $r + f($i % 7, $i % 3, 1)\n  look\n}\n",
    "func int g(int $x) {\n  int $u = $x * 3\n  int $v = $u % 7 - $x\n  $x = $x + $v\n"
    "  $u = ($u - $v) * 2 + $x\n  $v = $v + 1\n  return $u / $v + $x\n}\n"
    "int $r = 0\nint $i = 0\nwhile $i < 9 do $i++ {\n  $r = $r + g($i - 4)\n  look\n}\n",
    "func int h(int $a, int $b) {\n  int $m = $a > $b\n  int $k = ($a * 7 + $b * 3 - $a) % 101\n"
    "  $k = $k * $m + ($a == $b) - ($a != 3)\n  return $k\n}\n"
    "int $r = 0\nint $i = 0\nwhile $i < 6 do $i++ {\n  $r = $r * 3 + h($i, 3) + h(2, $i - 1)\n"
    "  look\n}\n",
    "func int z(int $a, int $b) {\n  int $u\n  int $w = $b\n  $w = $w - $a - 2\n  return $a + $u - "
    "$w\n}\n"
    "int $r = 0\nint $i = 0\nwhile $i < 5 do $i++ {\n  $r = $r + z($i, 4) + z(1, $i)\n  look\n}\n",
    "func int w(int $a) {\n  int $p = $a + 1\n  int $q = $p + 1\n  int $s = $q + 1\n"
    "  int $t = $s + 1\n  return $t\n}\n"
    "func int fl(int $a) {\n  float $f = $a * 0.5\n  int $r = $f\n  return $r\n}\n"
    "func int c(int $a) {\n  int $t = $a * 2\n  return w($t) + $t\n}\n"
    "int $r = 0\nint $i = 0\nwhile $i < 5 do $i++ {\n  $r = $r + w($i) + fl($i) + c($i)\n  "
    "look\n}\n",
    "func int k(int $a) {\n  int $t = $a + 1\n  return $t * 2\n}\n"
    "int $t = 100\nint $r = 0\nint $i = 0\nwhile $i < 5 do $i++ {\n  $r = $r + k($i) + $t\n  "
    "look\n}\n",
};

TEST_F(ScriptVmDiff, StraightLineFunctionsAgreeAtEveryStepLimit) {
  ExpectSourcesAgree({std::begin(STRAIGHT_PROGRAMS), std::end(STRAIGHT_PROGRAMS)}, 3000, 0);
}

TEST_F(ScriptVmDiff, RemovalsOfALocalAlreadyGone) {
  // A local removed, a global added in its bytes, and the local removed
  // again (its old entry lies just past the locals): at the top, after a
  // scope mark over another local, and with a jump after the removal.
  const int I = QSCRIPT_TYPE_INT, G = QSCRIPT_SECTION_GLOBAL, L = QSCRIPT_SECTION_LOCAL;
  for (int form = 0; form < 4; form++) {
    RcxAssembler code;
    if (form & 1) code.AddVar(I, 3, L).PushInt(4).Assign(I, 3).Pop().Op(QSOP_LOCK_VARS);
    code.AddVar(I, 1, L).PushInt(5).Assign(I, 1).Pop().KillVar(I, 1);
    code.AddVar(I, 2, G).PushInt(6).Assign(I, 2).Pop();
    code.KillVar(I, 1);
    if (form & 2) {
      int jump = code.Here();
      code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
      code.Patch(jump + 8, code.Here());
    }
    code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
    code.Save(path());
    SCOPED_TRACE(form);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  }
}

TEST_F(ScriptVmDiff, ExitsThatJumpToTheReturnOrElsewhere) {
  // A function called three times whose exit (with its parameter as the
  // result, or a value pushed before) jumps to its unlock and return, or
  // to a look before them; whole and stopped at every step.
  for (bool result : {true, false}) {
    for (bool look : {true, false}) {
      RcxAssembler code;
      code.AddVar(QSCRIPT_TYPE_INT, 0).PushInt(9).Assign(QSCRIPT_TYPE_INT, 0).Pop();
      std::vector<int> functions;
      for (int k = 0; k < 3; k++) functions.push_back(Call(code, k));
      code.End();
      for (int at : functions) code.Patch(at, code.Here());
      Entry(code);
      Exit(code, result, look);
      code.Save(path());
      SCOPED_TRACE(result);
      SCOPED_TRACE(look);
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
      ASSERT_EQ(DifferenceAtAStepLimit(path(), 70, 2), "");
    }
  }
}

// A recursive function of one int parameter as the code generator writes
// it (fib's shape), with one part or another changed.
struct Recursion {
  int n = 5;               // the argument of the outer call
  int compare = QSOP_LESS; // the test: parameter compare k, else the two calls
  int k = 2;
  int op = QSOP_ADD;       // on the two calls' results
  bool floatLeaf = false;  // the early return gives a float constant
  int intLeaf = -1;        // 0 and up: the early return gives this int constant
  bool floatFirst = false; // the first call's result made a float
  bool look = false;       // the exits jump to a look before the unlock
  bool killOther = false;  // the operator's exit removes the global instead
  int returnShift = 0;     // the inner calls return this many bytes further
  int spare = -1;          // values fill the stack to this many bytes short of full
  int varSpare = -1;       // variables fill their stack so
};

void Assemble(RcxAssembler &code, const Recursion &r) {
  const int I = QSCRIPT_TYPE_INT;
  code.AddVar(I, 0).PushInt(r.n).Assign(I, 0).Pop();
  if (r.varSpare >= 0) {
    // Texts first (fewer variables), then ints.
    const int text = QScriptSlot<qstring>::SIZE, fill = 64000 - r.varSpare - 4;
    for (int i = 0; i < fill / text; i++) code.AddVar(QSCRIPT_TYPE_STRING, 100 + i);
    for (int i = 0; i < fill % text / 4; i++) code.AddVar(I, 99);
  }
  if (r.spare >= 0)
    for (int i = 0; i < (64000 - r.spare) / 4; i++) code.PushInt(i);
  std::vector<int> functionAt; // where the calls' jump addresses go
  auto call = [&](int var, int k, int shift) {
    int at = code.Here();
    code.PushInt(0).PushInt(k).PushVar(I, var).Op(QSOP_SUBTRACT);
    functionAt.push_back(code.Here() + 8);
    code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
    code.Patch(at + 8, code.Here() + shift);
  };
  call(0, 0, 0);
  code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
  const int function = code.Here();
  for (int at : functionAt) code.Patch(at, function);
  Entry(code);
  int test = code.Here();
  code.PushInt(0).PushInt(r.k).PushVar(I, 1).Op(r.compare).Op(QSOP_GOTO);
  std::vector<int> exits;
  if (r.floatLeaf)
    code.PushFloat(1.5f);
  else if (r.intLeaf >= 0)
    code.PushInt(r.intLeaf);
  else
    code.PushVar(I, 1);
  code.KillVar(I, 1);
  exits.push_back(code.Here() + 8);
  code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
  code.Patch(test + 8, code.Here());
  functionAt.clear();
  call(1, 1, r.returnShift);
  if (r.floatFirst) code.Op(QSOP_CONVERT, QSCRIPT_TYPE_FLOAT);
  call(1, 2, 0);
  code.Op(r.op).KillVar(I, r.killOther ? 0 : 1);
  exits.push_back(code.Here() + 8);
  code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
  for (int at : functionAt) code.Patch(at, function);
  for (int at : exits) code.Patch(at, code.Here());
  UnlockAndReturn(code, r.look);
  code.End();
}

// Calls that return their parameter or an int constant at once and exits
// with an operator's result, and every form that must not take them: other comparisons and
// constants, float results, exits to elsewhere, a variable removed that is
// not the last, a return into the middle of an instruction, an operator
// that is not + or -.
std::vector<Recursion> WholeRecursions() {
  std::vector<Recursion> cases;
  for (int compare = QSOP_EQUAL; compare <= QSOP_GREATER_EQUAL; compare++) {
    Recursion r;
    r.compare = compare;
    r.k = compare == QSOP_GREATER || compare == QSOP_GREATER_EQUAL ? 3 : 1;
    if (compare == QSOP_GREATER || compare == QSOP_GREATER_EQUAL) r.n = 2;
    cases.push_back(r);
  }
  for (int n : {0, 1, 2, INT32_MIN + 1}) {
    Recursion r;
    r.n = n;
    cases.push_back(r);
  }
  auto with = [&](auto change) {
    Recursion r;
    change(r);
    cases.push_back(r);
  };
  with([](Recursion &r) { r.op = QSOP_SUBTRACT; });
  with([](Recursion &r) { r.op = QSOP_MULTIPLY; });
  with([](Recursion &r) { r.op = QSOP_LESS; });
  with([](Recursion &r) { r.floatLeaf = true; });
  with([](Recursion &r) { r.floatLeaf = true, r.op = QSOP_SUBTRACT; });
  with([](Recursion &r) { r.intLeaf = 1; });
  with([](Recursion &r) { r.intLeaf = 7, r.op = QSOP_SUBTRACT, r.n = 6; });
  with([](Recursion &r) { r.intLeaf = 1, r.compare = QSOP_GREATER, r.k = 3, r.n = 2; });
  with([](Recursion &r) { r.intLeaf = 1, r.floatFirst = true; });
  with([](Recursion &r) { r.intLeaf = 1, r.look = true; });
  with([](Recursion &r) { r.intLeaf = 1, r.returnShift = 4; });
  with([](Recursion &r) { r.floatFirst = true; });
  with([](Recursion &r) { r.look = true; });
  with([](Recursion &r) { r.killOther = true; });
  with([](Recursion &r) { r.returnShift = 4; });
  with([](Recursion &r) { r.returnShift = 12; });
  return cases;
}

// One test per case: each is long enough on its own.
class ScriptVmDiffRecursion : public ScriptVmDiff, public ::testing::WithParamInterface<size_t> {};

TEST_P(ScriptVmDiffRecursion, WholeAndStoppedAtEveryStep) {
  RcxAssembler code;
  Assemble(code, WholeRecursions()[GetParam()]);
  code.Save(path());
  ASSERT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 200, 2), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptVmDiffRecursion,
                         ::testing::Range<size_t>(0, WholeRecursions().size()));

TEST_F(ScriptVmDiff, RecursionsSplitByFullStacks) {
  // The value stack or the variables a few bytes short of what a call, its
  // function's entry, test and exits need on the way.
  for (int leaf : {-1, 1}) {
    for (bool values : {true, false}) {
      for (int spare = 0; spare <= (values ? 28 : 8); spare += 4) {
        Recursion r;
        r.n = 3;
        r.intLeaf = leaf;
        (values ? r.spare : r.varSpare) = spare;
        RcxAssembler code;
        Assemble(code, r);
        code.Save(path());
        SCOPED_TRACE(leaf);
        SCOPED_TRACE(values);
        SCOPED_TRACE(spare);
        EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
        const int text = QScriptSlot<qstring>::SIZE, fill = 64000 - spare - 4;
        int before = 4 + (values ? (64000 - spare) / 4 : fill / text + fill % text / 4);
        for (int inside : {7, 12, 20, 28, 33, 47})
          EXPECT_EQ(vdiff::CompareRuns(path(), before + inside, 2), "");
      }
    }
  }
}

// Code behind a word that is no instruction, which loading does not
// decode: reaching it decodes it then. It is long, of short instructions,
// so that decoding it moves the instructions decoded before (when it is
// more than those: their room grows by half or more); head comes first.
int Hidden(
    RcxAssembler &code, const std::function<void()> &head = [] {}, int copies = 1500) {
  code.Int(-1);
  int at = code.Here();
  head();
  code.PushInt(1);
  for (int i = 0; i < copies; i++) code.Op(QSOP_COPY_TOP);
  for (int i = 0; i <= copies; i++) code.Pop();
  return at;
}

TEST_F(ScriptVmDiff, CodeDecodedWhileAJumpACallOrAReturnIsUnderWay) {
  // The first jump, call, failed test or return to code not decoded yet
  // decodes it on the way (the instructions then move); and a run of the
  // machine inside an external function decodes it under the outer run.
  const int I = QSCRIPT_TYPE_INT;
  using Program = std::function<void(RcxAssembler &)>;
  const Program programs[] = {
      [](RcxAssembler &code) { // a jump
        int jump = code.Here();
        code.PushInt(0).PushInt(0).Op(QSOP_GOTO).End();
        code.Patch(jump + 8, Hidden(code));
        code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
      },
      [](RcxAssembler &code) { // an int test that fails
        int test = code.Here();
        code.PushInt(0).PushInt(2).PushVar(I, 0).Op(QSOP_LESS).Op(QSOP_GOTO).End();
        code.Patch(test + 8, Hidden(code));
        code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
      },
      [&](RcxAssembler &code) { // a call to a function whose entry comes first
        int function = Call(code, 5);
        code.End();
        code.Patch(function, Hidden(code, [&] { Entry(code); }));
        Exit(code, true, false);
      },
      [&](RcxAssembler &code) { // a call to a function that takes its parameter later
        int function = Call(code, 5);
        code.End();
        code.Patch(function, Hidden(code));
        Entry(code);
        Exit(code, false, false);
      },
      [&](RcxAssembler &code) { // returns, with the result or another value
        // Each function returns to code decoded before, then to code not.
        for (bool result : {false, true}) {
          int first = Call(code, 2);
          int call = code.Here();
          code.PushInt(0).PushInt(3).PushVar(I, 0).Op(QSOP_SUBTRACT);
          code.PushInt(0).PushInt(0).Op(QSOP_GOTO).End();
          code.Patch(first, code.Here());
          code.Patch(call + 48, code.Here());
          Entry(code);
          Exit(code, result, false);
          code.Patch(call + 8, Hidden(
                                   code, [] {}, result ? 6000 : 1500));
          code.ExtFunc(vdiff::DIFF_FN_LOOK);
        }
        code.End();
      },
      [](RcxAssembler &code) { // a run inside an external function
        code.ExtFunc(vdiff::DIFF_FN_AGAIN).ExtFunc(vdiff::DIFF_FN_LOOK);
        int jump = code.Here();
        code.PushInt(0).PushInt(0).Op(QSOP_GOTO).End();
        code.Patch(jump + 8, Hidden(code));
        code.ExtFunc(vdiff::DIFF_FN_LOOK).Interrupt().ExtFunc(vdiff::DIFF_FN_LOOK).End();
      },
  };
  for (size_t i = 0; i < std::size(programs); i++) {
    RcxAssembler code;
    code.AddVar(I, 0).PushInt(9).Assign(I, 0).Pop();
    programs[i](code);
    code.Save(path());
    SCOPED_TRACE(i);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    for (int limit : {5, 6, 7, 9, 12, 3020, 6030})
      EXPECT_EQ(vdiff::CompareRuns(path(), limit, 2), "") << "limit " << limit;
  }
}

TEST_F(ScriptVmDiff, RunsInsideACallbackThatRewindToTheCall) {
  // A run made by an external function that ends rewinds to the code before
  // the call, so the run around it calls again at once, on every step it
  // takes: from inside a scope it leaves open, over a value the run around
  // it left, and over a global it removes. Without a limit only the bound
  // on such runs ends the comparison.
  const int again = vdiff::DIFF_FN_AGAIN, look = vdiff::DIFF_FN_LOOK, I = QSCRIPT_TYPE_INT;
  const std::function<void(RcxAssembler &)> programs[] = {
      [&](RcxAssembler &code) { code.ExtFunc(again).Op(QSOP_LOCK_VARS).ExtFunc(look).End(); },
      [&](RcxAssembler &code) {
        code.PushInt(4).Op(QSOP_LOCK_VARS).ExtFunc(again).ExtFunc(look);
        code.Op(QSOP_UNLOCK_VARS).Pop().End();
      },
      [&](RcxAssembler &code) {
        code.AddVar(I, 0).PushInt(9).Assign(I, 0).Pop().ExtFunc(again).ExtFunc(look);
        code.KillVar(I, 0).End();
      },
  };
  for (size_t i = 0; i < std::size(programs); i++) {
    RcxAssembler code;
    programs[i](code);
    code.Save(path());
    SCOPED_TRACE(i);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    for (int limit : {3, 5, 9, 6030}) EXPECT_EQ(vdiff::CompareRuns(path(), limit, 2), "");
  }
}

TEST_F(ScriptVmDiff, ValuesThatOnlyClaimANumberType) {
  // A host may push a text typed int or a double typed float: no inline
  // path may take their slots for numbers.
  using Tail = std::function<void(RcxAssembler &)>;
  const Tail tails[] = {
      [](RcxAssembler &c) { c.Op(QSOP_ADD); },
      [](RcxAssembler &c) { c.PushInt(3).Op(QSOP_ADD); },
      [](RcxAssembler &c) { c.PushFloat(0.5f).Op(QSOP_MULTIPLY); },
      [](RcxAssembler &c) { c.Pop().PushInt(3).Op(QSOP_SUBTRACT); },
      [](RcxAssembler &c) { c.Pop().Pop(); },
      [](RcxAssembler &c) { c.Assign(QSCRIPT_TYPE_FLOAT, 1).Pop(); },
      [](RcxAssembler &c) { c.Pop().Assign(QSCRIPT_TYPE_INT, 0).Pop(); },
      [](RcxAssembler &c) { c.Op(QSOP_COPY_TOP); },
      [](RcxAssembler &c) { c.Op(QSOP_GOTO); },
      [](RcxAssembler &c) { c.PushInt(0).Op(QSOP_GOTO); },
      [](RcxAssembler &c) { c.PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_ADD); },
      [](RcxAssembler &c) { c.PushInt(2).PushInt(3).Op(QSOP_ADD).Op(QSOP_MULTIPLY); },
      [](RcxAssembler &c) { c.PushInt(3).Op(QSOP_ADD).Op(QSOP_SUBTRACT); },
      [](RcxAssembler &c) { c.PushInt(7).PushInt(3).Op(QSOP_ADD).Op(QSOP_MODULO); },
      [](RcxAssembler &c) {
        c.PushInt(5).PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_MULTIPLY).Op(QSOP_ADD);
      },
      [](RcxAssembler &c) { c.PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_SUBTRACT).Op(QSOP_ADD); },
      [](RcxAssembler &c) {
        c.PushInt(6).PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_SUBTRACT).Op(QSOP_DIVIDE);
      },
      [](RcxAssembler &c) {
        c.PushFloat(0.5f).PushInt(6).PushVar(QSCRIPT_TYPE_INT, 0);
        c.Op(QSOP_SUBTRACT).Op(QSOP_MULTIPLY);
      },
  };
  for (size_t i = 0; i < std::size(tails); i++) {
    RcxAssembler code;
    code.AddVar(QSCRIPT_TYPE_INT, 0).PushInt(4).Assign(QSCRIPT_TYPE_INT, 0).Pop();
    code.AddVar(QSCRIPT_TYPE_FLOAT, 1);
    code.ExtFunc(vdiff::DIFF_FN_ODD);
    tails[i](code);
    code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
    code.Save(path());
    SCOPED_TRACE(i);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  }
}

// A counted loop for assembled programs: a global counter, and jumps that
// run ops only in one pass.
class Passes {
public:
  Passes(RcxAssembler &code, int counterId) : code_(code), id_(counterId) {
    code.AddVar(QSCRIPT_TYPE_INT, id_).PushInt(0).Assign(QSCRIPT_TYPE_INT, id_).Pop();
    start_ = code.Here();
  }
  // ops run in the passes where the counter compares so with k.
  template <class Ops> void When(int compare, int k, Ops ops) {
    int at = code_.Here();
    code_.PushInt(0).PushInt(k).PushVar(QSCRIPT_TYPE_INT, id_).Op(compare).Op(QSOP_GOTO);
    ops();
    code_.Patch(at + 8, code_.Here());
  }
  void Repeat(int passes) {
    code_.PushInt(1)
        .PushVar(QSCRIPT_TYPE_INT, id_)
        .Op(QSOP_ADD)
        .Assign(QSCRIPT_TYPE_INT, id_)
        .Pop();
    code_.PushInt(start_).PushInt(passes).PushVar(QSCRIPT_TYPE_INT, id_).Op(QSOP_GREATER_EQUAL);
    code_.Op(QSOP_GOTO);
  }

private:
  RcxAssembler &code_;
  int id_, start_ = 0;
};

TEST_F(ScriptVmDiff, LocalsRemovedAndDeclaredAgainEachPassAgree) {
  // Each pass reads variable 5, removes it, declares a local 5 and reads
  // that: the first pass's 5 the only local of its scope, a local under
  // an older one of its id (which the removal takes), a global; and a
  // global declared at each pass's end and removed in the next under a
  // scope of the pass's own that declares the local, which the older local
  // of its id still hides once that scope closes.
  const int I = QSCRIPT_TYPE_INT, L = QSCRIPT_SECTION_LOCAL, G = QSCRIPT_SECTION_GLOBAL;
  for (int form = 0; form < 4; form++) {
    RcxAssembler code;
    code.AddVar(I, 7).PushInt(0).Assign(I, 7).Pop();
    auto sum = [&] { code.PushVar(I, 7).Op(QSOP_ADD).Assign(I, 7).Pop(); };
    Passes p(code, 61);
    if (form != 3) {
      // (Declared only before the first pass.)
      p.When(QSOP_EQUAL, 0, [&] {
        if (form < 2) code.Op(QSOP_LOCK_VARS);
        if (form == 1) code.AddVar(I, 5, L).PushInt(100).Assign(I, 5).Pop();
        code.AddVar(I, 5, form < 2 ? L : G).PushInt(1).Assign(I, 5).Pop();
      });
    } else {
      p.When(QSOP_EQUAL, 0,
             [&] { code.AddVar(I, 5, L).PushInt(50).Assign(I, 5).Pop().AddVar(I, 5, G); });
    }
    code.PushVar(I, 5);
    sum();
    if (form == 3) code.Op(QSOP_LOCK_VARS);
    code.KillVar(I, 5).AddVar(I, 5, L);
    code.PushInt(3).PushVar(I, 61).Op(QSOP_MULTIPLY).Assign(I, 5).Pop();
    if (form == 3) code.Op(QSOP_UNLOCK_VARS);
    code.PushVar(I, 5);
    sum();
    if (form == 3) code.AddVar(I, 5, G);
    p.Repeat(40);
    code.PushVar(I, 7).ExtFunc(vdiff::DIFF_FN_LOOK).End();
    code.Save(path());
    SCOPED_TRACE(form);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
    ASSERT_EQ(DifferenceAtAStepLimit(path(), 1200, 2, 20), "");
  }
  // From source: a body's local of a global's name (declared after the
  // function) inside a function, with an early return from the loop,
  // called from a loop.
  ExpectSourcesAgree(
      {"func int g(int $n) {\n  int $s = 0\n  int $i = 0\n"
       "  while $i < $n do $i++ {\n    int $k = $i * 2\n    $s = $s + $k\n"
       "    if $s > 50 { return $s + $k }\n    float $f = $k * 0.5\n    $s = $s + $f\n  }\n"
       "  return $s + $i\n}\nint $k = 40\nint $r = 0\nint $j = 0\n"
       "while $j < 6 do $j++ { $r = $r + g($j + 2) + $k }\nlook\n"},
      2500, 40);
}

TEST_F(ScriptVmDiff, ScopesEnteredAgainAfterTheVariablesChanged) {
  // The same instructions find their variables again on every pass while
  // the globals and scopes around them change between passes: a global
  // shadowed by a later one of the same id, the older one removed from
  // under it, a global added inside a scope and left there, a local left
  // at the unlock (then the outer scope's, hiding a global of its id), an
  // outer global removed from inside a scope.
  const int i = QSCRIPT_TYPE_INT, local = QSCRIPT_SECTION_LOCAL;
  RcxAssembler code;
  code.AddVar(i, 5).PushInt(1).Assign(i, 5).Pop();
  code.AddVar(i, 4).PushInt(7).Assign(i, 4).Pop();
  code.AddVar(i, 10).PushInt(50).Assign(i, 10).Pop();
  Passes p(code, 61);
  code.Op(QSOP_LOCK_VARS);
  p.When(QSOP_EQUAL, 2, [&] { code.AddVar(i, 9).PushInt(3).Assign(i, 9).Pop(); });
  code.AddVar(i, 8, local).PushVar(i, 5).Assign(i, 8).Pop();
  code.PushInt(2).PushVar(i, 8).Op(QSOP_MULTIPLY).Assign(i, 8).Pop();
  p.When(QSOP_GREATER, 2, [&] { code.PushVar(i, 9).PushVar(i, 4).Op(QSOP_ADD).Pop(); });
  code.ExtFunc(vdiff::DIFF_FN_LOOK);
  code.KillVar(i, 8);
  p.When(QSOP_EQUAL, 7, [&] { code.KillVar(i, 4); });
  p.When(QSOP_EQUAL, 5, [&] { code.AddVar(i, 10, local).PushInt(6).Assign(i, 10).Pop(); });
  code.Op(QSOP_UNLOCK_VARS);
  p.When(QSOP_EQUAL, 6, [&] { code.AddVar(i, 5).PushInt(100).Assign(i, 5).Pop(); });
  p.When(QSOP_EQUAL, 7, [&] { code.KillVar(i, 5); });
  code.PushVar(i, 10).ExtFunc(vdiff::DIFF_FN_LOOK).Pop();
  p.When(QSOP_EQUAL, 5, [&] { code.KillVar(i, 10); });
  p.Repeat(8);
  code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
  code.Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  bool reached = true;
  for (int limit = 40; limit < 400 && reached; limit += 37)
    EXPECT_EQ(vdiff::CompareRuns(path(), limit, 3, &reached), "") << "limit " << limit;
}

TEST_F(ScriptVmDiff, GlobalsReadWhileLocalsOfTheirIdsComeAndGo) {
  // A global read at the top, in a scope and in a scope inside it, on
  // every pass; between the reads a local of its id is added (pass 1), a
  // local of an id no global has yet is hidden by the inner scope while a
  // global of that id is added there and seen again at the unlock (pass
  // 4), and a local whose id shares the global's low bits comes and goes.
  const int i = QSCRIPT_TYPE_INT, local = QSCRIPT_SECTION_LOCAL;
  RcxAssembler code;
  auto look = [&](int id) { code.PushVar(i, id).ExtFunc(vdiff::DIFF_FN_LOOK).Pop(); };
  code.AddVar(i, 5).PushInt(1).Assign(i, 5).Pop();
  Passes p(code, 61);
  look(5);
  code.Op(QSOP_LOCK_VARS);
  p.When(QSOP_EQUAL, 1, [&] { code.AddVar(i, 5, local).PushInt(40).Assign(i, 5).Pop(); });
  p.When(QSOP_EQUAL, 4, [&] { code.AddVar(i, 12, local).PushInt(30).Assign(i, 12).Pop(); });
  code.AddVar(i, 69, local).PushVar(i, 61).Assign(i, 69).Pop();
  look(5);
  code.Op(QSOP_LOCK_VARS);
  look(5);
  p.When(QSOP_EQUAL, 4, [&] {
    code.AddVar(i, 12).PushInt(20).Assign(i, 12).Pop();
    look(12);
  });
  code.Op(QSOP_UNLOCK_VARS);
  look(5);
  look(69);
  p.When(QSOP_EQUAL, 4, [&] {
    look(12);
    code.KillVar(i, 12);
    look(12);
  });
  code.KillVar(i, 69);
  p.When(QSOP_EQUAL, 1, [&] { code.KillVar(i, 5); });
  code.Op(QSOP_UNLOCK_VARS);
  look(5);
  p.Repeat(6);
  code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
  code.Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  bool reached = true;
  for (int limit = 30; limit < 600 && reached; limit += 29)
    EXPECT_EQ(vdiff::CompareRuns(path(), limit, 3, &reached), "") << "limit " << limit;
}

TEST_F(ScriptVmDiff, DeclaredLocalsHideWhatALookUpFoundBefore) {
  // The same reads on every pass of a loop inside one scope, while locals
  // are declared between the passes with nothing else changing the layout:
  // of the id of a shared variable the slow path has just found (and
  // remembers), of an id nothing has, of a global's id, and of a local's id
  // again with another type (the first stays found); then all removed.
  const int I = QSCRIPT_TYPE_INT, F = QSCRIPT_TYPE_FLOAT, L = QSCRIPT_SECTION_LOCAL;
  RcxAssembler code;
  auto look = [&](int id) { code.PushVar(I, id).ExtFunc(vdiff::DIFF_FN_LOOK).Pop(); };
  code.AddVar(I, 6).PushInt(4).Assign(I, 6).Pop();
  code.Op(QSOP_LOCK_VARS);
  code.AddVar(I, 8, L).PushInt(11).Assign(I, 8).Pop();
  Passes p(code, 61);
  look(6);
  look(1);
  look(8);
  p.When(QSOP_EQUAL, 1, [&] { code.AddVar(I, 1, L).PushInt(9).Assign(I, 1).Pop(); });
  p.When(QSOP_EQUAL, 2, [&] {
    code.AddVar(I, 20, L).PushInt(5).Assign(I, 20).Pop();
    look(8);
    code.AddVar(I, 6, L).PushInt(2).Assign(I, 6).Pop();
    look(20);
  });
  p.When(QSOP_EQUAL, 3, [&] { code.AddVar(F, 8, L).PushFloat(0.5f).Assign(F, 8).Pop(); });
  p.When(QSOP_EQUAL, 4, [&] { code.KillVar(F, 8).KillVar(I, 6).KillVar(I, 20).KillVar(I, 1); });
  p.Repeat(6);
  code.Op(QSOP_UNLOCK_VARS);
  code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
  code.Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  ASSERT_EQ(DifferenceAtAStepLimit(path(), 600, 2), "");
  // The shared text read through the slow path, then a local int of its id
  // declared: the next read finds the int (and stops there, as a text).
  RcxAssembler text;
  text.Op(QSOP_LOCK_VARS);
  Passes q(text, 61);
  text.PushVar(QSCRIPT_TYPE_STRING, 2).ExtFunc(vdiff::DIFF_FN_LOOK).Pop();
  q.When(QSOP_EQUAL, 1, [&] { text.AddVar(I, 2, L).PushInt(3).Assign(I, 2).Pop(); });
  q.Repeat(3);
  text.ExtFunc(vdiff::DIFF_FN_LOOK).End();
  text.Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
}

TEST_F(ScriptVmDiff, RecursionWithoutEndRunsIntoTheLimits) {
  // Thousands of nested calls, each a scope mark and its locals, until the
  // variables' bytes (two or three locals a call, with or without a global
  // before: each of them the one that does not fit) or the value stack (one
  // local) run out; then the unwinding of what is left.
  const char *programs[] = {
      "func int f(int $n) {\n  int $a = $n\n  return f($n + 1)\n}\nint $r = f(0)\nlook\n",
      "int $q = 1\nfunc int f(int $n) {\n  int $a = $n\n  return f($n + 1)\n}\n"
      "int $r = f(0)\nlook\n",
      "func int f(int $n) {\n  int $a = $n + 1\n  int $b = $a\n  return f($b)\n}\n"
      "int $r = f(0)\nlook\n",
      "int $q = 1\nfunc int f(int $n) {\n  int $a = $n + 1\n  int $b = $a\n  return f($n - 1)\n}\n"
      "int $r = f(0)\nlook\n",
      "int $q = 1\nint $s = 1\nfunc int f(int $n) {\n  int $a = $n + 1\n  int $b = $a\n"
      "  return f($n - 1)\n}\nint $r = f(0)\nlook\n",
      "func int g(int $n) {\n  return g($n + 1) + 1\n}\nint $r = g(0)\nlook\n",
  };
  for (const char *text : programs) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vdiff::CompileSource(text, dir_.path()));
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
    EXPECT_EQ(vdiff::CompareRuns(path(), 40001, 2), ""); // stopped deep inside
  }
}

TEST_F(ScriptVmDiff, LocalRemovedFromUnderTheScopesLastOne) {
  // Inside one scope a local is read, a second one added and the first
  // removed from under it; the read comes round again and must not find it.
  const int i = QSCRIPT_TYPE_INT, local = QSCRIPT_SECTION_LOCAL;
  RcxAssembler code;
  code.Op(QSOP_LOCK_VARS);
  code.AddVar(i, 20, local).PushInt(1).Assign(i, 20).Pop();
  Passes p(code, 62);
  code.PushVar(i, 20).ExtFunc(vdiff::DIFF_FN_LOOK).Pop();
  p.When(QSOP_EQUAL, 0,
         [&] { code.AddVar(i, 21, local).PushInt(2).Assign(i, 21).Pop().KillVar(i, 20); });
  p.Repeat(2);
  code.Op(QSOP_UNLOCK_VARS).ExtFunc(vdiff::DIFF_FN_LOOK).End();
  code.Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
}

TEST_F(ScriptVmDiff, ManyScopeLayoutsWhileAFunctionKeepsRunning) {
  // Every pass changes the globals (added and removed again) and opens a
  // scope under them: tens of thousands of different scope histories,
  // while the variables read every pass must still be found.
  const int i = QSCRIPT_TYPE_INT, local = QSCRIPT_SECTION_LOCAL;
  RcxAssembler code;
  code.AddVar(i, 3).PushInt(2).Assign(i, 3).Pop();
  Passes p(code, 61);
  code.AddVar(i, 6).PushVar(i, 61).Assign(i, 6).Pop();
  code.Op(QSOP_LOCK_VARS);
  code.AddVar(i, 8, local).PushVar(i, 6).Assign(i, 8).Pop();
  code.PushVar(i, 8).PushVar(i, 3).Op(QSOP_ADD).Assign(i, 3).Pop();
  code.KillVar(i, 8).Op(QSOP_UNLOCK_VARS).KillVar(i, 6);
  p.When(QSOP_EQUAL, 20000, [&] { code.ExtFunc(vdiff::DIFF_FN_LOOK); });
  p.Repeat(40000);
  code.ExtFunc(vdiff::DIFF_FN_LOOK).End();
  code.Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 1), "");
}

TEST_F(ScriptVmDiff, TypesPointedElsewhereByACallback) {
  // After the callback the host's types work on another machine's stacks
  // until the next run binds them again.
  RcxAssembler code;
  code.AddVar(QSCRIPT_TYPE_INT, 0).PushInt(4).Assign(QSCRIPT_TYPE_INT, 0).Pop();
  code.ExtFunc(vdiff::DIFF_FN_REBIND);
  code.PushInt(3).PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_ADD).ExtFunc(vdiff::DIFF_FN_LOOK).End();
  code.Save(path());
  EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
}

// Recursions whose calls a trace runs on registers of their own, and every
// way such a call has to be made again by the machine: a callee that can't
// leave by its return (an external function, a text's length, a global
// written), a parameter more than a call hands over, deeper than the calls
// a trace keeps, a stack that overflows on the way, an element that is not
// there. Whole runs, and stopped at the first steps.
const char *const REGISTER_RECURSIONS[] = {
    "func int fib(int $n) {\n if $n < 2 { return $n }\n return fib($n - 1) + fib($n - 2)\n}\n"
    "int $r = fib(14)\nlook\n",
    "func int fib(int $n, int $m) {\n if $n < 2 { return $n + $m }\n"
    " return fib($n - 1, $m) + fib($n - 2, $m + 1)\n}\nint $r = fib(13, 2)\nlook\n",
    "func int tak(int $x, int $y, int $z) {\n"
    " if $y < $x { return tak(tak($x - 1, $y, $z), tak($y - 1, $z, $x), tak($z - 1, $x, $y)) }\n"
    " return $z\n}\nint $r = tak(9, 6, 3)\nlook\n",
    // The most values a call hands over, and one more.
    "func int f(int $a, int $b, int $c, int $d, int $e) {\n if $a < 1 { return $b - $c * $d + $e "
    "}\n"
    " return f($a - 1, $c, $d, $e, $b) + f($a - 2, $e, $b, $c, $d) % 97\n}\n"
    "int $r = f(11, 1, 2, 3, 4)\nlook\n",
    "func int f(int $a, int $b, int $c, int $d, int $e, int $g) {\n if $a < 1 { return $b + $g }\n"
    " return f($a - 1, $c, $d, $e, $g, $b) + f($a - 2, $g, $b, $c, $d, $e)\n}\n"
    "int $r = f(10, 1, 2, 3, 4, 5)\nlook\n",
    // Floats taken and left, and a local of the body.
    "func float g(float $x, int $n) {\n float $h = $x * 0.5\n if $n < 1 { return $h }\n"
    " return g($h + 1.0, $n - 1) + g($x - 0.25, $n - 2)\n}\nfloat $r = g(3.0, 12)\nlook\n",
    // A float computed on the way and left as the scratch value (the int
    // adds after the calls change only the int one).
    "func int f(int $n) {\n if $n < 2 { float $q = 0.5 * $n + 0.25\n return $n }\n"
    " return f($n - 1) + f($n - 2)\n}\nint $r = f(12)\n$r = f(7)\nlook\n",
    // A result left unused.
    "func int walk(int $n) {\n if $n > 0 { walk($n - 1)\n walk($n - 2) }\n return 0\n}\n"
    "walk(12)\nlook\n",
    // A global read, and a global written.
    "int $k = 3\nfunc int f(int $n) {\n if $n < 2 { return $k }\n return f($n - 1) + f($n - 2)\n}\n"
    "int $r = f(13)\nlook\n",
    "int $k = 3\nfunc int f(int $n) {\n if $n < 2 { $k = $k + 1\n return $k }\n"
    " return f($n - 1) + f($n - 2)\n}\nint $r = f(11)\nlook\n",
    // Called from a loop that keeps the global the callee reads in a
    // register from pass to pass.
    "int $k = 0\nfunc int f(int $n) {\n if $n < 2 { return $k }\n return f($n - 1) + f($n - 2)\n}\n"
    "int $s = f(6)\nint $i = 0\nwhile $i < 30 do $i++ {\n $k = $k + 1\n $s = $s + f(6)\n}\nlook\n",
    // A call of an external function at one depth, a text's length.
    "int $r = 0\nfunc int f(int $n) {\n if $n == 3 { look }\n if $n < 2 { return $n }\n"
    " return f($n - 1) + f($n - 2)\n}\n$r = f(9)\nlook\n",
    "string $t = \"abc\"\nfunc int f(int $n) {\n if $n < 2 { return length($t) }\n"
    " return f($n - 1) + f($n - 2)\n}\nstring $u = \"zz\"\nint $r = f(10)\nlook\n",
    // A text's length among the values a call hands over, the text as the
    // scratch value when the callee starts.
    "string $t = \"abcd\"\nfunc int f(int $n, int $m) {\n if $n < 2 { return $m % 3 }\n"
    " return f($n - 1, length($t)) + f($n - 2, $m + 1)\n}\nstring $u = \"zz\"\n"
    "int $r = f(11, 1)\nlook\n",
    // Deeper than the calls a trace keeps, and a callee that fails there.
    "func int down(int $n) {\n if $n < 1 { return 0 }\n return down($n - 1) + 1\n}\n"
    "int $r = down(450)\nlook\n",
    "func int down(int $n) {\n if $n < 1 { fail\n return 0 }\n return down($n - 1) + 1\n}\n"
    "int $r = down(40)\nlook\n",
    // An array element that is there only at some depths.
    "int $a[5]\nfunc int f(int $n) {\n if $n < 2 { return $n }\n return f($n - 1) + $a[$n % 7]\n}\n"
    "$a[2] = 4\nint $r = f(12)\nlook\n",
};

TEST_F(ScriptVmDiff, RecursionsOnRegistersAgree) {
  ExpectSourcesAgree(
      std::vector<const char *>(std::begin(REGISTER_RECURSIONS), std::end(REGISTER_RECURSIONS)),
      300, 8);
  // The variables all but full: room for some 90 calls' parameters, so
  // that the calls run out of it before the frames a trace keeps.
  for (int depth : {80, 150}) {
    std::string text;
    for (int a = 0; a < 159; a++) text += "int $big" + std::to_string(a) + "[100]\n";
    text += "func int down(int $n) {\n if $n < 1 { return 0 }\n return down($n - 1) + 1\n}\n"
            "int $r = down(" +
            std::to_string(depth) + ")\nlook\n";
    SCOPED_TRACE(depth);
    ASSERT_TRUE(vdiff::CompileSource(text, dir_.path()));
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
  }
}

// The compiled program at path decoded into code: its first function's
// entry (the address the main program's call pushes), -1 for none.
int FunctionEntry(QScriptDecodedCode &code, const std::string &path) {
  const std::string bytes = ReadFileBytes(path);
  code.Decode(reinterpret_cast<const uint8_t *>(bytes.data()), (int)bytes.size(), 13);
  for (int at = 0; at < code.Size(); at++) {
    int i = code.KnownAt(at);
    const QScriptInsn *in = i >= 0 ? code.Insns() + i : nullptr;
    if (in && in->code == QSOP_LOCK_VARS && i > 0 && in[-1].code == QSOP_GOTO &&
        in[-2].single == QSF_PUSH_INT && code.Insns()[code.KnownAt(in[-3].a)].at != at)
      return i;
  }
  return -1;
}

TEST_F(ScriptVmDiff, TestsOfAFunctionsTraceGoStraightToTheirOtherWay) {
  // A recursive function's trace builds both ways of its tests: a test
  // that does not hold goes straight to the operations of its other way,
  // not through a branch there, and the runs agree.
  for (const char *text : {REGISTER_RECURSIONS[0], REGISTER_RECURSIONS[2]}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vdiff::CompileSource(text, dir_.path()));
    QScriptDecodedCode code;
    const int entry = FunctionEntry(code, path());
    ASSERT_GE(entry, 0);
    QScriptStack values;
    for (int d = 0; d < 8; d++) values.PushNumber(QSCRIPT_TYPE_INT, 1);
    const int t = code.CompileTrace(entry, values);
    ASSERT_GE(t, 0);
    EXPECT_GE(CountOps(code, t, QST_BRANCH), 1);
    const auto ops = TraceOpsOf(code, t);
    int tests = 0;
    for (const QScriptTraceOp &op : ops) {
      int exit = -1;
      if (op.code >= QST_UNLESS_K_EQUAL && op.code <= QST_UNLESS_K_GREATER_EQUAL)
        exit = op.to | op.right << 8;
      else if ((op.code >= QST_UNLESS_EQUAL && op.code <= QST_UNLESS_GREATER_EQUAL) ||
               op.code == QST_EXIT_IF_ZERO || op.code == QST_EXIT_UNLESS_ZERO)
        exit = op.k;
      if (exit < 0) continue;
      tests++;
      ASSERT_LT(exit, (int)ops.size());
      EXPECT_NE(ops[(size_t)exit].code, QST_BRANCH);
    }
    EXPECT_GE(tests, 1);
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 3), "");
  }
}

TEST_F(ScriptVmDiff, CallsOnRegistersLeaveWhatTheirLastReturnLeaves) {
  // Under the outermost call on registers, what the calls and returns
  // leave as the int scratch value, the current type and opcode is never
  // seen; a float scratch value may still be, when no later return leaves
  // one. Each program looks right after the outermost call: the float
  // computed last before a call (a float parameter's), or a text's, must
  // come out as the instructions leave it.
  ExpectSourcesAgree(
      {"func int h(float $x, int $n) {\n if $n < 2 { return $n }\n"
       " return h($x * 2.0, $n - 1) + h($x - 1.0, $n - 2)\n}\nh(0.75, 11)\nlook\n",
       "func int h(int $n, float $x) {\n if $n < 2 { return $n + 1 }\n"
       " return h($n - 2, $x + 0.5) * 3 - h($n - 1, $x / 4.0)\n}\n"
       "int $r = h(10, 2.5)\nlook\n",
       "func float g(float $x, int $n) {\n if $n < 1 { return $x }\n"
       " return g($x * 0.5, $n - 1) + g($x + 0.25, $n - 2)\n}\ng(1.5, 10)\nlook\n",
       "string $s = \"abc\"\nfunc int k(int $n) {\n if $n < 2 { return length($s) }\n"
       " return k($n - 1) + k($n - 2)\n}\nk(9)\nlook\n",
       "func int fib(int $n) {\n if $n < 2 { return $n }\n return fib($n - 1) + fib($n - 2)\n}\n"
       "fib(12)\nlook\nfloat $f = 0.5 * fib(9)\nlook\n"},
      400, 6);
}

TEST_F(ScriptVmDiff, OnlyPureFunctionsRunTheirCallsOnRegisters) {
  // The trace from each program's function entry takes its recursive calls
  // on registers of their own exactly when every way through it that
  // returns returns the same and nothing writes: a global written, a
  // parameter more than a call hands over, a way that
  // can't return before the call do not (an external function on another
  // way, or an element not there, leaves the calls to the machine once a
  // run meets it).
  const bool onRegisters[] = {true,  true, true, true, false, true, true,  true, true,
                              false, true, true, true, true,  true, false, true};
  static_assert(std::size(onRegisters) == std::size(REGISTER_RECURSIONS));
  // The float values the main program's call hands over, by depth.
  const uint32_t floats[std::size(REGISTER_RECURSIONS)] = {0, 0, 0, 0, 0, 2};
  for (size_t p = 0; p < std::size(REGISTER_RECURSIONS); p++) {
    SCOPED_TRACE(REGISTER_RECURSIONS[p]);
    ASSERT_TRUE(vdiff::CompileSource(REGISTER_RECURSIONS[p], dir_.path()));
    QScriptDecodedCode code;
    const int entry = FunctionEntry(code, path());
    ASSERT_GE(entry, 0);
    // As a run finds it: the values the main program's call hands over.
    QScriptStack values;
    for (int d = 7; d >= 0; d--)
      values.PushNumber(floats[p] >> d & 1 ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, 1);
    int t = code.CompileTrace(entry, values);
    ASSERT_GE(t, 0);
    const bool calls = CountOps(code, t, QST_CALL) > 0;
    EXPECT_EQ(calls && code.Trace(t).params > 0, onRegisters[p]);
  }
}

} // namespace
