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
// The code generator's sequences of texts are fused into one instruction,
// decided here; the fused instruction keeps its first instruction's own
// form (single) to fall back on, and counts as all the instructions it
// stands for. The ops are listed in script_fast_ops.h. Where a run may
// jump to (an address some constant holds, the instruction after a jump,
// the first of code decoded apart) a trace may start (script_trace.h):
// such an instruction's op asks for its trace the first time it runs.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_fast_ops.h"
#include "vendax/script/script_trace.h"
#include "vendax/script/script_variable_stack.h"

#include <cstdint>
#include <vector>

class QScriptStack;

struct QScriptInsn {
  static constexpr uint8_t NO_CODE = 255; // code: no opcode, or an unknown one (then in a)
  uint8_t op;                             // QScriptFastOp, maybe fused, or a trace's
  uint8_t single;                         // this instruction alone
  uint8_t count;                          // instructions that `plain` stands for
  uint8_t code;                           // its opcode
  uint8_t lastCode;                       // opcode of the last instruction that op stands for
  uint8_t plain;         // the op it runs when no trace runs from it (op, unless a trace's)
  uint8_t words;         // operand words the code holds for its own instruction (fewer: cut off)
  int32_t type;          // T operand
  int32_t a;             // id, k, function id, constant bits or string index; an unknown opcode
  int32_t b;             // section; fused: the variable's id
  int32_t kType;         // fused: the constant's type
  int32_t k;             // fused: the constant's bits
  int32_t vType;         // fused: the variable's type
  int32_t storeType;     // fused: the assigned variable's type
  int32_t storeId;       // fused: the assigned variable's id
  int32_t arith2;        // QSF_STRING_ADD_STORE: both operands constant and short enough
  int32_t trace;         // QSF_TRACE: its trace
  QScriptVarCache var;   // the variable read (pushvar, =, fused)
  QScriptVarCache store; // the variable assigned by a fused instruction
  QScriptVarCache var2;  // QSF_STRING_ADD_STORE: the left operand's variable
  int32_t target;        // LINK: the instruction index
  int32_t at;            // file offset
  int32_t next;          // file offset after it; -1 when not known before running
};
static_assert(sizeof(QScriptInsn) <= 128, "at most two cache lines");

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
  bool IsAddress(int offset) const { return offset >= 0 && offset <= Size(); }
  const qstring &String(int index) const { return strings_[index]; }
  int Size() const { return (int)bytes_.size(); }

  // The trace from the instruction at index head, with the values on the
  // stack as they are now (their types are the trace's to take): its
  // index, or -1 when no trace stands for more than what the instruction
  // runs alone. Decoding may move the instructions. (script_trace.cpp) The
  // top `taken` values are not there any more when the run gets to head.
  int CompileTrace(int head, const QScriptStack &values, int taken = 0);
  // The instruction after one where a trace stopped: a trace may start there.
  void MarkHead(int index);
  const QScriptTrace &Trace(int t) const { return traces_[t]; }
  void StopCalls(int t) { traces_[t].calls = 0; } // its calls made by the machine from now on
  const QScriptTraceOp *TraceOps() const { return traceOps_.data(); }
  QScriptTraceOp *MutableTraceOps() { return traceOps_.data(); } // a call's trace, once checked
  QScriptTraceRef *TraceRefs() { return traceRefs_.data(); }
  // An array's read or write in a trace: where it found the elements.
  QScriptArrayCache &ArrayCache(int i) { return arrayCaches_[i]; }

private:
  friend class QScriptTraceBuilder;

  int DecodeChain(int offset); // index of its first instruction
  bool DecodeOne(int offset, QScriptInsn &in);
  void Fuse(int first, int end);
  void MarkHeads(int first, int end);

  std::vector<uint8_t> bytes_;
  std::vector<QScriptInsn> insns_;
  std::vector<int32_t> indexAt_; // per offset 0..size, -1 when not decoded
  int offsets_ = 0;              // its size
  std::vector<qstring> strings_;
  std::vector<QScriptTrace> traces_;
  std::vector<QScriptTraceOp> traceOps_;
  std::vector<QScriptTraceRef> traceRefs_;
  std::vector<QScriptArrayCache> arrayCaches_; // one per AT_EXIT, its k
  int compiling_ = 0; // traces being made (one makes those of the functions it calls)
};
