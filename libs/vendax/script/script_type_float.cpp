/*
 * Implements conversion, constants, truth test, assignment and operators for floats on the value
 * stack. The operator methods all go through Operate(), which picks its path from the type of the
 * second value, pops both operands and lets QScriptFloatOp() compute the result.
 */
#include "vendax/script/script_type_float.h"

#include "vendax/script/script_arith.h"
#include "vendax/script/script_number.h"

#include <cmath>

bool QScriptStackTypeFloat::Convert(int sourceType) {
  // Nothing to convert: this only confirms that the top value is a float and leaves it in place.
  if (sourceType == QSCRIPT_TYPE_FLOAT) return valueStack_->GetTopType() == QSCRIPT_TYPE_FLOAT;
  if (sourceType == QSCRIPT_TYPE_INT) {
    int32_t i;
    return valueStack_->Pop(QSCRIPT_TYPE_INT, i) &&
           valueStack_->Push(typeIndex_, scratch = (float)i);
  }
  if (sourceType == QSCRIPT_TYPE_STRING) {
    qstring s;
    return valueStack_->Pop(QSCRIPT_TYPE_STRING, s) &&
           valueStack_->Push(typeIndex_, scratch = QScriptTextToFloat(s));
  }
  return false;
}

bool QScriptStackTypeFloat::PushConstant(QFile *code) {
  return QScriptReadFloat(code, scratch) && valueStack_->Push(typeIndex_, scratch);
}

bool QScriptStackTypeFloat::PopAsBool(bool *out) {
  // The test consumes the value. NaN differs from zero and so counts as true, while -0.0 counts as
  // false.
  if (!valueStack_->Pop(typeIndex_, scratch)) return false;
  *out = scratch != 0.0f;
  return true;
}

bool QScriptStackTypeFloat::Assign(int *id) {
  // An id that is not found passes; a variable of another type is refused before anything is
  // popped.
  if (varStack_->FindVariable(*id) && varStack_->GetFoundType() != typeIndex_)
    return WrongVariable(*id);
  int type = valueStack_->GetTopType();
  if (type == QSCRIPT_TYPE_FLOAT) {
    if (!valueStack_->Pop(type, scratch)) return false;
  } else if (type == QSCRIPT_TYPE_INT) {
    int32_t i;
    if (!valueStack_->Pop(type, i)) return false;
    scratch = (float)i;
  } else {
    return false;
  }
  // Stored as a float whatever came in: an int 3 is kept, and pushed back, as 3.0.
  varStack_->Set(*id, typeIndex_, scratch);
  return valueStack_->Push(typeIndex_, scratch);
}

bool QScriptStackTypeFloat::Operate(int op) {
  // The left operand is on top with the right one below it: for 7.5 - 2 the pops give l = 7.5,
  // then i = 2, and 5.5 is pushed.
  int rtype = valueStack_->GetSecondType();
  float l, r;
  if (rtype == QSCRIPT_TYPE_FLOAT) {
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
  } else if (rtype == QSCRIPT_TYPE_INT) {
    int32_t i;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, i)) return false;
    r = (float)i;
  } else {
    return false;
  }
  float result = QScriptFloatOp(op, l, r);
  if (QScriptFloatResultIsFloat(op)) return valueStack_->Push(typeIndex_, scratch = result);
  // Comparisons and logical results leave the stack holding an int, so 2.5 < 3 ends up as int 1
  // and not as 1.0.
  return valueStack_->Push(QSCRIPT_TYPE_INT, (int32_t)result);
}

bool QScriptStackTypeFloat::Add() { return Operate(QSOP_ADD); }
bool QScriptStackTypeFloat::Subtract() { return Operate(QSOP_SUBTRACT); }
bool QScriptStackTypeFloat::Multiply() { return Operate(QSOP_MULTIPLY); }
bool QScriptStackTypeFloat::Divide() { return Operate(QSOP_DIVIDE); }
bool QScriptStackTypeFloat::Modulo() { return Operate(QSOP_MODULO); }
bool QScriptStackTypeFloat::Equal() { return Operate(QSOP_EQUAL); }
bool QScriptStackTypeFloat::NotEqual() { return Operate(QSOP_NOT_EQUAL); }
bool QScriptStackTypeFloat::Less() { return Operate(QSOP_LESS); }
bool QScriptStackTypeFloat::Greater() { return Operate(QSOP_GREATER); }
bool QScriptStackTypeFloat::LessEqual() { return Operate(QSOP_LESS_EQUAL); }
bool QScriptStackTypeFloat::GreaterEqual() { return Operate(QSOP_GREATER_EQUAL); }
bool QScriptStackTypeFloat::Or() { return Operate(QSOP_OR); }
bool QScriptStackTypeFloat::And() { return Operate(QSOP_AND); }
