// The body's contacts: damage to the car and dents painted into the
// exterior model's damageable texture. OnContact and DamageTexture run
// inside the world's update on the stepping thread and change only pixel
// buffers in memory; PostStep uploads them once a frame.
#include "engine/car/rbody.h"

#include "engine/car/rcar.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rmodel.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkformat.h"
#include "engine/core/vkray.h"
#include "kzm/gl/dtexture.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "platform/newton/newton.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace {

// A texture that impacts may paint keeps its pixels in memory.
constexpr uint32_t DAMAGEABLE = DTexture::PBO_ACTIVE;
constexpr float MAX_RAY = 9999;

DMaterial *GeobMaterial(const DGeob *geob) {
  return geob->GetMaterial(geob->bursts > 0 ? geob->burstMtlID[0] : 0);
}

// The layer of the material's shader whose texture impacts may paint.
const DShaderLayer *DamageableLayer(const DMaterial *material) {
  const DShader *shader = material ? material->GetShader() : nullptr;
  if (!shader) return nullptr;
  for (int i = 0; i < shader->layerCount && i < DShader::MAX_LAYERS; i++) {
    DTexture *t = shader->layers[i].texture;
    if (t && (t->GetFlags() & DAMAGEABLE)) return &shader->layers[i];
  }
  return nullptr;
}

// The first triangle (geobs and triangles in order) the ray meets from its
// front within the ray's reach; not necessarily the nearest.
struct RayHit {
  const DGeob *geob;
  int triangle;
  float u, v;
};

bool FirstHit(const DGeode *geode, const DVector3 &o, const DVector3 &r, RayHit *hit) {
  for (int g = 0; g < geode->GetGeobCount(); g++) {
    const DGeob *geob = geode->GetGeob(g);
    const float *p = geob->positions.data();
    const int triangles = geob->GetIndexCount() / 3;
    for (int i = 0; i < triangles; i++) {
      const uint16_t *idx = &geob->indices[3 * i];
      if (3 * (int(idx[0]) + 1) > int(geob->positions.size()) ||
          3 * (int(idx[1]) + 1) > int(geob->positions.size()) ||
          3 * (int(idx[2]) + 1) > int(geob->positions.size()))
        continue;
      const DVector3 a(p[3 * idx[0]], p[3 * idx[0] + 1], p[3 * idx[0] + 2]);
      const DVector3 b(p[3 * idx[1]], p[3 * idx[1] + 1], p[3 * idx[1] + 2]);
      const DVector3 c(p[3 * idx[2]], p[3 * idx[2] + 1], p[3 * idx[2] + 2]);
      float t, u, v;
      if (!IntersectRayTriangle(o, r, a, b, c, &t, &u, &v) || t < 0 || t > MAX_RAY) continue;
      *hit = {geob, i, u, v};
      return true;
    }
  }
  return false;
}

float Jitter(float randomness) { return float(QRandom() % 20000 - 10000) * 0.00001f * randomness; }

// A size in pixels from a car file's figures, which can be anything: far
// beyond any texture it is the same as a texture's size, and nothing is
// never a size.
int ToPixels(float v) {
  constexpr float LIMIT = 1 << 20;
  if (!(v > -LIMIT)) return v != v ? 0 : -int(LIMIT);
  return v < LIMIT ? int(v) : int(LIMIT);
}

} // namespace

void RBody::LoadMaterialGroup(QInfo *info, const char *prefix) {
  char key[160];
  snprintf(key, sizeof key, "%s.model_collide.material", prefix);
  if (info->PathExists(key)) {
    qstring name;
    info->GetString(key, name);
    if (RCTX->materials) SetMaterialGroup(RCTX->materials->FindMaterial(name.GetCString()));
    return;
  }
  const DGeode *exterior = modelBody ? modelBody->geode : nullptr;
  for (int i = 0; exterior && i < exterior->GetMaterialCount(); i++) {
    const DMaterial *m = static_cast<const DMaterial *>(exterior->GetMaterial(i));
    if (m && m->GetShader()) {
      SetMaterialGroup(m->GetShader()->materialId);
      return;
    }
  }
}

void RBody::LoadTextureDamage(QInfo *info) {
  damageRayLod = -1;
  dentFactor = dentLinearity = radiusFactor = uvRandomness = 0;
  radiusMin = 0;
  if (!info->GetBool("damage.chassis.texture_damage.enable", false)) return;
  damageRayLod = info->GetInt("damage.chassis.texture_damage.ray_lod", 0);
  const DGeode *exterior = modelBody ? modelBody->geode : nullptr;
  int levels = 0;
  while (exterior && levels < DGeode::MAX_LOD && (levels == 0 || exterior->lod[levels])) levels++;
  if (damageRayLod != 0 && (damageRayLod < 0 || damageRayLod >= levels)) {
    qwarn("car.ini of '%s' damage.chassis.texture_damage.ray_lod out of range (%d).",
          car->carName.GetCString(), damageRayLod);
    damageRayLod = 0;
  }
  dentFactor = info->GetFloat("damage.chassis.texture_damage.dent_factor", 0);
  dentLinearity = info->GetFloat("damage.chassis.texture_damage.dent_linearity", 0);
  radiusFactor = info->GetFloat("damage.chassis.texture_damage.radius_factor", 0);
  radiusMin = ToPixels(info->GetFloat("damage.chassis.texture_damage.radius_min", 0));
  uvRandomness = info->GetFloat("damage.chassis.texture_damage.uv_randomness", 0);
}

