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



QScriptReferenceMachine::QScriptReferenceMachine(const qstring &signatureName, int signatureVersion,
                                             QScriptFuncTable *callbacks, QScriptTypeManager *types,
                                             void *hostContext)
    : callbacks(callbacks), typeManager(types), valueStack(new QScriptStack),
      varStack(new QScriptVariableStack), signatureName(signatureName),
      signatureVersion(signatureVersion), hostContext(hostContext) {
  BindTypes();
  handlers[QSOP_ASSIGN_OFFSET] = OpAssignOffset;
  handlers[QSOP_ASSIGN] = OpAssign;
  for (int op = QSOP_ADD; op <= QSOP_GREATER_EQUAL; op++) handlers[op] = OpOperator;
  handlers[QSOP_OR] = OpLogic;
  handlers[QSOP_AND] = OpLogic;
  handlers[QSOP_CONVERT] = OpConvert;
  handlers[QSOP_ADDVAR] = OpAddVar;
  handlers[QSOP_KILLVAR] = OpKillVar;
  handlers[QSOP_PUSHCONST] = OpPushConst;
  handlers[QSOP_PUSHVAR] = OpPushVar;
  handlers[QSOP_PUSHVAR_OFFSET] = OpPushVarOffset;
  handlers[QSOP_POP] = OpPop;
  handlers[QSOP_POP_AT] = OpPopAt;
  handlers[QSOP_COPY_TOP] = OpCopyTop;
  handlers[QSOP_COPY_AT] = OpCopyAt;
  handlers[QSOP_LOCK_VARS] = OpLockVars;
  handlers[QSOP_UNLOCK_VARS] = OpUnlockVars;
  handlers[QSOP_EXTFUNC] = OpExtFunc;
  handlers[QSOP_INTERRUPT] = OpInterrupt;
  handlers[QSOP_GOTO] = OpGoto;
}

QScriptReferenceMachine::~QScriptReferenceMachine() {
  Reset();
  delete valueStack;
  delete varStack;
  delete code;
}

void QScriptReferenceMachine::BindTypes() { typeManager->SetStacks(valueStack, varStack); }

void QScriptReferenceMachine::Reset() {
  ClearValueStack();
  QScriptVirtualMachine::ClearVarStack(typeManager, varStack);
}

void QScriptReferenceMachine::ClearValueStack() {
  typeManager->SetStacks(valueStack, nullptr);
  while (valueStack->GetCount() > 0) {
    QScriptStackTypeBase *t = typeManager->GetType(valueStack->GetTopType());
    int before = valueStack->GetCount();
    if (t) t->Pop();
    if (valueStack->GetCount() == before) valueStack->Drop();
  }
}

int QScriptReferenceMachine::Load(const char *path) {
  if (code) {
    delete code;
    code = nullptr;
    Reset();
  }
  interrupted = false;
  if (!path || !QFileExists(path)) return state = QSVM_NO_PROGRAM;
  code = new QFile(path, QFile::MEMORY | QFile::READ);
  return ReadSignature(path);
}

int QScriptReferenceMachine::ReadSignature(const char *path) {
  size_t n = strlen(path);
  if (n < 4 || strcmp(path + n - 4, ".rcx") != 0) return state = QSVM_BAD_FILE;
  qstring name;
  int32_t version;
  if (!QScriptReadString(code, name) ||
      strcmp(name.GetCString(), signatureName.GetCString()) != 0 || !QScriptReadInt(code, version))
    state = QSVM_BAD_FILE;
  else if (version > signatureVersion)
    state = QSVM_NEWER;
  else if (version < signatureVersion)
    state = QSVM_OLDER;
  else
    state = QSVM_READY;
  codeStart = (int)code->Tell();
  return state;
}

