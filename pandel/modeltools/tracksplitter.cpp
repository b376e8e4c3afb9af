/*
 * Re-cuts the loaded track's triangles into square cells on the x-z plane, one material at a time,
 * and writes each filled cell as a DOF model with its entry in geometry.ini. Split collects the
 * materials and runs SplitByMaterial for each, which finds the cells of the triangles, sorts by
 * cell and feeds AddTriangle; the corners gather in cell_ until MakeGeode turns them into a file.
 * geometry_ points to a local of Split, so SplitByMaterial works only during that call.
 * WriteShaderFile writes from the collected material lists, so CollectMaterials or Split has to
 * run before it.
 */
#include "tracksplitter.h"

#include "mtnames.h"
#include "mtprogress.h"

#include "engine/track/rtrackvrml.h"
#include "kzm/dof/dgeodeoptimize.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include "aseline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const char *MaterialName(const DGeob *geob) {
  const DMaterialData *m = geob->GetMaterial(0);
  return m ? m->GetName() : nullptr;
}

// A geometry.ini key holds no dots or blanks of a material's name: they
// would open trees of their own.
std::string KeyName(const std::string &name) {
  std::string key = name;
  for (char &c : key)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
  return key;
}

struct CellTriangle {
  uint64_t cell; // x index times the z cells plus the z index: the x-major order of the cells
  uint32_t geob, triangle;
};

} // namespace

TrackSplitter::TrackSplitter(RTrackVRML *track, const char *outputFolder)
    : track_(track), output_(outputFolder) {
  // Room for the largest part at once: clearing cell_ between parts keeps the memory, so filling
  // it does not reallocate.
  cell_.reserve(MAX_CELL_VERTICES);
}

// Materials of the track may still hold the stub, so it is deleted only when Detach reports that
// nobody else does.
TrackSplitter::~TrackSplitter() {
  if (stub_ && stub_->Detach()) delete stub_;
}

int TrackSplitter::FindMaterial(const char *name) const {
  for (size_t i = 0; i < materials_.size(); i++)
    if (!strcmp(materials_[i]->GetName(), name)) return int(i);
  return -1;
}

// The first material met under a name stands for the others of that name, since SplitByMaterial
// picks geobs by name and not by pointer. textureNames_ grows in step with materials_, so one
// index serves both.
void TrackSplitter::CollectMaterials() {
  materials_.clear();
  textureNames_.clear();
  for (int n = 0; n < track_->GetNodeCount(); n++) {
    const DGeode *model = track_->GetNode(n)->model;
    for (int i = 0; model && i < model->GetMaterialCount(); i++) {
      DMaterial *m = model->GetMaterial(i);
      if (!m || FindMaterial(m->GetName()) >= 0) continue;
      // A refused name never enters the list, so it warns again each time another node brings it.
      if (int(materials_.size()) >= MAX_MATERIAL) {
        qwarn("TrackSplitter:CollectMaterials(); more than %d materials; '%s' is not split",
              MAX_MATERIAL, m->GetName());
        continue;
      }
      std::string texture = "?shader?";
      if (m->GetTexture(0))
        texture = m->GetTextureName(0);
      else if (const DShader *s = m->GetShader(); s && s->layerCount > 0 && s->layers[0].texture)
        texture = s->layers[0].texture->GetName();
      materials_.push_back(m);
      textureNames_.push_back(texture);
    }
  }
}

bool TrackSplitter::Split(MtProgress *progress) {
  failed_ = false;
  QMkDir(output_.c_str());
  const std::string geometryPath = output_ + "/geometry.ini";
  QInfo geometry(geometryPath.c_str(), QInfo::NO_WARN_MISSING);
  geometry_ = &geometry;
  CollectMaterials();
  qmsg("Found %d materials\n", GetMaterialCount());
  for (int i = 0; i < GetMaterialCount(); i++) qmsg("mat[%d]=%s\n", i, materials_[i]->GetName());
  {
    MtProgressDialog dialog(progress ? nullptr : "Splitting...",
                            "Splitting DOF files by material and location.");
    MtProgress *p = MtOr(progress, dialog);
    for (int i = 0; i < GetMaterialCount(); i++) {
      p->SetText(textureNames_[i].c_str());
      p->SetProgress(i + 1, GetMaterialCount());
      SplitByMaterial(i);
      // Polled after a material is done, so a cancel leaves no material half split, and
      // geometry.ini is still written below for the cells already made.
      if (!p->Poll()) break;
    }
  }
  if (!geometry.Write()) {
    qwarn("TrackSplitter:Split(); can't write %s", geometryPath.c_str());
    failed_ = true;
  }
  geometry_ = nullptr;
  return !failed_;
}

