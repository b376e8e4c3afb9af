// The trace compiler: follows the instructions from a head as the machine
// would run them, keeping the stack as values (constants and registers)
// instead of entries, and writes the trace's operations (script_trace.h):
// its checks, its body, and each exit's own operations after the body. A
// look-up of a variable is settled here where the trace itself added what
// it finds, and left to the trace's start otherwise, with checks that
// nothing the trace cannot see hides it. A variable's value, once the
// trace read or assigned it, stays in its register. What the trace does to
// the variables' layout is kept in a log, each lock with its unlock and
// each variable the trace adds with its removal taken out of it: an exit
// does what is left.
#include "vendax/script/script_arith.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_decoded_code.h"
#include "vendax/script/script_number.h"
#include "vendax/script/script_stack.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace {

// Bounds of one trace: instructions of the code file (an exit's count of
// them is 11 bits, and one instruction may stand for up to 255), registers
// (the machine's register file holds 256; one no longer used is taken
// again), variables, values on the stack, operations (an exit's address
// is 16 bits).
constexpr int TRACE_STEPS = 1500;
static_assert(TRACE_STEPS + 255 <= QSCRIPT_LEAVE_STEPS);
static_assert(QSOP_END < QSCRIPT_LEAVE_NO_OPCODE);
constexpr int TRACE_REGISTERS = 240;
// A set of registers, one bit each.
using TraceRegisters = std::bitset<256>;
static_assert(TRACE_REGISTERS <= 256);
constexpr int TRACE_REFS = 60;
static_assert(TRACE_REFS <= QSCRIPT_TRACE_REFS);
constexpr int TRACE_VALUES = 120;
constexpr int TRACE_INPUTS = 24;
// Ways a trace that forks builds besides its first one.
constexpr size_t TRACE_FORKS = 8;
// Values a call on registers of its own hands over (its parameters and the
// return address).
constexpr int CALL_VALUES = 6;
constexpr size_t TRACE_OPS = 8192;
// All traces of a program together, in operations: a program's traces
// stay within some multiple of its code (each instruction may head one).
constexpr size_t TRACE_OPS_PER_BYTE = 8;
constexpr size_t TRACE_OPS_LEAST = 1 << 16;

constexpr int INT_TYPE = QSCRIPT_TYPE_INT;
constexpr int FLOAT_TYPE = QSCRIPT_TYPE_FLOAT;

inline float TraceFloat(int32_t bits) { return QScriptFloatOf((uint32_t)bits); }
inline int32_t TraceBits(float f) { return (int32_t)QScriptBitsOf(f); }

bool IsArithmetic(int op) { return op >= QSOP_ADD && op <= QSOP_MODULO; }

// The comparison that holds where each one (from ==) does not.
constexpr uint8_t OPPOSITE[] = {1, 0, 5, 4, 3, 2}; // == != < > <= >=

} // namespace

class QScriptTraceBuilder {
public:
  // A variable found when a trace that loops starts, kept in a register
  // from pass to pass (written back by every exit when the trace assigns it).
  struct Carried {
    uint8_t find;
    int32_t id, type;
    bool written;
  };

  QScriptTraceBuilder(QScriptDecodedCode &code, const QScriptStack &values, int taken,
                      const std::vector<Carried> &carried = {}, bool forks = false)
      : code_(code), values_(values), taken_(taken), carry_(carried), forks_(forks) {}

  // False when no trace stands for more than the head alone.
  bool Build(int head);
  // Whether the trace runs its next pass at once, and what it would carry.
  bool Looped() const { return loopStart_ >= 0; }
  // Whether it went into a loop and stopped for want of room (steps,
  // registers, variables, visits) rather than where the code makes it,
  // inside a scope it opened (a function it called): the traces from there
  // on start inside the call and after its return with its result, and
  // none of them ends at the loop's head.
  bool CutInALoop() const { return cut_ && loopEntered_; }
  // End at the first jump back to the head of a loop it went into, not run
  // copies of its passes; given up when that head's trace does not run
  // them at once.
  void EndAtLoops() { endAtLoops_ = true; }
  bool GivenUp() const { return givenUp_; }
  // The jump back of the loop it runs (-1 when it does not).
  int LoopJump() const { return loopJump_; }
  // Build each way of the tests whose other way stays inside the loop from
  // the head up to its jump back at loopJump.
  void ForkInside(int loopJump) { loopForks_ = loopJump; }
  std::vector<Carried> LoopVariables() const;
  int Commit(); // its index
  bool Callable() const;
  bool Calls() const; // it has a call on registers

private:
  // A value of the stack: a constant's bits or a register; truth when it
  // is known to be 1 or 0.
  struct Value {
    int32_t type;
    int32_t value;
    bool reg;
    bool truth;
  };
  // A variable of the trace: found when it starts (FIND, FIND_GLOBAL) or
  // added by it, with the value it holds now when the trace knows it.
  struct Ref {
    int32_t id, type, section; // section: an added one's
    uint8_t find;              // QST_FIND, QST_FIND_GLOBAL, or 0 for an added one
    int guard;                 // a found one's check among the guards
    // An added one's place above the buffer's use at the start; how far the
    // use is above it where the trace removes a found one.
    int delta;
    bool removed, known;
    Value value;
    int carried;  // a looping trace's register for it, or -1
    bool written; // assigned by the trace
  };
  struct Source {
    uint8_t kind = 0; // 0 unchanged, 1 a constant, 2 a register
    int32_t value = 0;
  };
  // A change of the variables' layout an exit makes.
  struct Change {
    uint8_t code; // QST_KILL, QST_UNLOCK, QST_LOCK or QST_ADDVAR
    int ref;
  };
  enum Step { NEXT, JUMPED, STOP, ENDED };
  // What one way through the trace knows: a trace that forks at a test
  // builds its other way later from the state there.
  struct Path {
    std::vector<Value> stack;
    int lifted;
    std::vector<int> locks;
    std::vector<Change> log;
    std::vector<int32_t> removedIds;
    int varDelta;
    bool outerUnlocked, memoryWritten;
    Source intScratch, floatScratch;
    int32_t currentType;
    int textScratch, currentOp, steps;
    std::vector<int> visited;
    std::vector<Ref> refs;
  };
  struct Fork {
    Path path;
    int next;   // the instruction it goes on at
    int branch; // its BRANCH among the stubs
  };

  // What the function a trace starts at takes and leaves, as its returns
  // so far show it.
  struct Returns {
    bool seen = false, same = true;
    int params = 0, results = 0;
    uint32_t floats = 0;
    bool resultFloat = false;
  };

  void Walk(int at); // one way, from the instruction at on
  // The call of the function at address as an operation of its own, on
  // registers of its own; false when it is no such call.
  bool Call(const QScriptInsn &in, int &at, int32_t address);
  void Return(int reg);
  Path Save() const;
  void Restore(const Path &p);
  int Branch(int next); // the other way of a test, built later: its place among the stubs

  Step Instruction(const QScriptInsn &in, int &at);
  Step Jump(const Value &condition, const Value &address, int at);
  bool Need(int depth);
  void Push(const Value &v) {
    stack_.push_back(v);
    growth_ = std::max(growth_, (int)stack_.size() - lifted_);
  }
  Value Pop() {
    Value v = stack_.back();
    stack_.pop_back();
    return v;
  }
  Value NewValue(int type, bool truth = false) {
    if (free_.empty()) return {type, regs_++, true, truth};
    const int r = free_.back();
    free_.pop_back();
    return {type, r, true, truth};
  }
  void Reclaim();
  bool IsInput(const Value &v) const { return v.reg && v.value < TRACE_INPUTS; }
  int Reg(const Value &v);
  void Emit(uint8_t code, int to, int left, int right, int32_t k) {
    body_.push_back({code, (uint8_t)to, (uint8_t)left, (uint8_t)right, k});
  }
  void Scratch(const Value &v) {
    Source &s = v.type == INT_TYPE ? intScratch_ : floatScratch_;
    s.kind = v.reg ? 2 : 1;
    s.value = v.value;
  }
  Value Operate(int op, const Value &l, const Value &r);
  Value Convert(const Value &v, int type);
  Value Truth(const Value &v);
  // alone: the instruction next runs by itself (it is the one that could
  // not run in the trace), not as a trace of its own.
  void ExitOps(std::vector<QScriptTraceOp> &out, int next, int address, bool alone = false);
  // What an exit leaves besides the stacks and the variables.
  void LeaveOps(std::vector<QScriptTraceOp> &out, int next, int address, bool alone);
  int Exit(int next, int address = -1, bool alone = false);
  void Leave(int next) { ExitOps(body_, next, -1); }
  int Find(uint8_t kind, int32_t id, int32_t type);
  void Guard(uint8_t code, int32_t id);
  int Resolve(int32_t id, int32_t type);
  bool RemovedAllLocals(int32_t id) const;
  void Assigned(int ref, const Value &v);
  void PushVariable(int ref, int type);
  void AssignVariable(int ref, int type);
  bool Holds(int reg) const;
  bool Loops(int target) const;
  static constexpr int RETURN_UNKNOWN = 1 << 20;
  int ReturnsIn(int index) const;
  void Rename(int from, int to, int loopExit);
  // A function called again runs again along the trace: an instruction may
  // come several times (a body that calls one function five times, a short
  // inner loop run whole), but the head only once (a loop's next pass
  // starts anew).
  bool MayVisit(int at) const {
    return visited_.empty() ||
           (at != visited_.front() && std::count(visited_.begin(), visited_.end(), at) < 16);
  }
  bool EnclosingHead(int target, int at);
  bool HeadLoops(int target, bool make);
  void Cut() { cut_ = cut_ || !locks_.empty(); }
  // No room for one more variable: the trace is cut there.
  bool RefsFull() {
    if ((int)refs_.size() + 1 <= TRACE_REFS) return false;
    Cut();
    return true;
  }

