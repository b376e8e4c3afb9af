// Number rules of the built-in types: int arithmetic wraps in two's
// complement, float-to-int conversion is total, text-to-number follows the
// C library's atoi/atof.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

class qstring;

// A float from its four bytes, and its four bytes (the machine keeps
// numbers as their bits).
inline float QScriptFloatOf(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}
inline uint32_t QScriptBitsOf(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  return bits;
}

// Toward zero; NaN 0; saturates at the int range.
inline int32_t QScriptFloatToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)v;
}
inline int32_t QScriptAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t QScriptSubtract(int32_t a, int32_t b) {
  return (int32_t)((uint32_t)a - (uint32_t)b);
}
inline int32_t QScriptMultiply(int32_t a, int32_t b) {
  return (int32_t)((uint32_t)a * (uint32_t)b);
}
// In single precision, as the language has always divided ints: beyond
// 2^24 the quotient is the float's, truncated toward zero (saturating);
// b 0 taken as 1.
inline int32_t QScriptDivide(int32_t a, int32_t b) {
  if (b == 0) b = 1;
  return QScriptFloatToInt((float)a / (float)b);
}
// b 0 taken as 1; x % -1 = 0.
inline int32_t QScriptModulo(int32_t a, int32_t b) {
  if (b == 0) b = 1;
  if (b == -1) return 0;
  return a % b;
}

// A 16-bit string or one without any text buffer reads as -1.
int32_t QScriptTextToInt(const qstring &s);
float QScriptTextToFloat(const qstring &s);
qstring QScriptIntText(int32_t v); // "%d"
// The same digits without a string to allocate.
struct QScriptIntChars {
  explicit QScriptIntChars(int32_t v);
  char text[12];
};
qstring QScriptFloatText(float v); // "%f"
