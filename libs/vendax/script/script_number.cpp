#include "vendax/script/script_number.h"

#include "vendax/core/qstring.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

int32_t QScriptFloatToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return (int32_t)v;
}

int32_t QScriptAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
int32_t QScriptSubtract(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
int32_t QScriptMultiply(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }

int32_t QScriptDivide(int32_t a, int32_t b) {
  if (b == 0) b = 1;
  if (b == -1) return QScriptSubtract(0, a);
  return a / b;
}

int32_t QScriptModulo(int32_t a, int32_t b) {
  if (b == 0) b = 1;
  if (b == -1) return 0;
  return a % b;
}

int32_t QScriptTextToInt(const qstring &s) { return s.ToInt(); }

float QScriptTextToFloat(const qstring &s) { return (float)s.ToFloat(); }

qstring QScriptIntText(int32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%d", v);
  return qstring(text);
}

qstring QScriptFloatText(float v) {
  char text[64];
  snprintf(text, sizeof text, "%f", (double)v);
  return qstring(text);
}
