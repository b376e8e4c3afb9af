// One instruction through the operations of its types, with every check and
// its message: what the run loop does where no inline path applies (host
// types, texts, offsets, calls out, code cut off or unknown). The operands
// come from the decoded instruction; the code file is left where reading
// the instruction as written would have left it, since a later run, an
// external function running this machine, a host type's constant and the
// debug dump all go on from there.
#include "vendax/core/qfile.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_variable_stack.h"
#include "vendax/script/script_vm.h"

int QScriptVirtualMachine::Step(const QScriptInsn &in, int64_t &steps, int64_t limit) {
  const int at = in.at;
  if (at + 4 > program_.Size()) {
    code_->Seek(program_.Size(), 0); // a word cut off is read to the end
    Fault("code ends at %d without an end instruction", at);
    return STEP_STOP;
  }
  const int op = in.code != QScriptInsn::NO_CODE ? in.code : in.a;
  currentOp_ = op;
  code_->Seek(at + 4, 0);
  if (op == QSOP_END) {
    code_->Seek(codeStart_, 0);
    return STEP_END;
  }
  if (op < 0 || op >= QSOP_COUNT) {
    Fault("unknown opcode %d at %d", op, at);
    return STEP_STOP;
  }
  if (++steps > limit) {
    Fault("more than %lld instructions in one run", (long long)stepLimit_);
    return STEP_STOP;
  }
  if (!Perform(in, op)) {
    if (!interrupted_) Fault("instruction '%s' at %d failed", QScriptOpName(op), at);
    return STEP_STOP;
  }
  return STEP_NEXT;
}

bool QScriptVirtualMachine::Operand(const QScriptInsn &in, int k, int32_t &value) {
  if (k >= in.words) {
    code_->Seek(program_.Size(), 0);
    return Fault("code ends inside an instruction");
  }
  const int32_t words[] = {in.type, in.a, in.b};
  value = words[k];
  code_->Seek(in.at + 4 + 4 * (k + 1), 0);
  return true;
}

QScriptStackTypeBase *QScriptVirtualMachine::TypeOperand(const QScriptInsn &in) {
  int32_t t = 0;
  if (!Operand(in, 0, t)) return nullptr;
  currentType_ = t;
  return Type(t);
}

// Operands first, each checked as it is read, then the type operation.
bool QScriptVirtualMachine::Perform(const QScriptInsn &in, int op) {
  QScriptStackTypeBase *t = nullptr;
  int32_t k = 0, i = 0;
  switch (op) {
    case QSOP_ASSIGN_OFFSET:
    case QSOP_PUSHVAR_OFFSET:
      if (!(t = TypeOperand(in)) || !Operand(in, 1, k) || !PopInt(i)) return false;
      id_ = (int32_t)((uint32_t)i + (uint32_t)k);
      return op == QSOP_ASSIGN_OFFSET ? t->Assign(&id_) : t->PushVariable(id_);
    case QSOP_ASSIGN:
    case QSOP_KILLVAR:
    case QSOP_PUSHVAR:
      if (!(t = TypeOperand(in)) || !Operand(in, 1, id_)) return false;
      if (op == QSOP_ASSIGN) return t->Assign(&id_);
      return op == QSOP_KILLVAR ? t->RemoveVariable(id_) : t->PushVariable(id_);
    case QSOP_OR:
    case QSOP_AND: {
      // Both truths are taken; only the push of the result can fail.
      int keep = currentType_;
      bool a = false, b = false;
      if (!(t = TypeOfValue(0))) return false;
      t->PopAsBool(&a);
      t = TypeOfValue(0);
      currentType_ = keep;
      if (!t) return false;
      t->PopAsBool(&b);
      int32_t result = op == QSOP_OR ? (a || b) : (a && b);
      return valueStack_->Push(QSCRIPT_TYPE_INT, result);
    }
    case QSOP_CONVERT:
      if (!(t = TypeOperand(in)) || !CheckDepth(0)) return false;
      return t->Convert(valueStack_->GetTopType());
    case QSOP_ADDVAR:
      if (!(t = TypeOperand(in)) || !Operand(in, 1, id_) || !Operand(in, 2, section_)) return false;
      if (section_ < QSCRIPT_SECTION_LOCAL || section_ > QSCRIPT_SECTION_SHARED)
        return Fault("variable section %d does not exist", section_);
      if (section_ == QSCRIPT_SECTION_SHARED && !t->IsSharingAllowed())
        return Fault("variables of type %d can not be shared", currentType_);
      return t->AddVariable(id_, section_);
    case QSOP_PUSHCONST:
      // The constant is the type's to read, from the code file.
      return (t = TypeOperand(in)) && t->PushConstant(code_);
    case QSOP_POP:
      return (t = TypeOfValue(0)) && t->Pop();
    case QSOP_POP_AT:
    case QSOP_COPY_AT:
      if (!PopInt(id_) || !(t = TypeOfValue(id_))) return false;
      return op == QSOP_POP_AT ? t->PopAt(&id_) : t->CopyAt(&id_);
    case QSOP_COPY_TOP:
      return (t = Type(currentType_)) && CheckDepth(0) && t->CopyTop();
    case QSOP_LOCK_VARS:
      varStack_->Lock();
      return true;
    case QSOP_UNLOCK_VARS:
      varStack_->Unlock();
      return true;
    case QSOP_EXTFUNC:
      // The callback may run this machine, which goes on after the call.
      if (!Operand(in, 0, id_)) return false;
      if (!callbacks_->GetCallback(id_)) return Fault("external function %d does not exist", id_);
      return callbacks_->Call(id_, valueStack_, hostContext_);
    case QSOP_INTERRUPT:
      interrupted_ = true;
      return false;
    case QSOP_GOTO: {
      int keep = currentType_;
      t = TypeOfValue(0);
      currentType_ = keep;
      bool condition = false;
      int32_t address;
      if (!t || !t->PopAsBool(&condition) || !PopInt(address)) return false;
      if (condition) return true;
      if (address < 0 || address > program_.Size())
        return Fault("jump to %d outside the code", address);
      return code_->Seek(address, 0);
    }
    default: { // the operators
      int keep = currentType_;
      t = TypeOfValue(0);
      currentType_ = keep;
      return t && Operator(t, op);
    }
  }
}

QScriptStackTypeBase *QScriptVirtualMachine::Type(int index) {
  QScriptStackTypeBase *t = typeManager_->GetType(index);
  if (!t) Fault("type %d does not exist", index);
  return t;
}

QScriptStackTypeBase *QScriptVirtualMachine::TypeOfValue(int depth) {
  if (!CheckDepth(depth)) return nullptr;
  currentType_ = valueStack_->GetTypeAt(depth);
  return Type(currentType_);
}

bool QScriptVirtualMachine::PopInt(int32_t &value) {
  return valueStack_->Pop(QSCRIPT_TYPE_INT, value);
}

bool QScriptVirtualMachine::CheckDepth(int depth) {
  if (depth >= 0 && depth < valueStack_->GetCount()) return true;
  return Fault("depth %d beyond the stack (%d values)", depth, valueStack_->GetCount());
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
