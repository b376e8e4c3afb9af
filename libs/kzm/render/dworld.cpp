/*
 * Turns models into a flat list of render entries, keeps a library of shaders read from .shd
 * files, and decides which entries are visible from a given eye point. Adding a model takes the
 * shader cached on each material or makes one, and the entry that made it deletes it later, so
 * shader lifetime follows entry lifetime. The entry array, its count and the two geometry totals
 * change together, with live entries packed at the front. One file-level pointer names the current
 * world, through which materials find library shaders.
 */
#include "kzm/render/dworld.h"

#include "kzm/gl/dglobal.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "kzm/model/dmaterial.h"
#include "kzm/render/dculler.h"
#include "kzm/shader/dshader.h"
#include "kzm/shader/dshaderloader.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The material's cached pointer is cleared only while it still names this shader, so a link set
// since then survives. Entries added later from the same material share the shader without owning
// it.
DWorldEntry::~DWorldEntry() {
  if (!(ownership & OWNS_SHADER)) return;
  if (material && material->GetShader() == shader) material->SetShader(nullptr);
  delete shader;
}

namespace {
DWorld *currentWorld = nullptr;

// Reads the pointer at call time, so one installation keeps working when the current world changes
// or goes.
DShader *FindCurrentShader(const char *key) {
  return currentWorld ? currentWorld->FindShader(key) : nullptr;
}
} // namespace

void kzmSetCurrentWorld(DWorld *world) { currentWorld = world; }
DWorld *kzmGetCurrentWorld() { return currentWorld; }

void kzmRenderInstall() {
  kzmModelInstall();
  DMaterialSetShaderLookup(&FindCurrentShader);
}

DWorld::DWorld() : culler(new DCuller) {}

DWorld::~DWorld() {
  // Unregistered first, so no lookup can reach this world while its shaders are being deleted.
  if (currentWorld == this) currentWorld = nullptr;
  Clear();
  delete culler;
}

DWorldEntry *DWorld::Add(DGeode *model) {
  if (!model->lod[0]) model->lod[0] = model;
  DWorldEntry *last = nullptr;
  for (int i = 0; i < model->GetGeobCount(); i++) {
    // A full table ends the add part-way: entries already made stay, and the result is the last of
    // them, or null if none fitted.
    if (entryCount >= MAX_ENTRY) {
      qwarn("DShaderRender:Add(geode) overflow");
      return last;
    }
    DGeob *g = model->GetGeob(i);
    DMaterial *m = nullptr;
    // The first burst's material stands for the whole object. Without bursts m stays null, so both
    // warnings appear and only this object is skipped.
    if (g->bursts < 1)
      qwarn("DWorld:Add(geode %s); no bursts for geob %d", model->GetName(), i);
    else
      m = g->GetMaterial(g->burstMtlID[0]);
    if (!m) {
      qwarn("No material for geob %d (geode %p)", i, static_cast<void *>(model));
      continue;
    }
    auto *e = new DWorldEntry;
    e->geob = g;
    entries[size_t(entryCount++)] = e;
    // A cached shader may come from an earlier object or from the library; ownership stays 0, so
    // deleting this entry leaves it alone.
    if (m->GetShader()) {
      e->shader = m->GetShader();
    } else {
      if (!m->GetTexture(0)) {
        qwarn("No texture for geob %d (geode %s)", i, model->GetName());
        // Must come before GetShaderSource, so that the new shader is made from a material that
        // has a texture.
        m->AddGeneratedTexture();
      }
      auto *s = new DShader;
      s->CreateFromMaterial(m->GetShaderSource());
      e->shader = s;
      e->ownership |= DWorldEntry::OWNS_SHADER;
      e->material = m;
      m->SetShader(s); // for the model's later objects
    }
    vertexTotal += g->GetVertexCount();
    // Three indices make a triangle, so a quad with 6 indices adds 2. Remove subtracts the same
    // expressions, so an object's counts must not change while it is in the world.
    triangleTotal += g->GetIndexCount() / 3;
    last = e;
  }
  return last;
}

