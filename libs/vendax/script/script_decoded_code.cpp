#include "vendax/script/script_decoded_code.h"

#include "vendax/core/byteorder.h"
#include "vendax/script/script_builtin_funcs.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_variable_stack.h"

#include <string>

namespace {

// Operand words of each opcode; pushconst is handled apart.
int OperandWords(int op) {
  switch (op) {
    case QSOP_ASSIGN_OFFSET:
    case QSOP_ASSIGN:
    case QSOP_KILLVAR:
    case QSOP_PUSHVAR:
    case QSOP_PUSHVAR_OFFSET:
      return 2;
    case QSOP_CONVERT:
    case QSOP_EXTFUNC:
      return 1;
    case QSOP_ADDVAR:
      return 3;
    default:
      return 0;
  }
}

bool IsNumber(int type) { return type == QSCRIPT_TYPE_INT || type == QSCRIPT_TYPE_FLOAT; }

} // namespace

void QScriptDecodedCode::Clear() {
  bytes_.clear();
  insns_.clear();
  indexAt_.clear();
  offsets_ = 0;
  strings_.clear();
  pure_.clear();
  loops_.clear();
}

void QScriptDecodedCode::Decode(const uint8_t *code, int size, int codeStart) {
  Clear();
  bytes_.assign(code, code + size);
  indexAt_.assign(size + 1, -1);
  offsets_ = size + 1;
  insns_.reserve(size / 8 + 8);
  if (codeStart >= 0 && codeStart <= size) DecodeChain(codeStart);
}

// Decodes from offset on until the code ends, can't be decoded further, or
// meets code decoded before (joined by a link).
int QScriptDecodedCode::DecodeChain(int offset) {
  int first = (int)insns_.size();
  for (;;) {
    QScriptInsn in{};
    if (offset < (int)indexAt_.size() && indexAt_[offset] >= 0) {
      in.op = in.single = QSF_LINK;
      in.count = (uint8_t)QScriptSteps(QSF_LINK);
      in.code = in.lastCode = QScriptInsn::NO_CODE;
      in.target = indexAt_[offset];
      in.at = in.next = offset;
      insns_.push_back(in);
      break;
    }
    bool more = DecodeOne(offset, in);
    indexAt_[offset] = (int)insns_.size();
    insns_.push_back(in);
    if (!more) break;
    offset = in.next;
  }
  Fuse(first, (int)insns_.size());
  return first;
}

int QScriptDecodedCode::ResolveTarget(QScriptInsn *from) {
  auto self = from - insns_.data();
  QScriptInsn *to = InsnAt(from->targetAt);
  if (!to) return -1;
  insns_[self].target = (int32_t)(to - insns_.data());
  insns_[self].targetOp = to->op;
  return insns_[self].target;
}

