// The machine's states: loading checks and the results of runs.
#include "rcx_assembler.h"

#include <gtest/gtest.h>

using namespace vtest;

namespace {

// Follows a machine from having no program through loading, running, interruption and stopping,
// and compares what Run() returns with what GetState() keeps. The two differ: after a normal end
// or an interrupt Run() reports that result while the state stays ready, whereas a failed load or
// a stopped script is kept as the state and returned by later runs. A load has to come before a
// useful run, and a new load also brings a stopped machine back. Other tests run short programs
// and read the variables and the value stack afterwards, since both outlive the end instruction.
struct LoadCase {
  const char *what;
  std::string file;
  std::string bytes;
  int state;
};

TEST(ScriptVmState, RunBeforeLoadReturnsNoProgram) {
  ScriptHost host;
  auto vm = host.Machine();
  EXPECT_EQ(vm->GetState(), QScriptVirtualMachine::QSVM_NO_PROGRAM);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_NO_PROGRAM);
  // IsStopped() is true for a machine without a program too, not only after a script was stopped.
  EXPECT_TRUE(QScriptVirtualMachine::IsStopped(vm->GetState()));
  vm->SetState(QScriptVirtualMachine::QSVM_READY); // a state set by hand does not make a program
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_NO_PROGRAM);
}

TEST(ScriptVmState, LoadStatesTable) {
  TempDir dir;
  std::string end = RcxAssembler().End().bytes;
  // The machine expects the name RScript and version 955. The name is compared before the version:
  // "Other" with 999 is a bad file, not a newer one. The cut signatures contain a zero byte, so
  // they need an explicit length: 2 length bytes + 7 letters + 1 of the 4 version bytes makes 10.
  const LoadCase cases[] = {
      {"matching signature", "a.rcx", end, QScriptVirtualMachine::QSVM_READY},
      {"upper-case extension", "a.RCX", end, QScriptVirtualMachine::QSVM_BAD_FILE},
      {"other extension", "a.rsx", end, QScriptVirtualMachine::QSVM_BAD_FILE},
      {"name too short", "rcx", end, QScriptVirtualMachine::QSVM_BAD_FILE},
      {"other signature name", "b.rcx", RcxAssembler("Other", 955).End().bytes,
       QScriptVirtualMachine::QSVM_BAD_FILE},
      {"other name, newer", "c.rcx", RcxAssembler("Other", 999).End().bytes,
       QScriptVirtualMachine::QSVM_BAD_FILE},
      {"older version", "d.rcx", RcxAssembler("RScript", 954).End().bytes,
       QScriptVirtualMachine::QSVM_OLDER},
      {"newer version", "e.rcx", RcxAssembler("RScript", 956).End().bytes,
       QScriptVirtualMachine::QSVM_NEWER},
      {"signature cut in the name", "f.rcx", std::string("\x07\x00RScr", 6),
       QScriptVirtualMachine::QSVM_BAD_FILE},
      {"signature cut in the version", "g.rcx", std::string("\x07\x00RScript\x01", 10),
       QScriptVirtualMachine::QSVM_BAD_FILE},
      {"empty file", "h.rcx", "", QScriptVirtualMachine::QSVM_BAD_FILE},
  };
  for (const LoadCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScriptHost host;
    auto vm = host.Machine();
    WriteFileBytes(dir.file(c.file), c.bytes);
    EXPECT_EQ(vm->Load(dir.file(c.file).c_str()), c.state);
    EXPECT_EQ(vm->GetState(), c.state);
    // A ready machine is left out because its run would return the end result, not the load state.
    // After a failed load the run just repeats the failure.
    if (c.state != QScriptVirtualMachine::QSVM_READY) {
      EXPECT_EQ(vm->Run(), c.state);
    }
  }
  ScriptHost host;
  auto vm = host.Machine();
  // A file that can't be found counts as no program, while an empty one that exists is a bad file.
  EXPECT_EQ(vm->Load(dir.file("missing.rcx").c_str()), QScriptVirtualMachine::QSVM_NO_PROGRAM);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_NO_PROGRAM);
}

