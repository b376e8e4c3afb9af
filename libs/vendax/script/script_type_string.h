// The language's string (37): 8-bit text.
#pragma once

#include "vendax/script/script_code.h"
#include "vendax/script/script_type.h"

class QScriptStackTypeString : public QScriptStackType<qstring> {
public:
  QScriptStackTypeString() : QScriptStackType(QSCRIPT_TYPE_STRING) {}

  qstring GetName() override { return "string"; }
  bool IsSharingAllowed() override { return true; }
  qstring GetDescription() override { return "Basic string type."; }
  bool Convert(int sourceType) override; // float "%f", int "%d", string
  bool PushConstant(QFile *code) override;
  bool Assign(int *id) override; // the top value as text; a missing variable is no error
  bool Add() override;           // L followed by R ("%f" for a float, "%d" for an int)
  // Against a number: the text's number when it is one (a float text, or
  // all digits for an int), else 0 for both; against a string: the texts.
  bool Equal() override;
  bool NotEqual() override;

private:
  bool Compare(bool equal);

  qstring left_, right_; // operands, kept to reuse their buffers
};
