/*
 * Turns the word stream of a DASEReader into the materials and geometry of a DGeode.
 * DGeodeImportASE runs one flat loop over the words: *MATERIAL picks the current material that
 * later words fill, and *GEOMOBJECT hands the stream to a GeobReader until that block's closing
 * brace. GeobReader collects indexed vertices, texture vertices and colours in temporary arrays
 * and copies them corner by corner into the object. Counts therefore have to come before the data
 * they size, and materials before the objects whose texture coordinates they scale.
 */
#include "kzm/import/aseimport.h"

#include "kzm/import/asereader.h"
#include "kzm/import/importdialogs.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace std::string_view_literals;

namespace {

// Tests by opening for reading, so a file that is there but can't be read counts as missing and
// DGeodeImportASE goes on to its next candidate path.
bool FileExists(const std::string &name) {
  if (name.empty()) return false;
  FILE *fp = fopen(name.c_str(), "rb");
  if (fp) fclose(fp);
  return fp != nullptr;
}

// The part after the last '/' or '\'.
std::string_view FileNamePart(std::string_view path) {
  // The result points into path itself, so DGeodeImportASE can subtract pointers to get the length
  // of the folder. Without a slash the whole path is the name and the folder comes out empty.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A count from the file, refused when negative or larger than the file could
// describe (every entry takes more than minBytes bytes of text).
bool CountOK(const char *what, int n, const DASEReader &file, size_t minBytes) {
  // The sign test comes first because a negative n would turn into a huge size_t. With minBytes 8
  // a file of 8000 bytes may claim at most 1000 entries, which keeps a broken count from causing a
  // huge allocation.
  if (n >= 0 && size_t(n) <= file.GetSize() / minBytes) return true;
  qwarn("ASE import; %s count %d out of range in '%s'", what, n, file.GetFileName());
  return false;
}

// Reads one *GEOMOBJECT block. The temp arrays keep the file's indexed data, while g receives the
// unrolled copy, in which face f owns the vertices 3f to 3f+2. A count of -1 means that its
// keyword hasn't been seen yet, which differs from a count of 0. The object, the reader and the
// map belong to the caller.
struct GeobReader {
  GeobReader(DGeob *object, DASEReader &f, std::vector<int> *map)
      : g(object), file(f), vertexMap(map) {}
  DGeob *g;
  DASEReader &file;
  std::vector<int> *vertexMap;
  std::vector<float> tempVertex, tempTVertex, tempColor;
  int tempVertices = -1, tempTVertices = -1, tempColors = -1;
  int faces = -1; // faces that have room
  DMatrix4 tm;
  int lastMtl = -1;
  int normalIndex = 0;
  int faceMap = 0;
  bool overflowShown = false;
  int clipped = 0;
  std::string nodeName;

  bool EndOfFile() {
    qwarn("DGeodImportASE: unexpected EOF");
    return false;
  }
  // A repeated count would write into arrays sized for the first one.
  bool Repeated(const char *what, bool seen) {
    if (seen) qwarn("ASE import; repeated %s in '%s' ignored", what, file.GetFileName());
    return seen;
  }
  void Face();
  bool Read();
};

// Reads one face, such as "0: A: 5 B: 7 C: 6 AB: 1 ... *MESH_MTLID 2", and writes its three
// corners. The words are consumed before the face can be turned away, so Read goes on at the right
// place even when nothing is stored. The face number may carry its colon, since ToInt stops there.
void GeobReader::Face() {
  int f = file.NextInt();
  std::string_view w;
  int v[3];
  for (int k = 0; k < 3; k++) {
    file.Next(w); // label
    v[k] = file.NextInt();
    if (v[k] < 0 || v[k] >= std::max(tempVertices, 0)) {
      qerr("MESH_FACE v%d (%d) out of range (0..%d)", k + 1, v[k], std::max(tempVertices, 0));
      // Vertex 0 replaces a bad index, so the face still fills its slot and the import goes on.
      v[k] = 0;
    }
  }
  // Skips the first edge label and its flag; the loop below passes over the others on its way to
  // the material id.
  file.Next(w);
  file.Next(w);
  // The material id follows; stop short of the next face or the end of the
  // mesh when a file leaves it out.
  int mtl = lastMtl < 0 ? 0 : lastMtl;
  for (;;) {
    // The position is kept so that a word meant for Read can be given back. A swallowed brace
    // would upset its depth count, and a swallowed *MESH_FACE would lose the next face.
    size_t at = file.Tell();
    if (!file.Next(w)) break;
    if (w == "*MESH_MTLID"sv) {
      mtl = file.NextInt();
      break;
    }
    if (w == "}"sv || w == "{"sv || w == "*MESH_FACE"sv) {
      file.Seek(at);
      break;
    }
  }
  if (f < 0 || faces < 0) return; // outside the arrays: not stored
  // Face 21844 is the last that fits, with indices 65532 to 65534; face 21845 would need 65535 to
  // 65537, which is past 16 bits. Such faces are counted in clipped, and the dialog appears once
  // per object. A number below that limit but beyond the file's own face count is dropped without
  // a message.
  if (f >= faces) {
    if (f >= ASE_MAX_FACES) {
      if (!overflowShown) {
        qerr("DGeodeASEImport: indices overflow (n=%d giving index %d; limit is 65536)", f,
             3 * f + 2);
        overflowShown = true;
        std::string text =
            "Index limit per material exceeded.\nThis will clip a number of triangles. ";
        text += nodeName;
        kzmImportTextDialog("Index limit exceeded", text.c_str());
      }
      clipped++;
    }
    return;
  }
  float *pos = g->positions.data() + 9 * size_t(f);
  for (int k = 0; k < 3; k++) {
    (*vertexMap)[3 * size_t(f) + k] = v[k];
    const float *t = tempVertex.data() + 3 * size_t(v[k]);
    // With no vertices even the replacement index 0 has nothing behind it; the positions then stay
    // zero.
    if (tempVertices > 0) {
      pos[3 * k] = t[0], pos[3 * k + 1] = t[1], pos[3 * k + 2] = t[2];
    }
    g->indices[3 * size_t(f) + k] = uint16_t(3 * f + k);
  }
  // A burst is a run of faces with one material, measured in position floats, nine per face. If
  // faces 0 and 1 use material 4 and face 2 uses material 5, the bursts are start 0 count 18 and
  // start 18 count 9. Once MAX_BURST is reached, later faces extend the last burst; lastMtl still
  // changes, so the warning comes once per change of material and not once per face.
  if (mtl != lastMtl) {
    if (g->bursts >= DGeob::MAX_BURST) {
      qwarn("DGeode:ImportASE(): max face burst (%d) maxed out", g->bursts);
    } else {
      int b = g->bursts++;
      g->burstStart[b] = 9 * f, g->burstCount[b] = 0, g->burstMtlID[b] = mtl, g->burstVperP[b] = 3;
    }
    lastMtl = mtl;
  }
  if (g->bursts > 0) g->burstCount[g->bursts - 1] += 9;
}

// Runs from just after the keyword to the brace that closes the block, with depth counting the
// nested ones. Unknown words and their arguments pass through without matching a branch. The
// result is false on an early end of file, a face count of zero or less, or a count that CountOK
// refuses; the object then keeps what was stored so far.
bool GeobReader::Read() {
  std::string_view w;
  int depth = 0;
  if (!file.Next(w)) return EndOfFile();
  for (;;) {
    if (w == "{"sv) {
      depth++;
    } else if (w == "}"sv) {
      if (--depth <= 0) break;
    } else if (w == "*NODE_NAME"sv) {
      file.Next(w);
      nodeName.assign(w);
      qmsg("Node name '%s'\n", nodeName.c_str());
    } else if (w == "*TM_ROW0"sv || w == "*TM_ROW1"sv || w == "*TM_ROW2"sv) {
      int c = w.back() - '0';
      // The rows serve the normals alone and have to come before them. Vertices are stored as the
      // file gives them, apart from the change of axes.
      for (int k = 0; k < 3; k++) tm.m[4 * c + k] = file.NextFloat();
    } else if (w == "*MESH_NUMVERTEX"sv) {
      int n = file.NextCount();
      if (!Repeated("*MESH_NUMVERTEX", tempVertices >= 0)) {
        if (!CountOK("vertex", n, file, 8)) return false;
        tempVertices = n;
        tempVertex.assign(3 * size_t(n), 0.0f);
      }
    } else if (w == "*MESH_VERTEX"sv) {
      int i = file.NextInt();
      float x = file.NextFloat(), y = file.NextFloat(), z = file.NextFloat();
      if (i >= 0 && i < tempVertices) {
        float *t = tempVertex.data() + 3 * size_t(i);
        // The point (1, 2, 3) becomes (1, 3, -2). This is a rotation and not a mirroring, so the
        // winding of the faces is kept.
        t[0] = x, t[1] = z, t[2] = -y;
      }
    } else if (w == "*MESH_NUMFACES"sv) {
      int n = file.NextCount();
      if (!Repeated("*MESH_NUMFACES", faces >= 0)) {
        qmsg("%d faces\n", n);
        qmsg("%lld vertices\n", 3LL * std::max(n, 0));
        if (n == 0) return false;
        if (n < 0) { // larger counts are clipped at the index limit below
          qwarn("ASE import; face count %d out of range in '%s'", n, file.GetFileName());
          return false;
        }
        // A file with 30000 faces gets room for 21845, which makes 65535 vertices. Texture
        // coordinates and colours are sized by g->vertices, so their counts rely on this branch
        // having run.
        faces = std::min(n, int(ASE_MAX_FACES));
        int v = 3 * faces;
        g->vertices = v;
        g->positions.assign(3 * size_t(v), 0.0f);
        vertexMap->assign(size_t(v), 0);
        g->normals.assign(3 * size_t(v), 0.0f);
        qmsg("ASE: allocate %d indices", v);
        g->indices.assign(size_t(v), 0);
        // Face numbers the file leaves out thus still have valid indices; their positions are
        // zero, so those triangles have no area.
        for (int i = 0; i < v; i++) g->indices[i] = uint16_t(i);
      }
    } else if (w == "*MESH_FACE"sv) {
      Face();
    } else if (w == "*MESH_VERTEXNORMAL"sv) {
      file.NextInt();
      DVector3 n;
      n.x = file.NextFloat(), n.y = file.NextFloat(), n.z = file.NextFloat();
      DVector3 r;
      tm.TransformVector(n, r);
      r.Normalize();
      // Normals are placed in order of arrival, not by the number in the file: three per face, in
      // face order, match the unrolled vertices. Those beyond the last vertex, as from clipped
      // faces, are counted but not stored.
      if (normalIndex >= 0 && normalIndex < g->vertices) {
        float *o = g->normals.data() + 3 * size_t(normalIndex);
        o[0] = r.x, o[1] = r.z, o[2] = -r.y;
      }
      normalIndex++;
    } else if (w == "*MESH_NUMTVERTEX"sv) {
      int n = file.NextCount();
      if (!Repeated("*MESH_NUMTVERTEX", tempTVertices >= 0)) {
        qmsg("%d temporary texture vertices; actual #tvertices allocated=%d\n", n, g->vertices);
        if (!CountOK("texture vertex", n, file, 8)) return false;
        tempTVertices = n;
        // A count of 0 leaves texCoords empty, so a *MESH_FACEMAPLIST can still supply them.
        if (n > 0) {
          tempTVertex.assign(3 * size_t(n), 0.0f);
          g->texCoords.assign(2 * size_t(g->vertices), 0.0f);
        }
      }
    } else if (w == "*MESH_TVERT"sv) {
      int i = file.NextInt();
      float u = file.NextFloat(), v = file.NextFloat(), ww = file.NextFloat();
      if (tempTVertices > 0) {
        if (i < 0 || i >= tempTVertices) {
          qerr("ASE: MESH_TVERT %d out of range 0..%d", i, tempTVertices);
          i = 0;
        }
        float *t = tempTVertex.data() + 3 * size_t(i);
        t[0] = u, t[1] = v, t[2] = ww;
      }
    } else if (w == "*MESH_NUMTVFACES"sv) {
      qmsg("ASE: %d texture faces\n", file.NextInt());
    } else if (w == "*MESH_TFACE"sv) {
      int f = file.NextInt();
      // A braced list is evaluated from left to right, so the three reads keep the order of the
      // file.
      int t[3] = {file.NextInt(), file.NextInt(), file.NextInt()};
      // The size test turns away an array made for another vertex count, as when the texture count
      // comes before the face count.
      if (f >= 0 && f < faces && tempTVertices > 0 && !g->texCoords.empty() &&
          g->texCoords.size() == 2 * size_t(g->vertices)) {
        for (int k = 0; k < 3; k++) {
          if (t[k] < 0 || t[k] >= tempTVertices) continue;
          float *o = g->texCoords.data() + 2 * (3 * size_t(f) + k);
          o[0] = tempTVertex[3 * size_t(t[k])], o[1] = tempTVertex[3 * size_t(t[k]) + 1];
        }
      }
    } else if (w == "*MESH_FACEMAPLIST"sv) {
      if (!g->texCoords.empty()) {
        qwarn("%s: has both regular texcoords (MESH_NUMTVERTEX) and MESH_FACEMAPLIST types",
              file.GetFileName());
      } else {
        // This form has neither a count nor indices: entries arrive one per unrolled vertex, so
        // the space follows g->vertices and faceMap numbers them from 0.
        g->texCoords.assign(2 * size_t(std::max(g->vertices, 0)), 0.0f);
        faceMap = 0;
      }
    } else if (w == "*MESH_FACEMAPVERT"sv) {
      float a = file.NextFloat(), b = file.NextFloat();
      file.NextFloat();
      if (faceMap >= 0 && faceMap < g->vertices && g->texCoords.size() == 2 * size_t(g->vertices)) {
        g->texCoords[2 * size_t(faceMap)] = b;
        g->texCoords[2 * size_t(faceMap) + 1] = a;
      } else {
        qwarn("ASE: too many MESH_FACEMAPVERT entries; current %d, max %d\n", faceMap, g->vertices);
      }
      faceMap++;
    } else if (w == "*MESH_NUMCVERTEX"sv) {
      int n = file.NextCount();
      if (!Repeated("*MESH_NUMCVERTEX", tempColors >= 0)) {
        if (!CountOK("colour vertex", n, file, 8)) return false;
        tempColors = n;
        if (n > 0) {
          tempColor.assign(3 * size_t(n), 0.0f);
          g->colors.assign(3 * size_t(std::max(g->vertices, 0)), 0.0f);
        }
      }
    } else if (w == "*MESH_VERTCOL"sv) {
      int i = file.NextInt();
      float r = file.NextFloat(), gg = file.NextFloat(), b = file.NextFloat();
      if (i >= 0 && i < tempColors) {
        float *t = tempColor.data() + 3 * size_t(i);
        t[0] = r, t[1] = gg, t[2] = b;
      }
    } else if (w == "*MESH_CFACE"sv) {
      int f = file.NextInt();
      int c[3] = {file.NextInt(), file.NextInt(), file.NextInt()};
      if (f >= 0 && f < faces && !g->colors.empty() &&
          g->colors.size() == 3 * size_t(g->vertices)) {
        for (int k = 0; k < 3; k++) {
          if (c[k] < 0 || c[k] >= tempColors) continue;
          float *o = g->colors.data() + 3 * (3 * size_t(f) + k);
          const float *t = tempColor.data() + 3 * size_t(c[k]);
          o[0] = t[0], o[1] = t[1], o[2] = t[2];
        }
      }
    } else if (w == "*MATERIAL_REF"sv) {
      g->materialIndex = file.NextInt();
    } else if (w == "*MESH_MAPPINGCHANNEL"sv || w == "*MESH_ANIMATION"sv) {
      // These blocks can repeat words such as *MESH_TVERT, which would overwrite the data of the
      // main mesh. Depth -1 suits a block whose opening brace is still to come.
      kzmASESkipBlock(file, -1);
    }
    if (!file.Next(w)) return EndOfFile();
  }
  if (clipped > 0)
    qwarn("ASE import; %d faces of '%s' beyond the index limit clipped", clipped, nodeName.c_str());
  // Colours for faces a broken file described before the colour count
  // would have gone nowhere; the arrays hold whole vertices only.
  if (!g->colors.empty() && g->colors.size() != 3 * size_t(g->vertices)) g->colors.clear();
  if (!g->texCoords.empty() && g->texCoords.size() != 2 * size_t(g->vertices)) g->texCoords.clear();
  // Bursts stay inside the index list even for faces given out of order.
  int limit = 3 * int(g->indices.size());
  // Both values count floats: two faces give 6 indices and a limit of 18. A burst with start 9 and
  // count 18 is cut to count 9.
  for (int b = 0; b < g->bursts; b++) {
    g->burstStart[b] = std::min(g->burstStart[b], limit);
    g->burstCount[b] = std::min(g->burstCount[b], limit - g->burstStart[b]);
  }
  // Tiling and offset are worked into the coordinates themselves, with the tiling scaled around
  // 0.5. With ut 2 and uo 0.25, a u of 0.75 becomes 0.25 * 2 + 0.5 - 0.5 = 0.5. Without a material
  // the coordinates stay as read.
  if (DMaterial *m = g->GetMaterial(0)) {
    if (g->texCoords.empty()) {
      qwarn("DGeobImportASE: file %s has no texture coordinates", file.GetFileName());
    } else {
      float uo = m->uv[0], vo = m->uv[1], ut = m->uv[2], vt = m->uv[3];
      for (size_t i = 0; i < g->texCoords.size(); i += 2) {
        float &u = g->texCoords[i], &v = g->texCoords[i + 1];
        u = (u - 0.5f) * ut + 0.5f - ut * uo;
        v = (v - 0.5f) * vt + 0.5f - vt * vo;
      }
    }
  }
  return true;
}

} // namespace

// With depth -1 the words { { } } take depth to 0, 1 and 0, and the last brace returns. That brace
// is consumed, so the caller goes on right after the block. An end of file also ends the skip,
// without a message.
void kzmASESkipBlock(DASEReader &file, int depth) {
  std::string_view w;
  while (file.Next(w)) {
    if (w == "{"sv) {
      depth++;
    } else if (w == "}"sv) {
      if (depth <= 0) return;
      depth--;
    }
  }
}

// Read writes the map without a test for null, so a local vector takes its place when the caller
// wants none.
bool DGeobImportASE(DGeob *object, DASEReader &file, std::vector<int> *vertexMap) {
  std::vector<int> localMap;
  GeobReader r(object, file, vertexMap ? vertexMap : &localMap);
  return r.Read();
}

bool DGeodeImportASE(DGeode *model, std::vector<int> *vertexMap, const char *fileName) {
  qmsg("DGeode:ImportASE(fname=%s)\n", fileName);
  DASEReader file;
  if (!file.Open(fileName)) {
    qwarn("Can't open ASE file '%s'", fileName);
    return false;
  }
  return DGeodeImportASE(model, vertexMap, file);
}

// Results go straight into the model, so a false return leaves the materials and objects read
// until then in place. Only an object block can make it fail; trouble with materials is reported
// and read past.
bool DGeodeImportASE(DGeode *model, std::vector<int> *vertexMap, DASEReader &file) {
  const char *fileName = file.GetFileName();
  std::vector<int> localMap;
  if (!vertexMap) vertexMap = &localMap;
  DMaterial *material = nullptr;
  int subMaterial = -1;
  bool haveCount = false;
  std::string_view w;
  // The three numbers are consumed even when no material is current. c is null just when material
  // is, so the one test guards the writes.
  auto color = [&](float *c) {
    float r = file.NextFloat(), g = file.NextFloat(), b = file.NextFloat();
    if (material) c[0] = r, c[1] = g, c[2] = b, c[3] = 1.0f;
  };
  while (file.Next(w)) {
    if (w == "*GEOMOBJECT"sv) {
      // At the limit reading stops for good, yet the import succeeds with the objects it has.
      if (model->GetGeobCount() >= ASE_MAX_GEOB) {
        qerr("Too many geomobjects in ASE, max=%d", int(ASE_MAX_GEOB));
        break;
      }
      vertexMap->clear();
      auto *g = new DGeob(model);
      model->AddGeob(g);
      qmsg("new Geob @%p\n", static_cast<void *>(g));
      if (!DGeobImportASE(g, file, vertexMap)) return false;
    } else if (w == "*MATERIAL_COUNT"sv) {
      int n = file.NextCount();
      if (haveCount) {
        qwarn("ASE import; repeated *MATERIAL_COUNT in '%s' ignored", fileName);
        continue;
      }
      // A refused count leaves haveCount false, so a later good one is still taken.
      if (n < 0) {
        qwarn("ASE import; material count %d out of range in '%s'", n, fileName);
        continue;
      }
      if (n > ASE_MAX_MATERIAL) {
        qwarn("ASE import; max #materials exceeded (%d, max %d)", n, int(ASE_MAX_MATERIAL));
        n = ASE_MAX_MATERIAL;
      }
      haveCount = true;
      qmsg("%d materials\n", n);
      // The materials are made up front, so a *MATERIAL word only has to select one by number.
      for (int i = 0; i < n; i++) model->AddMaterial(new DMaterial);
    } else if (w == "*MATERIAL"sv) {
      int i = file.NextInt();
      int count = model->GetMaterialCount();
      if (count == 0) {
        qwarn("ASE import; material %d before *MATERIAL_COUNT ignored", i);
        material = nullptr;
        continue;
      }
      // A number out of range goes to the nearest end: with 10 materials, 12 selects number 9, and
      // the words that follow write over what it holds.
      if (i < 0 || i >= count) {
        qwarn("ASE import; material %d out of range (0..%d)", i, count - 1);
        i = i < 0 ? 0 : count - 1;
      }
      material = model->GetMaterial(i);
      subMaterial = -1;
      qmsg("  material %d (@%p)\n", i, static_cast<void *>(material));
    } else if (w == "*NUMSUBMTLS"sv) {
      qwarn("%d submaterials but multi/sub materials are flattened\n", file.NextInt());
    } else if (w == "*SUBMATERIAL"sv) {
      int k = file.NextInt();
      qmsg("    submaterial %d\n", k);
      if (!material) {
        qerr("ASE import: no current material, but SUBMATERIAL seen.");
      } else {
        subMaterial = k;
        // The words in the block of submaterial 0 change the material itself, except for the name:
        // that is taken only while subMaterial is -1, so the parent's name stays.
        if (k < 1) {
          qwarn("ASE multi/sub materials: submaterial #0 read in material itself, not as a "
                "submaterial");
        } else {
          qwarn("ASE multi/sub materials: submaterial #%d skipped", k);
          kzmASESkipBlock(file, 0);
        }
      }
    } else if (w == "*BITMAP"sv) {
      file.Next(w);
      std::string bitmap(w);
      qmsg("Bitmap '%s'\n", bitmap.c_str());
      std::string_view base = FileNamePart(bitmap);
      // The folder is all that precedes the file name, slash included: "cars/a/body.ase" gives
      // "cars/a/". Directories in the bitmap's own path are dropped, and the image is looked for
      // beside the ASE file and then one folder up. If both fail, the bare name goes to
      // LoadTexture.
      std::string folder(fileName, FileNamePart(fileName).data() - fileName);
      std::string name = folder + std::string(base);
      qmsg("  try '%s'\n", name.c_str());
      if (!FileExists(name)) {
        name = folder + "../" + std::string(base);
        qmsg("  try2 '%s'\n", name.c_str());
        if (!FileExists(name)) name.assign(base);
      }
      qmsg("  material image %s (base %s)\n", name.c_str(), bitmap.c_str());
      if (material) material->LoadTexture(name.c_str(), model);
    } else if (w == "*UVW_U_OFFSET"sv || w == "*UVW_V_OFFSET"sv || w == "*UVW_U_TILING"sv ||
               w == "*UVW_V_TILING"sv || w == "*UVW_ANGLE"sv) {
      int slot = w == "*UVW_U_OFFSET"sv   ? 0
                 : w == "*UVW_V_OFFSET"sv ? 1
                 : w == "*UVW_U_TILING"sv ? 2
                 : w == "*UVW_V_TILING"sv ? 3
                                          : 4;
      float f = file.NextFloat();
      if (material) material->uv[slot] = f;
    } else if (w == "*MATERIAL_NAME"sv) {
      file.Next(w);
      if (material && subMaterial == -1) material->SetName(std::string(w).c_str());
    } else if (w == "*MATERIAL_CLASS"sv) {
      file.Next(w);
      if (material) material->className = std::string(w).c_str();
    } else if (w == "*MATERIAL_AMBIENT"sv) {
      color(material ? material->ambient : nullptr);
    } else if (w == "*MATERIAL_DIFFUSE"sv) {
      color(material ? material->diffuse : nullptr);
    } else if (w == "*MATERIAL_SPECULAR"sv) {
      color(material ? material->specular : nullptr);
    } else if (w == "*MATERIAL_SHINE"sv) {
      float s = file.NextFloat();
      // A shine of 0.5 in the file becomes 64.
      if (material) material->shininess = s * 128.0f;
    } else if (w == "*MATERIAL_TRANSPARENCY"sv) {
      float t = file.NextFloat();
      // Has to come after the diffuse colour, which sets alpha to 1. A transparency of 0.25 gives
      // an alpha of 0.75.
      if (material) material->diffuse[3] = 1.0f - t, material->transparency = t;
    }
  }
  return true;
}

// Searches plain lines without a DASEReader and stops at the first hit, so a long file is read
// only up to its first object. A file that can't be opened gives false, the same as one without
// submaterials.
bool kzmASEHasSubMaterials(const char *fileName) {
  QFile f(fileName, QFile::READ);
  if (!f.IsOpen()) return false;
  char line[4096];
  while (!f.IsEOF()) {
    if (f.ReadLine(line, sizeof(line)) <= 0 && f.IsEOF()) break;
    if (strstr(line, "*GEOMOBJECT")) return false;
    if (strstr(line, "*SUBMATERIAL")) return true;
  }
  return false;
}