// Appends three corners that share nothing with other triangles; a geob without normals or texture
// coordinates gets an upward normal or zeros. The indices are not checked here: SplitByMaterial
// has already dropped triangles that point past the vertices.
void TrackSplitter::AddTriangle(const DGeob *geob, int triangle) {
  const bool normals = geob->HasNormals(), uvs = geob->HasTexCoords();
  for (int k = 0; k < 3; k++) {
    const int v = geob->indices[size_t(3 * triangle + k)];
    Corner c;
    memcpy(c.position, &geob->positions[size_t(3 * v)], sizeof c.position);
    if (normals)
      memcpy(c.normal, &geob->normals[size_t(3 * v)], sizeof c.normal);
    else
      c.normal[0] = 0, c.normal[1] = 1, c.normal[2] = 0;
    if (uvs)
      memcpy(c.texCoord, &geob->texCoords[size_t(2 * v)], sizeof c.texCoord);
    else
      c.texCoord[0] = c.texCoord[1] = 0;
    cell_.push_back(c);
  }
}

// True also when there is nothing to split. Split ignores the result and learns of failed writes
// through failed_.
bool TrackSplitter::SplitByMaterial(int m) {
  if (cellSize < 2) cellSize = 2;
  const char *name = materials_[size_t(m)]->GetName();
  qmsg("SplitByMaterial(%d) (%s)\n", m, name);

  std::vector<const DGeob *> geobs;
  int flags = 0;
  float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
  for (int n = 0; n < track_->GetNodeCount(); n++) {
    const RTrackNode *node = track_->GetNode(n);
    for (int g = 0; node->model && g < node->model->GetGeobCount(); g++) {
      const DGeob *geob = node->model->GetGeob(g);
      const char *geobMaterial = geob ? MaterialName(geob) : nullptr;
      if (!geobMaterial || strcmp(geobMaterial, name) != 0) continue;
      geobs.push_back(geob);
      // A cell can mix triangles of several nodes, so each cell of this material gets the union of
      // those nodes' flags.
      flags |= node->flags;
      for (int v = 0; v < geob->vertices; v++) {
        const float *p = &geob->positions[size_t(3 * v)];
        minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
        minZ = std::min(minZ, p[2]), maxZ = std::max(maxZ, p[2]);
      }
    }
  }
  // With no vertex seen, the bounds are still inverted (infinity to minus infinity) and the work
  // ends here.
  if (geobs.empty() || !(minX <= maxX) || !(minZ <= maxZ)) return true;
  // A span of 650 with cells of 300 gives trunc(3.17) = 3 cells. The count stays a double until it
  // is checked, since converting an infinite or huge value to int is undefined.
  const double cellsX = std::trunc(double(maxX - minX) / cellSize + 1);
  const double cellsZ = std::trunc(double(maxZ - minZ) / cellSize + 1);
  if (!std::isfinite(cellsX) || !std::isfinite(cellsZ) || cellsX > 1e9 || cellsZ > 1e9) {
    qwarn("TrackSplitter:SplitByMaterial(%s); the geometry spans too many cells", name);
    return true;
  }
  const int nx = int(cellsX), nz = int(cellsZ);

  // The cell of a triangle is the one whose [x0, x0 + cell) and
  // [z0, z0 + cell) hold its centroid, cell origins computed as the cells
  // are walked; each triangle is placed once and the cells are filled in
  // x-major order, keeping the triangles' order within a cell.
  auto origin = [&](int i, float min) { return cellSize * float(i) + min - 1; };
  auto place = [&](float c, float min, int cells) {
    // The division gives a first guess, clamped before the conversion to int; the two loops then
    // correct rounding so that the result agrees with origin(). With min 0 and cells of 300, cell
    // 0 is [-1, 299), and c = 299 gives 300 / 300 = cell 1. A value outside the grid yields -1.
    int i = int(std::clamp(std::floor(double(c - (min - 1)) / cellSize), -1.0, double(cells)));
    while (i > 0 && c < origin(i, min)) i--;
    while (i < cells - 1 && c >= origin(i, min) + cellSize) i++;
    return i >= 0 && i < cells && origin(i, min) <= c && c < origin(i, min) + cellSize ? i : -1;
  };
  std::vector<CellTriangle> placed;
  for (size_t g = 0; g < geobs.size(); g++) {
    const DGeob *geob = geobs[g];
    const int triangles = geob->GetIndexCount() / 3;
    for (int t = 0; t < triangles; t++) {
      const uint16_t *ix = &geob->indices[size_t(3 * t)];
      if (ix[0] >= geob->vertices || ix[1] >= geob->vertices || ix[2] >= geob->vertices) continue;
      const float *a = &geob->positions[size_t(3 * ix[0])],
                  *b = &geob->positions[size_t(3 * ix[1])],
                  *c = &geob->positions[size_t(3 * ix[2])];
      // The centroid sends the whole triangle to one cell; nothing is clipped, so its corners may
      // reach into neighbouring cells.
      const float cx = (a[0] + b[0] + c[0]) / 3, cz = (a[2] + b[2] + c[2]) / 3;
      const int x = place(cx, minX, nx), z = place(cz, minZ, nz);
      if (x < 0 || z < 0) continue;
      // With nz = 4, x = 2 and z = 3 give key 11, which the loop below takes apart again: 11 / 4 =
      // 2, 11 % 4 = 3. Up to 1e9 cells each way need the 64 bits.
      placed.push_back({uint64_t(x) * uint64_t(nz) + uint64_t(z), uint32_t(g), uint32_t(t)});
    }
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const CellTriangle &p, const CellTriangle &q) { return p.cell < q.cell; });

  bool ok = true;
  // The inner loop moves i on to the next cell's first triangle, so only cells that hold triangles
  // are visited.
  for (size_t i = 0; i < placed.size();) {
    const uint64_t cell = placed[i].cell;
    const int x = int(cell / uint64_t(nz)), z = int(cell % uint64_t(nz));
    const std::string cellName = "cell_" + std::to_string(x) + "_" + std::to_string(z);
    int part = 1;
    auto flush = [&]() {
      const std::string partName = part == 1 ? cellName : cellName + "_" + std::to_string(part);
      // MakeGeode stands first so that it still runs after an earlier part has failed.
      ok = MakeGeode(m, partName) && ok;
      const std::string key = "objects." + KeyName(std::string(name) + partName);
      // Must match the file name MakeGeode builds for itself, or the entry would name a file that
      // isn't there.
      const std::string file = MtSafeName(name) + "_" + partName + ".dof";
      geometry_->SetString((key + ".file").c_str(), file.c_str());
      geometry_->SetString((key + ".flags").c_str(), std::to_string(flags).c_str());
      cell_.clear();
      part++;
    };
    for (; i < placed.size() && placed[i].cell == cell; i++) {
      // Tested before adding, so triangles stay whole: a part takes at most 21845 of them, 65535
      // corners. A cell of 50000 triangles becomes three parts.
      if (cell_.size() + 3 > MAX_CELL_VERTICES) flush();
      AddTriangle(geobs[placed[i].geob], int(placed[i].triangle));
    }
    flush();
  }
  return ok;
}

