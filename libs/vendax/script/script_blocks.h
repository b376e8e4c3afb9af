// The compiler's block tree: every statement and expression of a script is a
// block, rooted in a Scope. The code generator writes one piece of code per
// block kind; the parser and code tree build and own them.
//
// Ownership: a block owns its operand and the blocks it holds, except where
// a field says "not owned" (variable definitions referred to by calls and
// removals, jump writers and addresses referring to each other).
#pragma once

#include "vendax/core/qstring.h"

#include <vector>

class QScriptMessages;

enum QScriptBlockKind {
  QSBLOCK_VARIABLE_DEF = 0,
  QSBLOCK_OPERATOR = 1,
  QSBLOCK_CONSTANT = 2,
  QSBLOCK_ARRAY_DECL = 3,
  QSBLOCK_VARIABLE_CALL = 4,
  QSBLOCK_FUNCTION_CALL = 5,
  QSBLOCK_COPY_TOP_STACK = 6,
  QSBLOCK_CONVERT = 7,
  QSBLOCK_SWIZZLE = 8,
  QSBLOCK_EXTERNAL_FUNC = 9,
  QSBLOCK_VARIABLE_REMOVE = 10,
  QSBLOCK_POP_TOP = 11,
  QSBLOCK_STACK_OBJ_TO_TOP = 12,
  QSBLOCK_GOTO = 13,
  QSBLOCK_VAR_LOCK = 14,
  QSBLOCK_VAR_UNLOCK = 15,
  QSBLOCK_PUSH_MEM_WRITER = 16,
  QSBLOCK_PUSH_MEM_ADDRESS = 17,
  QSBLOCK_INTERRUPT = 18,
  QSBLOCK_SCOPE = 19,
};

// Operator kinds; the generator's opcode in the comment.
enum QScriptOperatorKind {
  QSOPK_MODULO = 0,         // %   6
  QSOPK_MULTIPLY = 1,       // *   4
  QSOPK_DIVIDE = 2,         // /   5
  QSOPK_ADD = 3,            // +   2
  QSOPK_SUBTRACT = 4,       // -   3
  QSOPK_EQUAL = 5,          // ==  7
  QSOPK_NOT_EQUAL = 6,      // !=  8
  QSOPK_LESS = 7,           // <   9
  QSOPK_GREATER = 8,        // >   10
  QSOPK_LESS_EQUAL = 9,     // <=  11
  QSOPK_GREATER_EQUAL = 10, // >=  12
  QSOPK_OR = 11,            // ||  13
  QSOPK_AND = 12,           // &&  14
  QSOPK_ASSIGN = 13,        // =   1
};

enum {
  QSCRIPT_MAX_INDICES = 99,   // index blocks of one VariableCall
  QSCRIPT_MAX_ELEMENTS = 100, // values of one ArrayDecl; also the largest array
};

enum QScriptStorage { QSSTORE_LOCAL = 0, QSSTORE_GLOBAL = 1, QSSTORE_SHARED = 2 };

class QScriptBaseBlock {
public:
  explicit QScriptBaseBlock(int kind) : kind(kind) {}
  virtual ~QScriptBaseBlock(); // deletes the operand
  QScriptBaseBlock(const QScriptBaseBlock &) = delete;
  QScriptBaseBlock &operator=(const QScriptBaseBlock &) = delete;

  // A deep copy; null for the kinds that can't be copied (control blocks,
  // Swizzle, a call whose code holds jumps).
  virtual QScriptBaseBlock *Clone() const { return nullptr; }

  int kind;
  int second = 0;                      // the expression parser's parenthesis depth
  QScriptBaseBlock *operand = nullptr; // owned

protected:
  void CopyBaseTo(QScriptBaseBlock *to) const; // kind, second and a clone of the operand
};

