#include "vendax/script/script_number.h"

#include "vendax/core/qstring.h"

#include <cstdio>
#include <cstdlib>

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
