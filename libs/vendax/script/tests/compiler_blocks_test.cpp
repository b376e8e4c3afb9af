// The compiler's block tree and word tables: kinds and names, ownership and
// copies, capacities, keyword codes, element names, import paths, tree print.
#include "vendax/core/tests/support.h"
#include "vendax/script/script_blocks.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_messages.h"
#include "vendax/script/script_words.h"

#include <gtest/gtest.h>
#include <memory>

using namespace vtest;
using namespace QScriptCompBlocks;

namespace {

// Counts destructions, to see what a container deletes.
struct Probe : BaseBlock {
  // The counter lives outside the block, so it can be read after the block is gone, and it must
  // outlive each Probe. The constant kind only gives the base class something valid to hold.
  explicit Probe(int *deaths) : BaseBlock(QSBLOCK_CONSTANT), deaths(deaths) {}
  // Overrides a virtual destructor, so the count also rises when a container deletes the Probe
  // through a BaseBlock pointer.
  ~Probe() override { ++*deaths; }
  int *deaths;
};

// The codes are written as numbers and not as enum names, so that renumbering the enum fails here.
// The type name "int" gives 16 and not QSKEY_TYPE, because the word table knows no types. "For"
// and "iff" show that case and the whole word count.
TEST(CompilerWords, KeywordCodes) {
  const struct {
    const char *word;
    int code;
  } cases[] = {{"and", 1},       {"or", 2},         {"if", 3},      {"while", 4},   {"for", 4},
               {"else", 5},      {"true", 6},       {"false", 7},   {"void", 8},    {"func", 9},
               {"return", 10},   {"interrupt", 11}, {"import", 12}, {"shared", 13}, {"break", 14},
               {"continue", 15}, {"For", 16},       {"IF", 16},     {"do", 16},     {"int", 16},
               {"", 16},         {"$x", 16},        {"iff", 16}};
  for (auto &c : cases) EXPECT_EQ(GetKeywordCode(c.word), c.code) << c.word;
}

TEST(CompilerWords, SwizzleIndices) {
  const struct {
    const char *name;
    int index; // -1: no block
  } cases[] = {{"x", 0},    {"y", 1},    {"z", 2},     {"w", 3},    {"r", 0},    {"g", 1},
               {"b", 2},    {"a", 3},    {"m00", 0},   {"m03", 3},  {"m10", 4},  {"m13", 7},
               {"m23", 11}, {"m33", 15}, {"m4", -1},   {"m34", -1}, {"m44", -1}, {"m", -1},
               {"xy", -1},  {"q", -1},   {"m001", -1}, {"X", -1},   {"", -1}};
  for (auto &c : cases) {
    // The new block belongs to the test, and the unique_ptr frees it even when an ASSERT leaves
    // early.
    std::unique_ptr<Constant> k(GetSwizzleIndex(c.name));
    if (c.index < 0) {
      EXPECT_EQ(k, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->kind, QSBLOCK_CONSTANT);
    EXPECT_EQ(k->type, QSCRIPT_TYPE_INT);
    // The index is stored in the constant as text: "m23" gives "11", which ToInt turns back into
    // 11.
    EXPECT_EQ(k->text.ToInt(), c.index) << c.name;
  }
}

// "t/a/b/.." has its ".." at position 6 and the '/' before "b" at 3, so five characters go from
// there and "t/a" is left. A ".." that cannot be folded ends the work, and the path is returned as
// far as it got, with its slashes already changed.
TEST(CompilerWords, NormalizePath) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"scripts\\lib\\..\\x.rsx", "scripts/x.rsx"},
      {"a/b/../c", "a/c"},
      {"a/b/c/../../d.rsx", "a/d.rsx"},
      {"t/a/b/..", "t/a"},
      {"../x.rsx", "../x.rsx"},
      {"./../x.rsx", "./../x.rsx"},
      {"a/..x/b", "a/..x/b"}, // a name beginning with ".." is no step up
      {"a/./../b", "a/./../b"},
      {"a/../b", "b"},
      {"/../x", "/../x"},
      {"ab..c/d", "ab..c/d"}, // the first ".." not after '/' ends it
      {"a/b/c.rsx", "a/b/c.rsx"},
      {"", ""},
  };
  for (auto &c : cases) EXPECT_STREQ(NormalizePath(c.in).GetCString(), c.out) << c.in;
}

