/*
 * Sends values to a Cg program's uniforms and drops the calls that would change nothing. The
 * setters for single values and matrices check the declared type before they compare with the
 * stored copy and overwrite it, so a refused call leaves the copy alone. Array setters remember
 * only a stamp, not the values.
 */
#include "kzm/shader/dgpuuniform.h"

#include "vendax/core/log.h"

#include <cstring>

DGPUUniform::DGPUUniform(CGparameter param) : param_(param), type_(cgGetParameterType(param)) {}

const char *DGPUUniform::GetName() const { return cgGetParameterName(param_); }

bool DGPUUniform::Fits(CGtype type, bool array, const char *setter) {
  if (type_ == type && (cgGetArraySize(param_, 0) > 0) == array) return true;
  qwarn("DGPUShader: parameter '%s' doesn't take %s; not set", GetName(), setter);
  return false;
}

bool DGPUUniform::Changed(const float *v, int n) {
  // The comparison is by bytes, so 0.0 and -0.0 count as different, and a NaN with the same bits
  // as the stored one is not sent again.
  if (memcmp(value_, v, sizeof(float) * size_t(n)) == 0) return false;
  memcpy(value_, v, sizeof(float) * size_t(n));
  return true;
}

void DGPUUniform::Set1f(float x) {
  if (Fits(CG_FLOAT, false, "1 float") && Changed(&x, 1)) cgGLSetParameter1f(param_, x);
}

void DGPUUniform::Set2f(float x, float y) {
  const float v[2] = {x, y};
  if (Fits(CG_FLOAT2, false, "2 floats") && Changed(v, 2)) cgGLSetParameter2f(param_, x, y);
}

void DGPUUniform::Set3f(float x, float y, float z) {
  const float v[3] = {x, y, z};
  if (Fits(CG_FLOAT3, false, "3 floats") && Changed(v, 3)) cgGLSetParameter3f(param_, x, y, z);
}

void DGPUUniform::Set4f(float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  if (Fits(CG_FLOAT4, false, "4 floats") && Changed(v, 4)) cgGLSetParameter4fv(param_, v);
}

void DGPUUniform::Set4fv(const float *v) {
  if (Fits(CG_FLOAT4, false, "4 floats") && Changed(v, 4)) cgGLSetParameter4fv(param_, v);
}

void DGPUUniform::SetMatrix(const float *m) {
  if (Fits(CG_FLOAT4x4, false, "a matrix") && Changed(m, 16)) cgGLSetMatrixParameterfc(param_, m);
}

// Filling the copy with 0xff bytes makes every stored float a NaN, so the next SetMatrix with
// ordinary numbers differs from it and is sent.
void DGPUUniform::SetStateMatrix(CGGLenum matrix, CGGLenum transform) {
  if (!Fits(CG_FLOAT4x4, false, "a matrix")) return;
  // The cache no longer knows what the program holds.
  memset(value_, 0xff, sizeof value_);
  cgGLSetStateMatrixParameter(param_, matrix, transform);
}

void DGPUUniform::SetArray4f(int stamp, int count, const float *v) {
  if (stamp == stamp_ || !Fits(CG_FLOAT4, true, "an array of 4 floats")) return;
  stamp_ = stamp;
  // No more rows go out than the program declares: 40 rows for an array of 32 send 32.
  int size = cgGetArraySize(param_, 0);
  cgGLSetParameterArray4f(param_, 0, count < size ? count : size, v);
}

void DGPUUniform::SetMatrixArray(int stamp, int count, const float *m) {
  if (stamp == stamp_ || !Fits(CG_FLOAT4x4, true, "an array of matrices")) return;
  stamp_ = stamp;
  int size = cgGetArraySize(param_, 0);
  cgGLSetMatrixParameterArrayfc(param_, 0, count < size ? count : size, m);
}
