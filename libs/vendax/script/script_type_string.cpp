/*
 * Turns ints and floats into text and joins or compares them with strings on the value stack,
 * storing text in the variable stack on assignment. The binary operators take the top value as the
 * left operand and choose their branch by the type of the second, the right one. A type without a
 * branch returns false before anything is popped. Operands already popped are not put back when a
 * later step fails.
 */
#include "vendax/script/script_type_string.h"

#include "vendax/script/script_number.h"

#include <cstdint>
#include <cstring>

// A string on top stays as it is; a number is popped and its text pushed in its place.
bool QScriptStackTypeString::Convert(int sourceType) {
  if (sourceType == QSCRIPT_TYPE_STRING) return valueStack_->GetTopType() == QSCRIPT_TYPE_STRING;
  if (sourceType == QSCRIPT_TYPE_FLOAT) {
    float f;
    return valueStack_->Pop(QSCRIPT_TYPE_FLOAT, f) &&
           valueStack_->Push(typeIndex_, scratch = QScriptFloatText(f));
  }
  if (sourceType == QSCRIPT_TYPE_INT) {
    int32_t i;
    return valueStack_->Pop(QSCRIPT_TYPE_INT, i) &&
           valueStack_->Push(typeIndex_, scratch = QScriptIntChars(i).text);
  }
  return false;
}

bool QScriptStackTypeString::PushConstant(QFile *code) {
  return QScriptReadString(code, scratch) && valueStack_->Push(typeIndex_, scratch);
}

bool QScriptStackTypeString::Assign(int *id) {
  // Tested before the pop, so a variable of another type leaves the operand on the stack. A
  // missing variable passes, as the failed look-up ends the condition.
  if (varStack_->FindVariable(*id) && varStack_->GetFoundType() != typeIndex_)
    return WrongVariable(*id);
  int type = valueStack_->GetTopType();
  if (type == QSCRIPT_TYPE_FLOAT) {
    float f;
    if (!valueStack_->Pop(type, f)) return false;
    scratch = QScriptFloatText(f);
  } else if (type == QSCRIPT_TYPE_INT) {
    int32_t i;
    if (!valueStack_->Pop(type, i)) return false;
    scratch = QScriptIntChars(i).text;
  } else if (type == QSCRIPT_TYPE_STRING) {
    if (!valueStack_->Pop(type, scratch)) return false;
  } else {
    return false;
  }
  // The result is dropped: Set is false for a missing variable, yet the text is still pushed as
  // the assignment's value.
  varStack_->Set(*id, typeIndex_, scratch);
  return valueStack_->Push(typeIndex_, scratch);
}

bool QScriptStackTypeString::Add() {
  int rtype = valueStack_->GetSecondType();
  qstring &l = left_;
  if (rtype == QSCRIPT_TYPE_FLOAT) {
    float r;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    l += QScriptFloatText(r);
  } else if (rtype == QSCRIPT_TYPE_INT) {
    int32_t r;
    // With "ab" on top of 5, this pops "ab", then 5, and the text pushed below is "ab5".
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    QScriptIntChars digits(r);
    l += digits.text;
  } else if (rtype == QSCRIPT_TYPE_STRING) {
    qstring &r = right_;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    l += r;
  } else {
    return false;
  }
  // Tested after joining, when both operands are gone: a text over the limit leaves no result on
  // the stack.
  if (l.GetLength() > QSCRIPT_MAX_TEXT) {
    qwarn("QScriptStackTypeString::Add text longer than %d bytes.", QSCRIPT_MAX_TEXT);
    return false;
  }
  return valueStack_->Push(typeIndex_, scratch = l);
}

bool QScriptStackTypeString::Compare(bool equal) {
  int rtype = valueStack_->GetSecondType();
  qstring &l = left_;
  int32_t truth;
  if (rtype == QSCRIPT_TYPE_FLOAT) {
    float r;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    truth = l.IsFloat() && ((QScriptTextToFloat(l) == r) == equal);
  } else if (rtype == QSCRIPT_TYPE_INT) {
    int32_t r;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    // For "7" against 8 the inner test is false, so Equal gives 0 and NotEqual gives 1.
    truth = l.IsNumber() && ((QScriptTextToInt(l) == r) == equal);
  } else if (rtype == QSCRIPT_TYPE_STRING) {
    qstring &r = right_;
    if (!valueStack_->Pop(typeIndex_, l) || !valueStack_->Pop(rtype, r)) return false;
    truth = (strcmp(l.GetCString(), r.GetCString()) == 0) == equal;
  } else {
    return false;
  }
  scratch = l;
  return valueStack_->Push(QSCRIPT_TYPE_INT, truth);
}

bool QScriptStackTypeString::Equal() { return Compare(true); }
bool QScriptStackTypeString::NotEqual() { return Compare(false); }
