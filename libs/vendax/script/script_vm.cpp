/*
 * Sets up a script machine, loads a program into it, runs it and clears up after it. Load has
 * ReadSignature check and decode the program and leave the file at its first instruction; Run goes
 * on from the file's position, which thus carries over from one run to the next. Values and
 * variables live in two stacks owned here but are removed through the host's types, which work on
 * the stacks they were last pointed at. So the types are bound again before a run, and Reset comes
 * before the stacks are deleted.
 */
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
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

// A type that is missing or of another class leaves its pointer null; NumbersBound then fails and
// Execute takes every instruction through the types' operations.
QScriptVirtualMachine::QScriptVirtualMachine(const qstring &signatureName, int signatureVersion,
                                             QScriptFuncTable *callbacks, QScriptTypeManager *types,
                                             void *hostContext)
    : callbacks_(callbacks), typeManager_(types), valueStack_(new QScriptStack),
      varStack_(new QScriptVariableStack), signatureName_(signatureName),
      signatureVersion_(signatureVersion), hostContext_(hostContext),
      intType_(dynamic_cast<QScriptStackTypeInt *>(types->GetType(QSCRIPT_TYPE_INT))),
      floatType_(dynamic_cast<QScriptStackTypeFloat *>(types->GetType(QSCRIPT_TYPE_FLOAT))),
      stringType_(dynamic_cast<QScriptStackTypeString *>(types->GetType(QSCRIPT_TYPE_STRING))) {
  BindTypes();
}

QScriptVirtualMachine::~QScriptVirtualMachine() {
  Reset();
  delete valueStack_;
  delete varStack_;
  delete code_;
}

void QScriptVirtualMachine::BindTypes() { typeManager_->SetStacks(valueStack_, varStack_); }

void QScriptVirtualMachine::Reset() {
  ClearValueStack();
  ClearVarStack(typeManager_, varStack_);
}

void QScriptVirtualMachine::ClearValueStack() {
  typeManager_->SetStacks(valueStack_, nullptr);
  while (valueStack_->GetCount() > 0) {
    QScriptStackTypeBase *t = typeManager_->GetType(valueStack_->GetTopType());
    int before = valueStack_->GetCount();
    if (t) t->Pop();
    // Without a registered type, or when its Pop took nothing off, the entry is dropped directly;
    // otherwise the loop would never end.
    if (valueStack_->GetCount() == before) valueStack_->Drop();
  }
}

void QScriptVirtualMachine::ClearVarStack(QScriptTypeManager *types, QScriptVariableStack *vars) {
  vars->ClearLocks();
  types->SetStacks(nullptr, vars);
  // Live entries of each id in each section: whether a look-up finds an
  // entry is then known without searching, and clearing stays linear.
  std::unordered_map<int, std::array<int, QSCRIPT_SECTIONS>> live;
  for (int s = 0; s < QSCRIPT_SECTIONS; s++)
    for (const QScriptVariableEntry &e : vars->GetSection(s)) live[e.id][s]++;
  for (;;) {
    // The variable allocated last frees the top of the buffer. Offsets grow
    // along each section, so it is the last of one.
    int section = -1, offset = -1;
    for (int s = 0; s < QSCRIPT_SECTIONS; s++) {
      const auto &list = vars->GetSection(s);
      if (!list.empty() && list[list.size() - 1].offset > offset) {
        offset = list[list.size() - 1].offset;
        section = s;
      }
    }
    if (section < 0) return;
    const auto &list = vars->GetSection(section);
    const int index = (int)list.size() - 1;
    // A copy, because the removal below takes the entry out of the list while its id is still
    // needed.
    const QScriptVariableEntry e = list[index];
    QScriptStackTypeBase *t = types->GetType(e.type);
    if (!t) {
      qwarn("QScriptVirtualMachine::ClearVarStack: Type %d does not exist", e.type);
      return;
    }
    // Through its type, unless an older variable of the same id shadows it:
    // locals come first, then globals, then shared.
    std::array<int, QSCRIPT_SECTIONS> &count = live[e.id];
    // With id 7 twice among the locals the count is 2, so the newer entry is removed directly; the
    // count falls to 1 and the older one goes through its type.
    bool found = count[section] == 1;
    for (int s = 0; s < section; s++) found = found && count[s] == 0;
    size_t before = list.size();
    if (found) {
      vars->SetFound(e.id, section, index);
      t->RemoveVariable(e.id);
    }
    // Also catches a type that left its entry in place, so each pass shortens a list.
    if (list.size() == before) vars->RemoveEntry(section, index);
    count[section]--;
  }
}

