// Traces: runs of number instructions from one instruction on, through
// calls, entries, exits and jumps whose targets are constants, compiled the
// first time the run reaches them into operations on registers. A value of
// the stack becomes a register, a variable that was there before the trace
// a place in the variables' buffer found once when the trace starts, and a
// variable the trace adds (a parameter, a local) a register, so that an
// expression of any shape, a call of any number of arguments or a
// function's locals cost no values pushed, popped, added, removed or
// looked up on the way. Nobody sees the stacks inside a trace: its exits
// leave them as the instructions would have.
//
// A trace runs whole or not at all: its first operations check everything
// any of its instructions would (the steps left, the values it takes from
// the stack and their types, room on both stacks, every variable its
// instructions find and the jumps' addresses), and it falls back to its
// first instruction alone when one fails. A test whose outcome the trace
// did not follow leaves it by an exit: operations that leave the stacks,
// the scratch values, the current type and opcode and the steps exactly as
// the instructions up to there leave them. A trace that comes back to its
// first instruction runs its next pass at once while the steps left allow.
//
// A function's trace may follow each way of its tests and run its calls of
// pure functions on registers of their own (CALL, RETURN): nothing anyone
// can see changes until the outermost call returns, and any other way out
// makes that call again by the machine, as it was.
#pragma once

#include "vendax/script/script_variable_stack.h"

#include <cstdint>

// clang-format off
// The operators of ints and floats, in the opcodes' order (QSOP_ADD ..).
#define QSCRIPT_TRACE_OPERATORS(X)                                                                  \
  X(ADD) X(SUBTRACT) X(MULTIPLY) X(DIVIDE) X(MODULO)                                               \
  X(EQUAL) X(NOT_EQUAL) X(LESS) X(GREATER) X(LESS_EQUAL) X(GREATER_EQUAL)
#define QSCRIPT_TRACE_COMPARISONS(X)                                                                \
  X(EQUAL) X(NOT_EQUAL) X(LESS) X(GREATER) X(LESS_EQUAL) X(GREATER_EQUAL)

