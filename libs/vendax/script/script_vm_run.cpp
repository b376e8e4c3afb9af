// The machine's loop over decoded instructions. Each inline path first
// checks everything that could make its instruction fail or act otherwise
// (value types, variables found outside the shared section, room on the
// stack, the step limit, jump targets); when a check fails it falls back,
// a fused instruction to its first instruction alone, a single one to the
// step through its types' operations (script_vm_step.cpp), which makes and
// reports every check. An inline path leaves the stacks, the types' scratch
// values and the current type exactly as that step would.
//
// Sections:
//   Numbers              bits of ints and floats, their operators, int tests
//   Scratch values       what a step leaves besides the stacks
//   Fused number paths   assignments of one number type, a call's leaf
//   The run loop         Execute: its locals, the dispatch table and macros,
//                        then the handlers (L_<handler> of script_fast_ops.h):
//     --- Single instructions
//     --- Calls, entries and exits
//     --- Fused operators, assignments and tests
//     --- Texts
//     --- The types' operations, one instruction at a time
//     --- A function's exit with an operator's result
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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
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

inline float AsFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

inline uint32_t Bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

inline uint32_t Load32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Four bytes as T (int32_t or float).
template <class T> inline T BitsOf(uint32_t bits) {
  T v;
  memcpy(&v, &bits, 4);
  return v;
}

template <class T> constexpr int TYPE_OF = std::is_same_v<T, float> ? FLOAT_TYPE : INT_TYPE;

// A number: its type (int or float) and its four bytes.
struct Num {
  int type;
  uint32_t bits;
};

inline Num ValueOf(const QScriptStack &vs, const QScriptStackEntry *e) {
  return {e->type, vs.NumberBits(e)};
}

// Whether an entry holds an int stored in place: its type and number mark
// side by side, tested at once.
inline bool IsInt(const QScriptStackEntry *e) {
  static_assert(offsetof(QScriptStackEntry, number) == offsetof(QScriptStackEntry, type) + 4);
  uint64_t both;
  memcpy(&both, &e->type, 8);
  return both == ((uint64_t)1 << 32 | (uint32_t)INT_TYPE);
}

// Int operators, the common ones inline.
[[gnu::always_inline]] inline int32_t IntOp(int o, int32_t l, int32_t r) {
  if (o == QSOP_ADD) return QScriptAdd(l, r);
  if (o == QSOP_SUBTRACT) return QScriptSubtract(l, r);
  if (o == QSOP_MODULO) return QScriptModulo(l, r);
  if (o == QSOP_MULTIPLY) return QScriptMultiply(l, r);
  return QScriptIntOp(o, l, r);
}

// An operator of a fused assignment of one number type.
template <class T> [[gnu::always_inline]] inline T Arith(int o, T l, T r) {
  if constexpr (std::is_same_v<T, float>)
    return QScriptFloatOp(o, l, r);
  else
    return IntOp(o, l, r);
}

// A number as another number type, as assignment converts it.
inline uint32_t Converted(Num n, int type) {
  if (n.type == type) return n.bits;
  return type == INT_TYPE ? (uint32_t)QScriptFloatToInt(AsFloat(n.bits))
                          : Bits((float)(int32_t)n.bits);
}

// An instruction's int comparison (arith, QSOP_EQUAL .. QSOP_GREATER_EQUAL
// as the decoder makes sure of), as QScriptCompare gives it but without a
// branch on the operator: the bit of its order in the orders it holds for.
inline int32_t IntCompare(const QScriptInsn *in, int32_t l, int32_t r) {
  int order = (l > r) - (l < r) + 1; // 0 less, 1 equal, 2 greater
  return (int32_t)(in->holds >> order & 1);
}

// IntCompare for a loop's test, whose `<` is taken at once.
inline int32_t LoopCompare(const QScriptInsn *in, int32_t l, int32_t r) {
  return in->holds == QScriptHolds(QSOP_LESS) ? l < r : IntCompare(in, l, r);
}

inline bool Truth(Num n) { return n.type == INT_TYPE ? n.bits != 0 : AsFloat(n.bits) != 0.0f; }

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
      floats = AsFloat(bits);
  }

  // An operator on two numbers as the left operand's type computes it.
  [[gnu::always_inline]] Num Operate(int op, Num l, Num r) {
    if (l.type == INT_TYPE) {
      int32_t li = (int32_t)l.bits;
      int32_t v = r.type == INT_TYPE ? QScriptIntOp(op, li, (int32_t)r.bits)
                                     : QScriptIntFloatOp(op, li, AsFloat(r.bits));
      ints = v;
      return {INT_TYPE, (uint32_t)v};
    }
    float rf = r.type == INT_TYPE ? (float)(int32_t)r.bits : AsFloat(r.bits);
    float v = QScriptFloatOp(op, AsFloat(l.bits), rf);
    if (QScriptFloatResultIsFloat(op)) {
      floats = v;
      return {FLOAT_TYPE, Bits(v)};
    }
    return {INT_TYPE, (uint32_t)(int32_t)v};
  }

  // Assignment of a result to a variable (at w), with the pop that follows it.
  void Store(uint8_t *w, int type, Num value) {
    uint32_t bits = Converted(value, type);
    Set(type, bits);
    memcpy(w, &bits, 4);
    currentType = type;
  }

  // A result of the type's own kind assigned by a fused instruction.
  template <class T> void Keep(uint8_t *w, T res) {
    if constexpr (std::is_same_v<T, float>)
      floats = res;
    else
      ints = res;
    currentType = TYPE_OF<T>;
    memcpy(w, &res, 4);
  }
};

// ---------------------------------------------------------------------------
// Fused number paths: false (or -1), with nothing changed, when a check fails

// CONST_VAR_OP_STORE of one number type T: w = v op k.
template <class T>
[[gnu::always_inline]] inline bool ConstVarOpStore(QScriptVariableStack &vars, Scratch &scratch,
                                                   QScriptInsn *in) {
  uint8_t *v, *w;
  if (!(v = vars.NumberValue(in->var, in->b, TYPE_OF<T>)) ||
      !(w = vars.NumberValue(in->store, in->storeId, TYPE_OF<T>)))
    return false;
  scratch.Keep(w, Arith(in->arith, BitsOf<T>(Load32(v)), BitsOf<T>((uint32_t)in->k)));
  return true;
}

// EXPR_STORE of one number type T: w = v2 op2 (v op k).
template <class T>
[[gnu::always_inline]] inline bool ExprStore(QScriptVariableStack &vars, Scratch &scratch,
                                             QScriptInsn *in) {
  // (Within one layout a variable of the same id and type is found at
  // the same place: the one added to is often the one assigned.)
  uint8_t *v, *v2, *w;
  if (!(v = vars.NumberValue(in->var, in->b, TYPE_OF<T>)) ||
      !(v2 = vars.NumberValue(in->var2, in->b2, TYPE_OF<T>)) ||
      !(w = in->storeId == in->b2 ? v2 : vars.NumberValue(in->store, in->storeId, TYPE_OF<T>)))
    return false;
  T inner = Arith(in->arith, BitsOf<T>(Load32(v)), BitsOf<T>((uint32_t)in->k));
  scratch.Keep(w, Arith(in->arith2, BitsOf<T>(Load32(v2)), inner));
  return true;
}