bool QScriptDecodedCode::DecodeOne(int offset, QScriptInsn &in) {
  const int size = (int)bytes_.size();
  in.op = in.single = QSF_SLOW;
  in.count = (uint8_t)QScriptSteps(QSF_SLOW);
  in.code = in.lastCode = QScriptInsn::NO_CODE;
  in.at = offset;
  in.next = -1;
  in.target = -1;
  if (offset + 4 > size) return false; // the machine reports the end of the code
  const uint8_t *p = bytes_.data() + offset;
  int32_t op = (int32_t)QGetLE32(p);
  if (op < 0 || op > QSOP_END) { // unknown: the machine reports it
    in.a = op;
    return false;
  }
  in.code = in.lastCode = (uint8_t)op;
  if (op == QSOP_END) {
    in.op = in.single = QSF_END;
    in.next = offset + 4;
    return true;
  }
  int32_t w[3] = {};
  int words = OperandWords(op);
  in.op = in.single = QSF_GENERIC;
  if (op == QSOP_PUSHCONST) words = 1;
  // The words the code holds: a cut-off instruction keeps what there is,
  // for the machine to report where it ends.
  int present = offset + 4 + 4 * words <= size ? words : (size - offset - 4) / 4;
  for (int i = 0; i < present; i++) w[i] = (int32_t)QGetLE32(p + 4 + 4 * i);
  in.words = (uint8_t)present;
  in.type = w[0];
  in.a = op == QSOP_EXTFUNC ? w[0] : w[1];
  in.b = w[2];
  if (present < words) {
    in.op = in.single = QSF_SLOW;
    return false;
  }
  in.next = offset + 4 + 4 * words;
  uint8_t fast = QSF_GENERIC;
  switch (op) {
    case QSOP_PUSHCONST: {
      int at = in.next;
      if (IsNumber(in.type) && at + 4 <= size) {
        in.a = (int32_t)QGetLE32(bytes_.data() + at);
        in.next = at + 4;
        fast = in.type == QSCRIPT_TYPE_INT ? QSF_PUSH_INT : QSF_PUSH_FLOAT;
      } else if (in.type == QSCRIPT_TYPE_STRING && at + 2 <= size &&
                 at + 2 + QGetLE16(bytes_.data() + at) <= size) {
        int n = QGetLE16(bytes_.data() + at);
        in.a = (int)strings_.size();
        strings_.emplace_back(std::string((const char *)bytes_.data() + at + 2, n).c_str());
        in.next = at + 2 + n;
        fast = QSF_PUSH_STRING;
      } else {
        // A host type's own constant, or one cut off: read when run.
        in.op = in.single = QSF_SLOW;
        in.next = -1;
        return false;
      }
      break;
    }
    case QSOP_ASSIGN:
      if (IsNumber(in.type)) fast = QSF_ASSIGN;
      break;
    case QSOP_ADDVAR:
      if (IsNumber(in.type) && (in.b == QSCRIPT_SECTION_LOCAL || in.b == QSCRIPT_SECTION_GLOBAL))
        fast = QSF_ADDVAR;
      break;
    case QSOP_CONVERT:
      break;
    case QSOP_KILLVAR:
      if (IsNumber(in.type)) fast = QSF_KILLVAR;
      break;
    case QSOP_PUSHVAR:
      if (IsNumber(in.type)) fast = QSF_PUSHVAR;
      break;
    case QSOP_POP:
      fast = QSF_POP;
      break;
    case QSOP_COPY_TOP:
      fast = QSF_COPY_TOP;
      break;
    case QSOP_LOCK_VARS:
      fast = QSF_LOCK;
      break;
    case QSOP_UNLOCK_VARS:
      fast = QSF_UNLOCK;
      break;
    case QSOP_EXTFUNC:
      fast = QSF_EXTFUNC;
      break;
    case QSOP_INTERRUPT:
      fast = QSF_INTERRUPT;
      break;
    case QSOP_GOTO:
      fast = QSF_GOTO;
      break;
    default:
      if (op >= QSOP_ADD && op <= QSOP_GREATER_EQUAL) {
        in.a = op;
        fast = QSF_OPERATOR;
      }
      break;
  }
  in.op = in.single = fast;
  return true;
}

bool QScriptDecodedCode::IsConst(int i, int type, int value) const {
  const QScriptInsn &in = insns_[i];
  return in.single == QSF_PUSH_INT && in.type == type && in.a == value;
}

