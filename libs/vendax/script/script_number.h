// Number rules of the built-in types: int arithmetic wraps in two's
// complement, float-to-int conversion is total, text-to-number follows the
// C library's atoi/atof.
#pragma once

#include <cstdint>

class qstring;

int32_t QScriptFloatToInt(double v); // toward zero; NaN 0; saturates at the int range
int32_t QScriptAdd(int32_t a, int32_t b);
int32_t QScriptSubtract(int32_t a, int32_t b);
int32_t QScriptMultiply(int32_t a, int32_t b);
int32_t QScriptDivide(int32_t a, int32_t b); // toward zero; b 0 taken as 1; INT_MIN / -1 = INT_MIN
int32_t QScriptModulo(int32_t a, int32_t b); // b 0 taken as 1; x % -1 = 0

// A 16-bit string or one without any text buffer reads as -1.
int32_t QScriptTextToInt(const qstring &s);
float QScriptTextToFloat(const qstring &s);
qstring QScriptIntText(int32_t v); // "%d"
qstring QScriptFloatText(float v); // "%f"
