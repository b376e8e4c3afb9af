// External calls in the block tree: the default code, the open and write
// hooks, generated and run.
#include "rcx_assembler.h"

#include "vendax/script/script_codegen.h"
#include "vendax/script/script_emit_call.h"

#include <gtest/gtest.h>

using namespace vtest;
using namespace QScriptCompBlocks;

namespace {

// No hook is installed in this registry, so 7004 takes the default path: the argument blocks are
// moved over in order and an ExternalFunc with the id is appended.
TEST(CompilerEmitCall, DefaultCodeIsTheArgumentsThenTheCall) {
  QScriptExFuncInterpreter registry;
  FunctionCall call(QSCRIPT_TYPE_FLOAT, 1, "pow.$.to.$");
  auto *x = new Constant(QSCRIPT_TYPE_FLOAT, "2.0");
  auto *y = new Constant(QSCRIPT_TYPE_FLOAT, "3.0");
  QScriptBlockList args{x, y};
  // The very same Constant objects end up in call.blocks, as the pointer checks below show; they
  // are not copied.
  ASSERT_TRUE(QScriptEmitCall(&registry, 7004, &call.blocks, &args));
  ASSERT_EQ(call.blocks.size(), 3u);
  EXPECT_EQ(call.blocks[0], x);
  EXPECT_EQ(call.blocks[1], y);
  EXPECT_EQ(static_cast<ExternalFunc *>(call.blocks[2])->id, 7004);
  QScriptBlockList none;
  // The id 6000 is refused, and the list that already holds three blocks must stay as it was.
  EXPECT_FALSE(QScriptEmitCall(&registry, 6000, &call.blocks, &none));
  EXPECT_EQ(call.blocks.size(), 3u);
}

// The hooks need a variable to work on, and two constants do not provide one. Since a refusal
// takes over neither argument and leaves out empty, a and b can live on the test's own stack.
TEST(CompilerEmitCall, HooksRefuseArgumentsThatAreNoVariables) {
  QScriptExFuncInterpreter registry;
  QScriptInstallBaseCompileHooks(&registry);
  EXPECT_EQ(registry.GetCompileHook(7001), QScriptOpenCompileHook);
  EXPECT_EQ(registry.GetCompileHook(7002), QScriptWriteCompileHook);
  Constant a(QSCRIPT_TYPE_STRING, "x"), b(QSCRIPT_TYPE_STRING, "y");
  QScriptBlockList args{&a, &b}, out;
  EXPECT_FALSE(QScriptEmitCall(&registry, 7001, &out, &args));
  EXPECT_FALSE(QScriptEmitCall(&registry, 7002, &out, &args));
  EXPECT_TRUE(out.empty());
}

TEST(CompilerEmitCall, OpenAndWriteRunAndLeaveNothingOnTheStack) {
  // Makes the temporary folder the working folder, so the relative names "out/a.txt" and "s.rcx"
  // resolve inside it.
  TempDir dir(true);
  ScriptHost host;
  QScriptInstallBaseCompileHooks(&host.registry);
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  auto *f = new VariableDef(QSCRIPT_TYPE_FILE, "$f", 0);
  f->storage = QSSTORE_GLOBAL;
  root.children.push_back(f);
  for (int i = 0; i < 3; i++) { // opens again and again must not fill the stack
    auto *open = new FunctionCall(QSCRIPT_TYPE_NONE, 0, "open.$.at.$");
    QScriptBlockList args{new VariableCall(f), new Constant(QSCRIPT_TYPE_STRING, "out/a.txt")};
    ASSERT_TRUE(QScriptEmitCall(&host.registry, 7001, &open->blocks, &args));
    root.children.push_back(open);
  }
  auto *write = new FunctionCall(QSCRIPT_TYPE_NONE, 0, "write.$.in.$");
  // Here the text comes first and the file variable second, the reverse of the open call,
  // following the order of the $ places in the function's name.
  QScriptBlockList args{new Constant(QSCRIPT_TYPE_STRING, "hello"), new VariableCall(f)};
  ASSERT_TRUE(QScriptEmitCall(&host.registry, 7002, &write->blocks, &args));
  root.children.push_back(write);
  root.children.push_back(new Interrupt);
  root.children.push_back(new VariableRemove(f));
  ASSERT_TRUE(QScriptCodeGenerator::Generate("RScript", 955, "s.rcx", &root));

  auto vm = host.Machine();
  ASSERT_EQ(vm->Load("s.rcx"), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  // The three opens and the write have run by now. A value left by one of them would show here,
  // before the variable is removed.
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END); // removing the variable closes the file
  EXPECT_EQ(ReadFileBytes(dir.file("out/a.txt")), "hello");
}

} // namespace
