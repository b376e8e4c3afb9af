// The type resolver: type names, operator result types, conversions and
// assignments, all asked of the value types by probes run in memory.
#include "rcx_assembler.h"

#include "vendax/script/script_type.h"
#include "vendax/script/script_type_resolver.h"
#include "vendax/script/script_words.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace vtest;
using namespace QScriptCompBlocks;

namespace {

// A host handle type that compares but has no arithmetic.
class HandleType : public QScriptStackType<int32_t> {
public:
  explicit HandleType(int index) : QScriptStackType<int32_t>(index) {}
  qstring GetName() override { return "car"; }
  qstring GetDescription() override { return "A car."; }
  bool Equal() override {
    if (valueStack->GetSecondType() != GetTypeIndex()) return false;
    int32_t a, b;
    if (!valueStack->Pop(GetTypeIndex(), a) || !valueStack->Pop(GetTypeIndex(), b)) return false;
    return valueStack->Push(QSCRIPT_TYPE_INT, int32_t(a == b));
  }
};

struct ResolverFixture : ::testing::Test {
  MessageCapture capture; // failing probes warn; the log file stays out of the folder
  ScriptHost host;
  std::unique_ptr<QScriptTypeResolver> resolver;
  TempDir work{true}; // the working folder, to see that nothing is written there
  ResolverFixture() {
    host.types.AddType(5, new HandleType(5));
    resolver = std::make_unique<QScriptTypeResolver>("RScript", 955, &host.callbacks, &host.types);
  }
  int OperatorType(int kind, BaseBlock *left, BaseBlock *right) {
    Operator op(kind);
    op.left = left;
    op.right = right;
    return resolver->GetBlockType(&op);
  }
};

BaseBlock *Value(int type) { return new Constant(type, ""); }

TEST_F(ResolverFixture, TypeNamesAndIndices) {
  const struct {
    const char *name;
    int index;
  } cases[] = {{"void", 40}, {"int", 38}, {"float", 39}, {"string", 37}, {"file", 36},
               {"car", 5},   {"Int", 41}, {"", 41},      {"none", 41}};
  for (auto &c : cases) EXPECT_EQ(resolver->GetTypeIndex(c.name), c.index) << c.name;
  EXPECT_STREQ(resolver->GetTypeName(38).GetCString(), "int");
  EXPECT_STREQ(resolver->GetTypeName(5).GetCString(), "car");
  EXPECT_STREQ(resolver->GetTypeName(40).GetCString(), "");
  EXPECT_STREQ(resolver->GetTypeName(6).GetCString(), "");
  EXPECT_TRUE(resolver->IsSharingAllowed(38));
  EXPECT_FALSE(resolver->IsSharingAllowed(36));
  EXPECT_FALSE(resolver->IsSharingAllowed(5));
  EXPECT_FALSE(resolver->IsSharingAllowed(41));
  EXPECT_EQ(resolver->ClassifyWord("int"), QSKEY_TYPE);
  EXPECT_EQ(resolver->ClassifyWord("car"), QSKEY_TYPE);
  EXPECT_EQ(resolver->ClassifyWord("void"), QSKEY_VOID);
  EXPECT_EQ(resolver->ClassifyWord("while"), QSKEY_WHILE);
  EXPECT_EQ(resolver->ClassifyWord("$x"), QSKEY_NONE);
}

TEST_F(ResolverFixture, ResultTypesOfMixedOperations) {
  const struct {
    int kind, left, right, result; // 41: the probe fails
  } cases[] = {
      {QSOPK_ADD, 38, 38, 38},    {QSOPK_ADD, 38, 39, 38},       {QSOPK_ADD, 39, 38, 39},
      {QSOPK_ADD, 38, 37, 37},    {QSOPK_ADD, 37, 38, 37},       {QSOPK_ADD, 39, 37, 41},
      {QSOPK_ADD, 37, 37, 37},    {QSOPK_SUBTRACT, 37, 38, 41},  {QSOPK_MULTIPLY, 39, 39, 39},
      {QSOPK_DIVIDE, 38, 38, 38}, {QSOPK_MODULO, 39, 38, 39},    {QSOPK_LESS, 39, 38, 38},
      {QSOPK_EQUAL, 37, 38, 38},  {QSOPK_NOT_EQUAL, 37, 37, 38}, {QSOPK_GREATER_EQUAL, 37, 37, 41},
      {QSOPK_OR, 39, 38, 38},     {QSOPK_AND, 38, 38, 38},       {QSOPK_EQUAL, 36, 36, 41},
      {QSOPK_EQUAL, 5, 5, 38},    {QSOPK_ADD, 5, 5, 41},         {QSOPK_ADD, 40, 38, 41},
      {QSOPK_ADD, 38, 41, 41},    {QSOPK_ASSIGN, 39, 38, 39},    {QSOPK_ASSIGN, 39, 37, 41},
      {QSOPK_ASSIGN, 37, 39, 37}, {QSOPK_ASSIGN, 38, 37, 38},    {QSOPK_ASSIGN, 36, 38, 41},
      {17, 38, 38, 41},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.left << " " << c.right);
    EXPECT_EQ(OperatorType(c.kind, Value(c.left), Value(c.right)), c.result);
  }
}