// A call whose function's entry test holds for the argument, so that the
// function returns at once its parameter (lock, the parameter added,
// tested, pushed and removed, unlock and return) or an int constant (the
// constant pushed in place of the parameter): the instruction where its
// return lands, and the result; -1 when the function is not of that form.
static_assert(STEPS<QSF_PUSH_INT, QSF_KILL_JUMP> == STEPS<QSF_PUSHVAR_KILL_JUMP>,
              "both leaves count alike");
inline int LeafReturn(QScriptDecodedCode &program, const QScriptInsn *call, int32_t arg, int entry,
                      int32_t &result) {
  const QScriptInsn *e = program.Insns() + entry, *x = e + STEPS<QSF_ENTRY_TEST>;
  if (!e->b2 || !IntCompare(e, arg, e->k)) return -1;
  if (e->b2 == 1) {
    if (x->op != QSF_PUSHVAR_KILL_JUMP || x->targetOp != QSF_UNLOCK_RETURN) return -1;
    result = arg;
  } else {
    if (x->op != QSF_PUSH_INT || x[1].op != QSF_KILL_JUMP || x[1].targetOp != QSF_UNLOCK_RETURN)
      return -1;
    result = x->a;
  }
  return program.KnownAt(call->a);
}

// What a function that only combines its int parameters and a constant
// returns for them (e its entry, b2 as Operation made it; p[k] its k-th
// parameter, p[3] the constant).
[[gnu::always_inline]] inline int32_t PureResult(const QScriptInsn *e, const Num *p) {
  uint32_t op = (uint32_t)e->b2;
  int32_t res = (int32_t)p[op & 3].bits;
  for (int k = 0, ops = op >> 26 & 7; k < ops; k++) {
    uint32_t o = op >> (2 + 6 * k);
    res = IntOp(o >> 2 & 15, (int32_t)p[o & 3].bits, res);
  }
  return res;
}

// Register steps run with a jump of their own after each kind of step and
// operator, which foretells its own next step (pass after pass in a loop).
// clang-format off
#define QSCRIPT_PURE_OPERATORS(X)                                                                  \
  X(ADD) X(SUBTRACT) X(MULTIPLY) X(DIVIDE) X(MODULO)                                               \
  X(EQUAL) X(NOT_EQUAL) X(LESS) X(GREATER) X(LESS_EQUAL) X(GREATER_EQUAL)
#define QSCRIPT_OP_LABEL(name) &&op_##name,
#define QSCRIPT_OP_CONST_LABEL(name) &&opConst_##name,
// The labels of the codes (QScriptPureStep::Code), by the names below.
#define QSCRIPT_PURE_CODES(tested, back)                                                           \
  {&&constant, &&move, &&tested, &&back, &&end, QSCRIPT_PURE_OPERATORS(QSCRIPT_OP_LABEL)           \
                                                    QSCRIPT_PURE_OPERATORS(QSCRIPT_OP_CONST_LABEL)}
#define QSCRIPT_NEXT_STEP goto *CODES[(++s)->code]
#define QSCRIPT_OP_CASES(name)                                                                     \
  op_##name : reg[s->to] = QScriptIntOp(QSOP_##name, reg[s->left], reg[s->right]);                 \
  QSCRIPT_NEXT_STEP;                                                                               \
  opConst_##name : reg[s->to] = QScriptIntOp(QSOP_##name, reg[s->left], s->k);                     \
  QSCRIPT_NEXT_STEP;
// The steps but END (and a loop's TESTED and BACK), on s and reg.
#define QSCRIPT_PURE_STEPS                                                                         \
  constant:                                                                                        \
  reg[s->to] = s->k;                                                                               \
  QSCRIPT_NEXT_STEP;                                                                               \
  move:                                                                                            \
  reg[s->to] = reg[s->left];                                                                       \
  QSCRIPT_NEXT_STEP;                                                                               \
  QSCRIPT_PURE_OPERATORS(QSCRIPT_OP_CASES)
// clang-format on

// The free bytes of the value stack that register steps need: the most
// their instructions push on the way.
constexpr int PURE_ROOM = 4 * (QScriptPureStep::DEPTH + 1) + 20;

// What a function run as steps returns, reg[0..2] its parameters; reg
// keeps its variables' last values.
[[gnu::noinline]] int32_t PureRun(const QScriptPureStep *s, int32_t *reg) {
  static const void *const CODES[] = QSCRIPT_PURE_CODES(end, end);
  static_assert(std::size(CODES) == QScriptPureStep::CODES && QScriptPureStep::C_OP == 5);
  goto *CODES[s->code];
  QSCRIPT_PURE_STEPS
end:
  return reg[s->left];
}

// A loop kernel's passes from its step (step and test, then the body) on
// the variables' values in registers, written back at the end: 0 when it
// can't run now (nothing changed), 1 when the test failed, 2 when the steps
// left fall short of another pass (the test passed: the body is next).
template <bool Limited, class Steps>
[[gnu::noinline]] int RunLoop(QScriptDecodedCode &program, QScriptLoopKernel &loop,
                              QScriptVariableStack &vars, int64_t limit, Steps &counted) {
  using S = QScriptPureStep;
  const int head = STEPS<QSF_INT_STEP_JUMP> + loop.testCount, pass = head + loop.bodyCount;
  if (Limited && limit - counted < pass) return 0;
  uint8_t *at[QScriptLoopKernel::VARIABLES];
  int32_t reg[S::REGISTERS];
  for (int v = 0; v < loop.variables; v++) {
    if (!(at[v] = vars.NumberValue(loop.caches[v], loop.ids[v], INT_TYPE))) return 0;
    reg[v] = (int32_t)Load32(at[v]);
  }
  static const void *const CODES[] = QSCRIPT_PURE_CODES(tested, back);
  auto steps = counted;
  const S *const first = program.PureSteps(loop.steps);
  const S *s = first;
  int ended = 0;
  goto *CODES[s->code];
  QSCRIPT_PURE_STEPS
tested:
  steps += head;
  if (!reg[s->left]) {
    ended = 1;
    goto end;
  }
  if (Limited && limit - steps < pass) {
    ended = 2;
    goto end;
  }
  QSCRIPT_NEXT_STEP;
back:
  steps += loop.bodyCount;
  s = first;
  goto *CODES[s->code];
end:
  for (int v = 0; v < loop.variables; v++) memcpy(at[v], &reg[v], 4);
  counted = steps;
  return ended;
}
#undef QSCRIPT_PURE_STEPS
#undef QSCRIPT_OP_CASES
#undef QSCRIPT_NEXT_STEP
#undef QSCRIPT_PURE_CODES
#undef QSCRIPT_OP_CONST_LABEL
#undef QSCRIPT_OP_LABEL
#undef QSCRIPT_PURE_OPERATORS

// The parameters of a function's entry.
inline int ParamsOf(const QScriptInsn *e) {
  return e->op == QSF_ENTRY_THREE ? 3 : e->op == QSF_ENTRY_TWO ? 2 : 1;
}

