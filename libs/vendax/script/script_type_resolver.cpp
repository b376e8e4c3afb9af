/*
 * Finds the types of parsed blocks and tells which conversions and assignments are possible.
 * Instead of keeping a table of rules, it writes a tiny program for the types in question, runs it
 * on a machine of its own and looks at the outcome. GetBlockType() and GetOperatorType() call each
 * other down the tree, and CanAssign() reuses them through a temporary assignment. All probes
 * share the one machine, so operand types must be settled before a probe starts.
 */
#include "vendax/script/script_type_resolver.h"

#include "vendax/core/memory.h"
#include "vendax/core/qfile.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_vm.h"
#include "vendax/script/script_words.h"

#include <cstring>

using namespace QScriptCompBlocks;

namespace {

// Appends v low byte first, so 258 becomes 02 01 00 00. The unsigned cast lets negative values
// shift in zeros.
void Word(std::string &code, int32_t v) {
  for (int i = 0; i < 4; i++) code += char(((uint32_t)v >> (8 * i)) & 0xFF);
}

} // namespace

QScriptTypeResolver::QScriptTypeResolver(const qstring &signatureName, int signatureVersion,
                                         QScriptFuncTable *callbacks, QScriptTypeManager *types)
    : machine_(
          new QScriptVirtualMachine(signatureName, signatureVersion, callbacks, types, nullptr)),
      types_(types), signatureName_(signatureName), signatureVersion_(signatureVersion) {}

QScriptTypeResolver::~QScriptTypeResolver() { delete machine_; }

int QScriptTypeResolver::GetTypeIndex(const char *name) const {
  if (!name) return QSCRIPT_TYPE_UNKNOWN;
  // The void keyword is answered before the registered types are searched, as it stands for the
  // absence of a value.
  if (GetKeywordCode(name) == QSKEY_VOID) return QSCRIPT_TYPE_NONE;
  for (int i = 0; i < QSCRIPT_MAX_TYPES; i++) {
    QScriptStackTypeBase *t = types_->GetType(i);
    if (t && strcmp(t->GetName().GetCString(), name) == 0) return i;
  }
  return QSCRIPT_TYPE_UNKNOWN;
}

qstring QScriptTypeResolver::GetTypeName(int type) const {
  for (int i = 0; i < QSCRIPT_MAX_TYPES; i++) {
    QScriptStackTypeBase *t = types_->GetType(i);
    // Matches the index the type object reports itself, whereas GetTypeIndex() returns the slot
    // the object was found in.
    if (t && t->GetTypeIndex() == type) return t->GetName();
  }
  return "";
}

bool QScriptTypeResolver::IsSharingAllowed(int type) const {
  for (int i = 0; i < QSCRIPT_MAX_TYPES; i++) {
    QScriptStackTypeBase *t = types_->GetType(i);
    if (t && t->GetTypeIndex() == type) return t->IsSharingAllowed();
  }
  return false;
}

int QScriptTypeResolver::ClassifyWord(const char *word) const {
  // Keywords win over type names, so void comes back as its own keyword code and not as
  // QSKEY_TYPE.
  int code = GetKeywordCode(word);
  if (code != QSKEY_NONE) return code;
  return GetTypeIndex(word) != QSCRIPT_TYPE_UNKNOWN ? QSKEY_TYPE : QSKEY_NONE;
}

bool QScriptTypeResolver::GetBlockType(BaseBlock *block, int &type) {
  type = GetBlockType(block);
  return type != QSCRIPT_TYPE_UNKNOWN;
}

int QScriptTypeResolver::GetBlockType(BaseBlock *block) {
  if (!block) return QSCRIPT_TYPE_UNKNOWN;
  switch (block->kind) {
    case QSBLOCK_VARIABLE_DEF:
      return static_cast<VariableDef *>(block)->type;
    case QSBLOCK_OPERATOR: {
      auto *op = static_cast<Operator *>(block);
      // A result type found once is kept in the block, so later calls need no probe. A failure is
      // not kept and is tried again on the next call.
      if (op->resultType == QSCRIPT_TYPE_UNKNOWN && !GetOperatorType(op))
        return QSCRIPT_TYPE_UNKNOWN;
      return op->resultType;
    }
    case QSBLOCK_VARIABLE_CALL: {
      auto *v = static_cast<VariableCall *>(block);
      return v->def ? v->def->type : QSCRIPT_TYPE_UNKNOWN;
    }
    case QSBLOCK_SWIZZLE: {
      // The selected values keep the type of the values they come from.
      auto *s = static_cast<Swizzle *>(block);
      if (s->indices.empty()) return QSCRIPT_TYPE_UNKNOWN;
      if (s->resultType == QSCRIPT_TYPE_UNKNOWN) s->resultType = GetBlockType(s->operand);
      return s->resultType;
    }
    case QSBLOCK_CONSTANT:
      return static_cast<Constant *>(block)->type;
    case QSBLOCK_ARRAY_DECL:
      return static_cast<ArrayDecl *>(block)->elementType;
    case QSBLOCK_FUNCTION_CALL:
      return static_cast<FunctionCall *>(block)->returnType;
    case QSBLOCK_CONVERT:
      return static_cast<Convert *>(block)->targetType;
    default:
      return QSCRIPT_TYPE_UNKNOWN;
  }
}

