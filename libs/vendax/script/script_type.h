// The value-type interface: every value a script handles has a type object
// that moves values between the value stack, the variables and its scratch
// value. QScriptStackType<T> supplies the storage operations for a value T;
// a type derives from it and overrides the operators that apply.
#pragma once

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_variable_stack.h"

class QFile;

class QScriptStackTypeBase {
public:
  explicit QScriptStackTypeBase(int typeIndex) : typeIndex_(typeIndex) {}
  virtual ~QScriptStackTypeBase() = default;
  QScriptStackTypeBase(const QScriptStackTypeBase &) = delete;
  QScriptStackTypeBase &operator=(const QScriptStackTypeBase &) = delete;

  // Every operation returns false to make the running instruction fail.
  virtual qstring GetName() = 0; // the name used in declarations
  virtual int GetTypeIndex() { return typeIndex_; }
  virtual bool IsSharingAllowed() { return false; }
  virtual qstring GetDescription() = 0;              // one line of help
  virtual bool AddVariable(int id, int section) = 0; // zero value; 0 local, 1 global, 2 shared
  virtual bool RemoveVariable(int id) = 0;
  virtual bool PushVariable(int id) = 0;
  virtual bool PopAt(int *depth) = 0; // 0 = top, into the scratch value
  virtual bool Pop() = 0;
  virtual bool CopyAt(int *depth) = 0;
  virtual bool CopyTop() = 0;
  virtual bool PushScratch() = 0;
  virtual bool Convert(int sourceType) {
    (void)sourceType;
    return false;
  } // top value to this type
  virtual bool PushConstant(QFile *code) {
    (void)code;
    return false;
  }
  virtual bool PopAsBool(bool *out) {
    *out = false;
    return true;
  } // base: stack untouched
  virtual bool Assign(int *id) {
    (void)id;
    return false;
  } // pop, store, push again
  // Operators: this is the type of the top value (the left operand); the
  // right operand's type is looked at first, an unhandled one gives false
  // with nothing popped; results are pushed (comparisons as int 1 or 0).
  virtual bool Add() { return false; }
  virtual bool Subtract() { return false; }
  virtual bool Multiply() { return false; }
  virtual bool Divide() { return false; }
  virtual bool Modulo() { return false; }
  virtual bool Equal() { return false; }
  virtual bool NotEqual() { return false; }
  virtual bool Less() { return false; }
  virtual bool Greater() { return false; }
  virtual bool LessEqual() { return false; }
  virtual bool GreaterEqual() { return false; }
  virtual bool Or() { return false; }
  virtual bool And() { return false; }

  void SetValueStack(QScriptStack *s) { valueStack_ = s; }
  void SetVariableStack(QScriptVariableStack *s) { varStack_ = s; }
  QScriptStack *GetValueStack() const { return valueStack_; }
  QScriptVariableStack *GetVariableStack() const { return varStack_; }

protected:
  QScriptStack *valueStack_ = nullptr;
  QScriptVariableStack *varStack_ = nullptr;
  int typeIndex_;
};

// Storage operations of a type whose values are T.
template <class T> class QScriptStackType : public QScriptStackTypeBase {
public:
  explicit QScriptStackType(int typeIndex) : QScriptStackTypeBase(typeIndex) {}

  bool AddVariable(int id, int section) override {
    return varStack_->Add(id, typeIndex_, T{}, section);
  }
  bool RemoveVariable(int id) override {
    if (!varStack_->FindVariable(id)) return false;
    if (varStack_->GetFoundType() != typeIndex_) return WrongVariable(id);
    return varStack_->RemoveEntry(varStack_->GetFoundSection(), varStack_->GetFoundIndex());
  }
  // A missing variable pushes the scratch value as it is, unless the type
  // refuses that (MissingPushesScratch); one of another type fails.
  bool PushVariable(int id) override {
    if (!varStack_->Get(id, typeIndex_, scratch)) {
      if (varStack_->GetFoundSection() >= 0 || !MissingPushesScratch()) return false;
    }
    return valueStack_->Push(typeIndex_, scratch);
  }
  bool PopAt(int *depth) override { return valueStack_->PopAt(typeIndex_, scratch, *depth); }
  bool Pop() override { return valueStack_->Pop(typeIndex_, scratch); }
  bool CopyAt(int *depth) override { return valueStack_->CopyAt(typeIndex_, scratch, *depth); }
  bool CopyTop() override { return valueStack_->CopyTop(typeIndex_, scratch); }
  bool PushScratch() override { return valueStack_->Push(typeIndex_, scratch); }

  T &GetScratch() { return scratch; }

protected:
  virtual bool MissingPushesScratch() { return true; }
  bool WrongVariable(int id) {
    qwarn("%s: variable %d is not of type %d.", GetName().GetCString(), id, typeIndex_);
    return false;
  }
  T scratch{};
};