  QScriptDecodedCode &code_;
  const QScriptStack &values_;
  const int taken_; // values_'s top ones, taken before the head: not the trace's
  const std::vector<Carried> carry_;
  // Set when the trace loops; the steps a pass runs -1 when its ways differ.
  int loopStart_ = -1, loopSteps_ = 0, loopJump_ = -1;
  int loopForks_ = -1; // ForkInside's jump back
  // The checks (the finds of what a loop carries load it), the operations,
  // the exits.
  std::vector<QScriptTraceOp> guards_, body_, stubs_;
  std::vector<int> exitsAt_;     // body operations that name an exit: its place among the stubs
  std::vector<int> stubExitsAt_; // the same among the stubs (the ways built later)
  const bool forks_;             // the other way of a test is built too, not left
  std::vector<Fork> pending_;
  TraceRegisters forksHeld_; // the registers pending_'s first forksCounted_ hold
  size_t forksCounted_ = 0;
  int count_ = 0; // the steps of the longest way
  int head_ = -1;
  Returns returns_;
  std::vector<Ref> refs_;
  std::vector<int> inputs_;    // their types, the top first (the value at depth d in register d)
  uint32_t addresses_ = 0;     // the inputs the trace jumps to (depths below 8)
  bool memoryWritten_ = false; // a store to a variable in memory so far
  std::vector<Value> stack_;
  int lifted_ = 0; // values taken from the machine's stack (their registers are inputs)
  int growth_ = 0;
  int regs_ = TRACE_INPUTS;
  // Registers that held nothing at the start of the instruction at hand,
  // each handed out once in it.
  std::vector<int> free_;
  std::vector<int> locks_; // refs_'s size at each lock of the trace's still open
  std::vector<Change> log_;
  std::vector<int32_t> removedIds_;
  // The found variables some way removes, and varDelta_ there: the same in
  // every way (their check when the trace starts is one).
  std::vector<std::pair<int, int>> kills_;
  int varDelta_ = 0, varGrowth_ = 0;
  bool outerUnlocked_ = false; // a scope older than the trace closed
  Source intScratch_, floatScratch_;
  int32_t currentType_ = -1;
  bool cut_ = false, loopEntered_ = false, endAtLoops_ = false, givenUp_ = false;
  int textScratch_ = -1; // the text variable the text type's scratch value holds
  int currentOp_ = -1;
  int steps_ = 0;
  std::vector<int> visited_;
};

bool QScriptTraceBuilder::Need(int depth) {
  while ((int)stack_.size() <= depth) {
    if (taken_ + lifted_ >= values_.GetCount() || lifted_ >= TRACE_INPUTS) return false;
    const QScriptStackEntry &e = values_.GetEntry(values_.GetCount() - 1 - taken_ - lifted_);
    if (!e.number) return false;
    // (The value at depth d is in register d; another way may have taken it.)
    Value v{e.type, lifted_, true, false};
    if (lifted_ == (int)inputs_.size()) inputs_.push_back(e.type);
    stack_.insert(stack_.begin(), v);
    lifted_++;
  }
  return true;
}

int QScriptTraceBuilder::Reg(const Value &v) {
  if (v.reg) return v.value;
  Value r = NewValue(v.type);
  Emit(QST_MOVE_K, r.value, 0, 0, v.value);
  return r.value;
}

// An operator as the left operand's type computes it (the right one
// converted as that type's operation converts it); both constants are
// computed here.
QScriptTraceBuilder::Value QScriptTraceBuilder::Operate(int op, const Value &l, const Value &r) {
  const int n = op - QSOP_ADD;
  const bool comparison = !IsArithmetic(op);
  if (l.type == INT_TYPE) {
    Value res{INT_TYPE, 0, false, comparison};
    if (!l.reg && !r.reg) {
      res.value = r.type == INT_TYPE ? QScriptIntOp(op, l.value, r.value)
                                     : QScriptIntFloatOp(op, l.value, TraceFloat(r.value));
    } else if (r.type == FLOAT_TYPE) {
      int left = Reg(l), right = Reg(r);
      res = NewValue(INT_TYPE, comparison);
      Emit(QST_INT_FLOAT, res.value, left, right, op);
    } else if (!r.reg) {
      res = NewValue(INT_TYPE, comparison);
      uint32_t magic;
      int shift;
      if ((op == QSOP_DIVIDE || op == QSOP_MODULO) && QScriptDivisorMagic(r.value, magic, shift)) {
        Emit(op == QSOP_DIVIDE ? QST_DIVIDE_BY : QST_MODULO_BY, res.value, l.value, 0, r.value);
        Emit(QST_DIVISOR, 0, 0, shift, (int32_t)magic);
      } else {
        Emit((uint8_t)(QST_INT_K_ADD + n), res.value, l.value, 0, r.value);
      }
    } else {
      int left = Reg(l);
      res = NewValue(INT_TYPE, comparison);
      Emit((uint8_t)(QST_INT_ADD + n), res.value, left, r.value, 0);
    }
    Scratch(res);
    return res;
  }
  Value right = r.type == INT_TYPE ? Convert(r, FLOAT_TYPE) : r;
  Value res{comparison ? INT_TYPE : FLOAT_TYPE, 0, false, comparison};
  if (!l.reg && !right.reg) {
    float v = QScriptFloatOp(op, TraceFloat(l.value), TraceFloat(right.value));
    res.value = comparison ? (int32_t)v : TraceBits(v);
  } else if (!right.reg) {
    res = NewValue(res.type, comparison);
    Emit((uint8_t)(QST_FLOAT_K_ADD + n), res.value, l.value, 0, right.value);
  } else {
    int left = Reg(l);
    res = NewValue(res.type, comparison);
    Emit((uint8_t)(QST_FLOAT_ADD + n), res.value, left, right.value, 0);
  }
  if (!comparison) Scratch(res);
  return res;
}

// A number as the other number type: the conversion alone, no scratch
// value (the callers set the one their instruction sets).
QScriptTraceBuilder::Value QScriptTraceBuilder::Convert(const Value &v, int type) {
  if (v.type == type) return v;
  if (!v.reg)
    return {type,
            type == FLOAT_TYPE ? TraceBits((float)v.value) : QScriptFloatToInt(TraceFloat(v.value)),
            false, false};
  Value res = NewValue(type);
  Emit(type == FLOAT_TYPE ? QST_INT_TO_FLOAT : QST_FLOAT_TO_INT, res.value, v.value, 0, 0);
  return res;
}

// A number's truth as an int (an int's own value will do for a test).
QScriptTraceBuilder::Value QScriptTraceBuilder::Truth(const Value &v) {
  if (v.type == INT_TYPE) return v;
  if (!v.reg) return {INT_TYPE, TraceFloat(v.value) != 0.0f, false, true};
  Value res = NewValue(INT_TYPE, true);
  Emit(QST_FLOAT_TRUTH, res.value, v.value, 0, 0);
  return res;
}

// The operations of an exit with the trace's state as it is now, going on
// at instruction next (or, when address is a register, at the address it
// holds).
void QScriptTraceBuilder::ExitOps(std::vector<QScriptTraceOp> &out, int next, int address,
                                  bool alone) {
  // (A trace run as a call on registers of its own can't leave.)
  if (forks_) out.push_back({QST_EXITING, 0, 0, 0, 0});
  for (size_t r = 0; r < refs_.size(); r++) {
    const Ref &ref = refs_[r];
    if (ref.carried < 0 || !ref.written) continue;
    if (ref.value.reg)
      out.push_back({QST_STORE, 0, (uint8_t)ref.value.value, 0, (int32_t)r});
    else
      out.push_back({QST_STORE_K, (uint8_t)r, 0, 0, ref.value.value});
  }
  for (const Change &c : log_) {
    if (c.code != QST_ADDVAR) {
      out.push_back({c.code, 0, 0, 0, c.ref});
      continue;
    }
    const Value &v = refs_[c.ref].value;
    if (v.reg)
      out.push_back({QST_ADDVAR, 0, (uint8_t)v.value, 0, c.ref});
    else
      out.push_back({QST_ADDVAR_K, (uint8_t)c.ref, 0, 0, v.value});
  }
  if (lifted_) out.push_back({QST_DROP, 0, 0, 0, lifted_});
  for (const Value &v : stack_) {
    uint8_t isFloat = v.type == FLOAT_TYPE;
    if (v.reg)
      out.push_back({QST_PUSH, isFloat, (uint8_t)v.value, 0, 0});
    else
      out.push_back({QST_PUSH_K, isFloat, 0, 0, v.value});
  }
  if (textScratch_ >= 0)
    out.push_back(
        {QST_TEXT_SCRATCH, 0, (uint8_t)(currentType_ == QSCRIPT_TYPE_STRING), 0, textScratch_});
  LeaveOps(out, next, address, alone);
}

