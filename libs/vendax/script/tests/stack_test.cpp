// Stack limits, variable scoping, shared variables and their network record.
#include "rcx_assembler.h"

#include "vendax/script/script_type.h"

#include <gtest/gtest.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace vtest;

namespace {

TEST(ScriptStacks, ValueStackLimit) {
  QScriptStack stack;
  MessageCapture messages;
  for (int i = 0; i < 16000; i++) ASSERT_TRUE(stack.Push(QSCRIPT_TYPE_INT, (int32_t)i));
  EXPECT_EQ(stack.GetUsed(), 64000);
  EXPECT_EQ(messages.count(), 0u);
  EXPECT_FALSE(stack.Push(QSCRIPT_TYPE_INT, (int32_t)1));
  ASSERT_EQ(messages.count(), 1u);
  EXPECT_EQ(messages.texts()[0], "Maximum stack size reached (64000 bytes).\n");
  EXPECT_EQ(stack.GetCount(), 16000);
  int32_t v = 0;
  EXPECT_TRUE(stack.Pop(QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 15999);
}

#if defined(__SANITIZE_ADDRESS__)
// A string behind an int sits at a 4-byte boundary; the leak checker must
// still find its text, and after values below it are cut out too.
TEST(ScriptStacks, StoredStringsStayVisibleToTheLeakChecker) {
  auto stack = std::make_unique<QScriptStack>();
  for (int shift = 0; shift < 3; shift++) {
    ASSERT_TRUE(stack->Push(QSCRIPT_TYPE_INT, (int32_t)1));
    ASSERT_TRUE(stack->Push(QSCRIPT_TYPE_STRING, qstring("held")));
  }
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  int32_t v;
  ASSERT_TRUE(stack->PopAt(QSCRIPT_TYPE_INT, v, 5));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

TEST(ScriptStacks, PopAtAndCopyAtMoveValuesOfEveryKind) {
  QScriptStack stack;
  ASSERT_TRUE(stack.Push(QSCRIPT_TYPE_STRING, qstring("bottom")));
  ASSERT_TRUE(stack.Push(QSCRIPT_TYPE_INT, (int32_t)7));
  ASSERT_TRUE(stack.Push(QSCRIPT_TYPE_STRING, qstring("top")));
  qstring s;
  ASSERT_TRUE(stack.CopyAt(QSCRIPT_TYPE_STRING, s, 2));
  EXPECT_STREQ(s.GetCString(), "bottom");
  EXPECT_EQ(stack.GetCount(), 4);
  int32_t v = 0;
  ASSERT_TRUE(stack.PopAt(QSCRIPT_TYPE_INT, v, 2));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(stack.GetTypeAt(1), QSCRIPT_TYPE_STRING);
  MessageCapture messages;
  EXPECT_FALSE(stack.Pop(QSCRIPT_TYPE_INT, v)); // a string is on top
  EXPECT_FALSE(stack.PopAt(QSCRIPT_TYPE_STRING, s, 3));
  EXPECT_EQ(messages.count(), 2u);
  const char *expected[] = {"bottom", "top", "bottom"};
  for (const char *e : expected) {
    ASSERT_TRUE(stack.Pop(QSCRIPT_TYPE_STRING, s));
    EXPECT_STREQ(s.GetCString(), e);
  }
  EXPECT_EQ(stack.GetUsed(), 0);
  EXPECT_EQ(stack.GetTopType(), -1);
}

TEST(ScriptStacks, TextsKeepWhetherTheyHaveABufferWhateverBoxTheyGet) {
  // Popped texts leave their boxes for the next ones; a text without a
  // buffer (an int of -1) must stay apart from an empty one (0) and from
  // the text the box held before, on fresh boxes and on reused ones.
  QScriptStack stack;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(stack.Push(QSCRIPT_TYPE_STRING, qstring("12")));
    ASSERT_TRUE(stack.Push(QSCRIPT_TYPE_STRING, qstring("")));
    ASSERT_TRUE(stack.Push(QSCRIPT_TYPE_STRING, qstring()));
    const int expected[] = {-1, 0, 12};
    for (int e : expected) {
      qstring s("old text");
      ASSERT_TRUE(stack.Pop(QSCRIPT_TYPE_STRING, s));
      EXPECT_EQ(s.ToInt(), e);
    }
  }
}

TEST(ScriptStacks, VariableStackLimitAndSections) {
  QScriptVariableStack vars;
  MessageCapture messages;
  EXPECT_FALSE(vars.Add(1, QSCRIPT_TYPE_INT, (int32_t)0, 3));
  EXPECT_FALSE(vars.Add(1, QSCRIPT_TYPE_INT, (int32_t)0, -1));
  for (int i = 0; i < 15999; i++) ASSERT_TRUE(vars.Add(i, QSCRIPT_TYPE_INT, (int32_t)i, 1));
  EXPECT_EQ(vars.GetUsed(), 63996);
  EXPECT_FALSE(vars.Add(1, QSCRIPT_TYPE_FLOAT, 1.0f, 1) &&
               vars.Add(2, QSCRIPT_TYPE_INT, (int32_t)1, 1));
  EXPECT_TRUE(messages.contains("QScriptStackBase::CheckStackSize Maximum stack size reached "
                                "(size: 64004 MAX: 64000 bytes)."));
}

TEST(ScriptStacks, EverySectionTakesVariablesUpToTheByteLimit) {
  // Ints are the smallest variables: 16000 of them fill the bytes, in
  // whichever section, hidden second entries of one id included.
  for (int section = QSCRIPT_SECTION_LOCAL; section < QSCRIPT_SECTIONS; section++) {
    SCOPED_TRACE(section);
    QScriptVariableStack vars;
    MessageCapture messages;
    for (int i = 0; i < 16000; i++)
      ASSERT_TRUE(vars.Add(i % 3, QSCRIPT_TYPE_INT, (int32_t)i, section));
    EXPECT_EQ(vars.GetUsed(), 64000);
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_FALSE(vars.Add(7, QSCRIPT_TYPE_INT, (int32_t)1, section));
    EXPECT_TRUE(messages.contains("Maximum stack size reached (size: 64004 MAX: 64000 bytes)."));
    int32_t v = -1;
    EXPECT_TRUE(vars.Get(2, QSCRIPT_TYPE_INT, v));
    EXPECT_EQ(v, 2); // the first entry of the id
    EXPECT_TRUE(vars.RemoveEntry(section, 15999));
    EXPECT_TRUE(vars.Add(7, QSCRIPT_TYPE_INT, (int32_t)1, section));
    EXPECT_TRUE(vars.Get(7, QSCRIPT_TYPE_INT, v));
    EXPECT_EQ(v, 1);
  }
}

TEST(ScriptStacks, ScopeMarksWithoutEnd) {
  // Thousands of marks, a local of one id after every third: inside each
  // mark the first local after it is found, or the global when none is.
  QScriptVariableStack vars;
  ASSERT_TRUE(vars.Add(1, QSCRIPT_TYPE_INT, (int32_t)-1, QSCRIPT_SECTION_GLOBAL));
  const int marks = 5000;
  for (int i = 0; i < marks; i++) {
    vars.Lock();
    if (i % 3 == 0) {
      ASSERT_TRUE(vars.Add(1, QSCRIPT_TYPE_INT, (int32_t)i, QSCRIPT_SECTION_LOCAL));
    }
  }
  int32_t v = 0;
  for (int i = marks - 1; i >= 0; i--) {
    ASSERT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
    int first = (i + 2) / 3 * 3;
    ASSERT_EQ(v, first < marks ? first : -1) << i;
    vars.Unlock();
  }
  ASSERT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 0); // no mark left: the first local of the id
  vars.Unlock();   // nothing to close
  ASSERT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 0);

