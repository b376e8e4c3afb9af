/*
 * Names the opcodes for dumps and reads operands and constants out of compiled code. The readers
 * treat a null file and a short read alike: they return false and leave the output argument
 * unchanged, though the file position may have moved.
 */
#include "vendax/script/script_code.h"

#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <cstring>
#include <vector>

const char *QScriptOpName(int op) {
  // Indexed by opcode, so the entries must keep the order of QScriptOp; a name out of place would
  // mislabel its opcode in dumps.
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
  int32_t v;
  if (!code || code->ReadInt(&v) != 4) return false;
  value = v;
  return true;
}

bool QScriptReadFloat(QFile *code, float &value) {
  int32_t bits;
  if (!QScriptReadInt(code, bits)) return false;
  // Copies the four bytes as they are, because the code holds the IEEE bit pattern: 0x3F800000
  // becomes 1.0.
  memcpy(&value, &bits, sizeof value);
  return true;
}

bool QScriptReadString(QFile *code, qstring &value) {
  int16_t len;
  if (!code || code->ReadShort(&len) != 2) return false;
  // The length is unsigned in the file but read as signed: 0xFFFE arrives as -2 and the cast makes
  // it 65534.
  int n = uint16_t(len);
  // The extra zero byte terminates the text, which is assigned through a plain pointer; a zero
  // byte inside it therefore ends the value early.
  std::vector<char> text(n + 1, 0);
  if (n > 0 && code->Read(text.data(), n) != n) return false;
  value = text.data();
  return true;
}