// Fuses within one chain [first, end): its instructions follow each other
// in the code, so a run of them is a sequence the generator wrote.
void QScriptDecodedCode::Fuse(int first, int end) {
  const int size = (int)bytes_.size();
  auto single = [&](int i, int k) -> int {
    return i + k < end ? (int)insns_[i + k].single : (int)QSF_LINK;
  };
  auto isConst = [&](int i) {
    return single(i, 0) == QSF_PUSH_INT || single(i, 0) == QSF_PUSH_FLOAT;
  };
  for (int i = first; i < end; i++) {
    QScriptInsn &in = insns_[i];
    auto fuse = [&](QScriptFastOp op) {
      in.op = op;
      in.count = (uint8_t)QScriptSteps(op);
      in.lastCode = insns_[i + in.count - 1].code;
    };
    // A constant, a variable and an operator starting at j.
    auto constVarOp = [&](int j) {
      return j + 2 < end && isConst(j) && single(j, 1) == QSF_PUSHVAR &&
             single(j, 2) == QSF_OPERATOR;
    };
    auto takeConstVar = [&](int j) {
      in.kType = insns_[j].type;
      in.k = insns_[j].a;
      in.vType = insns_[j + 1].type;
      in.b = insns_[j + 1].a;
      in.arith = insns_[j + 2].a;
    };
    auto storePop = [&](int j) { return single(j, 0) == QSF_ASSIGN && single(j, 1) == QSF_POP; };
    auto takeStore = [&](int j) {
      in.storeType = insns_[j].type;
      in.storeId = insns_[j].a;
    };
    // A text operand: an int or string variable, or a string constant.
    auto isText = [&](int j) {
      const QScriptInsn &t = insns_[j];
      return (t.single == QSF_PUSHVAR && t.type == QSCRIPT_TYPE_INT) ||
             t.single == QSF_PUSH_STRING ||
             (t.code == QSOP_PUSHVAR && t.type == QSCRIPT_TYPE_STRING);
    };
    bool validAddress = in.single == QSF_PUSH_INT && in.a >= 0 && in.a <= size;
    auto isReturn = [&](int j) {
      return j + 5 < end && IsConst(j, QSCRIPT_TYPE_INT, 1) && insns_[j + 1].code == QSOP_COPY_AT &&
             IsConst(j + 2, QSCRIPT_TYPE_INT, 2) && insns_[j + 3].code == QSOP_POP_AT &&
             IsConst(j + 4, QSCRIPT_TYPE_INT, 0) && single(j, 5) == QSF_GOTO;
    };
    auto jumpAt = [&](int j) {
      return j + 2 < end && insns_[j].single == QSF_PUSH_INT &&
             insns_[j].type == QSCRIPT_TYPE_INT && insns_[j].a >= 0 && insns_[j].a <= size &&
             IsConst(j + 1, QSCRIPT_TYPE_INT, 0) && single(j, 2) == QSF_GOTO;
    };
    // A parameter taken: a new local number, assigned the top value, popped.
    auto param = [&](int j) {
      return j < end && insns_[j].single == QSF_ADDVAR && insns_[j].b == QSCRIPT_SECTION_LOCAL &&
             storePop(j + 1) && insns_[j + 1].type == insns_[j].type &&
             insns_[j + 1].a == insns_[j].a;
    };
    auto intConstVarOp = [&](int j) {
      return constVarOp(j) && insns_[j].type == QSCRIPT_TYPE_INT &&
             insns_[j + 1].type == QSCRIPT_TYPE_INT;
    };
    if (IsConst(i, QSCRIPT_TYPE_INT, in.a) && intConstVarOp(i + 1) && jumpAt(i + 4)) {
      fuse(QSF_CALL);
      takeConstVar(i + 1);
      in.targetAt = insns_[i + 4].a;
    } else if (IsConst(i, QSCRIPT_TYPE_INT, in.a) && single(i, 1) == QSF_PUSHVAR &&
               insns_[i + 1].type == QSCRIPT_TYPE_INT && jumpAt(i + 2)) {
      fuse(QSF_CALL_VAR);
      in.vType = QSCRIPT_TYPE_INT;
      in.b = insns_[i + 1].a;
      in.targetAt = insns_[i + 2].a;
    } else if (in.single == QSF_LOCK && param(i + 1)) {
      fuse(QSF_ENTRY);
      in.type = insns_[i + 1].type;
      in.a = insns_[i + 1].a;
      int t = i + QScriptSteps(QSF_ENTRY); // the test's address constant
      if (in.type == QSCRIPT_TYPE_INT && t < end && insns_[t].single == QSF_PUSH_INT &&
          insns_[t].a >= 0 && insns_[t].a <= size && intConstVarOp(t + 1) &&
          insns_[t + 2].a == in.a && insns_[t + 3].a >= QSOP_EQUAL && single(t, 4) == QSF_GOTO) {
        fuse(QSF_ENTRY_TEST);
        in.k = insns_[t + 1].a;
        in.arith = insns_[t + 3].a;
        in.targetAt = insns_[t].a;
        // When the test holds, the parameter (1) or an int constant (2) is
        // the result: a call there may be done at once.
        int x = i + QScriptSteps(QSF_ENTRY_TEST);
        bool result = x + 1 < end &&
                      ((insns_[x].single == QSF_PUSHVAR && insns_[x].type == in.type &&
                        insns_[x].a == in.a) ||
                       (insns_[x].single == QSF_PUSH_INT && insns_[x].type == QSCRIPT_TYPE_INT));
        in.b2 = result && insns_[x + 1].single == QSF_KILLVAR && insns_[x + 1].type == in.type &&
                        insns_[x + 1].a == in.a && jumpAt(x + 2)
                    ? (insns_[x].single == QSF_PUSHVAR ? 1 : 2)
                    : 0;
      } else if (param(i + 4) && insns_[i + 4].a != in.a) {
        fuse(QSF_ENTRY_TWO);
        in.vType = insns_[i + 4].type;
        in.b = insns_[i + 4].a;
        if (param(i + 7) && insns_[i + 7].a != in.a && insns_[i + 7].a != in.b) {
          fuse(QSF_ENTRY_THREE);
          takeStore(i + 7);
        }
      }
    } else if (in.single == QSF_PUSHVAR && i + 1 < end && insns_[i + 1].single == QSF_KILLVAR &&
               insns_[i + 1].type == in.type && insns_[i + 1].a == in.a && jumpAt(i + 2)) {
      fuse(QSF_PUSHVAR_KILL_JUMP);
      in.targetAt = insns_[i + 2].a;
    } else if (in.single == QSF_KILLVAR && jumpAt(i + 1)) {
      fuse(QSF_KILL_JUMP);
      in.targetAt = insns_[i + 1].a;
    } else if (in.single == QSF_KILLVAR && single(i, 1) == QSF_KILLVAR && insns_[i + 1].a != in.a) {
      fuse(QSF_KILL_TWO);
      in.vType = insns_[i + 1].type;
      in.b = insns_[i + 1].a;
    } else if (in.single == QSF_UNLOCK && isReturn(i + 1)) {
      fuse(QSF_UNLOCK_RETURN);
    } else if (in.single == QSF_ADDVAR && storePop(i + 1) && insns_[i + 1].type == in.type &&
               insns_[i + 1].a == in.a) {
      fuse(QSF_ADDVAR_ASSIGN_POP);
    } else if (isReturn(i)) {
      fuse(QSF_RETURN);
    } else if (validAddress && constVarOp(i + 1) && insns_[i + 3].a >= QSOP_EQUAL &&
               single(i, 4) == QSF_GOTO) {
      fuse(QSF_TEST);
      takeConstVar(i + 1);
      in.targetAt = in.a;
    } else if (validAddress && single(i, 1) == QSF_PUSH_INT && intConstVarOp(i + 2) &&
               single(i, 5) == QSF_OPERATOR && insns_[i + 5].a >= QSOP_EQUAL &&
               single(i, 6) == QSF_GOTO) {
      fuse(QSF_INT_EXPR_TEST);
      in.k = insns_[i + 1].a;
      in.b2 = insns_[i + 2].a;
      in.b = insns_[i + 3].a;
      in.arith2 = insns_[i + 4].a;
      in.arith = insns_[i + 5].a;
      in.targetAt = in.a;
    } else if (validAddress && single(i, 1) == QSF_PUSHVAR && single(i, 2) == QSF_PUSHVAR &&
               single(i, 3) == QSF_OPERATOR && insns_[i + 3].a >= QSOP_EQUAL &&
               single(i, 4) == QSF_GOTO && insns_[i + 1].type == QSCRIPT_TYPE_INT &&
               insns_[i + 2].type == QSCRIPT_TYPE_INT) {
      fuse(QSF_INT_VAR_TEST);
      in.b2 = insns_[i + 1].a;
      in.b = insns_[i + 2].a;
      in.arith = insns_[i + 3].a;
      in.targetAt = in.a;
    } else if (validAddress && IsConst(i + 1, QSCRIPT_TYPE_INT, 0) && single(i, 2) == QSF_GOTO) {
      fuse(QSF_JUMP);
      in.targetAt = in.a;
    } else if (constVarOp(i) && insns_[i + 2].a >= QSOP_EQUAL && single(i, 3) == QSF_GOTO) {
      fuse(QSF_CONST_VAR_BRANCH);
      takeConstVar(i);
    } else if (constVarOp(i) && storePop(i + 3)) {
      fuse(QSF_CONST_VAR_OP_STORE);
      takeConstVar(i);
      takeStore(i + 3);
    } else if (constVarOp(i) && single(i, 3) == QSF_PUSHVAR && single(i, 4) == QSF_OPERATOR &&
               storePop(i + 5)) {
      bool ints = insns_[i].type == QSCRIPT_TYPE_INT && insns_[i + 1].type == QSCRIPT_TYPE_INT &&
                  insns_[i + 3].type == QSCRIPT_TYPE_INT && insns_[i + 5].type == QSCRIPT_TYPE_INT;
      fuse(ints ? QSF_INT_EXPR_STORE : QSF_EXPR_STORE);
      takeConstVar(i);
      in.b2 = insns_[i + 3].a;
      in.v2Type = insns_[i + 3].type;
      in.arith2 = insns_[i + 4].a;
      takeStore(i + 5);
    } else if (isConst(i) && constVarOp(i + 1) && single(i, 4) == QSF_OPERATOR && storePop(i + 5)) {
      fuse(QSF_CONST_EXPR_STORE);
      takeConstVar(i + 1);
      in.arith2 = insns_[i + 4].a;
      takeStore(i + 5);
    } else if (constVarOp(i)) {
      fuse(QSF_CONST_VAR_OP);
      takeConstVar(i);
    } else if (in.single == QSF_PUSHVAR && single(i, 1) == QSF_OPERATOR && storePop(i + 2)) {
      fuse(QSF_VAR_OP_STORE);
      in.arith = insns_[i + 1].a;
      takeStore(i + 2);
    } else if (in.single == QSF_PUSHVAR && single(i, 1) == QSF_OPERATOR) {
      fuse(QSF_VAR_OP);
      in.arith = insns_[i + 1].a;
    } else if (storePop(i)) {
      fuse(QSF_ASSIGN_POP);
    } else if (isText(i) && i + 4 < end && isText(i + 1) && insns_[i + 1].single != QSF_PUSHVAR &&
               single(i, 2) == QSF_OPERATOR && insns_[i + 2].a == QSOP_ADD &&
               insns_[i + 3].code == QSOP_ASSIGN && insns_[i + 3].type == QSCRIPT_TYPE_STRING &&
               single(i, 4) == QSF_POP) {
      fuse(QSF_STRING_ADD_STORE);
      const QScriptInsn &left = insns_[i + 1];
      if (left.single == QSF_PUSH_STRING) {
        in.kType = QSCRIPT_TYPE_STRING;
        in.k = left.a;
        // An int's digits are at most 11 characters.
        int room = in.single == QSF_PUSHVAR       ? 11
                   : in.single == QSF_PUSH_STRING ? strings_[in.a].GetLength()
                                                  : QSCRIPT_MAX_TEXT + 1;
        in.arith2 = strings_[in.k].GetLength() + room <= QSCRIPT_MAX_TEXT;
      } else {
        in.vType = QSCRIPT_TYPE_STRING;
        in.b = left.a;
      }
      takeStore(i + 3);
    } else if (in.code == QSOP_PUSHVAR && in.type == QSCRIPT_TYPE_STRING && i + 1 < end &&
               insns_[i + 1].single == QSF_EXTFUNC && insns_[i + 1].a == QSCRIPT_FN_LENGTH) {
      fuse(QSF_STRING_LENGTH);
      in.k = insns_[i + 1].a;
    } else if (in.single == QSF_PUSH_STRING && i + 2 < end && insns_[i + 1].code == QSOP_ASSIGN &&
               insns_[i + 1].type == QSCRIPT_TYPE_STRING && single(i, 2) == QSF_POP) {
      fuse(QSF_STRING_CONST_STORE);
      takeStore(i + 1);
    } else if (in.single == QSF_OPERATOR && (in.a == QSOP_ADD || in.a == QSOP_SUBTRACT) &&
               i + 1 < end && insns_[i + 1].single == QSF_KILLVAR && jumpAt(i + 2)) {
      fuse(QSF_OP_KILL_JUMP);
      in.arith = in.a;
      in.vType = insns_[i + 1].type;
      in.b = insns_[i + 1].a;
      in.targetAt = insns_[i + 2].a;
    } else if (in.single == QSF_OPERATOR && single(i, 1) == QSF_OPERATOR) {
      // The operands' types are checked when it runs.
      fuse(QSF_INT_OP_OP);
      in.arith2 = insns_[i + 1].a;
    }
    // Ints only: what the operands' types are is known here. (Each form
    // stands for what its general one does: see the static_asserts below.)
    const int I = QSCRIPT_TYPE_INT;
    bool ints = in.kType == I && in.vType == I;
    if (in.op == QSF_CONST_VAR_OP && ints) in.op = QSF_INT_CONST_VAR_OP;
    if (in.op == QSF_INT_CONST_VAR_OP && single(i, 3) == QSF_OPERATOR) {
      fuse(QSF_INT_CONST_VAR_OP_OP);
      in.arith2 = insns_[i + 3].a;
    }
    if (in.op == QSF_CONST_VAR_OP_STORE && ints && in.storeType == I) {
      in.op = QSF_INT_CONST_VAR_OP_STORE;
      // A loop's step, then its jump back.
      if (jumpAt(i + QScriptSteps(QSF_INT_CONST_VAR_OP_STORE))) {
        in.targetAt = insns_[i + QScriptSteps(QSF_INT_CONST_VAR_OP_STORE)].a;
        fuse(QSF_INT_STEP_JUMP);
        in.b2 = 0;
      }
    }
    if (in.op == QSF_TEST && ints) in.op = QSF_INT_TEST;
    if (in.op == QSF_VAR_OP_STORE && in.type == I && in.storeType == I)
      in.op = QSF_INT_VAR_OP_STORE;
    if (in.op == QSF_VAR_OP && in.type == I) in.op = QSF_INT_VAR_OP;
    // Floats only, with arithmetic: no operand changes type on the way.
    const int F = QSCRIPT_TYPE_FLOAT;
    auto arith = [](int op) { return op >= QSOP_ADD && op <= QSOP_MODULO; };
    bool floats = in.kType == F && in.vType == F && in.storeType == F && arith(in.arith);
    if (in.op == QSF_CONST_VAR_OP_STORE && floats) in.op = QSF_FLOAT_CONST_VAR_OP_STORE;
    if (in.op == QSF_EXPR_STORE && floats && in.v2Type == F && arith(in.arith2))
      in.op = QSF_FLOAT_EXPR_STORE;
    if (in.op == QSF_CONST_EXPR_STORE && floats && in.type == F && arith(in.arith2))
      in.op = QSF_FLOAT_CONST_EXPR_STORE;
    if (in.arith >= QSOP_EQUAL && in.arith <= QSOP_GREATER_EQUAL) in.holds = QScriptHolds(in.arith);
  }
  // Once every op is known: a return address, two or three int arguments
  // of the forms the call takes (each its own op) and the jump.
  for (int i = first; i < end; i++) {
    QScriptInsn &in = insns_[i];
    if (in.op != QSF_PUSH_INT || in.a < 0 || in.a > size) continue;
    auto isArg = [&](const QScriptInsn &x) {
      return x.op == QSF_PUSH_INT || x.op == QSF_INT_CONST_VAR_OP ||
             (x.op == QSF_PUSHVAR && x.type == QSCRIPT_TYPE_INT);
    };
    int j = i + 1, n = 0;
    for (; n < 3 && j < end && isArg(insns_[j]); n++) j += insns_[j].count;
    if (n < 2 || j >= end || insns_[j].op != QSF_JUMP) continue;
    in.op = QSF_CALL_ARGS;
    in.count = (uint8_t)(j + QScriptSteps(QSF_JUMP) - i);
    in.lastCode = insns_[j + QScriptSteps(QSF_JUMP) - 1].code;
    in.b2 = n;
    in.targetAt = insns_[j].targetAt;
    i = j + QScriptSteps(QSF_JUMP) - 1; // the arguments keep their own ops
  }
  // An entry of two or three parameters: the reads it primes; and of any
  // count, what its function computes when that is all it does.
  for (int i = first; i < end; i++) {
    if (insns_[i].op == QSF_ENTRY_TWO || insns_[i].op == QSF_ENTRY_THREE)
      insns_[i].arith2 = (int32_t)Primes(i, end);
    if (insns_[i].op == QSF_ENTRY || insns_[i].op == QSF_ENTRY_TWO ||
        insns_[i].op == QSF_ENTRY_THREE) {
      Operation(i, end);
      if (!insns_[i].b2) PureSteps(i, end);
    }
  }
}

