#include "vendax/script/script_code.h"

#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <cstring>
#include <vector>

const char *QScriptOpName(int op) {
  static const char *const names[QSOP_COUNT] = {"assign offset",
                                                "=",
                                                "+",
                                                "-",
                                                "*",
                                                "/",
                                                "%",
                                                "==",
                                                "!=",
                                                "<",
                                                ">",
                                                "<=",
                                                ">=",
                                                "||",
                                                "&&",
                                                "convert",
                                                "addvar",
                                                "killvar",
                                                "pushconst",
                                                "pushvar val",
                                                "pushvar offset",
                                                "pop",
                                                "pop stack offset",
                                                "Copy top stack",
                                                "Copy offset",
                                                "lock vars",
                                                "unlock vars",
                                                "extfunc",
                                                "interrupt",
                                                "goto"};
  if (op < 0 || op >= QSOP_COUNT) return "undefined";
  return names[op];
}

bool QScriptReadInt(QFile *code, int32_t &value) {
  uint8_t b[4];
  if (!code || code->Read(b, 4) != 4) return false;
  value =
      (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
  return true;
}

bool QScriptReadFloat(QFile *code, float &value) {
  int32_t bits;
  if (!QScriptReadInt(code, bits)) return false;
  memcpy(&value, &bits, sizeof value);
  return true;
}

bool QScriptReadString(QFile *code, qstring &value) {
  uint8_t b[2];
  if (!code || code->Read(b, 2) != 2) return false;
  int n = b[0] | b[1] << 8;
  std::vector<char> text(n + 1, 0);
  if (n > 0 && code->Read(text.data(), n) != n) return false;
  value = text.data();
  return true;
}
