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
  // The unchanged case stays inline: it is the common one in a frame.
  void Set1f(float x) {
    if (type_ != CG_FLOAT || array_ || value_[0] != x) Send1f(x);
  }
  void Set2f(float x, float y);
  void Set3f(float x, float y, float z);
  void Set4f(float x, float y, float z, float w) {
    if (type_ != CG_FLOAT4 || array_ || value_[0] != x || value_[1] != y || value_[2] != z ||
        value_[3] != w)
      Send4f(x, y, z, w);
  }
  void Set4fv(const float *v) { Set4f(v[0], v[1], v[2], v[3]); }
  void SetMatrix(const float *m);                           // column-major 4x4
  void SetStateMatrix(CGGLenum matrix, CGGLenum transform); // always sent
  // Array uniforms: sent when stamp differs from the last one (rows of 4
  // floats, or 4x4 matrices).
  void SetArray4f(int stamp, int count, const float *v);
  void SetMatrixArray(int stamp, int count, const float *m);

private:
  void Send1f(float x);
  void Send4f(float x, float y, float z, float w);
  bool Fits(CGtype type, bool array, const char *setter);
  bool Changed(const float *v, int n); // stores v when it differs

  CGparameter param_;
  CGtype type_;
  bool array_;
  int stamp_ = -1;
  float value_[16] = {};
};