int QScriptVirtualMachine::Load(const char *path) {
  // Counted even when the load fails: Execute compares this number after a callback to notice that
  // its program was replaced.
  loads_++;
  program_.Clear();
  if (code_) {
    delete code_;
    code_ = nullptr;
    Reset();
  }
  interrupted_ = false;
  if (!path || !QFileExists(path)) return state_ = QSVM_NO_PROGRAM;
  code_ = new QFile(path, QFile::MEMORY | QFile::READ);
  return ReadSignature(path);
}

int QScriptVirtualMachine::ReadSignature(const char *path) {
  size_t n = strlen(path);
  if (n < 4 || strcmp(path + n - 4, ".rcx") != 0) return state_ = QSVM_BAD_FILE;
  qstring name;
  int32_t version;
  // The version is read only after the name matched. With version 5 expected, a file with 6 gives
  // QSVM_NEWER and one with 4 QSVM_OLDER.
  if (!QScriptReadString(code_, name) ||
      strcmp(name.GetCString(), signatureName_.GetCString()) != 0 ||
      !QScriptReadInt(code_, version))
    state_ = QSVM_BAD_FILE;
  else if (version > signatureVersion_)
    state_ = QSVM_NEWER;
  else if (version < signatureVersion_)
    state_ = QSVM_OLDER;
  else
    state_ = QSVM_READY;
  codeStart_ = (int)code_->Tell();
  // Decoded even after a mismatch, so a host that then sets QSVM_READY by hand has instructions to
  // run.
  std::vector<uint8_t> bytes(code_->Size());
  code_->Seek(0, 0);
  bytes.resize(std::max(0, code_->Read(bytes.data(), (int)bytes.size())));
  program_.Decode(bytes.data(), (int)bytes.size(), codeStart_);
  code_->Seek(codeStart_, 0);
  return state_;
}

int QScriptVirtualMachine::Run() {
  if (state_ != QSVM_READY) return state_;
  if (!code_) return state_ = QSVM_NO_PROGRAM; // a host set the state by hand
  // A flag left from the last interrupt would make Execute report a failed instruction as
  // QSVM_INTERRUPTED.
  interrupted_ = false;
  BindTypes();
  int result = stepLimit_ > 0 ? Execute<true>() : Execute<false>();
  // The end and an interrupt leave the state at QSVM_READY, so Run can be called again; a stop
  // blocks further runs until the state changes.
  if (result != QSVM_STOPPED) return result;
  Reset();
  state_ = QSVM_STOPPED;
  qwarn("QScriptVirtualMachine::Run script stopped; values and variables cleared.");
  return QSVM_STOPPED;
}

bool QScriptVirtualMachine::NumbersBound() const {
  const QScriptStackTypeBase *types[] = {intType_, floatType_, stringType_};
  for (const QScriptStackTypeBase *t : types)
    if (!t || t->GetValueStack() != valueStack_ || t->GetVariableStack() != varStack_) return false;
  return true;
}

void QScriptVirtualMachine::GetSignature(qstring &name, int &version) const {
  name = signatureName_;
  version = signatureVersion_;
}

void QScriptVirtualMachine::GetFileSignature(qstring &name, int &version) {
  name = "";
  version = 0;
  if (!code_) return;
  // The position is where the next run continues, so it is put back afterwards.
  long pos = code_->Tell();
  code_->Seek(0, 0);
  int32_t v;
  if (QScriptReadString(code_, name) && QScriptReadInt(code_, v))
    version = v;
  else
    name = "";
  code_->Seek(pos, 0);
}

void QScriptVirtualMachine::dbgPrintVM() {
  qmsg("-----------------\n");
  qmsg("dbgPrintVM Start\n");
  // Inline handlers advance without moving the file, so this can lag behind the instruction at
  // hand.
  qmsg("FilePos: %d\n", code_ ? (int)code_->Tell() : 0);
  qmsg("Op '%s'\n", QScriptOpName(currentOp_));
  valueStack_->Dump();
  varStack_->Dump();
  qmsg("dbgPrintVM End\n");
  qmsg("-----------------\n");
}

// Cuts the message to 255 characters and returns false, so a failing check can warn and return in
// one statement; the state is left to Run.
bool QScriptVirtualMachine::Fault(const char *fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  qwarn("QScriptVirtualMachine::Run %s.", text);
  return false;
}