namespace QScriptCompBlocks {

using BaseBlock = QScriptBaseBlock;

// Name of a kind for the tree print; "Unknown block" for kinds without one.
const char *GetBlockKindName(int kind);
// "%", "*", ... "="; "undefined" for any other kind.
const char *GetOperatorKindName(int operatorKind);
// Opcode the generator writes for an operator kind; -1 for an unknown kind.
int GetOperatorOpcode(int operatorKind);

// Clone that reports a block which can't be copied (a script function call)
// to the compiler's messages; null then.
BaseBlock *CloneBlock(const BaseBlock *block, QScriptMessages *messages);

class VariableDef : public BaseBlock {
public:
  VariableDef(int type, const qstring &name, int arraySize)
      : BaseBlock(QSBLOCK_VARIABLE_DEF), name(name), type(type), arraySize(arraySize) {}
  int Count() const { return arraySize > 1 ? arraySize : 1; } // ids it covers

  qstring name;
  int storage = QSSTORE_LOCAL;
  int type;
  int firstId = 0;
  int arraySize; // 0 for a plain variable
};

class Operator : public BaseBlock {
public:
  explicit Operator(int operatorKind) : BaseBlock(QSBLOCK_OPERATOR), operatorKind(operatorKind) {}
  ~Operator() override;
  BaseBlock *Clone() const override;

  int operatorKind;
  BaseBlock *left = nullptr;  // owned; a VariableCall for "="
  BaseBlock *right = nullptr; // owned
  int resultType = 41;
  int operandSize = 0; // values of a vector operand; 0 or 1 for plain values
};

class Constant : public BaseBlock {
public:
  Constant(int type, const qstring &text) : BaseBlock(QSBLOCK_CONSTANT), type(type), text(text) {}
  BaseBlock *Clone() const override;

  int type; // 37, 38 or 39
  qstring text;
};

class ArrayDecl : public BaseBlock {
public:
  explicit ArrayDecl(int elementType) : BaseBlock(QSBLOCK_ARRAY_DECL), elementType(elementType) {}
  ~ArrayDecl() override;
  BaseBlock *Clone() const override;
  bool AddElement(BaseBlock *block); // false when 100 are held

  int elementType;
  int elementCount = 0; // the declared size
  BaseBlock *elements[QSCRIPT_MAX_ELEMENTS] = {};
  int count = 0; // element blocks held
};

class VariableCall : public BaseBlock {
public:
  explicit VariableCall(VariableDef *def) : BaseBlock(QSBLOCK_VARIABLE_CALL), def(def) {}
  ~VariableCall() override;
  BaseBlock *Clone() const override;
  // False when the variable is no array or 99 index blocks are held.
  bool AddIndex(BaseBlock *block);

  VariableDef *def; // not owned
  BaseBlock *indices[QSCRIPT_MAX_INDICES] = {};
  int indexCount = 0;
};

class FunctionCall : public BaseBlock {
public:
  FunctionCall(int returnType, int returnCount, const qstring &name)
      : BaseBlock(QSBLOCK_FUNCTION_CALL), returnType(returnType), returnCount(returnCount),
        name(name) {}
  ~FunctionCall() override;
  // Null when a block of the list can't be copied: the call of a script
  // function holds its jumps.
  BaseBlock *Clone() const override;

  int returnType;
  int returnCount;
  qstring name;                    // script function name or external pattern
  std::vector<BaseBlock *> blocks; // owned: the whole code of the call
};

class CopyTopStack : public BaseBlock {
public:
  CopyTopStack(BaseBlock *from, int count) : BaseBlock(QSBLOCK_COPY_TOP_STACK), count(count) {
    operand = from;
  }
  BaseBlock *Clone() const override;

  int count; // instances made of the operand's single value
};

class Convert : public BaseBlock {
public:
  Convert(int targetType, BaseBlock *from, int operandSize)
      : BaseBlock(QSBLOCK_CONVERT), targetType(targetType), operandSize(operandSize) {
    operand = from;
  }
  BaseBlock *Clone() const override;

  int targetType;
  int operandSize;
};

class Swizzle : public BaseBlock {
public:
  Swizzle() : BaseBlock(QSBLOCK_SWIZZLE) {}
  ~Swizzle() override;