TEST(ScriptVmState, EmptySignatureName) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine("", 7);
  RcxAssembler code("", 7);
  code.End();
  // Two zero bytes of name length, no letters, then version 7 as four bytes, lowest first. The
  // length 6 is given because the text starts with a zero byte.
  ASSERT_EQ(code.bytes.substr(0, 6), std::string("\0\0\x07\0\0\0", 6));
  EXPECT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
}

TEST(ScriptVmState, OnlyEndReturnsOneOnEveryRun) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  ASSERT_EQ(LoadCode(*vm, dir, RcxAssembler().End()), QScriptVirtualMachine::QSVM_READY);
  for (int i = 0; i < 3; i++) EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(vm->GetState(), QScriptVirtualMachine::QSVM_READY);
  qstring name;
  int version;
  vm->GetFileSignature(name, version);
  EXPECT_STREQ(name.GetCString(), "RScript");
  EXPECT_EQ(version, 955);
  EXPECT_EQ(vm->Run(),
            QScriptVirtualMachine::QSVM_END); // the signature read did not move the program
}

TEST(ScriptVmState, InterruptResumesWithTheStackIntact) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler code;
  // The 40 has to stay on the value stack across the interrupt, since the add after it needs both
  // numbers: 40 + 2 = 42. Assign leaves its value on the stack, which is why a pop follows.
  code.AddVar(QSCRIPT_TYPE_INT, 1)
      .PushInt(40)
      .Interrupt()
      .PushInt(2)
      .Op(QSOP_ADD)
      .Assign(QSCRIPT_TYPE_INT, 1)
      .Pop()
      .End();
  ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  ASSERT_EQ(vm->GetValueStack()->GetCount(), 1);
  EXPECT_EQ(vm->GetValueStack()->GetTopType(), QSCRIPT_TYPE_INT);
  // An interrupt is only a result of Run(). The state stays ready, and the next run goes on behind
  // the interrupt instead of at the top.
  EXPECT_EQ(vm->GetState(), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  int32_t v = 0;
  ASSERT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, 1, v));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
}

TEST(ScriptVmState, VariablesSurviveTheEndAndTheNextRunStartsAtTheTop) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  // The variable is declared by the host once; each run adds one to it.
  RcxAssembler counter;
  // There is no AddVar in the program, so the variable must be added before the first run. The
  // final pop matters too: values left at the end stay on the stack, and each run would leave one
  // more.
  counter.PushVar(QSCRIPT_TYPE_INT, 5)
      .PushInt(1)
      .Op(QSOP_ADD)
      .Assign(QSCRIPT_TYPE_INT, 5)
      .Pop()
      .End();
  ASSERT_EQ(LoadCode(*vm, dir, counter), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->GetVariableStack()->IsEmpty(), true);
  vm->GetVariableStack()->Add(5, QSCRIPT_TYPE_INT, (int32_t)0, QSCRIPT_SECTION_GLOBAL);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  int32_t v = 0;
  ASSERT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, 5, v));
  // 0 + 1, 1 + 1, 2 + 1: a variable reset between runs would give 1.
  EXPECT_EQ(v, 3);
}

TEST(ScriptVmState, UnknownOpcodesStopAndStayStopped) {
  // One value below the opcodes and two above them, so both ends of the range are covered.
  for (int32_t op : {31, -1, 1000}) {
    SCOPED_TRACE(op);
    TempDir dir;
    ScriptHost host;
    auto vm = host.Machine();
    MessageCapture messages;
    RcxAssembler code;
    code.AddVar(QSCRIPT_TYPE_INT, 1).PushInt(3).Op(op).End();
    ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
    EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
    EXPECT_TRUE(messages.contains("unknown opcode"));
    EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
    EXPECT_TRUE(vm->GetVariableStack()->IsEmpty());
    EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
    EXPECT_EQ(vm->GetState(), QScriptVirtualMachine::QSVM_STOPPED);
    // A new load makes the machine usable again.
    EXPECT_EQ(LoadCode(*vm, dir, RcxAssembler().End(), "ok.rcx"),
              QScriptVirtualMachine::QSVM_READY);
    EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  }
}

