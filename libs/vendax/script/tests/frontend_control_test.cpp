// Control flow compiled and run end to end: branches, loops with a step,
// continue and break, returns from nested blocks, recursion, Main with and
// without globals, interrupt and resume.
#include "frontend_host.h"

#include <gtest/gtest.h>

namespace {

using vtest::FrontendHost;

TEST(FrontendControl, IfElseChains) {
  const char *script = "func void Classify(int $n) {\n"
                       "  if $n < 0 { record 1 }\n"
                       "  else if $n == 0 { record 2 }\n"
                       "  else if $n < 10 { record 3 }\n"
                       "  else { record 4 }\n"
                       "}\n"
                       "Classify(-5)\nClassify(0)\nClassify(5)\nClassify(50)\n"
                       "if 1 do record 5\n"
                       "if 0\n  record 6\n"
                       "record 7\n";
  FrontendHost host;
  EXPECT_EQ(host.Eval(script), "1 2 3 4 5 7");
}

TEST(FrontendControl, LoopsWithStepContinueAndBreak) {
  FrontendHost host;
  // the step also runs after continue; odd numbers are skipped
  EXPECT_EQ(host.Eval("int $i = 0\n"
                      "while $i < 6 do $i++ {\n"
                      "  if $i % 2 == 1 { continue }\n"
                      "  record $i\n"
                      "}\n"
                      "record $i\n"),
            "0 2 4 6");
  // break from an if inside the loop, with a variable of the if's block
  EXPECT_EQ(host.Eval("int $i = 0\n"
                      "for 1 do $i++ {\n"
                      "  int $twice = $i * 2\n"
                      "  if $twice > 6 { int $seen = $twice\n record $seen\n break }\n"
                      "}\n"
                      "record $i\n"),
            "8 4");
  // nested loops: break leaves the inner one only
  EXPECT_EQ(host.Eval("int $n = 0\n"
                      "int $i = 0\n"
                      "while $i < 3 do $i++ {\n"
                      "  int $j = 0\n"
                      "  while 1 do $j++ { if $j == 2 { break }\n $n++ }\n"
                      "}\n"
                      "record $n\n"),
            "6");
}

TEST(FrontendControl, CountingLoopsAndTheirSteps) {
  // "for" is the same loop as "while": the condition is tested before each
  // pass (whatever it reads then), the step runs after each pass.
  struct {
    const char *script, *expected;
  } rows[] = {
      // counting down, by more than one
      {"int $i = 10\nfor $i > -7 do $i = $i - 4 { record $i }\nrecord $i\n", "10 6 2 -2 -6 -10"},
      {"int $i = 1\nfor $i <= 40 do $i += 9 { record $i }\n", "1 10 19 28 37"},
      // a step that multiplies
      {"int $i = 1\nfor $i < 100 do $i = $i * 3 { record $i }\n", "1 3 9 27 81"},
      // a step of zero: only break ends it
      {"int $i = 5\nint $n = 0\nfor $i < 9 do $i = $i + 0 { $n++\n if $n == 4 { break } }\n"
       "record $i\nrecord $n\n",
       "5 4"},
      // the limit is read again before each pass
      {"int $i = 0\nint $n = 10\nfor $i < $n do $i++ { $n = $n - 1 }\nrecord $i\nrecord $n\n",
       "5 5"},
      {"int $i = 0\nint $n = 3\nwhile $i < 3 do $i++ { record $i }\n", "0 1 2"},
      // a condition false at once: no pass, no step
      {"int $i = 7\nfor $i < 7 do $i++ { record 99 }\nrecord $i\n", "7"},
      // the test reads another variable than the step writes
      {"int $i = 0\nint $j = 0\nfor $j < 3 do $i++ { $j = $i + 1 }\nrecord $i\nrecord $j\n", "3 3"},
      // a float loop variable and a float step
      {"float $x = 0.0\nfor $x < 1.0 do $x = $x + 0.25 { record $x }\n", "f0 f0.25 f0.5 f0.75"},
      {"float $x = 2.0\nfor $x > 0.0 do $x = $x - 0.75 { record $x }\n", "f2 f1.25 f0.5"},
      // an int variable tested against a float limit
      {"int $i = 0\nfor $i < 2.5 do $i++ { record $i }\n", "0 1 2"},
      // a step that wraps around at the end of the int range
      {"int $i = 2147483646\nint $n = 0\nfor $i > 0 do $i++ { $n++ }\nrecord $i\nrecord $n\n",
       "-2147483648 2"},
      // continue still runs the step; break skips it
      {"int $i = 0\nfor $i < 10 do $i += 3 { if $i == 3 { continue }\n if $i == 9 { break }\n"
       "record $i }\nrecord $i\n",
       "0 6 9"},
      // a variable of the body is new at every pass and gone after the loop
      {"int $i = 0\nfor $i < 3 do $i++ { int $k = 5\n $k = $k + $i\n record $k }\nrecord $i\n",
       "5 6 7 3"},
      // nested counting loops, the inner one's variable declared in the outer body
      {"int $s = 0\nint $i = 0\nfor $i < 4 do $i++ { int $j = $i\n for $j < 4 do $j++ { $s = $s + "
       "$j } }\n"
       "record $s\n",
       "20"},
  };
  for (auto &row : rows) {
    FrontendHost host;
    EXPECT_EQ(host.Eval(row.script), row.expected) << row.script;
  }
  // the body's variables are not visible after the loop
  FrontendHost host;
  EXPECT_FALSE(host.Compile("int $i = 0\nfor $i < 3 do $i++ { int $k = $i }\nrecord $k\n"));
}

TEST(FrontendControl, ReturnsAndRecursion) {
  FrontendHost host;
  EXPECT_EQ(host.Eval("func int fib(int $n) {\n"
                      "  if $n < 2 { return $n }\n"
                      "  return fib($n - 1) + fib($n - 2)\n"
                      "}\n"
                      "record fib(20)\n"),
            "6765");
  // a return from nested blocks removes their variables on the way out
  EXPECT_EQ(host.Eval("func int find(int $limit) {\n"
                      "  int $i = 0\n"
                      "  while 1 do $i++ {\n"
                      "    int $sq = $i * $i\n"
                      "    if $sq > $limit { int $r = $i\n return $r }\n"
                      "  }\n"
                      "}\n"
                      "record find(50)\nrecord find(10)\n"),
            "8 4");
  // falling off the end returns 0 / 0.0 / ""; a float result converts
  EXPECT_EQ(host.Eval("func int none() { int $x = 1 }\n"
                      "func float half(int $n) { return $n / 2 }\n"
                      "func string name() { }\n"
                      "record none()\nrecord half(7)\nrecord name()\n"),
            "0 f3 ''");
  // arrays as parameters and results
  EXPECT_EQ(host.Eval("func float[3] scale(float $v[3], float $k) { return $v * $k }\n"
                      "float $a[3] = float[3] {1, 2, 3}\n"
                      "recordv scale($a, 2.0)\n"),
            "<2,4,6>");
  EXPECT_EQ(host.Eval("func void early(int $n) {\n"
                      "  if $n > 0 { record $n\n return }\n"
                      "  record 0\n"
                      "}\n"
                      "early(3)\nearly(0)\n"),
            "3 0");
}

TEST(FrontendControl, MainWithAndWithoutGlobals) {
  FrontendHost host;
  // without Main the outermost statements run in order, function bodies skipped
  EXPECT_EQ(host.Eval("record 1\nfunc void f() { record 9 }\nrecord 2\n"), "1 2");
  // with Main the outermost statements are passed over
  EXPECT_EQ(host.Eval("record 1\nfunc void Main() { record 2 }\nrecord 3\n"), "2");
  // globals are declared and initialised before Main, which sees them;
  // their removal at the end succeeds and the run ends normally
  const char *globals = "int $g = 40\n"
                        "float $v[2] = float[2] {1.5, 2.5}\n"
                        "func void Main() { $g += 2\n record $g\n record $v[1] }\n"
                        "record 99\n";
  EXPECT_EQ(host.Eval(globals), "42 f2.5");
  EXPECT_EQ(host.RunAgain(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(host.log.size(), 4u);
  // a script that calls Main itself does not compile
  EXPECT_FALSE(host.Compile("func void Main() { }\nMain()\n"));
}

TEST(FrontendControl, InterruptAndResume) {
  FrontendHost host;
  ASSERT_TRUE(host.Compile("int $i = 0\n"
                           "while $i < 3 do $i++ {\n"
                           "  record $i\n"
                           "  interrupt\n"
                           "}\n"
                           "record 100\n"))
      << host.Messages();
  EXPECT_EQ(host.Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  EXPECT_EQ(host.RunAgain(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  EXPECT_EQ(host.RunAgain(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  EXPECT_EQ(host.RunAgain(), QScriptVirtualMachine::QSVM_END);
  std::vector<std::string> expected = {"0", "1", "2", "100"};
  EXPECT_EQ(host.log, expected);
}

TEST(FrontendControl, BlocksForgetTheirVariables) {
  FrontendHost host;
  EXPECT_EQ(host.Eval("{ int $a = 1\n record $a }\n{ int $a = 2\n record $a }\n"), "1 2");
  EXPECT_FALSE(host.Compile("{ int $a = 1 }\nrecord $a\n"));
  EXPECT_EQ(host.Messages().rfind("ERROR : ", 0), 0u) << host.Messages();
}

TEST(FrontendControl, StatementEdgeCases) {
  struct {
    const char *script, *expected;
  } rows[] = {
      // ';' between statements is optional
      {"int $x = 5; record $x\n", "5"},
      {"int $x = 5\nrecord $x\n", "5"},
      // a '}' at the outermost level is ignored
      {"}\nrecord 1\n", "1"},
      // a func inside a function is refused silently: its statements belong
      // to the enclosing function and its '}' closes that one, so record 2
      // stands in the outermost scope
      {"func void f() {\nfunc void g() {\nrecord 1\n}\nrecord 2\n}\nf()\n", "2 1"},
      // a one-statement body on the following line
      {"int $i = 0\nwhile $i < 3 do $i++\n  record $i\nrecord 9\n", "0 1 2 9"},
      // the else branch of a one-statement if
      {"if 0\nrecord 1\nelse\nrecord 2\n", "2"},
  };
  for (auto &row : rows) {
    FrontendHost host;
    EXPECT_EQ(host.Eval(row.script), row.expected) << row.script;
  }
  struct {
    const char *script, *message;
  } refused[] = {
      {"int $a = 1 record $a\n", "ERROR : Invalid operation. line 1"},
      {"int $a = 1 +\n2\n", "ERROR : Invalid operation. line 1"},
      {"IF 1\n", "ERROR : 'IF' is not a valid constant value. line 1"},
      {"shared int $aab\nshared int $abA\n",
       "ERROR : Index-hash of $abA already exists. Change variable name. line 3"},
  };
  for (auto &row : refused) {
    FrontendHost host;
    EXPECT_FALSE(host.Compile(row.script)) << row.script;
    EXPECT_EQ(host.Messages().rfind(row.message, 0), 0u) << row.script << "\n" << host.Messages();
  }
}

} // namespace