// The rest in one operation and the slot after it.
void QScriptTraceBuilder::LeaveOps(std::vector<QScriptTraceOp> &out, int next, int address,
                                   bool alone) {
  if (floatScratch_.kind == 1) out.push_back({QST_FLOAT_SCRATCH_K, 0, 0, 0, floatScratch_.value});
  int flags = alone |
              (currentType_ == INT_TYPE     ? 2
               : currentType_ == FLOAT_TYPE ? 4
                                            : 0) |
              (intScratch_.kind == 1   ? 8
               : intScratch_.kind == 2 ? 16
                                       : 0) |
              (floatScratch_.kind == 2 ? 32 : 0) | (address >= 0 ? 64 : 0) |
              (floatScratch_.kind == 1 ? 128 : 0);
  const int opcode =
      currentOp_ >= 0 && currentOp_ <= QSOP_END ? currentOp_ : QSCRIPT_LEAVE_NO_OPCODE;
  out.push_back({QST_LEAVE, (uint8_t)(opcode | (steps_ >> 8) << 5), (uint8_t)(steps_ & 255),
                 (uint8_t)flags, next});
  out.push_back({QST_LEAVE_DATA, (uint8_t)(intScratch_.kind == 2 ? intScratch_.value : 255),
                 (uint8_t)(floatScratch_.kind == 2 ? floatScratch_.value : 255),
                 (uint8_t)(address >= 0 ? address : 255), intScratch_.value});
}

// An exit among the stubs after the body: its place there.
int QScriptTraceBuilder::Exit(int next, int address, bool alone) {
  int at = (int)stubs_.size();
  ExitOps(stubs_, next, address, alone);
  return at;
}

int QScriptTraceBuilder::Find(uint8_t kind, int32_t id, int32_t type) {
  for (size_t r = 0; r < refs_.size(); r++)
    if (refs_[r].find == kind && refs_[r].id == id && refs_[r].type == type) return (int)r;
  Ref ref{id, type, 0, kind, (int)guards_.size(), 0, false, false, {}, -1, false};
  guards_.push_back({kind, 0, 0, 0, (int32_t)refs_.size()});
  refs_.push_back(ref);
  return (int)refs_.size() - 1;
}

void QScriptTraceBuilder::Guard(uint8_t code, int32_t id) {
  for (const QScriptTraceOp &g : guards_)
    if (g.code == code && g.k == id) return;
  guards_.push_back({code, 0, 0, 0, id});
}

// The variable a look-up of id finds at this point of the trace, as a
// ref, or -1 when the trace can't tell: locals after the innermost scope
// mark come first, the oldest first, then globals. What the trace added
// is settled here; what was there before is found when the trace starts,
// with checks that nothing older hides what the trace added.
int QScriptTraceBuilder::Resolve(int32_t id, int32_t type) {
  if (outerUnlocked_ || RefsFull()) return -1;
  const bool removed = std::find(removedIds_.begin(), removedIds_.end(), id) != removedIds_.end();
  const bool locked = !locks_.empty();
  auto added = [&](int r, int section) {
    return !refs_[r].find && !refs_[r].removed && refs_[r].section == section && refs_[r].id == id;
  };
  int found = -1;
  for (int r = locked ? locks_.back() : 0; r < (int)refs_.size() && found < 0; r++)
    if (added(r, QSCRIPT_SECTION_LOCAL)) found = r;
  bool global = false;
  for (int r = 0; r < (int)refs_.size() && found < 0; r++)
    if (added(r, QSCRIPT_SECTION_GLOBAL)) found = r, global = true;
  // After the trace removed a variable of id found when it started, only a
  // local it added since tells: a declaration in a loop's body, its next
  // pass.
  if (removed && (found < 0 || global)) return -1;
  if (found < 0) return Find(locked ? QST_FIND_GLOBAL : QST_FIND, id, type);
  if (refs_[found].type != type) return -1;
  if (!locked && !(removed && RemovedAllLocals(id))) Guard(QST_NO_LOCAL, id);
  if (global) Guard(QST_NO_GLOBAL, id);
  return found;
}

// Whether no local of id older than the trace's own is left after the
// innermost scope mark of the trace's start: each removal of id took one
// that the look-up found there first (the oldest, a local if any) and
// that was then the last in the buffer, so no newer one was there either.
bool QScriptTraceBuilder::RemovedAllLocals(int32_t id) const {
  bool any = false;
  for (const Change &c : log_)
    if (c.code == QST_KILL && refs_[c.ref].id == id) {
      if (refs_[c.ref].find != QST_FIND) return false;
      any = true;
    }
  return any;
}

// The variable ref now holds v; others found of its id may be the same
// one (one the trace added is no other).
void QScriptTraceBuilder::Assigned(int ref, const Value &v) {
  if (refs_[ref].find)
    for (Ref &r : refs_)
      if (r.find && r.id == refs_[ref].id) r.known = false;
  refs_[ref].known = true;
  refs_[ref].value = v;
}

// pushvar of a variable the trace resolved: its value from its register
// when the trace knows it (always one the trace added).
void QScriptTraceBuilder::PushVariable(int ref, int type) {
  Value v;
  if (refs_[ref].known) {
    v = refs_[ref].value;
  } else {
    // Read when the trace starts, unless the trace may have written it:
    // then into a register no operation before this one may have used.
    QScriptTraceOp *find = refs_[ref].find ? &guards_[refs_[ref].guard] : nullptr;
    const bool atStart = find && !memoryWritten_ && !(find->left & 2);
    v = atStart ? Value{type, regs_++, true, false} : NewValue(type);
    if (atStart) {
      find->left |= 2;
      find->to = (uint8_t)v.value;
    } else {
      Emit(QST_LOAD, v.value, 0, 0, ref);
    }
    refs_[ref].known = true;
    refs_[ref].value = v;
  }
  Push(v);
  Scratch(v);
  currentType_ = type;
}

// = of the value on top into a variable the trace resolved, converted;
// one the trace added, or one a loop carries, lives in its register.
void QScriptTraceBuilder::AssignVariable(int ref, int type) {
  Value v = Convert(Pop(), type);
  bool stored = refs_[ref].find && refs_[ref].carried < 0;
  memoryWritten_ = memoryWritten_ || stored;
  if (stored && v.reg)
    Emit(QST_STORE, 0, v.value, 0, ref);
  else if (stored)
    Emit(QST_STORE_K, ref, 0, 0, v.value);
  refs_[ref].written = true;
  Assigned(ref, v);
  Push(v);
  Scratch(v);
  currentType_ = type;
}

// Whether a register is still in use: on the stack, in a variable the
// trace knows, or a scratch value.
bool QScriptTraceBuilder::Holds(int reg) const {
  for (const Value &v : stack_)
    if (v.reg && v.value == reg) return true;
  for (const Ref &r : refs_)
    if (r.known && r.value.reg && r.value.value == reg) return true;
  return (intScratch_.kind == 2 && intScratch_.value == reg) ||
         (floatScratch_.kind == 2 && floatScratch_.value == reg);
}

// Whether a jump back to the head may start the next pass at once: the
// stack and the variables as they were at the head.
bool QScriptTraceBuilder::Loops(int target) const {
  // (A pass's text scratch value would be left to the exits of the next.)
  // (Not in a trace that forks: its other ways are built after the loop.)
  return !forks_ && target == visited_.front() && !lifted_ && stack_.empty() && log_.empty() &&
         textScratch_ < 0;
}

namespace {

// The registers an operation reads, and the one it writes (-1: none).
template <class F> void ReadRegisters(QScriptTraceOp &op, F &&each) {
  const int c = op.code;
  auto both = [&] {
    each(op.left);
    each(op.right);
  };
  if (c < QST_INT_K_ADD || (c >= QST_FLOAT_ADD && c < QST_FLOAT_K_ADD) ||
      (c >= QST_UNLESS_EQUAL && c < QST_UNLESS_K_EQUAL) || c == QST_OR || c == QST_AND ||
      c == QST_INT_FLOAT)
    both();
  else if (c < QST_UNLESS_EQUAL || c == QST_MOVE || c == QST_STORE || c == QST_INT_TO_FLOAT ||
           c == QST_FLOAT_TO_INT || c == QST_FLOAT_TRUTH || c == QST_EXIT_IF_ZERO ||
           c == QST_EXIT_UNLESS_ZERO || c == QST_ADDVAR || c == QST_PUSH || c == QST_DIVIDE_BY ||
           c == QST_MODULO_BY || (c >= QST_UNLESS_K_EQUAL && c < QST_UNLESS_EQUAL + 12))
    each(op.left);
  else if (c == QST_CALL_DATA) {
    for (uint8_t *r : {&op.to, &op.left, &op.right}) each(*r);
  } else if (c == QST_RETURN || c == QST_RETURN_DATA) {
    if (op.to != 255) each(op.to);
  } else if (c == QST_LEAVE_DATA) {
    for (uint8_t *r : {&op.to, &op.left, &op.right})
      if (*r != 255) each(*r);
  } else if (c == QST_LOAD_AT)
    each(op.left);
  else if (c == QST_STORE_AT) {
    each(op.left);
    each(op.to);
  } else if (c == QST_AT_HELD && op.to != 255)
    each(op.to);
  else if (c == QST_LOOP) {
    if (op.left & 8) each(op.to);
    if (op.right != 255) each(op.right);
  }
}

int WrittenRegister(const QScriptTraceOp &op) {
  const int c = op.code;
  bool writes = c < QST_UNLESS_EQUAL || c == QST_MOVE_K || c == QST_MOVE || c == QST_LOAD ||
                c == QST_INT_TO_FLOAT || c == QST_FLOAT_TO_INT || c == QST_FLOAT_TRUTH ||
                c == QST_OR || c == QST_AND || c == QST_INT_FLOAT || c == QST_DIVIDE_BY ||
                c == QST_MODULO_BY || c == QST_LOAD_AT || c == QST_TEXT_LENGTH ||
                (c == QST_CALL && (op.right & 1));
  return writes ? op.to : -1;
}

} // namespace

