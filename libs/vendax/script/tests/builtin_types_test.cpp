// What the language's int, float, string and file types make of each
// operator, conversion and assignment.
#include "rcx_assembler.h"

#include "vendax/script/script_number.h"
#include "vendax/script/script_type.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace vtest;

namespace {

// An operand or an expected result. The type says which of the three fields counts; -1 is no
// script type and stands for a run that fails.
struct Value {
  int type;
  int32_t i = 0;
  float f = 0;
  std::string s;
};
Value I(int32_t v) { return {QSCRIPT_TYPE_INT, v, 0, ""}; }
Value F(float v) { return {QSCRIPT_TYPE_FLOAT, 0, v, ""}; }
Value S(const std::string &v) { return {QSCRIPT_TYPE_STRING, 0, 0, v}; }
Value Fails() { return {-1, 0, 0, ""}; }

// A Value of another type, such as Fails(), pushes nothing, so it must not be used as an operand.
void Push(RcxAssembler &c, const Value &v) {
  if (v.type == QSCRIPT_TYPE_INT) c.PushInt(v.i);
  if (v.type == QSCRIPT_TYPE_FLOAT) c.PushFloat(v.f);
  if (v.type == QSCRIPT_TYPE_STRING) c.PushString(v.s);
}

// The tests compare these texts instead of the values. The type is part of the text, so int 1 and
// float 1 differ, while floats need to agree only in the six significant digits of %g.
std::string Show(const Value &v) {
  char text[128];
  if (v.type == QSCRIPT_TYPE_INT)
    snprintf(text, sizeof text, "int %d", v.i);
  else if (v.type == QSCRIPT_TYPE_FLOAT)
    snprintf(text, sizeof text, "float %g", v.f);
  else if (v.type == QSCRIPT_TYPE_STRING)
    snprintf(text, sizeof text, "string '%s'", v.s.c_str());
  else
    snprintf(text, sizeof text, "fails");
  return text;
}

// Runs the code and describes the one value it leaves, or "fails".
std::string Result(const RcxAssembler &code) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  if (LoadCode(*vm, dir, code) != 0) return "not loaded";
  MessageCapture quiet;
  int r = vm->Run();
  // Only code 7 counts as a script failure here. After another code the stack is still examined,
  // and a wrong result shows up there.
  if (r == 7) return "fails";
  QScriptStack *s = vm->GetValueStack();
  // The program must leave exactly one value. An operator that leaves an operand behind or takes
  // too many gives this text, which Show never produces, so the comparison fails and prints the
  // count.
  if (s->GetCount() != 1) return "stack of " + std::to_string(s->GetCount());
  // The type is read while the value is still on the stack, because it decides which variable Pop
  // has to fill.
  Value v{s->GetTopType(), 0, 0, ""};
  if (v.type == QSCRIPT_TYPE_INT) s->Pop(v.type, v.i);
  if (v.type == QSCRIPT_TYPE_FLOAT) s->Pop(v.type, v.f);
  if (v.type == QSCRIPT_TYPE_STRING) {
    qstring t;
    s->Pop(v.type, t);
    v.s = t.GetCString();
  }
  return Show(v);
}

// One program of a single operator. The type of expected is checked too, for example that int 5
// plus "abc" gives a string.
struct OperatorCase {
  Value left;
  int op;
  Value right;
  Value expected;
};

