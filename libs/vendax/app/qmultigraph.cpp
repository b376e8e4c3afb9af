/*
 * Records named numbers during a run and draws them in a later one. Print only writes to the
 * output file and keeps nothing in memory; Load reads the pairs back and sorts them into the
 * arrays through FindOrAddSeries, and Paint draws from those arrays. An object must therefore call
 * Load before Paint has values to draw.
 */
#include "vendax/app/qmultigraph.h"

#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/stream.h"

#include <cstdlib>
#include <cstring>

QMultiGraph::QMultiGraph(const char *fileName, int flags) : fileName_(fileName) {
  // Mode "wb" empties an existing file, so an object meant for Load needs NO_OUTPUT. The name's
  // pointer is kept as it is, so the string must stay valid until Load.
  if (!(flags & NO_OUTPUT) && fileName) output_ = qfopen(fileName, "wb");
}

QMultiGraph::~QMultiGraph() {
  if (output_) qfclose(output_);
}

void QMultiGraph::Print(const char *name, float value) {
  if (output_) fprintf(output_, "%s %f\n", name, value);
}

int QMultiGraph::FindOrAddSeries(const char *name) {
  for (int i = 0; i < series_; i++)
    if (strcmp(names_[i].GetCString(), name) == 0) return i;
  if (series_ >= MAX_SERIES) return -1;
  names_[series_] = name;
  count_[series_] = 0;
  return series_++;
}

float QMultiGraph::GetMin(int series) const {
  float m = 99999;
  for (int i = 0; i < count_[series]; i++)
    if (values_[series][i] < m) m = values_[series][i];
  return m;
}

float QMultiGraph::GetMax(int series) const {
  float m = -99999;
  for (int i = 0; i < count_[series]; i++)
    if (values_[series][i] > m) m = values_[series][i];
  return m;
}

bool QMultiGraph::Load(const char *nameForMessages) {
  QFile f(fileName_);
  if (!f.IsOpen()) {
    qwarn("QMultiGraph:Load(%s); file not found", nameForMessages);
    return false;
  }
  char name[256], value[256];
  while (!f.IsEOF()) {
    f.ReadWord(name, sizeof(name));
    f.ReadWord(value, sizeof(value));
    // A value that ran into the end of the file may be cut short: files
    // written by Print end every pair with a line end.
    if (f.IsEOF()) break;
    int s = FindOrAddSeries(name);
    if (s < 0) {
      qwarn("Variable count overflow for '%s'", name);
    } else if (count_[s] >= MAX_VALUES) {
      // The extra value is dropped and loading goes on with the next pair.
      qwarn("Value overflow for '%s'", name);
    } else {
      values_[s][count_[s]++] = float(atof(value));
      qmsg("value %s %f\n", name, atof(value));
    }
  }
  return true;
}

void QMultiGraph::Paint(const QRect &area) const {
  float minimum[MAX_SERIES], range[MAX_SERIES];
  for (int i = 0; i < MAX_SERIES; i++) {
    minimum[i] = GetMin(i);
    range[i] = GetMax(i) - minimum[i];
    // Keeps the division in Paint valid for a flat series, and for an empty one, where the range
    // is -99999 - 99999.
    if (range[i] < 0.0001f) range[i] = 1;
  }
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(1.5f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  float h = float(area.height);
  for (int i = 0; i < series_; i++) {
    glColor3f(i & 1 ? 0.5f : 1.0f, 0.5f, 0.5f);
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j < count_[i]; j++) {
      // Each series fills the height by itself: in a series from 10 to 20 with height 200, the
      // value 15 gives y = 100.
      float y = (values_[i][j] - minimum[i]) * h / range[i];
      qmsg("j=%d, v=%f, y=%f, range=%f\n", j, values_[i][j], y, range[i]);
      glVertex2f(30.0f * j, y);
    }
    glEnd();
  }
}
