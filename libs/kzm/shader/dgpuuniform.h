// One named uniform of a GPU program with the last value sent: setters go to
// GL only when the value differs, so a value equal to the starting zero is
// not sent until it changes. Arrays go once per stamp (frame).
#pragma once

#include "platform/cg/pcg.h"

class DGPUUniform {
public:
  explicit DGPUUniform(CGparameter param);

  CGparameter GetParameter() const { return param_; }
  CGtype GetType() const { return type_; }
  const char *GetName() const;

  // Each refuses, with a warning, a uniform of another declared type.
  void Set1f(float x);
  void Set2f(float x, float y);
  void Set3f(float x, float y, float z);
  void Set4f(float x, float y, float z, float w);
  void Set4fv(const float *v);
  void SetMatrix(const float *m); // column-major 4x4
  void SetStateMatrix(CGGLenum matrix, CGGLenum transform); // always sent
  // Array uniforms: sent when stamp differs from the last one (rows of 4
  // floats, or 4x4 matrices).
  void SetArray4f(int stamp, int count, const float *v);
  void SetMatrixArray(int stamp, int count, const float *m);

private:
  bool Fits(CGtype type, bool array, const char *setter);
  bool Changed(const float *v, int n); // stores v when it differs

  CGparameter param_;
  CGtype type_;
  int stamp_ = -1;
  float value_[16] = {};
};
