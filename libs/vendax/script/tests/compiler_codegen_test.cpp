// The code generator: byte fixtures of small trees, jumps patched forward and
// written backward, element-wise sequences run on the machine, and failing
// generations that leave no file behind.
#include "rcx_assembler.h"

#include "vendax/script/script_codegen.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vtest;
using namespace QScriptCompBlocks;

namespace {

// Generates root into dir as name; the file's bytes ("" when none).
std::string Generate(const TempDir &dir, Scope &root, bool expectOk = true,
                     const std::string &name = "out.rcx") {
  // A wrong outcome is reported as a non-fatal failure, so the file is still looked up and its
  // bytes returned. An empty file and a missing one both give "", which is why the failure tests
  // also check that the path does not exist.
  std::string path = dir.file(name);
  EXPECT_EQ(QScriptCodeGenerator::Generate("RScript", 955, path.c_str(), &root), expectOk);
  return std::filesystem::exists(path) ? ReadFileBytes(path) : "";
}

// Counts the direct entries of the folder, without descending into subfolders. Tests compare it
// with the number of files they expect, so a temporary left beside the output shows up as one too
// many. The (void)e keeps the unused loop variable from raising a warning.
int FolderEntries(const TempDir &dir) {
  int n = 0;
  for (auto &e : std::filesystem::directory_iterator(dir.path())) (void)e, n++;
  return n;
}

// Index 0 is the bottom of the value stack, the value pushed first. The four bytes are copied
// without a look at the slot's type, so use it only where an int is known to lie and index is
// below GetCount().
int32_t IntAt(const QScriptVirtualMachine &vm, int index) {
  int32_t v;
  memcpy(&v, vm.GetValueStack()->GetValue(index), 4);
  return v;
}

// A global int variable $x with id 0 in root.
VariableDef *AddGlobal(Scope &root, const char *name = "$x", int type = QSCRIPT_TYPE_INT,
                       int size = 0) {
  // The id is left as the constructor sets it, and the byte fixtures rely on that being 0. A size
  // above 0 declares an array whose elements take consecutive ids: size 3 gives 0, 1 and 2.
  auto *def = new VariableDef(type, name, size);
  def->storage = QSSTORE_GLOBAL;
  root.children.push_back(def);
  return def;
}

// The target is a new VariableCall that refers to def, because def itself already sits in the tree
// as the declaration. The assigned value stays on the stack afterwards, so callers add a PopTop
// with the number of values assigned.
Operator *Assign(VariableDef *def, BaseBlock *value) {
  auto *op = new Operator(QSOPK_ASSIGN);
  op->left = new VariableCall(def);
  op->right = value;
  return op;
}

// Operands are stored unchecked. The failing cases below use this to build an operator with a null
// left side or with an unknown kind.
Operator *Binary(int kind, BaseBlock *left, BaseBlock *right) {
  auto *op = new Operator(kind);
  op->left = left;
  op->right = right;
  return op;
}

// With no children the output is just the header and the end instruction: 2 bytes for the name
// length, 7 for "RScript", 4 for the number 955 and 4 for the end opcode, 17 in total.
TEST(CompilerCodegen, EmptyScript) {
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  std::string bytes = Generate(dir, root);
  EXPECT_EQ(bytes, RcxAssembler().End().bytes);
  EXPECT_EQ(bytes.size(), 2u + 7 + 4 + 4);
  EXPECT_EQ(FolderEntries(dir), 1); // no temporary left beside it
}

// Checks the same tree twice, first byte for byte against hand-assembled code, then by running it.
// The interrupt stands before the variable's removal, so $x can still be read while the machine is
// paused; the second Run carries out the removal and reaches the end.
TEST(CompilerCodegen, GlobalIntDeclarationWithValue) {
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  VariableDef *x = AddGlobal(root);
  root.children.push_back(Assign(x, new Constant(QSCRIPT_TYPE_INT, "2")));
  root.children.push_back(new PopTop(nullptr, 1));
  root.children.push_back(new Interrupt);
  root.children.push_back(new VariableRemove(x));
  RcxAssembler want;
  want.AddVar(QSCRIPT_TYPE_INT, 0).PushInt(2).Assign(QSCRIPT_TYPE_INT, 0).Pop().Interrupt();
  want.KillVar(QSCRIPT_TYPE_INT, 0).End();
  EXPECT_EQ(Generate(dir, root), want.bytes);

  ScriptHost host;
  auto vm = host.Machine();
  ASSERT_EQ(vm->Load(dir.file("out.rcx").c_str()), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  int32_t v = 0;
  EXPECT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, 0, v));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
}

