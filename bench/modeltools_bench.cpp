// The track editor's model tools on work of a real track's size: the
// multi-sub cut of a large ASE (20 objects of 6000 faces over 8
// sub-materials, about 20 MB; each object is read once per sub-material),
// the splitter on 1,000,000 triangles over 2 km by 2 km in cells of 300 m,
// and the ASE batch converting 100 files of 2000 faces into DOF models.
#include "pandel/modeltools/asecut.h"
#include "pandel/modeltools/modelconvert.h"
#include "pandel/modeltools/tracksplitter.h"

#include "engine/track/rtrackvrml.h"
#include "kzm/gl/dglobal.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Generates input for three model tools and times the tools on it. Each benchmark first calls
// Here(), which on its first use moves the process into a temporary folder and silences the logs;
// the relative file names used afterwards depend on that. The cutter and the batch converter read
// ASE text produced by WriteASE, which calls WriteObject once per object, while the splitter gets
// a track built directly in memory. Input is prepared before the timed loop and reused by its
// iterations.
void Quiet(const char *) {}

// A private working folder for the run.
struct Folder {
  Folder() {
    char tmpl[] = "/tmp/velkor-modeltoolsbench-XXXXXX";
    root = mkdtemp(tmpl);
    fs::current_path(root);
    qmsg_set_output(&Quiet);
    qwarn_set_output(&Quiet);
    qdbg_set_flags(0);
  }
  ~Folder() {
    // Steps out of the folder before deleting it. The error_code overload keeps a failed removal
    // from throwing out of the destructor.
    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string root;
};

Folder &Here() {
  // Built on the first call and shared by later ones, so the benchmarks work in one folder that is
  // removed at normal program exit.
  static Folder folder;
  return folder;
}

// An object of a grid of quads whose faces take the sub-materials in turn.
void WriteObject(FILE *f, const char *name, int grid, int subs, float offset) {
  // A grid of n quads a side needs n + 1 vertices a side: grid 55 gives 56 * 56 = 3136 vertices
  // and 2 * 55 * 55 = 6050 faces.
  const int side = grid + 1;
  fprintf(f,
          "*GEOMOBJECT {\n\t*NODE_NAME \"%s\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX "
          "%d\n\t\t*MESH_NUMFACES %d\n"
          "\t\t*MESH_VERTEX_LIST {\n",
          name, side * side, 2 * grid * grid);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      fprintf(f, "\t\t\t*MESH_VERTEX %5d\t%.4f\t%.4f\t0.0000\n", y * side + x, offset + float(x),
              float(y));
  fprintf(f, "\t\t}\n\t\t*MESH_FACE_LIST {\n");
  int face = 0;
  for (int y = 0; y < grid; y++)
    for (int x = 0; x < grid; x++) {
      // a is the quad's first corner and c the one a row further on. With side 56, x = 1 and y =
      // 2, a is 113 and c is 169, giving triangles 113, 114, 169 and 114, 170, 169, which wind the
      // same way.
      const int a = y * side + x, c = a + side;
      const int tri[2][3] = {{a, a + 1, c}, {a + 1, c + 1, c}};
      for (const auto &t : tri) {
        fprintf(f,
                "\t\t\t*MESH_FACE %5d:    A: %5d B: %5d C: %5d AB:    1 BC:    1 CA:    0\t "
                "*MESH_SMOOTHING 1 "
                "\t*MESH_MTLID %d\n",
                face, t[0], t[1], t[2], face % subs);
        face++;
      }
    }
  fprintf(f, "\t\t}\n\t\t*MESH_NUMTVERTEX %d\n\t\t*MESH_TVERTLIST {\n", side * side);
  // v % side is the column and the integer quotient v / side the row; dividing by grid maps both
  // to 0..1.
  for (int v = 0; v < side * side; v++)
    fprintf(f, "\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\n", v, float(v % side) / grid,
            float(v / side) / grid);
  fprintf(f, "\t\t}\n\t\t*MESH_NUMTVFACES %d\n\t\t*MESH_TFACELIST {\n", face);
  for (int i = 0; i < face; i++) fprintf(f, "\t\t\t*MESH_TFACE %d\t0\t1\t2\n", i);
  fprintf(f, "\t\t}\n\t}\n\t*MATERIAL_REF 0\n}\n");
}

void WriteASE(const std::string &path, int objects, int grid, int subs) {
  FILE *f = fopen(path.c_str(), "wb");
  fprintf(f,
          "*3DSMAX_ASCIIEXPORT\t200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
          "\t\t*MATERIAL_NAME \"multi\"\n\t\t*NUMSUBMTLS %d\n",
          subs);
  for (int s = 0; s < subs; s++)
    fprintf(f,
            "\t\t*SUBMATERIAL %d {\n\t\t\t*MATERIAL_NAME \"sub%d\"\n\t\t\t*MATERIAL_CLASS "
            "\"Standard\"\n\t\t}\n",
            s, s);
  fprintf(f, "\t}\n}\n");
  // Shifting by o * grid puts the objects side by side along x: with grid 55, object 3 starts at
  // 165.
  for (int o = 0; o < objects; o++)
    WriteObject(f, ("obj" + std::to_string(o)).c_str(), grid, subs, float(o * grid));
  fclose(f);
}

void BM_MultiSubCut(benchmark::State &state) {
  Here();
  WriteASE("large.ase", 20, 55, 8);
  const auto bytes = fs::file_size("large.ase");
  for (auto _ : state) {
    // Clears the previous iteration's output, so the file count after the loop is that of the last
    // cut alone. This removal is part of the measured time.
    fs::remove_all("cut");
    if (!ASECutMS("large.ase", "cut", false)) state.SkipWithError("the cut failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["files"] =
      double(std::distance(fs::directory_iterator("cut"), fs::directory_iterator()));
}
BENCHMARK(BM_MultiSubCut)->Unit(benchmark::kMillisecond);

// 50 models of 20,000 triangles each, scattered over 2 km by 2 km.
void BM_SplitterOneMillionTriangles(benchmark::State &state) {
  Here();
  kzmGetDGlobal();
  // Declared before the track so that the models are destroyed after it; the track's nodes are
  // given plain pointers to them.
  std::vector<std::unique_ptr<DGeode>> models;
  RTrackVRML track;
  uint32_t seed = 12345;
  // The fixed seed gives the same layout in every run. The product wraps at 32 bits, and the top
  // 24 bits become a fraction in [0, 1) that a float holds exactly. The first call yields 342300 /
  // 16777216, about 0.0204, so the first x is about 40.8.
  auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
  for (int m = 0; m < 50; m++) {
    auto model = std::make_unique<DGeode>("m");
    auto *material = new DMaterial;
    material->SetName(m % 2 ? "grass" : "asphalt");
    model->AddMaterial(material);
    auto *g = new DGeob(model.get());
    // 20,000 triangles with no shared corners: 60,000 vertices of three floats each.
    g->SetVertexCount(60000);
    g->positions.resize(180000);
    for (int t = 0; t < 20000; t++) {
      const float x = next() * 2000, z = next() * 2000;
      const float corners[9] = {x, 0, z, x + 2, 0, z, x, 0, z + 2};
      std::copy(corners, corners + 9, &g->positions[size_t(9 * t)]);
    }
    // The indices are 16 bits wide, so a model of unshared corners can't go past 65,536 vertices,
    // or 21,845 triangles.
    for (int i = 0; i < 60000; i++) g->indices.push_back(uint16_t(i));
    // One burst spans the whole index list, three vertices to a primitive.
    g->bursts = 1;
    g->burstCount[0] = 60000;
    g->burstVperP[0] = 3;
    model->AddGeob(g);
    RTrackNode node;
    node.flags = RTrackNode::COLLIDE;
    node.model = model.get();
    track.AddNodes(node);
    models.push_back(std::move(model));
  }
  for (auto _ : state) {
    TrackSplitter splitter(&track);
    if (!splitter.Split()) state.SkipWithError("the split failed");
  }
  // 50 models of 20,000 triangles make 1e6 per iteration; kIsRate divides the total by the
  // measured time.
  state.counters["triangles/s"] =
      benchmark::Counter(1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitterOneMillionTriangles)->Unit(benchmark::kMillisecond);

void BM_AseBatchOf100Files(benchmark::State &state) {
  Here();
  fs::create_directories("batch/ase");
  // Grid 32 gives 2 * 32 * 32 = 2048 faces a file, and with one sub-material each face gets id 0.
  for (int i = 0; i < 100; i++) WriteASE("batch/ase/part" + std::to_string(i) + ".ASE", 1, 32, 1);
  for (auto _ : state)
    if (ConvertAseBatch("batch", "batch/ase", true) != 100) state.SkipWithError("the batch failed");
  state.counters["files/s"] =
      benchmark::Counter(100.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AseBatchOf100Files)->Unit(benchmark::kMillisecond);

} // namespace
