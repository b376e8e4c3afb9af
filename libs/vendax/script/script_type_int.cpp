/*
 * Implements conversion, constants, truth test, assignment and operators for ints on the value
 * stack. Operate() carries all the operators and chooses by the type of the right operand: int,
 * float, or a string that is joined on. Where a float or string comes in, the value is turned into
 * an int before it is stored or pushed.
 */
#include "vendax/script/script_type_int.h"

#include "vendax/script/script_arith.h"
#include "vendax/script/script_number.h"

#include <cmath>

bool QScriptStackTypeInt::Convert(int sourceType) {
  if (sourceType == QSCRIPT_TYPE_INT) return valueStack_->GetTopType() == QSCRIPT_TYPE_INT;
  if (sourceType == QSCRIPT_TYPE_FLOAT) {
    float f;
    // The source value is popped before its replacement is pushed, so the stack depth stays the
    // same: 2.9 on top becomes 2.
    return valueStack_->Pop(QSCRIPT_TYPE_FLOAT, f) &&
           valueStack_->Push(typeIndex_, scratch = QScriptFloatToInt(f));
  }
  if (sourceType == QSCRIPT_TYPE_STRING) {
    qstring s;
    return valueStack_->Pop(QSCRIPT_TYPE_STRING, s) &&
           valueStack_->Push(typeIndex_, scratch = QScriptTextToInt(s));
  }
  return false;
}

bool QScriptStackTypeInt::PushConstant(QFile *code) {
  // A failed read pushes nothing.
  return QScriptReadInt(code, scratch) && valueStack_->Push(typeIndex_, scratch);
}

bool QScriptStackTypeInt::PopAsBool(bool *out) {
  if (!valueStack_->Pop(typeIndex_, scratch)) return false;
  *out = scratch != 0;
  return true;
}

bool QScriptStackTypeInt::Assign(int *id) {
  // Tested before the pop, so that a refused assignment leaves its value on the stack.
  if (varStack_->FindVariable(*id) && varStack_->GetFoundType() != typeIndex_)
    return WrongVariable(*id);
  int type = valueStack_->GetTopType();
  if (type == QSCRIPT_TYPE_FLOAT) {
    float f;
    if (!valueStack_->Pop(type, f)) return false;
    scratch = QScriptFloatToInt(f);
  } else if (type == QSCRIPT_TYPE_INT) {
    if (!valueStack_->Pop(type, scratch)) return false;
  } else if (type == QSCRIPT_TYPE_STRING) {
    qstring s;
    if (!valueStack_->Pop(type, s)) return false;
    scratch = QScriptTextToInt(s);
  } else {
    return false;
  }
  // The converted value is what gets stored and pushed back: assigning 2.9 leaves 2 in the
  // variable and int 2 on the stack.
  varStack_->Set(*id, typeIndex_, scratch);
  return valueStack_->Push(typeIndex_, scratch);
}

bool QScriptStackTypeInt::Operate(int op) {
  int rtype = valueStack_->GetSecondType();
  if (rtype == QSCRIPT_TYPE_INT) {
    int32_t l, r;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    return valueStack_->Push(typeIndex_, scratch = QScriptIntOp(op, l, r));
  }
  if (rtype == QSCRIPT_TYPE_FLOAT) {
    int32_t l;
    float r;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    // The left operand decides the result type: int + float is kept as an int, while the float
    // type gives a float for float + int.
    return valueStack_->Push(typeIndex_, scratch = QScriptIntFloatOp(op, l, r));
  }
  // Only + takes a string on the right: 5 + "abc" gives "5abc". Any other operator falls through
  // to the last return with both operands still on the stack.
  if (rtype == QSCRIPT_TYPE_STRING && op == QSOP_ADD) {
    int32_t l;
    qstring r;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    qstring text = QScriptIntText(l);
    text += r;
    // A text of exactly QSCRIPT_MAX_TEXT bytes still passes. On a refusal both operands have
    // already left the stack.
    if (text.GetLength() > QSCRIPT_MAX_TEXT) {
      qwarn("QScriptStackTypeInt::Add text longer than %d bytes.", QSCRIPT_MAX_TEXT);
      return false;
    }
    return valueStack_->Push(QSCRIPT_TYPE_STRING, text);
  }
  return false;
}

bool QScriptStackTypeInt::Add() { return Operate(QSOP_ADD); }
bool QScriptStackTypeInt::Subtract() { return Operate(QSOP_SUBTRACT); }
bool QScriptStackTypeInt::Multiply() { return Operate(QSOP_MULTIPLY); }
bool QScriptStackTypeInt::Divide() { return Operate(QSOP_DIVIDE); }
bool QScriptStackTypeInt::Modulo() { return Operate(QSOP_MODULO); }
bool QScriptStackTypeInt::Equal() { return Operate(QSOP_EQUAL); }
bool QScriptStackTypeInt::NotEqual() { return Operate(QSOP_NOT_EQUAL); }
bool QScriptStackTypeInt::Less() { return Operate(QSOP_LESS); }
bool QScriptStackTypeInt::Greater() { return Operate(QSOP_GREATER); }
bool QScriptStackTypeInt::LessEqual() { return Operate(QSOP_LESS_EQUAL); }
bool QScriptStackTypeInt::GreaterEqual() { return Operate(QSOP_GREATER_EQUAL); }
bool QScriptStackTypeInt::Or() { return Operate(QSOP_OR); }
bool QScriptStackTypeInt::And() { return Operate(QSOP_AND); }