  // The dump lists every mark with the count of locals under it.
  vars.ClearLocks();
  vars.Lock();
  vars.Lock();
  ASSERT_TRUE(vars.RemoveEntry(QSCRIPT_SECTION_LOCAL, 0)); // from under both marks
  vars.Lock();
  MessageCapture messages;
  vars.Dump();
  EXPECT_NE(messages.all().find("-- VarLocks --\n0 1667\n1 1667\n2 1666\n-- VarLocksEnd --\n"),
            std::string::npos)
      << messages.all();
  // The first local is gone from under the marks: the outer two now lie
  // beyond the last local, and none is visible above any of them.
  for (int unlocks = 0; unlocks < 3; unlocks++) {
    EXPECT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
    EXPECT_EQ(v, -1);
    vars.Unlock();
  }
  EXPECT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 3);
}

TEST(ScriptStacks, ScopesHideOlderLocalsButNotGlobals) {
  QScriptVariableStack vars;
  int32_t v = 0;
  ASSERT_TRUE(vars.Add(1, QSCRIPT_TYPE_INT, (int32_t)10, QSCRIPT_SECTION_LOCAL));
  ASSERT_TRUE(vars.Add(2, QSCRIPT_TYPE_INT, (int32_t)20, QSCRIPT_SECTION_GLOBAL));
  ASSERT_TRUE(vars.Add(1, QSCRIPT_TYPE_INT, (int32_t)11, QSCRIPT_SECTION_GLOBAL));
  EXPECT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 10); // the local comes first
  vars.Lock();
  EXPECT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 11); // the local is hidden, the global of the same id is found
  ASSERT_TRUE(vars.Add(3, QSCRIPT_TYPE_INT, (int32_t)30, QSCRIPT_SECTION_LOCAL));
  EXPECT_TRUE(vars.Get(3, QSCRIPT_TYPE_INT, v));
  EXPECT_TRUE(vars.Get(2, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 20);
  vars.Unlock();
  vars.Unlock(); // nothing to close
  EXPECT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 10);

  // A second entry of an id is found after the first.
  ASSERT_TRUE(vars.Add(1, QSCRIPT_TYPE_INT, (int32_t)12, QSCRIPT_SECTION_LOCAL));
  EXPECT_TRUE(vars.Get(1, QSCRIPT_TYPE_INT, v));
  EXPECT_EQ(v, 10);
}