// Each case is a script of one constant. Numbers become a 4-byte word, strings a 2-byte length
// followed by the characters without a terminator. An empty or unset text encodes as the zero of
// its type instead of failing.
TEST(CompilerCodegen, ConstantEncodings) {
  struct Case {
    int type;
    qstring text;
    std::string bytes; // after the words 18, type
  };
  // An assembler with an empty name still writes a 6-byte header, 2 for the length and 4 for the
  // number. Cutting those off leaves the bare bytes of the word.
  auto word = [](int32_t v) { return RcxAssembler("").Int(v).bytes.substr(6); };
  // The float words are the IEEE single precision patterns of 1.5 and -2. String bytes that
  // contain a zero are built with an explicit length, since a plain literal would end at the first
  // zero byte.
  const Case cases[] = {
      {QSCRIPT_TYPE_FLOAT, "1.5", word(0x3FC00000)},
      {QSCRIPT_TYPE_FLOAT, "-2", word(int32_t(0xC0000000))},
      {QSCRIPT_TYPE_INT, "2", word(2)},
      {QSCRIPT_TYPE_INT, "-7", word(-7)},
      {QSCRIPT_TYPE_INT, "4294967297", word(1)}, // wraps like a 32-bit int
      {QSCRIPT_TYPE_STRING, "ab", std::string("\x02\x00", 2) + "ab"},
      {QSCRIPT_TYPE_STRING, "", std::string("\x00\x00", 2)},
      // The default return value of a function: the zero of its type.
      {QSCRIPT_TYPE_INT, "", word(0)},
      {QSCRIPT_TYPE_FLOAT, "", word(0)},
      {QSCRIPT_TYPE_INT, qstring(), word(0)},
      {QSCRIPT_TYPE_STRING, qstring(), std::string("\x00\x00", 2)},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.GetCString());
    Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
    root.children.push_back(new Constant(c.type, c.text));
    // The first assembler brings the header, the opcode and the type word. The closing end
    // instruction comes from a second one with its 6-byte header removed, so that the header
    // appears once.
    std::string want = RcxAssembler().Op(QSOP_PUSHCONST, c.type).bytes + c.bytes +
                       RcxAssembler("").End().bytes.substr(6);
    EXPECT_EQ(Generate(dir, root), want);
  }
}

// The writer comes before its target in the tree, so the address is unknown when the operand is
// written and has to be filled in later. The test reads the patched word back from the file and
// then runs the code to see that the assignment was skipped.
TEST(CompilerCodegen, ForwardJumpIsPatchedAndSkipsCode) {
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  VariableDef *x = AddGlobal(root);
  auto *exit = new PushMemAddress;
  auto *w = new PushMemWriter(QSROLE_PLAIN);
  // A jump is three blocks in this order: the writer that pushes the address, the condition, then
  // Goto. A zero condition takes the jump and a non-zero one falls through.
  w->SetTarget(exit);
  root.children.push_back(w);
  root.children.push_back(new Constant(QSCRIPT_TYPE_INT, "0")); // false: jump
  root.children.push_back(new Goto);
  root.children.push_back(Assign(x, new Constant(QSCRIPT_TYPE_INT, "5")));
  root.children.push_back(new PopTop(nullptr, 1));
  root.children.push_back(exit);
  root.children.push_back(new Interrupt);
  std::string bytes = Generate(dir, root);
  // Both positions are used as offsets into bytes below, so a negative one has to stop the test
  // here. The next check confirms that the target lies after the operand, which makes this a
  // forward jump.
  ASSERT_GE(w->operandPos, 0);
  ASSERT_GT(exit->address, w->operandPos);
  int32_t patched;
  memcpy(&patched, bytes.data() + w->operandPos, 4);
  EXPECT_EQ(patched, exit->address);
  int32_t op;
  memcpy(&op, bytes.data() + exit->address, 4);
  EXPECT_EQ(op, 28); // the address is the interrupt's

  ScriptHost host;
  auto vm = host.Machine();
  ASSERT_EQ(vm->Load(dir.file("out.rcx").c_str()), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  // Starting from -1 tells a real read of 0 apart from a read that stored nothing. A 5 here would
  // mean that the jump was not taken.
  int32_t v = -1;
  EXPECT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, 0, v));
  EXPECT_EQ(v, 0);
}

