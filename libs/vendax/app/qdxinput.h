// The one DirectInput object that every game controller shares, opened on
// the first Open and released on the last Close.
#pragma once

#include "vendax/core/qobject.h"

#include "platform/input/dinput.h"

class QDXInput : public QObject {
public:
  // A second object while one exists is refused: it warns, stays out of the
  // way and never opens.
  QDXInput();
  ~QDXInput() override;

  const char *ClassName() const override { return "QDXInput"; }

  bool Open();
  void Close();
  bool IsOpen() const { return di_ != nullptr; }
  int GetRefCount() const { return refCount_; }
  IDirectInput8 *GetDI() const { return di_; }

  static QDXInput *GetInstance() { return instance_; }
  static const char *GetErrorName(HRESULT hr); // "DIERR_%x" for unknown results

private:
  int refCount_ = 0;
  IDirectInput8 *di_ = nullptr;
  bool refused_ = false;
  static QDXInput *instance_;
};