// The position in each array is the kind number, so a new kind must be added at its own place.
// Numbers with no name of their own, inside the range or beyond it, give "Unknown block".
TEST(CompilerBlocks, KindAndOperatorNames) {
  const char *kinds[] = {"var def",        "operator",      "push const",    "Unknown block",
                         "push var",       "func call",     "Unknown block", "converttop",
                         "Unknown block",  "ext func",      "var remove",    "poptop",
                         "stackobjtotop",  "goto start",    "var lock",      "var unlock",
                         "push mem write", "push mem addr", "interrupt",     "Scope",
                         "Unknown block"};
  for (int k = 0; k <= 20; k++) EXPECT_STREQ(GetBlockKindName(k), kinds[k]) << k;
  EXPECT_STREQ(GetBlockKindName(-1), "Unknown block");
  const char *ops[] = {"%", "*", "/", "+", "-", "==", "!=", "<", ">", "<=", ">=", "||", "&&", "="};
  // Runs in step with ops. An operator kind is not its opcode: "%" is kind 0 with opcode 6, and
  // "=" is kind 13 with opcode 1.
  const int opcodes[] = {6, 4, 5, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 1};
  for (int k = 0; k <= 13; k++) {
    EXPECT_STREQ(GetOperatorKindName(k), ops[k]);
    EXPECT_EQ(GetOperatorOpcode(k), opcodes[k]);
  }
  EXPECT_STREQ(GetOperatorKindName(14), "undefined");
  // No opcode in the table is negative, so -1 can mark an unknown kind.
  EXPECT_EQ(GetOperatorOpcode(14), -1);
  EXPECT_EQ(GetOperatorOpcode(-1), -1);
}

// The call does not own its definition, which is why arr can be a local; it is declared first and
// so outlives the call.
TEST(CompilerBlocks, CapacitiesOfIndicesAndElements) {
  VariableDef arr(QSCRIPT_TYPE_INT, "$a", 100);
  VariableCall call(&arr);
  for (int i = 0; i < 99; i++) ASSERT_TRUE(call.AddIndex(new Constant(QSCRIPT_TYPE_INT, "0"))) << i;
  // An accepted index belongs to the call and is freed with it. A refused one stays with the
  // caller, so the test has to delete it.
  auto *extra = new Constant(QSCRIPT_TYPE_INT, "0");
  EXPECT_FALSE(call.AddIndex(extra)); // the 100th
  delete extra;
  EXPECT_EQ(call.indexCount, 99);

  // The size 0 makes this a plain variable, which takes no index at all. As the block is refused,
  // idx can be a local that nobody deletes.
  VariableDef scalar(QSCRIPT_TYPE_INT, "$s", 0);
  VariableCall plain(&scalar);
  Constant idx(QSCRIPT_TYPE_INT, "0");
  EXPECT_FALSE(plain.AddIndex(&idx));

  ArrayDecl decl(QSCRIPT_TYPE_FLOAT);
  // An array declaration holds 100 elements, one more than the number of indices a call holds.
  for (int i = 0; i < 100; i++)
    ASSERT_TRUE(decl.AddElement(new Constant(QSCRIPT_TYPE_FLOAT, "1.0"))) << i;
  auto *more = new Constant(QSCRIPT_TYPE_FLOAT, "1.0");
  EXPECT_FALSE(decl.AddElement(more)); // the 101st
  delete more;
  EXPECT_EQ(decl.count, 100);
}

