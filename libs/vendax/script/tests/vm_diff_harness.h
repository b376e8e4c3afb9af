// Test-only: runs one compiled program on the machine in use and on the
// reference interpreter, each with its own host (types, callbacks, shared
// variables), and describes every difference: the result of each run, the
// states, both stacks, the types' scratch values, the shared variables, the
// messages, the machine's dump position and opcode, and what every
// external function saw when it was called. Used by the differential tests
// and the differential fuzz target.
#pragma once

#include "reference_vm.h"

#include "vendax/core/log.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_shared_stack.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_float.h"
#include "vendax/script/script_type_int.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_type_string.h"
#include "vendax/script/script_variable_stack.h"
#include "vendax/script/script_vm.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace vdiff {

// External functions the programs may call (ids 1..5).
enum {
  DIFF_FN_LOOK = 1,   // records the stacks, true
  DIFF_FN_DOUBLE = 2, // pops an int, pushes it doubled; false for anything else
  DIFF_FN_FAIL = 3,   // false
  DIFF_FN_STRING = 4, // pushes the string "x"
  DIFF_FN_REBIND = 5, // runs the side's other machine (its types then point there), true
  DIFF_FN_AGAIN = 6,  // runs the calling machine once more (not deeper, see againsLeft), true
  DIFF_FN_LAST = 6,
  // Not called by random programs: pushes a text typed int, then a double
  // typed float (values that claim a number type without a number's slot).
  DIFF_FN_ODD = 7,
};

inline std::string *&Sink() {
  static std::string *sink = nullptr;
  return sink;
}
inline void Capture(const char *text) {
  if (Sink()) *Sink() += text;
}

// Pointers differ between the two hosts: they are left out of the texts.
inline std::string NoPointers(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // Long dumps pass through here at every look: text without a pointer's
    // first character is copied whole.
    size_t plain = std::min(s.find_first_of("0(", i), s.size());
    out.append(s, i, plain - i);
    i = plain;
    if (i == s.size()) break;
    if (s.compare(i, 2, "0x") == 0 && i + 2 < s.size() && isxdigit((unsigned char)s[i + 2])) {
      for (i += 2; i < s.size() && isxdigit((unsigned char)s[i]); i++) {}
      out += 'P';
    } else if (s.compare(i, 5, "(nil)") == 0) {
      i += 5;
      out += 'P';
    } else {
      out += s[i++];
    }
  }
  return out;
}

struct DiffSide {
  QScriptTypeManager types;
  QScriptFuncTable callbacks;
  QScriptSharedVariableStack shared;
  QScriptStack *stack = nullptr;
  QScriptVariableStack *vars = nullptr;
  std::string log;
  std::unique_ptr<QScriptVirtualMachine> other; // what DIFF_FN_REBIND runs, made then
  std::function<int()> runSelf;                 // what DIFF_FN_AGAIN runs
  int depth = 0;
  // Re-runs DIFF_FN_AGAIN may still make. Each has a step budget of its own:
  // unbounded, a re-run that ends and rewinds to the call re-enters on every
  // step of the run around it, and the scopes it leaves open pile up under
  // every look, the text growing with the square of the limit.
  int againsLeft = 0;

  DiffSide() {
    shared.Add(QSCRIPT_TYPE_INT, 1, (int32_t)5);
    shared.Add(QSCRIPT_TYPE_STRING, 2, qstring("s"));
    shared.Add(QSCRIPT_TYPE_FLOAT, 3, 1.5f);
    callbacks.SetCallback(DIFF_FN_LOOK, Look);
    callbacks.SetCallback(DIFF_FN_DOUBLE, Double);
    callbacks.SetCallback(DIFF_FN_FAIL, [](QScriptStack *, void *) { return false; });
    callbacks.SetCallback(DIFF_FN_STRING, [](QScriptStack *s, void *) {
      return s->Push(QSCRIPT_TYPE_STRING, qstring("x"));
    });
    callbacks.SetCallback(DIFF_FN_REBIND, Rebind);
    callbacks.SetCallback(DIFF_FN_AGAIN, Again);
    callbacks.SetCallback(DIFF_FN_ODD, [](QScriptStack *s, void *) {
      return s->Push(QSCRIPT_TYPE_INT, qstring("odd")) && s->Push(QSCRIPT_TYPE_FLOAT, 2.5);
    });
  }