// Each operation but the operators': its name and what it does (to, left,
// right: registers; k its constant; a variable is the trace's ref k).
#define QSCRIPT_TRACE_SINGLES(X)                                                                   \
  /* checks, before anything changes: a failed one gives the run back */                           \
  X(INPUTS)      /* the left values at the stack's top are numbers (bit d of k: the one at */    \
                 /* depth d a float, else an int), register d = the one at depth d; bit d of */    \
                 /* `to`: that one an address inside the code */                                   \
  X(ADDRESS)     /* left is an address inside the code */                                          \
  X(FIND)        /* the variable k: what a look-up of its id finds (read into `to` when left */  \
                 /* has 2) */                                                                      \
  X(FIND_LAST)   /* FIND (FIND_GLOBAL when left has 1), its value last in the buffer at its */     \
                 /* kill */                                                                        \
  X(FIND_GLOBAL) /* the variable k: the first global of its id (read the same) */                  \
  X(NO_LOCAL)    /* no local after the innermost scope mark has the id k */                        \
  X(NO_GLOBAL)   /* no global has the id k */                                                      \
  X(FIND_TEXT)   /* the text variable k: FIND's (FIND_GLOBAL's when left is 1) */                  \
  X(LENGTH_CALL) /* the external function k is the language's length() */                          \
  /* operations */                                                                                 \
  X(MOVE_K)      /* to = k */                                                                      \
  X(MOVE)        /* to = left */                                                                   \
  X(LOAD)        /* to = the variable k */                                                         \
  X(STORE)       /* the variable k = left */                                                       \
  X(STORE_K)     /* the variable `to` = the bits k */                                              \
  X(INT_TO_FLOAT) /* to = (float)left */                                                           \
  X(FLOAT_TO_INT) /* to = QScriptFloatToInt(left) */                                               \
  X(FLOAT_TRUTH) /* to = left as a float != 0 */                                                   \
  X(OR)          /* to = left != 0 || right != 0 (ints) */                                         \
  X(AND)         /* to = left != 0 && right != 0 (ints) */                                         \
  X(INT_FLOAT)   /* to = QScriptIntFloatOp(k, left int, right float) */                            \
  X(DIVIDE_BY)   /* to = left / k (ints), k's multiplier and shift in the DIVISOR after it */      \
  X(MODULO_BY)   /* to = left % k (ints), the same */                                              \
  X(DIVISOR)     /* (not run) its multiplier k, its shift right */                                 \
  X(TEXT_LENGTH) /* to = the length of the text variable k */                                      \
  X(EXIT_IF_ZERO) /* leave by the exit at operation k when left is 0 */                            \
  X(EXIT_UNLESS_ZERO) /* the same when left is not 0 */                                            \
  X(BRANCH)      /* go on at operation k: another way of the trace */                              \
  X(CALL)        /* the function at instruction k on registers of its own, its trace taking */    \
                 /* left values (as its inputs), to its result (right: 1 one, 2 a float); four */  \
                 /* CALL_DATA follow: the registers of the values (top first) and the exit at */  \
                 /* k that the machine makes the call by; the rest of them and the LEAVE at k */   \
                 /* the callee starts from; their floats, the variables and values (k) the */      \
                 /* caller has added, the text variable + 1 (| 128: the current type a text) */   \
                 /* whose text the callee starts from as the scratch value; the callee's trace once checked (-1 before), left 1 when */ \
                 /* it checks the values' types first, `to` 1 when each of its returns leaves */   \
                 /* the int scratch value and the current type */                                  \
  X(CALL_DATA)   /* (not run) */                                                                   \
  X(RETURN)      /* a return of left values: in a call on registers, back to the caller with */   \
                 /* to (right as CALL's); else the exit at k; RETURN_DATA follows: the address */  \
                 /* register, and the LEAVE at k of what the return leaves, the text variable */   \
                 /* + 1 it leaves as the text's scratch value (right: the current type a text) */  \
  X(RETURN_DATA) /* (not run) */                                                                   \
  X(EXITING)     /* an exit starts: in a call on registers, the outermost call made again by */   \
                 /* the machine */                                                                 \
  X(LOAD_AT)     /* to = the number variable of id left + k found now (right: 1 a float, 2 */      \
                 /* among the globals only); an AT_EXIT and its AT_HELD follow */                  \
  X(STORE_AT)    /* the number variable of id `to` + k (the same) = left */                         \
  X(AT_EXIT)     /* (not run) LOAD_AT's, STORE_AT's exit: at operation to | right << 8, taken */   \
                 /* when the variable is not found or is held; left AT_HELD follow; k its */       \
                 /* QScriptArrayCache */                                                           \
  X(AT_HELD)     /* (not run) the id k is held in register to (255: not one to take) */            \
  X(LOOP)        /* a pass ends: the exit at k unless the steps left allow another; what */     \
                 /* the pass leaves (left: 1 the current type int, 2 float; 4 the int scratch */   \
                 /* value 0, 8 `to`; right the float one's, 255 as it is); 16: AGAIN at once */    \
  X(AGAIN)       /* the next pass (the carried registers moved in between) */                      \
  /* an exit's operations, the last one leaving: first what the trace did */                       \
  /* to the variables' layout and left in place */                                                 \
  X(KILL)        /* killvar of the variable k found when the trace started */                      \
  X(UNLOCK)      /* unlock vars */                                                                 \
  X(LOCK)        /* lock vars */                                                                   \
  X(ADDVAR)      /* addvar of the variable k the trace added, = left */                            \
  X(ADDVAR_K)    /* the same of the variable `to`, = the bits k */                                 \
  X(DROP)        /* drop k values off the stack */                                                 \
  X(PUSH)        /* push left, a float when `to` is 1, an int when 0 */                            \
  X(PUSH_K)      /* push the bits k, the same */                                                   \
  X(FLOAT_SCRATCH_K) /* the float type's scratch value = the bits k */                            \
  X(TEXT_SCRATCH) /* the text type's scratch value = the text variable k (the current type */     \
                  /* a text when left is 1) */                                                     \
  X(LEAVE)       /* the current opcode and the steps run (QScriptLeaveOpcode, _Steps), go on */   \
                 /* at the instruction k; right: */                                                \
                 /* 1 by itself, not as a trace; 2, 4 the current type int, float; the int */      \
                 /* scratch value 8 the next slot's k, 16 its `to`; 32 the float one its left; */  \
                 /* 64 at the address in its right; 128: a FLOAT_SCRATCH_K before it */           \
  X(LEAVE_DATA)  /* (not run) LEAVE's slot: 255 for a register not named */