void DWorld::Remove(DGeode *model) {
  auto ofModel = [model](const DGeob *g) {
    const DGeode *owner = g ? g->GetOwner() : nullptr;
    if (!owner) return false;
    if (owner == model) return true;
    for (const DGeode *l : model->lod)
      if (l && l == owner) return true;
    return false;
  };
  // Compacts in place: kept never passes i, so no unread slot is overwritten. With entries A M M B
  // and M removed, B moves to slot 1 and slots 2 and 3 become null.
  int kept = 0;
  for (int i = 0; i < entryCount; i++) {
    DWorldEntry *e = entries[size_t(i)];
    if (ofModel(e->geob)) {
      vertexTotal -= e->geob->GetVertexCount();
      triangleTotal -= e->geob->GetIndexCount() / 3;
      delete e;
    } else {
      entries[size_t(kept++)] = e;
    }
  }
  for (int i = kept; i < entryCount; i++) entries[size_t(i)] = nullptr;
  entryCount = kept;
}

void DWorld::Cull(const DVector3 &eye, int detail) {
  culler->Update();
  for (int i = 0; i < entryCount; i++) {
    DWorldEntry *e = entries[size_t(i)];
    const DGeob *g = e->geob;
    const DGeode *model = g->GetOwner();
    // The range check comes before the array access; a group outside the range, such as -1, cannot
    // be hidden.
    bool hidden =
        e->group >= 0 && e->group < MAX_GROUP && (groupFlags[size_t(e->group)] & GROUP_HIDDEN);
    bool culled = hidden || e->detail > detail;
    // Entries rejected by group or detail skip the distance work and keep the distances of an
    // earlier call.
    if (!culled) {
      const float *mc = model ? model->GetCenter() : g->GetCenter();
      DVector3 modelCentre(mc[0], mc[1], mc[2]);
      DVector3 centre(g->GetCenter()[0], g->GetCenter()[1], g->GetCenter()[2]);
      if (e->transform) {
        // The input is a temporary copy because the result is written to the same vector.
        e->transform->TransformPoint(DVector3(modelCentre), modelCentre);
        e->transform->TransformPoint(DVector3(centre), centre);
      }
      // Measured to the model's centre, so objects of one model under the same transform switch
      // level together. A distance of 25.5 with lodScale 0.5 counts as 12.75.
      e->lodDistance = eye.DistanceTo(modelCentre) * lodScale;
      e->distance = eye.DistanceTo(centre);
      float lodNear = model ? model->lodNear : 0, lodFar = model ? model->lodFar : 99999.0f;
      // The range includes lodNear and excludes lodFar, so levels that meet at one distance
      // neither overlap nor leave a gap there.
      culled = !(lodNear <= e->lodDistance && e->lodDistance < lodFar);
      // The stored box knows nothing of the transform, so moved entries are tested as a sphere
      // about the transformed centre. The radius goes in unscaled, which suits transforms that
      // only turn and move.
      if (!culled)
        culled = e->transform ? culler->SphereTest(centre, g->GetRadius()) == -1
                              : culler->BoxTest(g->GetBox()) == -1;
    }
    if (culled)
      e->MarkCulled();
    else
      e->UnmarkCulled();
  }
}

// "cars\x\skin1\a.shd" becomes "cars/x/skin1/" and then "cars/x/". A null path or one without a
// slash gives an empty folder, and a long result is cut to outSize.
void kzmShaderTextureFolder(const char *shdPath, char *out, int outSize) {
  std::string p = shdPath ? shdPath : "";
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  if (!folder.empty()) {
    // The last folder's name: between the slash before it and the trailing one.
    size_t start = folder.rfind('/', folder.size() - 2);
    start = start == std::string::npos ? 0 : start + 1;
    if (folder.compare(start, 4, "skin") == 0) folder.resize(start);
  }
  snprintf(out, size_t(outSize), "%s", folder.c_str());
}