// The target is emitted before the writer, so its address is already known when the operand is
// written. Run as a loop, $x goes 0, 1, 2, 3: after 1 and 2 the comparison gives 0 and jumps back,
// after 3 it gives non-zero and falls through to the interrupt.
TEST(CompilerCodegen, BackwardJumpCarriesItsAddressAndLoops) {
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  VariableDef *x = AddGlobal(root);
  auto *start = new PushMemAddress;
  root.children.push_back(start);
  // $x = $x + 1
  root.children.push_back(
      Assign(x, Binary(QSOPK_ADD, new VariableCall(x), new Constant(QSCRIPT_TYPE_INT, "1"))));
  root.children.push_back(new PopTop(nullptr, 1));
  // back to start unless $x >= 3
  auto *w = new PushMemWriter(QSROLE_PLAIN);
  // The target may be set after start has been placed in the tree, as the link is a pointer and
  // the address is looked up during generation.
  w->SetTarget(start);
  root.children.push_back(w);
  root.children.push_back(
      Binary(QSOPK_GREATER_EQUAL, new VariableCall(x), new Constant(QSCRIPT_TYPE_INT, "3")));
  root.children.push_back(new Goto);
  root.children.push_back(new Interrupt);
  std::string bytes = Generate(dir, root);
  // The loop starts right behind the 13 header bytes (2 + 7 + 4) and the 16 bytes that declare $x.
  EXPECT_EQ(start->address, 13 + 16);
  int32_t written;
  memcpy(&written, bytes.data() + w->operandPos, 4);
  EXPECT_EQ(written, start->address);

  ScriptHost host;
  auto vm = host.Machine();
  ASSERT_EQ(vm->Load(dir.file("out.rcx").c_str()), QScriptVirtualMachine::QSVM_READY);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  int32_t v = -1;
  EXPECT_TRUE(ReadVar(*vm, QSCRIPT_TYPE_INT, 0, v));
  EXPECT_EQ(v, 3);
  // Three rounds have pushed addresses, conditions and assigned values. An empty stack shows that
  // Goto takes its operands off whether or not it jumps, and that PopTop balances the assignment.
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
}

