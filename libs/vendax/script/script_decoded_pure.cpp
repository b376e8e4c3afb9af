// Functions and loops that only compute with int values, turned into
// register steps: a function runs inside its call's step, a loop pass
// after pass inside its step's.
#include "vendax/script/script_decoded_code.h"

#include "vendax/script/script_code.h"
#include "vendax/script/script_variable_stack.h"

#include <vector>

namespace {

using S = QScriptPureStep;

bool IsArith(int32_t op) { return op >= QSOP_ADD && op <= QSOP_GREATER_EQUAL; }
bool IsComparison(int32_t op) { return op >= QSOP_EQUAL && op <= QSOP_GREATER_EQUAL; }

int Temp(int depth) { return S::TEMP + depth; }

void Add(std::vector<S> &steps, S::Kind kind, int to, int left, int right, int32_t op, int32_t k) {
  steps.push_back({S::CodeOf(kind, op), (uint8_t)to, (uint8_t)left, (uint8_t)right, k});
}

// The steps of one straight-line instruction x that only computes with int
// values: reg(id) a variable's register (-1: none), declare(x) the register
// of the local x adds (-1: none may be added), d the values on the stack.
// 1 when x is done, 0 when x is no such instruction, -1 when it is but its
// steps can't stand for it.
template <class Reg, class Declare>
int IntSteps(const QScriptInsn &x, std::vector<S> &steps, int &d, Reg reg, Declare declare) {
  const int I = QSCRIPT_TYPE_INT;
  int r, s, r2;
  switch (x.op) {
    case QSF_PUSH_INT:
      Add(steps, S::CONST, Temp(d++), 0, 0, 0, x.a);
      break;
    case QSF_PUSHVAR:
      if (x.type != I || (r = reg(x.a)) < 0) return -1;
      Add(steps, S::MOVE, Temp(d++), r, 0, 0, 0);
      break;
    case QSF_INT_CONST_VAR_OP:
      if ((r = reg(x.b)) < 0 || !IsArith(x.arith)) return -1;
      Add(steps, S::OP_CONST, Temp(d++), r, 0, x.arith, x.k);
      break;
    case QSF_INT_VAR_OP:
      if (d < 1 || (r = reg(x.a)) < 0 || !IsArith(x.arith)) return -1;
      Add(steps, S::OP, Temp(d - 1), r, Temp(d - 1), x.arith, 0);
      break;
    case QSF_INT_CONST_VAR_OP_OP:
      if (d < 1 || (r = reg(x.b)) < 0 || !IsArith(x.arith) || !IsArith(x.arith2)) return -1;
      Add(steps, S::OP_CONST, S::SCRATCH, r, 0, x.arith, x.k);
      Add(steps, S::OP, Temp(d - 1), S::SCRATCH, Temp(d - 1), x.arith2, 0);
      break;
    case QSF_OPERATOR: // the top value on the left
      if (d < 2 || !IsArith(x.a)) return -1;
      Add(steps, S::OP, Temp(d - 2), Temp(d - 1), Temp(d - 2), x.a, 0);
      d--;
      break;
    case QSF_INT_OP_OP:
      if (d < 3 || !IsArith(x.a) || !IsArith(x.arith2)) return -1;
      Add(steps, S::OP, S::SCRATCH, Temp(d - 1), Temp(d - 2), x.a, 0);
      Add(steps, S::OP, Temp(d - 3), S::SCRATCH, Temp(d - 3), x.arith2, 0);
      d -= 2;
      break;
    case QSF_ADDVAR: // an int is declared 0
      if ((r = declare(x)) < 0) return -1;
      Add(steps, S::CONST, r, 0, 0, 0, 0);
      break;
    case QSF_ADDVAR_ASSIGN_POP:
      if (d < 1 || (r = declare(x)) < 0) return -1;
      Add(steps, S::MOVE, r, Temp(--d), 0, 0, 0);
      break;
    case QSF_ASSIGN_POP:
      if (d < 1 || x.type != I || (r = reg(x.a)) < 0) return -1;
      Add(steps, S::MOVE, r, Temp(--d), 0, 0, 0);
      break;
    case QSF_INT_VAR_OP_STORE:
      if (d < 1 || (r = reg(x.a)) < 0 || (s = reg(x.storeId)) < 0 || !IsArith(x.arith)) return -1;
      Add(steps, S::OP, s, r, Temp(--d), x.arith, 0);
      break;
    case QSF_INT_CONST_VAR_OP_STORE:
      if ((r = reg(x.b)) < 0 || (s = reg(x.storeId)) < 0 || !IsArith(x.arith)) return -1;
      Add(steps, S::OP_CONST, s, r, 0, x.arith, x.k);
      break;
    case QSF_INT_EXPR_STORE:
      if ((r = reg(x.b)) < 0 || (r2 = reg(x.b2)) < 0 || (s = reg(x.storeId)) < 0 ||
          !IsArith(x.arith) || !IsArith(x.arith2))
        return -1;
      Add(steps, S::OP_CONST, S::SCRATCH, r, 0, x.arith, x.k);
      Add(steps, S::OP, s, r2, S::SCRATCH, x.arith2, 0);
      break;
    default:
      return 0;
  }
  return d > S::DEPTH ? -1 : 1;
}

} // namespace

