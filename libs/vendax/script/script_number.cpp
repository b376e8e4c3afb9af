/*
 * Converts between the text and number forms of the built-in int and float.
 */
#include "vendax/script/script_number.h"

#include "vendax/core/qstring.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

int32_t QScriptTextToInt(const qstring &s) { return s.ToInt(); }

float QScriptTextToFloat(const qstring &s) { return (float)s.ToFloat(); }

// to_chars writes no terminator, so one byte is kept back: "-2147483648" takes 11 of the 12.
QScriptIntChars::QScriptIntChars(int32_t v) {
  *std::to_chars(text, text + sizeof text - 1, v).ptr = 0;
}

qstring QScriptIntText(int32_t v) { return qstring(QScriptIntChars(v).text); }

qstring QScriptFloatText(float v) {
  char text[64];
  snprintf(text, sizeof text, "%f", (double)v);
  return qstring(text);
}
