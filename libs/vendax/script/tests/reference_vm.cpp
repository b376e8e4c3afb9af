/*
 * Runs compiled script bytes by reading one four-byte opcode at a time and calling the handler
 * registered for it. Load or LoadFile must first accept a program and its signature, since Run
 * does nothing unless the state is QSVM_READY. Handlers read their operands from the same file
 * object, then let a type object from the type manager work on the value and variable stacks. The
 * file position serves as the program counter, which is why an interrupted run can go on where it
 * left off. A handler that returns false ends the loop, and unless it was an interrupt, values and
 * variables are cleared.
 */
#include "reference_vm.h"

#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_variable_stack.h"
#include "vendax/script/script_vm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The callbacks, types and host context are borrowed, while the two stacks are created here and
// deleted by the destructor.
QScriptReferenceMachine::QScriptReferenceMachine(const qstring &signatureName, int signatureVersion,
                                                 QScriptFuncTable *callbacks,
                                                 QScriptTypeManager *types, void *hostContext)
    : callbacks_(callbacks), typeManager_(types), valueStack_(new QScriptStack),
      varStack_(new QScriptVariableStack), signatureName_(signatureName),
      signatureVersion_(signatureVersion), hostContext_(hostContext) {
  BindTypes();
  handlers_[QSOP_ASSIGN_OFFSET] = OpAssignOffset;
  handlers_[QSOP_ASSIGN] = OpAssign;
  // One handler serves the whole range, so an opcode inserted between these two would also land in
  // OpOperator and run its default case.
  for (int op = QSOP_ADD; op <= QSOP_GREATER_EQUAL; op++) handlers_[op] = OpOperator;
  handlers_[QSOP_OR] = OpLogic;
  handlers_[QSOP_AND] = OpLogic;
  handlers_[QSOP_CONVERT] = OpConvert;
  handlers_[QSOP_ADDVAR] = OpAddVar;
  handlers_[QSOP_KILLVAR] = OpKillVar;
  handlers_[QSOP_PUSHCONST] = OpPushConst;
  handlers_[QSOP_PUSHVAR] = OpPushVar;
  handlers_[QSOP_PUSHVAR_OFFSET] = OpPushVarOffset;
  handlers_[QSOP_POP] = OpPop;
  handlers_[QSOP_POP_AT] = OpPopAt;
  handlers_[QSOP_COPY_TOP] = OpCopyTop;
  handlers_[QSOP_COPY_AT] = OpCopyAt;
  handlers_[QSOP_LOCK_VARS] = OpLockVars;
  handlers_[QSOP_UNLOCK_VARS] = OpUnlockVars;
  handlers_[QSOP_EXTFUNC] = OpExtFunc;
  handlers_[QSOP_INTERRUPT] = OpInterrupt;
  handlers_[QSOP_GOTO] = OpGoto;
}

QScriptReferenceMachine::~QScriptReferenceMachine() {
  // Clearing needs the type manager and both stacks, so it comes before the deletes, and the type
  // manager must outlive the machine.
  Reset();
  delete valueStack_;
  delete varStack_;
  delete code_;
}

// Several machines can share one type manager, which works on the stacks set last. Each machine
// therefore has to bind its own before running type operations.
void QScriptReferenceMachine::BindTypes() { typeManager_->SetStacks(valueStack_, varStack_); }

void QScriptReferenceMachine::Reset() {
  ClearValueStack();
  QScriptVirtualMachine::ClearVarStack(typeManager_, varStack_);
}

void QScriptReferenceMachine::ClearValueStack() {
  // The variable stack is unbound while values are popped; Run binds both stacks again.
  typeManager_->SetStacks(valueStack_, nullptr);
  while (valueStack_->GetCount() > 0) {
    QScriptStackTypeBase *t = typeManager_->GetType(valueStack_->GetTopType());
    int before = valueStack_->GetCount();
    if (t) t->Pop();
    // If the type is unknown or its Pop removed nothing, the value is dropped directly, or the
    // loop would repeat on the same value.
    if (valueStack_->GetCount() == before) valueStack_->Drop();
  }
}

int QScriptReferenceMachine::Load(const char *path) {
  // The old program goes first, along with its values and variables, so a failed load does not
  // bring it back.
  if (code_) {
    delete code_;
    code_ = nullptr;
    Reset();
  }
  interrupted_ = false;
  if (!path || !QFileExists(path)) return state_ = QSVM_NO_PROGRAM;
  code_ = new QFile(path, QFile::MEMORY | QFile::READ);
  return ReadSignature(path);
}