TEST(ScriptBuiltinTypes, OperatorTable) {
  // The int quotient 2147483647 / 3 shows the single precision at work: the dividend rounds to
  // 2147483648, and a third of that, about 715827882.67, rounds to the nearest multiple of 64,
  // 715827904. INT_MIN / -1 would be 2147483648, which is clamped to INT_MAX. Division by zero
  // returns the left operand. Text that does not read as a number makes both == and != give 0, as
  // "12a" does against 12, so != is not simply the opposite of ==.
  const OperatorCase cases[] = {
      // int and int: wrapping two's complement; division in single precision,
      // truncated toward zero, so it loses digits beyond 2^24
      {I(7), QSOP_DIVIDE, I(2), I(3)},
      {I(-7), QSOP_DIVIDE, I(2), I(-3)},
      {I(7), QSOP_DIVIDE, I(0), I(7)},
      {I(7), QSOP_MODULO, I(0), I(0)},
      {I(-7), QSOP_MODULO, I(3), I(-1)},
      {I(INT_MIN), QSOP_DIVIDE, I(-1), I(INT_MAX)},
      {I(INT_MIN), QSOP_MODULO, I(-1), I(0)},
      {I(16777217), QSOP_DIVIDE, I(1), I(16777216)},
      {I(16777215), QSOP_DIVIDE, I(2), I(8388607)},
      {I(2147483647), QSOP_DIVIDE, I(3), I(715827904)},
      {I(INT_MAX), QSOP_ADD, I(1), I(INT_MIN)},
      {I(INT_MIN), QSOP_SUBTRACT, I(1), I(INT_MAX)},
      {I(65536), QSOP_MULTIPLY, I(65536), I(0)},
      {I(3), QSOP_LESS, I(4), I(1)},
      {I(3), QSOP_GREATER_EQUAL, I(4), I(0)},
      {I(4), QSOP_LESS_EQUAL, I(4), I(1)},
      {I(4), QSOP_NOT_EQUAL, I(4), I(0)},
      // int and float: truncated results, floating comparison
      {I(7), QSOP_ADD, F(0.9f), I(7)},
      {I(-7), QSOP_ADD, F(-0.9f), I(-7)},
      {I(7), QSOP_DIVIDE, F(2.0f), I(3)},
      {I(7), QSOP_DIVIDE, F(0.0f), I(7)},
      {I(7), QSOP_MODULO, F(2.5f), I(2)},
      {I(7), QSOP_MODULO, F(0.0f), I(0)},
      {I(1), QSOP_MULTIPLY, F(3e20f), I(INT_MAX)},
      {I(1), QSOP_LESS, F(1.5f), I(1)},
      {I(2), QSOP_EQUAL, F(2.0f), I(1)},
      // int and string
      {I(5), QSOP_ADD, S("abc"), S("5abc")},
      {I(5), QSOP_SUBTRACT, S("abc"), Fails()},
      {I(5), QSOP_EQUAL, S("5"), Fails()},
      // float
      {F(7.0f), QSOP_DIVIDE, I(2), F(3.5f)},
      {F(7.0f), QSOP_DIVIDE, F(0.0f), F(7.0f)},
      {F(7.0f), QSOP_DIVIDE, I(0), F(7.0f)},
      {F(7.5f), QSOP_MODULO, F(2.0f), F(1.5f)},
      {F(7.5f), QSOP_MODULO, I(0), F(0.5f)},
      {F(1.5f), QSOP_ADD, I(2), F(3.5f)},
      {F(1.5f), QSOP_GREATER, I(1), I(1)},
      {F(1.5f), QSOP_ADD, S("x"), Fails()},
      {F(1.5f), QSOP_EQUAL, S("1.5"), Fails()},
      // string
      {S("ab"), QSOP_ADD, S("cd"), S("abcd")},
      {S("n="), QSOP_ADD, I(12), S("n=12")},
      {S("f="), QSOP_ADD, F(2.5f), S("f=2.500000")},
      {S("12"), QSOP_EQUAL, I(12), I(1)},
      {S("12"), QSOP_NOT_EQUAL, I(12), I(0)},
      {S("12a"), QSOP_EQUAL, I(12), I(0)},
      {S("12a"), QSOP_NOT_EQUAL, I(12), I(0)},
      {S("-12"), QSOP_EQUAL, I(-12), I(0)},
      {S("1.5"), QSOP_EQUAL, F(1.5f), I(1)},
      {S("1.5"), QSOP_NOT_EQUAL, F(2.5f), I(1)},
      {S("-"), QSOP_EQUAL, F(0.0f), I(0)},
      {S("-"), QSOP_NOT_EQUAL, F(0.0f), I(0)},
      {S("abc"), QSOP_EQUAL, S("abc"), I(1)},
      {S("abc"), QSOP_EQUAL, S("ABC"), I(0)},
      {S("abc"), QSOP_NOT_EQUAL, S("ABC"), I(1)},
      {S("abc"), QSOP_LESS, S("abd"), Fails()},
      {S("abc"), QSOP_SUBTRACT, S("c"), Fails()},
  };
  for (const OperatorCase &c : cases) {
    RcxAssembler code;
    // The right operand goes in first, so that the left one is on top of the stack when the
    // operator runs. In the other order 7 / 2 would be worked out as 2 / 7.
    Push(code, c.right);
    Push(code, c.left);
    code.Op(c.op).End();
    EXPECT_EQ(Result(code), Show(c.expected))
        << Show(c.left) << " " << QScriptOpName(c.op) << " " << Show(c.right);
  }
}

// The result is an int whatever the operand types are, so only its number is kept here.
struct LogicCase {
  Value a, b;
  int op;
  int32_t expected;
};

