#include "vendax/script/script_type_float.h"

#include "vendax/script/script_arith.h"
#include "vendax/script/script_number.h"

#include <cmath>

bool QScriptStackTypeFloat::Convert(int sourceType) {
  if (sourceType == QSCRIPT_TYPE_FLOAT) return valueStack->GetTopType() == QSCRIPT_TYPE_FLOAT;
  if (sourceType == QSCRIPT_TYPE_INT) {
    int32_t i;
    return valueStack->Pop(QSCRIPT_TYPE_INT, i) && valueStack->Push(typeIndex, scratch = (float)i);
  }
  if (sourceType == QSCRIPT_TYPE_STRING) {
    qstring s;
    return valueStack->Pop(QSCRIPT_TYPE_STRING, s) &&
           valueStack->Push(typeIndex, scratch = QScriptTextToFloat(s));
  }
  return false;
}

bool QScriptStackTypeFloat::PushConstant(QFile *code) {
  return QScriptReadFloat(code, scratch) && valueStack->Push(typeIndex, scratch);
}

bool QScriptStackTypeFloat::PopAsBool(bool *out) {
  if (!valueStack->Pop(typeIndex, scratch)) return false;
  *out = scratch != 0.0f;
  return true;
}

bool QScriptStackTypeFloat::Assign(int *id) {
  if (varStack->FindVariable(*id) && varStack->GetFoundType() != typeIndex)
    return WrongVariable(*id);
  int type = valueStack->GetTopType();
  if (type == QSCRIPT_TYPE_FLOAT) {
    if (!valueStack->Pop(type, scratch)) return false;
  } else if (type == QSCRIPT_TYPE_INT) {
    int32_t i;
    if (!valueStack->Pop(type, i)) return false;
    scratch = (float)i;
  } else {
    return false;
  }
  varStack->Set(*id, typeIndex, scratch);
  return valueStack->Push(typeIndex, scratch);
}

bool QScriptStackTypeFloat::Operate(int op) {
  int rtype = valueStack->GetSecondType();
  float l, r;
  if (rtype == QSCRIPT_TYPE_FLOAT) {
    if (!valueStack->Pop(typeIndex, l) || !valueStack->Pop(rtype, r)) return false;
  } else if (rtype == QSCRIPT_TYPE_INT) {
    int32_t i;
    if (!valueStack->Pop(typeIndex, l) || !valueStack->Pop(rtype, i)) return false;
    r = (float)i;
  } else {
    return false;
  }
  float result = QScriptFloatOp(op, l, r);
  if (QScriptFloatResultIsFloat(op)) return valueStack->Push(typeIndex, scratch = result);
  return valueStack->Push(QSCRIPT_TYPE_INT, (int32_t)result);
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