int QScriptReferenceMachine::ReadSignature(const char *path) {
  size_t n = strlen(path);
  // The ending is compared with case, and a path shorter than four characters is refused before
  // the pointer arithmetic.
  if (n < 4 || strcmp(path + n - 4, ".rcx") != 0) return state_ = QSVM_BAD_FILE;
  qstring name;
  int32_t version;
  // The name is compared before the version is read, so a foreign name gives QSVM_BAD_FILE
  // whatever its version. For a machine of version 955, a file with 956 is QSVM_NEWER and one with
  // 954 is QSVM_OLDER.
  if (!QScriptReadString(code_, name) ||
      strcmp(name.GetCString(), signatureName_.GetCString()) != 0 ||
      !QScriptReadInt(code_, version))
    state_ = QSVM_BAD_FILE;
  else if (version > signatureVersion_)
    state_ = QSVM_NEWER;
  else if (version < signatureVersion_)
    state_ = QSVM_OLDER;
  else
    state_ = QSVM_READY;
  // First byte after the header, to which Run rewinds at the end instruction. With RcxAssembler's
  // default header this is 2 + 7 + 4 = 13.
  codeStart_ = (int)code_->Tell();
  return state_;
}

// After QSVM_END the next call starts again from the top, with values and variables kept. After
// QSVM_INTERRUPTED it continues behind the interrupt. After a failure the state stays
// QSVM_STOPPED, so further calls return at once until a new load.
int QScriptReferenceMachine::Run() {
  if (state_ != QSVM_READY) return state_;
  if (!code_) return state_ = QSVM_NO_PROGRAM; // a host set the state by hand
  interrupted_ = false;
  BindTypes();
  int64_t steps = 0;
  for (;;) {
    int32_t op;
    int at = (int)code_->Tell();
    if (!QScriptReadInt(code_, op)) {
      Fault("code ends at %d without an end instruction", at);
      break;
    }
    currentOp_ = op;
    if (op == QSOP_END) {
      code_->Seek(codeStart_, 0);
      return QSVM_END;
    }
    // The opcode indexes handlers_ below, so it must be in range first.
    if (op < 0 || op >= QSOP_COUNT) {
      Fault("unknown opcode %d at %d", op, at);
      break;
    }
    // Zero or less means no limit. The count is local to this call, so a resumed run starts at
    // zero again. With a limit of 3 the fourth instruction faults, but an end instruction is not
    // counted.
    if (stepLimit_ > 0 && ++steps > stepLimit_) {
      limitReached_ = true;
      Fault("more than %lld instructions in one run", (long long)stepLimit_);
      break;
    }
    currentHandler_ = handlers_[op];
    if (!currentHandler_(this)) {
      // An interrupt also returns false, and only the flag tells it from a failure. A handler that
      // has already reported its reason gets this second message, which adds the instruction and
      // its position.
      if (!interrupted_) Fault("instruction '%s' at %d failed", QScriptOpName(op), at);
      break;
    }
  }
  if (interrupted_) return QSVM_INTERRUPTED;
  Reset();
  state_ = QSVM_STOPPED;
  qwarn("QScriptVirtualMachine::Run script stopped; values and variables cleared.");
  return QSVM_STOPPED;
}

void QScriptReferenceMachine::GetSignature(qstring &name, int &version) const {
  name = signatureName_;
  version = signatureVersion_;
}

void QScriptReferenceMachine::GetFileSignature(qstring &name, int &version) {
  name = "";
  version = 0;
  if (!code_) return;
  // The position is saved and put back because an interrupted run resumes from it.
  long pos = code_->Tell();
  code_->Seek(0, 0);
  int32_t v;
  if (QScriptReadString(code_, name) && QScriptReadInt(code_, v))
    version = v;
  else
    name = "";
  code_->Seek(pos, 0);
}

void QScriptReferenceMachine::dbgPrintVM() {
  qmsg("-----------------\n");
  qmsg("dbgPrintVM Start\n");
  qmsg("FilePos: %d\n", code_ ? (int)code_->Tell() : 0);
  qmsg("Op '%s'\n", QScriptOpName(currentOp_));
  valueStack_->Dump();
  varStack_->Dump();
  qmsg("dbgPrintVM End\n");
  qmsg("-----------------\n");
}

// Only logs, cutting the text at 255 characters; the false it returns lets callers report and fail
// in one statement. Stopping is left to Run.
bool QScriptReferenceMachine::Fault(const char *fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  qwarn("QScriptVirtualMachine::Run %s.", text);
  return false;
}

