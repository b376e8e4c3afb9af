// A trace's run (script_trace.h): its checks, its operations on registers,
// then the operations of the exit it leaves by. Out of the run loop, with
// a dispatch table of its own.
#include "vendax/script/script_arith.h"
#include "vendax/script/script_builtin_funcs.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_number.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_float.h"
#include "vendax/script/script_type_int.h"
#include "vendax/script/script_type_string.h"
#include "vendax/script/script_variable_stack.h"
#include "vendax/script/script_vm.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// An operator of the opcode O on ints, and on floats (a comparison's
// truth as an int), as the types compute them.
template <int O> inline uint32_t IntOperator(uint32_t l, uint32_t r) {
  return (uint32_t)QScriptIntOp(O, (int32_t)l, (int32_t)r);
}
template <int O> inline uint32_t FloatOperator(uint32_t l, uint32_t r) {
  float v = QScriptFloatOp(O, QScriptFloatOf(l), QScriptFloatOf(r));
  return O <= QSOP_MODULO ? QScriptBitsOf(v) : (uint32_t)(int32_t)v;
}

} // namespace

template <bool Limited>
int QScriptVirtualMachine::RunTrace(int index, int64_t &steps, int64_t limit) {
  constexpr int MAX_BYTES = QScriptStackBase::MAX_BYTES;
  QScriptStack &vs = *valueStack_;
  QScriptVariableStack &vars = *varStack_;
  int32_t &intScratch = intType_->GetScratch();
  float &floatScratch = floatType_->GetScratch();
  // The registers of the trace at hand: the outermost one's here, a call's
  // on registers of its own in its frame.
  uint32_t outerR[256];
  uint8_t *outerV[QSCRIPT_TRACE_REFS];
  int8_t outerSection[QSCRIPT_TRACE_REFS];
  uint32_t *__restrict R = outerR;
  uint8_t **V = outerV;
  int8_t *section = outerSection;
  // Calls under way on registers: how deep, the room left on the stacks
  // (in values and in bytes) after what their callers would have added,
  // and what the outermost found in the machine.
  int depth = 0, valuesLeft = 0, varsLeft = 0;
  TraceFrame *frame = nullptr; // the frame of the innermost call under way
  int32_t savedInt = 0, savedType = 0, savedOp = 0;
  float savedFloat = 0;
  // Every return of the outermost call's trace leaves the int scratch
  // value, the current type and opcode: what the calls and returns under it
  // leave of those is never seen, only the float scratch value.
  bool quiet = false;
  auto unseen = [&](const QScriptTraceOp *leave) { return quiet && !(leave->right & (128 | 32)); };
  // The text the text type's scratch value is to be when the calls on
  // registers end (nobody sees it before): copied once, then.
  const qstring *pendingText = nullptr;
  // The text whose length was taken last, and that length: no operation of
  // a trace changes, adds or removes a text, so it holds for the whole run
  // (a recursive function's length() of a global is counted once, not at
  // every call).
  const uint8_t *lengthOf = nullptr;
  uint32_t textLength = 0;
  const QScriptTrace *t;
  QScriptTraceRef *refs;
  const QScriptTraceOp *first, *op;
  int next = -1; // the instruction the last trace left to; -1 before any
  static const void *const CODES[] = {
#define QSCRIPT_TRACE_LABEL(name) &&int_##name,
      QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_LABEL)
#undef QSCRIPT_TRACE_LABEL
#define QSCRIPT_TRACE_LABEL(name) &&intK_##name,
          QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_LABEL)
#undef QSCRIPT_TRACE_LABEL
#define QSCRIPT_TRACE_LABEL(name) &&float_##name,
              QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_LABEL)
#undef QSCRIPT_TRACE_LABEL
#define QSCRIPT_TRACE_LABEL(name) &&floatK_##name,
                  QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_LABEL)
#undef QSCRIPT_TRACE_LABEL
#define QSCRIPT_TRACE_LABEL(name) &&unless_##name,
                      QSCRIPT_TRACE_COMPARISONS(QSCRIPT_TRACE_LABEL)
#undef QSCRIPT_TRACE_LABEL
#define QSCRIPT_TRACE_LABEL(name) &&unlessK_##name,
                          QSCRIPT_TRACE_COMPARISONS(QSCRIPT_TRACE_LABEL)
