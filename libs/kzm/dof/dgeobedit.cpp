// Geometric edits of a geometry object (each tells ArraysChanged), and dumps.
#include "kzm/dof/dgeobdata.h"

#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qsleep.h"

#include <cmath>
#include <cstdio>

// Changes the positions only. The stored box, radius and centre stay as Finish last set them,
// while GetBoundingBox measures the new positions. The warning needs all three factors to be 0; a
// single 0 flattens the mesh along that axis.
void DGeobData::ScaleVertices(float x, float y, float z) {
  if (x == 0 && y == 0 && z == 0)
    qwarn("DGeob:ScaleVertices() scaling by 0; model will be invisible");
  // The test adds 2 to k because size() - 2 would wrap round on an empty array.
  for (size_t k = 0; k + 2 < positions.size(); k += 3) {
    positions[k] *= x;
    positions[k + 1] *= y;
    positions[k + 2] *= z;
  }
  ArraysChanged();
}

void DGeobData::Translate(float x, float y, float z) {
  for (size_t k = 0; k + 2 < positions.size(); k += 3) {
    positions[k] += x;
    positions[k + 1] += y;
    positions[k + 2] += z;
  }
  ArraysChanged();
}

namespace {
// Rotates coordinate pair (a, b) of every position: a' = a cos + b sin,
// b' = b cos - a sin.
void rotatePairs(DFloatArray &p, int a, int b, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  for (size_t k = 0; k + 2 < p.size(); k += 3) {
    // Both old values are saved first because the second assignment still needs u. A quarter turn
    // takes the pair (1, 0) to (0, -1) and (0, 1) to (1, 0).
    float u = p[k + size_t(a)], v = p[k + size_t(b)];
    p[k + size_t(a)] = u * c + v * s;
    p[k + size_t(b)] = v * c - u * s;
  }
}
} // namespace

void DGeobData::RotateY(float angle) {
  rotatePairs(positions, 0, 2, angle);
  ArraysChanged();
}

void DGeobData::Rotate(float ax, float ay, float az) {
  // About X in the same sense as about Y (z towards y, as x towards z there).
  rotatePairs(positions, 2, 1, ax);
  // Each turn works on the result of the one before, so the order matters. With ax and ay a
  // quarter turn each, (0, 0, 1) goes to (0, -1, 0) and stays there; with Y first it would end at
  // (1, 0, 0).
  rotatePairs(positions, 0, 2, ay);
  rotatePairs(positions, 0, 1, az);
  ArraysChanged();
}

void DGeobData::RotateNormals(const DMatrix3 &m) {
  for (size_t k = 0; k + 2 < normals.size(); k += 3) {
    // The old normal is kept aside because the loop overwrites it component by component. The
    // result is not brought back to unit length, so a matrix that scales also changes the length.
    float x = normals[k], y = normals[k + 1], z = normals[k + 2];
    for (int r = 0; r < 3; r++)
      normals[k + size_t(r)] = m.m[3 * r] * x + m.m[3 * r + 1] * y + m.m[3 * r + 2] * z;
  }
  ArraysChanged();
}

void DGeobData::DumpVertices(const char *label, int maximum) const {
  qmsg("DGeob %d vertices (from geode %s) [%s]", vertices, ownerName(), label ? label : "");
  for (int i = 0; i < vertices && i < maximum; i++)
    qmsg("V%d: %.3f %.3f %.3f", i, double(positions[size_t(3 * i)]),
         double(positions[size_t(3 * i + 1)]), double(positions[size_t(3 * i + 2)]));
}

bool DGeobData::DumpText(const char *fileName) const {
  QFile f(fileName, QFile::WRITE);
  if (!f.IsOpen()) {
    qwarn("DGeob:DumpText(); can't write '%s'", fileName);
    return false;
  }
  char line[128];
  // Writes what line holds at that moment, so each snprintf needs its put before the next one.
  // Text beyond 127 characters is cut.
  auto put = [&f, &line]() {
    f.WriteString(line);
    f.WriteString("\n");
  };
  // The model name may be longer than a line buffer.
  f.WriteText(qstring("DGeob (from geode ") + ownerName() + ")\n");
  snprintf(line, sizeof line, "%d vertices", vertices);
  put();
  for (int i = 0; i < vertices && size_t(3 * i + 2) < positions.size(); i++) {
    snprintf(line, sizeof line, "V%d: %.3f %.3f %.3f", i, double(positions[size_t(3 * i)]),
             double(positions[size_t(3 * i + 1)]), double(positions[size_t(3 * i + 2)]));
    put();
  }
  snprintf(line, sizeof line, "%d indices", GetIndexCount());
  put();
  for (size_t i = 0; i < indices.size(); i++) {
    snprintf(line, sizeof line, "I%d: %d", int(i), int(indices[i]));
    put();
  }
  return true;
}

void DGeobData::dgDbg(const char *label) const {
  qmsg("dgDbg(%s); vertex=%p", label ? label : "", static_cast<const void *>(positions.data()));
  // A mesh with 1200 indices or fewer logs only the heading line.
  for (int i = 1200; i <= 1208 && i < GetIndexCount(); i++) {
    int v = indices[size_t(i)];
    if (v >= vertices) continue;
    qmsg("vertex[%d]=%f %f %f", v, double(positions[size_t(3 * v)]),
         double(positions[size_t(3 * v + 1)]), double(positions[size_t(3 * v + 2)]));
    QSleep(1);
  }
}