bool QScriptReferenceMachine::Operand(int32_t &value) {
  if (QScriptReadInt(code_, value)) return true;
  return Fault("code ends inside an instruction");
}

QScriptStackTypeBase *QScriptReferenceMachine::Type(int index) {
  QScriptStackTypeBase *t = typeManager_->GetType(index);
  if (!t) Fault("type %d does not exist", index);
  return t;
}

QScriptStackTypeBase *QScriptReferenceMachine::TypeOperand() {
  int32_t t;
  if (!Operand(t)) return nullptr;
  // Remembered for OpCopyTop, which has no type operand of its own.
  currentType_ = t;
  return Type(t);
}

// Depth 0 is the top value. This overwrites currentType_, so handlers that must not disturb
// OpCopyTop save and restore it.
QScriptStackTypeBase *QScriptReferenceMachine::TypeOfValue(int depth) {
  if (!CheckDepth(depth)) return nullptr;
  currentType_ = valueStack_->GetTypeAt(depth);
  return Type(currentType_);
}

bool QScriptReferenceMachine::PopInt(int32_t &value) {
  return valueStack_->Pop(QSCRIPT_TYPE_INT, value);
}

bool QScriptReferenceMachine::CheckDepth(int depth) {
  // With 3 values, depths 0 to 2 are valid; on an empty stack none is.
  if (depth >= 0 && depth < valueStack_->GetCount()) return true;
  return Fault("depth %d beyond the stack (%d values)", depth, valueStack_->GetCount());
}

// Handlers: operands first, then the type operation.

bool QScriptReferenceMachine::OpAssignOffset(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  int32_t k, i;
  if (!t || !vm->Operand(k) || !vm->PopInt(i)) return false;
  // The id is the constant from the code plus the index from the stack: 100 and 3 give 103. Adding
  // as unsigned makes an overflow wrap instead of being undefined.
  vm->id_ = (int32_t)((uint32_t)i + (uint32_t)k);
  return t->Assign(&vm->id_);
}

bool QScriptReferenceMachine::OpAssign(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id_)) return false;
  return t->Assign(&vm->id_);
}

bool QScriptReferenceMachine::OpOperator(QScriptReferenceMachine *vm) {
  int keep = vm->currentType_;
  // The type of the top value alone selects the implementation; the value below is not looked at
  // here.
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  vm->currentType_ = keep;
  if (!t) return false;
  switch (vm->currentOp_) {
    case QSOP_ADD:
      return t->Add();
    case QSOP_SUBTRACT:
      return t->Subtract();
    case QSOP_MULTIPLY:
      return t->Multiply();
    case QSOP_DIVIDE:
      return t->Divide();
    case QSOP_MODULO:
      return t->Modulo();
    case QSOP_EQUAL:
      return t->Equal();
    case QSOP_NOT_EQUAL:
      return t->NotEqual();
    case QSOP_LESS:
      return t->Less();
    case QSOP_GREATER:
      return t->Greater();
    case QSOP_LESS_EQUAL:
      return t->LessEqual();
    default:
      return t->GreaterEqual();
  }
}

bool QScriptReferenceMachine::OpLogic(QScriptReferenceMachine *vm) {
  int keep = vm->currentType_;
  bool a = false, b = false;
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  if (!t) return false;
  // Both values are popped whatever the first one is, so the stack shrinks equally in each case.
  // Each is turned into a bool by its own type, so the two types may differ.
  t->PopAsBool(&a);
  t = vm->TypeOfValue(0);
  vm->currentType_ = keep;
  if (!t) return false;
  t->PopAsBool(&b);
  int32_t result = vm->currentOp_ == QSOP_OR ? (a || b) : (a && b);
  return vm->valueStack_->Push(QSCRIPT_TYPE_INT, result);
}

bool QScriptReferenceMachine::OpConvert(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->CheckDepth(0)) return false;
  // The operand names the type that does the conversion, and it is told the type of the value now
  // on top.
  return t->Convert(vm->valueStack_->GetTopType());
}

bool QScriptReferenceMachine::OpAddVar(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id_) || !vm->Operand(vm->section_)) return false;
  // This relies on LOCAL being the lowest section number and SHARED the highest.
  if (vm->section_ < QSCRIPT_SECTION_LOCAL || vm->section_ > QSCRIPT_SECTION_SHARED)
    return vm->Fault("variable section %d does not exist", vm->section_);
  if (vm->section_ == QSCRIPT_SECTION_SHARED && !t->IsSharingAllowed())
    return vm->Fault("variables of type %d can not be shared", vm->currentType_);
  return t->AddVariable(vm->id_, vm->section_);
}

