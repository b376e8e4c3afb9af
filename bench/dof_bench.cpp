// DOF import and export of a 200-object, one-million-triangle model, beside
// assimp loading the same mesh from binary PLY.
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int OBJECTS = 200;
constexpr int GRID = 50; // 50 x 50 quads: 5000 triangles, 2601 vertices per object

void quiet(const char *) {}

// A wavy grid per object, placed side by side.
std::unique_ptr<DGeode> makeModel() {
  auto g = std::make_unique<DGeode>("bench.dof");
  auto *m = new DMaterial();
  m->SetName("asphalt");
  g->AddMaterial(m);
  int side = GRID + 1;
  for (int o = 0; o < OBJECTS; o++) {
    DGeob *b = new DGeob(g.get());
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        // Neighbouring objects meet at their edges: object 0 ends at px 50 and object 1 starts
        // there. The wave is computed from px, so the surface runs on across the seam.
        float px = float(o * GRID + x), pz = float(y);
        b->positions.insert(b->positions.end(),
                            {px, std::sin(px * 0.1f) * std::cos(pz * 0.1f), pz});
        b->texCoords.insert(b->texCoords.end(), {float(x) / GRID, float(y) / GRID});
      }
    for (int y = 0; y < GRID; y++)
      for (int x = 0; x < GRID; x++) {
        // Here a is the vertex at (x, y) and c the one a row further on. The first quad has a = 0
        // and c = 51, giving triangles 0, 51, 1 and 1, 51, 52. The highest index is 2600, so 16
        // bits are enough; a much larger GRID would overflow them.
        uint16_t a = uint16_t(y * side + x), c = uint16_t(a + side);
        b->indices.insert(b->indices.end(),
                          {a, c, uint16_t(a + 1), uint16_t(a + 1), c, uint16_t(c + 1)});
      }
    b->vertices = side * side;
    b->bursts = 1;
    // One burst covers the whole object. Its count is three per index: 15,000 indices give 45,000.
    b->burstCount[0] = 3 * int(b->indices.size());
    b->burstVperP[0] = 3;
    // writePly reads three normal floats for each vertex, so the normals have to exist before the
    // model is written.
    b->CalcNormals();
    g->AddGeob(b);
  }
  return g;
}

std::string folder() {
  static std::string dir = [] {
    auto p = std::filesystem::temp_directory_path() / "velkor-dof-bench";
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

// Writes all objects as a single mesh. The PLY header states the totals ahead of the data, so a
// first pass adds them up; then come all the vertices, and after them all the faces.
void writePly(const DGeode &g, const std::string &path) {
  long vertices = 0, faces = 0;
  for (int i = 0; i < g.GetGeobCount(); i++) {
    vertices += g.GetGeob(i)->GetVertexCount();
    faces += g.GetGeob(i)->GetIndexCount() / 3;
  }
  FILE *f = fopen(path.c_str(), "wb");
  fprintf(
      f,
      "ply\nformat binary_little_endian 1.0\nelement vertex %ld\nproperty float x\nproperty float "
      "y\nproperty float z\nproperty float nx\nproperty float ny\nproperty float nz\nproperty "
      "float s\nproperty float t\nelement face %ld\nproperty list uchar int vertex_indices\n"
      "end_header\n",
      vertices, faces);
  for (int i = 0; i < g.GetGeobCount(); i++) {
    const DGeob *b = g.GetGeob(i);
    for (int v = 0; v < b->GetVertexCount(); v++) {
      // Position, normal and texture coordinates follow the header's property order, 8 floats or
      // 32 bytes a vertex. They are written straight from memory, so the header's little-endian
      // claim holds on a little-endian machine.
      fwrite(&b->positions[3 * size_t(v)], 4, 3, f);
      fwrite(&b->normals[3 * size_t(v)], 4, 3, f);
      fwrite(&b->texCoords[2 * size_t(v)], 4, 2, f);
    }
  }
  // Indices start at 0 in each object but PLY has one vertex list, so base adds the vertices of
  // the objects before: index 0 of the second object becomes 2601. The total of 520,200 vertices
  // is why the indices are widened to 32 bits.
  int32_t base = 0;
  for (int i = 0; i < g.GetGeobCount(); i++) {
    const DGeob *b = g.GetGeob(i);
    for (int t = 0; t < b->GetIndexCount(); t += 3) {
      uint8_t three = 3;
      int32_t idx[3] = {base + b->indices[size_t(t)], base + b->indices[size_t(t) + 1],
                        base + b->indices[size_t(t) + 2]};
      fwrite(&three, 1, 1, f);
      fwrite(idx, 4, 3, f);
    }
    base += b->GetVertexCount();
  }
  fclose(f);
}

struct Files {
  std::string dof, ply;
  // Both files are written from the same model, so the two importers read the same mesh. The QFile
  // is destroyed when the constructor ends, before a benchmark asks for the file's size.
  Files() {
    qwarn_set_output(&quiet);
    qmsg_set_output(&quiet);
    auto g = makeModel();
    dof = folder() + "/bench.dof";
    ply = folder() + "/bench.ply";
    QFile f(dof.c_str(), QFile::WRITE);
    g->ExportDOF(&f);
    writePly(*g, ply);
  }
};
// The first benchmark to run builds the files, and the later ones reuse them. Each calls this
// ahead of its loop, which keeps the building out of the timing.
const Files &files() {
  static Files f;
  return f;
}

void BM_DofImport(benchmark::State &state) {
  const Files &f = files();
  long size = long(std::filesystem::file_size(f.dof));
  for (auto _ : state) {
    QFile in(f.dof.c_str(), QFile::READ);
    // A new DGeode each time keeps objects from piling up over the iterations; opening the file
    // and destroying the model are therefore part of the time.
    DGeode g("bench.dof");
    if (!g.ImportDOF(&in) || g.GetGeobCount() != OBJECTS) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(g.GetGeob(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_DofImport)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_AssimpPlyImport(benchmark::State &state) {
  const Files &f = files();
  long size = long(std::filesystem::file_size(f.ply));
  for (auto _ : state) {
    Assimp::Importer importer;
    // Flags of 0 ask assimp for no post-processing, so the time is that of reading the file and
    // building the scene. The importer owns the scene and frees it at the end of the iteration.
    const aiScene *scene = importer.ReadFile(f.ply, 0);
    if (!scene || scene->mNumMeshes == 0) state.SkipWithError("assimp failed");
    benchmark::DoNotOptimize(scene);
  }
  // The rate uses the PLY file's own size, which differs from the DOF's; for the same mesh,
  // compare the times and not the bytes per second.
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_AssimpPlyImport)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DofExport(benchmark::State &state) {
  const Files &f = files();
  QFile in(f.dof.c_str(), QFile::READ | QFile::MEMORY);
  DGeode g("bench.dof");
  g.ImportDOF(&in);
  // A separate output file leaves bench.dof intact for the import benchmark and for the size taken
  // below.
  std::string out = folder() + "/out.dof";
  long size = long(std::filesystem::file_size(f.dof));
  for (auto _ : state) {
    QFile o(out.c_str(), QFile::WRITE);
    if (!g.ExportDOF(&o)) state.SkipWithError("export failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_DofExport)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
