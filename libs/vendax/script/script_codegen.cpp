/*
 * Walks a block tree depth-first and writes the blocks' instructions to a temporary file, which
 * takes the target's name once complete. The code is for a stack machine: operands come before the
 * instruction that uses them, and multi-element values are handled by copying an element up from a
 * depth and removing the original. Jump positions are kept in the tree's own blocks: a writer
 * records where its operand lies, and an address block patches the writers emitted before it. A
 * false result from an emitter travels up to Generate, which then discards the file.
 */
#include "vendax/script/script_codegen.h"

#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/script/script_code.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace QScriptCompBlocks;

namespace {

// A fresh file beside the target, made only by us; empty name on failure.
std::string MakeTempFile(const char *target) {
  std::string name = std::string(target) + ".XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) return "";
  // mkstemp creates the file with mode 0600, so the permissions of an ordinary new file are set
  // afterwards. umask can only be read by setting it, hence the two calls; a mask of 022 gives
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return name;
}

} // namespace

bool QScriptCodeGenerator::Generate(const qstring &signatureName, int signatureVersion,
                                    const char *targetPath, Scope *root) {
  const char *path = targetPath ? targetPath : "";
  // Nothing is touched until the name passes, so a refused extension leaves an older file in
  // place. The length test keeps path + n - 4 inside the string, and a null target fails here as
  // an empty one.
  size_t n = strlen(path);
  if (n < 4 || strcmp(path + n - 4, ".rcx") != 0) {
    qwarn("QScriptCodeGenerator::Generate: Extension not supported '%s'.", path);
    return false;
  }
  QRemoveFile(path);
  std::string temp = MakeTempFile(path);
  QFile *file = temp.empty() ? nullptr : new QFile(temp.c_str(), QFile::WRITE);
  if (!file || !file->IsOpen()) {
    delete file;
    if (!temp.empty()) QRemoveFile(temp.c_str());
    qwarn("Failed to open %s for saving.", path);
    return false;
  }
  QScriptCodeGenerator gen;
  bool ok = file->Write(signatureName, true) == 2 + signatureName.GetLength() &&
            gen.Word(file, signatureVersion) && root && gen.EmitScope(root, file);
  // Every jump must have reached its target.
  for (PushMemWriter *w : gen.writers_)
    if (!w->target || w->target->address < 0) ok = false;
  ok = ok && gen.Word(file, QSOP_END);
  // The length has to be read before the close and is compared with the file on disk after it, so
  // missing bytes stop the rename. The temporary file sits in the target's directory because
  // rename can't cross file systems.
  long size = file->Tell();
  delete file; // closes it
  ok = ok && QFileSize(temp.c_str()) == size && rename(temp.c_str(), path) == 0;
  if (!ok) {
    QRemoveFile(temp.c_str());
    qwarn("QScriptCodeGenerator::Generate: Code generation failed '%s'.", path);
    return false;
  }
  return true;
}

bool QScriptCodeGenerator::Word(QFile *file, int32_t v) { return file->WriteInt(v) == 4; }

bool QScriptCodeGenerator::IntConstant(QFile *file, int32_t v) {
  return Word(file, QSOP_PUSHCONST) && Word(file, QSCRIPT_TYPE_INT) && Word(file, v);
}

bool QScriptCodeGenerator::EmitScope(Scope *scope, QFile *file) {
  for (BaseBlock *b : scope->children) {
    // A scope adds no instructions of its own. A null child goes to EmitBlock, which fails it.
    bool ok = b && b->kind == QSBLOCK_SCOPE ? EmitScope(static_cast<Scope *>(b), file)
                                            : EmitBlock(b, file);
    if (!ok) return false;
  }
  return true;
}

bool QScriptCodeGenerator::EmitOperator(Operator *op, QFile *file) {
  // The right side is written first so that the left one ends on top. In an assignment the right
  // side is the value, and the left variable is not pushed: its type and id become operands of the
  // instruction.
  if (op->right && !EmitBlock(op->right, file)) return false;
  int opcode = GetOperatorOpcode(op->operatorKind);
  if (opcode < 0 || !op->left) return false;
  if (op->operatorKind == QSOPK_ASSIGN) {
    if (op->left->kind != QSBLOCK_VARIABLE_CALL) return false;
    auto *v = static_cast<VariableCall *>(op->left);
    if (!v->def) return false;
    int type = v->def->type, id = v->def->firstId;
    if (v->indexCount == 0) return Word(file, QSOP_ASSIGN) && Word(file, type) && Word(file, id);
    int count = v->indexCount;
    // With values a b c, c on top, depth 2 copies a up and depth 3 removes the original, giving b
    // c a. Three such rounds bring each value up once and restore the order. The fixed depths hold
    // only if the assignment takes the index and leaves the value.
    for (int i = 0; i < count; i++) {
      // The value count - 1 below the top comes up and is assigned.
      if (!IntConstant(file, count - 1) || !Word(file, QSOP_COPY_AT) || !IntConstant(file, count) ||
          !Word(file, QSOP_POP_AT) || !EmitBlock(v->indices[i], file) ||
          !Word(file, QSOP_ASSIGN_OFFSET) || !Word(file, type) || !Word(file, id))
        return false;
    }
    return true;
  }
  if (!EmitBlock(op->left, file)) return false;
  int c = op->operandSize;
  if (c <= 1) return Word(file, opcode);
  // Element-wise: each pair of elements is brought to the top, left on top.
  for (int k = c - 1; k >= 0; k--) {
    if (!IntConstant(file, k + c) || !Word(file, QSOP_COPY_AT) || !IntConstant(file, c + k + 1) ||
        !Word(file, QSOP_POP_AT) || !IntConstant(file, c) || !Word(file, QSOP_COPY_AT) ||
        !IntConstant(file, c + 1) || !Word(file, QSOP_POP_AT) || !Word(file, opcode))
      return false;
  }
  return true;
}

