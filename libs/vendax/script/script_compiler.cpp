/*
 * Runs a compilation in two steps: a new parser builds the block tree from the source, then the
 * code generator writes that tree to the target.
 */
#include "vendax/script/script_compiler.h"

#include "vendax/script/script_codegen.h"
#include "vendax/script/script_emit_call.h"
#include "vendax/script/script_parser.h"

QScriptCompiler::QScriptCompiler(const qstring &signatureName, int signatureVersion,
                                 QScriptExFuncInterpreter *functions, QScriptFuncTable *callbacks,
                                 QScriptTypeManager *types)
    : signatureName_(signatureName), signatureVersion_(signatureVersion), functions_(functions),
      callbacks_(callbacks), types_(types) {
  QScriptInstallBaseCompileHooks(functions); // open and write assign to their file variable
  parser_ = new QScript(this, functions, callbacks, types);
}

QScriptCompiler::~QScriptCompiler() { delete parser_; }

bool QScriptCompiler::Compile(const qstring &source, const qstring &target) {
  // The previous parser goes first, so its messages and tree, and pointers obtained through
  // GetParser, end with this call. If loading fails, the generator never runs and an older target
  // stays untouched.
  delete parser_;
  parser_ = new QScript(this, functions_, callbacks_, types_);
  if (!parser_->LoadScript(source)) return false;
  // The engine relies on the result: a failed generation is a failed compile.
  return QScriptCodeGenerator::Generate(signatureName_, signatureVersion_, target.GetCString(),
                                        parser_->GetRoot());
}

qstring QScriptCompiler::GetMessages() const {
  qstring out;
  if (parser_) parser_->GetMessages(out);
  return out;
}