// clang-format on

enum QScriptTraceCode : uint8_t {
#define QSCRIPT_TRACE_INT_CODE(name) QST_INT_##name,
#define QSCRIPT_TRACE_INT_K_CODE(name) QST_INT_K_##name,
#define QSCRIPT_TRACE_FLOAT_CODE(name) QST_FLOAT_##name,
#define QSCRIPT_TRACE_FLOAT_K_CODE(name) QST_FLOAT_K_##name,
#define QSCRIPT_TRACE_UNLESS_CODE(name) QST_UNLESS_##name,
#define QSCRIPT_TRACE_UNLESS_K_CODE(name) QST_UNLESS_K_##name,
#define QSCRIPT_TRACE_SINGLE_CODE(name) QST_##name,
  // to = left op right, to = left op k: ints, then floats (a comparison
  // of floats gives an int)
  QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_INT_CODE) QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_INT_K_CODE)
      QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_FLOAT_CODE)
          QSCRIPT_TRACE_OPERATORS(QSCRIPT_TRACE_FLOAT_K_CODE)
  // leave by the exit at operation k unless the ints left op right compare
  // so; the _K_ forms: left op k, the exit at operation to | right << 8
  QSCRIPT_TRACE_COMPARISONS(QSCRIPT_TRACE_UNLESS_CODE)
      QSCRIPT_TRACE_COMPARISONS(QSCRIPT_TRACE_UNLESS_K_CODE)
          QSCRIPT_TRACE_SINGLES(QSCRIPT_TRACE_SINGLE_CODE)
#undef QSCRIPT_TRACE_INT_CODE
#undef QSCRIPT_TRACE_INT_K_CODE
#undef QSCRIPT_TRACE_FLOAT_CODE
#undef QSCRIPT_TRACE_FLOAT_K_CODE
#undef QSCRIPT_TRACE_UNLESS_CODE
#undef QSCRIPT_TRACE_UNLESS_K_CODE
#undef QSCRIPT_TRACE_SINGLE_CODE
              QST_CODES
};

struct QScriptTraceOp {
  uint8_t code; // QScriptTraceCode
  uint8_t to, left, right;
  int32_t k;
};

// A variable the trace finds when it starts, or one it adds.
struct QScriptTraceRef {
  int32_t id;
  int32_t type;
  int32_t section; // one the trace adds
  int32_t delta;   // FIND_LAST: how far the buffer's use is above its start at the kill
  QScriptVarCache cache;
};

// The most variables one trace finds or adds: the machine keeps each one's
// place while the trace runs.
constexpr int QSCRIPT_TRACE_REFS = 64;

// A LEAVE's current opcode sits in the low five bits of `to` (31: none
// yet), its steps in `left` and, above 255, in the top three bits of `to`.
constexpr int QSCRIPT_LEAVE_STEPS = 2047;
constexpr int QSCRIPT_LEAVE_NO_OPCODE = 31;
inline int QScriptLeaveOpcode(const QScriptTraceOp &leave) {
  const int o = leave.to & 31;
  return o == QSCRIPT_LEAVE_NO_OPCODE ? 255 : o;
}
inline int QScriptLeaveSteps(const QScriptTraceOp &leave) {
  return leave.left | (leave.to >> 5) << 8;
}

struct QScriptTrace {
  int32_t count; // instructions of the code file its longest way runs
  int32_t firstOp, ops;
  int32_t loopStart; // a trace that loops: the operation its next pass starts at
  int32_t loopSteps; // and the instructions a pass runs (-1: its ways differ)
  int32_t firstRef;
  int32_t growth;    // the most values it puts above the stack's values at once
  int32_t varGrowth; // the most variables it adds at once
  // A function's trace that its calls may run on registers of their own:
  // the values it takes (0: none may), the results it leaves (one a float
  // when resultFloat), which of the values are floats.
  int8_t params, results;
  uint8_t floats, resultFloat;
  uint8_t calls;  // its calls run on registers (until one had to be made again)
  uint8_t caller; // it has calls on registers
};