TEST_F(ResolverFixture, OperatorTypeIsKeptAndNestedOperatorsResolve) {
  // ($a + 1.5) * "x" : int + float is int, int * string fails
  VariableDef a(38, "$a", 0);
  auto *sum = new Operator(QSOPK_ADD);
  sum->left = new VariableCall(&a);
  sum->right = new Constant(39, "1.5");
  Operator outer(QSOPK_MULTIPLY);
  outer.left = sum;
  outer.right = new Constant(37, "x");
  int type = 0;
  EXPECT_FALSE(resolver->GetBlockType(&outer, type));
  EXPECT_EQ(type, 41);
  EXPECT_EQ(sum->resultType, 38);
  EXPECT_EQ(outer.resultType, 41);
  outer.operatorKind = QSOPK_ADD;
  EXPECT_TRUE(resolver->GetBlockType(&outer, type));
  EXPECT_EQ(type, 37);
}

TEST_F(ResolverFixture, CanConvertTable) {
  const struct {
    int target, source;
    bool ok;
  } cases[] = {{38, 37, true},  {38, 39, true},  {39, 38, true},  {37, 39, true},  {37, 38, true},
               {39, 37, true},  {38, 38, true},  {36, 38, false}, {38, 36, false}, {5, 38, false},
               {38, 40, false}, {41, 38, false}, {38, 41, false}, {7, 38, false}};
  for (auto &c : cases)
    EXPECT_EQ(resolver->CanConvert(c.target, c.source), c.ok) << c.target << " from " << c.source;
}

TEST_F(ResolverFixture, CanAssignTable) {
  const struct {
    int target, value;
    bool ok;
  } cases[] = {{39, 37, false}, {39, 38, true},  {37, 39, true}, {38, 39, true},
               {36, 36, true},  {36, 38, false}, {5, 5, false},  {38, 41, false}};
  for (auto &c : cases) {
    std::unique_ptr<BaseBlock> value(Value(c.value));
    EXPECT_EQ(resolver->CanAssign(value.get(), c.target), c.ok) << c.target << " = " << c.value;
  }
}

TEST_F(ResolverFixture, BlockTypes) {
  VariableDef f(39, "$f", 3);
  VariableCall call(&f);
  Convert conv(37, nullptr, 1);
  FunctionCall fc(40, 0, "f");
  ArrayDecl arr(39);
  ExternalFunc ext(7003);
  const struct {
    BaseBlock *block;
    int type;
  } cases[] = {{&f, 39},   {&call, 39}, {&conv, 37},  {&fc, 40},
               {&arr, 39}, {&ext, 41},  {nullptr, 41}};
  for (auto &c : cases) EXPECT_EQ(resolver->GetBlockType(c.block), c.type);
}

TEST_F(ResolverFixture, SwizzleTakesTheTypeOfTheValuesItSelectsFrom) {
  Swizzle empty;
  EXPECT_EQ(resolver->GetBlockType(&empty), 41);
  VariableDef f(39, "$f", 4);
  Swizzle sw;
  sw.operand = new VariableCall(&f);
  sw.indices.push_back(new Constant(38, "1"));
  EXPECT_EQ(resolver->GetBlockType(&sw), 39);
  EXPECT_EQ(sw.resultType, 39);
  // Assigned to an int, the float selection is converted.
  EXPECT_TRUE(resolver->CanAssign(&sw, 38));
  // From a host type: the selection is of that type, never int.
  VariableDef cars(5, "$cars", 2);
  Swizzle pick;
  pick.operand = new VariableCall(&cars);
  pick.indices.push_back(new Constant(38, "0"));
  EXPECT_EQ(resolver->GetBlockType(&pick), 5);
  EXPECT_FALSE(resolver->CanAssign(&pick, 38));
}

TEST_F(ResolverFixture, NoFilesAnywhere) {
  for (int i = 0; i < 5; i++) {
    OperatorType(QSOPK_ADD, Value(39), Value(37)); // a failing probe
    OperatorType(QSOPK_ADD, Value(38), Value(37));
    resolver->CanConvert(36, 38);
  }
  for (auto &e : std::filesystem::directory_iterator(work.path())) ADD_FAILURE() << e.path();
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::temp_directory_path() / "temp_parser0.rcx"));
}

TEST_F(ResolverFixture, ProbesLeaveTheHostsMachinesAlone) {
  // A host machine with a variable keeps it across probes; probes bind the
  // shared types to their own machine, so the host rebinds before its run.
  auto vm = host.Machine();
  std::string path = work.file("p.rcx");
  RcxAssembler code;
  code.AddVar(38, 3).PushInt(4).Assign(38, 3).Pop().Interrupt().End();
  code.Save(path);
  ASSERT_EQ(vm->Load(path.c_str()), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  EXPECT_EQ(OperatorType(QSOPK_ADD, Value(38), Value(39)), 38);
  EXPECT_TRUE(resolver->CanConvert(39, 38));
  int32_t v = 0;
  EXPECT_TRUE(ReadVar(*vm, 38, 3, v));
  EXPECT_EQ(v, 4);
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  std::filesystem::remove(path);
}

} // namespace