bool QScriptTypeResolver::Probeable(int type) const {
  return type >= 0 && type < QSCRIPT_MAX_TYPES && types_->GetType(type);
}

// Builds the start of a probe: a two-byte name length, the name without its terminator, then the
// version as a word. A five-letter name gives 2 + 5 + 4 = 11 bytes. Name and version are those the
// machine was constructed with.
std::string QScriptTypeResolver::Header() const {
  std::string code;
  int n = signatureName_.GetLength();
  code += char(n & 0xFF);
  code += char((n >> 8) & 0xFF);
  code.append(signatureName_.GetCString(), size_t(n));
  Word(code, signatureVersion_);
  return code;
}

int QScriptTypeResolver::RunProbe(const std::string &code) {
  void *bytes = qmalloc(code.size());
  if (!bytes) return QScriptVirtualMachine::QSVM_STOPPED;
  memcpy(bytes, code.data(), code.size());
  auto *file = new QFile("typeprobe.rcx", bytes, long(code.size()));
  file->TakeBuffer();
  // A program that does not load is reported like one that stopped, so callers need only compare
  // with QSVM_END.
  if (machine_->LoadFile(file) != QScriptVirtualMachine::QSVM_READY)
    return QScriptVirtualMachine::QSVM_STOPPED;
  return machine_->Run();
}

bool QScriptTypeResolver::GetOperatorType(Operator *op) {
  if (!op) return false;
  int opcode = GetOperatorOpcode(op->operatorKind);
  // Nested operators run their own probes on the same machine here, so both operands come before
  // this probe is run.
  int a = GetBlockType(op->left);
  int b = GetBlockType(op->right);
  if (opcode < 0 || !Probeable(a) || !Probeable(b)) return false;
  bool assign = op->operatorKind == QSOPK_ASSIGN;
  std::string code = Header();
  // Variable 0 stands for the left operand and 1 for the right, both holding zero values. Division
  // and modulo by a numeric zero take it as 1, so they do not fail the probe for that reason.
  Word(code, QSOP_ADDVAR), Word(code, a), Word(code, 0), Word(code, QSCRIPT_SECTION_LOCAL);
  Word(code, QSOP_ADDVAR), Word(code, b), Word(code, 1), Word(code, QSCRIPT_SECTION_LOCAL);
  // The right operand is pushed first so that the left ends on top. For int (38) + float (39) the
  // probe pushes variable 1, then 0, and adds; the int type handles it and leaves an int, so
  // resultType becomes 38.
  Word(code, QSOP_PUSHVAR), Word(code, b), Word(code, 1);
  if (!assign) Word(code, QSOP_PUSHVAR), Word(code, a), Word(code, 0);
  Word(code, opcode);
  // An assignment names its target by type and id after the opcode instead of taking it from the
  // stack, which is why the left variable was not pushed.
  if (assign) Word(code, a), Word(code, 0);
  Word(code, QSOP_END);
  if (RunProbe(code) != QScriptVirtualMachine::QSVM_END) return false;
  QScriptStack *values = machine_->GetValueStack();
  if (!assign && values->GetCount() < 1) {
    ResetMachine();
    return false;
  }
  // Read before the reset, while the probe's result is still on the stack. An assignment has the
  // type of its target.
  op->resultType = assign ? a : values->GetTopType();
  ResetMachine();
  return true;
}

bool QScriptTypeResolver::CanConvert(int target, int source) {
  if (!Probeable(target) || !Probeable(source)) return false;
  std::string code = Header();
  Word(code, QSOP_ADDVAR), Word(code, source), Word(code, 0), Word(code, QSCRIPT_SECTION_LOCAL);
  // The source value is a zero value, so the answer concerns the pair of types and not whether a
  // particular text or number converts well.
  Word(code, QSOP_PUSHVAR), Word(code, source), Word(code, 0);
  Word(code, QSOP_CONVERT), Word(code, target);
  Word(code, QSOP_END);
  bool ok = RunProbe(code) == QScriptVirtualMachine::QSVM_END;
  ResetMachine();
  return ok;
}

bool QScriptTypeResolver::CanAssign(BaseBlock *block, int type) {
  // Declared before op, and so destroyed after it, because the variable node in op points at this
  // definition.
  VariableDef def(type, "{___tvar}", 0);
  Operator op(QSOPK_ASSIGN);
  op.left = new VariableCall(&def);
  op.right = block;
  bool ok = GetOperatorType(&op);
  op.right = nullptr; // the block stays with the caller
  return ok && op.resultType != QSCRIPT_TYPE_UNKNOWN;
}

void QScriptTypeResolver::ResetMachine() { machine_->Reset(); }