// An entry of one to three int parameters whose body, up to 32
// instructions, only pushes int constants and its variables, applies
// arithmetic operators and comparisons, declares int locals (up to three,
// of ids of their own) and assigns its variables, leaving one value on the
// stack (never more than four on the way); then removes its variables,
// the last declared first, and jumps out. Its steps go to pure_ (their
// first at k), 1 << 30 | its variables' count to b2, the instructions from
// the body to the exit's jump to kType and the exit's distance to v2Type.
void QScriptDecodedCode::PureSteps(int i, int end) {
  QScriptInsn &e = insns_[i];
  const int I = QSCRIPT_TYPE_INT;
  const int n = e.op == QSF_ENTRY_THREE ? 3 : e.op == QSF_ENTRY_TWO ? 2 : 1;
  const int32_t types[] = {e.type, e.vType, e.storeType};
  std::vector<int32_t> live = {e.a, e.b, e.storeId}; // the variables, oldest first
  live.resize(n);
  for (int p = 0; p < n; p++)
    if (types[p] != I) return;
  std::vector<S> steps;
  auto reg = [&](int32_t id) -> int {
    for (size_t v = 0; v < live.size(); v++)
      if (live[v] == id) return v < (size_t)n ? S::PARAM + (int)v : S::LOCAL + (int)v - n;
    return -1;
  };
  auto declare = [&](const QScriptInsn &x) {
    if (x.b != QSCRIPT_SECTION_LOCAL || x.type != I || reg(x.a) >= 0 ||
        (int)live.size() - n >= S::LOCALS)
      return -1;
    live.push_back(x.a);
    return reg(x.a);
  };
  int j = i + e.count, count = 0, d = 0;
  for (int ops = 0; ops < 32 && j < end; ops++) {
    const QScriptInsn &x = insns_[j];
    int done = IntSteps(x, steps, d, reg, declare);
    if (done < 0) return;
    if (done == 0) break;
    count += x.count;
    j += x.count;
  }
  const int variables = (int)live.size();
  // The removals, the last declared first, up to the exit's jump.
  auto last = [&](int32_t id, int32_t type) {
    return !live.empty() && live.back() == id && type == I;
  };
  for (;; j += insns_[j].count) {
    if (j >= end) return;
    const QScriptInsn &x = insns_[j];
    count += x.count;
    if (x.op == QSF_KILLVAR && last(x.a, x.type)) {
      live.pop_back();
    } else if (x.op == QSF_KILL_TWO && last(x.a, x.type) && live.size() >= 2 &&
               live[live.size() - 2] == x.b && x.vType == I) {
      live.resize(live.size() - 2);
    } else if (x.op == QSF_KILL_JUMP && last(x.a, x.type)) {
      live.pop_back();
      break;
    } else if (x.op == QSF_PUSHVAR_KILL_JUMP && last(x.a, x.type) && d < S::DEPTH) {
      Add(steps, S::MOVE, Temp(d++), reg(x.a), 0, 0, 0);
      live.pop_back();
      break;
    } else if (x.op == QSF_OP_KILL_JUMP && d >= 2 && last(x.b, x.vType) &&
               (x.arith == QSOP_ADD || x.arith == QSOP_SUBTRACT)) {
      Add(steps, S::OP, Temp(d - 2), Temp(d - 1), Temp(d - 2), x.arith, 0);
      d--;
      live.pop_back();
      break;
    } else if (x.op == QSF_JUMP) {
      break;
    } else {
      return;
    }
  }
  if (!live.empty() || d != 1) return;
  Add(steps, S::END, 0, Temp(0), 0, 0, 0);
  e.k = (int32_t)pure_.size();
  pure_.insert(pure_.end(), steps.begin(), steps.end());
  e.b2 = 1 << 30 | variables;
  e.kType = count;
  e.v2Type = j - i;
}

