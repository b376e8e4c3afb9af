// Script sources from anywhere (they travel with tracks and cars): the
// compiler must end on every input without a fault, and what it accepts must
// load and run on a machine (bounded by a step limit) without one either.
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_vm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One folder for the process; imports and the output stay inside it.
const std::string &Folder() {
  static std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    return tmpl;
  }();
  return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 14) return 0;
  std::string source = Folder() + "/fuzz.rsx", target = Folder() + "/fuzz.rcx";
  FILE *f = fopen(source.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  static QScriptTypeManager types;
  static QScriptExFuncInterpreter functions;
  static QScriptFuncTable callbacks;
  QScriptCompiler compiler(qstring("RScript"), 955, &functions, &callbacks, &types);
  // Scripts that open files would write wherever their text says: compiled, never run.
  std::string text(reinterpret_cast<const char *>(data), size);
  bool files = text.find("open") != std::string::npos || text.find("write") != std::string::npos;
  if (compiler.Compile(qstring(source.c_str()), qstring(target.c_str())) && !files) {
    QScriptVirtualMachine vm(qstring("RScript"), 955, &callbacks, &types, nullptr);
    vm.SetStepLimit(100000);
    if (vm.Load(target.c_str()) == QScriptVirtualMachine::QSVM_READY)
      for (int i = 0; i < 4 && vm.Run() == QScriptVirtualMachine::QSVM_INTERRUPTED; i++) {}
  }
  compiler.GetMessages();
  return 0;
}
