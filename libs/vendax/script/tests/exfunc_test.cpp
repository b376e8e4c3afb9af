// Registration rules of external functions and their callback slots.
#include "rcx_assembler.h"

#include "vendax/script/script_builtin_funcs.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vtest;

namespace {

// These tests cover the registry of external functions, the table of their callbacks, and a
// machine running byte code that calls them. Registry and table come filled with the built-ins,
// ids 7001 to 7026, and the tests add host functions around those. The byte code tests push
// arguments, call, load, run, and pop the results from the top down. The two callbacks here return
// opposite values, so a call's result tells which one a slot holds.
bool Noop(QScriptStack *, void *) { return true; }
bool Other(QScriptStack *, void *) { return false; }

// One attempt to register: base selects AddExtFuncBase over AddExtFunc. An accepted row stays
// registered for the rows after it.
struct AddCase {
  bool base;
  int id;
  const char *pattern;
  bool ok;
  const char *message; // exact warning, or null
};

TEST(ScriptExFunc, AddRulesTable) {
  // The rows share one registry, so their order matters: "again.$" is refused because the first
  // row took id 0, "open.$" because a built-in holds 7001 from the start. The upper bound in the
  // messages is exclusive: 6999 is the last id for AddExtFunc, 9999 for AddExtFuncBase. The "$.x"
  // rows use the free ids 10 and 7100, which leaves the pattern as the reason for refusal.
  const AddCase cases[] = {
      {false, 0, "a.$", true, nullptr},
      {false, 6999, "b.$", true, nullptr},
      {false, 7000, "c.$", false,
       "QScriptExFuncInterpreter::AddExtFunc ID index (7000) out of bounds, min and max are 0 and "
       "7000.\n"},
      {false, -1, "c.$", false,
       "QScriptExFuncInterpreter::AddExtFunc ID index (-1) out of bounds, min and max are 0 and "
       "7000.\n"},
      {true, 7000, "d.$", true, nullptr},
      {true, 9999, "e.$", true, nullptr},
      {true, 10000, "f.$", false,
       "QScriptExFuncInterpreter::AddExtFuncBase ID index (10000) out of bounds, min and max are "
       "7000 and 10000.\n"},
      {true, 6999, "f.$", false,
       "QScriptExFuncInterpreter::AddExtFuncBase ID index (6999) out of bounds, min and max are "
       "7000 and 10000.\n"},
      {false, 10, "$.x", false,
       "QScriptExFuncInterpreter::AddExtFunc External functions can not start with a parameter. "
       "$.x\n"},
      {true, 7100, "$.x", false,
       "QScriptExFuncInterpreter::AddExtFunc External functions can not start with a parameter. "
       "$.x\n"},
      {false, 11, "get.$", true, nullptr},
      {false, 0, "again.$", false,
       "QScriptExFuncInterpreter::AddExtFunc Index 0 already occupied. \n"},
      {true, 7001, "open.$", false,
       "QScriptExFuncInterpreter::AddExtFunc Index 7001 already occupied. \n"},
  };
  QScriptExFuncInterpreter registry;
  for (const AddCase &c : cases) {
    SCOPED_TRACE(c.id);
    MessageCapture messages;
    bool ok = c.base ? registry.AddExtFuncBase(c.id, nullptr, c.pattern)
                     : registry.AddExtFunc(c.id, nullptr, c.pattern);
    EXPECT_EQ(ok, c.ok);
    if (c.message) {
      // ASSERT rather than EXPECT, because texts()[0] must not be read when no message came.
      ASSERT_EQ(messages.count(), 1u);
      EXPECT_EQ(messages.texts()[0], c.message);
    } else {
      EXPECT_EQ(messages.count(), 0u);
    }
  }
  EXPECT_STREQ(registry.GetPattern(0).GetCString(), "a.$"); // the first record stays
  EXPECT_STREQ(registry.GetPattern(7001).GetCString(), "open.$.at.$");
  EXPECT_STREQ(registry.GetPattern(12345).GetCString(), "");
}

TEST(ScriptExFunc, TypesAndCounts) {
  QScriptExFuncInterpreter registry;
  ASSERT_TRUE(registry.AddExtFunc(5, nullptr, "get.$.pos"));
  EXPECT_EQ(registry.GetReturnType(5), QSCRIPT_TYPE_NONE);
  EXPECT_EQ(registry.GetReturnCount(5), 0);
  EXPECT_FALSE(registry.SetReturnType(5, QSCRIPT_TYPE_NONE, 1));
  EXPECT_EQ(registry.GetReturnType(5), QSCRIPT_TYPE_NONE);
  EXPECT_TRUE(registry.SetReturnType(5, QSCRIPT_TYPE_FLOAT, 3));
  EXPECT_EQ(registry.GetReturnCount(5), 3);
  // The two setters are not interchangeable: a 1 given to SetReturnCount reads back as 0, while
  // the 3 given to SetReturnType read back unchanged.
  EXPECT_TRUE(registry.SetReturnCount(5, 1));
  EXPECT_EQ(registry.GetReturnCount(5), 0);
  // Id 6 is not registered. Setters refuse it, and the parameter list comes back as a null
  // pointer, so test that pointer before reading it.
  EXPECT_FALSE(registry.SetReturnType(6, QSCRIPT_TYPE_INT, 1));
  EXPECT_FALSE(registry.SetReturnCount(6, 2));
  EXPECT_FALSE(registry.AddParameter(5, QSCRIPT_TYPE_INT, 0));
  EXPECT_TRUE(registry.AddParameter(5, QSCRIPT_TYPE_INT, 1));
  EXPECT_TRUE(registry.AddParameter(5, QSCRIPT_TYPE_FLOAT, 3));
  EXPECT_FALSE(registry.AddParameter(6, QSCRIPT_TYPE_INT, 1));
  EXPECT_EQ(*registry.GetParameterTypes(5),
            (std::vector<int>{QSCRIPT_TYPE_INT, QSCRIPT_TYPE_FLOAT}));
  EXPECT_EQ(*registry.GetParameterCounts(5), (std::vector<int>{1, 3}));
  EXPECT_EQ(registry.GetParameterTypes(6), nullptr);
  EXPECT_EQ(registry.GetReturnType(6), 0);
}

TEST(ScriptExFunc, PatternLookups) {
  QScriptExFuncInterpreter registry;
  // Id 30 goes in before id 20, so the results 20, 30 and 20, 25, 30 show an order by id, not by
  // time of registration.
  ASSERT_TRUE(registry.AddExtFunc(30, nullptr, "get.$.pos"));
  ASSERT_TRUE(registry.AddExtFunc(20, nullptr, "get.$.pos"));
  ASSERT_TRUE(registry.AddExtFunc(25, nullptr, "get.$"));
  // "get." starts three patterns but equals none, so the prefix test succeeds and the exact lookup
  // finds nothing. FindByPrefix also returns a pattern equal to its prefix, here id 25.
  EXPECT_TRUE(registry.HasPatternPrefix("get."));
  EXPECT_TRUE(registry.FindByPattern("get.").empty());
  EXPECT_EQ(registry.FindByPattern("get.$.pos"), (std::vector<int>{20, 30}));
  EXPECT_EQ(registry.FindByPrefix("get.$"), (std::vector<int>{20, 25, 30}));
  EXPECT_FALSE(registry.HasPatternPrefix(""));
  EXPECT_FALSE(registry.HasPatternPrefix("pos"));
  EXPECT_EQ(registry.FindByPattern("sqrt.$"), (std::vector<int>{7003}));
}

TEST(ScriptExFunc, BuiltInsAreRegisteredAsDescribed) {
  QScriptExFuncInterpreter registry;
  // Adding a built-in changes this count, and an id of 7027 would also break the check below that
  // it has no description.
  EXPECT_EQ(registry.GetFunctions().size(), 26u);
  // none is refused: the record keeps none and 0
  EXPECT_EQ(registry.GetReturnType(7001), QSCRIPT_TYPE_NONE);
  EXPECT_EQ(registry.GetReturnCount(7001), 0);
  EXPECT_EQ(*registry.GetParameterTypes(7001),
            (std::vector<int>{QSCRIPT_TYPE_FILE, QSCRIPT_TYPE_STRING}));
  EXPECT_EQ(*registry.GetParameterTypes(7005),
            (std::vector<int>{QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_INT, QSCRIPT_TYPE_INT}));
  EXPECT_EQ(registry.GetReturnType(7005), QSCRIPT_TYPE_STRING);
  EXPECT_EQ(registry.GetReturnCount(7005), 1);
  EXPECT_EQ(*registry.GetParameterCounts(7014), (std::vector<int>{2}));
  EXPECT_STREQ(registry.GetPattern(7026).GetCString(), "tanh.$");
  QScriptFuncDescription d;
  ASSERT_TRUE(QScriptDescribeBaseFunction(7004, d));
  EXPECT_STREQ(d.help.GetCString(), "Returns the result of x to the power of y.");
  EXPECT_FALSE(QScriptDescribeBaseFunction(7027, d));
  // A host registers its functions in the same steps.
  auto describe = [](int id, QScriptFuncDescription &out) {
    if (id != 100) return false;
    out.pattern = "speed.$";
    out.returnType = QSCRIPT_TYPE_FLOAT;
    out.parameters = {{0, 0}};
    return true;
  };
  EXPECT_TRUE(QScriptRegisterFunction(&registry, 100, nullptr, describe, false));
  EXPECT_EQ(registry.GetReturnCount(100), 1);
  EXPECT_EQ(*registry.GetParameterCounts(100), (std::vector<int>{1}));
  EXPECT_FALSE(QScriptRegisterFunction(&registry, 101, nullptr, describe, false));
  MessageCapture messages;
  // The duplicate has to fail before its parameters are added, or the list of id 100 would grow
  // from one entry to two.
  EXPECT_FALSE(QScriptRegisterFunction(&registry, 100, nullptr, describe, false));
  EXPECT_EQ(registry.GetParameterCounts(100)->size(), 1u); // the first record is untouched
}

TEST(ScriptExFunc, CallbackSlots) {
  QScriptFuncTable table;
  for (int id = 7001; id <= 7026; id++) EXPECT_NE(table.GetCallback(id), nullptr) << id;
  EXPECT_EQ(table.GetCallback(7000), nullptr);
  EXPECT_EQ(table.GetCallback(7027), nullptr);
  EXPECT_EQ(table.GetCallback(10000), nullptr);
  EXPECT_EQ(table.GetCallback(-1), nullptr);

  EXPECT_TRUE(table.SetCallback(12, Noop));
  EXPECT_FALSE(table.SetCallback(12, Other)); // occupied: the first stays
  EXPECT_EQ(table.GetCallback(12), Noop);
  EXPECT_FALSE(table.SetCallback(13, nullptr));
  // A slot held by a built-in cannot be replaced, but a free base id such as 7500 can be filled.
  // Id 10000 is one past the last.
  EXPECT_FALSE(table.SetCallback(7002, Noop));
  EXPECT_FALSE(table.SetBaseCallback(7001, Noop));
  EXPECT_FALSE(table.SetBaseCallback(12, Noop));
  EXPECT_FALSE(table.SetBaseCallback(10000, Noop));
  EXPECT_TRUE(table.SetBaseCallback(7500, Other));
  QScriptStack stack;
  // Call passes on the callback's own result. It also returns false for the empty slot 14 and the
  // out-of-range 20000, so false alone does not tell a failing callback from a missing one.
  EXPECT_TRUE(table.Call(12, &stack, nullptr));
  EXPECT_FALSE(table.Call(7500, &stack, nullptr));
  EXPECT_FALSE(table.Call(14, &stack, nullptr));
  EXPECT_FALSE(table.Call(20000, &stack, nullptr));
}

struct Context {
  int calls = 0;
};

// The cast is unchecked, so the host's context must point to a Context. If the pop fails, && skips
// the push and v is not read uninitialised.
bool CountCall(QScriptStack *stack, void *context) {
  static_cast<Context *>(context)->calls++;
  int32_t v;
  return stack->Pop(QSCRIPT_TYPE_INT, v) && stack->Push(QSCRIPT_TYPE_INT, v * 2);
}

TEST(ScriptExFunc, MachineCallsHostFunctionsWithItsContext) {
  TempDir dir;
  ScriptHost host;
  Context context;
  host.context = &context;
  ASSERT_TRUE(host.callbacks.SetCallback(3, CountCall));
  auto vm = host.Machine();
  RcxAssembler code;
  // Function 3 turns 21 into 42, 7005 cuts "bcd" out of "abcdef", and 7007 finds "cd" at position
  // 2. Note that 7007 takes the text to find before the text to search. The three results stay
  // stacked in that order, so 2 is popped first.
  code.PushInt(21).ExtFunc(3).PushString("abcdef").PushInt(1).PushInt(3).ExtFunc(7005);
  code.PushString("cd").PushString("abcdef").ExtFunc(7007);
  code.End();
  ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  EXPECT_EQ(context.calls, 1);
  QScriptStack *s = vm->GetValueStack();
  int32_t found = 0, doubled = 0;
  qstring sub;
  ASSERT_TRUE(s->Pop(QSCRIPT_TYPE_INT, found));
  ASSERT_TRUE(s->Pop(QSCRIPT_TYPE_STRING, sub));
  ASSERT_TRUE(s->Pop(QSCRIPT_TYPE_INT, doubled));
  EXPECT_EQ(found, 2);
  EXPECT_STREQ(sub.GetCString(), "bcd");
  EXPECT_EQ(doubled, 42);
}

struct MathCase {
  int id;
  std::vector<float> args;
  float expected;
};

TEST(ScriptExFunc, TextAndMathBuiltIns) {
  // The 7004 row fixes the argument order: 2 and 10 give 1024, swapped they would give 100. The
  // 7014 row cannot, as its arguments are equal. Rounding 1.2 to 2 and -1.2 to -2 sets up and down
  // apart from rounding to nearest, and 1000 giving 3 means a base 10 logarithm.
  const MathCase math[] = {
      {7003, {16.0f}, 4.0f},
      {7004, {2.0f, 10.0f}, 1024.0f},
      {7010, {-2.5f}, 2.5f},
      {7019, {-1.0f}, 1.0f},
      {7015, {1.2f}, 2.0f},
      {7020, {-1.2f}, -2.0f},
      {7014, {1.0f, 1.0f}, (float)std::atan2(1.0, 1.0)},
      {7016, {0.0f}, 1.0f},
      {7022, {1000.0f}, 3.0f},
      {7018, {0.0f}, 1.0f},
  };
  TempDir dir;
  for (const MathCase &c : math) {
    ScriptHost host;
    auto vm = host.Machine();
    RcxAssembler code;
    for (float a : c.args) code.PushFloat(a);
    code.ExtFunc(c.id).End();
    ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
    ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END) << c.id;
    float v = 0;
    ASSERT_TRUE(vm->GetValueStack()->Pop(QSCRIPT_TYPE_FLOAT, v));
    EXPECT_FLOAT_EQ(v, c.expected) << c.id;
  }
  // Positions count from 0 and both ends are included: 1 to 3 gives the three characters "bcd". A
  // to of -1 reaches the end of the text.
  struct TextCase {
    std::string text;
    int from, to;
    const char *expected;
  } texts[] = {{"abcdef", 1, 3, "bcd"}, {"abcdef", 1, -1, "bcdef"}, {"abcdef", 4, 2, ""}};
  for (const TextCase &c : texts) {
    ScriptHost host;
    auto vm = host.Machine();
    RcxAssembler code;
    code.PushString(c.text).PushInt(c.from).PushInt(c.to).ExtFunc(7005).End();
    ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
    ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
    qstring s;
    ASSERT_TRUE(vm->GetValueStack()->Pop(QSCRIPT_TYPE_STRING, s));
    EXPECT_STREQ(s.GetCString(), c.expected);
  }
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler code;
  // Both results stay on the stack, the length of "hello" on top, so it is popped before the
  // search result.
  code.PushString("").PushString("abc").ExtFunc(7007).PushString("hello").ExtFunc(7006).End();
  ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  int32_t length = 0, found = 0;
  ASSERT_TRUE(vm->GetValueStack()->Pop(QSCRIPT_TYPE_INT, length));
  ASSERT_TRUE(vm->GetValueStack()->Pop(QSCRIPT_TYPE_INT, found));
  EXPECT_EQ(length, 5);
  EXPECT_EQ(found, -1);
}

} // namespace
