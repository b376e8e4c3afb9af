#include "kzm/render/dworld.h"

#include "kzm/gl/dglobal.h"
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

DWorldEntry::~DWorldEntry() {
  if (ownership & OWNS_SHADER) delete shader;
}

DWorld::DWorld() = default;

DWorld::~DWorld() { Clear(); }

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
  kzmGetDGlobal()->flags |= DGlobal::SHARE_TEXTURES; // a texture named by several shaders loads once
  char folder[1024];
  kzmShaderTextureFolder(path, folder, sizeof folder);

  DShaderLoader loader;
  loader.materialResolver = materialCallback;
  QInfo info(path);
  int total = 0;
  qstring node;
  {
    QInfoIterator count(&info);
    while (count.GetNext(node)) total++;
  }
  QInfoIterator it(&info);
  for (int k = 0; it.GetNext(node); k++) {
    const char *nodeName = node.GetCString();
    if (strncmp(nodeName, "shader_", 7) != 0) continue;
    qmsg("DWorld:LoadShaders(); %s       \r", nodeName);
    char name[1024];
    DShaderLoader::MakeShaderName(folder, nodeName, name, sizeof name);
    for (char *c = name; *c; c++) *c = char(tolower(uint8_t(*c))); // as the loader stores it
    DShader *shader = FindShader(name);
    bool listed = true;
    if (shader) {
      // Refilled in place: whatever points at it sees the new definition.
      shader->Reset();
    } else {
      shader = new DShader;
      listed = shaderCount < MAX_SHADER;
      AddShader(shader);
    }
    loader.Parse(&info, nodeName, shader, folder);
    if (!listed) delete shader; // a full library dropped it; nothing else holds it
    if (progressCallback) {
      char text[1100];
      snprintf(text, sizeof text, "Shader %d of %d [%s]", k + 1, total, nodeName + 7);
      if (!progressCallback(k, 2 * total, text)) break;
    }
  }
  return true;
}

DShader *DWorld::FindShader(const char *name) const {
  for (int i = 0; i < shaderCount; i++)
    if (shaders[size_t(i)] && strcmp(shaders[size_t(i)]->name.GetCString(), name) == 0)
      return shaders[size_t(i)];
  return nullptr;
}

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
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

  std::vector<DShader *> byDraw = distinct;
  std::stable_sort(byDraw.begin(), byDraw.end(),
                   [](const DShader *a, const DShader *b) { return a->Compare(b) > 0; });
  // rank[k] belongs to distinct[k]; shaders that compare equal share a rank.
  std::vector<int> rank(distinct.size());
  int r = 0;
  for (size_t k = 0; k < byDraw.size(); k++) {
    if (k > 0 && byDraw[k - 1]->Compare(byDraw[k]) != 0) r++;
    size_t at = size_t(std::lower_bound(distinct.begin(), distinct.end(), byDraw[k]) - distinct.begin());
    rank[at] = r;
  }
  const int nullRank = r + 1; // entries without a shader go last

  std::vector<int> &entryRank = sortRanks_;
  entryRank.resize(n);
  std::vector<int> start(size_t(nullRank) + 2, 0);
  for (size_t i = 0; i < n; i++) {
    DShader *s = entries[i]->shader;
    int er = nullRank;
    if (s) er = rank[size_t(std::lower_bound(distinct.begin(), distinct.end(), s) - distinct.begin())];
    entryRank[i] = er;
    start[size_t(er) + 1]++;
  }
  for (size_t k = 1; k < start.size(); k++) start[k] += start[k - 1];
  std::vector<DWorldEntry *> &sorted = sortEntries_;
  sorted.resize(n);
  for (size_t i = 0; i < n; i++) sorted[size_t(start[size_t(entryRank[i])]++)] = entries[i];
  std::copy(sorted.begin(), sorted.end(), entries.begin());
}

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