TEST(CompilerBlocks, ContainersDeleteWhatTheyOwnOnly) {
  // The expected 8 are the loop's condition and its child (2), the operand and two indices of the
  // swizzle (3), both sides of the operator (2) and the operand of StackObjToTop (1).
  int deaths = 0;
  {
    // Two blocks point to this definition, but only its own entry in root.children owns it. If
    // VariableRemove deleted it as well, it would be freed twice.
    auto *def = new VariableDef(QSCRIPT_TYPE_INT, "$v", 0);
    // Lives in an inner block so that its destructor has run before the count is checked.
    Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
    // Naming root as the parent does not attach the loop. The push_back below does, and without it
    // the loop would never be freed.
    auto *loop = new Scope("while", &root, QSSCOPE_LOOP, new Probe(&deaths)); // never closed
    root.children.push_back(loop);
    loop->children.push_back(new Probe(&deaths));
    auto *sw = new Swizzle;
    sw->operand = new Probe(&deaths);
    sw->indices.push_back(new Probe(&deaths));
    sw->indices.push_back(new Probe(&deaths));
    root.children.push_back(sw);
    root.children.push_back(def);
    root.children.push_back(new VariableRemove(def)); // leaves the definition alone
    auto *op = new Operator(QSOPK_ADD);
    op->left = new Probe(&deaths);
    op->right = new Probe(&deaths);
    root.children.push_back(op);
    root.children.push_back(new StackObjToTop(1, new Probe(&deaths)));
  }
  EXPECT_EQ(deaths, 8);
}

// Each field is set to something recognisable before the copy, so that a field that Clone forgets
// shows up. Operands must be new blocks, since two trees sharing one would both delete it.
TEST(CompilerBlocks, ClonesAreDeepAndKeepKindAndDepth) {
  VariableDef arr(QSCRIPT_TYPE_FLOAT, "$v", 3);
  auto *call = new VariableCall(&arr);
  call->AddIndex(new Constant(QSCRIPT_TYPE_INT, "2"));
  call->second = 4;
  Operator op(QSOPK_ASSIGN);
  op.left = call;
  op.right = new Convert(QSCRIPT_TYPE_FLOAT, new Constant(QSCRIPT_TYPE_INT, "7"), 1);
  op.resultType = QSCRIPT_TYPE_FLOAT;
  op.operandSize = 1;
  op.second = 2;
  std::unique_ptr<BaseBlock> c(op.Clone());
  ASSERT_NE(c, nullptr);
  auto *o = static_cast<Operator *>(c.get());
  EXPECT_EQ(o->kind, QSBLOCK_OPERATOR);
  EXPECT_EQ(o->second, 2);
  EXPECT_EQ(o->resultType, QSCRIPT_TYPE_FLOAT);
  EXPECT_EQ(o->operandSize, 1);
  ASSERT_NE(o->left, op.left);
  auto *lc = static_cast<VariableCall *>(o->left);
  // The definition is the exception to the deep copy: the clone points to the same arr, so arr
  // must outlive the clone too.
  EXPECT_EQ(lc->def, &arr); // shared definition
  EXPECT_EQ(lc->second, 4);
  ASSERT_EQ(lc->indexCount, 1);
  EXPECT_NE(lc->indices[0], call->indices[0]);
  EXPECT_STREQ(static_cast<Constant *>(lc->indices[0])->text.GetCString(), "2");
  auto *cv = static_cast<Convert *>(o->right);
  EXPECT_EQ(cv->targetType, QSCRIPT_TYPE_FLOAT);
  ASSERT_NE(cv->operand, nullptr);
  EXPECT_NE(cv->operand, op.right->operand);

  // External call groups copy; control blocks and Swizzle do not.
  FunctionCall ext(QSCRIPT_TYPE_FLOAT, 1, "sqrt.$");
  ext.blocks.push_back(new Constant(QSCRIPT_TYPE_FLOAT, "2.0"));
  ext.blocks.push_back(new ExternalFunc(7003));
  std::unique_ptr<BaseBlock> ec(ext.Clone());
  ASSERT_NE(ec, nullptr);
  EXPECT_EQ(static_cast<FunctionCall *>(ec.get())->blocks.size(), 2u);
  EXPECT_EQ(static_cast<ExternalFunc *>(static_cast<FunctionCall *>(ec.get())->blocks[1])->id,
            7003);
  // Null from Clone means "cannot be copied", so callers have to test for it.
  Swizzle sw;
  EXPECT_EQ(sw.Clone(), nullptr);
  Goto g;
  EXPECT_EQ(g.Clone(), nullptr);
}