// A loop's next pass reads the carried register `to` where this one wrote
// `from`: the operation that writes `from` writes `to` instead, when no
// operation after it (exits included) reads what `to` held before.
void QScriptTraceBuilder::Rename(int from, int to, int loopExit) {
  int at = (int)body_.size();
  while (at-- > 0 && WrittenRegister(body_[at]) != from) {}
  if (at < 0) return;
  // The exits that leave after it: their operations among the stubs.
  std::vector<int> stubs = {loopExit};
  for (int b : exitsAt_)
    if (b > at) {
      const QScriptTraceOp &op = body_[b];
      bool k = (op.code >= QST_UNLESS_K_EQUAL && op.code < QST_UNLESS_K_EQUAL + 6) ||
               op.code == QST_AT_EXIT;
      stubs.push_back(k ? op.to | op.right << 8 : op.k);
    }
  auto stubOps = [&](auto &&each) {
    for (int s : stubs)
      for (int o = s;; o++) {
        each(stubs_[o]);
        if (stubs_[o].code == QST_LEAVE_DATA) break;
      }
  };
  bool read = false;
  auto check = [&](QScriptTraceOp &op) {
    ReadRegisters(op, [&](uint8_t r) { read = read || r == to; });
  };
  for (size_t o = at + 1; o < body_.size(); o++) check(body_[o]);
  stubOps(check);
  // (The pass's scratch values are read at its end.)
  if (read || (intScratch_.kind == 2 && intScratch_.value == to) ||
      (floatScratch_.kind == 2 && floatScratch_.value == to))
    return;
  auto rename = [&](QScriptTraceOp &op) {
    ReadRegisters(op, [&](uint8_t &r) {
      if (r == from) r = (uint8_t)to;
    });
  };
  body_[at].to = (uint8_t)to;
  for (size_t o = at + 1; o < body_.size(); o++) rename(body_[o]);
  stubOps(rename);
  for (Ref &r : refs_)
    if (r.value.reg && r.value.value == from) r.value.value = to;
  if (intScratch_.kind == 2 && intScratch_.value == from) intScratch_.value = to;
  if (floatScratch_.kind == 2 && floatScratch_.value == from) floatScratch_.value = to;
}

// Instructions from index on up to a function's return (its unlock), as
// far as the code goes without a choice: RETURN_UNKNOWN when a test, a
// call's entry or anything else comes first.
int QScriptTraceBuilder::ReturnsIn(int index) const {
  for (int n = 0, links = 0; n < 48 && index >= 0 && index < (int)code_.insns_.size(); n++) {
    const QScriptInsn &in = code_.insns_[index];
    if (in.single == QSF_LINK && links++ < 8) {
      index = in.target;
      continue;
    }
    if (in.code == QSOP_UNLOCK_VARS) return n;
    if (in.code == QSOP_LOCK_VARS || in.single == QSF_SLOW || in.single == QSF_LINK)
      return RETURN_UNKNOWN;
    // A jump whose address and condition are constants: pushconst, pushconst 0, goto.
    if (in.code == QSOP_GOTO) {
      if (index < 2) return RETURN_UNKNOWN;
      const QScriptInsn &a = code_.insns_[index - 2], &c = code_.insns_[index - 1];
      if (a.single != QSF_PUSH_INT || c.single != QSF_PUSH_INT || c.a != 0 ||
          (index = code_.KnownAt(a.a)) < 0)
        return RETURN_UNKNOWN;
      continue;
    }
    index++;
  }
  return RETURN_UNKNOWN;
}

QScriptTraceBuilder::Step QScriptTraceBuilder::Jump(const Value &condition, const Value &address,
                                                    int at) {
  if (!condition.reg &&
      (condition.type == INT_TYPE ? condition.value != 0 : TraceFloat(condition.value) != 0.0f))
    return NEXT; // a true constant: no jump
  int target = -1, reg = -1;
  if (address.reg)
    reg = address.value;
  else
    target = code_.IndexAt(address.value);
  if (condition.reg && reg < 0 && target == at + 1) {
    // Both ways go on at the next instruction (an if whose body is empty):
    // nothing to leave by, the test leaving its value as its type's scratch
    // value either way.
    Scratch(condition);
    return NEXT;
  }
  if (condition.reg) {
    // The trace follows the next instruction, and leaves when the condition
    // is 0 (an int one then leaves 0 as the scratch value, a truth 1 when
    // the trace goes on). Inside a function the trace called, it follows
    // the jump instead when that way returns sooner (a recursion's base
    // case), so that the function's calls run inside the trace.
    bool jumps = !locks_.empty() && reg < 0 && ReturnsIn(target) < ReturnsIn(at + 1);
    bool isInt = condition.type == INT_TYPE;
    if (isInt && !jumps) intScratch_ = {1, 0};
    if (isInt && jumps) {
      if (condition.truth)
        intScratch_ = {1, 1};
      else
        Scratch(condition);
    }
    const QScriptTraceOp last = body_.empty() ? QScriptTraceOp{} : body_.back();
    bool fused = isInt && condition.truth && !body_.empty() && last.to == condition.value &&
                 ((last.code >= QST_INT_EQUAL && last.code <= QST_INT_GREATER_EQUAL) ||
                  (last.code >= QST_INT_K_EQUAL && last.code <= QST_INT_K_GREATER_EQUAL)) &&
                 !Holds(condition.value);
    const int other = jumps ? at + 1 : target;
    // (Inside a scope a plain trace opened, a function it called, both ways
    // too: the one it follows may be the rare one, and the other's own
    // trace would start on every call.)
    const bool inside = (loopForks_ >= 0 && other >= head_ && other <= loopForks_) ||
                        (!locks_.empty() && loopForks_ < 0 && carry_.empty() && !forks_);
    int exit = (forks_ || inside) && reg < 0 && pending_.size() < TRACE_FORKS ? Branch(other)
               : jumps                                                        ? Exit(at + 1)
                                                                              : Exit(target, reg);
    if (fused) {
      // The comparison and the test in one operation (the opposite
      // comparison when the trace leaves as it holds).
      bool k = last.code >= QST_INT_K_EQUAL;
      int compare = last.code - (k ? QST_INT_K_EQUAL : QST_INT_EQUAL);
      if (jumps) compare = OPPOSITE[compare];
      body_.pop_back();
      if (k)
        Emit((uint8_t)(QST_UNLESS_K_EQUAL + compare), exit & 0xff, last.left, exit >> 8, last.k);
      else
        Emit((uint8_t)(QST_UNLESS_EQUAL + compare), 0, last.left, last.right, exit);
    } else {
      Value truth = Truth(condition);
      Emit(jumps ? QST_EXIT_UNLESS_ZERO : QST_EXIT_IF_ZERO, 0, truth.value, 0, exit);
    }
    exitsAt_.push_back((int)body_.size() - 1);
    if (isInt && !jumps) {
      if (condition.truth)
        intScratch_ = {1, 1};
      else
        Scratch(condition);
    }
    if (isInt && jumps) intScratch_ = {1, 0};
    return jumps ? JUMPED : NEXT;
  }
  // Always taken.
  if (reg < 0 && Loops(target)) {
    // The next pass starts from what this one leaves: the scratch values
    // and the current type, then the carried variables' registers (the
    // last value of each written there at once when nothing after reads
    // the old one). The check of the steps left comes first, so that an
    // exit there still finds every register as the pass left it.
    int exit = Exit(target);
    // (Not while a way still to be built may read what a renamed operation
    // no longer writes.)
    if (pending_.empty())
      for (Ref &r : refs_)
        if (r.carried >= 0 && r.value.reg && r.value.value != r.carried)
          Rename(r.value.value, r.carried, exit);
    // (The jump's own condition, an int 0, is mostly the int scratch value.)
    int flags = currentType_ == INT_TYPE ? 1 : currentType_ == FLOAT_TYPE ? 2 : 0;
    int ints = 255;
    if (intScratch_.kind == 1 && intScratch_.value == 0) {
      flags |= 4;
    } else if (intScratch_.kind) {
      ints = Reg({INT_TYPE, intScratch_.value, intScratch_.kind == 2, false});
      flags |= 8;
    }
    int floats = floatScratch_.kind
                     ? Reg({FLOAT_TYPE, floatScratch_.value, floatScratch_.kind == 2, false})
                     : 255;
    std::vector<Ref *> moved;
    for (Ref &r : refs_)
      if (r.carried >= 0 && (!r.value.reg || r.value.value != r.carried)) moved.push_back(&r);
    // (Nothing to move: the next pass at once.)
    Emit(QST_LOOP, ints, flags | (moved.empty() ? 16 : 0), floats, exit);
    exitsAt_.push_back((int)body_.size() - 1);
    loopSteps_ = loopStart_ < 0 || loopSteps_ == steps_ ? steps_ : -1;
    loopStart_ = 0;
    loopJump_ = at;
    if (moved.empty()) return ENDED;
    // All at once: a value that is another carried register's is copied
    // before that register takes its own.
    for (Ref *r : moved)
      if (r->value.reg && std::any_of(moved.begin(), moved.end(),
                                      [&](const Ref *o) { return o->carried == r->value.value; })) {
        Value copy = NewValue(r->type);
        Emit(QST_MOVE, copy.value, r->value.value, 0, 0);
        r->value = copy;
      }
    for (Ref *r : moved) {
      if (r->value.reg)
        Emit(QST_MOVE, r->carried, r->value.value, 0, 0);
      else
        Emit(QST_MOVE_K, r->carried, 0, 0, r->value.value);
    }
    Emit(QST_AGAIN, 0, 0, 0, 0);
    return ENDED;
  }
  if (reg >= 0 && forks_ && IsInput(address)) {
    Return(reg);
    return ENDED;
  }
  // (Back to the head of a loop the trace started inside, whose own trace
  // runs its passes at once: that one runs the next pass, not a copy. One
  // it went into: the same when built again for having been cut inside.)
  const bool back = reg < 0 && code_.insns_[target].code != QSOP_LOCK_VARS &&
                    code_.insns_[target].at <= code_.insns_[at].at &&
                    std::find(visited_.begin(), visited_.end(), target) != visited_.end();
  loopEntered_ = loopEntered_ || back;
  // (Out of visits at a loop's head it ends there already: its passes so
  // far may have come out as constants.)
  if (!MayVisit(target) && target != visited_.front() && !back) Cut();
  // (Built again for that, a trace that meets a head whose trace does not
  // run its passes at once would only come out as it did: given up.)
  if (endAtLoops_ && back) {
    givenUp_ = !HeadLoops(target, true);
    ExitOps(body_, target, reg);
    return ENDED;
  }
  if (reg >= 0 || !MayVisit(target) || EnclosingHead(target, at)) {
    ExitOps(body_, target, reg);
    return ENDED;
  }
  return JUMPED;
}

