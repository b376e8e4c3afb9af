// The machine's decoded instruction set, defined once: the table below
// makes the ops (QScriptFastOp), the run loop's table of handlers and the
// count of code-file instructions each op stands for, so that none of them
// can fall out of step with the others.
//
// A single op is one instruction of the code file. A trace's op runs the
// trace compiled from its instruction on (script_trace.h). A fused op is a
// sequence the code generator writes, run as one step that counts as all
// of its instructions against the step limit; when any of its checks
// fails it falls back to its first instruction alone (QScriptInsn::single).
//
// X(op, handler, steps): the op QSF_<op>, the run loop's label L_<handler>
// (ops sharing one tell themselves apart by in->op), and the instructions
// of the code file it stands for; then the instruction or sequence, its
// operands named as in QScriptInsn.
#pragma once

#include <cstdint>

// clang-format off
#define QSCRIPT_FAST_OPS(X) \
  /* single */                                                                                                \
  X(SLOW,                    SLOW,                     1) /* run from the code file: could not be decoded */  \
  X(GENERIC,                 GENERIC,                  1) /* decoded, no inline form: the type's operation */ \
  X(END,                     END,                      1) /* end */                                           \
  X(LINK,                    LINK,                     0) /* go on at target (no instruction) */              \
  X(PUSH_INT,                PUSH_NUMBER,              1) /* pushconst int a */                               \
  X(PUSH_FLOAT,              PUSH_NUMBER,              1) /* pushconst float, a its bits */                   \
  X(PUSH_STRING,             PUSH_STRING,              1) /* pushconst string, a its index in the pool */     \
  X(PUSHVAR,                 PUSHVAR,                  1) /* pushvar type a */                                \
  X(ASSIGN,                  ASSIGN,                   1) /* = type a */                                      \
  X(OPERATOR,                OPERATOR,                 1) /* operator a (opcode 2..12) */                     \
  X(POP,                     POP,                      1) /* pop */                                           \
  X(COPY_TOP,                COPY_TOP,                 1) /* copy top */                                      \
  X(GOTO,                    GOTO,                     1) /* goto */                                          \
  X(ADDVAR,                  ADDVAR,                   1) /* addvar type a b, b local or global */            \
  X(KILLVAR,                 KILLVAR,                  1) /* killvar type a */                                \
  X(LOCK,                    LOCK,                     1) /* lock vars */                                     \
  X(UNLOCK,                  UNLOCK,                   1) /* unlock vars */                                   \
  X(EXTFUNC,                 EXTFUNC,                  1) /* extfunc a */                                     \
  X(INTERRUPT,               INTERRUPT,                1) /* interrupt */                                     \
  /* traces: as many instructions as the trace runs */                                                       \
  X(TRACE_NEW,               TRACE_NEW,                0) /* a trace may start here: made when first run */   \
  X(TRACE,                   TRACE,                    0) /* the trace from here */                           \
  /* fused */                                                                                                 \
  X(STRING_ADD_STORE,        STRING_ADD_STORE,         5) /* right, left, +, = string storeId, pop */         \
  X(STRING_LENGTH,           STRING_LENGTH,            2) /* pushvar string a, extfunc k (length) */

// clang-format on
//
// More on some rows:
// - STRING_ADD_STORE: the right operand is pushvar int a, pushvar string a
//   or pushconst string a; the left one pushconst string k (kType string)
//   or pushvar string b (vType string); arith2 is 1 when both are constant
//   lengths that can't be too long together. It also stands for a join of
//   3 to QSCRIPT_JOIN_PARTS operands of those kinds (count 2 n + 1): its
//   own instruction pushes the last one, a text, then each one before it
//   is pushed and added.

// The most operands a fused join of texts takes.
constexpr int QSCRIPT_JOIN_PARTS = 8;

enum QScriptFastOp : uint8_t {
#define QSCRIPT_FAST_OP_ENUM(op, handler, steps) QSF_##op,
  QSCRIPT_FAST_OPS(QSCRIPT_FAST_OP_ENUM)
#undef QSCRIPT_FAST_OP_ENUM
      QSF_COUNT
};

inline constexpr uint8_t QSCRIPT_FAST_OP_STEPS[] = {
#define QSCRIPT_FAST_OP_STEPS_OF(op, handler, steps) steps,
    QSCRIPT_FAST_OPS(QSCRIPT_FAST_OP_STEPS_OF)
#undef QSCRIPT_FAST_OP_STEPS_OF
};

// The instructions of the code file that an op stands for.
constexpr int QScriptSteps(QScriptFastOp op) { return QSCRIPT_FAST_OP_STEPS[op]; }

// Every single op but LINK is one instruction; the traces' and the fused
// ones follow them.
static_assert([] {
  for (int op = 0; op < QSF_TRACE_NEW; op++)
    if (QScriptSteps(QScriptFastOp(op)) != (op == QSF_LINK ? 0 : 1)) return false;
  return true;
}());