TEST(CompilerBlocks, CopyingAScriptCallIsRefusedWithAMessage) {
  // $a[f(1)]++ would need the call twice; its code holds jumps.
  auto *call = new FunctionCall(QSCRIPT_TYPE_INT, 1, "f");
  auto *back = new PushMemAddress;
  auto *w = new PushMemWriter(QSROLE_PLAIN);
  // Links both ways: the writer learns its target, and the target lists the writer, as the count
  // below shows. A plain copy of the writer would still aim at the address block of the first
  // call.
  w->SetTarget(back);
  call->blocks.push_back(w);
  call->blocks.push_back(new Constant(QSCRIPT_TYPE_INT, "1"));
  call->blocks.push_back(new Goto);
  call->blocks.push_back(back);
  EXPECT_EQ(back->writers.size(), 1u);
  VariableDef arr(QSCRIPT_TYPE_INT, "$a", 4);
  VariableCall v(&arr);
  v.AddIndex(call);
  QScriptMessages messages;
  // The call sits inside an index of v, yet the whole copy is refused and no partial tree is
  // returned. The single message names the function that caused it.
  EXPECT_EQ(CloneBlock(&v, &messages), nullptr);
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(messages.Get(0)->level, QSMSG_ERROR);
  EXPECT_STREQ(messages.Get(0)->text.GetCString(),
               "Script function call 'f' can not be copied; store its value in a variable first.");
  Constant k(QSCRIPT_TYPE_INT, "1");
  std::unique_ptr<BaseBlock> kc(CloneBlock(&k, &messages));
  EXPECT_NE(kc, nullptr);
  // Still 1: a copy that succeeds adds no message.
  EXPECT_EQ(messages.Count(), 1);
}

// Builds the tree of $x = 2 and adds blocks that the printer has to survive: an operator without
// operands, an empty swizzle, and a nested scope.
TEST(CompilerBlocks, TreePrint) {
  MessageCapture capture;
  Scope root("root", nullptr, QSSCOPE_PLAIN, nullptr);
  auto *def = new VariableDef(QSCRIPT_TYPE_INT, "$x", 0);
  root.children.push_back(def);
  auto *op = new Operator(QSOPK_ASSIGN);
  op->left = new VariableCall(def);
  op->right = new Constant(QSCRIPT_TYPE_INT, "2");
  root.children.push_back(op);
  // Missing operands still print their L and R headings, with nothing below them.
  root.children.push_back(new Operator(QSOPK_SUBTRACT)); // no operands
  root.children.push_back(new Swizzle);
  auto *inner = new Scope("bracketed", &root, QSSCOPE_PLAIN, nullptr);
  inner->children.push_back(new ExternalFunc(7003));
  root.children.push_back(inner);
  root.children.push_back(new VariableRemove(def));
  QScriptTreePrint(&root);
  // One entry for each message, so line ends and leading blanks count. Blocks in the root scope
  // are indented by two blanks, operands by one more, and the blocks of the nested scope by four.
  // The swizzle has no printed name and appears as "Unknown block". The scope names "root" and
  // "bracketed" are not printed.
  const std::vector<std::string> want = {
      "---- TREEPRINT START ----",
      "---- SCOPESTART ----",
      "  ---- ",
      "  variable definition\n",
      "  type: 38\n",
      "  arr: 0\n",
      "  name: $x\n",
      "  ---- ",
      "  operator\n",
      "  type: =\n",
      "   operator---- L",
      "   ---- ",
      "   variable call\n",
      "   type: 38\n",
      "   name: $x\n",
      "   operator---- R",
      "   ---- ",
      "   constant\n",
      "   type: 38\n",
      "   val : 2\n",
      "  ---- ",
      "  operator\n",
      "  type: -\n",
      "   operator---- L",
      "   operator---- R",
      "  ---- ",
      "  Unknown block\n",
      "  ---- ",
      "  ---- SCOPESTART ----",
      "    ---- ",
      "    ext func 7003\n",
      "  ---- SCOPEEND ----",
      "  ---- ",
      "  variable remove\n",
      "  type: 38\n",
      "  name: $x\n",
      "---- SCOPEEND ----",
      "---- TREEPRINT END ----",
  };
  EXPECT_EQ(capture.texts(), want);
}

} // namespace
