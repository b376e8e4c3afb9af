#include "vendax/script/script_vm.h"

#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type.h"
#include "vendax/script/script_type_float.h"
#include "vendax/script/script_type_int.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_type_string.h"
#include "vendax/script/script_variable_stack.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

QScriptVirtualMachine::QScriptVirtualMachine(const qstring &signatureName, int signatureVersion,
                                             QScriptFuncTable *callbacks, QScriptTypeManager *types,
                                             void *hostContext)
    : callbacks(callbacks), typeManager(types), valueStack(new QScriptStack),
      varStack(new QScriptVariableStack), signatureName(signatureName),
      signatureVersion(signatureVersion), hostContext(hostContext),
      intType(dynamic_cast<QScriptStackTypeInt *>(types->GetType(QSCRIPT_TYPE_INT))),
      floatType(dynamic_cast<QScriptStackTypeFloat *>(types->GetType(QSCRIPT_TYPE_FLOAT))),
      stringType(dynamic_cast<QScriptStackTypeString *>(types->GetType(QSCRIPT_TYPE_STRING))) {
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

QScriptVirtualMachine::~QScriptVirtualMachine() {
  Reset();
  delete valueStack;
  delete varStack;
  delete code;
}

void QScriptVirtualMachine::BindTypes() { typeManager->SetStacks(valueStack, varStack); }

void QScriptVirtualMachine::Reset() {
  ClearValueStack();
  ClearVarStack(typeManager, varStack);
}

void QScriptVirtualMachine::ClearValueStack() {
  typeManager->SetStacks(valueStack, nullptr);
  while (valueStack->GetCount() > 0) {
    QScriptStackTypeBase *t = typeManager->GetType(valueStack->GetTopType());
    int before = valueStack->GetCount();
    if (t) t->Pop();
    if (valueStack->GetCount() == before) valueStack->Drop();
  }
}

void QScriptVirtualMachine::ClearVarStack(QScriptTypeManager *types, QScriptVariableStack *vars) {
  vars->ClearLocks();
  types->SetStacks(nullptr, vars);
  for (;;) {
    // The variable allocated last frees the top of the buffer.
    int section = -1, index = -1, offset = -1;
    for (int s = 0; s < QSCRIPT_SECTIONS; s++) {
      const auto &list = vars->GetSection(s);
      for (size_t i = 0; i < list.size(); i++) {
        if (list[i].offset > offset) {
          offset = list[i].offset;
          section = s;
          index = (int)i;
        }
      }
    }
    if (section < 0) return;
    const QScriptVariableEntry e = vars->GetSection(section)[index];
    QScriptStackTypeBase *t = types->GetType(e.type);
    if (!t) {
      qwarn("QScriptVirtualMachine::ClearVarStack: Type %d does not exist", e.type);
      return;
    }
    // Through its type, unless an older variable of the same id shadows it.
    size_t before = vars->GetSection(section).size();
    if (vars->FindVariable(e.id) && vars->GetFoundSection() == section &&
        vars->GetFoundIndex() == index)
      t->RemoveVariable(e.id);
    if (vars->GetSection(section).size() == before) vars->RemoveEntry(section, index);
  }
}

int QScriptVirtualMachine::Load(const char *path) {
  loads++;
  program.Clear();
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

int QScriptVirtualMachine::ReadSignature(const char *path) {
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
  std::vector<uint8_t> bytes(code->Size());
  code->Seek(0, 0);
  bytes.resize(std::max(0, code->Read(bytes.data(), (int)bytes.size())));
  program.Decode(bytes.data(), (int)bytes.size(), codeStart);
  code->Seek(codeStart, 0);
  return state;
}

int QScriptVirtualMachine::Run() {
  if (state != QSVM_READY) return state;
  if (!code) return state = QSVM_NO_PROGRAM; // a host set the state by hand
  interrupted = false;
  BindTypes();
  int result = stepLimit > 0 ? Execute<true>() : Execute<false>();
  if (result != QSVM_STOPPED) return result;
  Reset();
  state = QSVM_STOPPED;
  qwarn("QScriptVirtualMachine::Run script stopped; values and variables cleared.");
  return QSVM_STOPPED;
}

int QScriptVirtualMachine::SlowStep(int64_t &steps, int64_t limit) {
  int32_t op;
  int at = (int)code->Tell();
  if (!QScriptReadInt(code, op)) {
    Fault("code ends at %d without an end instruction", at);
    return STEP_STOP;
  }
  currentOp = op;
  if (op == QSOP_END) {
    code->Seek(codeStart, 0);
    return STEP_END;
  }
  if (op < 0 || op >= QSOP_COUNT) {
    Fault("unknown opcode %d at %d", op, at);
    return STEP_STOP;
  }
  if (++steps > limit) {
    Fault("more than %lld instructions in one run", (long long)stepLimit);
    return STEP_STOP;
  }
  currentHandler = handlers[op];
  if (!currentHandler(this)) {
    if (!interrupted) Fault("instruction '%s' at %d failed", QScriptOpName(op), at);
    return STEP_STOP;
  }
  return STEP_NEXT;
}

bool QScriptVirtualMachine::NumbersBound() const {
  const QScriptStackTypeBase *types[] = {intType, floatType, stringType};
  for (const QScriptStackTypeBase *t : types)
    if (!t || t->GetValueStack() != valueStack || t->GetVariableStack() != varStack) return false;
  return true;
}

void QScriptVirtualMachine::GetSignature(qstring &name, int &version) const {
  name = signatureName;
  version = signatureVersion;
}

void QScriptVirtualMachine::GetFileSignature(qstring &name, int &version) {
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

void QScriptVirtualMachine::dbgPrintVM() {
  qmsg("-----------------\n");
  qmsg("dbgPrintVM Start\n");
  qmsg("FilePos: %d\n", code ? (int)code->Tell() : 0);
  qmsg("Op '%s'\n", QScriptOpName(currentOp));
  valueStack->Dump();
  varStack->Dump();
  qmsg("dbgPrintVM End\n");
  qmsg("-----------------\n");
}

bool QScriptVirtualMachine::Fault(const char *fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  qwarn("QScriptVirtualMachine::Run %s.", text);
  return false;
}

bool QScriptVirtualMachine::Operand(int32_t &value) {
  if (QScriptReadInt(code, value)) return true;
  return Fault("code ends inside an instruction");
}

QScriptStackTypeBase *QScriptVirtualMachine::Type(int index) {
  QScriptStackTypeBase *t = typeManager->GetType(index);
  if (!t) Fault("type %d does not exist", index);
  return t;
}

QScriptStackTypeBase *QScriptVirtualMachine::TypeOperand() {
  int32_t t;
  if (!Operand(t)) return nullptr;
  currentType = t;
  return Type(t);
}

QScriptStackTypeBase *QScriptVirtualMachine::TypeOfValue(int depth) {
  if (!CheckDepth(depth)) return nullptr;
  currentType = valueStack->GetTypeAt(depth);
  return Type(currentType);
}

bool QScriptVirtualMachine::PopInt(int32_t &value) {
  return valueStack->Pop(QSCRIPT_TYPE_INT, value);
}

bool QScriptVirtualMachine::CheckDepth(int depth) {
  if (depth >= 0 && depth < valueStack->GetCount()) return true;
  return Fault("depth %d beyond the stack (%d values)", depth, valueStack->GetCount());
}

// Handlers: operands first, then the type operation.

bool QScriptVirtualMachine::OpAssignOffset(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  int32_t k, i;
  if (!t || !vm->Operand(k) || !vm->PopInt(i)) return false;
  vm->id = (int32_t)((uint32_t)i + (uint32_t)k);
  return t->Assign(&vm->id);
}

bool QScriptVirtualMachine::OpAssign(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id)) return false;
  return t->Assign(&vm->id);
}

bool QScriptVirtualMachine::OpOperator(QScriptVirtualMachine *vm) {
  int keep = vm->currentType;
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  vm->currentType = keep;
  return t && Operator(t, vm->currentOp);
}

bool QScriptVirtualMachine::Operator(QScriptStackTypeBase *t, int op) {
  switch (op) {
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

bool QScriptVirtualMachine::OpLogic(QScriptVirtualMachine *vm) {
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

bool QScriptVirtualMachine::OpConvert(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->CheckDepth(0)) return false;
  return t->Convert(vm->valueStack->GetTopType());
}

bool QScriptVirtualMachine::OpAddVar(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id) || !vm->Operand(vm->section)) return false;
  if (vm->section < QSCRIPT_SECTION_LOCAL || vm->section > QSCRIPT_SECTION_SHARED)
    return vm->Fault("variable section %d does not exist", vm->section);
  if (vm->section == QSCRIPT_SECTION_SHARED && !t->IsSharingAllowed())
    return vm->Fault("variables of type %d can not be shared", vm->currentType);
  return t->AddVariable(vm->id, vm->section);
}

bool QScriptVirtualMachine::OpKillVar(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id)) return false;
  return t->RemoveVariable(vm->id);
}

