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
  traces_.clear();
  traceOps_.clear();
  traceRefs_.clear();
  arrayCaches_.clear();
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
      in.op = in.single = in.plain = QSF_LINK;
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
  MarkHeads(first, (int)insns_.size());
  return first;
}

void QScriptDecodedCode::MarkHead(int index) {
  for (int links = 0; index >= 0 && index < (int)insns_.size(); links++) {
    QScriptInsn &in = insns_[index];
    if (in.op == QSF_LINK) {
      if (links == 8) return;
      index = in.target;
      continue;
    }
    if (in.op != QSF_TRACE_NEW && in.op != QSF_TRACE && in.op != QSF_END) in.op = QSF_TRACE_NEW;
    return;
  }
}

// Where a run may land: the first instruction of the chain, each one after
// a goto, and each one whose offset some int constant holds (the jumps' and
// returns' addresses the code generator pushes).
void QScriptDecodedCode::MarkHeads(int first, int end) {
  MarkHead(first);
  const int size = (int)bytes_.size();
  for (int i = first; i < end; i++) {
    const QScriptInsn &in = insns_[i];
    if (in.code == QSOP_GOTO && i + 1 < end) MarkHead(i + 1);
    if (in.single == QSF_PUSH_INT && in.a >= 0 && in.a <= size && KnownAt(in.a) >= 0)
      MarkHead(KnownAt(in.a));
  }
}

bool QScriptDecodedCode::DecodeOne(int offset, QScriptInsn &in) {
  const int size = (int)bytes_.size();
  in.op = in.single = in.plain = QSF_SLOW;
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
    in.op = in.single = in.plain = QSF_END;
    in.next = offset + 4;
    return true;
  }
  int32_t w[3] = {};
  int words = OperandWords(op);
  in.op = in.single = in.plain = QSF_GENERIC;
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
    in.op = in.single = in.plain = QSF_SLOW;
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
        in.op = in.single = in.plain = QSF_SLOW;
        in.next = -1;
        return false;
      }
      break;
    }
    case QSOP_ASSIGN:
      if (IsNumber(in.type) || in.type == QSCRIPT_TYPE_STRING) fast = QSF_ASSIGN;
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
  in.op = in.single = in.plain = fast;
  return true;
}

// Fuses within one chain [first, end): its instructions follow each other
// in the code, so a run of them is a sequence the generator wrote.
void QScriptDecodedCode::Fuse(int first, int end) {
  auto single = [&](int i, int k) -> int {
    return i + k < end ? (int)insns_[i + k].single : (int)QSF_LINK;
  };
  for (int i = first; i < end; i++) {
    QScriptInsn &in = insns_[i];
    auto fuse = [&](QScriptFastOp op) {
      in.op = in.plain = op;
      in.count = (uint8_t)QScriptSteps(op);
      in.lastCode = insns_[i + in.count - 1].code;
    };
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
    // Texts joined in one line ("a" + $i + "b"): the last operand pushed
    // (a text), then each one before it pushed and added, then the = and
    // the pop.
    int parts = 1;
    while (parts < QSCRIPT_JOIN_PARTS && i + 2 * parts < end && isText(i + 2 * parts - 1) &&
           single(i, 2 * parts) == QSF_OPERATOR && insns_[i + 2 * parts].a == QSOP_ADD)
      parts++;
    const int count = 2 * parts + 1;
    if (parts > 2 && isText(i) && insns_[i].single != QSF_PUSHVAR && i + count <= end &&
        insns_[i + count - 2].code == QSOP_ASSIGN &&
        insns_[i + count - 2].type == QSCRIPT_TYPE_STRING && single(i, count - 1) == QSF_POP) {
      fuse(QSF_STRING_ADD_STORE);
      in.count = (uint8_t)count;
      in.lastCode = QSOP_POP;
      takeStore(i + count - 2);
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
    }
  }
}
