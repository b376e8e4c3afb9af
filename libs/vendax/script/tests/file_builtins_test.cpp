// The file built-ins in a temporary working folder.
#include "rcx_assembler.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vtest;

namespace {

// Assembled scripts open, write, flush and read files in a temporary folder, and the tests compare
// the bytes on disk from outside. Variables and stack values can share one open file, and buffered
// text reaches the disk on a flush or when the last holder goes, so much depends on who still
// holds a file. The numbers here are the ids under which the scripts declare and find their
// variables.
enum { FILE_VAR = 1, OTHER_FILE = 2, TEXT_VAR = 3, COUNTER = 4 };

// The code of the statement "open file at path": the call, the assignment
// to the file variable, and the pop that leaves nothing behind.
RcxAssembler &OpenStatement(RcxAssembler &c, int var, const std::string &path) {
  // Only the path is pushed, though 7001 is registered with a file parameter too; Assign fills the
  // variable. Assign leaves its value on the stack, where without the Pop it would keep the file
  // open.
  return c.PushString(path).ExtFunc(7001).Assign(QSCRIPT_TYPE_FILE, var).Pop();
}

RcxAssembler &WriteStatement(RcxAssembler &c, const std::string &text, int var) {
  return c.PushString(text).PushVar(QSCRIPT_TYPE_FILE, var).ExtFunc(7002);
}

TEST(ScriptFileBuiltins, OpenWriteFlushReadLine) {
  TempDir dir(true);
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  c.AddVar(QSCRIPT_TYPE_FILE, FILE_VAR).AddVar(QSCRIPT_TYPE_STRING, TEXT_VAR);
  // A backslash separates folders just as a slash does, and the missing folders logs and logs/day1
  // are created.
  OpenStatement(c, FILE_VAR, "logs\\day1/out.txt");
  WriteStatement(c, "first line\r\n", FILE_VAR);
  WriteStatement(c, "second", FILE_VAR);
  c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).ExtFunc(7009);
  // Reading starts at the beginning of the file, not where the last write ended, and the line
  // comes back without its line ending.
  c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).ExtFunc(7008).Assign(QSCRIPT_TYPE_STRING, TEXT_VAR).Pop();
  c.End();
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("logs/day1")));
  EXPECT_EQ(ReadFileBytes(dir.file("logs/day1/out.txt")), "first line\r\nsecond");
  qstring line;
  ASSERT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_STRING, TEXT_VAR, line));
  EXPECT_STREQ(line.GetCString(), "first line");
}

TEST(ScriptFileBuiltins, OpeningAnExistingFileKeepsItsContent) {
  TempDir dir(true);
  WriteFileBytes(dir.file("old.txt"), "kept\nmore\n");
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  c.AddVar(QSCRIPT_TYPE_FILE, FILE_VAR);
  OpenStatement(c, FILE_VAR, "old.txt");
  c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).ExtFunc(7008).End();
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  qstring line;
  ASSERT_TRUE(vm->GetValueStack()->Pop(QSCRIPT_TYPE_STRING, line));
  EXPECT_STREQ(line.GetCString(), "kept");
}

TEST(ScriptFileBuiltins, RemovingTheVariableClosesTheFile) {
  TempDir dir(true);
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  c.AddVar(QSCRIPT_TYPE_FILE, FILE_VAR).AddVar(QSCRIPT_TYPE_FILE, OTHER_FILE);
  OpenStatement(c, FILE_VAR, "a.txt");
  WriteStatement(c, "data", FILE_VAR);
  // A copy of the file variable shares the file.
  c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).Assign(QSCRIPT_TYPE_FILE, OTHER_FILE).Pop();
  // The interrupts cut the run into three parts so that the disk can be read in between: two
  // holders at the first stop, one at the second, none at the end.
  c.Interrupt();
  c.KillVar(QSCRIPT_TYPE_FILE, OTHER_FILE);
  c.Interrupt();
  WriteStatement(c, "+more", FILE_VAR);
  c.KillVar(QSCRIPT_TYPE_FILE, FILE_VAR);
  c.End();
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  // The written text has to stay short, since output larger than the buffer would reach the disk
  // before the file is closed.
  EXPECT_EQ(ReadFileBytes(dir.file("a.txt")), ""); // still buffered in the open file
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  EXPECT_EQ(ReadFileBytes(dir.file("a.txt")), ""); // the other holder keeps it open
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(ReadFileBytes(dir.file("a.txt")), "data+more"); // closed with its last holder
}

