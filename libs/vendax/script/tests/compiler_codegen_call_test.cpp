// A script function built as the code tree builds it (entry, frame, the
// parameter taken from the stack, the default return value, the return
// address brought to the top) generated and run: a function that ends
// without return gives the zero of its type.
#include "rcx_assembler.h"

#include "vendax/script/script_codegen.h"

#include <gtest/gtest.h>

using namespace vtest;
using namespace QScriptCompBlocks;

namespace {

// writer -> target, int 0, goto: an unconditional jump.
void AppendJump(std::vector<BaseBlock *> &list, PushMemAddress *target) {
  auto *w = new PushMemWriter(QSROLE_PLAIN);
  w->SetTarget(target);
  list.push_back(w);
  list.push_back(new Constant(QSCRIPT_TYPE_INT, "0"));
  list.push_back(new Goto);
}

// func <type> f(int $p) { } then $r = f(7), interrupt, remove $r.
Scope *BuildProgram(int returnType) {
  auto *root = new Scope("root", nullptr, QSSCOPE_PLAIN, nullptr);
  auto *after = new PushMemAddress;
  AppendJump(root->children, after);
  auto *fn = new Scope("f", root, QSSCOPE_FUNCTION, nullptr);
  root->children.push_back(fn);
  auto *entry = new PushMemAddress;
  fn->children.push_back(entry);
  fn->children.push_back(new VarLock);
  auto *p = new VariableDef(QSCRIPT_TYPE_INT, "$p", 0);
  p->firstId = 0;
  fn->children.push_back(p);
  auto *take = new Operator(QSOPK_ASSIGN);
  take->left = new VariableCall(p);
  fn->children.push_back(take);
  fn->children.push_back(new PopTop(nullptr, 1));
  fn->children.push_back(new Constant(returnType, "")); // the default return value
  fn->children.push_back(new VariableRemove(p));
  fn->children.push_back(new PushMemAddress); // the exit
  fn->children.push_back(new VarUnLock);
  fn->children.push_back(new StackObjToTop(1, nullptr));
  fn->children.push_back(new Constant(QSCRIPT_TYPE_INT, "0"));
  fn->children.push_back(new Goto);
  root->children.push_back(after);

  auto *r = new VariableDef(returnType, "$r", 0);
  r->firstId = 1;
  r->storage = QSSTORE_GLOBAL;
  root->children.push_back(r);
  auto *call = new FunctionCall(returnType, 1, "f");
  auto *back = new PushMemAddress;
  auto *ret = new PushMemWriter(QSROLE_PLAIN);
  ret->SetTarget(back);
  call->blocks.push_back(ret);
  call->blocks.push_back(new Constant(QSCRIPT_TYPE_INT, "7"));
  AppendJump(call->blocks, entry);
  call->blocks.push_back(back);
  auto *assign = new Operator(QSOPK_ASSIGN);
  assign->left = new VariableCall(r);
  assign->right = call;
  root->children.push_back(assign);
  root->children.push_back(new PopTop(nullptr, 1));
  root->children.push_back(new Interrupt);
  root->children.push_back(new VariableRemove(r));
  return root;
}

TEST(CompilerCodegenCall, FunctionWithoutReturnGivesZero) {
  TempDir dir;
  for (int type : {QSCRIPT_TYPE_INT, QSCRIPT_TYPE_FLOAT, QSCRIPT_TYPE_STRING}) {
    SCOPED_TRACE(type);
    std::unique_ptr<Scope> root(BuildProgram(type));
    std::string path = dir.file("f.rcx");
    ASSERT_TRUE(QScriptCodeGenerator::Generate("RScript", 955, path.c_str(), root.get()));
    ScriptHost host;
    auto vm = host.Machine();
    ASSERT_EQ(vm->Load(path.c_str()), QScriptVirtualMachine::QSVM_READY);
    ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
    EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
    if (type == QSCRIPT_TYPE_INT) {
      int32_t v = -1;
      EXPECT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, 1, v));
      EXPECT_EQ(v, 0);
    } else if (type == QSCRIPT_TYPE_FLOAT) {
      float v = -1;
      EXPECT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_FLOAT, 1, v));
      EXPECT_EQ(v, 0.0f);
    } else {
      qstring v = "x";
      EXPECT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_STRING, 1, v));
      EXPECT_STREQ(v.GetCString(), "");
    }
    int32_t p = 0;
    EXPECT_FALSE(ReadVar(*vm, QSCRIPT_TYPE_INT, 0, p)); // the parameter is gone
    EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  }
}

} // namespace