bool DWorld::LoadShaders(const char *path) {
  kzmGetDGlobal()->flags |=
      DGlobal::SHARE_TEXTURES; // a texture named by several shaders loads once
  char folder[1024];
  kzmShaderTextureFolder(path, folder, sizeof folder);

  DShaderLoader loader;
  loader.materialResolver = materialCallback;
  QInfo info(path);
  int total = 0;
  qstring node;
  {
    // Counts with its own iterator, so the loading pass below starts at the first node.
    QInfoIterator count(&info);
    while (count.GetNext(node)) total++;
  }
  QInfoIterator it(&info);
  for (int k = 0; it.GetNext(node); k++) {
    const char *nodeName = node.GetCString();
    if (strncmp(nodeName, "shader_", 7) != 0) continue;
    qmsg("DWorld:LoadShaders(); %s       \r", nodeName);
    char name[1024];
    // Has to match the name Parse stores, or a reload would add a second shader where it should
    // refill the first.
    DShaderLoader::MakeShaderName(folder, nodeName, name, sizeof name);
    for (char *c = name; *c; c++) *c = char(tolower(uint8_t(*c))); // as the loader stores it
    DShader *shader = FindShader(name);
    bool listed = true;
    if (shader) {
      // Refilled in place: whatever points at it sees the new definition.
      shader->Reset();
    } else {
      shader = new DShader;
      // Taken before AddShader, which raises the count.
      listed = shaderCount < MAX_SHADER;
      AddShader(shader);
    }
    loader.Parse(&info, nodeName, shader, folder);
    if (!listed) delete shader; // a full library dropped it; nothing else holds it
    if (progressCallback) {
      char text[1100];
      snprintf(text, sizeof text, "Shader %d of %d [%s]", k + 1, total, nodeName + 7);
      // The total is doubled, so this pass reports only the first half of the range. Stopping
      // keeps the shaders loaded so far.
      if (!progressCallback(k, 2 * total, text)) break;
    }
  }
  return true;
}

// An exact, case-sensitive search in which the earliest match wins. Null slots left by
// DeleteShaders are passed over.
DShader *DWorld::FindShader(const char *name) const {
  for (int i = 0; i < shaderCount; i++)
    if (shaders[size_t(i)] && strcmp(shaders[size_t(i)]->name.GetCString(), name) == 0)
      return shaders[size_t(i)];
  return nullptr;
}

// When the library is full the shader is not taken over and still belongs to the caller.
void DWorld::AddShader(DShader *shader) {
  if (shaderCount >= MAX_SHADER) {
    qwarn("DShaderRender:Add(shader) overflow");
    return;
  }
  shaders[size_t(shaderCount++)] = shader;
}

void DWorld::ResetShaders() {
  for (int i = 0; i < shaderCount; i++)
    if (shaders[size_t(i)]) shaders[size_t(i)]->Reset();
}

// Leaves shaderCount as it is, with null slots, so readers must check for null; Clear resets the
// count.
void DWorld::DeleteShaders() {
  for (int i = 0; i < shaderCount; i++) {
    delete shaders[size_t(i)];
    shaders[size_t(i)] = nullptr;
  }
}