TEST(ScriptFileBuiltins, StoppingAScriptClosesItsFiles) {
  TempDir dir(true);
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  c.AddVar(QSCRIPT_TYPE_FILE, FILE_VAR);
  OpenStatement(c, FILE_VAR, "b.txt");
  WriteStatement(c, "abc", FILE_VAR);
  // Three holders exist when opcode 99 stops the run: the variable and two stack values. The
  // script itself removes none of them.
  c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).Op(QSOP_COPY_TOP).Op(99);
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  MessageCapture quiet;
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_STOPPED);
  // The machine still exists here, so it was the stop that closed the file, not the machine's
  // destruction.
  EXPECT_EQ(ReadFileBytes(dir.file("b.txt")), "abc");
}

TEST(ScriptFileBuiltins, AssigningOverAFileClosesTheOldOne) {
  TempDir dir(true);
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  c.AddVar(QSCRIPT_TYPE_FILE, FILE_VAR);
  OpenStatement(c, FILE_VAR, "first.txt");
  WriteStatement(c, "one", FILE_VAR);
  OpenStatement(c, FILE_VAR, "second.txt");
  // The interrupt comes before the script's end, so the text of first.txt must have been written
  // by the second assignment.
  c.Interrupt().End();
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  EXPECT_EQ(ReadFileBytes(dir.file("first.txt")), "one");
}

TEST(ScriptFileBuiltins, OpenInALoopLeavesNoValues) {
  TempDir dir(true);
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler c;
  c.AddVar(QSCRIPT_TYPE_FILE, FILE_VAR).AddVar(QSCRIPT_TYPE_INT, COUNTER);
  c.PushInt(5000).Assign(QSCRIPT_TYPE_INT, COUNTER).Pop();
  // The jump target lies after the counter is set; otherwise each pass would start again from
  // 5000.
  int loop = c.Here();
  OpenStatement(c, FILE_VAR, "loop.txt");
  // The subtraction takes the lower value from the top one: with 1 pushed first, 5000 becomes
  // 4999.
  c.PushInt(1)
      .PushVar(QSCRIPT_TYPE_INT, COUNTER)
      .Op(QSOP_SUBTRACT)
      .Assign(QSCRIPT_TYPE_INT, COUNTER)
      .Pop();
  // The jump is taken when the comparison is false: at 4999 it returns to loop, at 0 it falls
  // through.
  c.PushInt(loop).PushInt(0).PushVar(QSCRIPT_TYPE_INT, COUNTER).Op(QSOP_EQUAL).Op(QSOP_GOTO);
  c.End();
  ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
  int32_t left = -1;
  ASSERT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, COUNTER, left));
  EXPECT_EQ(left, 0);
}

TEST(ScriptFileBuiltins, PathsOutsideTheWorkingFolderGiveANullFile) {
  TempDir dir(true);
  TempDir outside; // an absolute path of this test alone
  const std::string absolute = outside.file("escape.txt");
  // The array keeps a pointer into absolute, so that string must outlive the loop. In
  // "a/../../escape.txt" the first ".." cancels "a" and the second leaves the folder.
  const char *paths[] = {absolute.c_str(), "../escape.txt",  "a/../../escape.txt",
                         "c:\\escape.txt", "..\\escape.txt", ""};
  for (const char *path : paths) {
    SCOPED_TRACE(path);
    ScriptHost host;
    auto vm = host.Machine();
    RcxAssembler c;
    c.AddVar(QSCRIPT_TYPE_FILE, FILE_VAR).AddVar(QSCRIPT_TYPE_STRING, TEXT_VAR);
    OpenStatement(c, FILE_VAR, path);
    // A null file: write, flush and read line do nothing; the read gives "".
    WriteStatement(c, "x", FILE_VAR);
    c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).ExtFunc(7009);
    c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).ExtFunc(7008);
    // OR with 0 turns the file into an int, 0 for a null file. It lies above the line that was
    // read, so it is popped first.
    c.PushVar(QSCRIPT_TYPE_FILE, FILE_VAR).PushInt(0).Op(QSOP_OR); // truth value of the file
    c.End();
    ASSERT_EQ(LoadCode(*vm, dir, c), QScriptVirtualMachine::QSVM_READY);
    MessageCapture messages;
    ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
    EXPECT_TRUE(messages.contains("script files stay below the working folder"));
    int32_t open = -1;
    qstring line("x");
    ASSERT_TRUE(vm->GetValueStack()->Pop(QSCRIPT_TYPE_INT, open));
    ASSERT_TRUE(vm->GetValueStack()->Pop(QSCRIPT_TYPE_STRING, line));
    EXPECT_EQ(open, 0);
    EXPECT_STREQ(line.GetCString(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(absolute));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../escape.txt"));
}

} // namespace
