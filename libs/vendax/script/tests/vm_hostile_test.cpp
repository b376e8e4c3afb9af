// Hand-made hostile code: every case stops in QSVM_STOPPED with a warning, the
// values and variables cleared, and nothing reads outside the loaded bytes
// (the tests run under AddressSanitizer).
#include "rcx_assembler.h"

#include "vendax/script/script_type_int.h"

#include <climits>
#include <gtest/gtest.h>

using namespace vtest;

namespace {

// Builds small broken programs and checks that the machine refuses each one while running it, not
// while loading it. Cases() pairs the bytes of each program with a part of the warning it must
// raise, and the table test loads, runs and inspects them one at a time. Most programs start from
// Code(), which leaves a variable and a value behind, so that the emptied stacks afterwards prove
// a real clean-up. The remaining tests need more than a table row: a host type at index 0, a step
// limit, and a value stack that fills up.
struct HostileCase {
  const char *what;
  RcxAssembler code;
  const char *warning; // part of the expected warning
};

// The 5 stays on the value stack, so each program built on this starts with exactly one value
// there. The depth and empty-stack cases count on that number.
RcxAssembler Code() {
  RcxAssembler a;
  a.AddVar(QSCRIPT_TYPE_INT, 1).PushInt(5); // something to clear
  return a;
}

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases;
  auto add = [&](const char *what, RcxAssembler code, const char *warning) {
    cases.push_back({what, std::move(code), warning});
  };
  {
    RcxAssembler c = Code();
    c.Op(QSOP_PUSHCONST, QSCRIPT_TYPE_INT).Short(7); // two of four bytes
    add("code ends inside an int constant", c, "script stopped");
  }
  {
    RcxAssembler c = Code();
    c.Int(QSOP_ADDVAR).Int(QSCRIPT_TYPE_INT); // id and section missing
    add("code ends inside the operands", c, "code ends inside an instruction");
  }
  {
    RcxAssembler c = Code();
    // One byte of a four-byte opcode. Such a remainder gives the same warning as code that ends
    // cleanly without an end instruction, the next case.
    c.bytes += "\x12";
    add("code ends inside an opcode", c, "without an end instruction");
  }
  add("no end instruction", Code(), "without an end instruction");
  {
    RcxAssembler c = Code();
    // The two-byte length promises 200 bytes and only three follow.
    c.Op(QSOP_PUSHCONST, QSCRIPT_TYPE_STRING).Short(200).bytes += "abc";
    add("string constant longer than the code", c, "failed");
  }
  {
    RcxAssembler c = Code();
    c.ExtFunc(10000).End();
    add("external id 10000", c, "external function 10000 does not exist");
  }
  {
    RcxAssembler c = Code();
    c.ExtFunc(-1).End();
    add("external id -1", c, "external function -1 does not exist");
  }
  {
    RcxAssembler c = Code();
    c.ExtFunc(5).End();
    add("empty external slot", c, "external function 5 does not exist");
  }
  {
    RcxAssembler c = Code();
    // QSCRIPT_MAX_TYPES is 40, the first index past the type table, so this tests the upper bound
    // exactly.
    c.Op(QSOP_PUSHCONST, QSCRIPT_MAX_TYPES, 0).End();
    add("type 40", c, "type 40 does not exist");
  }
  {
    RcxAssembler c = Code();
    c.AddVar(99, 3).End();
    add("type 99", c, "type 99 does not exist");
  }
  {
    RcxAssembler c = Code();
    c.Op(QSOP_CONVERT, -5).End();
    add("negative type", c, "type -5 does not exist");
  }
  {
    RcxAssembler c = Code();
    // Index 7 is within the table, but nothing is registered there. A range check alone would let
    // it through.
    c.Op(QSOP_PUSHCONST, 7, 1).End();
    add("unregistered host type", c, "type 7 does not exist");
  }
  {
    RcxAssembler c = Code();
    // The pushed 5 is the depth and is taken off first. That leaves one value, the 5 from Code(),
    // so depth 5 is out of reach.
    c.PushInt(5).Op(QSOP_POP_AT).End();
    add("pop depth beyond the stack", c, "depth 5 beyond the stack");
  }
  {
    RcxAssembler c = Code();
    c.PushInt(-1).Op(QSOP_COPY_AT).End();
    add("negative copy depth", c, "depth -1 beyond the stack");
  }
  {
    RcxAssembler c = Code();
    // The first pop takes the value from Code() and the second already finds nothing, so the run
    // ends there.
    c.Pop().Pop().Pop().End();
    add("pop of an empty stack", c, "depth 0 beyond the stack");
  }
  {
    RcxAssembler c = Code();
    c.Pop().Op(QSOP_ADD).End();
    add("operator on an empty stack", c, "depth 0 beyond the stack");
  }
  {
    // Starts without Code() on purpose: its push would set the current type to int. With nothing
    // pushed yet the type is still -1, and that is what copy top reports.
    RcxAssembler c;
    c.Op(QSOP_COPY_TOP).End();
    add("copy top without a current type", c, "type -1 does not exist");
  }
  {
    RcxAssembler c = Code();
    // The offset is added to the base id: 10 + 0 = 10, a string (type 37), while the instruction
    // asks for an int (type 38).
    c.AddVar(QSCRIPT_TYPE_STRING, 10)
        .PushInt(0)
        .Op(QSOP_PUSHVAR_OFFSET, QSCRIPT_TYPE_INT, 10)
        .End();
    add("offset landing on a string variable", c, "variable 10 is of type 37, not 38");
  }
  {
    RcxAssembler c = Code();
    // The value 4 goes on first and the offset 0 on top. Swapped, the target would be variable 14
    // and the warning would not name variable 10.
    c.AddVar(QSCRIPT_TYPE_STRING, 10).PushInt(4).PushInt(0);
    c.Op(QSOP_ASSIGN_OFFSET, QSCRIPT_TYPE_INT, 10).End();
    add("int assigned over a string variable", c, "variable 10 is not of type 38");
  }
  {
    RcxAssembler c = Code();
    c.AddVar(QSCRIPT_TYPE_STRING, 10).KillVar(QSCRIPT_TYPE_INT, 10).End();
    add("string variable removed as an int", c, "variable 10 is not of type 38");
  }
  {
    RcxAssembler c = Code();
    c.PushString("x").Op(QSOP_POP_AT).End();
    add("string where an int depth is expected", c, "type 37 where type 38");
  }
  {
    RcxAssembler c = Code();
    // Goto takes the condition from the top and the address from below it. Both have the wrong
    // type here, and the warning names the string (37), not the float (39), so the condition is
    // checked first.
    c.PushFloat(1.0f).PushString("a").Op(QSOP_GOTO).End();
    add("goto on a string condition", c, "type 37 where type 38");
  }
  {
    RcxAssembler c = Code();
    // The condition must be 0 in the jump cases, because goto looks at the address only when it
    // jumps.
    c.JumpUnless(-4, 0).End();
    add("jump to a negative address", c, "jump to -4 outside the code");
  }
  {
    RcxAssembler c = Code();
    c.JumpUnless(1 << 30, 0).End();
    add("jump beyond the code", c, "outside the code");
  }
  {
    RcxAssembler c = Code();
    // Address 0 lies inside the loaded bytes but before the first instruction, so the out-of-range
    // warning is not expected, only the general one.
    c.JumpUnless(0, 0).End();
    add("jump into the signature", c, "script stopped");
  }
  {
    RcxAssembler c = Code();
    c.AddVar(QSCRIPT_TYPE_INT, 2, 3).End();
    add("variable section 3", c, "section 3 does not exist");
  }
  {
    RcxAssembler c = Code();
    c.AddVar(QSCRIPT_TYPE_FILE, 2, QSCRIPT_SECTION_SHARED).End();
    add("shared file variable", c, "can not be shared");
  }
  {
    RcxAssembler c = Code();
    c.Op(QSOP_PUSHCONST, QSCRIPT_TYPE_FILE).End();
    add("file constant", c, "failed");
  }
  {
    RcxAssembler c = Code();
    c.PushString("abc").ExtFunc(7003).End();
    add("string handed to sqrt", c, "type 37 where type 39");
  }
  {
    RcxAssembler c = Code();
    c.PushFloat(2.0f).PushString("a").Op(QSOP_SUBTRACT).End();
    add("string minus float", c, "failed");
  }
  {
    RcxAssembler c = Code();
    c.AddVar(QSCRIPT_TYPE_FILE, 4).PushVar(QSCRIPT_TYPE_FILE, 4).PushVar(QSCRIPT_TYPE_FILE, 4);
    c.Op(QSOP_EQUAL).End();
    add("comparing two files", c, "failed");
  }
  {
    RcxAssembler c = Code();
    c.PushInt(1).Op(QSOP_KILLVAR, QSCRIPT_TYPE_INT, 77).End();
    add("removing a missing variable", c, "failed");
  }
  {
    // Doubles a text until it passes the longest text a value may hold.
    RcxAssembler c = Code();
    c.PushString(std::string(1000, 'x'));
    // The loop starts after the push, so one text is doubled in place: depth 0 copies it and the
    // add joins the two. 1000 bytes become 64000 after six rounds, and the seventh would make
    // 128000, above 65535.
    int loop = c.Here();
    c.Op(QSOP_PUSHCONST, QSCRIPT_TYPE_INT, 0).Op(QSOP_COPY_AT).Op(QSOP_ADD);
    c.JumpUnless(loop, 0).End();
    add("text growing without end", c, "text longer than 65535 bytes");
  }
  return cases;
}

