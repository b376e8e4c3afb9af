// Word tables of the compiler: keyword codes, element (swizzle) names and
// the path normalisation of imports.
#pragma once

#include "vendax/core/qstring.h"

enum QScriptKeyword {
  QSKEY_TYPE = 0, // a registered type name (not a keyword)
  QSKEY_AND = 1,
  QSKEY_OR = 2,
  QSKEY_IF = 3,
  QSKEY_WHILE = 4, // also "for"
  QSKEY_ELSE = 5,
  QSKEY_TRUE = 6,
  QSKEY_FALSE = 7,
  QSKEY_VOID = 8,
  QSKEY_FUNC = 9,
  QSKEY_RETURN = 10,
  QSKEY_INTERRUPT = 11,
  QSKEY_IMPORT = 12,
  QSKEY_SHARED = 13,
  QSKEY_BREAK = 14,
  QSKEY_CONTINUE = 15,
  QSKEY_NONE = 16, // any other word
};

namespace QScriptCompBlocks {
class Constant;
}

// Exact, case-sensitive; 16 for any other word.
int GetKeywordCode(const char *word);
// Element index of "x".."w", "r".."a", "m00".."m33"; -1 for any other name.
int GetSwizzleValue(const char *name);
// A new int Constant of the element index; null for an unknown name.
QScriptCompBlocks::Constant *GetSwizzleIndex(const char *name);
// Backslashes to '/', then "seg/.." pairs removed while the first ".."
// follows a '/' at position 2 or later, is a whole segment and does not
// follow "." or "..".
qstring NormalizePath(const qstring &path);