  std::string State() {
    std::string out;
    std::string *keep = Sink();
    Sink() = &out;
    char line[128];
    snprintf(line, sizeof line, "used %d %d\n", stack->GetUsed(), vars->GetUsed());
    out += line;
    stack->Dump();
    vars->Dump();
    auto *i = dynamic_cast<QScriptStackTypeInt *>(types.GetType(QSCRIPT_TYPE_INT));
    auto *f = dynamic_cast<QScriptStackTypeFloat *>(types.GetType(QSCRIPT_TYPE_FLOAT));
    auto *s = dynamic_cast<QScriptStackTypeString *>(types.GetType(QSCRIPT_TYPE_STRING));
    snprintf(line, sizeof line, "scratch %d %a ", i->GetScratch(), (double)f->GetScratch());
    out += line;
    out += s->GetScratch().GetCString();
    out += "\nshared";
    for (const QScriptSharedEntry &e : shared.GetEntries()) {
      snprintf(line, sizeof line, " %d:%d:%d:%d", e.type, e.id, e.users, e.changed ? 1 : 0);
      out += line;
    }
    out += "\n";
    Sink() = keep;
    return NoPointers(out);
  }

  // Past a few megabytes of states only the looks are counted: a loop that
  // looks at a growing stack would make the dumps grow with the square of
  // the limit.
  static constexpr size_t LOOKS_LOGGED = 4 << 20;
  static bool Look(QScriptStack *, void *context) {
    DiffSide *side = static_cast<DiffSide *>(context);
    side->log += "look\n";
    if (side->log.size() < LOOKS_LOGGED) side->log += side->State();
    return true;
  }
  static bool Double(QScriptStack *s, void *context) {
    int32_t v;
    if (s->GetTopType() != QSCRIPT_TYPE_INT || !s->Pop(QSCRIPT_TYPE_INT, v)) return false;
    static_cast<DiffSide *>(context)->log += "double\n";
    return s->Push(QSCRIPT_TYPE_INT, (int32_t)((uint32_t)v * 2u));
  }
  static bool Again(QScriptStack *, void *context) {
    DiffSide *side = static_cast<DiffSide *>(context);
    if (side->depth > 0 || side->againsLeft == 0 || !side->runSelf) return true;
    side->againsLeft--;
    side->depth++;
    int r = side->runSelf();
    side->depth--;
    side->log += "again " + std::to_string(r) + "\n";
    return true;
  }
  // Runs another machine of the host without binding the types back.
  static bool Rebind(QScriptStack *, void *context) {
    DiffSide *side = static_cast<DiffSide *>(context);
    // Made on first use: a machine's stacks are large, and few programs rebind.
    if (!side->other)
      side->other = std::make_unique<QScriptVirtualMachine>(
          qstring("RScript"), 955, &side->callbacks, &side->types, nullptr);
    side->other->BindTypes();
    side->log += "rebind\n";
    return true;
  }
};

