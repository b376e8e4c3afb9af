// A loaded program decoded once into fixed-size instructions with their
// operands resolved, so that the machine never parses the code while it
// runs. Each decoded instruction keeps the file offset it came from; a map
// from offset to instruction serves jumps and resumption. What can't be
// decoded ahead (bytes that are no instruction, operands cut off by the end
// of the code, a host type's own constant) is left to the machine's step
// that reads the code file as it stands. Code reached at an offset that the
// first pass did not meet (a jump into the middle of an instruction, or past
// such a place) is decoded when it is first reached.
//
// Common sequences of the code generator are fused into one instruction,
// decided here; the fused instruction keeps its first instruction's own
// form (single) to fall back on, and counts as all the instructions it
// stands for. The ops are listed in script_fast_ops.h.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_fast_ops.h"
#include "vendax/script/script_variable_stack.h"

#include <cstdint>
#include <vector>

// A function that only computes with int values, run without its own
// instructions: one step of it, on registers (QScriptPureStep::PARAM the
// parameters, LOCAL its locals in their order, TEMP the values on the
// stack, SCRATCH one more).
struct QScriptPureStep {
  enum Kind : uint8_t { CONST, MOVE, OP, OP_CONST, END };
  enum : uint8_t { PARAM = 0, LOCAL = 3, TEMP = 6, SCRATCH = 10, REGISTERS = 11 };
  static constexpr int LOCALS = TEMP - LOCAL, DEPTH = SCRATCH - TEMP;
  // The kind with its operator (QSOP_ADD .. QSOP_GREATER_EQUAL), as a loop
  // kernel jumps on it; a loop kernel's END after its test is TESTED, after
  // its body BACK.
  enum Code : uint8_t {
    C_CONST,
    C_MOVE,
    C_TESTED,
    C_BACK,
    C_END,
    C_OP,
    C_OP_CONST = C_OP + QSOP_GREATER_EQUAL - QSOP_ADD + 1,
    CODES = C_OP_CONST + QSOP_GREATER_EQUAL - QSOP_ADD + 1
  };
  static constexpr uint8_t CodeOf(Kind kind, int32_t op) {
    if (kind == OP) return (uint8_t)(C_OP + op - QSOP_ADD);
    if (kind == OP_CONST) return (uint8_t)(C_OP_CONST + op - QSOP_ADD);
    return kind == END ? (uint8_t)C_END : (uint8_t)kind;
  }
  uint8_t code;  // CodeOf its kind and operator
  uint8_t to;    // the register set
  uint8_t left;  // OP, OP_CONST, MOVE, END: the register read (the left operand)
  uint8_t right; // OP: the right operand's register
  int32_t k;     // CONST: the value; OP_CONST: the right operand
};

// A loop whose step, test and body only compute with int variables, run
// as register steps pass after pass (LoopKernel): registers 0..5 its
// variables, the others as a function's.
struct QScriptLoopKernel {
  static constexpr int VARIABLES = QScriptPureStep::TEMP;
  int steps;     // its first step: the step and the test, the test's result last (END)
  int body;      // the body's first step (its END after its last)
  int bodyAt;    // the body's first instruction
  int exit;      // where a test that fails goes
  int bodyCount; // the instructions of the body
  int testCount; // and of the test
  int variables;
  int32_t ids[VARIABLES];
  QScriptVarCache caches[VARIABLES];
};

// The orders a comparison (QSOP_EQUAL .. QSOP_GREATER_EQUAL) holds for:
// bit 0 less, 1 equal, 2 greater.
constexpr uint8_t QScriptHolds(int op) {
  static_assert(QSOP_NOT_EQUAL == QSOP_EQUAL + 1 && QSOP_LESS == QSOP_EQUAL + 2 &&
                QSOP_GREATER == QSOP_EQUAL + 3 && QSOP_LESS_EQUAL == QSOP_EQUAL + 4 &&
                QSOP_GREATER_EQUAL == QSOP_EQUAL + 5);
  //                           >=   <=   >    <    !=   ==  (in each: > == <)
  constexpr uint32_t HOLDS = 0b0110'0011'0100'0001'0101'0010;
  return (uint8_t)(HOLDS >> ((op - QSOP_EQUAL) * 4) & 7);
}