// Builds a one-material model from cell_ and writes it. The track's material is only lent to the
// local geode for that time.
bool TrackSplitter::MakeGeode(int m, const std::string &cellName) {
  DMaterial *material = materials_[size_t(m)];
  const int count = int(cell_.size());
  qmsg("MakeGeode(%s) with %d vertices\n", material->GetName(), count);
  const std::string name = std::string(material->GetName()) + "_" + cellName;
  DGeode geode(name.c_str());
  DGeob *geob = new DGeob(&geode);
  geob->positions.resize(size_t(3 * count));
  geob->normals.resize(size_t(3 * count));
  geob->texCoords.resize(size_t(2 * count));
  geob->indices.resize(size_t(count));
  for (int v = 0; v < count; v++) {
    memcpy(&geob->positions[size_t(3 * v)], cell_[size_t(v)].position, 3 * sizeof(float));
    memcpy(&geob->normals[size_t(3 * v)], cell_[size_t(v)].normal, 3 * sizeof(float));
    memcpy(&geob->texCoords[size_t(2 * v)], cell_[size_t(v)].texCoord, 2 * sizeof(float));
    geob->indices[size_t(v)] = uint16_t(v);
  }
  geob->vertices = count;
  geob->bursts = 1;
  geob->burstStart[0] = 0;
  geob->burstCount[0] = count;
  geob->burstMtlID[0] = 0;
  geob->burstVperP[0] = 3;
  geob->materialIndex = 0;
  geode.AddGeob(geob);
  geode.AddMaterial(material);
  // The stub stays on the track's material, so later cells find a texture there. textureNames_ was
  // filled earlier and keeps the name found then.
  if (!material->GetTexture(0)) {
    // The stand-in's creation reference is the splitter's.
    if (!stub_) stub_ = new DBitMapTexture("data/images/stub.tga");
    material->SetTexture(0, stub_, false);
  }
  // The material is the track's: the material passes, which may fold or
  // drop materials, stay out.
  DGeodeOptimizeBursts(&geode);
  // Joins the corners that AddTriangle left separate for each triangle.
  DGeodeMergeVertices(&geode);
  DGeodePackIndices(&geode);
  DGeodeReorderVertices(&geode);
  const std::string path =
      output_ + "/" + MtSafeName(material->GetName()) + "_" + cellName + ".dof";
  const bool written = geode.ReplaceDOFFile(path.c_str());
  if (!written) {
    qwarn("TrackSplitter:MakeGeode(); can't write %s", path.c_str());
    failed_ = true;
  }
  // Takes the track's material out before the local geode is destroyed, so that it doesn't go with
  // it; needed after a failed write too.
  geode.SetMaterial(0, nullptr);
  geode.SetMaterialCount(0);
  return written;
}

bool TrackSplitter::WriteShaderFile() {
  const std::string path = output_ + "/track.shd";
  MtTextOutput out(path.c_str());
  if (!out.Open()) return false;
  out.Printf(";\n; Default shader file generated by Pandel Splitter - %d materials\n;\n",
             GetMaterialCount());
  for (int i = 0; i < GetMaterialCount(); i++) {
    out.Printf("shader_%s\n{\n", materials_[size_t(i)]->GetName());
    out.Write("  layer0\n  {\n");
    out.Printf("    map=%s\n", textureNames_[size_t(i)].c_str());
    out.Write("  }\n");
    out.Write("}\n");
  }
  return out.Commit();
}
