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
// stands for.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>
#include <vector>

enum QScriptFastOp : uint8_t {
  QSF_SLOW,     // executed from the code file: what could not be decoded
  QSF_GENERIC,  // decoded, without an inline form: the type's own operation
  QSF_END,      // opcode 30
  QSF_LINK,     // continue at target; stands for no instruction
  QSF_PUSH_INT, // pushconst of an int (a) or a float (a holds its bits)
  QSF_PUSH_FLOAT,
  QSF_PUSH_STRING, // a: index in the string pool
  QSF_PUSHVAR,     // type, a: id
  QSF_ASSIGN,      // type, a: id
  QSF_OPERATOR,    // a: opcode 2..12
  QSF_POP,
  QSF_COPY_TOP,
  QSF_GOTO,
  QSF_ADDVAR, // type, a: id, b: section
  QSF_KILLVAR,
  QSF_LOCK,
  QSF_UNLOCK,
  QSF_EXTFUNC, // a: id
  QSF_INTERRUPT,
  // Fused
  QSF_JUMP,             // pushconst int target, pushconst int 0, goto
  QSF_CONST_VAR_OP,       // pushconst kType k, pushvar vType b, operator arith
  QSF_CONST_VAR_OP_STORE, // the same, then = storeType storeId, pop
  QSF_VAR_OP,             // pushvar type a, operator arith
  QSF_VAR_OP_STORE,       // the same, then = storeType storeId, pop
  QSF_CONST_VAR_BRANCH,   // pushconst kType k, pushvar vType b, comparison arith, goto
  QSF_TEST,               // pushconst int targetAt, then as QSF_CONST_VAR_BRANCH
  QSF_ASSIGN_POP,         // = type a, pop
  QSF_RETURN, // pushconst int 1, Copy offset, pushconst int 2, pop stack offset, pushconst int 0, goto
  // The same for ints only (the constant, the variables and the operand on the stack)
  QSF_INT_CONST_VAR_OP,
  QSF_INT_CONST_VAR_OP_STORE,
  QSF_INT_VAR_OP_STORE,
  QSF_INT_TEST,
  // pushconst int k, pushvar int b, operator arith, pushvar int b2, operator arith2,
  // = int storeId, pop: a variable assigned the result of two operators
  QSF_INT_EXPR_STORE,
  QSF_UNLOCK_RETURN,    // unlock vars, then as QSF_RETURN
  QSF_ADDVAR_ASSIGN_POP, // addvar type a b, = type a, pop: a declaration with its value
  // pushconst kType k, pushvar vType b, operator arith, pushvar v2Type b2, operator arith2,
  // = storeType storeId, pop
  QSF_EXPR_STORE,
  // pushconst type a, pushconst kType k, pushvar vType b, operator arith, operator arith2,
  // = storeType storeId, pop
  QSF_CONST_EXPR_STORE,
  // Floats only, every operator an arithmetic one: the forms above with
  // every operand and the assigned variable a float.
  QSF_FLOAT_CONST_VAR_OP_STORE,
  QSF_FLOAT_EXPR_STORE,
  QSF_FLOAT_CONST_EXPR_STORE,
  // The call protocol. pushconst int return address, pushconst int k,
  // pushvar int b, operator arith, then a jump (pushconst int targetAt,
  // pushconst int 0, goto): a call with one argument.
  QSF_CALL,
  // lock vars, addvar type a local, = type a, pop: a function's entry
  // taking its one parameter.
  QSF_ENTRY,
  // killvar type a, then a jump: a function's exit on its way to its return.
  QSF_KILL_JUMP,
  // An entry, then the int test of its parameter against a constant
  // (QSF_INT_TEST's sequence): the test of a recursion's end.
  QSF_ENTRY_TEST,
  // pushvar type a, killvar type a, then a jump: a function's exit with
  // its parameter as the result.
  QSF_PUSHVAR_KILL_JUMP,
  // Texts. The right operand (pushvar int a, pushvar string a, or pushconst
  // string a), the left one (pushconst string k when kType is string,
  // pushvar string b when vType is), +, = string storeId, pop: a variable
  // assigned a text joined to a number's digits or to another text.
  // arith2 is 1 when both are constant lengths that can't be too long.
  QSF_STRING_ADD_STORE,
  // pushvar string a, extfunc k (the language's length()): a text's length.
  QSF_STRING_LENGTH,
  // pushconst string a, = string storeId, pop: a text constant assigned.
  QSF_STRING_CONST_STORE,
  // + or - (arith), killvar vType b, then a jump: a function's exit with
  // the result of an operator.
  QSF_OP_KILL_JUMP,
};