// Runs three blocks that yield several values and leaves their results on the stack, so one look
// at the stack checks them together: 2 from the subtraction, 2 from the selection and 3 copies.
TEST(CompilerCodegen, ElementWiseSequencesRunAsMeant) {
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  // {10, 20} - {1, 2} element by element: right pushed first, then left.
  auto *left = new ArrayDecl(QSCRIPT_TYPE_INT);
  left->AddElement(new Constant(QSCRIPT_TYPE_INT, "10"));
  left->AddElement(new Constant(QSCRIPT_TYPE_INT, "20"));
  auto *right = new ArrayDecl(QSCRIPT_TYPE_INT);
  right->AddElement(new Constant(QSCRIPT_TYPE_INT, "1"));
  right->AddElement(new Constant(QSCRIPT_TYPE_INT, "2"));
  auto *sub = Binary(QSOPK_SUBTRACT, left, right);
  // operandSize is the number of elements on each side. It has to match both array literals, here
  // 2, so that 10 is paired with 1 and 20 with 2.
  sub->operandSize = 2;
  root.children.push_back(sub);
  // {5, 6, 7}.zx
  auto *sw = new Swizzle;
  auto *src = new ArrayDecl(QSCRIPT_TYPE_INT);
  for (const char *t : {"5", "6", "7"}) src->AddElement(new Constant(QSCRIPT_TYPE_INT, t));
  sw->operand = src;
  // sourceCount has to equal the number of values the operand pushes, 3 here. The indices then
  // pick from them in the order given: index 2 is 7 and index 0 is 5.
  sw->sourceCount = 3;
  sw->indices.push_back(new Constant(QSCRIPT_TYPE_INT, "2"));
  sw->indices.push_back(new Constant(QSCRIPT_TYPE_INT, "0"));
  root.children.push_back(sw);
  // 4 repeated three times
  root.children.push_back(new CopyTopStack(new Constant(QSCRIPT_TYPE_INT, "4"), 3));
  // No PopTop precedes the interrupt on purpose, since the values left behind are what the test
  // reads.
  root.children.push_back(new Interrupt);
  Generate(dir, root);

  ScriptHost host;
  auto vm = host.Machine();
  ASSERT_EQ(vm->Load(dir.file("out.rcx").c_str()), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  // From the bottom up: 10 - 1 and 20 - 2, then elements 2 and 0 of {5, 6, 7}, then three times 4.
  // The count is asserted first, because the loop reads seven slots.
  const int32_t want[] = {9, 18, 7, 5, 4, 4, 4};
  ASSERT_EQ(vm->GetValueStack()->GetCount(), 7);
  for (int i = 0; i < 7; i++) EXPECT_EQ(IntAt(*vm, i), want[i]) << i;
}

// Values and indices are paired in order, so 8 goes to element 2 and 9 to element 0, while element
// 1 keeps its initial 0. Only the two ends of the file are compared as bytes; the assignment
// between them is judged by running it.
TEST(CompilerCodegen, ArrayElementsAssignedThroughIndices) {
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  VariableDef *v = AddGlobal(root, "$v", QSCRIPT_TYPE_INT, 3);
  // $v[2], $v[0] = 8, 9
  auto *vals = new ArrayDecl(QSCRIPT_TYPE_INT);
  vals->AddElement(new Constant(QSCRIPT_TYPE_INT, "8"));
  vals->AddElement(new Constant(QSCRIPT_TYPE_INT, "9"));
  auto *call = new VariableCall(v);
  call->AddIndex(new Constant(QSCRIPT_TYPE_INT, "2"));
  call->AddIndex(new Constant(QSCRIPT_TYPE_INT, "0"));
  auto *op = new Operator(QSOPK_ASSIGN);
  op->left = call;
  op->right = vals;
  root.children.push_back(op);
  // Two elements were assigned, so two values remain on the stack and both have to be popped.
  root.children.push_back(new PopTop(nullptr, 2));
  root.children.push_back(new Interrupt);
  root.children.push_back(new VariableRemove(v));
  std::string bytes = Generate(dir, root);
  // three addvar and three killvar, the last element first
  RcxAssembler head;
  head.AddVar(QSCRIPT_TYPE_INT, 0).AddVar(QSCRIPT_TYPE_INT, 1).AddVar(QSCRIPT_TYPE_INT, 2);
  EXPECT_EQ(bytes.substr(0, head.bytes.size()), head.bytes);
  RcxAssembler tail("");
  tail.KillVar(QSCRIPT_TYPE_INT, 2).KillVar(QSCRIPT_TYPE_INT, 1).KillVar(QSCRIPT_TYPE_INT, 0).End();
  // The tail was assembled behind a 6-byte header that is not part of the comparison. Its length
  // is therefore reduced by 6 to find where the killvar instructions start in the file.
  EXPECT_EQ(bytes.substr(bytes.size() - (tail.bytes.size() - 6)), tail.bytes.substr(6));

  ScriptHost host;
  auto vm = host.Machine();
  ASSERT_EQ(vm->Load(dir.file("out.rcx").c_str()), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  int32_t e0 = -1, e1 = -1, e2 = -1;
  ReadVar(*vm, QSCRIPT_TYPE_INT, 0, e0);
  ReadVar(*vm, QSCRIPT_TYPE_INT, 1, e1);
  ReadVar(*vm, QSCRIPT_TYPE_INT, 2, e2);
  EXPECT_EQ(e0, 9);
  EXPECT_EQ(e1, 0);
  EXPECT_EQ(e2, 8);
  EXPECT_EQ(vm->GetValueStack()->GetCount(), 0);
}

// Each case adds one block that cannot be generated. The failure has to reach the top from inside
// calls and array literals too, remove the output of an earlier run, leave no temporary and report
// one message.
TEST(CompilerCodegen, FailingGenerationLeavesNoLoadableFile) {
  MessageCapture capture;
  TempDir dir;
  std::string target = dir.file("out.rcx");
  struct Case {
    const char *what;
    // Adds the failing block as the last child of the given root; the cleanup at the end of the
    // loop relies on it being last.
    std::function<void(Scope &)> build;
  };
  const Case cases[] = {
      {"constant of a host type",
       [](Scope &r) { r.children.push_back(new Constant(QSCRIPT_TYPE_FILE, "")); }},
      {"operator of unknown kind",
       [](Scope &r) {
         // Both operands are valid, so the kind 20 is the sole reason for this failure.
         r.children.push_back(
             Binary(20, new Constant(QSCRIPT_TYPE_INT, "1"), new Constant(QSCRIPT_TYPE_INT, "2")));
       }},
      {"operator without left operand",
       [](Scope &r) {
         r.children.push_back(Binary(QSOPK_ADD, nullptr, new Constant(QSCRIPT_TYPE_INT, "2")));
       }},
      {"assignment to a constant",
       [](Scope &r) {
         r.children.push_back(Binary(QSOPK_ASSIGN, new Constant(QSCRIPT_TYPE_INT, "1"),
                                     new Constant(QSCRIPT_TYPE_INT, "2")));
       }},
      {"failure inside a call",
       [](Scope &r) {
         // The call itself is well formed and only a block inside it fails, so the result of
         // generating nested blocks must not be dropped.
         auto *f = new FunctionCall(QSCRIPT_TYPE_INT, 1, "f");
         f->blocks.push_back(new Constant(QSCRIPT_TYPE_FILE, ""));
         r.children.push_back(f);
       }},
      {"failure inside an array literal",
       [](Scope &r) {
         auto *a = new ArrayDecl(QSCRIPT_TYPE_INT);
         // The first element is valid, so the failure comes after part of the literal has been
         // handled.
         a->AddElement(new Constant(QSCRIPT_TYPE_INT, "1"));
         a->AddElement(new Constant(QSCRIPT_TYPE_NONE, "1"));
         r.children.push_back(a);
       }},
      {"jump whose target is never written",
       [](Scope &r) {
         auto *w = new PushMemWriter(QSROLE_PLAIN);
         w->SetTarget(new PushMemAddress); // kept outside the tree
         r.children.push_back(w);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(target, RcxAssembler().End().bytes); // an older compile
    capture.clear();
    Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
    // A valid constant comes first, so the failure occurs in the middle of the tree and not at its
    // first block.
    root.children.push_back(new Constant(QSCRIPT_TYPE_INT, "1"));
    c.build(root);
    EXPECT_EQ(Generate(dir, root, false), "");
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(FolderEntries(dir), 0);
    // Asserted and not just expected, because the next check reads the first captured text.
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.texts()[0],
              "QScriptCodeGenerator::Generate: Code generation failed '" + target + "'.\n");
    ScriptHost host;
    EXPECT_EQ(host.Machine()->Load(target.c_str()), QScriptVirtualMachine::QSVM_NO_PROGRAM);
    // The loose jump target hangs in no child list, so the test deletes it itself. This has to
    // happen while root still exists, since the pointer is reached through the writer in it.
    if (root.children.back()->kind == QSBLOCK_PUSH_MEM_WRITER)
      delete static_cast<PushMemWriter *>(root.children.back())->target;
  }
}

// The extension check is case-sensitive, so "a.RCX" is refused. A missing folder is not created
// either. The messages are read by position, which depends on the two calls staying in this order.
TEST(CompilerCodegen, RefusesBadTargets) {
  MessageCapture capture;
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  std::string upper = dir.file("a.RCX");
  EXPECT_FALSE(QScriptCodeGenerator::Generate("RScript", 955, upper.c_str(), &root));
  EXPECT_EQ(capture.texts().at(0),
            "QScriptCodeGenerator::Generate: Extension not supported '" + upper + "'.\n");
  std::string missing = dir.file("no/such/folder/a.rcx");
  EXPECT_FALSE(QScriptCodeGenerator::Generate("RScript", 955, missing.c_str(), &root));
  EXPECT_EQ(capture.texts().at(1), "Failed to open " + missing + " for saving.\n");
  EXPECT_EQ(FolderEntries(dir), 0);
}

// An empty name is allowed and still takes its 2-byte length. The file is then 2 + 4 header bytes
// and the 4-byte end instruction.
TEST(CompilerCodegen, EmptySignatureName) {
  TempDir dir;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  std::string path = dir.file("e.rcx");
  ASSERT_TRUE(QScriptCodeGenerator::Generate("", 7, path.c_str(), &root));
  EXPECT_EQ(ReadFileBytes(path), RcxAssembler("", 7).End().bytes);
}

} // namespace
