// The machine's decoded instruction set, defined once: the table below
// makes the ops (QScriptFastOp), the run loop's table of handlers and the
// count of code-file instructions each op stands for, so that none of them
// can fall out of step with the others.
//
// A single op is one instruction of the code file. A fused op is a sequence
// the code generator writes, run as one step that counts as all of its
// instructions against the step limit; when any of its checks fails it
// falls back to its first instruction alone (QScriptInsn::single).
//
// X(op, handler, steps): the op QSF_<op>, the run loop's label L_<handler>
// (ops sharing one tell themselves apart by in->op), and the instructions
// of the code file it stands for; then the instruction or sequence, its
// operands named as in QScriptInsn, sequences written with
//   K  pushconst kType k            op  operator arith (op2: operator arith2)
//   V  pushvar vType b              S   = storeType storeId, pop
//   J  pushconst int targetAt, pushconst int 0, goto: a jump
//   R  pushconst int 1, copy at, pushconst int 2, pop at, pushconst int 0,
//      goto: a return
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
  /* fused */                                                                                                 \
  X(JUMP,                    JUMP,                     3) /* J */                                             \
  X(CONST_VAR_OP,            CONST_VAR_OP,             3) /* K V op */                                        \
  X(CONST_VAR_OP_STORE,      CONST_VAR_OP_STORE,       5) /* K V op S */                                      \
  X(VAR_OP,                  VAR_OP,                   2) /* pushvar type a, op */                            \
  X(VAR_OP_STORE,            VAR_OP,                   4) /* pushvar type a, op S */                          \
  X(CONST_VAR_BRANCH,        CONST_VAR_BRANCH,         4) /* K V op (a comparison), goto */                   \
  X(TEST,                    CONST_VAR_BRANCH,         5) /* pushconst int targetAt, CONST_VAR_BRANCH */      \
  X(ASSIGN_POP,              ASSIGN_POP,               2) /* = type a, pop */                                 \
  X(RETURN,                  RETURN,                   6) /* R */                                             \
  X(INT_CONST_VAR_OP,        INT_CONST_VAR_OP,         3) /* CONST_VAR_OP of ints */                          \
  X(INT_CONST_VAR_OP_STORE,  INT_CONST_VAR_OP_STORE,   5) /* CONST_VAR_OP_STORE of ints */                    \
  X(INT_VAR_OP_STORE,        INT_VAR_OP_STORE,         4) /* VAR_OP_STORE of ints */                          \
  X(INT_TEST,                INT_TEST,                 5) /* TEST of ints */                                  \
  X(INT_EXPR_STORE,          INT_EXPR_STORE,           7) /* EXPR_STORE of ints */                            \
  X(UNLOCK_RETURN,           RETURN,                   7) /* unlock vars, R */                                \
  X(ADDVAR_ASSIGN_POP,       ADDVAR_ASSIGN_POP,        3) /* addvar type a b, = type a, pop */                \
  X(EXPR_STORE,              EXPR_STORE,               7) /* K V op, pushvar v2Type b2, op2 S */              \
  X(CONST_EXPR_STORE,        CONST_EXPR_STORE,         7) /* pushconst type a, K V op, op2 S */               \
  X(FLOAT_CONST_VAR_OP_STORE,FLOAT_CONST_VAR_OP_STORE, 5) /* CONST_VAR_OP_STORE of floats, op + - * / % */    \
  X(FLOAT_EXPR_STORE,        FLOAT_EXPR_STORE,         7) /* EXPR_STORE of floats, op op2 + - * / % */        \
  X(FLOAT_CONST_EXPR_STORE,  FLOAT_CONST_EXPR_STORE,   7) /* CONST_EXPR_STORE of floats, the same */          \
  X(CALL,                    CALL,                     7) /* pushconst int a, K V op of ints, J */            \
  X(ENTRY,                   ENTRY,                    4) /* lock vars, addvar type a local, = type a, pop */ \
  X(KILL_JUMP,               KILL_JUMP,                4) /* killvar type a, J */                             \
  X(ENTRY_TEST,              ENTRY,                    9) /* ENTRY, then INT_TEST of its parameter */         \
  X(PUSHVAR_KILL_JUMP,       KILL_JUMP,                5) /* pushvar type a, killvar type a, J */             \
  X(STRING_ADD_STORE,        STRING_ADD_STORE,         5) /* right, left, +, = string storeId, pop */         \
  X(STRING_LENGTH,           STRING_LENGTH,            2) /* pushvar string a, extfunc k (length) */          \
  X(STRING_CONST_STORE,      STRING_CONST_STORE,       3) /* pushconst string a, = string storeId, pop */     \
  X(OP_KILL_JUMP,            OP_KILL_JUMP,             5) /* op (+ or -), killvar vType b, J */               \
  X(INT_STEP_JUMP,           INT_STEP_JUMP,            8) /* INT_CONST_VAR_OP_STORE, J */                     \
  X(INT_VAR_TEST,            INT_VAR_TEST,             5) /* TEST of ints, pushvar int b2 in place of K */ \
  X(ENTRY_TWO,               ENTRIES,                  7) /* ENTRY, addvar vType b local, = vType b, pop */   \
  X(ENTRY_THREE,             ENTRIES,                 10) /* ENTRY_TWO, the same of storeType storeId */      \
  X(KILL_TWO,                KILL_TWO,                 2) /* killvar type a, killvar vType b */          \
  X(INT_EXPR_TEST,           INT_EXPR_TEST,            7) /* INT_TEST, op2 with K2 on the variable first */ \
  X(INT_VAR_OP,              INT_VAR_OP,               2) /* VAR_OP of ints */ \
  X(INT_OP_OP,               INT_OP_OP,                2) /* operator a, operator arith2, of ints */ \
  X(INT_CONST_VAR_OP_OP,     INT_CONST_VAR_OP_OP,      4) /* INT_CONST_VAR_OP, operator arith2 on an int */ \
  X(CALL_VAR,                CALL,                     5) /* pushconst int a, pushvar int b, J */ \
  X(CALL_ARGS,               CALL_ARGS,                4) /* pushconst int a, b2 arguments, J */