// The number variables an instruction finds through its caches: the
// variable read (var) and, when use[1] is set, the one assigned (store);
// false for one that may change the variables' layout. A local's
// declaration passes: one that hides nothing keeps the layout.
static bool CacheUses(const QScriptInsn &r, int32_t id[2], int32_t type[2], bool use[2]) {
  const int I = QSCRIPT_TYPE_INT;
  use[0] = use[1] = false;
  switch (r.op) {
    case QSF_PUSH_INT:
    case QSF_PUSH_FLOAT:
    case QSF_OPERATOR:
    case QSF_INT_OP_OP:
      return true;
    case QSF_ADDVAR:
      return r.b == QSCRIPT_SECTION_LOCAL;
    case QSF_PUSHVAR:
    case QSF_ASSIGN:
    case QSF_ASSIGN_POP:
      id[0] = r.a, type[0] = r.type;
      break;
    case QSF_INT_VAR_OP:
      id[0] = r.a, type[0] = I;
      break;
    case QSF_INT_VAR_OP_STORE:
      id[0] = r.a, type[0] = I;
      id[1] = r.storeId, type[1] = I, use[1] = true;
      break;
    case QSF_INT_CONST_VAR_OP:
    case QSF_INT_CONST_VAR_OP_OP:
      id[0] = r.b, type[0] = I;
      break;
    default:
      return false;
  }
  use[0] = true;
  return true;
}