int QScriptReferenceMachine::Run() {
  if (state != QSVM_READY) return state;
  if (!code) return state = QSVM_NO_PROGRAM; // a host set the state by hand
  interrupted = false;
  BindTypes();
  int64_t steps = 0;
  for (;;) {
    int32_t op;
    int at = (int)code->Tell();
    if (!QScriptReadInt(code, op)) {
      Fault("code ends at %d without an end instruction", at);
      break;
    }
    currentOp = op;
    if (op == QSOP_END) {
      code->Seek(codeStart, 0);
      return QSVM_END;
    }
    if (op < 0 || op >= QSOP_COUNT) {
      Fault("unknown opcode %d at %d", op, at);
      break;
    }
    if (stepLimit > 0 && ++steps > stepLimit) {
      limitReached = true;
      Fault("more than %lld instructions in one run", (long long)stepLimit);
      break;
    }
    currentHandler = handlers[op];
    if (!currentHandler(this)) {
      if (!interrupted) Fault("instruction '%s' at %d failed", QScriptOpName(op), at);
      break;
    }
  }
  if (interrupted) return QSVM_INTERRUPTED;
  Reset();
  state = QSVM_STOPPED;
  qwarn("QScriptVirtualMachine::Run script stopped; values and variables cleared.");
  return QSVM_STOPPED;
}

void QScriptReferenceMachine::GetSignature(qstring &name, int &version) const {
  name = signatureName;
  version = signatureVersion;
}

void QScriptReferenceMachine::GetFileSignature(qstring &name, int &version) {
  name = "";
  version = 0;
  if (!code) return;
  long pos = code->Tell();
  code->Seek(0, 0);
  int32_t v;
  if (QScriptReadString(code, name) && QScriptReadInt(code, v))
    version = v;
  else
    name = "";
  code->Seek(pos, 0);
}

void QScriptReferenceMachine::dbgPrintVM() {
  qmsg("-----------------\n");
  qmsg("dbgPrintVM Start\n");
  qmsg("FilePos: %d\n", code ? (int)code->Tell() : 0);
  qmsg("Op '%s'\n", QScriptOpName(currentOp));
  valueStack->Dump();
  varStack->Dump();
  qmsg("dbgPrintVM End\n");
  qmsg("-----------------\n");
}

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
  if (QScriptReadInt(code, value)) return true;
  return Fault("code ends inside an instruction");
}

QScriptStackTypeBase *QScriptReferenceMachine::Type(int index) {
  QScriptStackTypeBase *t = typeManager->GetType(index);
  if (!t) Fault("type %d does not exist", index);
  return t;
}

QScriptStackTypeBase *QScriptReferenceMachine::TypeOperand() {
  int32_t t;
  if (!Operand(t)) return nullptr;
  currentType = t;
  return Type(t);
}

QScriptStackTypeBase *QScriptReferenceMachine::TypeOfValue(int depth) {
  if (!CheckDepth(depth)) return nullptr;
  currentType = valueStack->GetTypeAt(depth);
  return Type(currentType);
}

bool QScriptReferenceMachine::PopInt(int32_t &value) {
  return valueStack->Pop(QSCRIPT_TYPE_INT, value);
}

bool QScriptReferenceMachine::CheckDepth(int depth) {
  if (depth >= 0 && depth < valueStack->GetCount()) return true;
  return Fault("depth %d beyond the stack (%d values)", depth, valueStack->GetCount());
}

// Handlers: operands first, then the type operation.

bool QScriptReferenceMachine::OpAssignOffset(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  int32_t k, i;
  if (!t || !vm->Operand(k) || !vm->PopInt(i)) return false;
  vm->id = (int32_t)((uint32_t)i + (uint32_t)k);
  return t->Assign(&vm->id);
}

bool QScriptReferenceMachine::OpAssign(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id)) return false;
  return t->Assign(&vm->id);
}

bool QScriptReferenceMachine::OpOperator(QScriptReferenceMachine *vm) {
  int keep = vm->currentType;
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  vm->currentType = keep;
  if (!t) return false;
  switch (vm->currentOp) {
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
  int keep = vm->currentType;
  bool a = false, b = false;
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  if (!t) return false;
  t->PopAsBool(&a);
  t = vm->TypeOfValue(0);
  vm->currentType = keep;
  if (!t) return false;
  t->PopAsBool(&b);
  int32_t result = vm->currentOp == QSOP_OR ? (a || b) : (a && b);
  return vm->valueStack->Push(QSCRIPT_TYPE_INT, result);
}

bool QScriptReferenceMachine::OpConvert(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->CheckDepth(0)) return false;
  return t->Convert(vm->valueStack->GetTopType());
}

