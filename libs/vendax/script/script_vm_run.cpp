// The machine's loop over decoded instructions. Each inline path first
// checks everything that could make its instruction fail or act otherwise
// (value types, variables found outside the shared section, room on the
// stack, the step limit, jump targets); when a check fails it falls back,
// a fused instruction to its first instruction alone, a single one to the
// step through its types' operations (script_vm_step.cpp), which makes and
// reports every check. An inline path leaves the stacks, the types' scratch
// values and the current type exactly as that step would. Runs of number
// instructions go through traces (script_trace.h, run by
// script_vm_trace.cpp), which keep the same promise for all their
// instructions at once.
//
// Sections:
//   Numbers              bits of ints and floats, their operators
//   Scratch values       what a step leaves besides the stacks
//   The run loop         Execute: its locals, the dispatch table and macros,
//                        then the handlers (L_<handler> of script_fast_ops.h):
//     --- Single instructions
//     --- Traces
//     --- Texts
//     --- The types' operations, one instruction at a time
//   Without the inline paths   every instruction through the types
#include "vendax/core/qfile.h"
#include "vendax/script/script_arith.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_float.h"
#include "vendax/script/script_type_int.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_type_string.h"
#include "vendax/script/script_variable_stack.h"
#include "vendax/script/script_vm.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

// Labels of paths rarely taken, laid out away from the hot handlers
// (only GCC takes the attribute on labels).
#if defined(__GNUC__) && !defined(__clang__)
#define COLD_LABEL __attribute__((cold))
#else
#define COLD_LABEL
#endif

namespace {

// ---------------------------------------------------------------------------
// Numbers

constexpr int INT_TYPE = QSCRIPT_TYPE_INT;
constexpr int FLOAT_TYPE = QSCRIPT_TYPE_FLOAT;

// The instructions of the code file that these ops stand for together.
template <QScriptFastOp... Ops> constexpr int STEPS = (QScriptSteps(Ops) + ...);

inline uint32_t Load32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// A number: its type (int or float) and its four bytes.
struct Num {
  int type;
  uint32_t bits;
};

inline Num ValueOf(const QScriptStack &vs, const QScriptStackEntry *e) {
  return {e->type, vs.NumberBits(e)};
}

// Int operators, the common ones inline.
[[gnu::always_inline]] inline int32_t IntOp(int o, int32_t l, int32_t r) {
  if (o == QSOP_ADD) return QScriptAdd(l, r);
  if (o == QSOP_SUBTRACT) return QScriptSubtract(l, r);
  if (o == QSOP_MODULO) return QScriptModulo(l, r);
  if (o == QSOP_MULTIPLY) return QScriptMultiply(l, r);
  return QScriptIntOp(o, l, r);
}

inline bool Truth(Num n) {
  return n.type == INT_TYPE ? n.bits != 0 : QScriptFloatOf(n.bits) != 0.0f;
}

// The count of steps when there is no limit to check it against: nothing
// reads it, so the run loop's counting is left out (the step from the code
// file counts into it all the same).
struct UncountedSteps {
  int64_t n = 0;
  template <class K> UncountedSteps &operator+=(K) { return *this; }
  UncountedSteps &operator++(int) { return *this; }
  operator int64_t &() { return n; }
};

// ---------------------------------------------------------------------------
// Scratch values

// What a step leaves besides the stacks: each number type's scratch value
// (the last value its operation saw) and the machine's current type.
struct Scratch {
  int32_t &ints;
  float &floats;
  int32_t &currentType;

  void Set(int type, uint32_t bits) {
    if (type == INT_TYPE)
      ints = (int32_t)bits;
    else
      floats = QScriptFloatOf(bits);
  }

  // An operator on two numbers as the left operand's type computes it.
  [[gnu::always_inline]] Num Operate(int op, Num l, Num r) {
    if (l.type == INT_TYPE) {
      int32_t li = (int32_t)l.bits;
      int32_t v = r.type == INT_TYPE ? QScriptIntOp(op, li, (int32_t)r.bits)
                                     : QScriptIntFloatOp(op, li, QScriptFloatOf(r.bits));
      ints = v;
      return {INT_TYPE, (uint32_t)v};
    }
    float rf = r.type == INT_TYPE ? (float)(int32_t)r.bits : QScriptFloatOf(r.bits);
    float v = QScriptFloatOp(op, QScriptFloatOf(l.bits), rf);
    if (QScriptFloatResultIsFloat(op)) {
      floats = v;
      return {FLOAT_TYPE, QScriptBitsOf(v)};
    }
    return {INT_TYPE, (uint32_t)(int32_t)v};
  }
};

} // namespace

// ---------------------------------------------------------------------------
// The run loop

