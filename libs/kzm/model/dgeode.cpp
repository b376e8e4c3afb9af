/*
 * Creates a model's drawable geometry objects and materials, hands them out under their model
 * types, and applies whole-model edits across the levels of detail. The constructor makes the
 * model its own level 0, so eachGeob starts with its own geometry and then visits the other
 * levels. Scaling, moving, marking, hiding and buffer handling all go through that one walk.
 */
#include "kzm/model/dgeode.h"

#include "kzm/model/dgeob.h"
#include "kzm/model/dmaterial.h"

DGeode::DGeode(const char *n) : DGeodeData(n) { lod[0] = this; }

DGeode::~DGeode() { Empty(); }

// Deletes the other levels unless LODS_NOT_OWNED is set. An entry that points back to this model
// is only cleared, since deleting it would destroy the object in use.
void DGeode::Empty() {
  if (!(geodeFlags & LODS_NOT_OWNED)) {
    for (int i = 1; i < MAX_LOD; i++) {
      if (lod[i] != this) delete lod[i];
      lod[i] = nullptr;
    }
  }
  DGeodeData::Empty();
}

DMaterialData *DGeode::NewMaterial() { return new DMaterial; }
DGeobData *DGeode::NewGeob() { return new DGeob(this); }

DMaterial *DGeode::GetMaterial(int i) const {
  return static_cast<DMaterial *>(DGeodeData::GetMaterial(i));
}

DMaterial *DGeode::FindMaterial(const char *n) const {
  return static_cast<DMaterial *>(DGeodeData::FindMaterial(n));
}

void DGeode::AddMaterial(DMaterial *m) { DGeodeData::AddMaterial(m); }

DGeob *DGeode::GetGeob(int i) const { return static_cast<DGeob *>(DGeodeData::GetGeob(i)); }

void DGeode::AddGeob(DGeob *g) { DGeodeData::AddGeob(g); }

// The walk ends at the first null entry, so a level behind a gap isn't reached.
template <class F> static void eachGeob(DGeode *const *lod, F f) {
  for (int l = 0; l < DGeode::MAX_LOD && lod[l]; l++)
    for (int i = 0; i < lod[l]->GetGeobCount(); i++) f(lod[l]->GetGeob(i));
}

void DGeode::ScaleVertices(float x, float y, float z) {
  eachGeob(lod, [&](DGeob *g) { g->ScaleVertices(x, y, z); });
}

void DGeode::Translate(float x, float y, float z) {
  eachGeob(lod, [&](DGeob *g) { g->Translate(x, y, z); });
}

void DGeode::RotateY(float angle) {
  eachGeob(lod, [&](DGeob *g) { g->RotateY(angle); });
}

void DGeode::Rotate(float ax, float ay, float az) {
  eachGeob(lod, [&](DGeob *g) { g->Rotate(ax, ay, az); });
}

void DGeode::MarkGeobs(bool mark) {
  eachGeob(lod, [&](DGeob *g) {
    g->flags = mark ? g->flags | DGeob::MARKED : g->flags & ~uint32_t(DGeob::MARKED);
  });
}

void DGeode::HideGeobs(bool hide) {
  eachGeob(lod, [&](DGeob *g) { hide ? g->Hide() : g->Show(); });
}

void DGeode::EnableVBO() {
  eachGeob(lod, [](DGeob *g) { g->EnableVBO(); });
}

void DGeode::ReleaseVBO() {
  eachGeob(lod, [](DGeob *g) { g->ReleaseVBO(); });
}

void DGeode::SetFalseColor(bool on) {
  if (on)
    geodeFlags |= FALSE_COLOR;
  else
    geodeFlags &= ~FALSE_COLOR;
}
