/*
 * Copies, frees and names the blocks of the script compiler's tree. Destructors delete what a
 * block owns, so deleting a scope takes down everything beneath it, while variable definitions and
 * jump targets are only pointed to. A Clone first copies the blocks it holds through CloneInto
 * and, when one has no copy, frees what it has made and returns null. CloneBlock starts such a
 * copy for the compiler and turns a failure into an error message.
 */
#include "vendax/script/script_blocks.h"

#include "vendax/script/script_messages.h"

namespace QScriptCompBlocks {

namespace {

BaseBlock *CloneOrNull(const BaseBlock *b) { return b ? b->Clone() : nullptr; }

// A clone of b, or false when b exists and can't be copied.
bool CloneInto(const BaseBlock *b, BaseBlock *&out) {
  // A null b counts as success and leaves out null, so callers must test the result and not out.
  out = CloneOrNull(b);
  return !b || out;
}

// The first script call inside a block that has no copy; null when none.
const FunctionCall *FindUncopyableCall(const BaseBlock *b) {
  // Searches depth first, and only runs once a copy has failed.
  if (!b) return nullptr;
  if (b->kind == QSBLOCK_FUNCTION_CALL) {
    // The only test for a call is to try the copy and throw it away. When it fails, this outer
    // call is the one reported, even if a call nested in its code is the cause.
    BaseBlock *c = b->Clone();
    if (!c) return static_cast<const FunctionCall *>(b);
    delete c;
    return nullptr;
  }
  // The operand belongs to the base class, so it is searched for the other kinds before the blocks
  // particular to them.
  if (const FunctionCall *f = FindUncopyableCall(b->operand)) return f;
  switch (b->kind) {
    case QSBLOCK_OPERATOR: {
      auto *o = static_cast<const Operator *>(b);
      if (const FunctionCall *f = FindUncopyableCall(o->left)) return f;
      return FindUncopyableCall(o->right);
    }
    case QSBLOCK_VARIABLE_CALL: {
      auto *v = static_cast<const VariableCall *>(b);
      for (int i = 0; i < v->indexCount; i++)
        if (const FunctionCall *f = FindUncopyableCall(v->indices[i])) return f;
      return nullptr;
    }
    case QSBLOCK_ARRAY_DECL: {
      auto *a = static_cast<const ArrayDecl *>(b);
      for (int i = 0; i < a->count; i++)
        if (const FunctionCall *f = FindUncopyableCall(a->elements[i])) return f;
      return nullptr;
    }
    case QSBLOCK_STACK_OBJ_TO_TOP:
      return FindUncopyableCall(static_cast<const StackObjToTop *>(b)->block);
    // The search goes no deeper here. CloneBlock then names the kind of the block instead of a
    // call.
    default:
      return nullptr;
  }
}

} // namespace

const char *GetBlockKindName(int kind) {
  switch (kind) {
    case QSBLOCK_VARIABLE_DEF:
      return "var def";
    case QSBLOCK_OPERATOR:
      return "operator";
    case QSBLOCK_CONSTANT:
      return "push const";
    case QSBLOCK_VARIABLE_CALL:
      return "push var";
    case QSBLOCK_FUNCTION_CALL:
      return "func call";
    case QSBLOCK_CONVERT:
      return "converttop";
    case QSBLOCK_EXTERNAL_FUNC:
      return "ext func";
    case QSBLOCK_VARIABLE_REMOVE:
      return "var remove";
    case QSBLOCK_POP_TOP:
      return "poptop";
    case QSBLOCK_STACK_OBJ_TO_TOP:
      return "stackobjtotop";
    case QSBLOCK_GOTO:
      return "goto start";
    case QSBLOCK_VAR_LOCK:
      return "var lock";
    case QSBLOCK_VAR_UNLOCK:
      return "var unlock";
    case QSBLOCK_PUSH_MEM_WRITER:
      return "push mem write";
    case QSBLOCK_PUSH_MEM_ADDRESS:
      return "push mem addr";
    case QSBLOCK_INTERRUPT:
      return "interrupt";
    case QSBLOCK_SCOPE:
      return "Scope";
    default:
      return "Unknown block";
  }
}

const char *GetOperatorKindName(int operatorKind) {
  // Indexed by QScriptOperatorKind, with QSOPK_ASSIGN as the last entry. A new kind needs an entry
  // at the same place here and in the opcode table.
  static const char *const names[] = {
      "%", "*", "/", "+", "-", "==", "!=", "<", ">", "<=", ">=", "||", "&&", "="};
  return operatorKind >= 0 && operatorKind <= QSOPK_ASSIGN ? names[operatorKind] : "undefined";
}

int GetOperatorOpcode(int operatorKind) {
  // The kinds are not in opcode order: QSOPK_ADD is 3 and gives opcode 2, QSOPK_MODULO is 0 and
  // gives 6.
  static const int opcodes[] = {6, 4, 5, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 1};
  return operatorKind >= 0 && operatorKind <= QSOPK_ASSIGN ? opcodes[operatorKind] : -1;
}

// The caller owns the copy. Null comes back both for a null block and for a failure, but only the
// failure adds a message, and only when messages is given.
BaseBlock *CloneBlock(const BaseBlock *block, QScriptMessages *messages) {
  if (!block) return nullptr;
  if (BaseBlock *c = block->Clone()) return c;
  if (messages) {
    if (const FunctionCall *f = FindUncopyableCall(block))
      messages->Add(
          QSMSG_ERROR,
          "Script function call '%s' can not be copied; store its value in a variable first.",
          f->name.GetCString());
    else
      messages->Add(QSMSG_ERROR, "Block '%s' can not be copied.", GetBlockKindName(block->kind));
  }
  return nullptr;
}

// --- Destruction and copies --------------------------------------------------

Operator::~Operator() {
  delete left;
  delete right;
}

BaseBlock *Operator::Clone() const {
  BaseBlock *l, *r;
  if (!CloneInto(left, l)) return nullptr;
  if (!CloneInto(right, r)) {
    // No block owns the left copy yet, so it has to be freed by hand.
    delete l;
    return nullptr;
  }
  auto *c = new Operator(operatorKind);
  c->left = l;
  c->right = r;
  c->resultType = resultType;
  c->operandSize = operandSize;
  CopyBaseTo(c);
  return c;
}

BaseBlock *Constant::Clone() const {
  auto *c = new Constant(type, text);
  CopyBaseTo(c);
  return c;
}

ArrayDecl::~ArrayDecl() {
  // Only the first count slots are filled.
  for (int i = 0; i < count; i++) delete elements[i];
}

bool ArrayDecl::AddElement(BaseBlock *block) {
  // When this returns false the block was not taken and still belongs to the caller.
  if (count >= QSCRIPT_MAX_ELEMENTS) return false;
  elements[count++] = block;
  return true;
}

BaseBlock *ArrayDecl::Clone() const {
  auto *c = new ArrayDecl(elementType);
  c->elementCount = elementCount;
  for (int i = 0; i < count; i++) {
    BaseBlock *e;
    if (!CloneInto(elements[i], e)) {
      // The elements copied so far already belong to c, so its destructor frees them.
      delete c;
      return nullptr;
    }
    c->AddElement(e);
  }
  CopyBaseTo(c);
  return c;
}

VariableCall::~VariableCall() {
  for (int i = 0; i < indexCount; i++) delete indices[i];
}

bool VariableCall::AddIndex(BaseBlock *block) {
  // A plain variable has arraySize 0 and takes no index. As in AddElement, a refused block stays
  // with the caller.
  if (!def || def->arraySize == 0 || indexCount >= QSCRIPT_MAX_INDICES) return false;
  indices[indexCount++] = block;
  return true;
}

BaseBlock *VariableCall::Clone() const {
  // The copy refers to the same definition, which must outlive both calls.
  auto *c = new VariableCall(def);
  for (int i = 0; i < indexCount; i++) {
    BaseBlock *e;
    if (!CloneInto(indices[i], e)) {
      delete c;
      return nullptr;
    }
    // Stored directly, without AddIndex and its check of the definition. The source's indices fit
    // an array of the same size.
    c->indices[c->indexCount++] = e;
  }
  CopyBaseTo(c);
  return c;
}

FunctionCall::~FunctionCall() {
  for (BaseBlock *b : blocks) delete b;
}

BaseBlock *FunctionCall::Clone() const {
  auto *c = new FunctionCall(returnType, returnCount, name);
  for (const BaseBlock *b : blocks) {
    BaseBlock *e;
    // One block without a copy is enough to fail the whole call. A PushMemWriter is such a block,
    // as its Clone is the base one that returns null.
    if (!CloneInto(b, e)) {
      delete c;
      return nullptr;
    }
    c->blocks.push_back(e);
  }
  CopyBaseTo(c);
  return c;
}

BaseBlock *CopyTopStack::Clone() const {
  BaseBlock *o;
  // The operand is cloned up front so that a failure ends the copy. The constructor takes it over,
  // which leaves only kind and second to set.
  if (!CloneInto(operand, o)) return nullptr;
  auto *c = new CopyTopStack(o, count);
  c->kind = kind;
  c->second = second;
  return c;
}

BaseBlock *Convert::Clone() const {
  BaseBlock *o;
  // The same pattern as CopyTopStack: clone the operand, then hand it to the constructor.
  if (!CloneInto(operand, o)) return nullptr;
  auto *c = new Convert(targetType, o, operandSize);
  c->kind = kind;
  c->second = second;
  return c;
}

// Frees the indices only; the operand goes in the base destructor. Swizzle has no Clone of its own
// and so can't be copied.
Swizzle::~Swizzle() {
  for (BaseBlock *b : indices) delete b;
}

BaseBlock *ExternalFunc::Clone() const {
  auto *c = new ExternalFunc(id);
  CopyBaseTo(c);
  return c;
}

BaseBlock *PopTop::Clone() const {
  BaseBlock *o;
  if (!CloneInto(operand, o)) return nullptr;
  auto *c = new PopTop(o, count);
  c->kind = kind;
  c->second = second;
  return c;
}

StackObjToTop::~StackObjToTop() { delete block; }

BaseBlock *StackObjToTop::Clone() const {
  BaseBlock *b;
  if (!CloneInto(block, b)) return nullptr;
  // The held block goes in through the constructor, and CopyBaseTo adds the operand.
  auto *c = new StackObjToTop(offset, b);
  CopyBaseTo(c);
  return c;
}

void PushMemWriter::SetTarget(PushMemAddress *address) {
  target = address;
  // The link runs both ways so that the address can patch its writers once its position is known.
  // Set a target once per writer: another call registers it again and does not remove it from the
  // earlier target.
  if (address) address->writers.push_back(this);
}

Scope::~Scope() {
  // Definitions may be deleted before the calls that refer to them, because no destructor here
  // reads def.
  for (BaseBlock *b : children) delete b;
  delete extra;
}

} // namespace QScriptCompBlocks

// Runs after the derived destructor and frees a chain of operands recursively.
QScriptBaseBlock::~QScriptBaseBlock() { delete operand; }

void QScriptBaseBlock::CopyBaseTo(QScriptBaseBlock *to) const {
  to->kind = kind;
  to->second = second;
  // An operand that the copy already holds is kept, which avoids leaking it.
  if (operand && !to->operand) to->operand = operand->Clone();
}