void DWorld::SortByShader() {
  // Many entries share few shaders: rank the distinct shaders once by draw
  // order, then place the entries by rank in one stable pass. Entries of
  // equal shaders keep the order they were added in.
  const size_t n = size_t(entryCount);
  std::vector<DShader *> &distinct = sortShaders_;
  distinct.clear();
  DShader *last = nullptr; // neighbours often share a shader
  for (size_t i = 0; i < n; i++) {
    DShader *s = entries[i]->shader;
    if (s && s != last) distinct.push_back(s);
    last = s;
  }
  // Address order lets lower_bound turn a shader pointer into its index below.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

  std::vector<DShader *> byDraw = distinct;
  std::stable_sort(byDraw.begin(), byDraw.end(),
                   [](const DShader *a, const DShader *b) { return a->Compare(b) > 0; });
  // rank[k] belongs to distinct[k]; shaders that compare equal share a rank.
  std::vector<int> rank(distinct.size());
  // If the first two of three shaders compare equal, the ranks are 0, 0, 1 and nullRank is 2.
  int r = 0;
  for (size_t k = 0; k < byDraw.size(); k++) {
    if (k > 0 && byDraw[k - 1]->Compare(byDraw[k]) != 0) r++;
    size_t at =
        size_t(std::lower_bound(distinct.begin(), distinct.end(), byDraw[k]) - distinct.begin());
    rank[at] = r;
  }
  const int nullRank = r + 1; // entries without a shader go last

  std::vector<int> &entryRank = sortRanks_;
  entryRank.resize(n);
  // Counting sort: each rank is counted one slot higher, so the running sum gives its first
  // position. Entry ranks 1, 0, 1 with nullRank 2 give counts 0, 1, 2, 0 and starts 0, 1, 3, 3,
  // placing the entries at 1, 0 and 2.
  std::vector<int> start(size_t(nullRank) + 2, 0);
  for (size_t i = 0; i < n; i++) {
    DShader *s = entries[i]->shader;
    int er = nullRank;
    if (s)
      er = rank[size_t(std::lower_bound(distinct.begin(), distinct.end(), s) - distinct.begin())];
    entryRank[i] = er;
    start[size_t(er) + 1]++;
  }
  for (size_t k = 1; k < start.size(); k++) start[k] += start[k - 1];
  std::vector<DWorldEntry *> &sorted = sortEntries_;
  sorted.resize(n);
  for (size_t i = 0; i < n; i++) sorted[size_t(start[size_t(entryRank[i])]++)] = entries[i];
  std::copy(sorted.begin(), sorted.end(), entries.begin());
}

// Stores the pointer only; neither Clear nor the destructor deletes volumes.
void DWorld::AddShadowVolume(DShadowVolume *volume) {
  if (shadowVolumeCount >= MAX_SHADOW_VOLUME) {
    qwarn("DWorld:Add(shadowVolume) overflow, max=%d", int(MAX_SHADOW_VOLUME));
    return;
  }
  shadowVolumes[size_t(shadowVolumeCount++)] = volume;
}

void DWorld::Clear() {
  for (int i = 0; i < entryCount; i++) {
    delete entries[size_t(i)];
    entries[size_t(i)] = nullptr;
  }
  DeleteShaders();
  entryCount = 0;
  shaderCount = 0;
  vertexTotal = 0;
  triangleTotal = 0;
}

bool DWorld::GroupInRange(int group, const char *what) const {
  if (group >= 0 && group < MAX_GROUP) return true;
  qwarn("DWorld:%s(%d) group out of range (0..%d)", what, group, MAX_GROUP - 1);
  return false;
}

void DWorld::SetGroupHidden(int group) {
  if (GroupInRange(group, "SetGroupHidden")) groupFlags[size_t(group)] |= GROUP_HIDDEN;
}

void DWorld::ClearGroupHidden(int group) {
  if (GroupInRange(group, "ClearGroupHidden")) groupFlags[size_t(group)] &= ~uint32_t(GROUP_HIDDEN);
}

bool DWorld::IsGroupHidden(int group) const {
  return GroupInRange(group, "IsGroupHidden") && (groupFlags[size_t(group)] & GROUP_HIDDEN);
}

void DWorld::DbgPrintShaders() const {
  qmsg("DWorld shaders (count=%d):\n", shaderCount);
  for (int i = 0; i < shaderCount; i++)
    qmsg("shader %d: %s\n", i, shaders[size_t(i)] ? shaders[size_t(i)]->name.GetCString() : "");
  qmsg("---\n");
}

void DWorld::DbgPrintObjects() const {
  qmsg("DWorld objects (count=%d):\n", entryCount);
  for (int i = 0; i < entryCount; i++) {
    const DGeob *g = entries[size_t(i)]->geob;
    qmsg("obj %d: %s\n", i, g && g->GetOwner() ? g->GetOwner()->GetName() : "");
  }
  qmsg("---\n");
}
