/*
 * Loads models by name for the reference-counted manager and builds substitute models from plain
 * triangles. The base manager calls MakeObject when a model is first needed and FreeObject to
 * delete it; a model that isn't on disk is found only if an archive was set before the attach.
 * Callers hold 1-based references and turn them into models with GetGeode. The builder gathers
 * vertices in objects of its own and copies them into a new DGeode, so the result outlives the
 * builder.
 */
#include "kzm/model/dgeodemanager.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/textureload.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/archive.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/image/qimage.h"

#include <memory>

// Tries the disk first, then the archive. A null return means failure, and a half-read model is
// deleted by its unique_ptr; on success the release hands ownership to the manager, which gives it
// back through FreeObject.
void *DGeodeManager::MakeObject(const char *name) {
  auto f = std::make_unique<QFile>(name, QFile::READ);
  qstring fileName = name;
  if (!f->IsOpen()) {
    if (!archive_) return nullptr;
    f.reset(archive_->OpenFile(name));
    if (!f) return nullptr;
    // A file from the archive is opened by its bare name, so the folder is put in front here to
    // give both the file and the model a full path.
    fileName = archiveFolder_;
    fileName += "/";
    fileName += name;
    f->SetName(fileName.GetCString());
  }
  auto g = std::make_unique<DGeode>(name);
  g->SetFileName(fileName.GetCString());
  if (!g->ImportDOF(f.get())) return nullptr;
  return g.release();
}

void DGeodeManager::FreeObject(void *object) { delete static_cast<DGeode *>(object); }

void DGeodeManager::DbgPrint(const char *label) {
  qlogmsg("DGeodeManager (%s); %d potential geodes", label, used_);
  for (int i = 0; i < used_; i++)
    if (refCounts_[i] > 0)
      qlogmsg("  geode[%d]=%p: '%s' (refCount %d)", i, objects_[i],
              static_cast<DGeode *>(objects_[i])->GetName(), refCounts_[i]);
}

DGeode *DGeodeManager::GetGeode(int ref) {
  // Reference 1 is slot 0. Reference 0, which a failed attach returns, is therefore out of range
  // and gives null with an error.
  if (ref < 1 || ref > used_) {
    qerr("DGeodeManager:GetGeode(ref %d) out of range", ref);
    return nullptr;
  }
  if (!objects_[ref - 1]) {
    qerr("DGeodeManager:GetGeode(ref %d) gives 0-pointer", ref);
    return nullptr;
  }
  return static_cast<DGeode *>(objects_[ref - 1]);
}

namespace {
QObjectManager *MakeManager() { return new DGeodeManager; }
} // namespace

void kzmModelInstall() {
  kzmShaderInstall();
  kzmSetModelManagerFactory(&MakeManager);
}

DGeodeManager *kzmGetGeodeManager() {
  DGlobal *g = kzmGetDGlobal();
  if (!g->modelManager) g->modelManager = new DGeodeManager();
  // The cast relies on modelManager being made either here or by MakeManager, which both create a
  // DGeodeManager.
  return static_cast<DGeodeManager *>(g->modelManager);
}

// --- Stub models ---------------------------------------------------------------------

namespace {
constexpr int BUILDER_VERTICES = 200000;
}

DGeodeBuilder::~DGeodeBuilder() {
  for (int i = 0; i < count_; i++) delete geobs_[i];
}

DGeodeBuilder::Geob *DGeodeBuilder::MakeGeob() {
  if (count_ >= MAX_GEOB) {
    qwarn("DGeodeBuilder::MakeGeob() out of geobs (max=%d)", int(MAX_GEOB));
    return nullptr;
  }
  // The builder keeps ownership; callers only fill the object through the returned pointer.
  return geobs_[count_++] = new Geob();
}

void DGeodeBuilder::AddVertex(Geob *g, const float p[3]) {
  if (!g || g->vertices >= BUILDER_VERTICES) return; // grows on demand; never past 16-bit range
  // Indices are 16 bits wide, so 65536 vertices is the most they can address: the last one has
  // index 65535.
  if (g->vertices >= 65536) return;
  g->positions.insert(g->positions.end(), p, p + 3);
  g->normals.insert(g->normals.end(), {0.0f, 1.0f, 0.0f});
  g->texCoords.insert(g->texCoords.end(), {0.0f, 0.0f});
  // White: the renderer multiplies vertex colours in, and black hid the texture.
  g->colors.insert(g->colors.end(), {1.0f, 1.0f, 1.0f});
  // Each vertex gets its own index and none is shared, so the indices simply run 0, 1, 2 and so
  // on.
  g->indices.push_back(uint16_t(g->vertices));
  g->vertices++;
}

void DGeodeBuilder::AddTriangle(Geob *g, const float a[3], const float b[3], const float c[3]) {
  AddVertex(g, a);
  AddVertex(g, b);
  AddVertex(g, c);
}

DGeode *DGeodeBuilder::MakeStubGeode(const char *name, const char *imageName) {
  auto m = std::make_unique<DMaterial>();
  DGeode *geode = new DGeode(name);
  for (int i = 0; i < count_; i++) {
    const Geob *b = geobs_[i];
    DGeob *g = new DGeob(geode);
    g->positions.assign(b->positions.begin(), b->positions.end());
    g->normals.assign(b->normals.begin(), b->normals.end());
    g->texCoords.assign(b->texCoords.begin(), b->texCoords.end());
    g->colors.assign(b->colors.begin(), b->colors.end());
    g->indices.assign(b->indices.begin(), b->indices.end());
    g->vertices = b->vertices;
    g->bursts = 1;
    g->burstStart[0] = 0;
    // Burst counts are three per index, not one: the cube's 36 vertices give 108.
    g->burstCount[0] = 3 * b->vertices;
    g->burstMtlID[0] = 0;
    g->burstVperP[0] = 3;
    g->materialIndex = 0;
    geode->AddGeob(g);
  }
  if (!m->GetTexture(0)) {
    bool found = false;
    std::unique_ptr<QBitMap> image(kzmLoadTextureMap(imageName, &found));
    DBitMapTexture *t = new DBitMapTexture(image.get());
    t->SetName(imageName);
    m->SetTexture(0, t, true);
  }
  // This is the model's only material, the one that index 0 in the objects and bursts above refers
  // to.
  geode->AddMaterial(m.release());
  return geode;
}

DGeode *kzmMakeStubCube() {
  static const float c[8][3] = {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, .5f, -.5f},
                                {-.5f, .5f, -.5f},  {-.5f, -.5f, .5f}, {.5f, -.5f, .5f},
                                {.5f, .5f, .5f},    {-.5f, .5f, .5f}};
  // Corners run counter-clockwise seen from outside. Each face is split along its first diagonal:
  // {0, 3, 2, 1} gives the triangles 0, 3, 2 and 0, 2, 1. Six faces of two triangles make 36
  // vertices.
  static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                  {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  DGeodeBuilder builder;
  DGeodeBuilder::Geob *g = builder.MakeGeob();
  for (const auto &f : faces) {
    builder.AddTriangle(g, c[f[0]], c[f[1]], c[f[2]]);
    builder.AddTriangle(g, c[f[0]], c[f[2]], c[f[3]]);
  }
  return builder.MakeStubGeode("mystub.dof", "data/images/mytexture.tga");
}