  int resultType = 41;              // the type of the values selected from, once known
  int sourceCount = 0;              // values of the operand
  std::vector<BaseBlock *> indices; // owned
};

class ExternalFunc : public BaseBlock {
public:
  explicit ExternalFunc(int id) : BaseBlock(QSBLOCK_EXTERNAL_FUNC), id(id) {}
  BaseBlock *Clone() const override;

  int id;
};

class VariableRemove : public BaseBlock {
public:
  explicit VariableRemove(VariableDef *def) : BaseBlock(QSBLOCK_VARIABLE_REMOVE), def(def) {}

  VariableDef *def; // not owned
};

class PopTop : public BaseBlock {
public:
  PopTop(BaseBlock *from, int count) : BaseBlock(QSBLOCK_POP_TOP), count(count) { operand = from; }
  BaseBlock *Clone() const override;

  int count; // values dropped
};

class StackObjToTop : public BaseBlock {
public:
  StackObjToTop(int offset, BaseBlock *before)
      : BaseBlock(QSBLOCK_STACK_OBJ_TO_TOP), offset(offset), block(before) {}
  ~StackObjToTop() override;
  BaseBlock *Clone() const override;

  int offset;
  BaseBlock *block; // owned; emitted before the move
};

class Goto : public BaseBlock {
public:
  Goto() : BaseBlock(QSBLOCK_GOTO) {}
};

class VarLock : public BaseBlock {
public:
  VarLock() : BaseBlock(QSBLOCK_VAR_LOCK) {}
};

class VarUnLock : public BaseBlock {
public:
  VarUnLock() : BaseBlock(QSBLOCK_VAR_UNLOCK) {}
};

class Interrupt : public BaseBlock {
public:
  Interrupt() : BaseBlock(QSBLOCK_INTERRUPT) {}
};

class PushMemAddress;

enum QScriptWriterRole {
  QSROLE_PLAIN = 0,
  QSROLE_RETURN = 1,
  QSROLE_BREAK = 2,
  QSROLE_CONTINUE = 3
};

// Pushes the address of its target; patched when the target comes later.
class PushMemWriter : public BaseBlock {
public:
  explicit PushMemWriter(int role) : BaseBlock(QSBLOCK_PUSH_MEM_WRITER), role(role) {}
  void SetTarget(PushMemAddress *address); // also registers with it

  int operandPos = -1; // file position of the address word, once written
  int role;
  PushMemAddress *target = nullptr; // not owned
};

// A position in the code; patches the writers registered with it.
class PushMemAddress : public BaseBlock {
public:
  PushMemAddress() : BaseBlock(QSBLOCK_PUSH_MEM_ADDRESS) {}

  std::vector<PushMemWriter *> writers; // not owned
  int address = -1;                     // file position, once written
};

enum QScriptScopeType {
  QSSCOPE_PLAIN = 0,
  QSSCOPE_FUNCTION = 1,
  QSSCOPE_IF = 2,
  QSSCOPE_ELSE = 3,
  QSSCOPE_ELSE_IF = 4,
  QSSCOPE_LOOP = 5,
};

class Scope : public BaseBlock {
public:
  Scope(const qstring &name, Scope *parent, int scopeType, BaseBlock *extra)
      : BaseBlock(QSBLOCK_SCOPE), parent(parent), extra(extra), scopeType(scopeType), name(name) {}
  ~Scope() override; // deletes the children and the extra block

  std::vector<BaseBlock *> children; // owned, in program order
  Scope *parent;                     // none for the root
  BaseBlock *extra;                  // owned: a loop's step until the loop closes
  int scopeType;
  qstring name;
};

// The tree print, every line through qmsg.
void PrintTree(const Scope *scope, const qstring &indent);
void PrintBlock(const BaseBlock *block, const qstring &indent, const char *label);

} // namespace QScriptCompBlocks

// "---- TREEPRINT START ----", the tree, "---- TREEPRINT END ----".
void QScriptTreePrint(const QScriptCompBlocks::Scope *root);
