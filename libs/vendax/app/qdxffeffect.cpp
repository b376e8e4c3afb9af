/*
 * Makes one DirectInput effect on a controller and then changes its parameters while it plays. A
 * setup or update first writes its part of the params_ union, then FillDescription rebuilds desc_
 * around it, and the result goes to CreateEffect or SetParameters. A setup has to succeed first:
 * until effect_ is set, the updates return false and Start does nothing. desc_ points into the
 * object's own arrays and union, so these must stay where they are.
 */
#include "vendax/app/qdxffeffect.h"

#include "vendax/app/qdxinput.h"
#include "vendax/app/qdxjoy.h"
#include "vendax/core/log.h"

QDXFFEffect::QDXFFEffect(QDXJoy *joy) : joy_(joy) {}

QDXFFEffect::~QDXFFEffect() { Free(); }

// Rebuilt from zero for each call. paramsSize must be the size of the union member the caller has
// just filled, because DirectInput gets only the union's address and that size. No trigger button
// is set, so the effect plays only through Start.
void QDXFFEffect::FillDescription(DWORD paramsSize) {
  desc_ = {};
  desc_.dwSize = sizeof desc_;
  desc_.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  desc_.dwDuration = INFINITE;
  desc_.dwSamplePeriod = 0;
  desc_.dwGain = DI_FFNOMINALMAX;
  desc_.dwTriggerButton = DIEB_NOTRIGGER;
  desc_.dwTriggerRepeatInterval = 0;
  desc_.cAxes = 1;
  axes_[0] = DIJOFS_X;
  direction_[0] = 0;
  desc_.rgdwAxes = axes_;
  desc_.rglDirection = direction_;
  desc_.lpEnvelope = nullptr;
  desc_.dwStartDelay = 0;
  desc_.cbTypeSpecificParams = paramsSize;
  desc_.lpvTypeSpecificParams = &params_;
}

void QDXFFEffect::SetCondition(int coefficient) {
  params_.condition = {};
  params_.condition.lOffset = 0;
  // The same coefficient on both sides makes the resistance equal in either direction.
  params_.condition.lPositiveCoefficient = coefficient;
  params_.condition.lNegativeCoefficient = coefficient;
  params_.condition.dwPositiveSaturation = 0;
  params_.condition.dwNegativeSaturation = 0;
  params_.condition.lDeadBand = 0;
}

bool QDXFFEffect::Setup(REFGUID guid, DWORD paramsSize, const char *what) {
  IDirectInputDevice8 *device = joy_ ? joy_->GetDevice() : nullptr;
  FillDescription(paramsSize);
  IDirectInputEffect *effect = nullptr;
  // Without a device the error is made up here, so that case shares the warning below.
  HRESULT hr = device ? device->CreateEffect(guid, &desc_, &effect, nullptr) : DIERR_NOTINITIALIZED;
  if (DI_FAILED(hr)) {
    qwarn("QDXFFEffect:%s() failed (%s)", what, QDXInput::GetErrorName(hr));
    return false;
  }
  // The old effect goes only once the new one exists, so a failed setup leaves the earlier effect
  // in effect_.
  Free();
  effect_ = effect;
  return true;
}

bool QDXFFEffect::Update(DWORD paramsSize, DWORD flags, const char *what) {
  FillDescription(paramsSize);
  // The flags limit which parts of desc_ are sent; DIEP_NORESTART is added so that a playing
  // effect carries on.
  HRESULT hr = effect_->SetParameters(&desc_, flags | DIEP_NORESTART);
  if (DI_FAILED(hr)) {
    qwarn("QDXFFEffect:%s() failed (%s)", what, QDXInput::GetErrorName(hr));
    return false;
  }
  return true;
}

bool QDXFFEffect::SetupConstantForce() {
  // Zero force: the effect can be started at once and stays silent until UpdateConstantForce.
  params_.constant = {0};
  return Setup(GUID_ConstantForce, sizeof(DICONSTANTFORCE), "SetupConstantForce");
}

bool QDXFFEffect::SetupFriction(int coefficient) {
  SetCondition(coefficient);
  return Setup(GUID_Friction, sizeof(DICONDITION), "SetupFriction");
}

bool QDXFFEffect::SetupDamping(int coefficient) {
  SetCondition(coefficient);
  return Setup(GUID_Damper, sizeof(DICONDITION), "SetupDamping");
}

bool QDXFFEffect::SetupInertia(int coefficient) {
  SetCondition(coefficient);
  return Setup(GUID_Inertia, sizeof(DICONDITION), "SetupInertia");
}

bool QDXFFEffect::SetupPeriodic() {
  params_.periodic = {};
  // In microseconds: 100000 is 0.1 s, ten triangles a second. The magnitude stays 0 until
  // UpdatePeriodic.
  params_.periodic.dwPeriod = 100000;
  return Setup(GUID_Triangle, sizeof(DIPERIODIC), "SetupPeriodic");
}

bool QDXFFEffect::UpdateConstantForce(int magnitude) {
  if (!effect_) return false;
  params_.constant.lMagnitude = magnitude;
  return Update(sizeof(DICONSTANTFORCE), DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION,
                "UpdateConstantForce");
}

bool QDXFFEffect::UpdateFriction(int coefficient) {
  if (!effect_) return false;
  SetCondition(coefficient);
  return Update(sizeof(DICONDITION), DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION, "UpdateFriction");
}

bool QDXFFEffect::UpdateDamping(int coefficient) {
  if (!effect_) return false;
  SetCondition(coefficient);
  return Update(sizeof(DICONDITION), DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION, "UpdateDamping");
}

bool QDXFFEffect::UpdateInertia(int coefficient) {
  if (!effect_) return false;
  SetCondition(coefficient);
  return Update(sizeof(DICONDITION), DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION, "UpdateInertia");
}

bool QDXFFEffect::UpdatePeriodic(int magnitude, int period) {
  if (!effect_) return false;
  // Neither value may be negative: as a DWORD, -1 would become 4294967295.
  params_.periodic.dwMagnitude = DWORD(magnitude);
  params_.periodic.dwPeriod = DWORD(period);
  return Update(sizeof(DIPERIODIC), DIEP_TYPESPECIFICPARAMS, "UpdatePeriodic");
}

void QDXFFEffect::Start() {
  if (!effect_) return;
  // One iteration is enough, since the duration is INFINITE: it plays until Stop or Free.
  HRESULT hr = effect_->Start(1, 0);
  if (DI_FAILED(hr)) qwarn("Can't start FF effect (%s)", QDXInput::GetErrorName(hr));
}

void QDXFFEffect::Stop() {
  if (effect_) effect_->Stop();
}

void QDXFFEffect::Free() {
  if (!effect_) return;
  effect_->Release();
  effect_ = nullptr;
}