bool QScriptCodeGenerator::EmitConstant(Constant *c, QFile *file) {
  if (!Word(file, QSOP_PUSHCONST) || !Word(file, c->type)) return false;
  // An empty text is the zero of its type: a function's default return value.
  const char *text = c->text.IsUnicode() ? nullptr : c->text.GetCString();
  switch (c->type) {
    case QSCRIPT_TYPE_FLOAT: {
      // The float's bit pattern goes out as one word, the same size as an int. Unicode text has no
      // narrow string to parse and yields -1 here and for an int.
      float f = text ? float(atof(text)) : -1.0f;
      int32_t bits;
      memcpy(&bits, &f, 4);
      return Word(file, bits);
    }
    case QSCRIPT_TYPE_INT:
      // Parsed in 64 bits and cut to 32, so 4294967295 is stored as -1.
      return Word(file, text ? int32_t(uint32_t(strtoll(text, nullptr, 10))) : -1);
    case QSCRIPT_TYPE_STRING: {
      qstring s = text ? text : "";
      return s.GetLength() <= 32767 && file->Write(s, true) == 2 + s.GetLength();
    }
    default:
      return false;
  }
}

bool QScriptCodeGenerator::EmitSwizzle(Swizzle *s, QFile *file) {
  if (s->operand && !EmitBlock(s->operand, file)) return false;
  int n = s->sourceCount;
  int count = int(s->indices.size());
  for (int i = 0; i < count; i++) {
    // Element 0 lies deepest, so an index becomes the depth n - 1 - index, plus i for the copies
    // already pushed above the source. With n = 3, the second pick of element 0 uses depth 2 + 1 =
    // 3.
    if (!EmitBlock(s->indices[i], file) || !IntConstant(file, n - 1) || !Word(file, QSOP_SUBTRACT))
      return false;
    if (i > 0 && (!IntConstant(file, i) || !Word(file, QSOP_ADD))) return false;
    if (!Word(file, QSOP_COPY_AT)) return false;
  }
  // The copies now cover the source elements, so the topmost source element is at depth count;
  // removing it brings the next one to the same depth.
  for (int i = 0; i < n; i++)
    if (!IntConstant(file, count) || !Word(file, QSOP_POP_AT)) return false;
  return true;
}