// Where a call of a function that only computes with its int parameters
// returns, when all of it can run inside the call's step: its exit's jump
// known to go to its unlock and return, its steps left (all of them set)
// and room (free bytes of each stack) for what its instructions push and
// add; -1 otherwise.
inline int PureReturn(QScriptDecodedCode &program, const QScriptInsn *call, int callSteps,
                      int64_t left, int varsFree, int valuesFree, int &all) {
  const QScriptInsn *e = program.Insns() + call->target;
  if (!e->b2 || e[e->v2Type].targetOp != QSF_UNLOCK_RETURN) return -1;
  int variables = e->b2 >> 30 ? e->b2 & 7 : ParamsOf(e);
  if (varsFree < 4 * variables || valuesFree < PURE_ROOM) return -1;
  all = callSteps + e->count + e->kType + STEPS<QSF_UNLOCK_RETURN>;
  return left < all ? -1 : program.KnownAt(call->a);
}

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
  // register the position needs. A handler tells its forms apart by
  // in->op, or by its own label where the fused form's single one leads
  // to the same handler.
  bool pop = false;     // an assignment's pop
  int32_t testLeft = 0; // an int test's variable, and the instructions it ends
  int testCount = 0;
  Num entryArg{INT_TYPE, 0};
  Num params[4]; // an entry's of 2 or 3, the first on top; a call run at once: 1 to 3, its constant
  QScriptVariableEntry *exitVar = nullptr; // an exit's variable, found by the instruction before
  int pureTo = 0, pureAll = 0;             // a call run at once: where it returns, its steps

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
  // The steps left, and the free bytes of both stacks.
#define LEFT (Limited ? limit - steps : INT64_MAX)
#define FREE MAX_BYTES - vars.used, MAX_BYTES - vs.used
  // A fused instruction's checks failed: its first instruction alone.
#define SINGLE_IF(c)                                                                               \
  if (c) {                                                                                         \
    goto *LABELS[in->single];                                                                      \
  }
  // A single instruction's checks failed: its types' own operations.
#define SLOW_IF(c)                                                                                 \
  if (c) goto L_GENERIC;
  // The end of a fused assignment: the pop was its last instruction.
