// The language's float (39): a single-precision number.
#pragma once

#include "vendax/script/script_code.h"
#include "vendax/script/script_type.h"

class QScriptStackTypeFloat : public QScriptStackType<float> {
public:
  QScriptStackTypeFloat() : QScriptStackType(QSCRIPT_TYPE_FLOAT) {}

  qstring GetName() override { return "float"; }
  bool IsSharingAllowed() override { return true; }
  qstring GetDescription() override { return "Basic float type."; }
  bool Convert(int sourceType) override; // from float, int, string (atof)
  bool PushConstant(QFile *code) override;
  bool PopAsBool(bool *out) override;
  bool Assign(int *id) override; // from float or int
  // Arithmetic gives a float (an int R is converted first; R 0 taken as 1
  // for / and %); a string R fails every operator.
  bool Add() override;
  bool Subtract() override;
  bool Multiply() override;
  bool Divide() override;
  bool Modulo() override;
  bool Equal() override;
  bool NotEqual() override;
  bool Less() override;
  bool Greater() override;
  bool LessEqual() override;
  bool GreaterEqual() override;
  bool Or() override;
  bool And() override;

protected:
  bool MissingPushesScratch() override { return false; }

private:
  bool Operate(int op);
};
