// Writes a block tree as a compiled script (.rcx): the signature, the code
// of every block by its kind, the end instruction. Jumps are resolved by
// remembering file positions and patching them.
//
// The file is written under a temporary name beside the target and renamed
// when complete: a generation that fails leaves no file at the target path
// (an older one there is removed first) and no temporary file.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/script/script_blocks.h"

#include <cstdint>
#include <vector>

class QFile;

class QScriptCodeGenerator {
public:
  // False, with a warning, when the target does not end in ".rcx", can't be
  // written, or a block can't be generated.
  static bool Generate(const qstring &signatureName, int signatureVersion, const char *targetPath,
                       QScriptCompBlocks::Scope *root);

  bool EmitScope(QScriptCompBlocks::Scope *scope, QFile *file);
  bool EmitBlock(QScriptCompBlocks::BaseBlock *block, QFile *file);

private:
  bool Word(QFile *file, int32_t v);
  bool IntConstant(QFile *file, int32_t v); // pushconst int v
  bool EmitOperator(QScriptCompBlocks::Operator *op, QFile *file);
  bool EmitConstant(QScriptCompBlocks::Constant *c, QFile *file);
  bool EmitSwizzle(QScriptCompBlocks::Swizzle *s, QFile *file);

  std::vector<QScriptCompBlocks::PushMemWriter *> writers_; // emitted with a target
};
