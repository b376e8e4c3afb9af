/*
 * Prints a model as plain text from the top down: totals and bounding box, then the geobs, then
 * the materials with one level of submaterials beneath them. WriteModelReport owns the file from
 * open to close, and the helpers append to it in call order and keep no state between calls.
 */
#include "modelreport.h"

#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"

#include <cstdio>

namespace {

constexpr int TEXCOORDS_SHOWN = 9;

void Colour(FILE *f, int indent, const char *name, const float *c) {
  // With an empty string, %*s prints indent spaces, so 3 shifts a submaterial three columns right
  // of its material. c must hold four floats.
  fprintf(f, "%*s  %-13s %.2f,%.2f,%.2f , %.2f\n", indent, "", name, c[0], c[1], c[2], c[3]);
}

void Material(FILE *f, int indent, const char *kind, int index, const DMaterial *m) {
  fprintf(f, "%*s%s %d ('%s')\n", indent, "", kind, index, m->GetName());
  // The count is checked before name 0 is fetched; further textures aren't listed.
  fprintf(f, "%*s  texture       %s\n", indent, "",
          m->GetTextureCount() > 0 ? m->GetTextureName(0) : "<none>");
  Colour(f, indent, "ambient", m->ambient);
  Colour(f, indent, "diffuse", m->diffuse);
  Colour(f, indent, "specular", m->specular);
  Colour(f, indent, "emission", m->emission);
  fprintf(f, "%*s  shininess     %.2f\n", indent, "", m->shininess);
  fprintf(f, "%*s  transparency  %.2f\n", indent, "", m->transparency);
  fprintf(f, "%*s  uvw U offset  %.2f\n", indent, "", m->uv[0]);
  fprintf(f, "%*s  uvw V offset  %.2f\n", indent, "", m->uv[1]);
  fprintf(f, "%*s  uvw U tiling  %.2f\n", indent, "", m->uv[2]);
  fprintf(f, "%*s  uvw V tiling  %.2f\n", indent, "", m->uv[3]);
  fprintf(f, "%*s  submaterials: %d, layers %d\n", indent, "", m->GetSubMaterialCount(),
          m->GetLayerCount());
  fprintf(f, "\n");
}

void Geob(FILE *f, int i, const DGeob *g, bool texCoords) {
  int triangles = 0;
  // Nine count units make one triangle, so a burst count of 36 gives 4; a remainder is dropped.
  for (int b = 0; b < g->bursts; b++) triangles += g->burstCount[b] / 9;
  fprintf(f, "\nGeob %d (%d triangles):\n\n", i, triangles);
  fprintf(f, "  Vertices             : %4d, indices: %d\n", g->GetVertexCount(),
          g->GetIndexCount());
  fprintf(f, "  Normals present      : %s\n", g->HasNormals() ? "YES" : "NO");
  fprintf(f, "  Vertex colors present: %s\n", g->HasColors() ? "YES" : "NO");
  fprintf(f, "  Bursts: %d, materialref %d\n", g->bursts, g->materialIndex);
  for (int b = 0; b < g->bursts; b++)
    fprintf(f, "    burst %d: count %d, mtlid %d (%d triangles)\n", b, g->burstCount[b],
            g->burstMtlID[b], g->burstCount[b] / 9);
  if (!texCoords || !g->HasTexCoords()) return;
  // Texture coordinates lie in pairs, so vertex 4 reads entries 8 and 9. Twenty vertices give nine
  // lines and the closing note; exactly nine give no note.
  const int shown = g->GetVertexCount() < TEXCOORDS_SHOWN ? g->GetVertexCount() : TEXCOORDS_SHOWN;
  for (int v = 0; v < shown; v++)
    fprintf(f, "  - Texcoord %d: %.2f %.2f\n", v, g->texCoords[v * 2], g->texCoords[v * 2 + 1]);
  if (g->GetVertexCount() > TEXCOORDS_SHOWN) fprintf(f, "... <not all texcoords printed>\n");
}

void Report(FILE *f, DGeode *model, bool texCoords) {
  int triangles = 0;
  // This total comes from index counts, three to a triangle, while Geob counts from the bursts, so
  // the two figures are worked out independently.
  for (int i = 0; i < model->GetGeobCount(); i++)
    triangles += model->GetGeob(i)->GetIndexCount() / 3;
  fprintf(f, "Number of triangles/polygons: %d\n", triangles);
  DBox box;
  model->GetBoundingBox(box);
  fprintf(f, "Size              : X %9.3f, Y %9.3f, Z %9.3f\n", box.SizeX(), box.SizeY(),
          box.SizeZ());
  fprintf(f, "Minimum           : X %9.3f, Y %9.3f, Z %9.3f\n", box.min.x, box.min.y, box.min.z);
  fprintf(f, "Maximum           : X %9.3f, Y %9.3f, Z %9.3f\n", box.max.x, box.max.y, box.max.z);
  fprintf(f, "\n");
  fprintf(f, "========== %d geobs =============\n", model->GetGeobCount());
  for (int i = 0; i < model->GetGeobCount(); i++) Geob(f, i, model->GetGeob(i), texCoords);
  fprintf(f, "\n========== %d materials =============\n\n", model->GetMaterialCount());
  for (int i = 0; i < model->GetMaterialCount(); i++) {
    const DMaterial *m = model->GetMaterial(i);
    Material(f, 0, "Material", i, m);
    // An empty slot is skipped but keeps its number, so the listed numbers can have gaps and be
    // fewer than the count printed above.
    for (int s = 0; s < m->GetSubMaterialCount(); s++)
      if (const DMaterial *sub = m->GetSubMaterial(s)) Material(f, 3, "Submaterial", s, sub);
  }
  fprintf(f, "\n");
}

} // namespace

bool WriteModelReport(const char *path, DGeode *model, bool texCoords) {
  // Binary mode keeps line ends as a single line feed on Windows as well.
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  if (model)
    Report(f, model, texCoords);
  else
    fprintf(f, "No model loaded.\n");
  fclose(f);
  return true;
}
