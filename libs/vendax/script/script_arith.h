// The built-in number operators, shared by the int and float types and the
// machine's inline paths so that both compute every result the same way.
// op is the instruction's opcode (QSOP_ADD .. QSOP_AND).
#pragma once

#include "vendax/script/script_code.h"
#include "vendax/script/script_number.h"

#include <cmath>
#include <cstdint>

// The comparisons (QSOP_EQUAL .. QSOP_GREATER_EQUAL): 1 or 0.
template <class T> inline int32_t QScriptCompare(int op, T l, T r) {
  switch (op) {
    case QSOP_EQUAL:
      return l == r;
    case QSOP_NOT_EQUAL:
      return l != r;
    case QSOP_LESS:
      return l < r;
    case QSOP_GREATER:
      return l > r;
    case QSOP_LESS_EQUAL:
      return l <= r;
    default:
      return l >= r;
  }
}

// An int left operand with an int right one.
inline int32_t QScriptIntOp(int op, int32_t l, int32_t r) {
  switch (op) {
    case QSOP_ADD:
      return QScriptAdd(l, r);
    case QSOP_SUBTRACT:
      return QScriptSubtract(l, r);
    case QSOP_MULTIPLY:
      return QScriptMultiply(l, r);
    case QSOP_DIVIDE:
      return QScriptDivide(l, r);
    case QSOP_MODULO:
      return QScriptModulo(l, r);
    case QSOP_OR:
      return l != 0 || r != 0;
    case QSOP_AND:
      return l != 0 && r != 0;
    default:
      return QScriptCompare(op, l, r);
  }
}

// An int left operand with a float right one: computed in double, the
// result truncated to an int.
inline int32_t QScriptIntFloatOp(int op, int32_t l, float r) {
  double dl = l, dr = r;
  switch (op) {
    case QSOP_ADD:
      return QScriptFloatToInt(dl + dr);
    case QSOP_SUBTRACT:
      return QScriptFloatToInt(dl - dr);
    case QSOP_MULTIPLY:
      return QScriptFloatToInt(dl * dr);
    case QSOP_DIVIDE:
      return QScriptFloatToInt(dl / (dr == 0.0 ? 1.0 : dr));
    case QSOP_MODULO:
      return QScriptFloatToInt(std::fmod(dl, dr == 0.0 ? 1.0 : dr));
    case QSOP_OR:
      return l != 0 || r != 0.0f;
    case QSOP_AND:
      return l != 0 && r != 0.0f;
    default:
      return QScriptCompare(op, dl, dr);
  }
}

// True for the operators whose float result is a float (the arithmetic);
// the others give an int truth.
inline bool QScriptFloatResultIsFloat(int op) { return op >= QSOP_ADD && op <= QSOP_MODULO; }

// A float left operand with a float right one (an int right one is
// converted first); a truth comes back as 1.0f or 0.0f.
inline float QScriptFloatOp(int op, float l, float r) {
  switch (op) {
    case QSOP_ADD:
      return l + r;
    case QSOP_SUBTRACT:
      return l - r;
    case QSOP_MULTIPLY:
      return l * r;
    case QSOP_DIVIDE:
      return l / (r == 0.0f ? 1.0f : r);
    case QSOP_MODULO:
      return std::fmod(l, r == 0.0f ? 1.0f : r);
    case QSOP_OR:
      return l != 0.0f || r != 0.0f;
    case QSOP_AND:
      return l != 0.0f && r != 0.0f;
    default:
      return QScriptCompare(op, l, r);
  }
}
