// The machine in use against the reference interpreter: compiled programs
// and random ones must give the same results, stacks, scratch values,
// messages and external calls, run by run and at every step limit.
#include "vm_diff_harness.h"
#include "vm_diff_programs.h"

#include "rcx_assembler.h"

#include <gtest/gtest.h>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

using namespace vtest;

namespace {

const char *kPrograms[] = {
    // calls, returns and recursion
    "func int fib(int $n) {\n  if $n < 2 { return $n }\n  return fib($n - 1) + fib($n - 2)\n}\n"
    "int $r = fib(12)\nlook\n",
    // a counting loop with a remainder
    "int $s = 0\nint $i = 0\nwhile $i < 300 do $i++ {\n  $s = $s + $i % 7\n}\nlook\n",
    // floats mixed with ints
    "float $x = 1.5\nint $i = 0\nwhile $i < 50 do $i++ {\n  $x = $x * 1.01 + $i / 3\n}\n"
    "int $k = $x\nfloat $y = $k - $x\nlook\n",
    // floats only, as the fused float forms take them
    "float $x = 0.0\nfloat $v = 1.0\nint $i = 0\nwhile $i < 40 do $i++ {\n"
    "  $v = $v * 0.999 + 0.5\n  $x = $x + $v / 3.0\n  $x = $x - 0.25\n  $v = $v % 7.0\n}\nlook\n",
    // strings built from numbers
    "string $s = \"\"\nint $i = 0\nwhile $i < 40 do $i++ {\n  $s = $s + $i + \",\"\n}\n"
    "int $n = length($s)\nlook\n",
    // external calls, comparisons and logic
    "int $a = double(21)\nint $b = 0\nif $a == 42 and $b < 1 { $b = 2 }\n"
    "if $a != 42 or $b > 1 { $b = $b + 1 }\nlook\n",
    // interrupts: every run goes on where the last stopped
    "int $i = 0\nwhile $i < 5 do $i++ {\n  interrupt\n  look\n}\n",
};

// A call with one argument (the variable 0 less k) to a function whose
// address is patched at the returned offset; the return comes back to a look.
int Call(RcxAssembler &code, int k) {
  int call = code.Here();
  code.PushInt(0).PushInt(k).PushVar(QSCRIPT_TYPE_INT, 0).Op(QSOP_SUBTRACT);
  code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
  code.Patch(call + 8, code.Here());
  code.ExtFunc(vdiff::DIFF_FN_LOOK);
  return call + 48;
}

// A function's entry taking its int parameter (variable 1).
void Entry(RcxAssembler &code) {
  code.Op(QSOP_LOCK_VARS).AddVar(QSCRIPT_TYPE_INT, 1, QSCRIPT_SECTION_LOCAL);
  code.Assign(QSCRIPT_TYPE_INT, 1).Pop();
}

// The end of a function after its parameter is gone: a jump to its unlock
// and return, with a look between them when asked.
void ExitJump(RcxAssembler &code, bool look) {
  int exit = code.Here();
  code.PushInt(0).PushInt(0).Op(QSOP_GOTO);
  code.Patch(exit + 8, code.Here());
  if (look) code.ExtFunc(vdiff::DIFF_FN_LOOK);
  code.Op(QSOP_UNLOCK_VARS);
  code.PushInt(1).Op(QSOP_COPY_AT).PushInt(2).Op(QSOP_POP_AT).PushInt(0).Op(QSOP_GOTO);
}

class ScriptVmDiff : public ::testing::Test {
protected:
  TempDir dir;
  std::string path() const { return dir.file("diff.rcx"); }
};

TEST_F(ScriptVmDiff, CompiledProgramsAgreeAtEveryStepLimit) {
  for (const char *text : kPrograms) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vdiff::CompileSource(text, dir.path()));
    EXPECT_EQ(vdiff::CompareRuns(path(), 0, 8), "");
    // Every limit up to a few hundred steps stops the run inside a
    // different instruction, fused ones included.
    for (int limit = 1; limit < 400; limit += 1 + limit / 40)
      ASSERT_EQ(vdiff::CompareRuns(path(), limit, 3), "") << "limit " << limit;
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

TEST_F(ScriptVmDiff, CallsSplitByAFullStack) {
  // A call with one argument, the function's entry with the test of its
  // parameter, and its exit, with the stack a few bytes short of what each
  // pushes on the way; with looks at both ends of each jump, and without
  // (then the call hands its argument straight to the entry).
  for (bool look : {true, false}) {
    for (int spare = 0; spare <= 24; spare += 4) {
      RcxAssembler code;
      code.AddVar(QSCRIPT_TYPE_INT, 0).PushInt(9).Assign(QSCRIPT_TYPE_INT, 0).Pop();
      for (int i = 0; i < (64000 - spare) / 4; i++) code.PushInt(i);
      int function = Call(code, 5);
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
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
      // Limits that stop the run inside the call, the entry, its test and the exit.
      for (int inside : {3, 9, 13, 19, 22})
        EXPECT_EQ(vdiff::CompareRuns(path(), 4 + (64000 - spare) / 4 + inside, 2), "");
    }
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
      if (result)
        code.PushVar(QSCRIPT_TYPE_INT, 1);
      else
        code.PushFloat(2.5f);
      code.KillVar(QSCRIPT_TYPE_INT, 1);
      ExitJump(code, look);
      code.Save(path());
      SCOPED_TRACE(result);
      SCOPED_TRACE(look);
      EXPECT_EQ(vdiff::CompareRuns(path(), 0, 2), "");
      for (int limit = 1; limit < 70; limit++)
        ASSERT_EQ(vdiff::CompareRuns(path(), limit, 2), "") << "limit " << limit;
    }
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

} // namespace
