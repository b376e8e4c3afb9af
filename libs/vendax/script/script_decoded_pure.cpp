// Functions that only compute with int values, turned into register steps
// that the run loop runs inside the call's step.
#include "vendax/script/script_decoded_code.h"

#include "vendax/script/script_code.h"
#include "vendax/script/script_variable_stack.h"

#include <vector>

// An entry of one to three int parameters whose body, up to 32
// instructions, only pushes int constants and its variables, applies
// arithmetic operators and comparisons, declares int locals (up to three,
// of ids of their own) and assigns its variables, leaving one value on the
// stack (never more than four on the way); then removes its variables,
// the last declared first, and jumps out. Its steps go to pure_ (their
// first at k), 1 << 30 | its variables' count to b2, the instructions from
// the body to the exit's jump to kType and the exit's distance to v2Type.
void QScriptDecodedCode::PureSteps(int i, int end) {
  using S = QScriptPureStep;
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
  auto arith = [](int32_t op) { return op >= QSOP_ADD && op <= QSOP_GREATER_EQUAL; };
  auto temp = [](int d) { return S::TEMP + d; };
  auto add = [&](S::Kind kind, int to, int left, int right, int32_t op, int32_t k) {
    steps.push_back({kind, (uint8_t)to, (uint8_t)left, (uint8_t)right, op, k});
  };
  auto declare = [&](const QScriptInsn &x) {
    if (x.b != QSCRIPT_SECTION_LOCAL || x.type != I || reg(x.a) >= 0 ||
        (int)live.size() - n >= S::LOCALS)
      return -1;
    live.push_back(x.a);
    return reg(x.a);
  };
  int j = i + e.count, count = 0, d = 0;
  bool body = true;
  for (int ops = 0; body && ops < 32 && j < end; ops++) {
    const QScriptInsn &x = insns_[j];
    int r, s, r2;
    switch (x.op) {
      case QSF_PUSH_INT:
        add(S::CONST, temp(d++), 0, 0, 0, x.a);
        break;
      case QSF_PUSHVAR:
        if (x.type != I || (r = reg(x.a)) < 0) return;
        add(S::MOVE, temp(d++), r, 0, 0, 0);
        break;
      case QSF_INT_CONST_VAR_OP:
        if ((r = reg(x.b)) < 0 || !arith(x.arith)) return;
        add(S::OP_CONST, temp(d++), r, 0, x.arith, x.k);
        break;
      case QSF_INT_VAR_OP:
        if (d < 1 || (r = reg(x.a)) < 0 || !arith(x.arith)) return;
        add(S::OP, temp(d - 1), r, temp(d - 1), x.arith, 0);
        break;
      case QSF_INT_CONST_VAR_OP_OP:
        if (d < 1 || (r = reg(x.b)) < 0 || !arith(x.arith) || !arith(x.arith2)) return;
        add(S::OP_CONST, S::SCRATCH, r, 0, x.arith, x.k);
        add(S::OP, temp(d - 1), S::SCRATCH, temp(d - 1), x.arith2, 0);
        break;
      case QSF_OPERATOR: // the top value on the left
        if (d < 2 || !arith(x.a)) return;
        add(S::OP, temp(d - 2), temp(d - 1), temp(d - 2), x.a, 0);
        d--;
        break;
      case QSF_INT_OP_OP:
        if (d < 3 || !arith(x.a) || !arith(x.arith2)) return;
        add(S::OP, S::SCRATCH, temp(d - 1), temp(d - 2), x.a, 0);
        add(S::OP, temp(d - 3), S::SCRATCH, temp(d - 3), x.arith2, 0);
        d -= 2;
        break;
      case QSF_ADDVAR: // an int is declared 0
        if ((r = declare(x)) < 0) return;
        add(S::CONST, r, 0, 0, 0, 0);
        break;
      case QSF_ADDVAR_ASSIGN_POP:
        if (d < 1 || (r = declare(x)) < 0) return;
        add(S::MOVE, r, temp(--d), 0, 0, 0);
        break;
      case QSF_ASSIGN_POP:
        if (d < 1 || x.type != I || (r = reg(x.a)) < 0) return;
        add(S::MOVE, r, temp(--d), 0, 0, 0);
        break;
      case QSF_INT_VAR_OP_STORE:
        if (d < 1 || (r = reg(x.a)) < 0 || (s = reg(x.storeId)) < 0 || !arith(x.arith)) return;
        add(S::OP, s, r, temp(--d), x.arith, 0);
        break;
      case QSF_INT_CONST_VAR_OP_STORE:
        if ((r = reg(x.b)) < 0 || (s = reg(x.storeId)) < 0 || !arith(x.arith)) return;
        add(S::OP_CONST, s, r, 0, x.arith, x.k);
        break;
      case QSF_INT_EXPR_STORE:
        if ((r = reg(x.b)) < 0 || (r2 = reg(x.b2)) < 0 || (s = reg(x.storeId)) < 0 ||
            !arith(x.arith) || !arith(x.arith2))
          return;
        add(S::OP_CONST, S::SCRATCH, r, 0, x.arith, x.k);
        add(S::OP, s, r2, S::SCRATCH, x.arith2, 0);
        break;
      default:
        body = false;
        continue;
    }
    if (d > S::DEPTH) return;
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
      add(S::MOVE, temp(d++), reg(x.a), 0, 0, 0);
      live.pop_back();
      break;
    } else if (x.op == QSF_OP_KILL_JUMP && d >= 2 && last(x.b, x.vType) &&
               (x.arith == QSOP_ADD || x.arith == QSOP_SUBTRACT)) {
      add(S::OP, temp(d - 2), temp(d - 1), temp(d - 2), x.arith, 0);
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
  add(S::END, 0, temp(0), 0, 0, 0);
  e.k = (int32_t)pure_.size();
  pure_.insert(pure_.end(), steps.begin(), steps.end());
  e.b2 = 1 << 30 | variables;
  e.kType = count;
  e.v2Type = j - i;
}
