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

// The language's own types, short for the tables of cases.
constexpr int T_FILE = QSCRIPT_TYPE_FILE, T_STRING = QSCRIPT_TYPE_STRING, T_INT = QSCRIPT_TYPE_INT,
              T_FLOAT = QSCRIPT_TYPE_FLOAT, T_NONE = QSCRIPT_TYPE_NONE,
              T_UNKNOWN = QSCRIPT_TYPE_UNKNOWN;
constexpr int T_CAR = 5; // HandleType's index

// A host handle type that compares but has no arithmetic.
class HandleType : public QScriptStackType<int32_t> {
public:
  explicit HandleType(int index) : QScriptStackType<int32_t>(index) {}
  qstring GetName() override { return "car"; }
  qstring GetDescription() override { return "A car."; }
  // Replaces the two operands with an int, which is why the resolver reports int for car == car.
  // The type of the second operand is checked before anything is popped, so a mismatch leaves the
  // stack untouched.
  bool Equal() override {
    if (valueStack_->GetSecondType() != GetTypeIndex()) return false;
    int32_t a, b;
    if (!valueStack_->Pop(GetTypeIndex(), a) || !valueStack_->Pop(GetTypeIndex(), b)) return false;
    return valueStack_->Push(QSCRIPT_TYPE_INT, int32_t(a == b));
  }
};

// Member order matters. The resolver keeps to objects inside host, so it is declared after it and
// destroyed before it. The working folder is already switched when the constructor body creates
// the resolver, so a file written at that point would be noticed as well.
struct ResolverFixture : ::testing::Test {
  MessageCapture capture; // failing probes warn; the log file stays out of the folder
  ScriptHost host;
  std::unique_ptr<QScriptTypeResolver> resolver;
  TempDir work{true}; // the working folder, to see that nothing is written there
  ResolverFixture() {
    // The car type is registered before the resolver is built, so its name and operators are there
    // from the start.
    host.types.AddType(T_CAR, new HandleType(T_CAR));
    resolver = std::make_unique<QScriptTypeResolver>("RScript", 955, &host.callbacks, &host.types);
  }
  // A new Operator is used for each question, so no result type kept from an earlier one can
  // influence the answer. Callers pass newly made operands and do not use them afterwards.
  int OperatorType(int kind, BaseBlock *left, BaseBlock *right) {
    Operator op(kind);
    op.left = left;
    op.right = right;
    return resolver->GetBlockType(&op);
  }
};

// The text stays empty because the resolver tests using this ask about types and not about values.
BaseBlock *Value(int type) { return new Constant(type, ""); }

// Names are matched exactly, so "Int" is unknown. The mapping is not symmetric for void: the name
// gives T_NONE, but T_NONE gives an empty name. Index 6 has no type registered and also gives an
// empty name.
TEST_F(ResolverFixture, TypeNamesAndIndices) {
  const struct {
    const char *name;
    int index;
  } cases[] = {{"void", T_NONE},     {"int", T_INT},   {"float", T_FLOAT},
               {"string", T_STRING}, {"file", T_FILE}, {"car", T_CAR},
               {"Int", T_UNKNOWN},   {"", T_UNKNOWN},  {"none", T_UNKNOWN}};
  for (auto &c : cases) EXPECT_EQ(resolver->GetTypeIndex(c.name), c.index) << c.name;
  EXPECT_STREQ(resolver->GetTypeName(T_INT).GetCString(), "int");
  EXPECT_STREQ(resolver->GetTypeName(T_CAR).GetCString(), "car");
  EXPECT_STREQ(resolver->GetTypeName(T_NONE).GetCString(), "");
  EXPECT_STREQ(resolver->GetTypeName(6).GetCString(), "");
  EXPECT_TRUE(resolver->IsSharingAllowed(T_INT));
  EXPECT_FALSE(resolver->IsSharingAllowed(T_FILE));
  EXPECT_FALSE(resolver->IsSharingAllowed(T_CAR));
  EXPECT_FALSE(resolver->IsSharingAllowed(T_UNKNOWN));
  // The name of a host type counts as a type word just like "int", while "void" has a class of its
  // own.
  EXPECT_EQ(resolver->ClassifyWord("int"), QSKEY_TYPE);
  EXPECT_EQ(resolver->ClassifyWord("car"), QSKEY_TYPE);
  EXPECT_EQ(resolver->ClassifyWord("void"), QSKEY_VOID);
  EXPECT_EQ(resolver->ClassifyWord("while"), QSKEY_WHILE);
  EXPECT_EQ(resolver->ClassifyWord("$x"), QSKEY_NONE);
}