// Whether a jump back to target, at `at`, reaches the head of a loop the
// trace started inside whose own trace runs its passes at once (made now,
// as the run would make it there, when the run has not got there yet).
bool QScriptTraceBuilder::EnclosingHead(int target, int at) {
  if (target >= visited_.front() || visited_.front() > at) return false;
  // (The stack there is the one this trace started from.)
  return HeadLoops(target, !lifted_);
}

// Whether the trace from target, where the run gets with nothing on the
// stack above what this trace took, runs its passes at once (made now when
// make, as the run would make it there, when the run has not got there yet).
bool QScriptTraceBuilder::HeadLoops(int target, bool make) {
  if (make && code_.insns_[target].op == QSF_TRACE_NEW && code_.compiling_ < 2 && stack_.empty()) {
    const int trace = code_.CompileTrace(target, values_, taken_ + lifted_);
    QScriptInsn &e = code_.insns_[target];
    e.op = trace < 0 ? e.plain : (uint8_t)QSF_TRACE;
    e.trace = trace;
  }
  if (code_.insns_[target].op != QSF_TRACE) return false;
  const QScriptTrace &t = code_.traces_[code_.insns_[target].trace];
  const QScriptTraceOp *ops = code_.traceOps_.data() + t.firstOp;
  return std::any_of(ops, ops + t.ops,
                     [](const QScriptTraceOp &op) { return op.code == QST_LOOP; });
}

// A jump to an address the trace took from the stack: when it leaves no
// more than a number (a function's return), also a return of a call on
// registers of its own, which hands the number to the caller.
void QScriptTraceBuilder::Return(int reg) {
  if (!log_.empty() || stack_.size() > 1 || lifted_ > CALL_VALUES) {
    returns_.same = false;
    ExitOps(body_, -1, reg);
    return;
  }
  const bool result = !stack_.empty();
  const bool isFloat = result && stack_[0].type == FLOAT_TYPE;
  uint32_t floats = 0;
  for (int d = 0; d < lifted_; d++) floats |= (uint32_t)(inputs_[d] == FLOAT_TYPE) << d;
  const Returns r{true, true, lifted_, result ? 1 : 0, floats, isFloat};
  if (!returns_.seen)
    returns_ = r;
  else if (r.params != returns_.params || r.results != returns_.results ||
           r.floats != returns_.floats || r.resultFloat != returns_.resultFloat)
    returns_.same = false;
  const int value = result ? Reg(stack_[0]) : 255;
  const int exit = Exit(-1, reg);
  // (The exit's LEAVE, what the return leaves besides the number.)
  const int leave = (int)stubs_.size() - 2;
  Emit(QST_RETURN, value, lifted_, result | isFloat << 1, exit);
  exitsAt_.push_back((int)body_.size() - 1);
  // (The text its exit leaves as the text type's scratch value.)
  Emit(QST_RETURN_DATA, reg, textScratch_ + 1, currentType_ == QSCRIPT_TYPE_STRING, leave);
  exitsAt_.push_back((int)body_.size() - 1);
}

bool QScriptTraceBuilder::Call(const QScriptInsn &in, int &at, int32_t address) {
  const int entry = code_.KnownAt(address);
  const int after = in.next < 0 ? -1 : code_.KnownAt(in.next);
  if (entry < 0 || after < 0 || code_.insns_[entry].code != QSOP_LOCK_VARS) return false;
  // (A variable a loop keeps in a register is not in memory for the callee
  // to read.)
  for (const Ref &r : refs_)
    if (r.carried >= 0 && r.written) return false;
  // The values from the return address up (the address of the instruction
  // after the jump, as every call pushes it) are the callee's.
  const int n = (int)stack_.size() - 2;
  int m = 0;
  for (int d = 0; d < std::min(n, CALL_VALUES) && !m; d++) {
    const Value &v = stack_[n - 1 - d];
    if (!v.reg && v.type == INT_TYPE && v.value == in.next) m = d + 1;
  }
  if (!m) return false;
  // A function not reached yet: its trace now, from the values it takes
  // here (as the run would make it at its entry), but not from inside the
  // making of another's.
  if (entry != head_ && code_.insns_[entry].op == QSF_TRACE_NEW && code_.compiling_ < 2) {
    QScriptStack values;
    for (int d = m - 1; d >= 0; d--) {
      const Value &v = stack_[n - 1 - d];
      values.PushNumber(v.type, v.reg ? 0 : (uint32_t)v.value);
    }
    const int trace = code_.CompileTrace(entry, values);
    QScriptInsn &e = code_.insns_[entry];
    e.op = trace < 0 ? e.plain : (uint8_t)QSF_TRACE;
    e.trace = trace;
  }
  // What the callee takes and leaves: this trace's own returns (a
  // recursion), or another function's trace.
  Returns callee;
  if (entry == head_) {
    callee = returns_;
  } else if (code_.insns_[entry].op == QSF_TRACE) {
    // (One that calls no function runs faster followed into.)
    const QScriptTrace &t = code_.traces_[code_.insns_[entry].trace];
    if (t.caller) callee = {t.params > 0, true, t.params, t.results, t.floats, t.resultFloat != 0};
  }
  if (!callee.seen || !callee.same) return false;
  uint32_t floats = 0;
  for (int d = 0; d < m; d++) floats |= (uint32_t)(stack_[n - 1 - d].type == FLOAT_TYPE) << d;
  if (!m || m != callee.params || floats != callee.floats) return false;
  // Run by the machine: the jump by itself, the trace left before it.
  const int call = Exit(at, -1, true);
  const Value c = Pop();
  Pop();
  Scratch(c);
  steps_++;
  currentOp_ = QSOP_GOTO;
  // What the callee starts from: the scratch values (the text's in the
  // last CALL_DATA), the current type and opcode as the jump leaves them.
  const int text =
      textScratch_ < 0 ? 0 : (textScratch_ + 1) | (currentType_ == QSCRIPT_TYPE_STRING) << 7;
  LeaveOps(stubs_, entry, -1, false);
  const int leave = (int)stubs_.size() - 2;
  uint8_t regs[CALL_VALUES] = {};
  for (int d = 0; d < m; d++) regs[d] = (uint8_t)Reg(stack_[n - 1 - d]);
  const int values = (int)stack_.size() - lifted_;
  stack_.resize(stack_.size() - (size_t)m);
  Value result{callee.resultFloat ? FLOAT_TYPE : INT_TYPE, 0, false, false};
  if (callee.results) result = NewValue(result.type);
  Emit(QST_CALL, callee.results ? result.value : 255, m,
       callee.results | (callee.resultFloat ? 2 : 0), entry);
  Emit(QST_CALL_DATA, regs[0], regs[1], regs[2], call);
  exitsAt_.push_back((int)body_.size() - 1);
  Emit(QST_CALL_DATA, regs[3], regs[4], regs[5], leave);
  exitsAt_.push_back((int)body_.size() - 1);
  Emit(QST_CALL_DATA, floats, varDelta_ / 4, text, values);
  Emit(QST_CALL_DATA, 0, 0, 0, -1);
  if (callee.results) Push(result);
  // After the return: what the callee left in the machine.
  intScratch_ = floatScratch_ = Source{};
  currentType_ = -1;
  textScratch_ = -1;
  at = after;
  return true;
}

