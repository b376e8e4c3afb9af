#include "vendax/script/script_type_float.h"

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
  int32_t truth;
  switch (op) {
    case QSOP_ADD:
      return valueStack->Push(typeIndex, scratch = l + r);
    case QSOP_SUBTRACT:
      return valueStack->Push(typeIndex, scratch = l - r);
    case QSOP_MULTIPLY:
      return valueStack->Push(typeIndex, scratch = l * r);
    case QSOP_DIVIDE:
      return valueStack->Push(typeIndex, scratch = l / (r == 0.0f ? 1.0f : r));
    case QSOP_MODULO:
      return valueStack->Push(typeIndex, scratch = std::fmod(l, r == 0.0f ? 1.0f : r));
    case QSOP_EQUAL:
      truth = l == r;
      break;
    case QSOP_NOT_EQUAL:
      truth = l != r;
      break;
    case QSOP_LESS:
      truth = l < r;
      break;
    case QSOP_GREATER:
      truth = l > r;
      break;
    case QSOP_LESS_EQUAL:
      truth = l <= r;
      break;
    case QSOP_GREATER_EQUAL:
      truth = l >= r;
      break;
    case QSOP_OR:
      truth = l != 0.0f || r != 0.0f;
      break;
    default:
      truth = l != 0.0f && r != 0.0f;
      break;
  }
  return valueStack->Push(QSCRIPT_TYPE_INT, truth);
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