TEST(ScriptVmState, GotoTakesTheJumpOnlyWhenFalse) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  // var 1 = 0; if true: skip nothing; jump over "var 1 = 99" when false.
  RcxAssembler code;
  code.AddVar(QSCRIPT_TYPE_INT, 1);
  // Address 0 would lead into the signature, so the program can only continue if the true
  // condition really ignores it.
  code.JumpUnless(0, 1); // true: falls through, address popped
  // Worked out before the jump is written, because its address constant comes first: opcode and
  // type take four bytes each, then the address. With Here() at 100 the address is at 108.
  int patch = code.Here() + 8;
  code.JumpUnless(0, 0); // false: jumps to the patched address
  code.PushInt(99).Assign(QSCRIPT_TYPE_INT, 1).Pop();
  // The target is known only now that the skipped instructions are written, so the placeholder 0
  // is replaced with the address just behind them.
  code.Patch(patch, code.Here());
  code.PushInt(7).Op(QSOP_COPY_TOP).Op(QSOP_ADD).Assign(QSCRIPT_TYPE_INT, 1).Pop().End();
  ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  int32_t v = 0;
  ASSERT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, 1, v));
  EXPECT_EQ(v, 14); // Copy top duplicated the 7
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
}

TEST(ScriptVmState, CopyTopAfterPushVarDuplicatesTheInt) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler code;
  code.AddVar(QSCRIPT_TYPE_INT, 3).PushInt(21).Assign(QSCRIPT_TYPE_INT, 3).Pop();
  // Copy top has no type operand and relies on the current type, which a variable push must set
  // just as a constant push does.
  code.PushVar(QSCRIPT_TYPE_INT, 3).Op(QSOP_COPY_TOP).End();
  ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  // The values are still there after the end instruction, so the host can take them off itself,
  // top first and with the matching type.
  QScriptStack *s = vm->GetValueStack();
  ASSERT_EQ(s->GetCount(), 2);
  int32_t a = 0, b = 0;
  EXPECT_TRUE(s->Pop(QSCRIPT_TYPE_INT, a));
  EXPECT_TRUE(s->Pop(QSCRIPT_TYPE_INT, b));
  EXPECT_EQ(a, 21);
  EXPECT_EQ(b, 21);
}

TEST(ScriptVmState, DumpNamesTheOpcodes) {
  EXPECT_STREQ(QScriptOpName(0), "assign offset");
  // 29 is the last opcode with a name. 30 and -1 check that an index just outside on either side
  // gives a fixed text.
  EXPECT_STREQ(QScriptOpName(23), "Copy top stack");
  EXPECT_STREQ(QScriptOpName(29), "goto");
  EXPECT_STREQ(QScriptOpName(30), "undefined");
  EXPECT_STREQ(QScriptOpName(-1), "undefined");
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler code;
  // No pop follows the assign, so "hi" is both in the variable and on the value stack, below the
  // 5. The dump must therefore show it in two forms.
  code.AddVar(QSCRIPT_TYPE_STRING, 1)
      .PushString("hi")
      .Assign(QSCRIPT_TYPE_STRING, 1)
      .PushInt(5)
      .End();
  ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  // Created after the run, so that only text from the dump is searched.
  MessageCapture messages;
  vm->dbgPrintVM();
  std::string all = messages.all();
  EXPECT_NE(all.find("dbgPrintVM Start\n"), std::string::npos);
  EXPECT_NE(all.find(": hi\n"), std::string::npos);
  EXPECT_NE(all.find(": 5\n"), std::string::npos);
  EXPECT_NE(all.find("g hi\n"), std::string::npos);
  EXPECT_NE(all.find("-- VarLocksEnd --\n"), std::string::npos);
}

} // namespace