// One instruction: its operations, and whether the trace goes on (at the
// next instruction, or at `at` after a jump), stops before it or ended.
QScriptTraceBuilder::Step QScriptTraceBuilder::Instruction(const QScriptInsn &in, int &at) {
  const int code = in.code;
  const bool number = in.type == INT_TYPE || in.type == FLOAT_TYPE;
  if (in.plain == QSF_STRING_LENGTH) {
    // length() of a text variable: the text stays as the text type's
    // scratch value, which every exit from here on leaves.
    int ref = Resolve(in.a, QSCRIPT_TYPE_STRING);
    if (ref < 0 || !refs_[ref].find) return STOP;
    QScriptTraceOp &find = guards_[refs_[ref].guard];
    if (find.code != QST_FIND_TEXT) {
      if (find.code != QST_FIND && find.code != QST_FIND_GLOBAL) return STOP;
      find = {QST_FIND_TEXT, 0, (uint8_t)(find.code == QST_FIND_GLOBAL), 0, find.k};
    }
    Guard(QST_LENGTH_CALL, in.k);
    Value v = NewValue(INT_TYPE);
    Emit(QST_TEXT_LENGTH, v.value, 0, 0, ref);
    Push(v);
    textScratch_ = ref;
    currentType_ = QSCRIPT_TYPE_STRING;
    steps_ += in.count;
    currentOp_ = QSOP_EXTFUNC;
    at += in.count;
    return JUMPED;
  }
  // (A fused text sequence runs as its op.)
  if (in.single == QSF_SLOW || in.single == QSF_LINK || in.plain >= QSF_STRING_ADD_STORE)
    return STOP;
  auto done = [&](Step s = NEXT) {
    steps_++;
    currentOp_ = code;
    return s;
  };
  switch (code) {
    case QSOP_PUSHCONST:
      if (in.single != QSF_PUSH_INT && in.single != QSF_PUSH_FLOAT) return STOP;
      Push({in.type, in.a, false, false});
      Scratch(stack_.back());
      currentType_ = in.type;
      return done();
    case QSOP_PUSHVAR: {
      int ref;
      if (in.single != QSF_PUSHVAR || (ref = Resolve(in.a, in.type)) < 0) return STOP;
      PushVariable(ref, in.type);
      return done();
    }
    case QSOP_ASSIGN: {
      int ref;
      if (in.single != QSF_ASSIGN || !number || !Need(0) || (ref = Resolve(in.a, in.type)) < 0)
        return STOP;
      AssignVariable(ref, in.type);
      return done();
    }
    case QSOP_PUSHVAR_OFFSET:
    case QSOP_ASSIGN_OFFSET: {
      // The variable of id k + the int index on top (an array's element):
      // a constant index names it here, a register's is looked up as the
      // operation runs, while the trace has changed nothing of the layout.
      const bool push = code == QSOP_PUSHVAR_OFFSET;
      if (!number || in.words < 2 || !Need(push ? 0 : 1)) return STOP;
      const Value index = stack_.back();
      if (index.type != INT_TYPE) return STOP;
      if (!index.reg) {
        int ref = Resolve((int32_t)((uint32_t)index.value + (uint32_t)in.a), in.type);
        if (ref < 0) return STOP;
        Pop();
        if (push)
          PushVariable(ref, in.type);
        else
          AssignVariable(ref, in.type);
        return done();
      }
      // (Not after the trace removed a variable or closed an older scope.)
      for (const Change &c : log_)
        if (c.code == QST_KILL || c.code == QST_UNLOCK) return STOP;
      const int exit = Exit(at, -1, true);
      Pop();
      Value v = push ? NewValue(in.type) : Convert(Pop(), in.type);
      int value = push ? v.value : Reg(v);
      // Under a lock of the trace's own, the locals found before are hidden.
      const bool locked = !locks_.empty();
      body_.push_back({push ? QST_LOAD_AT : QST_STORE_AT, (uint8_t)(push ? v.value : index.value),
                       (uint8_t)(push ? index.value : value),
                       (uint8_t)((in.type == FLOAT_TYPE) | locked << 1), in.a});
      // The variables the trace holds in registers, which a look-up as the
      // operation runs can't see: a loop's carried ones, the ones it added.
      // One of them found first is read from its register (a local added
      // after the trace's innermost lock, being found before any global);
      // any other is left to the instruction alone.
      std::vector<QScriptTraceOp> held;
      for (int r = 0; r < (int)refs_.size(); r++) {
        const Ref &ref = refs_[r];
        bool take = push && ref.type == in.type && ref.value.reg;
        if (ref.carried >= 0) {
          held.push_back({QST_AT_HELD, (uint8_t)(take ? ref.value.value : 255), 0, 0, ref.id});
        } else if (!ref.find && !ref.removed) {
          bool first = locked && ref.section == QSCRIPT_SECTION_LOCAL && r >= locks_.back();
          bool hidden = locked && ref.section == QSCRIPT_SECTION_LOCAL && r < locks_.back();
          if (!hidden)
            held.push_back(
                {QST_AT_HELD, (uint8_t)(take && first ? ref.value.value : 255), 0, 0, ref.id});
        }
      }
      body_.push_back(
          {QST_AT_EXIT, (uint8_t)(exit & 0xff), (uint8_t)held.size(), (uint8_t)(exit >> 8), 0});
      exitsAt_.push_back((int)body_.size() - 1);
      body_.insert(body_.end(), held.begin(), held.end());
      if (!push) {
        memoryWritten_ = true;
        // What the trace knew of the variables in memory may be what it wrote.
        for (Ref &r : refs_)
          if (r.find && r.carried < 0) r.known = false;
      }
      Push(v);
      Scratch(v);
      currentType_ = in.type;
      return done();
    }
    case QSOP_POP: {
      if (!Need(0)) return STOP;
      Value v = Pop();
      Scratch(v);
      currentType_ = v.type;
      return done();
    }
    case QSOP_COPY_TOP:
      if (!Need(0) || currentType_ < 0 || stack_.back().type != currentType_) return STOP;
      Push(stack_.back());
      Scratch(stack_.back());
      return done();
    case QSOP_COPY_AT:
    case QSOP_POP_AT: {
      // An int constant depth, the value there a number.
      if (!Need(0)) return STOP;
      const Value d = stack_.back();
      if (d.type != INT_TYPE || d.reg || d.value < 0 || d.value > TRACE_VALUES ||
          !Need(d.value + 1))
        return STOP;
      Pop();
      size_t where = stack_.size() - 1 - (size_t)d.value;
      Value v = stack_[where];
      if (code == QSOP_POP_AT)
        stack_.erase(stack_.begin() + (long)where);
      else
        Push(v);
      Scratch(v);
      currentType_ = v.type;
      return done();
    }
    case QSOP_CONVERT: {
      if (!number || !Need(0)) return STOP;
      Value v = Pop();
      Value c = Convert(v, in.type);
      if (c.type != v.type) Scratch(c);
      Push(c);
      currentType_ = in.type;
      return done();
    }
    case QSOP_OR:
    case QSOP_AND: {
      // The top one's truth taken first, then the next one's.
      if (!Need(1)) return STOP;
      Value a = Pop(), b = Pop();
      Scratch(a);
      Scratch(b);
      Value ta = Truth(a), tb = Truth(b), res{INT_TYPE, 0, false, true};
      if (!ta.reg && !tb.reg) {
        res.value =
            code == QSOP_OR ? (ta.value != 0 || tb.value != 0) : (ta.value != 0 && tb.value != 0);
      } else {
        int left = Reg(ta), right = Reg(tb);
        res = NewValue(INT_TYPE, true);
        Emit(code == QSOP_OR ? QST_OR : QST_AND, res.value, left, right, 0);
      }
      Push(res);
      return done();
    }
    case QSOP_ADDVAR: {
      if (RefsFull() || in.single != QSF_ADDVAR || outerUnlocked_) return STOP;
      Ref ref{in.a, in.type, in.b, 0, -1, varDelta_, false, true, {in.type, 0, false, false},
              -1,   false};
      refs_.push_back(ref);
      log_.push_back({QST_ADDVAR, (int)refs_.size() - 1});
      varDelta_ += 4;
      varGrowth_ = std::max(varGrowth_, varDelta_);
      currentType_ = in.type;
      return done();
    }
    case QSOP_KILLVAR: {
      // The variable whose value is last in the buffer.
      int ref;
      if (in.single != QSF_KILLVAR || (ref = Resolve(in.a, in.type)) < 0) return STOP;
      Ref &r = refs_[ref];
      // (A look-up after the removal of one the trace added finds what it
      // would have found without it; of one found when the trace starts,
      // something the trace can't tell.)
      if (!r.find) {
        if (r.delta + 4 != varDelta_) return STOP;
        // Never there for anyone to see.
        for (size_t c = log_.size(); c-- > 0;)
          if (log_[c].code == QST_ADDVAR && log_[c].ref == ref) {
            log_.erase(log_.begin() + (long)c);
            break;
          }
      } else {
        if (r.removed) return STOP;
        // The check when the trace starts, one for every way: last in the
        // buffer at this point, as far below its use as where the ways
        // built before removed it.
        auto kill = std::find_if(kills_.begin(), kills_.end(),
                                 [&](const std::pair<int, int> &k) { return k.first == ref; });
        if (kill != kills_.end() && kill->second != varDelta_) return STOP;
        if (kill == kills_.end()) kills_.push_back({ref, varDelta_});
        guards_[r.guard].code = QST_FIND_LAST;
        guards_[r.guard].left |= r.find == QST_FIND_GLOBAL;
        r.delta = varDelta_;
        removedIds_.push_back(in.a);
        log_.push_back({QST_KILL, ref});
      }
      r.removed = true;
      r.known = false;
      varDelta_ -= 4;
      currentType_ = in.type;
      return done();
    }
    case QSOP_LOCK_VARS:
      if (outerUnlocked_) return STOP;
      locks_.push_back((int)refs_.size());
      log_.push_back({QST_LOCK, 0});
      return done();
    case QSOP_UNLOCK_VARS:
      if (outerUnlocked_) return STOP;
      if (locks_.empty()) {
        outerUnlocked_ = true;
        log_.push_back({QST_UNLOCK, 0});
      } else {
        // The trace's own lock: both gone (what was added after it stays).
        locks_.pop_back();
        for (size_t c = log_.size(); c-- > 0;)
          if (log_[c].code == QST_LOCK) {
            log_.erase(log_.begin() + (long)c);
            break;
          }
      }
      return done();
    case QSOP_GOTO: {
      // The condition a number, the address an int: a constant inside the
      // code, or a value the trace took from the stack.
      if (!Need(1)) return STOP;
      const Value c = stack_[stack_.size() - 1], a = stack_[stack_.size() - 2];
      if (a.type != INT_TYPE || (a.reg ? !IsInput(a) : !code_.IsAddress(a.value))) return STOP;
      if (a.reg && a.value < 8)
        addresses_ |= 1u << a.value;
      else if (a.reg && std::none_of(guards_.begin(), guards_.end(), [&](const QScriptTraceOp &g) {
                 return g.code == QST_ADDRESS && g.left == a.value;
               }))
        guards_.push_back({QST_ADDRESS, 0, (uint8_t)a.value, 0, 0});
      // A call: on registers of its own.
      if (!a.reg && !c.reg && c.type == INT_TYPE && c.value == 0 && Call(in, at, a.value))
        return JUMPED;
      Pop();
      Pop();
      Scratch(c);
      steps_++;
      currentOp_ = code;
      Step s = Jump(c, a, at);
      if (s == JUMPED) at = code_.IndexAt(a.value);
      return s;
    }
    default:
      if (code >= QSOP_ADD && code <= QSOP_GREATER_EQUAL) {
        if (in.single != QSF_OPERATOR || !Need(1)) return STOP;
        Value l = Pop(), r = Pop();
        Push(Operate(code, l, r));
        return done();
      }
      return STOP;
  }
}

