// Loads arbitrary bytes as a compiled script and runs them, and reads them
// as a network record of shared variables. The first byte chooses whether
// the bytes are the whole file or the code after a matching signature.
// While a script runs the working folder is an empty read-only folder, so
// the file built-ins can open nothing (libFuzzer's own relative paths need
// the real one back afterwards).
#include "vendax/core/log.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_shared_stack.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_variable_stack.h"
#include "vendax/script/script_vm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Quiet(const char *) {}

std::string codePath;
std::string jail; // the working folder while a script runs

void Setup() {
  char work[] = "/tmp/velkor-script-fuzz-XXXXXX";
  char cwd[] = "/tmp/velkor-script-fuzz-cwd-XXXXXX";
  if (!mkdtemp(work) || !mkdtemp(cwd) || chmod(cwd, 0500) != 0) abort();
  jail = cwd;
  codePath = std::string(work) + "/code.rcx";
  qerr_set_output(Quiet);
  qwarn_set_output(Quiet);
  qmsg_set_output(Quiet);
  qlogmsg_set_output(Quiet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < 1) return 0;
  std::string file;
  if (!(data[0] & 1)) file = std::string("\x07\x00RScript\xbb\x03\x00\x00", 13);
  file.append((const char *)data + 1, size - 1);
  FILE *f = fopen(codePath.c_str(), "wb");
  if (!f) abort();
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);

  // One host and machine for the whole run, as a host keeps them; every
  // load starts from clean stacks.
  static QScriptTypeManager types;
  static QScriptExFuncInterpreter registry;
  static QScriptFuncTable callbacks;
  static QScriptSharedVariableStack shared;
  static QScriptVirtualMachine *vm = nullptr;
  if (!vm) {
    shared.Add(QSCRIPT_TYPE_INT, 1, (int32_t)0);
    shared.Add(QSCRIPT_TYPE_STRING, 2, qstring("s"));
    vm = new QScriptVirtualMachine("RScript", 955, &callbacks, &types, nullptr);
    vm->GetVariableStack()->SetSharedStack(&shared);
    vm->SetStepLimit(4000);
  }
  int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(jail.c_str()) != 0) abort();
  if (vm->Load(codePath.c_str()) == QScriptVirtualMachine::QSVM_READY) {
    for (int i = 0; i < 3 && vm->Run() <= QScriptVirtualMachine::QSVM_INTERRUPTED; i++) {}
    qstring name;
    int version;
    vm->GetFileSignature(name, version);
    vm->dbgPrintVM();
  }
  vm->Reset(); // no file stays open between inputs
  if (fchdir(home) != 0) abort();
  close(home);
  shared.ReadRecord(data, (int)size);
  std::vector<uint8_t> out;
  shared.WriteRecord(out, false);
  return 0;
}