#undef QSCRIPT_TRACE_LABEL
#define QSCRIPT_TRACE_LABEL(name) &&op_##name,
                              QSCRIPT_TRACE_SINGLES(QSCRIPT_TRACE_LABEL)
#undef QSCRIPT_TRACE_LABEL
  };
  static_assert(std::size(CODES) == QST_CODES);
#define NEXT_OP goto *CODES[(++op)->code]
#define TO_EXIT(at)                                                                                \
  {                                                                                                \
    op = first + (at);                                                                             \
    goto *CODES[op->code];                                                                         \
  }
#define OPERATOR_CASES(name)                                                                       \
  int_##name : R[op->to] = IntOperator<QSOP_##name>(R[op->left], R[op->right]);                    \
  NEXT_OP;                                                                                         \
  intK_##name : R[op->to] = IntOperator<QSOP_##name>(R[op->left], (uint32_t)op->k);                \
  NEXT_OP;                                                                                         \
  float_##name : R[op->to] = FloatOperator<QSOP_##name>(R[op->left], R[op->right]);                \
  NEXT_OP;                                                                                         \
  floatK_##name : R[op->to] = FloatOperator<QSOP_##name>(R[op->left], (uint32_t)op->k);            \
  NEXT_OP;
  // What a LEAVE leaves besides the stacks and where to go on.
  auto leaveState = [&](const QScriptTraceOp *leave) {
    const QScriptTraceOp *d = leave + 1;
    const int f = leave->right;
    // (A jump's condition, an int 0, mostly leaves the int one alone.)
    if (f & (128 | 16 | 32)) [[unlikely]] {
      if (f & 128) floatScratch = QScriptFloatOf((uint32_t)leave[-1].k);
      if (f & 16) intScratch = (int32_t)R[d->to];
      if (f & 32) floatScratch = QScriptFloatOf(R[d->left]);
    }
    if (f & 8) intScratch = d->k;
    if (f & 6) currentType_ = f & 2 ? QSCRIPT_TYPE_INT : QSCRIPT_TYPE_FLOAT;
    // (A call's and a return's: a jump's, never none.)
    currentOp_ = leave->to & 31;
  };
  // The caller's trace a call on registers goes back to, and its
  // registers: the frame's below (the outermost trace's at depth 0).
  auto backTo = [&](const TraceFrame &f) {
    t = f.trace;
    first = f.first;
    refs = f.refs;
    R = depth ? frame->calleeR : outerR;
    V = depth ? frame->calleeV : outerV;
    section = depth ? frame->calleeSection : outerSection;
  };
  // A text variable's text as the text type's scratch value, as TEXT_SCRATCH
  // leaves it (the variable stays as it is while the calls run).
  auto textState = [&](int ref, bool current) {
    pendingText = QScriptSlot<qstring>::Box(V[ref]);
    if (current) currentType_ = QSCRIPT_TYPE_STRING;
  };
#define UNLESS_CASES(name)                                                                         \
  unless_##name : if (!IntOperator<QSOP_##name>(R[op->left], R[op->right])) TO_EXIT(op->k);        \
  NEXT_OP;                                                                                         \
  unlessK_##name : if (!IntOperator<QSOP_##name>(R[op->left], (uint32_t)op->k))                    \
                       TO_EXIT(op->to | op->right << 8);                                           \
  NEXT_OP;
start:
  t = &program_.Trace(index);
  if ((Limited && limit - steps < t->count) || vs.used + 4 * t->growth > MAX_BYTES ||
      vars.used + 4 * t->varGrowth > MAX_BYTES)
    goto fail;
  refs = program_.TraceRefs() + t->firstRef;
  first = op = program_.TraceOps() + t->firstOp;
  goto *CODES[op->code];

  // --- Checks: nothing has changed yet when one fails.
op_INPUTS : {
  // (The guards under the stack are no numbers: only a look deeper than
  // them needs the count.)
  const int n = op->left;
  if (n > QScriptStackEntries::GUARDS && (int)vs.entries_.size() < n) goto fail;
  const QScriptStackEntry *top = vs.entries_.end() - 1;
  for (int d = 0; d < n; d++) {
    const QScriptStackEntry *e = top - d;
    if (!e->number || e->type != (op->k >> d & 1 ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT))
      goto fail;
    R[d] = vs.NumberBits(e);
    if (op->to >> d & 1 && !program_.IsAddress((int32_t)R[d])) goto fail;
  }
  NEXT_OP;
}
op_ADDRESS:
  if (!program_.IsAddress((int32_t)R[op->left])) goto fail;
  NEXT_OP;
