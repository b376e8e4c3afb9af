// Loading a program that is already a file object, without a path on disk.
#include "vendax/core/qfile.h"
#include "vendax/script/script_vm.h"

int QScriptVirtualMachine::LoadFile(QFile *program) {
  loads++;
  this->program.Clear();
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