// Arithmetic between int and float takes the type of the left side, so int + float is int and
// float + int is float. A string on either side of an int makes a string, but float + string
// fails. Comparisons and logical operators give int whatever they compare.
TEST_F(ResolverFixture, ResultTypesOfMixedOperations) {
  const struct {
    int kind, left, right, result; // T_UNKNOWN: the probe fails
  } cases[] = {
      {QSOPK_ADD, T_INT, T_INT, T_INT},
      {QSOPK_ADD, T_INT, T_FLOAT, T_INT},
      {QSOPK_ADD, T_FLOAT, T_INT, T_FLOAT},
      {QSOPK_ADD, T_INT, T_STRING, T_STRING},
      {QSOPK_ADD, T_STRING, T_INT, T_STRING},
      {QSOPK_ADD, T_FLOAT, T_STRING, T_UNKNOWN},
      {QSOPK_ADD, T_STRING, T_STRING, T_STRING},
      {QSOPK_SUBTRACT, T_STRING, T_INT, T_UNKNOWN},
      {QSOPK_MULTIPLY, T_FLOAT, T_FLOAT, T_FLOAT},
      {QSOPK_DIVIDE, T_INT, T_INT, T_INT},
      {QSOPK_MODULO, T_FLOAT, T_INT, T_FLOAT},
      {QSOPK_LESS, T_FLOAT, T_INT, T_INT},
      {QSOPK_EQUAL, T_STRING, T_INT, T_INT},
      {QSOPK_NOT_EQUAL, T_STRING, T_STRING, T_INT},
      {QSOPK_GREATER_EQUAL, T_STRING, T_STRING, T_UNKNOWN},
      {QSOPK_OR, T_FLOAT, T_INT, T_INT},
      {QSOPK_AND, T_INT, T_INT, T_INT},
      {QSOPK_EQUAL, T_FILE, T_FILE, T_UNKNOWN},
      {QSOPK_EQUAL, T_CAR, T_CAR, T_INT},
      {QSOPK_ADD, T_CAR, T_CAR, T_UNKNOWN},
      {QSOPK_ADD, T_NONE, T_INT, T_UNKNOWN},
      {QSOPK_ADD, T_INT, T_UNKNOWN, T_UNKNOWN},
      {QSOPK_ASSIGN, T_FLOAT, T_INT, T_FLOAT},
      {QSOPK_ASSIGN, T_FLOAT, T_STRING, T_UNKNOWN},
      {QSOPK_ASSIGN, T_STRING, T_FLOAT, T_STRING},
      {QSOPK_ASSIGN, T_INT, T_STRING, T_INT},
      {QSOPK_ASSIGN, T_FILE, T_INT, T_UNKNOWN},
      {17, T_INT, T_INT, T_UNKNOWN},
  };
  // The trace prints kind, left and right, because a failed row would otherwise show nothing but
  // the two result types.
  for (auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.left << " " << c.right);
    EXPECT_EQ(OperatorType(c.kind, Value(c.left), Value(c.right)), c.result);
  }
}

// Asking for the outer type also resolves the inner operator and stores its result. The inner int
// therefore remains known even though the outer multiplication fails.
TEST_F(ResolverFixture, OperatorTypeIsKeptAndNestedOperatorsResolve) {
  // ($a + 1.5) * "x" : int + float is int, int * string fails
  VariableDef a(T_INT, "$a", 0);
  auto *sum = new Operator(QSOPK_ADD);
  sum->left = new VariableCall(&a);
  sum->right = new Constant(T_FLOAT, "1.5");
  Operator outer(QSOPK_MULTIPLY);
  outer.left = sum;
  outer.right = new Constant(T_STRING, "x");
  // Preset to a value other than T_UNKNOWN, so the check below proves that a failure writes the
  // output too.
  int type = 0;
  EXPECT_FALSE(resolver->GetBlockType(&outer, type));
  EXPECT_EQ(type, T_UNKNOWN);
  EXPECT_EQ(sum->resultType, T_INT);
  EXPECT_EQ(outer.resultType, T_UNKNOWN);
  // The stored T_UNKNOWN must not be taken as a final answer: with the kind changed, the same
  // block is worked out again as int + string, which is string.
  outer.operatorKind = QSOPK_ADD;
  EXPECT_TRUE(resolver->GetBlockType(&outer, type));
  EXPECT_EQ(type, T_STRING);
}

// Int, float and string convert into one another in the pairs listed. Conversions that involve
// file, car, void, an unknown type or the unregistered index 7 are refused.
TEST_F(ResolverFixture, CanConvertTable) {
  const struct {
    int target, source;
    bool ok;
  } cases[] = {{T_INT, T_STRING, true},   {T_INT, T_FLOAT, true},  {T_FLOAT, T_INT, true},
               {T_STRING, T_FLOAT, true}, {T_STRING, T_INT, true}, {T_FLOAT, T_STRING, true},
               {T_INT, T_INT, true},      {T_FILE, T_INT, false},  {T_INT, T_FILE, false},
               {T_CAR, T_INT, false},     {T_INT, T_NONE, false},  {T_UNKNOWN, T_INT, false},
               {T_INT, T_UNKNOWN, false}, {7, T_INT, false}};
  for (auto &c : cases)
    EXPECT_EQ(resolver->CanConvert(c.target, c.source), c.ok) << c.target << " from " << c.source;
}