op_FIND : {
  QScriptTraceRef &ref = refs[op->k];
  if (!(V[op->k] = vars.NumberValue(ref.cache, ref.id, ref.type))) goto fail;
  if (op->left & 2) memcpy(&R[op->to], V[op->k], 4);
  NEXT_OP;
}
op_FIND_LAST : {
  QScriptTraceRef &ref = refs[op->k];
  uint8_t *v;
  int s = QSCRIPT_SECTION_GLOBAL;
  if (op->left & 1) {
    v = vars.GlobalNumber(ref.cache, ref.id, ref.type);
  } else {
    QScriptVariableEntry *e = vars.FindNumber(ref.cache, ref.id, ref.type, s);
    v = e ? vars.buffer_ + e->offset : nullptr;
  }
  if (!v || v - vars.buffer_ + 4 != vars.used + ref.delta) goto fail;
  V[op->k] = v;
  section[op->k] = (int8_t)s;
  if (op->left & 2) memcpy(&R[op->to], v, 4);
  NEXT_OP;
}
op_FIND_GLOBAL : {
  QScriptTraceRef &ref = refs[op->k];
  if (!(V[op->k] = vars.GlobalNumber(ref.cache, ref.id, ref.type))) goto fail;
  if (op->left & 2) memcpy(&R[op->to], V[op->k], 4);
  NEXT_OP;
}
op_NO_LOCAL:
  for (const QScriptVariableEntry *e = vars.scope_; e < vars.sections_[QSCRIPT_SECTION_LOCAL].end();
       e++)
    if (e->id == op->k) goto fail;
  NEXT_OP;
op_NO_GLOBAL:
  if (vars.MayBeGlobal(op->k))
    for (const QScriptVariableEntry &e : vars.sections_[QSCRIPT_SECTION_GLOBAL])
      if (e.id == op->k) goto fail;
  NEXT_OP;

op_FIND_TEXT : {
  QScriptTraceRef &ref = refs[op->k];
  // (A global kept from before without the call: a function called on
  // registers finds its text at every call.)
  if (op->left) {
    if (!(V[op->k] = vars.KeptGlobal(ref.cache)) && !(V[op->k] = GlobalText(ref.cache, ref.id)))
      goto fail;
  } else if (!(V[op->k] = VariableAt(ref.cache, ref.id, QSCRIPT_TYPE_STRING))) {
    goto fail;
  }
  NEXT_OP;
}
op_LENGTH_CALL:
  if (callbacks_->GetCallback(op->k) != QScriptLength) goto fail;
  NEXT_OP;

  // --- Operations.
  QSCRIPT_TRACE_OPERATORS(OPERATOR_CASES)
  QSCRIPT_TRACE_COMPARISONS(UNLESS_CASES)
op_MOVE_K:
  R[op->to] = (uint32_t)op->k;
  NEXT_OP;
op_MOVE:
  R[op->to] = R[op->left];
  NEXT_OP;
op_LOAD:
  memcpy(&R[op->to], V[op->k], 4);
  NEXT_OP;
op_STORE:
  memcpy(V[op->k], &R[op->left], 4);
  NEXT_OP;
op_STORE_K:
  memcpy(V[op->to], &op->k, 4);
  NEXT_OP;
op_INT_TO_FLOAT:
  R[op->to] = QScriptBitsOf((float)(int32_t)R[op->left]);
  NEXT_OP;
op_FLOAT_TO_INT:
  R[op->to] = (uint32_t)QScriptFloatToInt(QScriptFloatOf(R[op->left]));
  NEXT_OP;
op_FLOAT_TRUTH:
  R[op->to] = QScriptFloatOf(R[op->left]) != 0.0f;
  NEXT_OP;
op_OR:
  R[op->to] = R[op->left] != 0 || R[op->right] != 0;
  NEXT_OP;
op_AND:
  R[op->to] = R[op->left] != 0 && R[op->right] != 0;
  NEXT_OP;
op_INT_FLOAT:
  R[op->to] =
      (uint32_t)QScriptIntFloatOp(op->k, (int32_t)R[op->left], QScriptFloatOf(R[op->right]));
  NEXT_OP;