// An entry of one to three int parameters whose function only combines
// them and one int constant, one operator after another: a pushvar of a
// parameter, a pushconst int, or an int constant's operator on a
// parameter (INT_CONST_VAR_OP: the constant first, then the operator with
// the parameter); then pushvar and operator of a parameter (INT_VAR_OP),
// up to four operators in all; then the removals of the parameters, last
// one first, and the jump of its exit. Each operand's place (0..2 a
// parameter, 3 the constant, kept in k): the first value's in 2 bits, each
// operator's place | opcode << 2 in 6 bits after it, their count << 26 and
// 1 << 29 go to b2, the instructions from the body to the exit's jump to
// kType and the exit's distance to v2Type; b2 stays 0 otherwise.
void QScriptDecodedCode::Operation(int i, int end) {
  QScriptInsn &e = insns_[i];
  const int n = e.op == QSF_ENTRY_THREE ? 3 : e.op == QSF_ENTRY_TWO ? 2 : 1;
  const int32_t ids[] = {e.a, e.b, e.storeId}, types[] = {e.type, e.vType, e.storeType};
  const int I = QSCRIPT_TYPE_INT, CONSTANT = 3;
  for (int p = 0; p < n; p++)
    if (types[p] != I) return;
  auto place = [&](int32_t id) {
    for (int p = 0; p < n; p++)
      if (ids[p] == id) return p;
    return -1;
  };
  auto arith = [](int32_t op) { return op >= QSOP_ADD && op <= QSOP_GREATER_EQUAL; };
  int j = i + e.count, p;
  if (j >= end) return;
  const QScriptInsn &head = insns_[j];
  uint32_t op = 0;
  int count = 0;
  int32_t constant = 0;
  if (head.op == QSF_PUSHVAR && head.type == I && (p = place(head.a)) >= 0) {
    op = (uint32_t)p;
  } else if (head.op == QSF_PUSH_INT) {
    op = CONSTANT;
    constant = head.a;
  } else if (head.op == QSF_INT_CONST_VAR_OP && (p = place(head.b)) >= 0 && arith(head.arith)) {
    op = CONSTANT | ((uint32_t)p | (uint32_t)head.arith << 2) << 2;
    constant = head.k;
    count = 1;
  } else {
    return;
  }
  int steps = head.count;
  j += head.count;
  for (; count < 4 && j < end && insns_[j].op == QSF_INT_VAR_OP; count++) {
    if ((p = place(insns_[j].a)) < 0 || !arith(insns_[j].arith)) return;
    op |= ((uint32_t)p | (uint32_t)insns_[j].arith << 2) << (2 + 6 * count);
    j += QScriptSteps(QSF_INT_VAR_OP), steps += QScriptSteps(QSF_INT_VAR_OP);
  }
  if (j >= end) return;
  const QScriptInsn &x = insns_[j];
  int exit = j;
  if (n == 1) {
    if (x.op != QSF_KILL_JUMP || x.a != ids[0] || x.type != I) return;
  } else {
    // KILL_TWO of the last two, then the first's KILL_JUMP (or the exit's
    // jump when there are two).
    if (j + 2 >= end || x.op != QSF_KILL_TWO || x.a != ids[n - 1] || x.type != I ||
        x.b != ids[n - 2] || x.vType != I)
      return;
    exit = j + QScriptSteps(QSF_KILL_TWO);
    steps += QScriptSteps(QSF_KILL_TWO);
    const QScriptInsn &last = insns_[exit];
    if (n == 3 ? last.op != QSF_KILL_JUMP || last.a != ids[0] || last.type != I
               : last.op != QSF_JUMP)
      return;
  }
  steps += insns_[exit].count;
  e.b2 = (int32_t)(op | (uint32_t)count << 26 | 1u << 29);
  e.k = constant;
  e.kType = steps;
  e.v2Type = exit - i;
}