// Assignment is stricter than conversion: a string converts to float, yet assigning it to a float
// is refused. File accepts file, whereas car refuses even car, since HandleType overrides nothing
// for assignment.
TEST_F(ResolverFixture, CanAssignTable) {
  const struct {
    int target, value;
    bool ok;
  } cases[] = {{T_FLOAT, T_STRING, false}, {T_FLOAT, T_INT, true},   {T_STRING, T_FLOAT, true},
               {T_INT, T_FLOAT, true},     {T_FILE, T_FILE, true},   {T_FILE, T_INT, false},
               {T_CAR, T_CAR, false},      {T_INT, T_UNKNOWN, false}};
  for (auto &c : cases) {
    // CanAssign merely looks at the block, so the test keeps ownership and frees it after each
    // row.
    std::unique_ptr<BaseBlock> value(Value(c.value));
    EXPECT_EQ(resolver->CanAssign(value.get(), c.target), c.ok) << c.target << " = " << c.value;
  }
}

// These blocks state their type without operands being examined: the conversion answers with its
// target type despite a null operand, and the array literal with its element type while empty. An
// external call by id and a null block give T_UNKNOWN.
TEST_F(ResolverFixture, BlockTypes) {
  VariableDef f(T_FLOAT, "$f", 3);
  VariableCall call(&f);
  Convert conv(T_STRING, nullptr, 1);
  FunctionCall fc(T_NONE, 0, "f");
  ArrayDecl arr(T_FLOAT);
  ExternalFunc ext(7003);
  const struct {
    BaseBlock *block;
    int type;
  } cases[] = {{&f, T_FLOAT},   {&call, T_FLOAT},  {&conv, T_STRING},   {&fc, T_NONE},
               {&arr, T_FLOAT}, {&ext, T_UNKNOWN}, {nullptr, T_UNKNOWN}};
  for (auto &c : cases) EXPECT_EQ(resolver->GetBlockType(c.block), c.type);
}

// The type comes from the operand and not from the int indices. A swizzle without an operand has
// no type to pass on and gives T_UNKNOWN.
TEST_F(ResolverFixture, SwizzleTakesTheTypeOfTheValuesItSelectsFrom) {
  Swizzle empty;
  EXPECT_EQ(resolver->GetBlockType(&empty), T_UNKNOWN);
  VariableDef f(T_FLOAT, "$f", 4);
  Swizzle sw;
  sw.operand = new VariableCall(&f);
  sw.indices.push_back(new Constant(T_INT, "1"));
  EXPECT_EQ(resolver->GetBlockType(&sw), T_FLOAT);
  EXPECT_EQ(sw.resultType, T_FLOAT);
  // Assigned to an int, the float selection is converted.
  EXPECT_TRUE(resolver->CanAssign(&sw, T_INT));
  // From a host type: the selection is of that type, never int.
  VariableDef cars(T_CAR, "$cars", 2);
  // The index is an int constant, so a resolver that looked at the wrong block would answer int
  // here and allow the assignment.
  Swizzle pick;
  pick.operand = new VariableCall(&cars);
  pick.indices.push_back(new Constant(T_INT, "0"));
  EXPECT_EQ(resolver->GetBlockType(&pick), T_CAR);
  EXPECT_FALSE(resolver->CanAssign(&pick, T_INT));
}

// Failing and succeeding probes are mixed and repeated, so that a file left by either kind, in the
// working folder or under a fixed name in the temporary folder, would be found.
TEST_F(ResolverFixture, NoFilesAnywhere) {
  for (int i = 0; i < 5; i++) {
    OperatorType(QSOPK_ADD, Value(T_FLOAT), Value(T_STRING)); // a failing probe
    OperatorType(QSOPK_ADD, Value(T_INT), Value(T_STRING));
    resolver->CanConvert(T_FILE, T_INT);
  }
  // Names each stray file in the failure output; the check after it would only say that the folder
  // is not empty.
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
  // The program stops with variable 3 alive and holding 4. The probes below run during this pause,
  // which is when they could disturb the host's machine.
  code.AddVar(T_INT, 3).PushInt(4).Assign(T_INT, 3).Pop().Interrupt().End();
  code.Save(path);
  ASSERT_EQ(vm->Load(path.c_str()), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_INTERRUPTED);
  EXPECT_EQ(OperatorType(QSOPK_ADD, Value(T_INT), Value(T_FLOAT)), T_INT);
  EXPECT_TRUE(resolver->CanConvert(T_FLOAT, T_INT));
  int32_t v = 0;
  // The variable is read after two probes that used the same type objects, and must still hold 4.
  EXPECT_TRUE(ReadVar(*vm, T_INT, 3, v));
  EXPECT_EQ(v, 4);
  // The paused program also has to be able to continue to its end after the probes.
  EXPECT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  std::filesystem::remove(path);
}

} // namespace