// The result is a truth value and not one of the operands: 0 or 5 gives 1, not 5. Floats are
// tested as floats, since 0.5f counts as true although it would truncate to int 0.
TEST(ScriptBuiltinTypes, LogicalOperatorsTakeTruthValues) {
  const LogicCase cases[] = {
      {I(0), I(5), QSOP_OR, 1},     {I(0), I(0), QSOP_OR, 0},  {I(2), F(0.5f), QSOP_AND, 1},
      {F(0.0f), I(1), QSOP_AND, 0}, {I(1), I(1), QSOP_AND, 1},
  };
  for (const LogicCase &c : cases) {
    RcxAssembler code;
    // The second operand is pushed first, as in OperatorTable.
    Push(code, c.b);
    Push(code, c.a);
    code.Op(c.op).End();
    EXPECT_EQ(Result(code), Show(I(c.expected))) << Show(c.a) << QScriptOpName(c.op) << Show(c.b);
  }
}

// A divisor known ahead divides by a multiply and a shift: the quotients
// and remainders the plain rules give, over the whole int range and at the
// edges where they break (the most negative int, 2^24 for the float
// quotient, multiples of the divisor and their neighbours).
TEST(ScriptBuiltinTypes, DivisorsKnownAheadDivideAsThePlainRules) {
  std::vector<int32_t> divisors;
  // Starts at 2 because 0, 1 and -1 get no multiplier; the last loop of this test checks that.
  for (int32_t d = 2; d <= 300; d++) divisors.insert(divisors.end(), {d, -d});
  // Powers of two with their neighbours, from 3, 4, 5 up to 2^24. The limit drops only 2^24 + 1,
  // which QScriptDivisorMagic refuses.
  for (int b = 2; b <= 24; b++)
    for (int32_t d : {(1 << b) - 1, 1 << b, (1 << b) + 1})
      if (d <= 1 << 24) divisors.insert(divisors.end(), {d, -d});
  for (int32_t d : {8191, 1000003, 4194301, 16777213}) divisors.insert(divisors.end(), {d, -d});
  // The fixed start value makes the random dividends the same in each run, so a failure can be
  // repeated. The arithmetic is unsigned because it is meant to wrap.
  uint32_t x = 12345;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int32_t d : divisors) {
    // Both are left unset until QScriptDivisorMagic fills them. The ASSERT below ends the test on
    // a refusal, so they are not used without a value.
    uint32_t magic;
    int shift;
    ASSERT_TRUE(QScriptDivisorMagic(d, magic, shift)) << d;
    // Held in 64 bits because some candidates leave the int range, such as INT_MIN - 2 or 16777216
    // * 1000. They are dropped below before the cast to int32_t.
    std::vector<int64_t> dividends = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0, 1, -1};
    for (int64_t e = -2; e <= 2; e++)
      dividends.insert(dividends.end(), {(1 << 24) + e, -(1 << 24) + e, d + e, -d + e,
                                         (int64_t)d * 1000 + e, INT_MIN / d * d + e});
    // Each round adds one dividend from the whole int range and one from -2^24 to 2^24 - 1, where
    // a float still holds each int exactly.
    for (int i = 0; i < 40; i++)
      dividends.insert(dividends.end(),
                       {(int32_t)next(), (int32_t)(next() % (1u << 25)) - (1 << 24)});
    for (int64_t a64 : dividends) {
      if (a64 < INT_MIN || a64 > INT_MAX) continue;
      const int32_t a = (int32_t)a64;
      // This is the exact quotient, truncated toward zero, with a 64-bit division as the
      // reference. The next check is against the float rule instead, and the two part for large
      // values: 2147483647 by 3 is 715827882 here, but 715827904 in OperatorTable.
      ASSERT_EQ(QScriptQuotientBy(a, d, magic, shift), (int32_t)(a64 / d)) << a << " / " << d;
      ASSERT_EQ(QScriptDivideBy(a, d, magic, shift), QScriptDivide(a, d)) << a << " / " << d;
      ASSERT_EQ(QScriptModuloBy(a, d, magic, shift), QScriptModulo(a, d)) << a << " % " << d;
    }
  }
  // 0, 1 and -1 keep their own rules, and past 2^24 the float quotient.
  for (int32_t d : {0, 1, -1, (1 << 24) + 1, -(1 << 24) - 1, INT_MIN, INT_MAX}) {
    uint32_t magic;
    int shift;
    EXPECT_FALSE(QScriptDivisorMagic(d, magic, shift)) << d;
  }
}

struct ConvertCase {
  Value from;
  int to;
  Value expected;
};

