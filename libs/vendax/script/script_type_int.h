// The language's int (38): a 32-bit integer that wraps; also the type of
// every comparison and logical result.
#pragma once

#include "vendax/script/script_code.h"
#include "vendax/script/script_type.h"

#include <cstdint>

class QScriptStackTypeInt : public QScriptStackType<int32_t> {
public:
  QScriptStackTypeInt() : QScriptStackType(QSCRIPT_TYPE_INT) {}

  qstring GetName() override { return "int"; }
  bool IsSharingAllowed() override { return true; }
  qstring GetDescription() override { return "Basic integer type."; }
  bool Convert(int sourceType) override; // from float (truncated), int, string (atoi)
  bool PushConstant(QFile *code) override;
  bool PopAsBool(bool *out) override;
  bool Assign(int *id) override; // from float, int or string; a missing variable is no error
  bool Add() override;           // an int and a string R give the string L followed by R
  bool Subtract() override;
  bool Multiply() override;
  bool Divide() override; // exact, toward zero; R 0 taken as 1
  bool Modulo() override; // R 0 taken as 1
  bool Equal() override;
  bool NotEqual() override;
  bool Less() override;
  bool Greater() override;
  bool LessEqual() override;
  bool GreaterEqual() override;
  bool Or() override;
  bool And() override;

private:
  bool Operate(int op); // op is the instruction's opcode
};
