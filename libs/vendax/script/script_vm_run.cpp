// The machine's loop over decoded instructions. Each inline path first
// checks everything that could make its instruction fail or act otherwise
// (value types, variables found outside the shared section, room on the
// stack, the step limit, jump targets); when a check fails it falls back,
// a fused instruction to its first instruction alone, a single one to the
// step that executes the code file as it stands. An inline path leaves the
// stacks, the types' scratch values and the current type exactly as that
// step would.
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

constexpr int kInt = QSCRIPT_TYPE_INT;
constexpr int kFloat = QSCRIPT_TYPE_FLOAT;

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

// A number: its type (int or float) and its four bytes.
struct Num {
  int type;
  uint32_t bits;
};

// An operator on two numbers as the left operand's type computes it, with
// that type's scratch value.
[[gnu::always_inline]] inline Num Operate(int op, Num l, Num r, int32_t &intScratch,
                                          float &floatScratch) {
  if (l.type == kInt) {
    int32_t li = (int32_t)l.bits;
    int32_t v = r.type == kInt ? QScriptIntOp(op, li, (int32_t)r.bits)
                               : QScriptIntFloatOp(op, li, AsFloat(r.bits));
    intScratch = v;
    return {kInt, (uint32_t)v};
  }
  float rf = r.type == kInt ? (float)(int32_t)r.bits : AsFloat(r.bits);
  float v = QScriptFloatOp(op, AsFloat(l.bits), rf);
  if (QScriptFloatResultIsFloat(op)) {
    floatScratch = v;
    return {kFloat, Bits(v)};
  }
  return {kInt, (uint32_t)(int32_t)v};
}

// A number as another number type, as assignment converts it.
inline uint32_t Converted(Num n, int type) {
  if (n.type == type) return n.bits;
  return type == kInt ? (uint32_t)QScriptFloatToInt(AsFloat(n.bits)) : Bits((float)(int32_t)n.bits);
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

} // namespace

