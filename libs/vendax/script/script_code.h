// Compiled script code (.rcx): the instruction set, the type indices shared by
// the compiler, the machine and the stacks, and bounded readers of the code.
//
// File layout, little-endian, no padding:
//   u16 signature name length N, N bytes of name, i32 signature version,
//   then instructions to the end of the file.
// An instruction is an i32 opcode and its i32 operands; only the constant of
// pushconst is encoded by its type (int i32, float 4-byte IEEE single,
// string u16 length + bytes). Code addresses are absolute file offsets.
// Binary operators: the right operand is pushed first, so the left one is on
// top and its type's operation runs.
#pragma once

#include <cstdint>

class QFile;
class qstring;

// Type indices
enum {
  QSCRIPT_TYPE_HOST_LAST = 35, // 0..35 are registered by the host
  QSCRIPT_TYPE_FILE = 36,
  QSCRIPT_TYPE_STRING = 37,
  QSCRIPT_TYPE_INT = 38, // also every comparison and logical result
  QSCRIPT_TYPE_FLOAT = 39,
  QSCRIPT_TYPE_NONE = 40,    // "void": a function without result
  QSCRIPT_TYPE_UNKNOWN = 41, // compiler only
  QSCRIPT_MAX_TYPES = 40,    // entries of the type table
};

// Longest text a script value may grow to: what the code and the network
// record can carry, and a bound on what hostile code can make the host hold.
enum { QSCRIPT_MAX_TEXT = 65535 };

// Instruction set. T is a type-index operand; "pop int" takes the top value,
// which must be an int. Columns: operands, effect, and what the current
// type becomes (- unchanged).
// clang-format off
enum QScriptOp {
  QSOP_ASSIGN_OFFSET = 0,   // T k    pop int i; T.Assign into variable i+k; value stays  | T
  QSOP_ASSIGN = 1,          // T id   T.Assign into variable id; value stays              | T
  QSOP_ADD = 2,             //        Add of the top value's type                         | -
  QSOP_SUBTRACT = 3,        //        Subtract                                            | -
  QSOP_MULTIPLY = 4,        //        Multiply                                            | -
  QSOP_DIVIDE = 5,          //        Divide                                              | -
  QSOP_MODULO = 6,          //        Modulo                                              | -
  QSOP_EQUAL = 7,           //        Equal                                               | -
  QSOP_NOT_EQUAL = 8,       //        NotEqual                                            | -
  QSOP_LESS = 9,            //        Less                                                | -
  QSOP_GREATER = 10,        //        Greater                                             | -
  QSOP_LESS_EQUAL = 11,     //        LessEqual                                           | -
  QSOP_GREATER_EQUAL = 12,  //        GreaterEqual                                        | -
  QSOP_OR = 13,             //        a = top as bool, b = next as bool; push int a||b    | -
  QSOP_AND = 14,            //        the same, push int a&&b                             | -
  QSOP_CONVERT = 15,        // T      top value replaced by its conversion to T           | T
  QSOP_ADDVAR = 16,         // T id s new zero variable; s: 0 local, 1 global, 2 shared   | T
  QSOP_KILLVAR = 17,        // T id   remove variable id                                  | T
  QSOP_PUSHCONST = 18,      // T c    push the constant c that follows in the code        | T
  QSOP_PUSHVAR = 19,        // T id   push a copy of variable id                          | T
  QSOP_PUSHVAR_OFFSET = 20, // T k    pop int i; push a copy of variable i+k              | T
  QSOP_POP = 21,            //        discard the top value                               | its type
  QSOP_POP_AT = 22,         //        pop int d; remove the value d below the new top     | its type
  QSOP_COPY_TOP = 23,       //        push a copy of the top value with the current type  | -
  QSOP_COPY_AT = 24,        //        pop int d; push a copy of the value d below the top | its type
  QSOP_LOCK_VARS = 25,      //        open a local scope                                  | -
  QSOP_UNLOCK_VARS = 26,    //        close the innermost local scope                     | -
  QSOP_EXTFUNC = 27,        // id     call external function id                           | -
  QSOP_INTERRUPT = 28,      //        suspend; the next run continues after it            | -
  QSOP_GOTO = 29,           //        c = top as bool; pop int a; jump to a when !c       | -
  QSOP_END = 30,            //        end the run, rewind to the first instruction        | -
  QSOP_COUNT = 30,          // opcodes that have a handler
};
// clang-format on

// Dump name of an opcode; "undefined" for 30 and anything outside 0..29.
const char *QScriptOpName(int op);

// Bounded readers of compiled code: false when the code ends first.
bool QScriptReadInt(QFile *code, int32_t &value);
bool QScriptReadFloat(QFile *code, float &value);
bool QScriptReadString(QFile *code, qstring &value); // u16 length, then the bytes