QScriptTraceBuilder::Path QScriptTraceBuilder::Save() const {
  return {stack_,         lifted_,        locks_,      log_,          removedIds_,  varDelta_,
          outerUnlocked_, memoryWritten_, intScratch_, floatScratch_, currentType_, textScratch_,
          currentOp_,     steps_,         visited_,    refs_};
}

// Back to a way's state; what other ways added since is no variable of it.
void QScriptTraceBuilder::Restore(const Path &p) {
  stack_ = p.stack;
  lifted_ = p.lifted;
  locks_ = p.locks;
  log_ = p.log;
  removedIds_ = p.removedIds;
  varDelta_ = p.varDelta;
  outerUnlocked_ = p.outerUnlocked;
  memoryWritten_ = p.memoryWritten;
  intScratch_ = p.intScratch;
  floatScratch_ = p.floatScratch;
  currentType_ = p.currentType;
  textScratch_ = p.textScratch;
  currentOp_ = p.currentOp;
  steps_ = p.steps;
  visited_ = p.visited;
  for (size_t r = 0; r < refs_.size(); r++) {
    if (r < p.refs.size()) {
      // (A carried variable one way wrote stays written in the ways built
      // after it, so the loop's next build stores it at every exit: a pass
      // may leave by one way after the one before went the other.)
      const bool written = refs_[r].carried >= 0 && refs_[r].written;
      refs_[r] = p.refs[r];
      refs_[r].written = refs_[r].written || written;
      continue;
    }
    // (One found since is there as the trace started: another way's
    // removal of it is not this one's.)
    refs_[r].removed = !refs_[r].find;
    refs_[r].known = false;
  }
}

int QScriptTraceBuilder::Branch(int next) {
  int at = (int)stubs_.size();
  stubs_.push_back({QST_BRANCH, 0, 0, 0, 0});
  pending_.push_back({Save(), next, at});
  return at;
}

bool QScriptTraceBuilder::Build(int head) {
  head_ = head;
  const size_t budget = std::max(TRACE_OPS_LEAST, TRACE_OPS_PER_BYTE * (size_t)code_.Size());
  if (code_.traceOps_.size() > budget) return false;
  // A loop's variables, found and loaded once, before its first pass.
  for (const Carried &c : carry_) {
    int r = Find(c.find, c.id, c.type);
    Value v = NewValue(c.type);
    guards_[refs_[r].guard].left |= 2;
    guards_[refs_[r].guard].to = (uint8_t)v.value;
    refs_[r].carried = v.value;
    refs_[r].written = c.written;
    refs_[r].known = true;
    refs_[r].value = v;
  }
  Walk(head);
  // A trace must run more than its head's own op does.
  const bool worth = steps_ >= 2 && steps_ >= code_.insns_[head].count;
  // Each other way: its operations among the stubs, where its branch goes.
  for (size_t f = 0; f < pending_.size() && worth; f++) {
    Restore(pending_[f].path);
    const int next = pending_[f].next, branch = pending_[f].branch;
    std::vector<QScriptTraceOp> body;
    std::vector<int> exits;
    std::swap(body, body_);
    std::swap(exits, exitsAt_);
    Walk(next);
    std::swap(body, body_);
    std::swap(exits, exitsAt_);
    const int start = (int)stubs_.size();
    stubs_.insert(stubs_.end(), body.begin(), body.end());
    for (int e : exits) stubExitsAt_.push_back(start + e);
    stubs_[branch].k = start;
    stubExitsAt_.push_back(branch);
  }
  return worth;
}

void QScriptTraceBuilder::Walk(int at) {
  for (;;) {
    if (steps_ >= TRACE_STEPS || regs_ >= TRACE_REGISTERS || (int)stack_.size() >= TRACE_VALUES ||
        body_.size() + stubs_.size() >= TRACE_OPS - 512) {
      Cut();
      Leave(at);
      break;
    }
    // Links lead on; an instruction met again ends the trace there.
    int links = 0;
    while (code_.insns_[at].single == QSF_LINK && links++ < 8) at = code_.insns_[at].target;
    if (code_.insns_[at].single == QSF_LINK || !MayVisit(at)) {
      if (at != visited_.front()) Cut();
      Leave(at);
      break;
    }
    visited_.push_back(at);
    Reclaim();
    const QScriptInsn in = code_.insns_[at];
    int to = at;
    Step s = Instruction(in, to);
    if (s == STOP) {
      Leave(at);
      // A trace may go on from the instruction after the one it stopped at,
      // and start at that one (stopped by what this trace did before it).
      code_.MarkHead(at + code_.insns_[at].count);
      if (at != head_) code_.MarkHead(at);
      break;
    }
    if (s == ENDED) break;
    at = s == JUMPED ? to : at + 1;
  }
  count_ = std::max(count_, steps_);
}

// The registers nothing holds now: no value on the stack, no variable (a
// loop's carried ones always), no scratch value, and none of these in a way
// still to be built. Every operation that reads a register reads one of
// these before the instruction that put it there ends, or at an exit made
// then, so one that none holds is free to take again.
void QScriptTraceBuilder::Reclaim() {
  free_.clear();
  if (regs_ < TRACE_INPUTS + 1) return;
  // (Bits, not a vector: it is gathered again at every instruction.)
  TraceRegisters held;
  TraceRegisters *into = &held;
  auto value = [&](const Value &v) {
    if (v.reg && v.value < regs_) (*into)[(size_t)v.value] = true;
  };
  auto source = [&](const Source &s) {
    if (s.kind == 2 && s.value < regs_) (*into)[(size_t)s.value] = true;
  };
  auto refs = [&](const std::vector<Ref> &rs) {
    for (const Ref &r : rs) {
      value(r.value);
      if (r.carried >= 0 && r.carried < regs_) (*into)[(size_t)r.carried] = true;
    }
  };
  for (const Value &v : stack_) value(v);
  refs(refs_);
  // (What the checks read when the trace starts, the loads of a loop's
  // passes, is there from the first operation on.)
  for (const QScriptTraceOp &g : guards_)
    if ((g.code == QST_FIND || g.code == QST_FIND_LAST || g.code == QST_FIND_GLOBAL) &&
        (g.left & 2) && g.to < regs_)
      held[g.to] = true;
  source(intScratch_);
  source(floatScratch_);
  // (A way still to be built never changes once saved, and registers only
  // grow: what the ways hold is gathered once each.)
  into = &forksHeld_;
  for (; forksCounted_ < pending_.size(); forksCounted_++) {
    const Fork &f = pending_[forksCounted_];
    for (const Value &v : f.path.stack) value(v);
    refs(f.path.refs);
    source(f.path.intScratch);
    source(f.path.floatScratch);
  }
  held |= forksHeld_;
  // (The highest first, so that the lowest go first.)
  for (int r = regs_ - 1; r >= TRACE_INPUTS; r--)
    if (!held[(size_t)r]) free_.push_back(r);
}