// Floats lose their fraction toward zero and are clamped to the int range. Text gives the number
// it begins with, so "7up" is 7 and "abc" is 0. A float becomes text with six decimals. There is
// no conversion from int to file, so that run fails.
TEST(ScriptBuiltinTypes, ConversionTable) {
  const ConvertCase cases[] = {
      {F(2.9f), QSCRIPT_TYPE_INT, I(2)},
      {F(-2.9f), QSCRIPT_TYPE_INT, I(-2)},
      {F(1e30f), QSCRIPT_TYPE_INT, I(INT_MAX)},
      {F(-1e30f), QSCRIPT_TYPE_INT, I(INT_MIN)},
      {S("42"), QSCRIPT_TYPE_INT, I(42)},
      {S("abc"), QSCRIPT_TYPE_INT, I(0)},
      {S("7up"), QSCRIPT_TYPE_INT, I(7)},
      {I(9), QSCRIPT_TYPE_INT, I(9)},
      {I(3), QSCRIPT_TYPE_FLOAT, F(3.0f)},
      {S("1.25"), QSCRIPT_TYPE_FLOAT, F(1.25f)},
      {F(2.5f), QSCRIPT_TYPE_STRING, S("2.500000")},
      {I(-17), QSCRIPT_TYPE_STRING, S("-17")},
      {S("x"), QSCRIPT_TYPE_STRING, S("x")},
      {I(1), QSCRIPT_TYPE_FILE, Fails()},
  };
  for (const ConvertCase &c : cases) {
    RcxAssembler code;
    Push(code, c.from);
    // The target type is the operand of the convert instruction; the value on the stack is
    // replaced by the converted one.
    code.Op(QSOP_CONVERT, c.to).End();
    EXPECT_EQ(Result(code), Show(c.expected)) << Show(c.from) << " to " << c.to;
  }
}

// The value -1 means that there is no 8-bit text to read, not that the digits are bad: "abc"
// converts to 0 in ConversionTable. NaN has no place in the int range and cannot be clamped like
// 1e30f, so its result is fixed at 0.
TEST(ScriptBuiltinTypes, SixteenBitTextReadsAsMinusOne) {
  qstring wide;
  wide = u"12";
  EXPECT_EQ(QScriptTextToInt(wide), -1);
  EXPECT_EQ(QScriptTextToFloat(wide), -1.0f);
  EXPECT_EQ(QScriptTextToInt(qstring()), -1);
  EXPECT_EQ(QScriptFloatToInt(NAN), 0);
}

// The variable's type decides what is stored, and the value may be of another type.
struct AssignCase {
  int varType;
  Value value;
  Value stored; // also what stays on the stack
};

// Assignment converts less than an explicit conversion does: text goes into an int variable, but
// text into a float variable fails, although ConversionTable turns "1.25" into a float.
TEST(ScriptBuiltinTypes, AssignmentTable) {
  const AssignCase cases[] = {
      {QSCRIPT_TYPE_INT, F(3.7f), I(3)},
      {QSCRIPT_TYPE_INT, S("15"), I(15)},
      {QSCRIPT_TYPE_INT, I(-4), I(-4)},
      {QSCRIPT_TYPE_FLOAT, I(2), F(2.0f)},
      {QSCRIPT_TYPE_FLOAT, S("2"), Fails()},
      {QSCRIPT_TYPE_STRING, I(8), S("8")},
      {QSCRIPT_TYPE_STRING, F(0.5f), S("0.500000")},
      {QSCRIPT_TYPE_FILE, I(1), Fails()},
  };
  for (const AssignCase &c : cases) {
    RcxAssembler code;
    // Assign and PushVar below must use the same type and the same 4, or they would address a
    // missing variable, as the 50 in MissingVariables does.
    code.AddVar(c.varType, 4);
    Push(code, c.value);
    // Pop drops the value that the assignment leaves on the stack, so the one checked has been
    // read back from the variable.
    code.Assign(c.varType, 4).Pop().PushVar(c.varType, 4).End();
    EXPECT_EQ(Result(code), Show(c.stored)) << "type " << c.varType << " = " << Show(c.value);
  }
}

TEST(ScriptBuiltinTypes, MissingVariables) {
  // int and string push their scratch value, float refuses, assignment
  // into a missing int variable is no error.
  RcxAssembler a;
  // No AddVar declares 50, so nothing is stored, yet the assigned value 6 stays on the stack.
  a.PushInt(6).Assign(QSCRIPT_TYPE_INT, 50).End();
  EXPECT_EQ(Result(a), "int 6");
  RcxAssembler b;
  b.PushVar(QSCRIPT_TYPE_FLOAT, 50).End();
  EXPECT_EQ(Result(b), "fails");
  RcxAssembler c;
  // Popping "q" leaves it in the scratch value of the string type, and reading the missing
  // variable then pushes it again.
  c.PushString("q").Pop().PushVar(QSCRIPT_TYPE_STRING, 50).End();
  EXPECT_EQ(Result(c), "string 'q'");
}