struct QScriptInsn {
  static constexpr uint8_t NO_CODE = 255; // code: no opcode, or an unknown one (then in a)
  uint8_t op;                             // QScriptFastOp, maybe fused
  uint8_t single;                         // this instruction alone
  uint8_t count;                          // instructions that op stands for
  uint8_t code;                           // its opcode
  uint8_t lastCode;                       // opcode of the last instruction that op stands for
  uint8_t targetOp;      // fused jump: the op at target once that is known (QSF_SLOW before)
  uint8_t words;         // operand words the code holds for its own instruction (fewer: cut off)
  uint8_t holds;         // arith a comparison: QScriptHolds of it
  int32_t type;          // T operand
  int32_t a;             // id, k, function id, constant bits or string index; an unknown opcode
  int32_t b;             // section; fused: the variable's id
  int32_t kType;         // fused: the constant's type; QSF_ENTRY, _TWO, _THREE with b2: the
                         // instructions from the body to the exit's jump
  int32_t k;             // fused: the constant's bits; QSF_ENTRY, _TWO, _THREE with b2: the
                         // function's constant, or its first step (1 << 30 in b2)
  int32_t vType;         // fused: the variable's type
  int32_t arith;         // fused: the operator's opcode
  int32_t storeType;     // fused: the assigned variable's type
  int32_t storeId;       // fused: the assigned variable's id
  QScriptVarCache var;   // the variable read (pushvar, =, fused)
  QScriptVarCache store; // the variable assigned by a fused instruction
  int32_t b2;            // QSF_INT_EXPR_STORE: the second variable's id; QSF_ENTRY_TEST: 1
                         // when the exit with its parameter as the result follows the test,
                         // 2 when an int constant pushed and the parameter's exit do;
                         // QSF_CALL_ARGS: its arguments; QSF_ENTRY, _TWO, _THREE: what the
                         // function computes when that is all it does (Operation), or
                         // 1 << 30 | its variables when it runs as steps (PureSteps), or 0;
                         // QSF_INT_STEP_JUMP: its loop kernel + 1, -1 for none, 0 not asked
  int32_t v2Type;        // QSF_EXPR_STORE: the second variable's type; QSF_ENTRY, _TWO,
                         // _THREE with b2: the exit's jump's distance
  int32_t arith2;        // QSF_INT_EXPR_STORE: the second operator; QSF_ENTRY_TWO, _THREE:
                         // the instructions whose caches it primes (Primes)
  QScriptVarCache var2;  // QSF_INT_EXPR_STORE: the second variable
  int32_t targetAt;      // fused jump: the address
  int32_t target;        // fused jump: instruction index, -1 until first taken
  int32_t at;            // file offset
  int32_t next;          // file offset after it; -1 when not known before running
};
static_assert(sizeof(QScriptInsn) == 128, "two cache lines");

class QScriptDecodedCode {
public:
  void Decode(const uint8_t *code, int size, int codeStart);
  void Clear();

  // The instruction at a file offset, decoded now when it was not reached
  // before; -1 outside 0..size. Decoding may move the instructions.
  int IndexAt(int offset) {
    if (offset < 0 || offset > (int)bytes_.size()) return -1;
    int i = indexAt_[offset];
    return i >= 0 ? i : DecodeChain(offset);
  }
  // The instruction at a file offset when it was decoded before; -1 when
  // not, or outside 0..size. Never decodes.
  int KnownAt(int offset) const {
    return (uint32_t)offset < (uint32_t)offsets_ ? indexAt_[offset] : -1;
  }
  QScriptInsn *Insns() { return insns_.data(); }
  // The instruction at a file offset, decoded now when new (decoding may
  // move the instructions); null outside the code.
  QScriptInsn *InsnAt(int offset) {
    int i = KnownAt(offset);
    if (i < 0 && (i = IndexAt(offset)) < 0) return nullptr;
    return insns_.data() + i;
  }
  // A fused jump's target, found the first time it is taken (decoded when
  // new: the instructions may move) and kept with the op found there; -1
  // for an address outside the code.
  int ResolveTarget(QScriptInsn *from);
  bool IsAddress(int offset) const { return offset >= 0 && offset <= Size(); }
  const qstring &String(int index) const { return strings_[index]; }
  // The steps of a function run as steps, from its entry's k on.
  const QScriptPureStep *PureSteps(int first) const { return pure_.data() + first; }
  int Size() const { return (int)bytes_.size(); }
  // The loop kernel of the INT_STEP_JUMP at index `at` whose target is
  // known: its index, -1 when its loop is not of that form. Made the first
  // time asked (which may decode: the instructions may move).
  int LoopKernel(int at);
  QScriptLoopKernel &Loop(int k) { return loops_[k]; }

private:
  int DecodeChain(int offset); // index of its first instruction
  bool DecodeOne(int offset, QScriptInsn &in);
  void Fuse(int first, int end);
  bool IsConst(int i, int type, int value) const;
  uint32_t Primes(int i, int end) const;
  void Operation(int i, int end);
  void PureSteps(int i, int end); // when Operation does not apply

  std::vector<uint8_t> bytes_;
  std::vector<QScriptInsn> insns_;
  std::vector<int32_t> indexAt_; // per offset 0..size, -1 when not decoded
  int offsets_ = 0;              // its size
  std::vector<qstring> strings_;
  std::vector<QScriptPureStep> pure_;
  std::vector<QScriptLoopKernel> loops_;
};