op_DIVIDE_BY:
  R[op->to] =
      (uint32_t)QScriptDivideBy((int32_t)R[op->left], op->k, (uint32_t)op[1].k, op[1].right);
  op++;
  NEXT_OP;
op_MODULO_BY:
  R[op->to] =
      (uint32_t)QScriptModuloBy((int32_t)R[op->left], op->k, (uint32_t)op[1].k, op[1].right);
  op++;
  NEXT_OP;
op_DIVISOR:
  __builtin_unreachable();
  {
    // An array's element: the registers the trace holds some variables in,
    // else a look-up now; not found (or held, to be assigned): the exit.
    const QScriptTraceOp *x;
    int32_t id;
    uint8_t *v;
  op_LOAD_AT:
    x = op + 1;
    id = (int32_t)(R[op->left] + (uint32_t)op->k);
    for (int i = 1; i <= x->left; i++)
      if (x[i].k == id) {
        if (x[i].to == 255) TO_EXIT(x->to | x->right << 8);
        R[op->to] = R[x[i].to];
        op = x + x->left;
        NEXT_OP;
      }
    if (!(v = vars.NumberOf(program_.ArrayCache(x->k), id,
                            op->right & 1 ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, op->right & 2)))
      TO_EXIT(x->to | x->right << 8);
    memcpy(&R[op->to], v, 4);
    op = x + x->left;
    NEXT_OP;
  op_STORE_AT:
    x = op + 1;
    id = (int32_t)(R[op->to] + (uint32_t)op->k);
    for (int i = 1; i <= x->left; i++)
      if (x[i].k == id) TO_EXIT(x->to | x->right << 8);
    if (!(v = vars.NumberOf(program_.ArrayCache(x->k), id,
                            op->right & 1 ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, op->right & 2)))
      TO_EXIT(x->to | x->right << 8);
    memcpy(v, &R[op->left], 4);
    op = x + x->left;
    NEXT_OP;
  op_AT_EXIT:
  op_AT_HELD:
    __builtin_unreachable();
  }
op_TEXT_LENGTH:
  if (V[op->k] != lengthOf) {
    lengthOf = V[op->k];
    textLength = (uint32_t)QScriptSlot<qstring>::Box(lengthOf)->GetLength();
  }
  R[op->to] = textLength;
  NEXT_OP;
op_EXIT_IF_ZERO:
  if (!R[op->left]) TO_EXIT(op->k);
  NEXT_OP;
op_EXIT_UNLESS_ZERO:
  if (R[op->left]) TO_EXIT(op->k);
  NEXT_OP;
op_BRANCH:
  TO_EXIT(op->k);
op_LOOP:
  // The end of a pass: another one only when a whole one fits the steps left.
  // (Ways of different lengths: each pass from the head, as a trace.)
  if (Limited && (t->loopSteps < 0 || limit - steps - t->loopSteps < t->count)) TO_EXIT(op->k);
  if (op->left & 12) intScratch = op->left & 8 ? (int32_t)R[op->to] : 0;
  if (op->right != 255) floatScratch = QScriptFloatOf(R[op->right]);
  if (op->left & 3) currentType_ = op->left & 1 ? QSCRIPT_TYPE_INT : QSCRIPT_TYPE_FLOAT;
  if (!(op->left & 16)) NEXT_OP;
op_AGAIN:
  if constexpr (Limited) steps += t->loopSteps;
  op = first + t->loopStart;
  goto *CODES[op->code];

  // --- What an exit leaves: the variables' layout as the instructions left
  // it, then the stack, then the rest.
op_KILL : {
  // The last of its section: its value is the last in the buffer.
  int s = section[op->k];
  vars.RemoveLastNumber(s, &vars.sections_[s].back());
  NEXT_OP;
}
op_UNLOCK:
  vars.Unlock();
  NEXT_OP;
op_LOCK:
  vars.Lock();
  NEXT_OP;
  {
    int ref;
    uint32_t value;
  op_ADDVAR:
    ref = op->k;
    value = R[op->left];
    goto addvar;
  op_ADDVAR_K:
    ref = op->to;
    value = (uint32_t)op->k;
  addvar:
    const QScriptTraceRef &r = refs[ref];
    int at = vars.used;
    vars.sections_[r.section].push_back(QScriptVariableEntry::Number(r.id, r.type, at));
    vars.used = at + 4;
    // As the instruction alone: a local that hides nothing keeps the caches.
    if (r.section != QSCRIPT_SECTION_LOCAL || !vars.HidesNothing(r.id))
      vars.Changed(r.section, r.id, true);
    memcpy(vars.buffer_ + at, &value, 4);
    NEXT_OP;
  }