bool QScriptVirtualMachine::OpPushConst(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  return t && t->PushConstant(vm->code);
}

bool QScriptVirtualMachine::OpPushVar(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  if (!t || !vm->Operand(vm->id)) return false;
  return t->PushVariable(vm->id);
}

bool QScriptVirtualMachine::OpPushVarOffset(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOperand();
  int32_t k, i;
  if (!t || !vm->Operand(k) || !vm->PopInt(i)) return false;
  vm->id = (int32_t)((uint32_t)i + (uint32_t)k);
  return t->PushVariable(vm->id);
}

bool QScriptVirtualMachine::OpPop(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->TypeOfValue(0);
  return t && t->Pop();
}

bool QScriptVirtualMachine::OpPopAt(QScriptVirtualMachine *vm) {
  if (!vm->PopInt(vm->id)) return false;
  QScriptStackTypeBase *t = vm->TypeOfValue(vm->id);
  return t && t->PopAt(&vm->id);
}

bool QScriptVirtualMachine::OpCopyTop(QScriptVirtualMachine *vm) {
  QScriptStackTypeBase *t = vm->Type(vm->currentType);
  return t && vm->CheckDepth(0) && t->CopyTop();
}

bool QScriptVirtualMachine::OpCopyAt(QScriptVirtualMachine *vm) {
  if (!vm->PopInt(vm->id)) return false;
  QScriptStackTypeBase *t = vm->TypeOfValue(vm->id);
  return t && t->CopyAt(&vm->id);
}

bool QScriptVirtualMachine::OpLockVars(QScriptVirtualMachine *vm) {
  vm->varStack->Lock();
  return true;
}

bool QScriptVirtualMachine::OpUnlockVars(QScriptVirtualMachine *vm) {
  vm->varStack->Unlock();
  return true;
}

bool QScriptVirtualMachine::OpExtFunc(QScriptVirtualMachine *vm) {
  if (!vm->Operand(vm->id)) return false;
  if (!vm->callbacks->GetCallback(vm->id))
    return vm->Fault("external function %d does not exist", vm->id);
  return vm->callbacks->Call(vm->id, vm->valueStack, vm->hostContext);
}

bool QScriptVirtualMachine::OpInterrupt(QScriptVirtualMachine *vm) {
  vm->interrupted = true;
  return false;
}

bool QScriptVirtualMachine::OpGoto(QScriptVirtualMachine *vm) {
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
