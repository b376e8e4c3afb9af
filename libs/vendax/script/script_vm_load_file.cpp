// Loading a program that is already a file object, without a path on disk.
#include "vendax/core/qfile.h"
#include "vendax/script/script_vm.h"

int QScriptVirtualMachine::LoadFile(QFile *program) {
  loads_++;
  this->program_.Clear();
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
  return ReadSignature(program->GetName());
}