// The instructions after the entry at i, up to the first that may change
// the variables' layout (a local's declaration passes: mostly it keeps the
// layout), whose variable cache reads a parameter as its own type: a byte
// each (its distance << 2 | the parameter's place), at most four.
// Whatever runs between, a primed cache holds only while the layout the
// entry left stays.
uint32_t QScriptDecodedCode::Primes(int i, int end) const {
  const QScriptInsn &e = insns_[i];
  const int32_t ids[] = {e.a, e.b, e.storeId}, types[] = {e.type, e.vType, e.storeType};
  const uint32_t n = e.op == QSF_ENTRY_THREE ? 3 : 2;
  uint32_t primes = 0;
  int shift = 0;
  for (int j = i + e.count; j < end && j - i < 64 && shift < 32; j += insns_[j].count) {
    int32_t id[2], type[2];
    bool use[2];
    if (!CacheUses(insns_[j], id, type, use)) return primes;
    if (!use[0]) continue;
    for (uint32_t p = 0; p < n; p++)
      if (ids[p] == id[0] && types[p] == type[0]) {
        primes |= ((uint32_t)(j - i) << 2 | p) << shift;
        shift += 8;
        break;
      }
  }
  return primes;
}

// The forms of one number type replace their general form in place.
static_assert(QScriptSteps(QSF_INT_CONST_VAR_OP) == QScriptSteps(QSF_CONST_VAR_OP));
static_assert(QScriptSteps(QSF_INT_CONST_VAR_OP_STORE) == QScriptSteps(QSF_CONST_VAR_OP_STORE));
static_assert(QScriptSteps(QSF_INT_STEP_JUMP) ==
              QScriptSteps(QSF_INT_CONST_VAR_OP_STORE) + QScriptSteps(QSF_JUMP));
static_assert(QScriptSteps(QSF_INT_TEST) == QScriptSteps(QSF_TEST));
static_assert(QScriptSteps(QSF_INT_VAR_OP_STORE) == QScriptSteps(QSF_VAR_OP_STORE));
static_assert(QScriptSteps(QSF_INT_VAR_OP) == QScriptSteps(QSF_VAR_OP));
static_assert(QScriptSteps(QSF_INT_CONST_VAR_OP_OP) == QScriptSteps(QSF_CONST_VAR_OP) + 1);
static_assert(QScriptSteps(QSF_INT_EXPR_STORE) == QScriptSteps(QSF_EXPR_STORE));
static_assert(QScriptSteps(QSF_FLOAT_CONST_VAR_OP_STORE) == QScriptSteps(QSF_CONST_VAR_OP_STORE));
static_assert(QScriptSteps(QSF_FLOAT_EXPR_STORE) == QScriptSteps(QSF_EXPR_STORE));
static_assert(QScriptSteps(QSF_FLOAT_CONST_EXPR_STORE) == QScriptSteps(QSF_CONST_EXPR_STORE));
