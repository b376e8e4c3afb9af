/*
 * Narrows the base data's owner and materials to the model types by static casts, and frees buffer
 * objects on destruction.
 */
#include "kzm/model/dgeob.h"

#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"

DGeob::DGeob(DGeode *o) : DGeobData(o) {}

DGeob::~DGeob() { ReleaseVBO(); }

// A DGeode holds only DGeobs and DMaterials.
DGeode *DGeob::GetOwner() const { return static_cast<DGeode *>(DGeobData::GetOwner()); }

DMaterial *DGeob::GetMaterial(int burstMaterial) const {
  return static_cast<DMaterial *>(DGeobData::GetMaterial(burstMaterial));
}
