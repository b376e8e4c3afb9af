#include "vendax/script/script_compiler.h"

#include "vendax/script/script_codegen.h"
#include "vendax/script/script_emit_call.h"
#include "vendax/script/script_parser.h"

QScriptCompiler::QScriptCompiler(const qstring &signatureName, int signatureVersion,
                                 QScriptExFuncInterpreter *functions, QScriptFuncTable *callbacks,
                                 QScriptTypeManager *types)
    : signatureName(signatureName), signatureVersion(signatureVersion), functions(functions),
      callbacks(callbacks), types(types) {
  QScriptInstallBaseCompileHooks(functions); // open and write assign to their file variable
  parser = new QScript(this, functions, callbacks, types);
}

QScriptCompiler::~QScriptCompiler() { delete parser; }

bool QScriptCompiler::Compile(const qstring &source, const qstring &target) {
  delete parser;
  parser = new QScript(this, functions, callbacks, types);
  if (!parser->LoadScript(source)) return false;
  // The engine relies on the result: a failed generation is a failed compile.
  return QScriptCodeGenerator::Generate(signatureName, signatureVersion, target.GetCString(),
                                        parser->GetRoot());
}

qstring QScriptCompiler::GetMessages() const {
  qstring out;
  if (parser) parser->GetMessages(out);
  return out;
}