// clang-format on
//
// More on some rows:
// - CALL: a call with one argument, a its return address; CALL_VAR the
//   same with an int variable as the argument. ENTRY: a
//   function's entry taking its one parameter. KILL_JUMP, PUSHVAR_KILL_JUMP,
//   OP_KILL_JUMP: a function's exit on its way to its return, without a
//   result, with its parameter or with an operator's result. ENTRY_TEST:
//   b2 is 1 when PUSHVAR_KILL_JUMP of the parameter follows the test.
// - STRING_ADD_STORE: the right operand is pushvar int a, pushvar string a
//   or pushconst string a; the left one pushconst string k (kType string)
//   or pushvar string b (vType string); arith2 is 1 when both are constant
//   lengths that can't be too long together.
// - INT_STEP_JUMP: a loop's step and its jump back to the loop's test,
//   which it runs at once when that is an INT_TEST.
// - INT_VAR_TEST: a loop's or an if's test of two int variables (a limit
//   held in a variable).
// - CALL_ARGS: a call of two or three int arguments, each a pushconst
//   int, a pushvar int or an INT_CONST_VAR_OP (the instructions after it,
//   b2 of them); with theirs it stands for in->count instructions.
// - ENTRY_TWO, ENTRY_THREE: a function's entry taking two or three number
//   parameters of different ids, the last one on top. KILL_TWO: two number
//   locals of different ids leaving, the first one last in the buffer.
// - INT_EXPR_TEST: an int test of a variable with an operator and a
//   constant, as `if $i % 3 == 0`: pushconst int targetAt, pushconst int k,
//   then K2 V op2 (K2: pushconst int b2, op2: arith2), then the comparison
//   arith and the goto.
// - The INT_ and FLOAT_ rows are their general form with every operand and
//   the assigned variable of that type.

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

// Every single op but LINK is one instruction; the fused ones follow them.
static_assert([] {
  for (int op = 0; op < QSF_JUMP; op++)
    if (QScriptSteps(QScriptFastOp(op)) != (op == QSF_LINK ? 0 : 1)) return false;
  return true;
}());
