// Test host of the compiler: the language's tables, a compiler with the
// simulator's signature, and host functions that record what scripts give
// them ("record.$" for int, float and string, "record.$.and.$", and a few
// patterns for call resolution). Works in a fresh working folder, where the
// compiler's type probes write their temporary files.
#pragma once

#include "vendax/core/tests/support.h"
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_vm.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vtest {

class FrontendHost {
public:
  enum {
    REC_INT = 1,    // record.$ (int)
    REC_FLOAT = 2,  // record.$ (float)
    REC_STRING = 3, // record.$ (string)
    REC_PAIR = 4,   // record.$.and.$ (int, int)
    REC_VECTOR = 5, // recordv.$ (float, 3 values)
  };

  FrontendHost() : dir(true), compiler(qstring("RScript"), 955, &registry, &callbacks, &types) {
    Register(REC_INT, "record.$", {{QSCRIPT_TYPE_INT, 1}}, RecordInt);
    Register(REC_FLOAT, "record.$", {{QSCRIPT_TYPE_FLOAT, 1}}, RecordFloat);
    Register(REC_STRING, "record.$", {{QSCRIPT_TYPE_STRING, 1}}, RecordString);
    Register(REC_PAIR, "record.$.and.$", {{QSCRIPT_TYPE_INT, 1}, {QSCRIPT_TYPE_INT, 1}},
             RecordPair);
    Register(REC_VECTOR, "recordv.$", {{QSCRIPT_TYPE_FLOAT, 3}}, RecordVector);
  }

  // Registers a host function that records its call.
  void Register(int id, const char *pattern, std::vector<std::pair<int, int>> params,
                QScriptCallback callback, int returnType = QSCRIPT_TYPE_NONE, int returnCount = 0) {
    registry.AddExtFunc(id, nullptr, qstring(pattern));
    if (returnType != QSCRIPT_TYPE_NONE)
      registry.SetReturnType(id, returnType, returnCount ? returnCount : 1);
    for (auto &p : params) registry.AddParameter(id, p.first, p.second);
    callbacks.SetCallback(id, callback);
  }

  void Write(const std::string &name, const std::string &text) {
    WriteFileBytes(dir.file(name), text);
  }

  // Compiles text as main.rsx into main.rcx.
  bool Compile(const std::string &text, const std::string &name = "main.rsx") {
    Write(name, text);
    return CompileFile(dir.file(name));
  }
  bool CompileFile(const std::string &path) {
    return compiler.Compile(qstring(path.c_str()), qstring(dir.file("main.rcx").c_str()));
  }
  std::string Messages() const { return compiler.GetMessages().GetCString(); }

  // Loads main.rcx into a fresh machine and runs it once.
  int Run() {
    log.clear();
    vm = std::make_unique<QScriptVirtualMachine>(qstring("RScript"), 955, &callbacks, &types, &log);
    if (vm->Load(dir.file("main.rcx").c_str()) != QScriptVirtualMachine::QSVM_READY) return -1;
    return vm->Run();
  }
  int RunAgain() { return vm->Run(); }

  // Compiles and runs; the recorded values, or the messages when it failed.
  std::string Eval(const std::string &text) {
    if (!Compile(text)) return "compile failed: " + Messages();
    int r = Run();
    std::string out;
    for (auto &s : log) out += (out.empty() ? "" : " ") + s;
    if (r != QScriptVirtualMachine::QSVM_END) out += " [run " + std::to_string(r) + "]";
    return out;
  }

  TempDir dir;
  QScriptTypeManager types;
  QScriptExFuncInterpreter registry;
  QScriptFuncTable callbacks;
  QScriptCompiler compiler;
  std::unique_ptr<QScriptVirtualMachine> vm;
  std::vector<std::string> log;

private:
  static std::vector<std::string> &Log(void *context) {
    return *static_cast<std::vector<std::string> *>(context);
  }
  static std::string Float(float f) {
    char b[32];
    snprintf(b, sizeof b, "%g", (double)f);
    return b;
  }
  static bool RecordInt(QScriptStack *stack, void *context) {
    int32_t v;
    if (!stack->Pop(QSCRIPT_TYPE_INT, v)) return false;
    Log(context).push_back(std::to_string(v));
    return true;
  }
  static bool RecordFloat(QScriptStack *stack, void *context) {
    float v;
    if (!stack->Pop(QSCRIPT_TYPE_FLOAT, v)) return false;
    Log(context).push_back("f" + Float(v));
    return true;
  }
  static bool RecordString(QScriptStack *stack, void *context) {
    qstring v;
    if (!stack->Pop(QSCRIPT_TYPE_STRING, v)) return false;
    Log(context).push_back("'" + std::string(v.GetCString()) + "'");
    return true;
  }
  static bool RecordPair(QScriptStack *stack, void *context) {
    int32_t a, b;
    if (!stack->Pop(QSCRIPT_TYPE_INT, b) || !stack->Pop(QSCRIPT_TYPE_INT, a)) return false;
    Log(context).push_back(std::to_string(a) + "&" + std::to_string(b));
    return true;
  }
  static bool RecordVector(QScriptStack *stack, void *context) {
    float v[3];
    for (int i = 2; i >= 0; i--)
      if (!stack->Pop(QSCRIPT_TYPE_FLOAT, v[i])) return false;
    Log(context).push_back("<" + Float(v[0]) + "," + Float(v[1]) + "," + Float(v[2]) + ">");
    return true;
  }
};

} // namespace vtest
