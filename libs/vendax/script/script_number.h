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

// A divisor known ahead (2 <= |d| <= 2^24) as a multiplier and a shift, so
// that its quotient and remainder cost a multiply instead of a divide.
// False outside that range.
inline bool QScriptDivisorMagic(int32_t d, uint32_t &magic, int &shift) {
  if (d < 0 ? d < -(1 << 24) || d > -2 : d < 2 || d > (1 << 24)) return false;
  // The least p >= 32 with 2^p > nc * (d - 2^p % d), nc the largest
  // dividend whose remainder is d - 1: then ceil(2^p / d) is exact for
  // every int.
  const uint32_t ad = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
  const uint32_t t = 0x80000000u + ((uint32_t)d >> 31);
  const uint32_t anc = t - 1 - t % ad;
  int p = 31;
  uint32_t q1 = 0x80000000u / anc, r1 = 0x80000000u - q1 * anc;
  uint32_t q2 = 0x80000000u / ad, r2 = 0x80000000u - q2 * ad;
  uint32_t delta;
  do {
    p++;
    q1 *= 2;
    r1 *= 2;
    if (r1 >= anc) {
      q1++;
      r1 -= anc;
    }
    q2 *= 2;
    r2 *= 2;
    if (r2 >= ad) {
      q2++;
      r2 -= ad;
    }
    delta = ad - r2;
  } while (q1 < delta || (q1 == delta && r1 == 0));
  magic = q2 + 1;
  shift = p - 32;
  return true;
}
// a / d truncated toward zero, for the d of that magic and shift.
inline int32_t QScriptQuotientBy(int32_t a, int32_t d, uint32_t magic, int shift) {
  const int64_t m = d < 0 ? -(int64_t)magic : (int64_t)magic;
  const int32_t q = (int32_t)(((int64_t)a * m) >> (32 + shift));
  return q + (int32_t)((uint32_t)q >> 31);
}
// QScriptDivide and QScriptModulo by such a divisor.
inline int32_t QScriptDivideBy(int32_t a, int32_t d, uint32_t magic, int shift) {
  // (Below 2^24 the float quotient truncates to the exact one.)
  if ((uint32_t)a + 0xffffffu <= 0x1fffffeu) return QScriptQuotientBy(a, d, magic, shift);
  return QScriptDivide(a, d);
}
inline int32_t QScriptModuloBy(int32_t a, int32_t d, uint32_t magic, int shift) {
  return (int32_t)((uint32_t)a - (uint32_t)QScriptQuotientBy(a, d, magic, shift) * (uint32_t)d);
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
