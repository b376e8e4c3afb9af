// ASE import of a 100-object model (500,000 faces with vertex normals and
// texture faces, about 90 MB of text), beside assimp's ASE importer reading
// the same file.
#include "kzm/import/aseimport.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/log.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Writes one large ASE text file and times two importers on it, with bytes per second as the
// common measure. The first benchmark to ask for the path generates the file and mutes the log
// outputs; later calls get the same path back. Both benchmarks fetch the path and file size before
// their timed loop, so generating the text is never part of a measurement.
constexpr int OBJECTS = 100;
constexpr int GRID = 50; // 50 x 50 quads: 5000 faces, 2601 vertices per object

void quiet(const char *) {}

void writeASE(const std::string &path) {
  FILE *f = fopen(path.c_str(), "wb");
  fprintf(
      f,
      "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"bench\"\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n"
      "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"asphalt\"\n\t\t*MATERIAL_CLASS \"Standard\"\n"
      "\t\t*MATERIAL_AMBIENT 0.5882\t0.5882\t0.5882\n\t\t*MATERIAL_DIFFUSE 0.5882\t0.5882\t0.5882\n"
      "\t\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000\n\t\t*MATERIAL_SHINE 0.1000\n"
      "\t\t*MATERIAL_TRANSPARENCY 0.0000\n\t}\n}\n");
  // A row of 50 quads needs 51 vertices, so vertex (x, y) has index y * 51 + x in both the
  // position and the texture lists.
  int side = GRID + 1;
  for (int o = 0; o < OBJECTS; o++) {
    fprintf(f,
            "*GEOMOBJECT {\n\t*NODE_NAME \"obj%d\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"obj%d\"\n"
            "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n"
            "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n\t\t*TM_ROW3 0.0000\t0.0000\t0.0000\n\t}\n"
            "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX %d\n\t\t*MESH_NUMFACES %d\n"
            "\t\t*MESH_VERTEX_LIST {\n",
            o, o, side * side, 2 * GRID * GRID);
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        // Each object starts where the previous one ends: object 1 spans x from 50 to 100. The
        // height depends on px, so neighbouring objects meet along the same edge.
        float px = float(o * GRID + x), py = float(y);
        fprintf(f, "\t\t\t*MESH_VERTEX %5d\t%.4f\t%.4f\t%.4f\n", y * side + x, px, py,
                std::sin(px * 0.1f) * std::cos(py * 0.1f));
      }
    fprintf(f, "\t\t}\n\t\t*MESH_FACE_LIST {\n");
    int face = 0;
    for (int y = 0; y < GRID; y++)
      for (int x = 0; x < GRID; x++) {
        int a = y * side + x, c = a + side;
        // Splits the quad along the diagonal from a + 1 to c, both triangles with the same
        // winding. The first quad has a = 0 and c = 51, giving 0, 1, 51 and 1, 52, 51.
        int tri[2][3] = {{a, a + 1, c}, {a + 1, c + 1, c}};
        for (auto &t : tri)
          fprintf(f,
                  "\t\t\t*MESH_FACE %5d:    A: %5d B: %5d C: %5d AB:    1 BC:    1 CA:    0\t "
                  "*MESH_SMOOTHING 1 \t*MESH_MTLID 0\n",
                  face++, t[0], t[1], t[2]);
      }
    fprintf(f, "\t\t}\n\t\t*MESH_NUMTVERTEX %d\n\t\t*MESH_TVERTLIST {\n", side * side);
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++)
        fprintf(f, "\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\n", y * side + x, float(x) / GRID,
                float(y) / GRID);
    fprintf(f, "\t\t}\n\t\t*MESH_NUMTVFACES %d\n\t\t*MESH_TFACELIST {\n", 2 * GRID * GRID);
    // Numbering restarts so that texture face n belongs to mesh face n; the corner order must stay
    // that of the face list above.
    face = 0;
    for (int y = 0; y < GRID; y++)
      for (int x = 0; x < GRID; x++) {
        int a = y * side + x, c = a + side;
        fprintf(f, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\n", face++, a, a + 1, c);
        fprintf(f, "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\n", face++, a + 1, c + 1, c);
      }
    fprintf(f, "\t\t}\n\t\t*MESH_NORMALS {\n");
    for (int i = 0; i < 2 * GRID * GRID; i++) {
      fprintf(f, "\t\t\t*MESH_FACENORMAL %d\t0.0000\t0.0000\t1.0000\n", i);
      for (int k = 0; k < 3; k++)
        fprintf(f, "\t\t\t\t*MESH_VERTEXNORMAL %d\t0.0000\t0.0000\t1.0000\n", i);
    }
    fprintf(f, "\t\t}\n\t}\n\t*PROP_MOTIONBLUR 0\n\t*PROP_CASTSHADOW 1\n\t*PROP_RECVSHADOW 1\n"
               "\t*MATERIAL_REF 0\n}\n");
  }
  // Closing flushes the buffered text, which must happen before the callers take the file's size.
  fclose(f);
}

const std::string &file() {
  // The static initialiser runs once per process, so a file left by an earlier run is overwritten
  // and not reused.
  static std::string path = [] {
    qwarn_set_output(&quiet);
    qmsg_set_output(&quiet);
    qerr_set_output(&quiet);
    auto dir = std::filesystem::temp_directory_path() / "velkor-ase-bench";
    std::filesystem::create_directories(dir);
    std::string p = (dir / "bench.ase").string();
    writeASE(p);
    return p;
  }();
  return path;
}

void BM_ASEImport(benchmark::State &state) {
  const std::string &f = file();
  long size = long(std::filesystem::file_size(f));
  for (auto _ : state) {
    // The geode is built and destroyed inside the loop, so its teardown counts in the time, as the
    // importer's does in the assimp benchmark.
    DGeode g("bench.ase");
    if (!DGeodeImportASE(&g, nullptr, f.c_str()) || g.GetGeobCount() != OBJECTS)
      state.SkipWithError("import failed");
    benchmark::DoNotOptimize(g.GetGeob(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_ASEImport)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_AssimpASEImport(benchmark::State &state) {
  const std::string &f = file();
  long size = long(std::filesystem::file_size(f));
  for (auto _ : state) {
    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing, leaving just the import. The importer owns the scene
    // and frees it at the end of each iteration.
    const aiScene *scene = importer.ReadFile(f, 0);
    if (!scene || scene->mNumMeshes == 0) state.SkipWithError("assimp failed");
    benchmark::DoNotOptimize(scene);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_AssimpASEImport)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