// An INT_STEP_JUMP back to an int test (INT_TEST, INT_VAR_TEST or
// INT_EXPR_TEST) whose way on, up to the step, only computes with int
// variables that are there already (up to six), leaving nothing on the
// stack (never more than four values on the way): the step and the test,
// the test's result last, then the body, as steps. Made the first time
// the step runs with its target known; the step's b2 keeps the answer.
int QScriptDecodedCode::LoopKernel(int at) {
  if (insns_[at].b2) return insns_[at].b2 < 0 ? -1 : insns_[at].b2 - 1;
  insns_[at].b2 = -1; // not of the form, unless found so below
  const QScriptInsn &step = insns_[at];
  const int test = step.target;
  if (test < 0 || test >= at) return -1;
  QScriptInsn &t = insns_[test];
  if ((t.op != QSF_INT_TEST && t.op != QSF_INT_VAR_TEST && t.op != QSF_INT_EXPR_TEST) ||
      !IsComparison(t.arith) || (t.op == QSF_INT_EXPR_TEST && !IsArith(t.arith2)))
    return -1;
  QScriptLoopKernel loop{};
  auto reg = [&loop](int32_t id) -> int {
    for (int v = 0; v < loop.variables; v++)
      if (loop.ids[v] == id) return v;
    if (loop.variables == QScriptLoopKernel::VARIABLES) return -1;
    loop.ids[loop.variables] = id;
    return loop.variables++;
  };
  auto none = [](const QScriptInsn &) { return -1; };
  std::vector<S> steps;
  int s, l, r;
  if ((l = reg(step.b)) < 0 || (s = reg(step.storeId)) < 0 || !IsArith(step.arith)) return -1;
  Add(steps, S::OP_CONST, s, l, 0, step.arith, step.k);
  const int result = S::TEMP;
  if ((l = reg(t.b)) < 0) return -1;
  if (t.op == QSF_INT_TEST) {
    Add(steps, S::OP_CONST, result, l, 0, t.arith, t.k);
  } else if (t.op == QSF_INT_VAR_TEST) {
    if ((r = reg(t.b2)) < 0) return -1;
    Add(steps, S::OP, result, l, r, t.arith, 0);
  } else {
    Add(steps, S::OP_CONST, S::SCRATCH, l, 0, t.arith2, t.b2);
    Add(steps, S::OP_CONST, result, S::SCRATCH, 0, t.arith, t.k);
  }
  Add(steps, S::END, 0, result, 0, 0, 0);
  steps.back().code = S::C_TESTED;
  loop.body = (int)steps.size();
  loop.bodyAt = test + t.count;
  int j = loop.bodyAt, d = 0;
  for (int ops = 0; j < at; ops++) {
    const QScriptInsn &x = insns_[j];
    if (ops == 32 || IntSteps(x, steps, d, reg, none) <= 0) return -1;
    loop.bodyCount += x.count;
    j += x.count;
  }
  if (j != at || d != 0) return -1;
  Add(steps, S::END, 0, result, 0, 0, 0);
  steps.back().code = S::C_BACK;
  loop.testCount = t.count;
  // Where a failing test goes (decoding may move the instructions).
  if (t.target < 0 && ResolveTarget(&t) < 0) return -1;
  loop.exit = insns_[test].target;
  loop.steps = (int)pure_.size();
  loop.body += loop.steps;
  pure_.insert(pure_.end(), steps.begin(), steps.end());
  loops_.push_back(loop);
  insns_[at].b2 = (int32_t)loops_.size();
  return (int)loops_.size() - 1;
}
