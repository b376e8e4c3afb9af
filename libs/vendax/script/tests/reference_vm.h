// Test-only: the first interpreter of compiled scripts, which reads every
// instruction from the code file as it runs and dispatches through a handler
// table. Kept unchanged as the oracle that the machine in use is compared
// against, step by step, by the differential tests and fuzz target.
#pragma once

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"

#include <cstdint>

class QFile;
class QScriptFuncTable;
class QScriptStack;
class QScriptStackTypeBase;
class QScriptTypeManager;
class QScriptVariableStack;

class QScriptReferenceMachine {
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

  QScriptReferenceMachine(const qstring &signatureName, int signatureVersion,
                          QScriptFuncTable *callbacks, QScriptTypeManager *types,
                          void *hostContext);
  ~QScriptReferenceMachine();
  QScriptReferenceMachine(const QScriptReferenceMachine &) = delete;
  QScriptReferenceMachine &operator=(const QScriptReferenceMachine &) = delete;

  int Load(const char *path); // the new state
  // Loads a program handed over as a file object (the compiler's type probes
  // run memory files); takes it over. Its name must end in ".rcx" as for Load.
  int LoadFile(QFile *program);
  int Run();        // 1, 2 or 7; the state 3..6 unchanged without a usable program
  void BindTypes(); // points the host's types at this machine's stacks
  void Reset();     // discards every value and variable; the position stays
  void ClearValueStack();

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
  // Whether the limit has stopped a run since the machine was made.
  bool LimitReached() const { return limitReached_; }

private:
  typedef bool (*Handler)(QScriptReferenceMachine *vm);

  // Checks the program's name and the signature at the start of code; the new state.
  int ReadSignature(const char *path);
  bool Fault(const char *fmt, ...) QPRINTF(2, 3); // warning, false
  bool Operand(int32_t &value);
  QScriptStackTypeBase *Type(int index);        // null with a warning when not registered
  QScriptStackTypeBase *TypeOperand();          // reads T, sets the current type
  QScriptStackTypeBase *TypeOfValue(int depth); // type of a stack value; sets the current type
  bool PopInt(int32_t &value);
  bool CheckDepth(int depth);

  static bool OpAssignOffset(QScriptReferenceMachine *vm);
  static bool OpAssign(QScriptReferenceMachine *vm);
  static bool OpOperator(QScriptReferenceMachine *vm);
  static bool OpLogic(QScriptReferenceMachine *vm);
  static bool OpConvert(QScriptReferenceMachine *vm);
  static bool OpAddVar(QScriptReferenceMachine *vm);
  static bool OpKillVar(QScriptReferenceMachine *vm);
  static bool OpPushConst(QScriptReferenceMachine *vm);
  static bool OpPushVar(QScriptReferenceMachine *vm);
  static bool OpPushVarOffset(QScriptReferenceMachine *vm);
  static bool OpPop(QScriptReferenceMachine *vm);
  static bool OpPopAt(QScriptReferenceMachine *vm);
  static bool OpCopyTop(QScriptReferenceMachine *vm);
  static bool OpCopyAt(QScriptReferenceMachine *vm);
  static bool OpLockVars(QScriptReferenceMachine *vm);
  static bool OpUnlockVars(QScriptReferenceMachine *vm);
  static bool OpExtFunc(QScriptReferenceMachine *vm);
  static bool OpInterrupt(QScriptReferenceMachine *vm);
  static bool OpGoto(QScriptReferenceMachine *vm);

  Handler handlers_[QSOP_COUNT];
  QScriptFuncTable *callbacks_;
  QScriptTypeManager *typeManager_;
  QFile *code_ = nullptr;
  QScriptStack *valueStack_;
  QScriptVariableStack *varStack_;
  qstring signatureName_;
  int signatureVersion_;
  int state_ = QSVM_NO_PROGRAM;
  Handler currentHandler_ = nullptr;
  int currentOp_ = -1;
  bool interrupted_ = false;
  void *hostContext_;
  int codeStart_ = 0;
  int64_t stepLimit_ = 0;
  bool limitReached_ = false;
  // operand registers of the instruction being executed
  int32_t id_ = 0;
  int32_t currentType_ = -1;
  int32_t section_ = 0;
};