#define STORED(op)                                                                                 \
  steps += STEPS<op>;                                                                              \
  currentOp_ = QSOP_POP;                                                                           \
  in += STEPS<op>;                                                                                 \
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

  L_ASSIGN_POP:
    SINGLE_IF(SHORT_OF(STEPS<QSF_ASSIGN_POP>));
    pop = true;
    goto assign;
  L_ASSIGN:
    pop = false;
  assign : {
    uint8_t *v;
    QScriptStackEntry *top;
    SLOW_IF(AT_LIMIT || !(top = vs.NumberAt(0)) ||
            !(v = vars.NumberValue(in->var, in->a, in->type)));
    uint32_t bits = vs.NumberBits(top);
    if (in->type != top->type) {
      bits = in->type == INT_TYPE ? (uint32_t)QScriptFloatToInt(AsFloat(bits))
                                  : Bits((float)(int32_t)bits);
    }
    currentType_ = in->type;
    scratch.Set(in->type, bits);
    memcpy(v, &bits, 4);
    if (pop) {
      vs.DropNumber();
      steps += STEPS<QSF_ASSIGN_POP>;
      currentOp_ = in->lastCode;
      in += STEPS<QSF_ASSIGN_POP>;
      DISPATCH
    }
    top->type = in->type;
    memcpy(vs.buffer_ + top->offset, &bits, 4);
    NEXT_SINGLE;
  }

  L_OPERATOR : {
    QScriptStackEntry *l, *r;
    SLOW_IF(AT_LIMIT || !(l = vs.NumberAt(0)) || !(r = vs.NumberAt(1)));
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
    SLOW_IF(AT_LIMIT || !(top = vs.NumberAt(0)));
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

  L_ADDVAR_ASSIGN_POP : {
    // Only when no variable of that id is found now, so that the
    // assignment finds the new one.
    QScriptStackEntry *top;
    int found;
    SINGLE_IF(SHORT_OF(STEPS<QSF_ADDVAR_ASSIGN_POP>) || vars.used + 4 > MAX_BYTES ||
              !(top = vs.NumberAt(0)) || vars.Search(in->a, found));
    uint32_t bits = Converted(ValueOf(vs, top), in->type);
    memcpy(vars.buffer_ + vars.used, &bits, 4);
    vars.sections_[in->b].push_back(QScriptVariableEntry::Number(in->a, in->type, vars.used));
    vars.used += 4;
    vars.Changed(in->b, in->a, true);
    scratch.Set(in->type, bits);
    currentType_ = in->type;
    vs.DropNumber();
    STORED(QSF_ADDVAR_ASSIGN_POP)
  }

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

    // --- Calls, entries and exits

  L_CALL : {
    // The return address and the argument stay; the jump's values are gone.
    // (Room also for the entry's test: a form that falls back runs
    // as its instructions one by one.)
    // The argument an int variable (CALL_VAR), or an operator on one.
    uint8_t *v;
    bool plain = in->op == QSF_CALL_VAR;
    int count = plain ? STEPS<QSF_CALL_VAR> : STEPS<QSF_CALL>;
    SINGLE_IF(SHORT_OF(count) || vs.used + 20 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, INT_TYPE)));
    int32_t arg = (int32_t)Load32(v);
    if (!plain) arg = IntOp(in->arith, arg, in->k);
    if (in->target < 0) {
      auto self = in - program_.Insns();
      if (program_.ResolveTarget(in) < 0) goto unbound;
      in = program_.Insns() + self;
    }
    int target = in->target;
    if (in->targetOp == QSF_ENTRY &&
        (pureTo = PureReturn(program_, in, count, LEFT, FREE, pureAll)) >= 0) {
      params[0] = {INT_TYPE, (uint32_t)arg};
      goto pure;
    }
    if (in->targetOp == QSF_ENTRY_TEST && vars.used + 4 <= MAX_BYTES &&
        !SHORT_OF(count + STEPS<QSF_ENTRY_TEST, QSF_PUSHVAR_KILL_JUMP, QSF_UNLOCK_RETURN>)) {
      int32_t result;
      int to = LeafReturn(program_, in, arg, target, result);
      if (to >= 0) {
        // The variables end as they were, the parameter's bytes left
        // where its value was.
        memcpy(vars.buffer_ + vars.used, &arg, 4);
        vars.foundSection_ = vars.foundIndex_ = -1;
        vs.PushNumber(INT_TYPE, (uint32_t)result); // where the return address was
        // A constant went on above the return address first: its bytes stay.
        if (program_.Insns()[target].b2 == 2) memcpy(vs.buffer_ + vs.used, &result, 4);
        intScratch = 0;
        currentType_ = INT_TYPE;
        steps += count + STEPS<QSF_ENTRY_TEST, QSF_PUSHVAR_KILL_JUMP, QSF_UNLOCK_RETURN>;
        currentOp_ = QSOP_GOTO;
        in = program_.Insns() + to;
        DISPATCH
      }
    }
    vs.PushNumber(INT_TYPE, (uint32_t)in->a);
    intScratch = 0;
    currentType_ = INT_TYPE;
    steps += count;
    currentOp_ = QSOP_GOTO;
    {
      // A function's entry takes the argument straight away when its
      // own checks pass with the argument on the stack (an entry found
      // there means the target is known).
      bool test = in->targetOp == QSF_ENTRY_TEST;
      if ((test || in->targetOp == QSF_ENTRY) &&
          !SHORT_OF(test ? STEPS<QSF_ENTRY_TEST> : STEPS<QSF_ENTRY>) &&
          vars.used + 4 <= MAX_BYTES) {
        in = program_.Insns() + target;
        entryArg = {INT_TYPE, (uint32_t)arg};
        goto enter;
      }
    }
    vs.PushNumber(INT_TYPE, (uint32_t)arg);
    in = program_.Insns() + target;
    DISPATCH
  }

  L_ENTRY : {
    // After the new scope mark no local is visible, so the assignment
    // finds the new variable.
    QScriptStackEntry *top;
    bool test = in->op == QSF_ENTRY_TEST;
    SINGLE_IF(SHORT_OF(test ? STEPS<QSF_ENTRY_TEST> : STEPS<QSF_ENTRY>) ||
              vars.used + 4 > MAX_BYTES || !(top = vs.NumberAt(0)) ||
              (test && vs.used + 12 > MAX_BYTES));
    entryArg = ValueOf(vs, top);
    vs.DropNumber();
    goto enter;
  }

  enter : {
    // entryArg: the value the entry takes, already off the stack.
    bool test = in->op == QSF_ENTRY_TEST;
    auto &locals = vars.sections_[QSCRIPT_SECTION_LOCAL];
    vars.Lock(); // nothing is looked up before the local is there
    uint32_t bits = Converted(entryArg, in->type);
    int at = vars.used;
    locals.push_back(QScriptVariableEntry::Number(in->a, in->type, at));
    vars.used = at + 4;
    if (vars.MayBeGlobal(in->a)) vars.Changed(QSCRIPT_SECTION_LOCAL, in->a, true);
    memcpy(vars.buffer_ + at, &bits, 4); // the bytes last, as PushNumber does
    scratch.Set(in->type, bits);
    currentType_ = in->type;
    if (test) {
      testLeft = (int32_t)bits; // the new variable, found first after the mark
      testCount = STEPS<QSF_ENTRY_TEST>;
      goto intTest;
    }
    STORED(QSF_ENTRY)
  }

  L_CALL_ARGS : {
    // The return address stays and the arguments go straight to the
    // function's entry when it takes them; the jump's values are gone.
    // (Room for all that the instructions push on the way.)
    int n = in->b2;
    SINGLE_IF(SHORT_OF(in->count) || vs.used + 4 * n + 12 > MAX_BYTES);
    QScriptInsn *x = in + 1;
    for (int k = n - 1; k >= 0; k--, x += x->count) {
      if (x->op == QSF_PUSH_INT) {
        params[k] = {INT_TYPE, (uint32_t)x->a};
        continue;
      }
      bool plain = x->op == QSF_PUSHVAR;
      uint8_t *v;
      SINGLE_IF(!(v = vars.NumberValue(x->var, plain ? x->a : x->b, INT_TYPE)));
      int32_t arg = (int32_t)Load32(v);
      params[k] = {INT_TYPE, (uint32_t)(plain ? arg : IntOp(x->arith, arg, x->k))};
    }
    if (in->target < 0) {
      auto self = in - program_.Insns();
      if (program_.ResolveTarget(in) < 0) goto unbound;
      in = program_.Insns() + self;
    }
    int entry = in->targetOp == QSF_ENTRY_THREE ? 3 : in->targetOp == QSF_ENTRY_TWO ? 2 : 0;
    intScratch = 0;
    currentType_ = INT_TYPE;
    currentOp_ = QSOP_GOTO;
    if (entry == n && (pureTo = PureReturn(program_, in, in->count, LEFT, FREE, pureAll)) >= 0)
      goto pure;
    vs.PushNumber(INT_TYPE, (uint32_t)in->a);
    steps += in->count;
    in = program_.Insns() + in->target;
    if (entry == n && !SHORT_OF(n == 3 ? STEPS<QSF_ENTRY_THREE> : STEPS<QSF_ENTRY_TWO>) &&
        vars.used + 4 * n <= MAX_BYTES)
      goto enterParams;
    for (int k = n - 1; k >= 0; k--) vs.PushNumber(INT_TYPE, params[k].bits);
    DISPATCH
  }

  pure : {
    // A call (in) of a function that only computes with its int
    // parameters (params), all of it in this step. The variables end as
    // they were, with the bytes of its own left where their last values
    // were; nothing a look-up found changed, so the layout stays.
    const QScriptInsn *e = program_.Insns() + in->target;
    int n = ParamsOf(e);
    int32_t res;
    if (e->b2 >> 30) {
      int32_t reg[QScriptPureStep::REGISTERS];
      for (int p = 0; p < n; p++) reg[p] = (int32_t)params[p].bits;
      res = PureRun(program_.PureSteps(e->k), reg);
      memcpy(vars.buffer_ + vars.used, reg, 4 * n);
      memcpy(vars.buffer_ + vars.used + 4 * n, reg + QScriptPureStep::LOCAL, 4 * ((e->b2 & 7) - n));
    } else {
      params[3] = {INT_TYPE, (uint32_t)e->k};
      res = PureResult(e, params);
      for (int p = 0; p < n; p++) memcpy(vars.buffer_ + vars.used + 4 * p, &params[p].bits, 4);
    }
    vars.foundSection_ = vars.foundIndex_ = -1;
    vs.PushNumber(INT_TYPE, (uint32_t)res); // where the return address was
    intScratch = 0;
    currentType_ = INT_TYPE;
    currentOp_ = QSOP_GOTO;
    steps += pureAll;
    in = program_.Insns() + pureTo;
    DISPATCH
  }

  L_ENTRIES : {
    // Each parameter a number, the last one on top.
    bool three = in->op == QSF_ENTRY_THREE;
    int n = three ? 3 : 2;
    QScriptStackEntry *top;
    SINGLE_IF(SHORT_OF(three ? STEPS<QSF_ENTRY_THREE> : STEPS<QSF_ENTRY_TWO>) ||
              vars.used + 4 * n > MAX_BYTES || !(top = vs.NumberAt(0)) || !vs.NumberAt(1) ||
              (three && !vs.NumberAt(2)));
    params[0] = ValueOf(vs, top);
    params[1] = ValueOf(vs, top - 1);
    vs.DropNumber();
    vs.DropNumber();
    if (three) {
      params[2] = ValueOf(vs, top - 2);
      vs.DropNumber();
    }
    goto enterParams;
  }

  enterParams : {
    // params: the values the entry takes, already off the stack. After the
    // new scope mark each assignment finds its own new variable: their ids
    // differ.
    bool three = in->op == QSF_ENTRY_THREE;
    auto &locals = vars.sections_[QSCRIPT_SECTION_LOCAL];
    vars.Lock();
    // (Written out for each: arrays of the ids and types would be built
    // on the machine stack at every call.)
    // (Nothing looks a variable up in between: the scratch values are
    // set last, each type's once when the types are alike, and one change
    // of the layout stands for the parameters that may hide globals.)
    auto take = [&](Num value, int32_t id, int32_t type) {
      uint32_t bits = Converted(value, type);
      int at = vars.used;
      locals.push_back(QScriptVariableEntry::Number(id, type, at));
      vars.used = at + 4;
      memcpy(vars.buffer_ + at, &bits, 4);
      return bits;
    };
    int base = vars.used;
    uint32_t first = take(params[0], in->a, in->type), second = take(params[1], in->b, in->vType);
    uint64_t ids = vars.IdBit(in->a) | vars.IdBit(in->b);
    if (three) {
      uint32_t third = take(params[2], in->storeId, in->storeType);
      ids |= vars.IdBit(in->storeId);
      if (in->type != in->storeType || in->vType != in->storeType) {
        scratch.Set(in->type, first);
        scratch.Set(in->vType, second);
      }
      scratch.Set(in->storeType, third);
    } else {
      if (in->type != in->vType) scratch.Set(in->type, first);
      scratch.Set(in->vType, second);
    }
    if (vars.globalIds_ & ids) vars.globals_ = ++vars.layout_; // as Changed makes it
    // The body's first reads of the parameters find them where they are
    // now: the first locals after the new mark, of different ids.
    for (uint32_t p = (uint32_t)in->arith2; p; p >>= 8) {
      QScriptVarCache &c = in[(p & 0xff) >> 2].var;
      c.layout = vars.layout_;
      c.offset = base + 4 * (int32_t)(p & 3);
      c.local = (int32_t)(p & 3);
    }
    if (three) {
      currentType_ = in->storeType;
      STORED(QSF_ENTRY_THREE)
    }
    currentType_ = in->vType;
    STORED(QSF_ENTRY_TWO)
  }

  L_KILL_TWO : {
    // The two are the last locals, in the buffer's last bytes, and no
    // local before them after the scope mark has either id: each removal
    // finds its own.
    auto &locals = vars.sections_[QSCRIPT_SECTION_LOCAL];
    QScriptVariableEntry *first = locals.end(), *second;
    SINGLE_IF(SHORT_OF(STEPS<QSF_KILL_TWO>) || first - vars.scope_ < 2);
    second = --first - 1;
    SINGLE_IF(first->id != in->a || first->numberType != in->type ||
              first->offset + 4 != vars.used || second->id != in->b ||
              second->numberType != in->vType || second->offset + 4 != first->offset);
    for (QScriptVariableEntry *j = vars.scope_; j < second; j++)
      SINGLE_IF(j->id == in->a || j->id == in->b);
    vars.RemoveLastNumber(QSCRIPT_SECTION_LOCAL, first);
    vars.RemoveLastNumber(QSCRIPT_SECTION_LOCAL, second);
    currentType_ = in->vType;
    steps += STEPS<QSF_KILL_TWO>;
    currentOp_ = QSOP_KILLVAR;
    in += STEPS<QSF_KILL_TWO>;
    // A function's last parameter removed on its way out: when the one
    // left is the scope's only local, its look-up finds it without a
    // search, and the exit runs on with the checks of its own.
    if ((in->op == QSF_KILL_JUMP || in->op == QSF_PUSHVAR_KILL_JUMP) &&
        locals.end() - vars.scope_ == 1) {
      QScriptVariableEntry *v = vars.scope_;
      if (v->id == in->a && v->numberType == in->type && v->offset + 4 == vars.used &&
          vs.used + 12 <= MAX_BYTES &&
          !SHORT_OF(in->op == QSF_KILL_JUMP ? STEPS<QSF_KILL_JUMP>
                                            : STEPS<QSF_PUSHVAR_KILL_JUMP>)) {
        exitVar = v;
        goto exitFound;
      }
    }
    DISPATCH
  }

  L_KILL_JUMP : {
    // With the variable's value pushed first when it is the result.
    int section, count;
    QScriptVariableEntry *v;
    bool result;
    section = -1;
    result = in->op == QSF_PUSHVAR_KILL_JUMP;
    count = result ? STEPS<QSF_PUSHVAR_KILL_JUMP> : STEPS<QSF_KILL_JUMP>;
    // (The room of the form with the result for both: a form that
    // falls back runs as its instructions one by one.)
    SINGLE_IF(SHORT_OF(count) || vs.used + 12 > MAX_BYTES ||
              !(v = vars.FindNumber(in->var, in->a, in->type, section)) ||
              v->offset + 4 != vars.used);
    if (false) {
    exitFound: // from KILL_TWO, its checks made, a local
      v = exitVar;
      section = QSCRIPT_SECTION_LOCAL;
      result = in->op == QSF_PUSHVAR_KILL_JUMP;
      count = result ? STEPS<QSF_PUSHVAR_KILL_JUMP> : STEPS<QSF_KILL_JUMP>;
    }
    // The jump goes to the function's unlock and return: both at once
    // when the return's own checks pass (its room on the value stack is
    // what the exit's checks already made sure of).
    if (in->targetOp == QSF_UNLOCK_RETURN && !SHORT_OF(count + STEPS<QSF_UNLOCK_RETURN>)) {
      QScriptStackEntry *val = nullptr, *ret = vs.entries_.end() - 2 + result;
      int to;
      if ((result || (val = vs.NumberAt(0))) && IsInt(ret) &&
          (to = program_.KnownAt((int32_t)vs.NumberBits(ret))) >= 0) {
        Num res = result ? Num{in->type, Load32(vars.buffer_ + v->offset)} : ValueOf(vs, val);
        if (result) scratch.Set(in->type, res.bits);
        vars.RemoveLastNumber(section, v);
        vars.Unlock();
        // The value takes the return address's place.
        ret->type = res.type;
        memcpy(vs.buffer_ + ret->offset, &res.bits, 4);
        if (!result) vs.DropNumber();
        intScratch = 0;
        currentType_ = INT_TYPE;
        steps += count + STEPS<QSF_UNLOCK_RETURN>;
        currentOp_ = QSOP_GOTO;
        in = program_.Insns() + to;
        DISPATCH
      }
    }
    if (result) {
      uint32_t bits = Load32(vars.buffer_ + v->offset);
      vs.PushNumber(in->type, bits);
      scratch.Set(in->type, bits);
    }
    vars.RemoveLastNumber(section, v);
    intScratch = 0;
    currentType_ = INT_TYPE;
    steps += count;
    currentOp_ = QSOP_GOTO;
    goto takeJump;
  }

  L_JUMP : {
    SINGLE_IF(SHORT_OF(STEPS<QSF_JUMP>) || vs.used + 8 > MAX_BYTES);
    steps += STEPS<QSF_JUMP>;
    currentType_ = INT_TYPE;
    intScratch = 0;
    currentOp_ = QSOP_GOTO;
  takeJump:
    int target = in->target;
    if (target < 0 && (target = program_.ResolveTarget(in)) < 0) goto unbound;
    in = program_.Insns() + target;
    DISPATCH
  }

  // --- Fused operators, assignments and tests

  // Ints only: every scratch value and result is the int type's, and
  // only the last one stays.
  L_INT_CONST_VAR_OP : {
    uint8_t *v;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_CONST_VAR_OP>) || vs.used + 8 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, INT_TYPE)));
    int32_t res = IntOp(in->arith, (int32_t)Load32(v), in->k);
    intScratch = res;
    currentType_ = INT_TYPE;
    vs.PushNumber(INT_TYPE, (uint32_t)res);
    steps += STEPS<QSF_INT_CONST_VAR_OP>;
    currentOp_ = in->lastCode;
    in += STEPS<QSF_INT_CONST_VAR_OP>;
    DISPATCH
  }

  // Ints or floats only: the assigned result is the last scratch value.
  L_INT_CONST_VAR_OP_STORE:
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_CONST_VAR_OP_STORE>) || vs.used + 8 > MAX_BYTES ||
              !ConstVarOpStore<int32_t>(vars, scratch, in));
    STORED(QSF_INT_CONST_VAR_OP_STORE)

  L_INT_STEP_JUMP:
    // A loop that only computes with int variables: its kernel (out of
    // the way of the other handlers), else as below.
    if (in->b2 >= 0 && in->target >= 0) goto loopKernel;
  stepJump : {
    // A loop's step and its jump back; then the loop's test at once when
    // it is an int test whose own checks pass.
    // The scratch value and the current type are the jump's, unless the
    // test sets them. Within one layout a variable of the same id and type
    // is found where the step found it.
    // (The room checked is the test's too: a step short of it falls back,
    // as rarely as the stack is that full.)
    uint8_t *v, *w;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_STEP_JUMP>) || vs.used + 12 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, INT_TYPE)) ||
              !(w = in->storeId == in->b ? v : vars.NumberValue(in->store, in->storeId, INT_TYPE)));
    int32_t res = IntOp(in->arith, (int32_t)Load32(v), in->k);
    memcpy(w, &res, 4);
    int32_t stored = in->storeId;
    steps += STEPS<QSF_INT_STEP_JUMP>;
    // The last instruction a goto, as the test's is (set where no test follows).
    int target = in->target;
    if (target < 0 && (target = program_.ResolveTarget(in)) < 0) {
      intScratch = 0;
      currentType_ = INT_TYPE;
      currentOp_ = QSOP_GOTO;
      goto unbound;
    }
    in = program_.Insns() + target;
    if (in->op == QSF_INT_TEST && !SHORT_OF(STEPS<QSF_INT_TEST>)) {
      if (in->b == stored) {
        testLeft = LoopCompare(in, res, in->k);
        testCount = STEPS<QSF_INT_TEST>;
        goto intTested;
      }
      if ((v = vars.NumberValue(in->var, in->b, INT_TYPE))) {
        testLeft = (int32_t)Load32(v);
        testCount = STEPS<QSF_INT_TEST>;
        goto intTest;
      }
    } else if (in->op == QSF_INT_VAR_TEST && !SHORT_OF(STEPS<QSF_INT_VAR_TEST>) &&
               (w = vars.NumberValue(in->var2, in->b2, INT_TYPE))) {
      // A limit held in a variable, mostly tested against the step's.
      int32_t left = res;
      if (in->b != stored) [[unlikely]] {
        if (!(v = vars.NumberValue(in->var, in->b, INT_TYPE))) goto stepOnly;
        left = (int32_t)Load32(v);
      }
      testLeft = LoopCompare(in, left, (int32_t)Load32(w));
      testCount = STEPS<QSF_INT_VAR_TEST>;
      goto intTested;
    }
  stepOnly:
    intScratch = 0;
    currentType_ = INT_TYPE;
    currentOp_ = QSOP_GOTO;
    DISPATCH
  }

  L_FLOAT_CONST_VAR_OP_STORE:
    SINGLE_IF(SHORT_OF(STEPS<QSF_FLOAT_CONST_VAR_OP_STORE>) || vs.used + 8 > MAX_BYTES ||
              !ConstVarOpStore<float>(vars, scratch, in));
    STORED(QSF_FLOAT_CONST_VAR_OP_STORE)

  L_INT_VAR_OP_STORE : {
    uint8_t *v, *w;
    QScriptStackEntry *r;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_VAR_OP_STORE>) || vs.used + 4 > MAX_BYTES ||
              !(r = vs.NumberAt(0)) || r->type != INT_TYPE ||
              !(v = vars.NumberValue(in->var, in->a, INT_TYPE)) ||
              !(w = vars.NumberValue(in->store, in->storeId, INT_TYPE)));
    int32_t res = IntOp(in->arith, (int32_t)Load32(v), (int32_t)vs.NumberBits(r));
    intScratch = res;
    currentType_ = INT_TYPE;
    memcpy(w, &res, 4);
    vs.DropNumber();
    STORED(QSF_INT_VAR_OP_STORE)
  }

  L_INT_VAR_OP : {
    // The operand under the variable must be an int too; its slot takes
    // the result.
    uint8_t *v;
    QScriptStackEntry *r;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_VAR_OP>) || vs.used + 4 > MAX_BYTES || !(r = vs.NumberAt(0)) ||
              r->type != INT_TYPE || !(v = vars.NumberValue(in->var, in->a, INT_TYPE)));
    int32_t res = IntOp(in->arith, (int32_t)Load32(v), (int32_t)vs.NumberBits(r));
    intScratch = res;
    currentType_ = INT_TYPE;
    memcpy(vs.buffer_ + r->offset, &res, 4);
    steps += STEPS<QSF_INT_VAR_OP>;
    currentOp_ = in->lastCode;
    in += STEPS<QSF_INT_VAR_OP>;
    DISPATCH
  }

  L_INT_CONST_VAR_OP_OP : {
    // The int under the pushed result takes the second operator's result.
    uint8_t *v;
    QScriptStackEntry *r;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_CONST_VAR_OP_OP>) || vs.used + 8 > MAX_BYTES ||
              !(r = vs.NumberAt(0)) || r->type != INT_TYPE ||
              !(v = vars.NumberValue(in->var, in->b, INT_TYPE)));
    int32_t res = IntOp(in->arith, (int32_t)Load32(v), in->k);
    res = IntOp(in->arith2, res, (int32_t)vs.NumberBits(r));
    intScratch = res;
    currentType_ = INT_TYPE;
    memcpy(vs.buffer_ + r->offset, &res, 4);
    steps += STEPS<QSF_INT_CONST_VAR_OP_OP>;
    currentOp_ = in->lastCode;
    in += STEPS<QSF_INT_CONST_VAR_OP_OP>;
    DISPATCH
  }

  L_INT_OP_OP : {
    // Two operators on three ints: the lowest slot takes the result.
    QScriptStackEntry *l, *m, *r;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_OP_OP>) || !(l = vs.NumberAt(0)) || !(m = vs.NumberAt(1)) ||
              !(r = vs.NumberAt(2)) || l->type != INT_TYPE || m->type != INT_TYPE ||
              r->type != INT_TYPE);
    int32_t res = IntOp(in->a, (int32_t)vs.NumberBits(l), (int32_t)vs.NumberBits(m));
    res = IntOp(in->arith2, res, (int32_t)vs.NumberBits(r));
    intScratch = res;
    vs.DropNumber();
    vs.DropNumber();
    memcpy(vs.buffer_ + r->offset, &res, 4);
    steps += STEPS<QSF_INT_OP_OP>;
    currentOp_ = in->lastCode;
    in += STEPS<QSF_INT_OP_OP>;
    DISPATCH
  }

  L_INT_EXPR_STORE:
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_EXPR_STORE>) || vs.used + 8 > MAX_BYTES ||
              !ExprStore<int32_t>(vars, scratch, in));
    STORED(QSF_INT_EXPR_STORE)

  L_FLOAT_EXPR_STORE:
    SINGLE_IF(SHORT_OF(STEPS<QSF_FLOAT_EXPR_STORE>) || vs.used + 8 > MAX_BYTES ||
              !ExprStore<float>(vars, scratch, in));
    STORED(QSF_FLOAT_EXPR_STORE)

  L_EXPR_STORE : {
    uint8_t *v, *v2, *w;
    SINGLE_IF(SHORT_OF(STEPS<QSF_EXPR_STORE>) || vs.used + 8 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, in->vType)) ||
              !(v2 = vars.NumberValue(in->var2, in->b2, in->v2Type)) ||
              !(w = vars.NumberValue(in->store, in->storeId, in->storeType)));
    uint32_t vbits = Load32(v), v2bits = Load32(v2);
    scratch.Set(in->kType, (uint32_t)in->k);
    scratch.Set(in->vType, vbits);
    Num inner = scratch.Operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
    scratch.Set(in->v2Type, v2bits);
    scratch.Store(w, in->storeType, scratch.Operate(in->arith2, {in->v2Type, v2bits}, inner));
    STORED(QSF_EXPR_STORE)
  }

  L_CONST_EXPR_STORE : {
    uint8_t *v, *w;
    SINGLE_IF(SHORT_OF(STEPS<QSF_CONST_EXPR_STORE>) || vs.used + 12 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, in->vType)) ||
              !(w = vars.NumberValue(in->store, in->storeId, in->storeType)));
    uint32_t vbits = Load32(v);
    scratch.Set(in->type, (uint32_t)in->a);
    scratch.Set(in->kType, (uint32_t)in->k);
    scratch.Set(in->vType, vbits);
    Num inner = scratch.Operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
    scratch.Store(w, in->storeType,
                  scratch.Operate(in->arith2, inner, {in->type, (uint32_t)in->a}));
    STORED(QSF_CONST_EXPR_STORE)
  }

  L_FLOAT_CONST_EXPR_STORE : {
    uint8_t *v, *w;
    SINGLE_IF(SHORT_OF(STEPS<QSF_FLOAT_CONST_EXPR_STORE>) || vs.used + 12 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, FLOAT_TYPE)) ||
              !(w = vars.NumberValue(in->store, in->storeId, FLOAT_TYPE)));
    float inner = QScriptFloatOp(in->arith, AsFloat(Load32(v)), AsFloat((uint32_t)in->k));
    scratch.Keep(w, QScriptFloatOp(in->arith2, inner, AsFloat((uint32_t)in->a)));
    STORED(QSF_FLOAT_CONST_EXPR_STORE)
  }

  L_INT_TEST : {
    uint8_t *v;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_TEST>) || vs.used + 12 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, INT_TYPE)));
    testLeft = (int32_t)Load32(v);
    testCount = STEPS<QSF_INT_TEST>;
    goto intTest;
  }

  L_INT_EXPR_TEST : {
    uint8_t *v;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_EXPR_TEST>) || vs.used + 16 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, INT_TYPE)));
    testLeft = IntOp(in->arith2, (int32_t)Load32(v), in->b2);
    testCount = STEPS<QSF_INT_EXPR_TEST>;
    goto intTest;
  }

  L_INT_VAR_TEST : {
    // Two int variables compared: the result goes where the constant's
    // test takes it.
    uint8_t *l, *r;
    SINGLE_IF(SHORT_OF(STEPS<QSF_INT_VAR_TEST>) || vs.used + 12 > MAX_BYTES ||
              !(r = vars.NumberValue(in->var2, in->b2, INT_TYPE)) ||
              !(l = vars.NumberValue(in->var, in->b, INT_TYPE)));
    testLeft = IntCompare(in, (int32_t)Load32(l), (int32_t)Load32(r));
    testCount = STEPS<QSF_INT_VAR_TEST>;
    goto intTested;
  }

  intTest:
    // A switch, not a table of labels: every label whose address is
    // taken counts as a target of every dispatch, which would keep the
    // operands alive (in registers or memory) all over the loop.
    testLeft = IntCompare(in, testLeft, in->k);
  intTested : {
    // testLeft: the comparison's result.
    int32_t res = testLeft;
    intScratch = res;
    currentType_ = INT_TYPE;
    steps += testCount;
    currentOp_ = QSOP_GOTO;
    if (res) {
      in += testCount;
    } else {
      int target = in->target;
      if (target < 0 && (target = program_.ResolveTarget(in)) < 0) goto unbound;
      in = program_.Insns() + target;
    }
    DISPATCH
  }

  L_CONST_VAR_OP : {
    uint8_t *v;
    SINGLE_IF(SHORT_OF(STEPS<QSF_CONST_VAR_OP>) || vs.used + 8 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, in->vType)));
    uint32_t vbits = Load32(v);
    scratch.Set(in->kType, (uint32_t)in->k);
    scratch.Set(in->vType, vbits);
    currentType_ = in->vType;
    Num res = scratch.Operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
    vs.PushNumber(res.type, res.bits);
    steps += STEPS<QSF_CONST_VAR_OP>;
    currentOp_ = in->lastCode;
    in += STEPS<QSF_CONST_VAR_OP>;
    DISPATCH
  }

  L_CONST_VAR_OP_STORE : {
    uint8_t *v, *w;
    SINGLE_IF(SHORT_OF(STEPS<QSF_CONST_VAR_OP_STORE>) || vs.used + 8 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, in->vType)) ||
              !(w = vars.NumberValue(in->store, in->storeId, in->storeType)));
    uint32_t vbits = Load32(v);
    scratch.Set(in->kType, (uint32_t)in->k);
    scratch.Set(in->vType, vbits);
    scratch.Store(w, in->storeType,
                  scratch.Operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k}));
    STORED(QSF_CONST_VAR_OP_STORE)
  }

  L_CONST_VAR_BRANCH : {
    // The comparison's int truth is popped as the condition; the jump
    // is taken when it is false.
    uint8_t *v;
    QScriptStackEntry *a = nullptr;
    bool test = in->op == QSF_TEST;
    int count = test ? STEPS<QSF_TEST> : STEPS<QSF_CONST_VAR_BRANCH>;
    SINGLE_IF(SHORT_OF(count) || vs.used + 12 > MAX_BYTES ||
              !(v = vars.NumberValue(in->var, in->b, in->vType)));
    int32_t address = in->targetAt;
    if (!test) {
      SINGLE_IF(!(a = vs.NumberAt(0)) || a->type != INT_TYPE);
      address = (int32_t)vs.NumberBits(a);
      SINGLE_IF(!program_.IsAddress(address));
    }
    uint32_t vbits = Load32(v);
    if (test) scratch.Set(INT_TYPE, (uint32_t)address);
    scratch.Set(in->kType, (uint32_t)in->k);
    scratch.Set(in->vType, vbits);
    currentType_ = in->vType;
    steps += count;
    currentOp_ = QSOP_GOTO;
    Num res = scratch.Operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
    intScratch = (int32_t)res.bits;
    if (!test) vs.DropNumber();
    if (res.bits) {
      in += count;
    } else if (test && in->target >= 0) {
      in = program_.Insns() + in->target;
    } else {
      auto self = in - program_.Insns();
      if (!(in = program_.InsnAt(address))) goto unbound;
      if (test) program_.Insns()[self].target = (int32_t)(in - program_.Insns());
    }
    DISPATCH
  }

  L_VAR_OP : {
    uint8_t *v, *w = nullptr;
    QScriptStackEntry *r;
    bool toStore = in->op == QSF_VAR_OP_STORE;
    int count = toStore ? STEPS<QSF_VAR_OP_STORE> : STEPS<QSF_VAR_OP>;
    SINGLE_IF(SHORT_OF(count) || vs.used + 4 > MAX_BYTES || !(r = vs.NumberAt(0)) ||
              !(v = vars.NumberValue(in->var, in->a, in->type)));
    if (toStore) SINGLE_IF(!(w = vars.NumberValue(in->store, in->storeId, in->storeType)));
    uint32_t vbits = Load32(v);
    scratch.Set(in->type, vbits);
    currentType_ = in->type;
    Num res = scratch.Operate(in->arith, {in->type, vbits}, ValueOf(vs, r));
    steps += count;
    currentOp_ = in->lastCode;
    if (toStore) {
      scratch.Store(w, in->storeType, res);
      vs.DropNumber();
    } else {
      r->type = res.type;
      memcpy(vs.buffer_ + r->offset, &res.bits, 4);
    }
    in += count;
    DISPATCH
  }

  L_RETURN : {
    QScriptStackEntry *val, *ret;
    bool unlock = in->op == QSF_UNLOCK_RETURN;
    int count = unlock ? STEPS<QSF_UNLOCK_RETURN> : STEPS<QSF_RETURN>;
    int to;
    SINGLE_IF(SHORT_OF(count) || vs.used + 8 > MAX_BYTES || !(val = vs.NumberAt(0)) ||
              !IsInt(ret = val - 1) || (to = program_.KnownAt((int32_t)vs.NumberBits(ret))) < 0);
    if (unlock) {
      vars.Unlock();
    }
    // The copied address takes the old one's place under the value.
    uint32_t bits = vs.NumberBits(val);
    ret->type = val->type;
    memcpy(vs.buffer_ + ret->offset, &bits, 4);
    vs.DropNumber();
    intScratch = 0;
    currentType_ = INT_TYPE;
    steps += count;
    currentOp_ = QSOP_GOTO;
    in = program_.Insns() + to;
    DISPATCH
  }

    // --- Texts (their work out of the loop, in script_vm_text.cpp)

  L_STRING_ADD_STORE:
    SINGLE_IF(SHORT_OF(STEPS<QSF_STRING_ADD_STORE>) ||
              vs.used + (in->single == QSF_PUSHVAR ? 4 : TextSlot::SIZE) + TextSlot::SIZE >
                  MAX_BYTES ||
              !JoinText(in));
    STORED(QSF_STRING_ADD_STORE)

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

  L_STRING_CONST_STORE:
    SINGLE_IF(SHORT_OF(STEPS<QSF_STRING_CONST_STORE>) || vs.used + TextSlot::SIZE > MAX_BYTES ||
              !StoreText(in));
    STORED(QSF_STRING_CONST_STORE)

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

    // --- A function's exit with an operator's result

  L_OP_KILL_JUMP : {
    // Ints only, + or -. The exit's jump goes to the function's unlock and
    // return: all at once when the checks of every instruction pass,
    // the operator's result taking the return address's place.
    QScriptStackEntry *l, *r, *ret;
    QScriptVariableEntry *v;
    int section = -1, to;
    SINGLE_IF(SHORT_OF(STEPS<QSF_OP_KILL_JUMP, QSF_UNLOCK_RETURN>) || vs.used + 12 > MAX_BYTES ||
              !(l = vs.NumberAt(0)) || !(r = vs.NumberAt(1)) || l->type != INT_TYPE ||
              r->type != INT_TYPE);
    if (in->target < 0) {
      auto self = in - program_.Insns();
      if (program_.ResolveTarget(in) < 0) goto unbound;
      in = program_.Insns() + self;
    }
    SINGLE_IF(in->targetOp != QSF_UNLOCK_RETURN || !IsInt(ret = r - 1) ||
              !(v = vars.FindNumber(in->var, in->b, in->vType, section)) ||
              v->offset + 4 != vars.used ||
              (to = program_.KnownAt((int32_t)vs.NumberBits(ret))) < 0);
    int32_t lv = (int32_t)vs.NumberBits(l), rv = (int32_t)vs.NumberBits(r);
    int32_t res = in->arith == QSOP_ADD ? QScriptAdd(lv, rv) : QScriptSubtract(lv, rv);
    vars.RemoveLastNumber(section, v);
    vars.Unlock();
    memcpy(vs.buffer_ + ret->offset, &res, 4);
    vs.DropNumber();
    vs.DropNumber();
    intScratch = 0;
    currentType_ = INT_TYPE;
    steps += STEPS<QSF_OP_KILL_JUMP, QSF_UNLOCK_RETURN>;
    currentOp_ = QSOP_GOTO;
    in = program_.Insns() + to;
    DISPATCH
  }
  loopKernel : {
    // As many passes as the steps left allow, at once. (Room for what the
    // loop's instructions push.)
    if (vs.used + PURE_ROOM > MAX_BYTES) goto stepJump;
    int k = in->b2 - 1;
    if (k < 0) {
      auto self = in - program_.Insns();
      k = program_.LoopKernel((int)self);
      in = program_.Insns() + self;
      if (k < 0) goto stepJump;
    }
    QScriptLoopKernel &loop = program_.Loop(k);
    int ended = RunLoop<Limited>(program_, loop, vars, limit, steps);
    if (!ended) goto stepJump;
    intScratch = ended == 2;
    currentType_ = INT_TYPE;
    currentOp_ = QSOP_GOTO;
    in = program_.Insns() + (ended == 1 ? loop.exit : loop.bodyAt);
    DISPATCH
  }
  }
#undef DISPATCH
#undef SHORT_OF
#undef AT_LIMIT
#undef LEFT
#undef FREE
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
