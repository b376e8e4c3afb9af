// The compiler front end, one per script host: compiles a .rsx source (and
// its imports) into a .rcx file carrying the host's signature.
#pragma once

#include "vendax/core/qstring.h"

class QScript;
class QScriptExFuncInterpreter;
class QScriptFuncTable;
class QScriptTypeManager;

class QScriptCompiler {
public:
  // Keeps the tables; owns none of them.
  QScriptCompiler(const qstring &signatureName, int signatureVersion,
                  QScriptExFuncInterpreter *functions, QScriptFuncTable *callbacks,
                  QScriptTypeManager *types);
  ~QScriptCompiler();
  QScriptCompiler(const QScriptCompiler &) = delete;
  QScriptCompiler &operator=(const QScriptCompiler &) = delete;

  // False when the source does not compile or the target can't be written;
  // the reasons are in GetMessages (parser) or the log (generator).
  bool Compile(const qstring &source, const qstring &target);
  // One line a message: "ERROR : <text> line <n> in <file>\n".
  qstring GetMessages() const;

  void GetSignature(qstring &name, int &version) const {
    name = signatureName_;
    version = signatureVersion_;
  }
  const qstring &GetSignatureName() const { return signatureName_; }
  int GetSignatureVersion() const { return signatureVersion_; }
  QScript *GetParser() const { return parser_; } // the last compilation's

private:
  qstring signatureName_;
  int signatureVersion_;
  QScriptExFuncInterpreter *functions_;
  QScriptFuncTable *callbacks_;
  QScriptTypeManager *types_;
  QScript *parser_ = nullptr;
};
