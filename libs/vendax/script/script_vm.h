// Runs one compiled script against its host's types and external functions.
// The code is untrusted (it travels with tracks and cars): every read is
// bounded by the loaded bytes and every opcode, operand, type index,
// function id, depth and variable type is checked; a violation stops the
// run in state 7 with a warning, values and variables cleared.
//
// A program is decoded once, at load, into fixed-size instructions (with
// common sequences fused) and run by one loop: numbers take inline paths,
// and everything else, every failure included, goes through the types'
// operations one instruction at a time, so messages and results are those
// of the code as written.
//
// The host's type manager and callback table must outlive its machines.
#pragma once

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_decoded_code.h"

#include <cstdint>
#include <vector>

class QFile;
class QScriptFuncTable;
class QScriptStack;
class QScriptStackTypeBase;
class QScriptStackTypeFloat;
class QScriptStackTypeInt;
class QScriptStackTypeString;
class QScriptTypeManager;
class QScriptVariableStack;

class QScriptVirtualMachine {
public:
  // States; Run also returns QSVM_END and QSVM_INTERRUPTED, which are never stored.
  enum {
    QSVM_READY = 0,       // a program is loaded and its signature matches
    QSVM_END = 1,         // the end instruction was reached; the program is rewound
    QSVM_INTERRUPTED = 2, // the next run continues after the interrupt
    QSVM_NO_PROGRAM = 3,  // initial, or the file does not exist
    QSVM_BAD_FILE = 4,    // not ".rcx", or another signature name
    QSVM_OLDER = 5,       // signature version lower than expected
    QSVM_NEWER = 6,       // signature version higher than expected
    QSVM_STOPPED = 7,     // an instruction failed; values and variables cleared
  };

  QScriptVirtualMachine(const qstring &signatureName, int signatureVersion,
                        QScriptFuncTable *callbacks, QScriptTypeManager *types, void *hostContext);
  ~QScriptVirtualMachine();
  QScriptVirtualMachine(const QScriptVirtualMachine &) = delete;
  QScriptVirtualMachine &operator=(const QScriptVirtualMachine &) = delete;

  int Load(const char *path); // the new state
  // Loads a program handed over as a file object (the compiler's type probes
  // run memory files); takes it over. Its name must end in ".rcx" as for Load.
  int LoadFile(QFile *program);
  int Run();        // 1, 2 or 7; the state 3..6 unchanged without a usable program
  void BindTypes(); // points the host's types at this machine's stacks
  void Reset();     // discards every value and variable; the position stays
  void ClearValueStack();
  static void ClearVarStack(QScriptTypeManager *types, QScriptVariableStack *vars);

  void GetSignature(qstring &name, int &version) const;
  void GetFileSignature(qstring &name, int &version); // empty and 0 without a file
  void dbgPrintVM();

  QScriptStack *GetValueStack() const { return valueStack_; }
  QScriptVariableStack *GetVariableStack() const { return varStack_; }
  int GetState() const { return state_; }
  void SetState(int s) { state_ = s; }
  static bool IsStopped(int state) { return state >= QSVM_NO_PROGRAM && state <= QSVM_STOPPED; }

  // Instructions one run may execute before it is stopped; 0 (the default)
  // means no limit. Lets a fuzzer run code that loops forever.
  void SetStepLimit(int64_t steps) { stepLimit_ = steps; }

private:
  enum { STEP_NEXT, STEP_END, STEP_STOP };

  // Checks the program's name and the signature at the start of code, and
  // decodes the code; the new state.
  int ReadSignature(const char *path);
  // QSVM_END, QSVM_INTERRUPTED or QSVM_STOPPED; Limited counts steps.
  template <bool Limited> int Execute();
  // A trace's run (script_vm_trace.cpp), and the runs of the traces it
  // leaves to: the index of the instruction the last one leaves to
  // (decoding may move the instructions); -1 when the first one's checks
  // failed before it changed anything, -2 - i when the instruction i must
  // run by itself (the checks of the trace there failed, or the last trace
  // left it to do what it could not).
  template <bool Limited> int RunTrace(int trace, int64_t &steps, int64_t limit);
  int CallTarget(const QScriptTraceOp *call); // the trace a call runs on registers of its own
  // One instruction through its types' operations, every check made and
  // reported (script_vm_step.cpp); the code file is left after it.
  int Step(const QScriptInsn &in, int64_t &steps, int64_t limit);
  bool Perform(const QScriptInsn &in, int op); // its operation; false when it fails
  bool NumbersBound() const; // the inline paths apply: the types work on this machine's stacks
  bool Fault(const char *fmt, ...) QPRINTF(2, 3); // warning, false
  // Operand word k of an instruction, as far as the code holds it.
  bool Operand(const QScriptInsn &in, int k, int32_t &value);
  QScriptStackTypeBase *Type(int index); // null with a warning when not registered
  QScriptStackTypeBase *TypeOperand(const QScriptInsn &in); // sets the current type
  QScriptStackTypeBase *TypeOfValue(int depth); // type of a stack value; sets the current type
  bool PopInt(int32_t &value);
  bool CheckDepth(int depth);
  static bool Operator(QScriptStackTypeBase *t, int op); // the operation of opcode 2..12
  // The work of the fused text instructions, out of the run loop; each
  // gives false (or -1) with nothing changed when a check fails.
  bool JoinText(QScriptInsn *in);
  bool JoinTexts(QScriptInsn *in); // of more than two operands
  bool JoinOnStack();              // an add that gives a text
  bool JoinOnTop(qstring &left, const char *digits, qstring *right);
  bool AssignText(QScriptInsn *in);
  bool PopText();
  int32_t TextLength(QScriptInsn *in);
  uint8_t *VariableAt(QScriptVarCache &c, int id, int type); // an int or a text variable
  uint8_t *GlobalText(QScriptVarCache &c, int id);

  // A call a trace runs on registers of its own (script_vm_trace.cpp): the
  // caller's trace to go back to (its registers the frame's below), and the
  // callee's registers.
  struct TraceFrame {
    const QScriptTrace *trace;
    const QScriptTraceOp *first, *call;
    QScriptTraceRef *refs;
    uint32_t address; // the return address the caller handed over
    uint32_t calleeR[256];
    uint8_t *calleeV[QSCRIPT_TRACE_REFS];
    int8_t calleeSection[QSCRIPT_TRACE_REFS];
  };
  static constexpr int TRACE_FRAMES = 200;
  std::vector<TraceFrame> traceFrames_; // made at the first such call

  QScriptFuncTable *callbacks_;
  QScriptTypeManager *typeManager_;
  QFile *code_ = nullptr;
  QScriptStack *valueStack_;
  QScriptVariableStack *varStack_;
  qstring signatureName_;
  int signatureVersion_;
  int state_ = QSVM_NO_PROGRAM;
  int currentOp_ = -1;
  bool interrupted_ = false;
  void *hostContext_;
  int codeStart_ = 0;
  int64_t stepLimit_ = 0;
  QScriptDecodedCode program_;
  unsigned loads_ = 0; // counts loads: a callback may load another program
  QScriptStackTypeInt *intType_;
  QScriptStackTypeFloat *floatType_;
  QScriptStackTypeString *stringType_;
  // operand registers of the instruction being executed
  int32_t id_ = 0;
  int32_t currentType_ = -1;
  int32_t section_ = 0;
};
