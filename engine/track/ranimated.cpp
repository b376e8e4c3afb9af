#include "engine/track/ranimated.h"

#include "vaska/rigid/prigidbody.h"

RAnimatedPhy::~RAnimatedPhy() { delete body; }

RAnimatedAniPhyBone::~RAnimatedAniPhyBone() {
  for (Binding *&binding : bindings) {
    if (!binding) continue;
    delete binding->body;
    delete binding;
    binding = nullptr;
  }
}

PRigidBody *RAnimatedAniPhyBone::GetBody(int n) const {
  for (const Binding *binding : bindings)
    if (binding && n-- == 0) return binding->body;
  return nullptr;
}