TEST(ScriptVmHostile, EveryCaseStopsInStateSeven) {
  TempDir dir;
  for (HostileCase &c : Cases()) {
    SCOPED_TRACE(c.what);
    // A new host and machine for each case, so that no stopped state or leftover variable reaches
    // the next one.
    ScriptHost host;
    auto vm = host.Machine();
    ASSERT_EQ(LoadCode(*vm, dir, c.code), QScriptVirtualMachine::QSVM_READY);
    MessageCapture messages;
    EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
    EXPECT_TRUE(messages.contains(c.warning)) << messages.all();
    EXPECT_TRUE(messages.contains("script stopped"));
    EXPECT_EQ(vm->GetState(), QScriptVirtualMachine::QSVM_STOPPED);
    EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
    EXPECT_TRUE(vm->GetVariableStack()->IsEmpty());
    EXPECT_EQ(vm->GetVariableStack()->GetUsed(), 0);
    // Stopped is final until the next load: a second run must not start the program again.
    EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
  }
}

TEST(ScriptVmHostile, InstructionCutOffBeforeAHostTypeStops) {
  // With a host type at index 0 the missing words must not read as type 0
  // and id 0: the code ends inside the instruction.
  const int ops[] = {QSOP_ASSIGN, QSOP_PUSHVAR, QSOP_KILLVAR, QSOP_CONVERT, QSOP_ADDVAR};
  TempDir dir;
  for (int op : ops) {
    SCOPED_TRACE(QScriptOpName(op));
    ScriptHost host;
    ASSERT_TRUE(host.types.AddType(0, new QScriptStackTypeInt()));
    auto vm = host.Machine();
    RcxAssembler c = Code();
    // Variable 0 of type 0 exists, so operands wrongly read as zeros would find a real target and
    // the fault would go unnoticed. Int() then writes the bare opcode with no operands.
    c.AddVar(0, 0).Int(op);
    ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
    MessageCapture messages;
    EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
    EXPECT_TRUE(messages.contains("code ends inside an instruction")) << messages.all();
  }
}

TEST(ScriptVmHostile, EndlessLoopStopsAtTheStepLimit) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  int loop = c.Here();
  // Goto removes its address and condition again, so neither stack grows and the step limit is the
  // only thing that can end this loop.
  c.JumpUnless(loop, 0).End();
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  vm->SetStepLimit(10000);
  MessageCapture messages;
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
  EXPECT_TRUE(messages.contains("more than 10000 instructions"));
}

TEST(ScriptVmHostile, ValueStackFillsUpAndStops) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  // Unlike in the growing text case, the push is inside the loop, so each round leaves one more
  // string behind. The default step limit has to be high enough for the stack to fill first.
  int loop = c.Here();
  c.PushString("s").JumpUnless(loop, 0).End();
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  MessageCapture messages;
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
  EXPECT_TRUE(messages.contains("Maximum stack size reached (64000 bytes)."));
  EXPECT_EQ(vm->GetValueStack()->GetUsed(), 0);
}

} // namespace