bool QScriptCodeGenerator::EmitBlock(BaseBlock *block, QFile *file) {
  if (!block) return false;
  switch (block->kind) {
    case QSBLOCK_VARIABLE_DEF: {
      auto *v = static_cast<VariableDef *>(block);
      for (int i = 0; i < v->Count(); i++)
        if (!Word(file, QSOP_ADDVAR) || !Word(file, v->type) || !Word(file, v->firstId + i) ||
            !Word(file, v->storage))
          return false;
      return true;
    }
    case QSBLOCK_OPERATOR:
      return EmitOperator(static_cast<Operator *>(block), file);
    case QSBLOCK_CONSTANT:
      return EmitConstant(static_cast<Constant *>(block), file);
    case QSBLOCK_ARRAY_DECL: {
      auto *a = static_cast<ArrayDecl *>(block);
      for (int i = 0; i < a->count; i++)
        if (!EmitBlock(a->elements[i], file)) return false;
      return true;
    }
    case QSBLOCK_VARIABLE_CALL: {
      auto *v = static_cast<VariableCall *>(block);
      if (!v->def) return false;
      if (v->def->arraySize > 0 && v->indexCount > 0) {
        for (int i = 0; i < v->indexCount; i++)
          if (!EmitBlock(v->indices[i], file) || !Word(file, QSOP_PUSHVAR_OFFSET) ||
              !Word(file, v->def->type) || !Word(file, v->def->firstId))
            return false;
        return true;
      }
      return Word(file, QSOP_PUSHVAR) && Word(file, v->def->type) && Word(file, v->def->firstId);
    }
    case QSBLOCK_FUNCTION_CALL:
      for (BaseBlock *b : static_cast<FunctionCall *>(block)->blocks)
        if (!EmitBlock(b, file)) return false;
      return true;
    case QSBLOCK_COPY_TOP_STACK: {
      if (block->operand && !EmitBlock(block->operand, file)) return false;
      // The count includes the value already there: 3 writes two copies.
      for (int i = 1; i < static_cast<CopyTopStack *>(block)->count; i++)
        if (!Word(file, QSOP_COPY_TOP)) return false;
      return true;
    }
    case QSBLOCK_CONVERT: {
      auto *c = static_cast<Convert *>(block);
      if (block->operand && !EmitBlock(block->operand, file)) return false;
      if (c->operandSize < 2) return Word(file, QSOP_CONVERT) && Word(file, c->targetType);
      // Same rotation as in an indexed assignment: the deepest element comes up, is converted in
      // place and stays on top, so the order is restored after the last one.
      for (int i = 0; i < c->operandSize; i++)
        if (!IntConstant(file, c->operandSize - 1) || !Word(file, QSOP_COPY_AT) ||
            !IntConstant(file, c->operandSize) || !Word(file, QSOP_POP_AT) ||
            !Word(file, QSOP_CONVERT) || !Word(file, c->targetType))
          return false;
      return true;
    }
    case QSBLOCK_SWIZZLE:
      return EmitSwizzle(static_cast<Swizzle *>(block), file);
    case QSBLOCK_EXTERNAL_FUNC:
      return Word(file, QSOP_EXTFUNC) && Word(file, static_cast<ExternalFunc *>(block)->id);
    case QSBLOCK_VARIABLE_REMOVE: {
      VariableDef *d = static_cast<VariableRemove *>(block)->def;
      if (!d) return false;
      for (int i = d->Count() - 1; i >= 0; i--)
        if (!Word(file, QSOP_KILLVAR) || !Word(file, d->type) || !Word(file, d->firstId + i))
          return false;
      return true;
    }
    case QSBLOCK_POP_TOP: {
      if (block->operand && !EmitBlock(block->operand, file)) return false;
      for (int i = 0; i < static_cast<PopTop *>(block)->count; i++)
        if (!Word(file, QSOP_POP)) return false;
      return true;
    }
    case QSBLOCK_STACK_OBJ_TO_TOP: {
      auto *s = static_cast<StackObjToTop *>(block);
      if (s->block && !EmitBlock(s->block, file)) return false;
      // The copy pushes the original one place deeper, hence offset + 1 for its removal. The
      // offset counts from the top after s->block has run.
      return IntConstant(file, s->offset) && Word(file, QSOP_COPY_AT) &&
             IntConstant(file, s->offset + 1) && Word(file, QSOP_POP_AT);
    }
    case QSBLOCK_GOTO:
      return Word(file, QSOP_GOTO);
    case QSBLOCK_VAR_LOCK:
      return Word(file, QSOP_LOCK_VARS);
    case QSBLOCK_VAR_UNLOCK:
      return Word(file, QSOP_UNLOCK_VARS);
    case QSBLOCK_INTERRUPT:
      return Word(file, QSOP_INTERRUPT);
    case QSBLOCK_PUSH_MEM_WRITER: {
      auto *w = static_cast<PushMemWriter *>(block);
      if (!Word(file, QSOP_PUSHCONST) || !Word(file, QSCRIPT_TYPE_INT)) return false;
      // The operand's position is taken after the opcode and type words, since a later patch must
      // overwrite the value alone.
      w->operandPos = int(file->Tell());
      int32_t address = w->operandPos; // no target: its own position
      if (w->target) {
        address = w->target->address; // -1 until the target is written
        writers_.push_back(w);
      }
      return Word(file, address);
    }
    case QSBLOCK_PUSH_MEM_ADDRESS: {
      auto *a = static_cast<PushMemAddress *>(block);
      // Writes no code: the address is simply the position of whatever comes next. Writers not yet
      // emitted are skipped below, as they will read this address themselves. The patch is
      // little-endian, so 300 becomes the bytes 2C 01 00 00, and appending must then resume at the
      // end of the file.
      a->address = int(file->Tell());
      for (PushMemWriter *w : a->writers) {
        if (w->operandPos < 0) continue;
        uint8_t b[4];
        for (int i = 0; i < 4; i++) b[i] = uint8_t((uint32_t)a->address >> (8 * i));
        file->WriteAt(w->operandPos, b, 4);
      }
      return true;
    }
    case QSBLOCK_SCOPE:
      return true; // walked by EmitScope only
    default:
      return false;
  }
}