// (On a line of its own: where its labels fall in the lines of the cache
// stays the same whatever else the binary holds.)
template <bool Limited> [[gnu::aligned(64)]] int QScriptVirtualMachine::Execute() {
  const int64_t limit = Limited ? stepLimit_ : INT64_MAX;
  std::conditional_t<Limited, int64_t, UncountedSteps> steps{};
  unsigned load = loads_;
  QScriptStack &vs = *valueStack_;
  QScriptVariableStack &vars = *varStack_;
  constexpr int MAX_BYTES = QScriptStackBase::MAX_BYTES;
  using TextSlot = QScriptSlot<qstring>;
  int32_t &intScratch = intType_->GetScratch();
  Scratch scratch{intScratch, floatType_->GetScratch(), currentType_};
  // The position: the instruction at hand. Decoding may move the
  // instructions; whatever may decode rebases it. Nothing takes its
  // address (a variable whose address is taken stays in memory).
  int start = program_.IndexAt((int)code_->Tell());
  QScriptInsn *in = start >= 0 ? program_.Insns() + start : nullptr;
  // No op read at dispatch: a value alive across every dispatch takes a
  // register the position needs.

  static const void *const LABELS[] = {
#define QSCRIPT_FAST_OP_LABEL(op, handler, steps) &&L_##handler,
      QSCRIPT_FAST_OPS(QSCRIPT_FAST_OP_LABEL)
#undef QSCRIPT_FAST_OP_LABEL
  };
  static_assert(std::size(LABELS) == QSF_COUNT);

  // Each instruction ends with its own jump to the next one.
#define DISPATCH                                                                                   \
  { goto *LABELS[in->op]; }
  // Fewer steps left than an op needs.
#define SHORT_OF(...) (Limited && limit - steps < (__VA_ARGS__))
#define AT_LIMIT (Limited && steps >= limit)
  // A fused instruction's checks failed: its first instruction alone.
#define SINGLE_IF(c)                                                                               \
  if (c) {                                                                                         \
    goto *LABELS[in->single];                                                                      \
  }
  // A single instruction's checks failed: its types' own operations.
#define SLOW_IF(c)                                                                                 \
  if (c) goto L_GENERIC;
  // The end of a fused assignment: the pop was its last instruction.
#define STORED(count)                                                                              \
  steps += count;                                                                                  \
  currentOp_ = QSOP_POP;                                                                           \
  in += count;                                                                                     \
  DISPATCH
  // A single instruction is one step (script_fast_ops.h makes sure).
#define NEXT_SINGLE                                                                                \
  steps++;                                                                                         \
  currentOp_ = in->code;                                                                           \
  in++;                                                                                            \
  DISPATCH
  if (!NumbersBound() || !in) goto unbound;
  DISPATCH {
    // --- Single instructions

  L_LINK:
    in = program_.Insns() + in->target;
    DISPATCH

  L_END:
    COLD_LABEL;
    currentOp_ = QSOP_END;
    code_->Seek(codeStart_, 0);
    return QSVM_END;

  L_PUSH_NUMBER:
    SLOW_IF(AT_LIMIT || vs.used + 4 > MAX_BYTES);
    currentType_ = in->type;
    scratch.Set(in->type, (uint32_t)in->a);
    vs.PushNumber(in->type, (uint32_t)in->a);
    NEXT_SINGLE;

  L_PUSH_STRING : {
    SLOW_IF(AT_LIMIT || vs.used + TextSlot::SIZE > MAX_BYTES);
    currentType_ = QSCRIPT_TYPE_STRING;
    qstring &s = stringType_->GetScratch();
    s = program_.String(in->a);
    vs.Push(QSCRIPT_TYPE_STRING, s);
    NEXT_SINGLE;
  }

  L_PUSHVAR : {
    uint8_t *v;
    SLOW_IF(AT_LIMIT || vs.used + 4 > MAX_BYTES ||
            !(v = vars.NumberValue(in->var, in->a, in->type)));
    uint32_t bits = Load32(v);
    currentType_ = in->type;
    scratch.Set(in->type, bits);
    vs.PushNumber(in->type, bits);
    NEXT_SINGLE;
  }

  L_ASSIGN : {
    uint8_t *v;
    QScriptStackEntry *top;
    SLOW_IF(AT_LIMIT);
    if (in->type == QSCRIPT_TYPE_STRING) {
      SLOW_IF(!AssignText(in));
      NEXT_SINGLE;
    }
    SLOW_IF(!(top = vs.NumberAt(0)) || !(v = vars.NumberValue(in->var, in->a, in->type)));
    uint32_t bits = vs.NumberBits(top);
    if (in->type != top->type) {
      bits = in->type == INT_TYPE ? (uint32_t)QScriptFloatToInt(QScriptFloatOf(bits))
                                  : QScriptBitsOf((float)(int32_t)bits);
    }
    currentType_ = in->type;
    scratch.Set(in->type, bits);
    memcpy(v, &bits, 4);
    top->type = in->type;
    memcpy(vs.buffer_ + top->offset, &bits, 4);
    NEXT_SINGLE;
  }

  L_OPERATOR : {
    QScriptStackEntry *l, *r;
    SLOW_IF(AT_LIMIT);
    if (!(l = vs.NumberAt(0)) || !(r = vs.NumberAt(1))) {
      SLOW_IF(in->a != QSOP_ADD || !JoinOnStack());
      NEXT_SINGLE;
    }
    uint8_t *rp = vs.buffer_ + r->offset;
    uint32_t lbits = vs.NumberBits(l), rbits = Load32(rp);
    if (l->type == INT_TYPE && r->type == INT_TYPE) {
      int32_t v = IntOp(in->a, (int32_t)lbits, (int32_t)rbits);
      intScratch = v;
      vs.DropNumber();
      memcpy(rp, &v, 4);
      NEXT_SINGLE;
    }
    Num res = scratch.Operate(in->a, {l->type, lbits}, {r->type, rbits});
    vs.DropNumber();
    r->type = res.type;
    memcpy(rp, &res.bits, 4);
    NEXT_SINGLE;
  }

  L_POP : {
    QScriptStackEntry *top;
    SLOW_IF(AT_LIMIT);
    if (!(top = vs.NumberAt(0))) {
      SLOW_IF(!PopText());
      NEXT_SINGLE;
    }
    currentType_ = top->type;
    scratch.Set(top->type, vs.NumberBits(top));
    vs.DropNumber();
    NEXT_SINGLE;
  }

  L_COPY_TOP : {
    QScriptStackEntry *top;
    SLOW_IF(AT_LIMIT || vs.used + 4 > MAX_BYTES || !(top = vs.NumberAt(0)) ||
            top->type != currentType_);
    uint32_t bits = vs.NumberBits(top);
    scratch.Set(top->type, bits);
    vs.PushNumber(top->type, bits);
    NEXT_SINGLE;
  }

  L_GOTO : {
    QScriptStackEntry *c, *a;
    SLOW_IF(AT_LIMIT || !(c = vs.NumberAt(0)) || !(a = vs.NumberAt(1)) || a->type != INT_TYPE);
    int32_t address = (int32_t)vs.NumberBits(a);
    Num cond = ValueOf(vs, c);
    bool taken = !Truth(cond);
    SLOW_IF(taken && !program_.IsAddress(address));
    scratch.Set(cond.type, cond.bits);
    vs.DropNumber();
    vs.DropNumber();
    steps++;
    currentOp_ = in->code;
    if (!taken)
      in++;
    else if (!(in = program_.InsnAt(address)))
      goto unbound;
    DISPATCH
  }

  L_ADDVAR : {
    SLOW_IF(AT_LIMIT || vars.used + 4 > MAX_BYTES);
    currentType_ = in->type;
    memset(vars.buffer_ + vars.used, 0, 4);
    vars.sections_[in->b].push_back(QScriptVariableEntry::Number(in->a, in->type, vars.used));
    vars.used += 4;
    // A local that hides nothing found before keeps every cache: the
    // body's reads after a declaration find what they found before it.
    if (in->b != QSCRIPT_SECTION_LOCAL || !vars.HidesNothing(in->a))
      vars.Changed(in->b, in->a, true);
    NEXT_SINGLE;
  }

  L_KILLVAR : {
    int section = -1;
    QScriptVariableEntry *v;
    SLOW_IF(AT_LIMIT || !(v = vars.FindNumber(in->var, in->a, in->type, section)) ||
            v->offset + 4 != vars.used);
    currentType_ = in->type;
    vars.RemoveLastNumber(section, v);
    NEXT_SINGLE;
  }

  L_LOCK:
    SLOW_IF(AT_LIMIT);
    vars.Lock();
    NEXT_SINGLE;

  L_UNLOCK:
    SLOW_IF(AT_LIMIT);
    vars.Unlock();
    NEXT_SINGLE;

  L_EXTFUNC:
    COLD_LABEL;
    {
      SLOW_IF(AT_LIMIT || !callbacks_->GetCallback(in->a));
      steps++;
      currentOp_ = QSOP_EXTFUNC;
      int32_t next = in->next;
      code_->Seek(next, 0);
      int at = in->at;
      auto self = in - program_.Insns(); // a run of this machine inside may move them
      if (!callbacks_->Call(in->a, valueStack_, hostContext_)) {
        if (interrupted_) return QSVM_INTERRUPTED; // by a run of this machine inside
        Fault("instruction '%s' at %d failed", QScriptOpName(QSOP_EXTFUNC), at);
        return QSVM_STOPPED;
      }
      if (load != loads_) {
        // The callback loaded a program into this machine: go on there.
        if (!code_) return QSVM_STOPPED;
        load = loads_;
        if (!NumbersBound() || !(in = program_.InsnAt((int32_t)code_->Tell()))) goto unbound;
        DISPATCH
      }
      if (!NumbersBound()) goto unbound;
      if (code_->Tell() != next) {
        // The callback moved the program (it ran this machine itself).
        if (!(in = program_.InsnAt((int32_t)code_->Tell()))) goto unbound;
        DISPATCH
      }
      in = program_.Insns() + self + 1;
      DISPATCH
    }

  L_INTERRUPT:
    COLD_LABEL;
    SLOW_IF(AT_LIMIT);
    currentOp_ = QSOP_INTERRUPT;
    interrupted_ = true;
    code_->Seek(in->next, 0);
    return QSVM_INTERRUPTED;

    // --- Traces (run out of the loop, in script_vm_trace.cpp)

  L_TRACE_NEW:
    COLD_LABEL;
    {
      // Compiled the first time the run gets here (decoding may move the
      // instructions); without a trace, the instruction's own op from now on.
      auto self = in - program_.Insns();
      int trace = program_.CompileTrace((int)self, vs);
      in = program_.Insns() + self;
      in->op = trace < 0 ? in->plain : (uint8_t)QSF_TRACE;
      in->trace = trace;
      DISPATCH
    }

  L_TRACE : {
    int next = RunTrace<Limited>(in->trace, steps, limit);
    if (next == -1) goto *LABELS[in->plain];
    if (next < 0) {
      in = program_.Insns() + (-2 - next);
      goto *LABELS[in->plain];
    }
    in = program_.Insns() + next;
    DISPATCH
  }

    // --- Texts (their work out of the loop, in script_vm_text.cpp)

  L_STRING_ADD_STORE:
    SINGLE_IF(SHORT_OF(in->count) ||
              vs.used + (in->single == QSF_PUSHVAR ? 4 : TextSlot::SIZE) + TextSlot::SIZE >
                  MAX_BYTES ||
              !JoinText(in));
    STORED(in->count)

  L_STRING_LENGTH : {
    int32_t n;
    SINGLE_IF(SHORT_OF(STEPS<QSF_STRING_LENGTH>) || vs.used + TextSlot::SIZE > MAX_BYTES ||
              (n = TextLength(in)) < 0);
    vs.PushNumber(INT_TYPE, (uint32_t)n);
    steps += STEPS<QSF_STRING_LENGTH>;
    currentOp_ = QSOP_EXTFUNC;
    in += STEPS<QSF_STRING_LENGTH>;
    DISPATCH
  }

    // --- The types' operations, one instruction at a time

  L_GENERIC:
    COLD_LABEL;
  L_SLOW:
    COLD_LABEL;
    {
      int32_t next = in->next;
      // An external function may run this machine inside, which may
      // move the instructions or load another program.
      auto self = in - program_.Insns();
      int r = Step(*in, steps, limit);
      if (r == STEP_END) return QSVM_END;
      if (r == STEP_STOP) return interrupted_ ? QSVM_INTERRUPTED : QSVM_STOPPED;
      bool loaded = load != loads_;
      if (loaded) {
        if (!code_) return QSVM_STOPPED;
        load = loads_;
      }
      if (!NumbersBound()) goto unbound;
      int32_t at = (int32_t)code_->Tell();
      if (next >= 0 && at == next && !loaded)
        in = program_.Insns() + self + 1;
      else if (!(in = program_.InsnAt(at)))
        goto unbound;
      DISPATCH
    }
  }
#undef DISPATCH
#undef SHORT_OF
#undef AT_LIMIT
#undef SINGLE_IF
#undef SLOW_IF
#undef STORED
#undef NEXT_SINGLE

  // ---------------------------------------------------------------------------
  // Without the inline paths

unbound:
  COLD_LABEL;
  // The number types work on another machine's stacks (an external
  // function ran one): every instruction through the types' operations.
  for (;;) {
    QScriptInsn *at = program_.InsnAt((int32_t)code_->Tell());
    if (!at) {
      Fault("code ends at %d without an end instruction", (int)code_->Tell());
      return QSVM_STOPPED;
    }
    int r = Step(*at, steps, limit);
    if (r == STEP_END) return QSVM_END;
    if (r == STEP_STOP) return interrupted_ ? QSVM_INTERRUPTED : QSVM_STOPPED;
    if (load != loads_) {
      if (!code_) return QSVM_STOPPED;
      load = loads_;
    }
  }
}

template int QScriptVirtualMachine::Execute<false>();
template int QScriptVirtualMachine::Execute<true>();