TEST(ScriptStacks, ScopeMarksInARunningScript) {
  TempDir dir;
  ScriptHost host;
  auto vm = host.Machine();
  RcxAssembler code;
  code.AddVar(QSCRIPT_TYPE_INT, 1, QSCRIPT_SECTION_LOCAL)
      .PushInt(5)
      .Assign(QSCRIPT_TYPE_INT, 1)
      .Pop();
  code.AddVar(QSCRIPT_TYPE_INT, 2, QSCRIPT_SECTION_GLOBAL)
      .PushInt(6)
      .Assign(QSCRIPT_TYPE_INT, 2)
      .Pop();
  code.Op(QSOP_LOCK_VARS);
  code.PushVar(QSCRIPT_TYPE_INT, 2); // the global: 6
  code.PushVar(QSCRIPT_TYPE_INT, 1); // the hidden local: scratch (6)
  code.Op(QSOP_UNLOCK_VARS);
  code.PushVar(QSCRIPT_TYPE_INT, 1); // visible again: 5
  code.End();
  ASSERT_EQ(LoadCode(*vm, dir, code), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(vm->Run(), QScriptVirtualMachine::QSVM_END);
  int32_t a, b, c;
  QScriptStack *s = vm->GetValueStack();
  ASSERT_TRUE(s->Pop(QSCRIPT_TYPE_INT, a) && s->Pop(QSCRIPT_TYPE_INT, b) &&
              s->Pop(QSCRIPT_TYPE_INT, c));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 6);
}

TEST(ScriptStacks, RemovingAVariableBelowTheTop) {
  QScriptVariableStack vars;
  ASSERT_TRUE(vars.Add(1, QSCRIPT_TYPE_STRING, qstring("lower"), 1));
  ASSERT_TRUE(vars.Add(2, QSCRIPT_TYPE_INT, (int32_t)2, 1));
  int used = vars.GetUsed();
  MessageCapture messages;
  EXPECT_TRUE(vars.RemoveStackSection(1));
  EXPECT_TRUE(messages.contains("QScriptVariableStack::RemoveStackSection: removed variable that "
                                "is not in top of stack, unwanted behaviour."));
  EXPECT_EQ(vars.GetUsed(), used);
  EXPECT_TRUE(vars.RemoveStackSection(2));
  EXPECT_EQ(vars.GetUsed(), used - 4);
  EXPECT_FALSE(vars.RemoveStackSection(2));
}

// A host type that notes the variables removed through it.
class NotingType : public QScriptStackType<int32_t> {
public:
  using QScriptStackType::QScriptStackType;
  qstring GetName() override { return "noted"; }
  qstring GetDescription() override { return "Notes its removals."; }
  bool RemoveVariable(int id) override {
    removed.push_back(id);
    return QScriptStackType::RemoveVariable(id);
  }
  std::vector<int> removed;
};

