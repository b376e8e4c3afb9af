// Loading a program that is already a file object, without a path on disk.
#include "vendax/core/qfile.h"
#include "vendax/script/script_vm.h"

#include <cstring>

int QScriptVirtualMachine::LoadFile(QFile *program) {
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
  const char *path = program->GetName();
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