template <bool Limited> int QScriptVirtualMachine::Execute() {
  const int64_t limit = Limited ? stepLimit : INT64_MAX;
  std::conditional_t<Limited, int64_t, UncountedSteps> steps{};
  unsigned load = loads;
  QScriptStack &vs = *valueStack;
  QScriptVariableStack &vars = *varStack;
  constexpr int kMax = QScriptStackBase::kMaxBytes;
  // The position: the instruction at hand. Decoding may move the
  // instructions; whatever may decode rebases it. (No lambda refers to it:
  // a variable whose address is taken stays in memory.)
  int start = program.IndexAt((int)code->Tell());
  QScriptInsn *in = start >= 0 ? program.Insns() + start : nullptr;

  auto scratch = [&](int type, uint32_t bits) {
    if (type == kInt)
      intType->GetScratch() = (int32_t)bits;
    else
      floatType->GetScratch() = AsFloat(bits);
  };
  auto value = [&](const QScriptStackEntry *e) {
    uint32_t v;
    memcpy(&v, vs.buffer + e->offset, 4);
    return Num{e->type, v};
  };
  // The value at depth (0 or 1: the guard entries under the stack are no
  // numbers) when it is a number stored in place; null otherwise.
  auto number = [&](int depth) -> QScriptStackEntry * {
    static_assert(QScriptStackEntries::kGuards >= 2);
    QScriptStackEntry *e = vs.entries.end() - 1 - depth;
    return e->number ? e : nullptr;
  };
  auto load32 = [&](const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  };
  auto push = [&](int type, uint32_t bits) __attribute__((flatten)) { // room checked before
    // The bytes last: a store through bytes may change anything as far as
    // the compiler knows, and the entry's fields would be read again.
    int at = vs.used;
    vs.entries.push_back({4, at, type, 1, nullptr});
    vs.used = at + 4;
    memcpy(vs.buffer + at, &bits, 4);
  };
  auto dropTop = [&]() {
    vs.used -= 4;
    vs.entries.pop_back();
  };
  // The entry a look-up of id finds outside the shared section (locals
  // after the innermost scope mark, then globals); null when none.
  auto search = [&](int id, int &section) -> QScriptVariableEntry * {
    for (QScriptVariableEntry *j = vars.scope; j < vars.sections[QSCRIPT_SECTION_LOCAL].end(); j++)
      if (j->id == id) {
        section = QSCRIPT_SECTION_LOCAL;
        return j;
      }
    for (QScriptVariableEntry &e : vars.sections[QSCRIPT_SECTION_GLOBAL])
      if (e.id == id) {
        section = QSCRIPT_SECTION_GLOBAL;
        return &e;
      }
    return nullptr;
  };
  // A variable of this number type outside the shared section, as the
  // look-up by id finds it; null for anything else.
  auto variable = [&](int id, int type, int &section) -> QScriptVariableEntry * {
    QScriptVariableEntry *e = search(id, section);
    return e && e->numberType == type ? e : nullptr;
  };
  int32_t &intScratch = intType->GetScratch();
  float &floatScratch = floatType->GetScratch();
  // Int operators, the common ones inline.
  auto intOp = [](int o, int32_t l, int32_t r) __attribute__((always_inline)) {
    if (o == QSOP_ADD) return QScriptAdd(l, r);
    if (o == QSOP_SUBTRACT) return QScriptSubtract(l, r);
    if (o == QSOP_MODULO) return QScriptModulo(l, r);
    return QScriptIntOp(o, l, r);
  };
  auto operate = [&](int op, Num l, Num r) __attribute__((always_inline)) {
    return Operate(op, l, r, intScratch, floatScratch);
  };
  // Whether a look-up of id would find any variable outside the shared section.
  auto visible = [&](int id) {
    int section;
    return search(id, section) != nullptr;
  };
  // The look-up through an instruction's cache: the place of the
  // variable's value, null when it is not a number variable found outside
  // the shared section.
  auto lookUp = [&](QScriptVarCache &c, int id, int type) __attribute__((noinline)) -> uint8_t * {
    int section;
    QScriptVariableEntry *e = variable(id, type, section);
    if (!e) return nullptr;
    c = {vars.layout, e->offset, section == QSCRIPT_SECTION_LOCAL ? (int)(e - vars.scope) : -1};
    return vars.buffer + e->offset;
  };
  // The local that a look-up finds, when it is the number variable c last
  // found at the same place after the innermost scope mark; null otherwise.
  auto local = [&](const QScriptVarCache &c, int id, int type) -> QScriptVariableEntry * {
    QScriptVariableEntry *base = vars.scope;
    if (c.local < 0 || c.local >= vars.sections[QSCRIPT_SECTION_LOCAL].end() - base) return nullptr;
    QScriptVariableEntry *e = base + c.local;
    for (QScriptVariableEntry *j = base; j < e; j++)
      if (j->id == id) return nullptr; // found before it
    return e->id == id && e->numberType == type ? e : nullptr;
  };
  auto cached = [&](QScriptVarCache &c, int id, int type) __attribute__((always_inline)) {
    if (c.layout == vars.layout) [[likely]]
      return vars.buffer + c.offset;
    if (QScriptVariableEntry *e = local(c, id, type)) {
      c.layout = vars.layout;
      c.offset = e->offset;
      return vars.buffer + e->offset;
    }
    return lookUp(c, id, type);
  };
  // variable() through an instruction's cache of where a local was.
  auto find = [&](QScriptVarCache &c, int id, int type, int &section) -> QScriptVariableEntry * {
    if (QScriptVariableEntry *e = local(c, id, type)) {
      section = QSCRIPT_SECTION_LOCAL;
      return e;
    }
    QScriptVariableEntry *e = variable(id, type, section);
    c.local = e && section == QSCRIPT_SECTION_LOCAL ? (int)(e - vars.scope) : -1;
    return e;
  };
  // Removes a number variable whose value is the last in the buffer.
  auto killTop = [&](int section, QScriptVariableEntry *e) {
    vars.used -= 4;
    auto &list = vars.sections[section];
    if (e + 1 == list.end())
      list.pop_back();
    else
      list.erase(e);
    vars.foundSection = vars.foundIndex = -1;
    vars.layout++;
  };
  // Assignment of a result to a variable, with the pop that follows it.
  auto store = [&](uint8_t *w, int type, Num value) {
    uint32_t bits = Converted(value, type);
    scratch(type, bits);
    memcpy(w, &bits, 4);
    currentType = type;
  };
  // A result of the type's own kind assigned by a fused instruction.
  auto keep = [&](uint8_t *w, auto res) {
    if constexpr (std::is_same_v<decltype(res), float>) {
      floatScratch = res;
      currentType = kFloat;
    } else {
      intScratch = res;
      currentType = kInt;
    }
    memcpy(w, &res, 4);
  };
  auto truth = [](Num n) { return n.type == kInt ? n.bits != 0 : AsFloat(n.bits) != 0.0f; };
  auto validJump = [&](int32_t address) { return address >= 0 && address <= program.Size(); };
  // The instruction at a file offset, decoded now when new (decoding may
  // move the instructions); null for an offset outside the code.
  auto jump = [&](int32_t address) -> QScriptInsn * {
    int to = program.KnownAt(address);
    if (to < 0 && (to = program.IndexAt(address)) < 0) return nullptr;
    return program.Insns() + to;
  };
  // Whether an entry holds an int stored in place: its type and number
  // mark side by side, tested at once.
  auto isInt = [](const QScriptStackEntry *e) {
    static_assert(offsetof(QScriptStackEntry, number) == offsetof(QScriptStackEntry, type) + 4);
    uint64_t both;
    memcpy(&both, &e->type, 8);
    return both == ((uint64_t)1 << 32 | (uint32_t)kInt);
  };

  using TextSlot = QScriptSlot<qstring>;
  static const void *const kLabels[] = {
      &&L_SLOW, &&L_GENERIC, &&L_END, &&L_LINK, &&L_PUSH_NUMBER, &&L_PUSH_NUMBER, &&L_PUSH_STRING,
      &&L_PUSHVAR, &&L_ASSIGN, &&L_OPERATOR, &&L_POP, &&L_COPY_TOP, &&L_GOTO, &&L_ADDVAR,
      &&L_KILLVAR, &&L_LOCK, &&L_UNLOCK, &&L_EXTFUNC, &&L_INTERRUPT, &&L_JUMP,
      &&L_CONST_VAR_OP, &&L_CONST_VAR_OP_STORE, &&L_VAR_OP, &&L_VAR_OP, &&L_CONST_VAR_BRANCH,
      &&L_CONST_VAR_BRANCH, &&L_ASSIGN_POP, &&L_RETURN, &&L_INT_CONST_VAR_OP,
      &&L_INT_CONST_VAR_OP_STORE, &&L_INT_VAR_OP_STORE, &&L_INT_TEST, &&L_INT_EXPR_STORE, &&L_RETURN, &&L_ADDVAR_ASSIGN_POP, &&L_EXPR_STORE,
      &&L_CONST_EXPR_STORE, &&L_FLOAT_CONST_VAR_OP_STORE, &&L_FLOAT_EXPR_STORE,
      &&L_FLOAT_CONST_EXPR_STORE, &&L_CALL, &&L_ENTRY, &&L_KILL_JUMP,
      &&L_ENTRY, &&L_KILL_JUMP, &&L_STRING_ADD_STORE, &&L_STRING_LENGTH,
      &&L_STRING_CONST_STORE, &&L_OP_KILL_JUMP};
  static_assert(sizeof kLabels / sizeof *kLabels == QSF_OP_KILL_JUMP + 1);
  // No op read at dispatch: a value alive across every dispatch takes a
  // register the position needs. A handler tells its forms apart by
  // in->op, or by its own label where the fused form's single one leads
  // to the same handler.
  bool pop = false; // an assignment's pop
  int32_t testLeft = 0; // an int test's variable, and the instructions it ends
  int testCount = 0;
  Num entryArg{kInt, 0};
  // The instruction at a file offset when it was decoded before; -1 when
  // not (a fused form then falls back: its own jump decodes it) or outside
  // the code.
  auto target = [&](int32_t address) { return program.KnownAt(address); };
  // A fused jump's target, found the first time it is taken (decoded
  // when new: the instructions may move), with the op found there; -1 for
  // an address outside the code (a fused jump's was checked when fused).
  auto resolve = [&](QScriptInsn *from) {
    auto self = from - program.Insns();
    QScriptInsn *to = jump(from->targetAt);
    if (!to) return -1;
    QScriptInsn *insns = program.Insns();
    insns[self].target = (int32_t)(to - insns);
    insns[self].targetOp = to->op;
    return insns[self].target;
  };
  // The fused assignments of one number type: false when a check fails.
  auto bitsOf = [](auto zero, uint32_t bits) {
    decltype(zero) v;
    memcpy(&v, &bits, 4);
    return v;
  };
  auto arith = [&](int o, auto l, auto r) {
    if constexpr (std::is_same_v<decltype(l), float>)
      return QScriptFloatOp(o, l, r);
    else
      return intOp(o, l, r);
  };
  auto constVarOpStore = [&](QScriptInsn *in, auto zero) __attribute__((always_inline)) {
    constexpr int type = std::is_same_v<decltype(zero), float> ? kFloat : kInt;
    uint8_t *v, *w;
    if ((Limited && limit - steps < 5) || vs.used + 8 > kMax || !(v = cached(in->var, in->b, type)) ||
        !(w = cached(in->store, in->storeId, type)))
      return false;
    keep(w, arith(in->arith, bitsOf(zero, load32(v)), bitsOf(zero, (uint32_t)in->k)));
    return true;
  };
  auto exprStore = [&](QScriptInsn *in, auto zero) __attribute__((always_inline)) {
    constexpr int type = std::is_same_v<decltype(zero), float> ? kFloat : kInt;
    uint8_t *v, *v2, *w;
    if ((Limited && limit - steps < 7) || vs.used + 8 > kMax || !(v = cached(in->var, in->b, type)) ||
        !(v2 = cached(in->var2, in->b2, type)) || !(w = cached(in->store, in->storeId, type)))
      return false;
    auto inner = arith(in->arith, bitsOf(zero, load32(v)), bitsOf(zero, (uint32_t)in->k));
    keep(w, arith(in->arith2, bitsOf(zero, load32(v2)), inner));
    return true;
  };
  // An int comparison as decoded (equal .. greater or equal). A switch
  // rather than a table of labels: every label whose address is taken
  // counts as a target of every dispatch, which would keep the operands
  // alive (in registers or memory) all over the loop.
  auto compare = [](int o, int32_t l, int32_t r) {
    switch (o) {
      case QSOP_EQUAL: return l == r;
      case QSOP_NOT_EQUAL: return l != r;
      case QSOP_LESS: return l < r;
      case QSOP_GREATER: return l > r;
      case QSOP_LESS_EQUAL: return l <= r;
      default: return l >= r;
    }
  };
  // A call (in) whose function's entry test holds for the argument, so
  // that the function returns its parameter at once: lock, the parameter
  // added, tested, pushed and removed, unlock and return, all done here.
  // The variables end as they were. The return's landing instruction, or
  // -1 when a check fails.
  auto leafCall = [&](const QScriptInsn *call, int32_t arg, int target) __attribute__((always_inline)) {
    const QScriptInsn *e = program.Insns() + target, *x = e + 9;
    int to;
    if (!e->b2 || (Limited && limit - steps < 7 + 9 + 5 + 7) || vars.used + 4 > kMax ||
        !compare(e->arith, arg, e->k) || x->op != QSF_PUSHVAR_KILL_JUMP ||
        x->targetOp != QSF_UNLOCK_RETURN || (to = program.KnownAt(call->a)) < 0)
      return -1;
    memcpy(vars.buffer + vars.used, &arg, 4); // as the parameter's value was
    vars.foundSection = vars.foundIndex = -1;
    push(kInt, (uint32_t)arg); // the result, where the return address was
    intScratch = 0;
    currentType = kInt;
    steps += 7 + 9 + 5 + 7;
    currentOp = QSOP_GOTO;
    return to;
  };
  // Each instruction ends with its own jump to the next one.
#define DISPATCH                                                                                   \
  {                                                                                                \
    goto *kLabels[in->op];                                                                         \
  }
#define SINGLE_IF(c)                                                                               \
  if (c) {                                                                                         \
    goto *kLabels[in->single];                                                                     \
  }
#define SLOW_IF(c)                                                                                 \
  if (c) goto L_GENERIC;
// The end of a fused assignment: the pop was its last instruction.
#define STORED(count)                                                                              \
  steps += count;                                                                                  \
  currentOp = QSOP_POP;                                                                            \
  in += count;                                                                                     \
  DISPATCH
#define NEXT_SINGLE                                                                                \
  steps++;                                                                                         \
  currentOp = in->code;                                                                            \
  in++;                                                                                            \
  DISPATCH
  if (!NumbersBound() || !in) goto fromFile;
  DISPATCH
  {
      L_LINK:
        in = program.Insns() + in->target;
        DISPATCH

      L_END: COLD_LABEL;
        currentOp = QSOP_END;
        code->Seek(codeStart, 0);
        return QSVM_END;

      L_PUSH_NUMBER:
        SLOW_IF((Limited && steps >= limit) || vs.used + 4 > kMax);
        currentType = in->type;
        scratch(in->type, (uint32_t)in->a);
        push(in->type, (uint32_t)in->a);
        NEXT_SINGLE;

      L_PUSH_STRING: {
        constexpr int size = QScriptSlot<qstring>::kSize;
        SLOW_IF((Limited && steps >= limit) || vs.used + size > kMax);
        currentType = QSCRIPT_TYPE_STRING;
        qstring &s = stringType->GetScratch();
        s = program.String(in->a);
        vs.Push(QSCRIPT_TYPE_STRING, s);
        NEXT_SINGLE;
      }

      L_PUSHVAR: {
        uint8_t *v;
        SLOW_IF((Limited && steps >= limit) || vs.used + 4 > kMax || !(v = cached(in->var, in->a, in->type)));
        uint32_t bits = load32(v);
        currentType = in->type;
        scratch(in->type, bits);
        push(in->type, bits);
        NEXT_SINGLE;
      }

      L_ASSIGN_POP:
        SINGLE_IF((Limited && limit - steps < 2));
        pop = true;
        goto assign;
      L_ASSIGN:
        pop = false;
      assign: {
        uint8_t *v;
        QScriptStackEntry *top;
        SLOW_IF((Limited && steps >= limit) || !(top = number(0)) || !(v = cached(in->var, in->a, in->type)));
        uint32_t bits = load32(vs.buffer + top->offset);
        if (in->type != top->type) {
          bits = in->type == kInt ? (uint32_t)QScriptFloatToInt(AsFloat(bits))
                                  : Bits((float)(int32_t)bits);
        }
        currentType = in->type;
        scratch(in->type, bits);
        memcpy(v, &bits, 4);
        if (pop) {
          dropTop();
          steps += 2;
          currentOp = in->lastCode;
          in += 2;
          DISPATCH
        }
        top->type = in->type;
        memcpy(vs.buffer + top->offset, &bits, 4);
        NEXT_SINGLE;
      }

      L_OPERATOR: {
        QScriptStackEntry *l, *r;
        SLOW_IF((Limited && steps >= limit) || !(l = number(0)) || !(r = number(1)));
        uint8_t *rp = vs.buffer + r->offset;
        uint32_t lbits = load32(vs.buffer + l->offset), rbits = load32(rp);
        if (l->type == kInt && r->type == kInt) {
          int32_t v = intOp(in->a, (int32_t)lbits, (int32_t)rbits);
          intScratch = v;
          dropTop();
          memcpy(rp, &v, 4);
          NEXT_SINGLE;
        }
        Num res = operate(in->a, {l->type, lbits}, {r->type, rbits});
        dropTop();
        r->type = res.type;
        memcpy(rp, &res.bits, 4);
        NEXT_SINGLE;
      }

      L_POP: {
        QScriptStackEntry *top;
        SLOW_IF((Limited && steps >= limit) || !(top = number(0)));
        currentType = top->type;
        scratch(top->type, load32(vs.buffer + top->offset));
        dropTop();
        NEXT_SINGLE;
      }

      L_COPY_TOP: {
        QScriptStackEntry *top;
        SLOW_IF((Limited && steps >= limit) || vs.used + 4 > kMax || !(top = number(0)) ||
                top->type != currentType);
        uint32_t bits = load32(vs.buffer + top->offset);
        scratch(top->type, bits);
        push(top->type, bits);
        NEXT_SINGLE;
      }

      L_GOTO: {
        QScriptStackEntry *c, *a;
        SLOW_IF((Limited && steps >= limit) || !(c = number(0)) || !(a = number(1)) || a->type != kInt);
        int32_t address = (int32_t)load32(vs.buffer + a->offset);
        Num cond{c->type, load32(vs.buffer + c->offset)};
        bool taken = !truth(cond);
        SLOW_IF(taken && !validJump(address));
        scratch(cond.type, cond.bits);
        dropTop();
        dropTop();
        steps++;
        currentOp = in->code;
        if (!taken)
          in++;
        else if (!(in = jump(address)))
          goto fromFile;
        DISPATCH
      }

      L_ADDVAR: {
        SLOW_IF((Limited && steps >= limit) || vars.used + 4 > kMax);
        currentType = in->type;
        memset(vars.buffer + vars.used, 0, 4);
        vars.sections[in->b].push_back(QScriptVariableEntry::Number(in->a, in->type, vars.used));
        vars.used += 4;
        vars.layout++;
        NEXT_SINGLE;
      }

      L_KILLVAR: {
        int section = -1;
        QScriptVariableEntry *v;
        SLOW_IF((Limited && steps >= limit) ||
                !(v = find(in->var, in->a, in->type, section)) || v->offset + 4 != vars.used);
        currentType = in->type;
        killTop(section, v);
        NEXT_SINGLE;
      }

      L_LOCK:
        SLOW_IF((Limited && steps >= limit));
        vars.Lock();
        NEXT_SINGLE;

      L_UNLOCK:
        SLOW_IF((Limited && steps >= limit));
        vars.Unlock();
        NEXT_SINGLE;

      L_ADDVAR_ASSIGN_POP: {
        // Only when no variable of that id is found now, so that the
        // assignment finds the new one.
        QScriptStackEntry *top;
        SINGLE_IF((Limited && limit - steps < 3) || vars.used + 4 > kMax || !(top = number(0)) ||
                  visible(in->a));
        Num value = {top->type, load32(vs.buffer + top->offset)};
        uint32_t bits = Converted(value, in->type);
        memcpy(vars.buffer + vars.used, &bits, 4);
        vars.sections[in->b].push_back(QScriptVariableEntry::Number(in->a, in->type, vars.used));
        vars.used += 4;
        vars.layout++;
        scratch(in->type, bits);
        currentType = in->type;
        dropTop();
        STORED(3)
      }

      L_EXTFUNC: COLD_LABEL; {
        SLOW_IF((Limited && steps >= limit) || !callbacks->GetCallback(in->a));
        steps++;
        currentOp = QSOP_EXTFUNC;
        int32_t next = in->next;
        code->Seek(next, 0);
        int at = in->at;
        auto self = in - program.Insns(); // a run of this machine inside may move them
        if (!callbacks->Call(in->a, valueStack, hostContext)) {
          if (interrupted) return QSVM_INTERRUPTED; // by a run of this machine inside
          Fault("instruction '%s' at %d failed", QScriptOpName(QSOP_EXTFUNC), at);
          return QSVM_STOPPED;
        }
        if (load != loads) {
          // The callback loaded a program into this machine: go on there.
          if (!code) return QSVM_STOPPED;
          load = loads;
          if (!NumbersBound() || !(in = jump((int32_t)code->Tell()))) goto fromFile;
          DISPATCH
        }
        if (!NumbersBound()) goto fromFile;
        if (code->Tell() != next) {
          // The callback moved the program (it ran this machine itself).
          if (!(in = jump((int32_t)code->Tell()))) goto fromFile;
          DISPATCH
        }
        in = program.Insns() + self + 1;
        DISPATCH
      }

      L_INTERRUPT: COLD_LABEL;
        SLOW_IF((Limited && steps >= limit));
        currentOp = QSOP_INTERRUPT;
        interrupted = true;
        code->Seek(in->next, 0);
        return QSVM_INTERRUPTED;

      L_CALL: {
        // The return address and the argument stay; the jump's values are gone.
        // (Room also for the entry's test: a form that falls back runs
        // as its instructions one by one.)
        uint8_t *v;
        SINGLE_IF((Limited && limit - steps < 7) || vs.used + 20 > kMax ||
                  !(v = cached(in->var, in->b, kInt)));
        int32_t arg = intOp(in->arith, (int32_t)load32(v), in->k);
        if (in->target < 0) {
          auto self = in - program.Insns();
          if (resolve(in) < 0) goto fromFile;
          in = program.Insns() + self;
        }
        int target = in->target;
        if (in->targetOp == QSF_ENTRY_TEST) {
          int to = leafCall(in, arg, target);
          if (to >= 0) {
            in = program.Insns() + to;
            DISPATCH
          }
        }
        push(kInt, (uint32_t)in->a);
        intScratch = 0;
        currentType = kInt;
        steps += 7;
        currentOp = QSOP_GOTO;
        {
          // A function's entry takes the argument straight away when its
          // own checks pass with the argument on the stack (an entry found
          // there means the target is known).
          bool test = in->targetOp == QSF_ENTRY_TEST;
          if ((test || in->targetOp == QSF_ENTRY) && !(Limited && limit - steps < (test ? 9 : 4)) &&
              vars.used + 4 <= kMax) {
            in = program.Insns() + target;
            entryArg = {kInt, (uint32_t)arg};
            goto enter;
          }
        }
        push(kInt, (uint32_t)arg);
        in = program.Insns() + target;
        DISPATCH
      }

      L_ENTRY: {
        // After the new scope mark no local is visible, so the assignment
        // finds the new variable.
        QScriptStackEntry *top;
        bool test = in->op == QSF_ENTRY_TEST;
        SINGLE_IF((Limited && limit - steps < (test ? 9 : 4)) || vars.used + 4 > kMax ||
                  !(top = number(0)) || (test && vs.used + 12 > kMax));
        entryArg = value(top);
        dropTop();
        goto enter;
      }

      enter: {
        // entryArg: the value the entry takes, already off the stack.
        bool test = in->op == QSF_ENTRY_TEST;
        auto &locals = vars.sections[QSCRIPT_SECTION_LOCAL];
        vars.Lock(); // the layout's one change: nothing is looked up before the local is there
        uint32_t bits = Converted(entryArg, in->type);
        int at = vars.used;
        locals.push_back(QScriptVariableEntry::Number(in->a, in->type, at));
        vars.used = at + 4;
        memcpy(vars.buffer + at, &bits, 4); // the bytes last, as push() does
        scratch(in->type, bits);
        currentType = in->type;
        if (test) {
          testLeft = (int32_t)bits; // the new variable, found first after the mark
          testCount = 9;
          goto intTest;
        }
        STORED(4)
      }

      L_KILL_JUMP: {
        // With the variable's value pushed first when it is the result.
        int section = -1;
        QScriptVariableEntry *v;
        bool result = in->op == QSF_PUSHVAR_KILL_JUMP;
        // (The room of the form with the result for both: a form that
        // falls back runs as its instructions one by one.)
        SINGLE_IF((Limited && limit - steps < 4 + result) || vs.used + 12 > kMax ||
                  !(v = find(in->var, in->a, in->type, section)) ||
                  v->offset + 4 != vars.used);
        // The jump goes to the function's unlock and return: both at once
        // when the return's own checks pass (its room on the value stack is
        // what the exit's checks already made sure of).
        if (in->targetOp == QSF_UNLOCK_RETURN && !(Limited && limit - steps < 4 + result + 7)) {
          QScriptStackEntry *val = nullptr, *ret = vs.entries.end() - 2 + result;
          int to;
          if ((result || (val = number(0))) && isInt(ret) &&
              (to = target((int32_t)load32(vs.buffer + ret->offset))) >= 0) {
            Num res = result ? Num{in->type, load32(vars.buffer + v->offset)} : value(val);
            if (result) scratch(in->type, res.bits);
            killTop(section, v);
            vars.Unlock();
            // The value takes the return address's place.
            ret->type = res.type;
            memcpy(vs.buffer + ret->offset, &res.bits, 4);
            if (!result) dropTop();
            intScratch = 0;
            currentType = kInt;
            steps += 4 + result + 7;
            currentOp = QSOP_GOTO;
            in = program.Insns() + to;
            DISPATCH
          }
        }
        if (result) {
          uint32_t bits = load32(vars.buffer + v->offset);
          push(in->type, bits);
          scratch(in->type, bits);
        }
        killTop(section, v);
        intScratch = 0;
        currentType = kInt;
        steps += 4 + result;
        currentOp = QSOP_GOTO;
        goto takeJump;
      }

      L_JUMP: {
        SINGLE_IF((Limited && limit - steps < 3) || vs.used + 8 > kMax);
        steps += 3;
        currentType = kInt;
        intType->GetScratch() = 0;
        currentOp = QSOP_GOTO;
      takeJump:
        int target = in->target;
        if (target < 0 && (target = resolve(in)) < 0) goto fromFile;
        in = program.Insns() + target;
        DISPATCH
      }

      // Ints only: every scratch value and result is the int type's, and
      // only the last one stays.
      L_INT_CONST_VAR_OP: {
        uint8_t *v;
        SINGLE_IF((Limited && limit - steps < 3) || vs.used + 8 > kMax ||
                  !(v = cached(in->var, in->b, kInt)));
        int32_t res = intOp(in->arith, (int32_t)load32(v), in->k);
        intScratch = res;
        currentType = kInt;
        push(kInt, (uint32_t)res);
        steps += 3;
        currentOp = in->lastCode;
        in += 3;
        DISPATCH
      }

      // Ints or floats only: the assigned result is the last scratch value.
      L_INT_CONST_VAR_OP_STORE:
        SINGLE_IF(!constVarOpStore(in, int32_t(0)));
        STORED(5)

      L_FLOAT_CONST_VAR_OP_STORE:
        SINGLE_IF(!constVarOpStore(in, 0.0f));
        STORED(5)

      L_INT_VAR_OP_STORE: {
        uint8_t *v, *w;
        QScriptStackEntry *r;
        SINGLE_IF((Limited && limit - steps < 4) || vs.used + 4 > kMax || !(r = number(0)) ||
                  r->type != kInt || !(v = cached(in->var, in->a, kInt)) ||
                  !(w = cached(in->store, in->storeId, kInt)));
        int32_t res = intOp(in->arith, (int32_t)load32(v), (int32_t)load32(vs.buffer + r->offset));
        intScratch = res;
        currentType = kInt;
        memcpy(w, &res, 4);
        dropTop();
        STORED(4)
      }

      L_INT_EXPR_STORE:
        SINGLE_IF(!exprStore(in, int32_t(0)));
        STORED(7)

      L_FLOAT_EXPR_STORE:
        SINGLE_IF(!exprStore(in, 0.0f));
        STORED(7)

      L_EXPR_STORE: {
        uint8_t *v, *v2, *w;
        SINGLE_IF((Limited && limit - steps < 7) || vs.used + 8 > kMax ||
                  !(v = cached(in->var, in->b, in->vType)) ||
                  !(v2 = cached(in->var2, in->b2, in->v2Type)) ||
                  !(w = cached(in->store, in->storeId, in->storeType)));
        uint32_t vbits = load32(v), v2bits = load32(v2);
        scratch(in->kType, (uint32_t)in->k);
        scratch(in->vType, vbits);
        Num inner = operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
        scratch(in->v2Type, v2bits);
        store(w, in->storeType, operate(in->arith2, {in->v2Type, v2bits}, inner));
        STORED(7)
      }

      L_CONST_EXPR_STORE: {
        uint8_t *v, *w;
        SINGLE_IF((Limited && limit - steps < 7) || vs.used + 12 > kMax ||
                  !(v = cached(in->var, in->b, in->vType)) ||
                  !(w = cached(in->store, in->storeId, in->storeType)));
        uint32_t vbits = load32(v);
        scratch(in->type, (uint32_t)in->a);
        scratch(in->kType, (uint32_t)in->k);
        scratch(in->vType, vbits);
        Num inner = operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
        store(w, in->storeType, operate(in->arith2, inner, {in->type, (uint32_t)in->a}));
        STORED(7)
      }

      L_FLOAT_CONST_EXPR_STORE: {
        uint8_t *v, *w;
        SINGLE_IF((Limited && limit - steps < 7) || vs.used + 12 > kMax ||
                  !(v = cached(in->var, in->b, kFloat)) ||
                  !(w = cached(in->store, in->storeId, kFloat)));
        float inner = QScriptFloatOp(in->arith, AsFloat(load32(v)), AsFloat((uint32_t)in->k));
        keep(w, QScriptFloatOp(in->arith2, inner, AsFloat((uint32_t)in->a)));
        STORED(7)
      }

      L_INT_TEST: {
        uint8_t *v;
        SINGLE_IF((Limited && limit - steps < 5) || vs.used + 12 > kMax ||
                  !(v = cached(in->var, in->b, kInt)));
        testLeft = (int32_t)load32(v);
        testCount = 5;
        goto intTest;
      }

      intTest: {
        int32_t res = compare(in->arith, testLeft, in->k);
        intScratch = res;
        currentType = kInt;
        steps += testCount;
        currentOp = QSOP_GOTO;
        if (res) {
          in += testCount;
        } else {
          int target = in->target;
          if (target < 0 && (target = resolve(in)) < 0) goto fromFile;
          in = program.Insns() + target;
        }
        DISPATCH
      }

      L_CONST_VAR_OP: {
        uint8_t *v;
        SINGLE_IF((Limited && limit - steps < 3) || vs.used + 8 > kMax || !(v = cached(in->var, in->b, in->vType)));
        uint32_t vbits = load32(v);
        scratch(in->kType, (uint32_t)in->k);
        scratch(in->vType, vbits);
        currentType = in->vType;
        Num res = operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
        push(res.type, res.bits);
        steps += 3;
        currentOp = in->lastCode;
        in += 3;
        DISPATCH
      }

      L_CONST_VAR_OP_STORE: {
        uint8_t *v, *w;
        SINGLE_IF((Limited && limit - steps < 5) || vs.used + 8 > kMax ||
                  !(v = cached(in->var, in->b, in->vType)) ||
                  !(w = cached(in->store, in->storeId, in->storeType)));
        uint32_t vbits = load32(v);
        scratch(in->kType, (uint32_t)in->k);
        scratch(in->vType, vbits);
        store(w, in->storeType, operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k}));
        STORED(5)
      }

      L_CONST_VAR_BRANCH: {
        // The comparison's int truth is popped as the condition; the jump
        // is taken when it is false.
        uint8_t *v;
        QScriptStackEntry *a = nullptr;
        bool test = in->op == QSF_TEST;
        int count = test ? 5 : 4;
        SINGLE_IF((Limited && limit - steps < count) || vs.used + 12 > kMax ||
                  !(v = cached(in->var, in->b, in->vType)));
        int32_t address = in->targetAt;
        if (!test) {
          SINGLE_IF(!(a = number(0)) || a->type != kInt);
          address = (int32_t)load32(vs.buffer + a->offset);
          SINGLE_IF(!validJump(address));
        }
        uint32_t vbits = load32(v);
        if (test) scratch(kInt, (uint32_t)address);
        scratch(in->kType, (uint32_t)in->k);
        scratch(in->vType, vbits);
        currentType = in->vType;
        steps += count;
        currentOp = QSOP_GOTO;
        Num res = operate(in->arith, {in->vType, vbits}, {in->kType, (uint32_t)in->k});
        intScratch = (int32_t)res.bits;
        if (!test) dropTop();
        if (res.bits) {
          in += count;
        } else if (test && in->target >= 0) {
          in = program.Insns() + in->target;
        } else {
          auto self = in - program.Insns();
          if (!(in = jump(address))) goto fromFile;
          if (test) program.Insns()[self].target = (int32_t)(in - program.Insns());
        }
        DISPATCH
      }

      L_VAR_OP: {
        uint8_t *v, *w = nullptr;
        QScriptStackEntry *r;
        bool toStore = in->op == QSF_VAR_OP_STORE;
        int count = toStore ? 4 : 2;
        SINGLE_IF((Limited && limit - steps < count) || vs.used + 4 > kMax || !(r = number(0)) ||
                  !(v = cached(in->var, in->a, in->type)));
        if (toStore) SINGLE_IF(!(w = cached(in->store, in->storeId, in->storeType)));
        uint32_t vbits = load32(v);
        scratch(in->type, vbits);
        currentType = in->type;
        Num res = operate(in->arith, {in->type, vbits}, value(r));
        steps += count;
        currentOp = in->lastCode;
        if (toStore) {
          store(w, in->storeType, res);
          dropTop();
        } else {
          r->type = res.type;
          memcpy(vs.buffer + r->offset, &res.bits, 4);
        }
        in += count;
        DISPATCH
      }

      L_RETURN: {
        QScriptStackEntry *val, *ret;
        bool unlock = in->op == QSF_UNLOCK_RETURN;
        int count = unlock ? 7 : 6;
        int to;
        SINGLE_IF((Limited && limit - steps < count) || vs.used + 8 > kMax ||
                  !(val = number(0)) || !isInt(ret = val - 1) ||
                  (to = target((int32_t)load32(vs.buffer + ret->offset))) < 0);
        if (unlock) {
          vars.Unlock();
        }
        // The copied address takes the old one's place under the value.
        uint32_t bits = load32(vs.buffer + val->offset);
        ret->type = val->type;
        memcpy(vs.buffer + ret->offset, &bits, 4);
        dropTop();
        intType->GetScratch() = 0;
        currentType = kInt;
        steps += count;
        currentOp = QSOP_GOTO;
        in = program.Insns() + to;
        DISPATCH
      }

      L_STRING_ADD_STORE:
        SINGLE_IF((Limited && limit - steps < 5) ||
                  vs.used + (in->single == QSF_PUSHVAR ? 4 : TextSlot::kSize) + TextSlot::kSize > kMax ||
                  !JoinText(in));
        STORED(5)

      L_STRING_LENGTH: {
        int32_t n;
        SINGLE_IF((Limited && limit - steps < 2) || vs.used + TextSlot::kSize > kMax ||
                  (n = TextLength(in)) < 0);
        push(kInt, (uint32_t)n);
        steps += 2;
        currentOp = QSOP_EXTFUNC;
        in += 2;
        DISPATCH
      }

      L_STRING_CONST_STORE:
        SINGLE_IF((Limited && limit - steps < 3) || vs.used + TextSlot::kSize > kMax ||
                  !StoreText(in));
        STORED(3)

      L_GENERIC: COLD_LABEL; {
        // The instruction's type operation, as the step from the code file
        // calls it; whatever that step reports itself is left to it.
        QScriptStackTypeBase *t = nullptr;
        bool ok = false;
        int opcode = in->code;
        if ((Limited && steps >= limit)) goto slow;
        switch (opcode) {
          case QSOP_ASSIGN:
          case QSOP_ADDVAR:
          case QSOP_KILLVAR:
          case QSOP_PUSHVAR:
          case QSOP_CONVERT:
            if (!(t = typeManager->GetType(in->type))) goto slow;
            if (opcode == QSOP_ADDVAR &&
                (in->b < QSCRIPT_SECTION_LOCAL || in->b > QSCRIPT_SECTION_SHARED ||
                 (in->b == QSCRIPT_SECTION_SHARED && !t->IsSharingAllowed())))
              goto slow;
            if (opcode == QSOP_CONVERT && vs.entries.empty()) goto slow;
            currentType = in->type;
            id = in->a;
            if (opcode == QSOP_ASSIGN)
              ok = t->Assign(&id);
            else if (opcode == QSOP_ADDVAR)
              ok = t->AddVariable(id, section = in->b);
            else if (opcode == QSOP_KILLVAR)
              ok = t->RemoveVariable(id);
            else if (opcode == QSOP_PUSHVAR)
              ok = t->PushVariable(id);
            else
              ok = t->Convert(vs.GetTopType());
            break;
          case QSOP_POP:
            if (vs.entries.empty() || !(t = typeManager->GetType(vs.GetTopType()))) goto slow;
            currentType = vs.GetTopType();
            ok = t->Pop();
            break;
          default:
            if (opcode < QSOP_ADD || opcode > QSOP_GREATER_EQUAL || vs.entries.empty() ||
                !(t = typeManager->GetType(vs.GetTopType())))
              goto slow;
            ok = Operator(t, opcode);
            break;
        }
        steps++;
        currentOp = opcode;
        if (!ok) {
          code->Seek(in->next, 0);
          if (interrupted) return QSVM_INTERRUPTED;
          Fault("instruction '%s' at %d failed", QScriptOpName(opcode), in->at);
          return QSVM_STOPPED;
        }
        in++;
        DISPATCH
      }

      L_SLOW: COLD_LABEL;
      slow: COLD_LABEL; {
        code->Seek(in->at, 0);
        int32_t next = in->next;
        // An external function may run this machine inside, which may
        // move the instructions or load another program.
        auto self = in - program.Insns();
        int r = SlowStep(steps, limit);
        if (r == STEP_END) return QSVM_END;
        if (r == STEP_STOP) return interrupted ? QSVM_INTERRUPTED : QSVM_STOPPED;
        bool loaded = load != loads;
        if (loaded) {
          if (!code) return QSVM_STOPPED;
          load = loads;
        }
        if (!NumbersBound()) goto fromFile;
        int32_t at = (int32_t)code->Tell();
        if (next >= 0 && at == next && !loaded)
          in = program.Insns() + self + 1;
        else if (!(in = jump(at)))
          goto fromFile;
        DISPATCH
      }

      L_OP_KILL_JUMP: {
        // Ints only, + or -. The exit's jump goes to the function's unlock and
        // return: all at once when the checks of every instruction pass,
        // the operator's result taking the return address's place.
        QScriptStackEntry *l, *r, *ret;
        QScriptVariableEntry *v;
        int section = -1, to;
        SINGLE_IF((Limited && limit - steps < 1 + 4 + 7) || vs.used + 12 > kMax ||
                  !(l = number(0)) || !(r = number(1)) || l->type != kInt || r->type != kInt);
        if (in->target < 0) {
          auto self = in - program.Insns();
          if (resolve(in) < 0) goto fromFile;
          in = program.Insns() + self;
        }
        SINGLE_IF(in->targetOp != QSF_UNLOCK_RETURN || !isInt(ret = r - 1) ||
                  !(v = find(in->var, in->b, in->vType, section)) ||
                  v->offset + 4 != vars.used ||
                  (to = target((int32_t)load32(vs.buffer + ret->offset))) < 0);
        int32_t lv = (int32_t)load32(vs.buffer + l->offset), rv = (int32_t)load32(vs.buffer + r->offset);
        int32_t res = in->arith == QSOP_ADD ? QScriptAdd(lv, rv) : QScriptSubtract(lv, rv);
        killTop(section, v);
        vars.Unlock();
        memcpy(vs.buffer + ret->offset, &res, 4);
        dropTop();
        dropTop();
        intScratch = 0;
        currentType = kInt;
        steps += 1 + 4 + 7;
        currentOp = QSOP_GOTO;
        in = program.Insns() + to;
        DISPATCH
      }
  }
#undef DISPATCH
#undef SINGLE_IF
#undef SLOW_IF
#undef NEXT_SINGLE
#undef STORED
fromFile: COLD_LABEL;
  // The code file as it stands, one step at a time.
  for (;;) {
    int r = SlowStep(steps, limit);
    if (r == STEP_END) return QSVM_END;
    if (r == STEP_STOP) return interrupted ? QSVM_INTERRUPTED : QSVM_STOPPED;
    if (load != loads && !code) return QSVM_STOPPED;
  }
}

template int QScriptVirtualMachine::Execute<false>();
template int QScriptVirtualMachine::Execute<true>();