// Clearing frees the top of the buffer first, through the type of each
// variable a look-up finds (locals before globals) and directly for one an
// older variable of its id hides; it stops at a variable of no type.
TEST(ScriptStacks, ClearingGoesThroughTheTypesOfTheVariablesALookUpFinds) {
  QScriptTypeManager types;
  auto *noted = new NotingType(5);
  ASSERT_TRUE(types.AddType(5, noted));
  ASSERT_TRUE(types.AddType(6, new NotingType(7))); // registered under another index
  QScriptVariableStack vars;
  ASSERT_TRUE(vars.Add(9, 8, (int32_t)0, QSCRIPT_SECTION_LOCAL)); // type 8 is none
  ASSERT_TRUE(vars.Add(1, 5, (int32_t)0, QSCRIPT_SECTION_GLOBAL));
  ASSERT_TRUE(vars.Add(1, 5, (int32_t)0, QSCRIPT_SECTION_LOCAL));
  ASSERT_TRUE(vars.Add(2, 5, (int32_t)0, QSCRIPT_SECTION_LOCAL));
  ASSERT_TRUE(vars.Add(2, 5, (int32_t)0, QSCRIPT_SECTION_LOCAL)); // hidden by the one before
  ASSERT_TRUE(vars.Add(3, 6, (int32_t)0, QSCRIPT_SECTION_GLOBAL));
  vars.Lock(); // scope marks go first
  MessageCapture messages;
  QScriptVirtualMachine::ClearVarStack(&types, &vars);
  EXPECT_EQ(noted->removed, (std::vector<int>{2, 1, 1}));
  EXPECT_TRUE(messages.contains("noted: variable 3 is not of type 7."));
  EXPECT_TRUE(messages.contains("QScriptVirtualMachine::ClearVarStack: Type 8 does not exist"));
  EXPECT_EQ(vars.GetUsed(), 4);
  ASSERT_EQ(vars.GetSection(QSCRIPT_SECTION_LOCAL).size(), 1u);
  EXPECT_EQ(vars.GetSection(QSCRIPT_SECTION_LOCAL)[0].id, 9);
  EXPECT_TRUE(vars.GetSection(QSCRIPT_SECTION_GLOBAL).empty());
}