op_DROP:
  for (int i = 0; i < op->k; i++) vs.DropNumber();
  NEXT_OP;
op_PUSH:
  vs.PushNumber(op->to ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, R[op->left]);
  NEXT_OP;
op_PUSH_K:
  vs.PushNumber(op->to ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, (uint32_t)op->k);
  NEXT_OP;
op_TEXT_SCRATCH:
  stringType_->GetScratch() = *QScriptSlot<qstring>::Box(V[op->k]);
  if (op->left) currentType_ = QSCRIPT_TYPE_STRING;
  NEXT_OP;
op_FLOAT_SCRATCH_K:
  floatScratch = QScriptFloatOf((uint32_t)op->k);
  NEXT_OP;
op_LEAVE : {
  const QScriptTraceOp *d = op + 1;
  const int f = op->right;
  // (As leaveState, whose FLOAT_SCRATCH_K ran before it.)
  if (f & 8) intScratch = d->k;
  if (f & 16) intScratch = (int32_t)R[d->to];
  if (f & 32) floatScratch = QScriptFloatOf(R[d->left]);
  if (f & 6) currentType_ = f & 2 ? QSCRIPT_TYPE_INT : QSCRIPT_TYPE_FLOAT;
  currentOp_ = QScriptLeaveOpcode(*op);
  if constexpr (Limited) steps += QScriptLeaveSteps(*op);
  if (f & 64) {
    // A return: the address was checked when the trace started.
    int32_t address = (int32_t)R[d->right];
    next = program_.KnownAt(address);
    if (next < 0) next = program_.IndexAt(address);
  } else {
    next = op->k;
  }
  if (f & 1) return -2 - next; // the instruction by itself
  goto chain;
}
op_LEAVE_DATA:
  __builtin_unreachable();

  // --- Calls on registers of their own: a pure function's trace run with
  // the caller's values in its registers, nothing added to the stacks. Any
  // way out but its return makes the outermost call again by the machine,
  // with everything as it was at that call.
op_CALL : {
  const QScriptTraceOp *c = op;
  if constexpr (Limited) TO_EXIT(c[1].k);
  const int m = c->left;
  // The callee's trace, checked to take what the call hands over the first
  // time (CALL_DATA's fourth, -1 before): an entry's trace never changes.
  int callee = c[4].k;
  if (callee < 0 && (callee = CallTarget(c)) >= 0)
    program_.MutableTraceOps()[c - program_.TraceOps() + 4].k = callee;
  const QScriptTrace *target = callee >= 0 ? &program_.Trace(callee) : nullptr;
  // (The stacks stay as they are while calls run on registers: their room
  // is found once.)
  if (!depth) {
    valuesLeft = (MAX_BYTES - vs.used) / 4;
    varsLeft = MAX_BYTES - vars.used;
  }
  if (!target || depth + 1 >= TRACE_FRAMES || (!depth && !t->calls) ||
      c[3].k + target->growth > valuesLeft || 4 * (c[3].left + target->varGrowth) > varsLeft) {
    if (!depth) TO_EXIT(c[1].k); // the machine makes it
    goto rollback;
  }
  if (!depth) {
    if (traceFrames_.empty()) traceFrames_.resize(TRACE_FRAMES);
    frame = traceFrames_.data();
    savedInt = intScratch;
    savedFloat = floatScratch;
    savedType = currentType_;
    savedOp = currentOp_;
    quiet = c[4].to;
  }
  TraceFrame &f = *++frame;
  f.trace = t;
  f.first = first;
  f.call = c;
  f.refs = refs;
  // (The parameters, the return address last.)
  switch (m) {
    case 6:
      f.calleeR[5] = R[c[2].right];
      [[fallthrough]];
    case 5:
      f.calleeR[4] = R[c[2].left];
      [[fallthrough]];
    case 4:
      f.calleeR[3] = R[c[2].to];
      [[fallthrough]];
    case 3:
      f.calleeR[2] = R[c[1].right];
      [[fallthrough]];
    case 2:
      f.calleeR[1] = R[c[1].left];
      [[fallthrough]];
    default:
      f.calleeR[0] = R[c[1].to];
  }
  f.address = f.calleeR[m - 1];
  if (c[3].right) textState((c[3].right & 127) - 1, c[3].right >> 7);
  // (What the jump to the callee leaves.)
  if (!unseen(first + c[2].k)) leaveState(first + c[2].k);
  valuesLeft -= c[3].k;
  varsLeft -= 4 * c[3].left;
  depth++;
  t = target;
  refs = program_.TraceRefs() + t->firstRef;
  first = program_.TraceOps() + t->firstOp;
  // (Its values are the caller's registers: past the check of their types.)
  op = first + c[4].left;
  R = f.calleeR;
  V = f.calleeV;
  section = f.calleeSection;
  goto *CODES[op->code];
}
op_RETURN : {
  if (!depth) TO_EXIT(op->k);
  TraceFrame &f = *frame--;
  const QScriptTraceOp *c = f.call;
  // (What it takes and leaves is the call's: CallTarget matched its trace's
  // returns to the call.)
  if (R[op[1].to] != f.address) goto rollback;
  const uint32_t value = op->to != 255 ? R[op->to] : 0;
  if (op[1].left) textState(op[1].left - 1, op[1].right);
  if (depth == 1 || !unseen(first + op[1].k)) leaveState(first + op[1].k);
  if (!--depth && pendingText) {
    stringType_->GetScratch() = *pendingText;
    pendingText = nullptr;
  }
  valuesLeft += c[3].k;
  varsLeft += 4 * c[3].left;
  backTo(f);
  if (c->right & 1) R[c->to] = value;
  op = c + 4;
  NEXT_OP;
}
op_EXITING:
  if (depth) goto rollback;
  NEXT_OP;