// Where a variable was found, valid while the variable stack's layout stays.
struct QScriptVarCache {
  uint64_t layout = 0;
  int32_t offset = 0; // of its value in the variable buffer
  // A local last found this many entries after the innermost scope mark
  // (-1: not a local): checked there first when the layout changed.
  int32_t local = -1;
};

struct QScriptInsn {
  uint8_t op;       // QScriptFastOp, maybe fused
  uint8_t single;   // this instruction alone
  uint8_t count;    // instructions that op stands for
  uint8_t code;     // its opcode (255 when it has none)
  uint8_t lastCode; // opcode of the last instruction that op stands for
  uint8_t targetOp; // fused jump: the op at target once that is known (QSF_SLOW before)
  int32_t type;     // T operand
  int32_t a;        // id, k, function id, constant bits or string index
  int32_t b;        // section; fused: the variable's id
  int32_t kType;    // fused: the constant's type
  int32_t k;        // fused: the constant's bits
  int32_t vType;    // fused: the variable's type
  int32_t arith;    // fused: the operator's opcode
  int32_t storeType; // fused: the assigned variable's type
  int32_t storeId;   // fused: the assigned variable's id
  QScriptVarCache var;   // the variable read (pushvar, =, fused)
  QScriptVarCache store; // the variable assigned by a fused instruction
  int32_t b2;            // QSF_INT_EXPR_STORE: the second variable's id; QSF_ENTRY_TEST: 1
                         // when the exit with its parameter as the result follows the test
  int32_t v2Type;        // QSF_EXPR_STORE: the second variable's type
  int32_t arith2;        // QSF_INT_EXPR_STORE: the second operator
  QScriptVarCache var2;  // QSF_INT_EXPR_STORE: the second variable
  int32_t targetAt; // fused jump: the address
  int32_t target;   // fused jump: instruction index, -1 until first taken
  int32_t at;       // file offset
  int32_t next;     // file offset after it; -1 when not known before running
};

class QScriptDecodedCode {
public:
  void Decode(const uint8_t *code, int size, int codeStart);
  void Clear();

  // The instruction at a file offset, decoded now when it was not reached
  // before; -1 outside 0..size. Decoding may move the instructions.
  int IndexAt(int offset) {
    if (offset < 0 || offset > (int)bytes.size()) return -1;
    int i = indexAt[offset];
    return i >= 0 ? i : DecodeChain(offset);
  }
  // The instruction at a file offset when it was decoded before; -1 when
  // not, or outside 0..size. Never decodes.
  int KnownAt(int offset) const {
    return (uint32_t)offset < (uint32_t)offsets ? indexAt[offset] : -1;
  }
  QScriptInsn *Insns() { return insns.data(); }
  const qstring &String(int index) const { return strings[index]; }
  int Size() const { return (int)bytes.size(); }

private:
  int DecodeChain(int offset); // index of its first instruction
  bool DecodeOne(int offset, QScriptInsn &in);
  void Fuse(int first, int end);
  bool IsConst(int i, int type, int value) const;

  std::vector<uint8_t> bytes;
  std::vector<QScriptInsn> insns;
  std::vector<int32_t> indexAt; // per offset 0..size, -1 when not decoded
  int offsets = 0;              // its size
  std::vector<qstring> strings;
};