TEST(ScriptStacks, SharedVariablesSeenByTwoMachines) {
  TempDir dir;
  ScriptHost host;
  auto a = host.Machine();
  auto b = host.Machine();
  RcxAssembler declare;
  declare.AddVar(QSCRIPT_TYPE_INT, 9, QSCRIPT_SECTION_SHARED).End();
  RcxAssembler set;
  set.PushInt(77).Assign(QSCRIPT_TYPE_INT, 9).Pop().End();
  ASSERT_EQ(LoadCode(*a, dir, declare, "a.rcx"), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(LoadCode(*b, dir, declare, "b.rcx"), QScriptVirtualMachine::QSVM_READY);
  ASSERT_EQ(a->Run(), QScriptVirtualMachine::QSVM_END);
  ASSERT_EQ(b->Run(), QScriptVirtualMachine::QSVM_END);
  ASSERT_EQ(host.shared.GetEntries().size(), 1u);
  EXPECT_EQ(host.shared.GetEntries()[0].users, 2);
  ASSERT_EQ(LoadCode(*a, dir, set, "set.rcx"),
            QScriptVirtualMachine::QSVM_READY); // reloading removes a's variable
  EXPECT_EQ(host.shared.GetEntries()[0].users, 1);
  a->GetVariableStack()->Add(9, QSCRIPT_TYPE_INT, (int32_t)0, QSCRIPT_SECTION_SHARED);
  EXPECT_EQ(host.shared.GetEntries()[0].users, 2);
  host.shared.ClearChanged();
  ASSERT_EQ(a->Run(), QScriptVirtualMachine::QSVM_END);
  int32_t v = 0;
  ASSERT_TRUE(ReadVar(*b, QSCRIPT_TYPE_INT, 9, v));
  EXPECT_EQ(v, 77); // the second declaration did not reset the value
  EXPECT_TRUE(host.shared.IsAnyChanged());

  MessageCapture messages;
  EXPECT_FALSE(host.shared.Add(QSCRIPT_TYPE_FLOAT, 9, 1.0f));
  EXPECT_TRUE(messages.contains("Value type mismatch in shared variable stack. Aborting Add."));
  EXPECT_EQ(host.shared.GetEntries()[0].type, QSCRIPT_TYPE_INT);
  float f;
  EXPECT_FALSE(host.shared.Get(QSCRIPT_TYPE_FLOAT, 9, f));
  EXPECT_TRUE(messages.contains("Aborting stackpush."));
  EXPECT_FALSE(host.shared.Set(QSCRIPT_TYPE_FLOAT, 9, f, true));
  EXPECT_TRUE(messages.contains("Aborting set."));
  EXPECT_FALSE(host.shared.Remove(QSCRIPT_TYPE_FLOAT, 9));
  EXPECT_TRUE(messages.contains("Aborting remove."));

  a.reset(); // its variable goes, b keeps the entry
  ASSERT_EQ(host.shared.GetEntries().size(), 1u);
  b.reset();
  EXPECT_TRUE(host.shared.GetEntries().empty());
  EXPECT_EQ(host.shared.GetUsed(), 0);
}

TEST(ScriptStacks, SharedSetNeedsNoFreeSpace) {
  QScriptSharedVariableStack shared;
  ASSERT_TRUE(shared.Add(QSCRIPT_TYPE_INT, 1, (int32_t)0));
  for (int i = 2; i <= 16000; i++) ASSERT_TRUE(shared.Add(QSCRIPT_TYPE_INT, i, (int32_t)0));
  EXPECT_EQ(shared.GetUsed(), 64000);
  EXPECT_TRUE(shared.Set(QSCRIPT_TYPE_INT, 1, (int32_t)5, true));
  int32_t v = 0;
  EXPECT_TRUE(shared.Get(QSCRIPT_TYPE_INT, 1, v));
  EXPECT_EQ(v, 5);
}

TEST(ScriptStacks, NetworkRecordRoundTrip) {
  QScriptSharedVariableStack sender, receiver;
  for (QScriptSharedVariableStack *s : {&sender, &receiver}) {
    ASSERT_TRUE(s->Add(QSCRIPT_TYPE_INT, 1, (int32_t)0));
    ASSERT_TRUE(s->Add(QSCRIPT_TYPE_FLOAT, 2, 0.0f));
    ASSERT_TRUE(s->Add(QSCRIPT_TYPE_STRING, 3, qstring("")));
    ASSERT_TRUE(s->Add(QSCRIPT_TYPE_INT, 4, (int32_t)0));
    s->ClearChanged();
  }
  std::vector<uint8_t> record;
  EXPECT_FALSE(sender.WriteRecord(record, true)); // nothing changed: nothing sent
  EXPECT_TRUE(record.empty());

  sender.Set(QSCRIPT_TYPE_INT, 1, (int32_t)-5, true);
  sender.Set(QSCRIPT_TYPE_FLOAT, 2, 2.5f, true);
  sender.Set(QSCRIPT_TYPE_STRING, 3, qstring("hi"), true);
  ASSERT_TRUE(sender.WriteRecord(record, true));
  // clang-format off
  const uint8_t expected[] = {
      QSCRIPT_TYPE_INT,    0, 0, 0, 1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, // int
      QSCRIPT_TYPE_FLOAT,  0, 0, 0, 2, 0, 0, 0, 0,    0,    0x20, 0x40, // float
      QSCRIPT_TYPE_STRING, 0, 0, 0, 3, 0, 0, 0, 2,    0,    'h',  'i',  // string
      0xFF, 0xFF, 0xFF, 0xFF};
  // clang-format on
  ASSERT_EQ(record, std::vector<uint8_t>(expected, expected + sizeof expected));

  int consumed = 0;
  EXPECT_TRUE(receiver.ReadRecord(record.data(), (int)record.size(), &consumed));
  EXPECT_EQ(consumed, (int)record.size());
  int32_t i;
  float f;
  qstring s;
  ASSERT_TRUE(receiver.Get(QSCRIPT_TYPE_INT, 1, i) && receiver.Get(QSCRIPT_TYPE_FLOAT, 2, f) &&
              receiver.Get(QSCRIPT_TYPE_STRING, 3, s));
  EXPECT_EQ(i, -5);
  EXPECT_EQ(f, 2.5f);
  EXPECT_STREQ(s.GetCString(), "hi");
  EXPECT_FALSE(receiver.IsAnyChanged()); // received values are not sent back

  // All entries, and an unknown id reported while the rest still applies.
  std::vector<uint8_t> all;
  ASSERT_TRUE(sender.WriteRecord(all, false));
  QScriptSharedVariableStack partial;
  partial.Add(QSCRIPT_TYPE_STRING, 3, qstring(""));
  MessageCapture messages;
  EXPECT_TRUE(partial.ReadRecord(all.data(), (int)all.size()));
  EXPECT_TRUE(messages.contains(
      "QScriptSharedVariableStack::Set() Variable 1 does not exist, skipping set."));
  ASSERT_TRUE(partial.Get(QSCRIPT_TYPE_STRING, 3, s));
  EXPECT_STREQ(s.GetCString(), "hi");

  // Hostile records: cut anywhere, or an unknown type tag.
  for (size_t cut = 0; cut < all.size(); cut++)
    EXPECT_FALSE(partial.ReadRecord(all.data(), (int)cut)) << cut;
  const uint8_t unknown[] = {QSCRIPT_TYPE_FILE, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(partial.ReadRecord(unknown, sizeof unknown));
}

} // namespace