op_CALL_DATA:
op_RETURN_DATA:
  __builtin_unreachable();

rollback : {
  // Back to the outermost call, as it was; its calls are the machine's
  // to make from now on.
  TraceFrame &f = traceFrames_[1];
  depth = 0;
  backTo(f);
  intScratch = savedInt;
  floatScratch = savedFloat;
  currentType_ = savedType;
  currentOp_ = savedOp;
  pendingText = nullptr;
  program_.StopCalls(index);
  TO_EXIT(f.call[1].k);
}

chain:
  // A trace that leaves to another one's head runs that one at once.
  if (program_.Insns()[next].op != QSF_TRACE) return next;
  index = program_.Insns()[next].trace;
  goto start;
fail:
  if (depth) goto rollback;
  return next < 0 ? -1 : -2 - next;
#undef UNLESS_CASES
#undef OPERATOR_CASES
#undef TO_EXIT
#undef NEXT_OP
}

// The trace of the function a CALL names when it takes what the call hands
// over, its values' types and their number, and leaves what the caller
// takes (the addresses among them the return address alone, which the
// caller pushed); -1 otherwise. CALL_DATA's fourth keeps whether the trace
// checks the values' types first, and whether each of its returns leaves
// the int scratch value and the current type.
int QScriptVirtualMachine::CallTarget(const QScriptTraceOp *c) {
  const QScriptInsn &entry = program_.Insns()[c->k];
  if (entry.op != QSF_TRACE) return -1;
  const QScriptTrace &t = program_.Trace(entry.trace);
  const QScriptTraceOp *inputs = program_.TraceOps() + t.firstOp;
  const int m = c->left;
  if (t.params != m || t.results != (c->right & 1) || (t.resultFloat != 0) != ((c->right & 2) != 0))
    return -1;
  const bool typed = inputs->code == QST_INPUTS;
  if (typed && (inputs->left > m || ((uint32_t)inputs->k ^ c[3].to) & ((1u << inputs->left) - 1) ||
                (inputs->to & ~(1u << (m - 1)))))
    return -1;
  bool leaves = true;
  for (const QScriptTraceOp *op = inputs; op < inputs + t.ops; op++)
    if (op->code == QST_RETURN) {
      const int f = inputs[op[1].k].right;
      leaves = leaves && (f & 6) && (f & (8 | 16));
    }
  QScriptTraceOp &data = program_.MutableTraceOps()[c - program_.TraceOps() + 4];
  data.left = typed;
  data.to = leaves;
  return entry.trace;
}

template int QScriptVirtualMachine::RunTrace<false>(int, int64_t &, int64_t);
template int QScriptVirtualMachine::RunTrace<true>(int, int64_t &, int64_t);
