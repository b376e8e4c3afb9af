/*
 * Gives drive line parts their common behaviour as a tree of up to two children each, with
 * recursive passes for ratios, inertias and speeds. Ratios accumulate from the wheels upward, and
 * the effective inertias are built on them, so CalcCumulativeRatio has to run before
 * CalcEffectiveInertia.
 */
#include "engine/car/rdrivelinecomp.h"

#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

RDriveLineComp::RDriveLineComp() : name("<component>") {}

void RDriveLineComp::Reset() {
  rotationV = 0;
  rotationA = 0;
  frictionTorque = 0;
}

bool RDriveLineComp::LoadState(QFile *f) {
  f->Read(&rotationV, sizeof rotationV);
  f->Read(&rotationA, sizeof rotationA);
  return true;
}

bool RDriveLineComp::SaveState(QFile *f) {
  f->Write(&rotationV, sizeof rotationV);
  f->Write(&rotationA, sizeof rotationA);
  return true;
}

void RDriveLineComp::Integrate() {
  // The part advances before its children, by one fixed step.
  rotationV += rotationA * STEP;
  for (RDriveLineComp *c : child)
    if (c) c->Integrate();
}

RDriveLineComp *RDriveLineComp::GetChild(int n) const {
  if (n < 0 || n >= MAX_CHILDREN) {
    qwarn("RDriveLineComp:GetChild(%d) out of range", n);
    return nullptr;
  }
  return child[n];
}

void RDriveLineComp::AddChild(RDriveLineComp *c) {
  if (!child[0])
    child[0] = c;
  else if (!child[1])
    child[1] = c;
  else
    qwarn("RDriveLineComp:AddChild() failed; already has 2 children");
  c->parent = this;
}

void RDriveLineComp::SetRatio(float r) {
  // A ratio near zero would make the inverse blow up; negative ratios pass unchanged.
  if (r > -0.00001f && r < 0.00001f) {
    qwarn("RDriveLineComp:SetRatio(%.2f); must be >0; adjusted to 1", double(r));
    r = 1;
  }
  ratio = r;
  invRatio = 1 / r;
}

void RDriveLineComp::CalcCumulativeRatio() {
  cumulativeRatio = ratio;
  for (RDriveLineComp *c : child)
    if (c) c->CalcCumulativeRatio();
  // Only the first child counts: a gear ratio of 3 over a differential ratio of 4 gives 12.
  if (child[0]) cumulativeRatio = child[0]->cumulativeRatio * ratio;
}

void RDriveLineComp::CalcEffectiveInertia() {
  // Inertia scales with the square of the ratio: 0.1 through 12 becomes 14.4 at the wheels.
  effectiveInertia = inertia * cumulativeRatio * cumulativeRatio;
  for (RDriveLineComp *c : child) {
    if (!c) continue;
    c->CalcEffectiveInertia();
    effectiveInertia += c->effectiveInertia;
  }
}

float RDriveLineComp::CalcInputVelocity() const {
  if (!child[0] && !child[1]) return ratio * rotationV;
  // Two children contribute their mean speed, as the wheels of a differential do.
  if (child[0] && child[1])
    return ratio * ((child[1]->CalcInputVelocity() + child[0]->CalcInputVelocity()) * 0.5f);
  return ratio * (child[0] ? child[0] : child[1])->CalcInputVelocity();
}

void RDriveLineComp::DbgPrintTree(int depth, const char *text) const {
  qmsg("%*scomp. '%s', ratio %.2f (cum. %.2f, 1/%.2f), inertia %.2f (effective %.2f)\n", depth * 2,
       "", name.GetCString(), double(ratio), double(cumulativeRatio), double(invRatio),
       double(inertia), double(effectiveInertia));
  for (const RDriveLineComp *c : child)
    if (c) c->DbgPrintTree(depth + 1, text);
}