void RBody::ContactCallback(int side, RPhysMatContact *contact, void *user) {
  static_cast<RBody *>(user)->OnContact(side, contact);
}

void RBody::OnContact(int side, RPhysMatContact *contact) {
  float d = 0;
  if (car->damage && car->damage->element) {
    RCarDamageChassis *element = car->damage->element;
    d = element->GetContactDamage(side, contact);
    const RLevelValues &levels = RCTX->levels;
    const int n = car->level;
    const RLevelValues::Level &level =
        n >= 0 && n < levels.count && n < RLevelValues::MAX_LEVELS && levels.level[n].made
            ? levels.level[n]
            : levels.level[0];
    element->AddDamage(d * element->damageFactor * level.damage);
  }

  // The contact in body axes: half a metre back out of the body along the normal.
  float m[16];
  NewtonBodyGetMatrix(GetNewtonBodyHandle(), m);
  for (int i = 0; i < 16; i++) bodyMatrix.m[i] = m[i];
  const DVector3 ax(m[0], m[1], m[2]), ay(m[4], m[5], m[6]), az(m[8], m[9], m[10]);
  const DVector3 p = contact->position - contact->normal * 0.5f - DVector3(m[12], m[13], m[14]);
  const DVector3 &n = contact->normal;
  const DVector3 origin(p.Dot(ax), p.Dot(ay), p.Dot(az));
  const DVector3 direction(n.Dot(ax), n.Dot(ay), n.Dot(az));
  if (damageRayLod != -1 && DamageTexture(d, origin, direction))
    RCTX->SendCarTexDamage(car, d, origin, direction);
}

bool RBody::DamageTexture(float w, const DVector3 &origin, const DVector3 &direction) {
  DGeode *exterior = modelBody ? modelBody->geode : nullptr;
  DGeode *geode = damageRayLod > 0 && exterior ? exterior->lod[damageRayLod] : exterior;
  if (!geode) return false;
  // The body moved with the centre of gravity; the model's vertices carry
  // its own offset, already less that shift when the loader moved them.
  RayHit hit;
  if (!FirstHit(geode, origin + car->cgShift + modelBody->offset, direction, &hit)) return false;
  const DShaderLayer *layer = DamageableLayer(GeobMaterial(hit.geob));
  DTexture *texture = layer ? layer->texture : nullptr;
  if (!texture || !texture->GetPboData()) return false;

  int listed = 0;
  while (listed < damagedTextureCount && damagedTextures[listed] != texture) listed++;
  if (listed == damagedTextureCount) {
    if (damagedTextureCount >= MAX_DAMAGED_TEXTURES) return false;
    damagedLayers[damagedTextureCount] = layer;
    damagedTextures[damagedTextureCount++] = texture;
  }

  const uint16_t *idx = &hit.geob->indices[3 * hit.triangle];
  const float *uv = hit.geob->texCoords.data();
  if (hit.geob->texCoords.size() < 2 * (size_t(std::max({idx[0], idx[1], idx[2]})) + 1))
    return false;
  float tu = uv[2 * idx[0]] + hit.u * (uv[2 * idx[1]] - uv[2 * idx[0]]) +
             hit.v * (uv[2 * idx[2]] - uv[2 * idx[0]]);
  float tv = uv[2 * idx[0] + 1] + hit.u * (uv[2 * idx[1] + 1] - uv[2 * idx[0] + 1]) +
             hit.v * (uv[2 * idx[2] + 1] - uv[2 * idx[0] + 1]);
  tu += Jitter(uvRandomness);
  tv += Jitter(uvRandomness);

  const int width = texture->GetWidth(), height = texture->GetHeight(),
            bpp = texture->GetBytesPerPixel();
  const float fx = float(width) * tu, fy = float(height) * tv;
  if (!(fx >= 0 && fy >= 0 && fx < float(width) && fy < float(height))) return false;
  const int cx = int(fx), cy = int(fy);
  uint8_t *pixels = texture->GetPboData();
  if (pixels[(size_t(cy) * width + cx) * bpp] == 255) return false;

  texture->MarkPboDirty();
  const int radius = ToPixels(radiusFactor * w);
  if (radius < radiusMin) return false;
  // Only pixels inside the texture change, whatever the radius.
  const int x0 = std::max(cx - radius, 0), x1 = std::min(cx + radius, width);
  const int y0 = std::max(cy - radius, 0), y1 = std::min(cy + radius, height);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const float d = sqrtf(float((x - cx) * (x - cx) + (y - cy) * (y - cy)));
      if (d > float(radius)) continue;
      const float a = vkApplyLinearity(1 - d / float(radius), dentLinearity) * dentFactor * w * 255;
      if (!(a >= 1)) continue;
      uint8_t &b = pixels[(size_t(y) * width + x) * bpp];
      const int sum = b + int(std::min(a, 255.0f));
      b = uint8_t(sum >= 255 ? 255 : sum);
    }
  return true;
}

void RBody::UploadDamagedTextures() {
  // A texture reloaded since the dent is a fresh one, not dirty: nothing goes.
  for (int i = 0; i < damagedTextureCount; i++)
    if (DTexture *t = damagedLayers[i]->texture) t->ApplyPbo();
  damagedTextureCount = 0;
}
