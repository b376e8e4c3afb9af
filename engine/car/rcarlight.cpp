#include "engine/car/rcarlight.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexturemanager.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldlightnode.h"

#include <cmath>
#include <string>

RCarLight::RCarLight(RCar *car_) : car(car_) {
  node = new WorldLightNode(RCTX->scene, "carPrjLight", RCTX->shaderFolder);
  node->Hide();
}

RCarLight::~RCarLight() {
  delete node;
  if (texture && kzmGetDGlobal()->textureManager)
    kzmGetDGlobal()->textureManager->Release(&texture);
  texture = 0;
}

void RCarLight::Load(QInfo *info, const char *prefix, const char *folder) {
  (void)folder; // the texture is found along the search path, which holds the car's folders
  const std::string p(prefix);
  auto key = [&](const char *suffix) { return p + suffix; };
  // With the origin moved to the centre of gravity the light keeps its place.
  const bool moveCG = car && (RCTX->debugSwitches2 & RDBG2_MOVE_CG);
  const float shift = moveCG ? car->cgShift.z : 0;
  fov = info->GetFloat(key(".fov").c_str(), 20);
  z = info->GetFloat(key(".z").c_str(), 2) - shift;
  pitch = info->GetFloat(key(".pitch").c_str(), 7);
  aspect = info->GetFloat(key(".aspect").c_str(), 5);
  node->farZ = info->GetFloat(key(".far").c_str(), RCTX->rules.fxVisibility) - shift;
  const float white[3] = {4, 4, 4};
  info->GetFloats(key(".color").c_str(), 3, node->colour, white);
  node->fov = fov;
  node->aspect = aspect;
  if (texture && kzmGetDGlobal()->textureManager)
    kzmGetDGlobal()->textureManager->Release(&texture);
  texture = 0;
  node->SetTexture(nullptr);
  qstring file;
  info->GetString(key(".texture").c_str(), file, "");
  if (file.IsNotEmpty()) {
    texture = kzmAttachTexture(file.GetCString());
    node->SetTexture(kzmGetTexture(texture));
  }
}

void RCarLight::Update(const DMatrix4 &body) {
  DMatrix4 m = body;
  // z metres ahead along the body's z axis.
  DVector3 ahead(m.m[8], m.m[9], m.m[10]);
  ahead.SetLength(z);
  m.m[12] += ahead.x, m.m[13] += ahead.y, m.m[14] += ahead.z;
  m.m[4] = -m.m[4], m.m[5] = -m.m[5], m.m[6] = -m.m[6];
  DMatrix4 tilt;
  tilt.SetRotationX(-pitch * float(M_PI) / 180.0f);
  m.PostMultiply(tilt);
  // The projector looks down its own -z: turned half round y, it casts
  // along the light's +z, ahead of the car.
  DMatrix4 turn;
  turn.SetIdentity();
  turn.m[0] = -1, turn.m[10] = -1;
  m.PostMultiply(turn);
  node->lightMatrix = m;
}

void RCarLight::Show() { node->Show(); }

void RCarLight::Hide() { node->Hide(); }