// Runs the program at path on both machines (runs times, or until one
// stops); returns an empty text when they agree, else where they part.
// limitReached, when given, tells whether the step limit stopped a run: if
// not, any higher limit runs just the same.
inline std::string CompareRuns(const std::string &path, int64_t stepLimit, int runs,
                               bool *limitReached = nullptr) {
  DiffSide ours, theirs;
  QScriptVirtualMachine vm(qstring("RScript"), 955, &ours.callbacks, &ours.types, &ours);
  QScriptReferenceMachine ref(qstring("RScript"), 955, &theirs.callbacks, &theirs.types, &theirs);
  vm.GetVariableStack()->SetSharedStack(&ours.shared);
  ref.GetVariableStack()->SetSharedStack(&theirs.shared);
  ours.stack = vm.GetValueStack();
  ours.vars = vm.GetVariableStack();
  theirs.stack = ref.GetValueStack();
  theirs.vars = ref.GetVariableStack();
  vm.SetStepLimit(stepLimit);
  ref.SetStepLimit(stepLimit);
  ours.runSelf = [&] { return vm.Run(); };
  theirs.runSelf = [&] { return ref.Run(); };
  // As many re-runs as runs, made wherever the program calls: the machines
  // run at most twice as often as without.
  ours.againsLeft = theirs.againsLeft = runs;

  std::string *keep = Sink();
  QOutputFunc keepWarn = qwarn_set_output(Capture), keepMsg = qmsg_set_output(Capture),
              keepErr = qerr_set_output(Capture);
  std::string diff;
  auto step = [&](const char *what, auto &&onOurs, auto &&onTheirs) {
    std::string a, b;
    Sink() = &a;
    int ra = onOurs();
    ours.log += NoPointers(a) + "\n" + std::to_string(ra) + " state " +
                std::to_string(vm.GetState()) + "\n" + ours.State();
    Sink() = &b;
    int rb = onTheirs();
    theirs.log += NoPointers(b) + "\n" + std::to_string(rb) + " state " +
                  std::to_string(ref.GetState()) + "\n" + theirs.State();
    Sink() = nullptr;
    if (ours.log != theirs.log && diff.empty())
      diff = std::string(what) + ":\n--- ours\n" + ours.log + "\n--- reference\n" + theirs.log;
    // Each step is compared on its own: long runs stay linear.
    ours.log.clear();
    theirs.log.clear();
    return ra;
  };
  auto dump = [](auto &machine) {
    machine.dbgPrintVM(); // the lines with values carry pointers: only position and opcode count
    return 0;
  };
  step(
      "load", [&] { return vm.Load(path.c_str()); }, [&] { return ref.Load(path.c_str()); });
  for (int i = 0; i < runs && diff.empty(); i++) {
    int r = step(
        "run", [&] { return vm.Run(); }, [&] { return ref.Run(); });
    step(
        "dump", [&] { return dump(vm); }, [&] { return dump(ref); });
    if (r != QScriptVirtualMachine::QSVM_END && r != QScriptVirtualMachine::QSVM_INTERRUPTED) break;
  }
  qwarn_set_output(keepWarn);
  qmsg_set_output(keepMsg);
  qerr_set_output(keepErr);
  Sink() = keep;
  if (limitReached) *limitReached = ref.LimitReached();
  return diff;
}

} // namespace vdiff

#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"

#include <fstream>

namespace vdiff {

// Compiles source text into folder/diff.rcx with "look", "fail" and
// "double.$" known; false when the compiler refuses it. The compiler's type probes
// write into the working folder.
inline bool CompileSource(const std::string &text, const std::string &folder) {
  static QScriptTypeManager types;
  static QScriptExFuncInterpreter registry;
  static QScriptFuncTable callbacks;
  static bool ready = [] {
    registry.AddExtFunc(DIFF_FN_LOOK, nullptr, qstring("look"));
    registry.AddExtFunc(DIFF_FN_FAIL, nullptr, qstring("fail"));
    registry.AddExtFunc(DIFF_FN_DOUBLE, nullptr, qstring("double.$"));
    registry.AddParameter(DIFF_FN_DOUBLE, QSCRIPT_TYPE_INT, 1);
    registry.SetReturnType(DIFF_FN_DOUBLE, QSCRIPT_TYPE_INT, 1);
    return true;
  }();
  (void)ready;
  std::string source = folder + "/diff.rsx";
  std::ofstream(source, std::ios::binary) << text;
  std::string *keep = Sink();
  Sink() = nullptr;
  QOutputFunc keepWarn = qwarn_set_output(Capture), keepErr = qerr_set_output(Capture),
              keepMsg = qmsg_set_output(Capture);
  QScriptCompiler compiler(qstring("RScript"), 955, &registry, &callbacks, &types);
  bool ok = compiler.Compile(qstring(source.c_str()), qstring((folder + "/diff.rcx").c_str()));
  qwarn_set_output(keepWarn);
  qerr_set_output(keepErr);
  qmsg_set_output(keepMsg);
  Sink() = keep;
  return ok;
}

} // namespace vdiff