// A new manager already holds these four types without an AddType call. Of the four, only file
// refuses sharing.
TEST(ScriptBuiltinTypes, NamesAndSharing) {
  QScriptTypeManager types;
  struct Row {
    int index;
    const char *name, *description;
    bool shared;
  } rows[] = {{QSCRIPT_TYPE_INT, "int", "Basic integer type.", true},
              {QSCRIPT_TYPE_FLOAT, "float", "Basic float type.", true},
              {QSCRIPT_TYPE_STRING, "string", "Basic string type.", true},
              {QSCRIPT_TYPE_FILE, "file", "Read and Write from/to a file.", false}};
  for (const Row &r : rows) {
    QScriptStackTypeBase *t = types.GetType(r.index);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetName().GetCString(), r.name);
    EXPECT_STREQ(t->GetDescription().GetCString(), r.description);
    EXPECT_EQ(t->IsSharingAllowed(), r.shared);
    EXPECT_EQ(t->GetTypeIndex(), r.index);
  }
}

// The smallest type a host can register. It overrides nothing but the two texts, so PopAsBool and
// Add in the next test run the base versions.
class PlainType : public QScriptStackType<void *> {
public:
  explicit PlainType(int index) : QScriptStackType(index) {}
  qstring GetName() override { return "plain"; }
  qstring GetDescription() override { return "A host type."; }
};

TEST(ScriptTypeManager, RegistrationAndStacks) {
  QScriptTypeManager types;
  // The host indices start out empty and the built-in ones from QSCRIPT_TYPE_FILE on are filled.
  // An index outside the table gives null and is no error.
  for (int i = 0; i <= QSCRIPT_TYPE_HOST_LAST; i++) EXPECT_EQ(types.GetType(i), nullptr);
  for (int i = QSCRIPT_TYPE_FILE; i < QSCRIPT_MAX_TYPES; i++) EXPECT_NE(types.GetType(i), nullptr);
  EXPECT_EQ(types.GetType(QSCRIPT_MAX_TYPES), nullptr);
  EXPECT_EQ(types.GetType(-1), nullptr);

  MessageCapture messages;
  // A refused AddType does not take the object, so extra stays owned here and can be offered
  // several times. The accepted PlainType(3) below is handed over with a plain new.
  auto extra = std::make_unique<PlainType>(QSCRIPT_MAX_TYPES);
  EXPECT_FALSE(types.AddType(QSCRIPT_MAX_TYPES, extra.get()));
  EXPECT_TRUE(messages.contains(
      "QScriptTypeManager::AddType() typeindex 40 too high, max 40 types allowed."));
  EXPECT_FALSE(types.AddType(-3, extra.get()));
  EXPECT_TRUE(messages.contains("typeindex -3 too high"));
  EXPECT_FALSE(types.AddType(QSCRIPT_TYPE_INT, extra.get()));
  EXPECT_TRUE(
      messages.contains("QScriptTypeManager::AddType() typeindex 38 already in use for type int."));
  EXPECT_TRUE(types.AddType(3, new PlainType(3)));
  EXPECT_STREQ(types.GetType(3)->GetName().GetCString(), "plain");

  QScriptStack values, other;
  QScriptVariableStack vars;
  types.SetStacks(&values, &vars);
  // A null argument means "keep the stack you have". Each stack can thus be replaced alone: after
  // the last call the value stack is other, while the variable stack is still vars.
  types.SetStacks(nullptr, nullptr);
  EXPECT_EQ(types.GetType(3)->GetValueStack(), &values);
  types.SetStacks(nullptr, &vars);
  EXPECT_EQ(types.GetType(QSCRIPT_TYPE_INT)->GetValueStack(), &values);
  types.SetStacks(&other, nullptr);
  EXPECT_EQ(types.GetType(QSCRIPT_TYPE_INT)->GetValueStack(), &other);
  EXPECT_EQ(types.GetType(QSCRIPT_TYPE_INT)->GetVariableStack(), &vars);

  // The base truth value is false and leaves the value in place.
  ASSERT_TRUE(other.Push(3, (void *)&other));
  // Starts as true so that the false below proves that PopAsBool wrote to it. The pushed pointer
  // is not null, so the false does not come from its value.
  bool truth = true;
  EXPECT_TRUE(types.GetType(3)->PopAsBool(&truth));
  EXPECT_FALSE(truth);
  EXPECT_EQ(other.GetCount(), 1);
  // The base type has no addition and reports that by returning false.
  EXPECT_FALSE(types.GetType(3)->Add());
}

} // namespace