bool QScriptReferenceMachine::OpKillVar(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id_)) return false;
  return t->RemoveVariable(vm->id_);
}

bool QScriptReferenceMachine::OpPushConst(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  // The type reads the constant itself, since its length varies: an int takes four bytes, a string
  // a length and its text. It must consume exactly those bytes, or the next opcode is read from
  // the wrong place.
  return t && t->PushConstant(vm->code_);
}

bool QScriptReferenceMachine::OpPushVar(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id_)) return false;
  return t->PushVariable(vm->id_);
}

bool QScriptReferenceMachine::OpPushVarOffset(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  int32_t k, i;
  if (!t || !vm->Operand(k) || !vm->PopInt(i)) return false;
  vm->id_ = (int32_t)((uint32_t)i + (uint32_t)k);
  return t->PushVariable(vm->id_);
}

bool QScriptReferenceMachine::OpPop(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  return t && t->Pop();
}

bool QScriptReferenceMachine::OpPopAt(QScriptReferenceMachine *vm) {
  // The depth is popped before it is used, so 0 means the value that lay directly under it.
  if (!vm->PopInt(vm->id_)) return false;
  QScriptStackTypeBase *t = vm->TypeOfValue(vm->id_);
  return t && t->PopAt(&vm->id_);
}

bool QScriptReferenceMachine::OpCopyTop(QScriptReferenceMachine *vm) {
  // Uses the type left by an earlier instruction, not the type of the top value, so the code must
  // have set a matching one before.
  QScriptStackTypeBase *t = vm->Type(vm->currentType_);
  return t && vm->CheckDepth(0) && t->CopyTop();
}

bool QScriptReferenceMachine::OpCopyAt(QScriptReferenceMachine *vm) {
  if (!vm->PopInt(vm->id_)) return false;
  QScriptStackTypeBase *t = vm->TypeOfValue(vm->id_);
  return t && t->CopyAt(&vm->id_);
}

bool QScriptReferenceMachine::OpLockVars(QScriptReferenceMachine *vm) {
  vm->varStack_->Lock();
  return true;
}

bool QScriptReferenceMachine::OpUnlockVars(QScriptReferenceMachine *vm) {
  vm->varStack_->Unlock();
  return true;
}

bool QScriptReferenceMachine::OpExtFunc(QScriptReferenceMachine *vm) {
  if (!vm->Operand(vm->id_)) return false;
  // Checked first so that an unknown id is reported by number. A false result from the call itself
  // ends the run as a failure.
  if (!vm->callbacks_->GetCallback(vm->id_))
    return vm->Fault("external function %d does not exist", vm->id_);
  return vm->callbacks_->Call(vm->id_, vm->valueStack_, vm->hostContext_);
}

bool QScriptReferenceMachine::OpInterrupt(QScriptReferenceMachine *vm) {
  // The flag must be set before returning false, or Run would treat this as a failure and clear
  // the stacks.
  vm->interrupted_ = true;
  return false;
}

bool QScriptReferenceMachine::OpGoto(QScriptReferenceMachine *vm) {
  int keep = vm->currentType_;
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  vm->currentType_ = keep;
  bool condition = false;
  int32_t address;
  // The condition lies above the address. Both are popped even when no jump follows, so the stack
  // is the same on either path.
  if (!t || !t->PopAsBool(&condition) || !vm->PopInt(address)) return false;
  if (condition) return true;
  // Addresses count from the start of the file, header included. An address equal to the size
  // passes, and the next opcode read then faults at the end of the code.
  if (address < 0 || address > vm->code_->Size())
    return vm->Fault("jump to %d outside the code", address);
  return vm->code_->Seek(address, 0);
}
// Loading a program that is already a file object, without a path on disk.

int QScriptReferenceMachine::LoadFile(QFile *program) {
  if (code_) {
    delete code_;
    code_ = nullptr;
    Reset();
  }
  interrupted_ = false;
  if (!program || !program->IsOpen()) {
    delete program;
    return state_ = QSVM_NO_PROGRAM;
  }
  code_ = program;
  // Reading starts at the file object's current position, so it should stand at the header. Its
  // name must end in .rcx, as a path would.
  return ReadSignature(program->GetName());
}
