// Test helpers: a small assembler that writes compiled script bytes, and a
// script host (types, registry, callbacks, shared stack) with its machines.
#pragma once

#include "vendax/core/tests/support.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_shared_stack.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_variable_stack.h"
#include "vendax/script/script_vm.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace vtest {

// Each emitter appends to bytes and returns the assembler, so calls chain and the bytes follow the
// order of the calls. Nothing is checked here, so a test can also build broken programs.
class RcxAssembler {
public:
  // Writes the header that ReadSignature expects first: name length, name, version. The defaults
  // equal those of ScriptHost::Machine.
  explicit RcxAssembler(const std::string &name = "RScript", int32_t version = 955) {
    Short((int)name.size());
    bytes += name;
    Int(version);
  }

  RcxAssembler &Int(int32_t v) {
    // The lowest byte goes first, so 955 (0x3BB) becomes BB 03 00 00. The cast to unsigned keeps
    // the shift well defined for negative values.
    for (int i = 0; i < 4; i++) bytes += (char)(((uint32_t)v >> (8 * i)) & 0xFF);
    return *this;
  }
  RcxAssembler &Float(float f) {
    int32_t bits;
    memcpy(&bits, &f, 4);
    return Int(bits);
  }
  RcxAssembler &Short(int v) {
    bytes += (char)(v & 0xFF);
    bytes += (char)((v >> 8) & 0xFF);
    return *this;
  }
  RcxAssembler &Text(const std::string &s) {
    // The length has only two bytes, so a text must stay below 65536 bytes.
    Short((int)s.size());
    bytes += s;
    return *this;
  }
  RcxAssembler &Op(int op) { return Int(op); }
  RcxAssembler &Op(int op, int32_t a) { return Int(op).Int(a); }
  RcxAssembler &Op(int op, int32_t a, int32_t b) { return Int(op).Int(a).Int(b); }
  RcxAssembler &Op(int op, int32_t a, int32_t b, int32_t c) { return Int(op).Int(a).Int(b).Int(c); }

  RcxAssembler &PushInt(int32_t v) { return Op(QSOP_PUSHCONST, QSCRIPT_TYPE_INT, v); }
  RcxAssembler &PushFloat(float f) { return Op(QSOP_PUSHCONST, QSCRIPT_TYPE_FLOAT).Float(f); }
  RcxAssembler &PushString(const std::string &s) {
    return Op(QSOP_PUSHCONST, QSCRIPT_TYPE_STRING).Text(s);
  }
  RcxAssembler &AddVar(int type, int id, int section = QSCRIPT_SECTION_GLOBAL) {
    return Op(QSOP_ADDVAR, type, id, section);
  }
  RcxAssembler &KillVar(int type, int id) { return Op(QSOP_KILLVAR, type, id); }
  RcxAssembler &PushVar(int type, int id) { return Op(QSOP_PUSHVAR, type, id); }
  RcxAssembler &Assign(int type, int id) { return Op(QSOP_ASSIGN, type, id); }
  RcxAssembler &Pop() { return Op(QSOP_POP); }
  RcxAssembler &ExtFunc(int id) { return Op(QSOP_EXTFUNC, id); }
  RcxAssembler &Interrupt() { return Op(QSOP_INTERRUPT); }
  RcxAssembler &End() { return Op(QSOP_END); }
  // Jumps to address unless the condition (an int) is true: address, condition, goto.
  RcxAssembler &JumpUnless(int32_t address, int32_t condition) {
    // The goto pops the condition first and the address after it, so the address has to be pushed
    // first.
    return PushInt(address).PushInt(condition).Op(QSOP_GOTO);
  }

  // Counts from the start of the file, header included, just as goto addresses do. For a forward
  // jump, take Here() before JumpUnless and patch at that value + 8, behind the opcode and the
  // type. After the default header of 13 bytes that is 21.
  int Here() const { return (int)bytes.size(); }
  // Overwrites four bytes that must already exist; it does not extend the code.
  void Patch(int at, int32_t v) {
    for (int i = 0; i < 4; i++) bytes[at + i] = (char)(((uint32_t)v >> (8 * i)) & 0xFF);
  }
  void Save(const std::string &path) const { WriteFileBytes(path, bytes); }

  std::string bytes;
};

// One host: its types, registry, callbacks and shared variables.
struct ScriptHost {
  // The machines get pointers to these members, so the host must outlive them.
  QScriptTypeManager types;
  QScriptExFuncInterpreter registry;
  QScriptFuncTable callbacks;
  QScriptSharedVariableStack shared;
  void *context = nullptr;

  std::unique_ptr<QScriptVirtualMachine> Machine(const char *name = "RScript", int version = 955) {
    // The context is handed over at this moment, so set it before making the machine.
    auto vm = std::make_unique<QScriptVirtualMachine>(qstring(name), version, &callbacks, &types,
                                                      context);
    vm->GetVariableStack()->SetSharedStack(&shared);
    return vm;
  }
};

// Writes the code into dir as name and loads it; returns the load state.
inline int LoadCode(QScriptVirtualMachine &vm, const TempDir &dir, const RcxAssembler &code,
                    const std::string &name = "test.rcx") {
  // ReadSignature accepts only names that end in .rcx.
  code.Save(dir.file(name));
  return vm.Load(dir.file(name).c_str());
}

// Reads variable id of the machine as T.
template <class T> bool ReadVar(QScriptVirtualMachine &vm, int type, int id, T &out) {
  return vm.GetVariableStack()->Get(id, type, out);
}

} // namespace vtest