std::vector<QScriptTraceBuilder::Carried> QScriptTraceBuilder::LoopVariables() const {
  // Not one that another found one may be (of the same id).
  std::vector<Carried> out;
  for (const Ref &r : refs_) {
    int same = 0;
    for (const Ref &o : refs_) same += o.find && o.id == r.id;
    if (r.find && same == 1 && r.type != QSCRIPT_TYPE_STRING)
      out.push_back({r.find, r.id, r.type, r.written});
  }
  return out;
}

// Callable on registers of its own: a function's trace whose every return
// takes and leaves the same, and that writes no variable and finds none a
// caller's locals could hide.
bool QScriptTraceBuilder::Callable() const {
  bool pure = forks_ && returns_.seen && returns_.same;
  for (const auto *part : {&guards_, &body_, &stubs_})
    for (const QScriptTraceOp &op : *part)
      pure = pure && op.code != QST_STORE && op.code != QST_STORE_K && op.code != QST_STORE_AT &&
             op.code != QST_FIND && op.code != QST_FIND_LAST && op.code != QST_NO_LOCAL &&
             op.code != QST_LOOP && (op.code != QST_LOAD_AT || (op.right & 2));
  return pure;
}

bool QScriptTraceBuilder::Calls() const {
  for (const auto *part : {&body_, &stubs_})
    for (const QScriptTraceOp &op : *part)
      if (op.code == QST_CALL) return true;
  return false;
}

int QScriptTraceBuilder::Commit() {
  // A trace that loops reads again at every pass the variables it reads
  // but does not carry (a pass may have written them).
  if (Looped()) {
    std::vector<QScriptTraceOp> loads;
    for (const Ref &r : refs_)
      if (r.find && r.carried < 0 && (guards_[r.guard].left & 2)) {
        guards_[r.guard].left &= ~2;
        loads.push_back({QST_LOAD, guards_[r.guard].to, 0, 0, guards_[r.guard].k});
      }
    body_.insert(body_.begin(), loads.begin(), loads.end());
    for (int &b : exitsAt_) b += (int)loads.size();
  }
  // The values taken from the stack first, then the other checks, the body,
  // then the exits; the body's exits where their operations landed.
  if (!inputs_.empty()) {
    uint32_t floats = 0;
    for (size_t d = 0; d < inputs_.size(); d++) floats |= (inputs_[d] == FLOAT_TYPE) << d;
    guards_.insert(guards_.begin(),
                   {QST_INPUTS, (uint8_t)addresses_, (uint8_t)inputs_.size(), 0, (int32_t)floats});
  }
  const int body = (int)guards_.size();
  const int stubs = body + (int)body_.size();
  auto relocate = [stubs](QScriptTraceOp &op) {
    if ((op.code >= QST_UNLESS_K_EQUAL && op.code <= QST_UNLESS_K_GREATER_EQUAL) ||
        op.code == QST_AT_EXIT) {
      int exit = stubs + (op.to | op.right << 8);
      op.to = (uint8_t)(exit & 0xff);
      op.right = (uint8_t)(exit >> 8);
    } else {
      op.k += stubs;
    }
  };
  for (int b : exitsAt_) relocate(body_[b]);
  for (int b : stubExitsAt_) relocate(stubs_[b]);
  // An exit that is another way's branch goes straight to that way.
  auto opAt = [&](int i) -> QScriptTraceOp & {
    return i < stubs ? body_[(size_t)(i - body)] : stubs_[(size_t)(i - stubs)];
  };
  auto shortcut = [&](QScriptTraceOp &op) {
    const bool split = (op.code >= QST_UNLESS_K_EQUAL && op.code <= QST_UNLESS_K_GREATER_EQUAL) ||
                       op.code == QST_AT_EXIT;
    int exit = split ? op.to | op.right << 8 : op.k;
    for (int hops = 0; exit >= body && opAt(exit).code == QST_BRANCH && hops < 8; hops++)
      exit = opAt(exit).k;
    if (split) {
      op.to = (uint8_t)(exit & 0xff);
      op.right = (uint8_t)(exit >> 8);
    } else {
      op.k = exit;
    }
  };
  for (int b : exitsAt_) shortcut(body_[b]);
  for (int b : stubExitsAt_) shortcut(stubs_[b]);
  QScriptTrace t{};
  t.count = count_;
  t.firstOp = (int32_t)code_.traceOps_.size();
  t.ops = stubs + (int)stubs_.size();
  t.firstRef = (int32_t)code_.traceRefs_.size();
  t.growth = growth_;
  t.varGrowth = varGrowth_;
  // A loop's next pass starts after the checks.
  t.loopStart = Looped() ? body : 0;
  t.loopSteps = loopSteps_;
  if (Callable()) {
    t.params = (int8_t)returns_.params;
    t.results = (int8_t)returns_.results;
    t.floats = (uint8_t)returns_.floats;
    t.resultFloat = returns_.resultFloat;
  }
  t.calls = 1;
  t.caller = Calls();
  for (const auto *part : {&guards_, &body_, &stubs_})
    code_.traceOps_.insert(code_.traceOps_.end(), part->begin(), part->end());
  for (size_t i = t.firstOp; i < code_.traceOps_.size(); i++)
    if (code_.traceOps_[i].code == QST_AT_EXIT) {
      code_.traceOps_[i].k = (int32_t)code_.arrayCaches_.size();
      code_.arrayCaches_.emplace_back();
    }
  for (int i = 0; i < (int)refs_.size(); i++) {
    const Ref &r = refs_[i];
    QScriptTraceRef ref{};
    ref.id = r.id;
    ref.type = r.type;
    ref.section = r.section;
    ref.delta = r.delta;
    // (The way built last may have started before the removal.)
    for (const std::pair<int, int> &k : kills_)
      if (k.first == i) ref.delta = k.second;
    code_.traceRefs_.push_back(ref);
  }
  code_.traces_.push_back(t);
  return (int)code_.traces_.size() - 1;
}

int QScriptDecodedCode::CompileTrace(int head, const QScriptStack &values, int taken) {
  struct Nested {
    int &n;
    explicit Nested(int &count) : n(++count) {}
    ~Nested() { n--; }
  } nested(compiling_);
  QScriptTraceBuilder first(*this, values, taken);
  if (!first.Build(head)) return -1;
  if (first.Looped()) {
    // Again, its variables in registers from pass to pass, each way of a
    // test inside the loop built. The ways the first did not follow may
    // write a carried variable (the exits made before them must then store
    // it too) or find it again by another look-up (a function's global that
    // the body assigns: not carried then, so that no pass reads a stale
    // copy): built again until what it carries is what it found.
    using Carried = QScriptTraceBuilder::Carried;
    std::vector<Carried> carry = first.LoopVariables();
    for (int again = 0; again < 3; again++) {
      QScriptTraceBuilder loop(*this, values, taken, carry);
      loop.ForkInside(first.LoopJump());
      if (!loop.Build(head) || !loop.Looped()) break;
      const std::vector<Carried> alone = loop.LoopVariables();
      std::vector<Carried> next;
      for (const Carried &c : carry)
        for (const Carried &a : alone)
          if (a.find == c.find && a.id == c.id && a.type == c.type)
            next.push_back({c.find, c.id, c.type, c.written || a.written});
      auto same = [](const Carried &a, const Carried &b) {
        return a.find == b.find && a.id == b.id && a.type == b.type && a.written == b.written;
      };
      if (std::equal(carry.begin(), carry.end(), next.begin(), next.end(), same))
        return loop.Commit();
      carry = next;
    }
  } else if (insns_[head].code == QSOP_LOCK_VARS) {
    // A scope's start: again, each way of its tests built, not left, kept
    // when it is a function's that calls on registers and may be called so
    // (one that calls none runs faster followed into by its callers).
    QScriptTraceBuilder tree(*this, values, taken, {}, true);
    if (tree.Build(head) && tree.Callable() && tree.Calls()) return tree.Commit();
  }
  if (!first.Looped() && first.CutInALoop()) {
    // Cut inside a loop it went into, somewhere no run comes back to: it
    // ends at that loop's head instead, whose trace runs the passes.
    QScriptTraceBuilder again(*this, values, taken);
    again.EndAtLoops();
    if (again.Build(head) && !again.GivenUp()) return again.Commit();
  }
  return first.Commit();
}