bool QScriptReferenceMachine::OpAddVar(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id) || !vm->Operand(vm->section)) return false;
  if (vm->section < QSCRIPT_SECTION_LOCAL || vm->section > QSCRIPT_SECTION_SHARED)
    return vm->Fault("variable section %d does not exist", vm->section);
  if (vm->section == QSCRIPT_SECTION_SHARED && !t->IsSharingAllowed())
    return vm->Fault("variables of type %d can not be shared", vm->currentType);
  return t->AddVariable(vm->id, vm->section);
}

bool QScriptReferenceMachine::OpKillVar(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id)) return false;
  return t->RemoveVariable(vm->id);
}

bool QScriptReferenceMachine::OpPushConst(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  return t && t->PushConstant(vm->code);
}

bool QScriptReferenceMachine::OpPushVar(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id)) return false;
  return t->PushVariable(vm->id);
}

bool QScriptReferenceMachine::OpPushVarOffset(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  int32_t k, i;
  if (!t || !vm->Operand(k) || !vm->PopInt(i)) return false;
  vm->id = (int32_t)((uint32_t)i + (uint32_t)k);
  return t->PushVariable(vm->id);
}

bool QScriptReferenceMachine::OpPop(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  return t && t->Pop();
}

bool QScriptReferenceMachine::OpPopAt(QScriptReferenceMachine *vm) {
  if (!vm->PopInt(vm->id)) return false;
  QScriptStackTypeBase *t = vm->TypeOfValue(vm->id);
  return t && t->PopAt(&vm->id);
}

bool QScriptReferenceMachine::OpCopyTop(QScriptReferenceMachine *vm) {
  QScriptStackTypeBase *t = vm->Type(vm->currentType);
  return t && vm->CheckDepth(0) && t->CopyTop();
}

bool QScriptReferenceMachine::OpCopyAt(QScriptReferenceMachine *vm) {
  if (!vm->PopInt(vm->id)) return false;
  QScriptStackTypeBase *t = vm->TypeOfValue(vm->id);
  return t && t->CopyAt(&vm->id);
}

bool QScriptReferenceMachine::OpLockVars(QScriptReferenceMachine *vm) {
  vm->varStack->Lock();
  return true;
}

bool QScriptReferenceMachine::OpUnlockVars(QScriptReferenceMachine *vm) {
  vm->varStack->Unlock();
  return true;
}

bool QScriptReferenceMachine::OpExtFunc(QScriptReferenceMachine *vm) {
  if (!vm->Operand(vm->id)) return false;
  if (!vm->callbacks->GetCallback(vm->id))
    return vm->Fault("external function %d does not exist", vm->id);
  return vm->callbacks->Call(vm->id, vm->valueStack, vm->hostContext);
}

bool QScriptReferenceMachine::OpInterrupt(QScriptReferenceMachine *vm) {
  vm->interrupted = true;
  return false;
}

bool QScriptReferenceMachine::OpGoto(QScriptReferenceMachine *vm) {
  int keep = vm->currentType;
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  vm->currentType = keep;
  bool condition = false;
  int32_t address;
  if (!t || !t->PopAsBool(&condition) || !vm->PopInt(address)) return false;
  if (condition) return true;
  if (address < 0 || address > vm->code->Size())
    return vm->Fault("jump to %d outside the code", address);
  return vm->code->Seek(address, 0);
}
// Loading a program that is already a file object, without a path on disk.

int QScriptReferenceMachine::LoadFile(QFile *program) {
  if (code) {
    delete code;
    code = nullptr;
    Reset();
  }
  interrupted = false;
  if (!program || !program->IsOpen()) {
    delete program;
    return state = QSVM_NO_PROGRAM;
  }
  code = program;
  return ReadSignature(program->GetName());
}
