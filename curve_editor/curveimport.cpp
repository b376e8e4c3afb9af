/*
 * Reads points from text, CSV and Dyno2000 files into a curve. Each reader first collects its
 * values in a local list and touches the curve only when the whole file has passed its checks,
 * which is what keeps the old curve intact on failure. Text and CSV share ReplaceWithBounds for
 * the axes, while the Dyno2000 reader scales its torque and sets fixed axes. ImportCurve is the
 * entry that picks a reader from the path.
 */
#include "curveimport.h"

#include "qcsv.h"

#include "platform/wx/wxbox.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qsplit.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// MFC's message box of the application carried its title.
const char *const CAPTION = "moltix";

struct Pt {
  float x, y;
};

// Clears the old points for good, so call it after the last check that can fail.
void Replace(QCurve *curve, const std::vector<Pt> &pts) {
  curve->Clear();
  for (const Pt &p : pts) curve->AddPoint(p.x, p.y, 1);
}

// The axes of text and CSV imports: the points' bounds, from the first point.
bool ReplaceWithBounds(QCurve *curve, const std::vector<Pt> &pts) {
  if (pts.empty()) {
    WxBox(CAPTION, "Import file contains no points");
    return false;
  }
  // Starting from the first point rather than 0 keeps 0 out of the axes: x values 1000..6000 give
  // exactly that range.
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Pt &p : pts) {
    if (p.x < x0) x0 = p.x;
    if (p.x > x1) x1 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.y > y1) y1 = p.y;
  }
  Replace(curve, pts);
  curve->xname = "X values";
  curve->yname = "Y values";
  curve->xmin = x0;
  curve->xmax = x1;
  curve->ymin = y0;
  curve->ymax = y1;
  curve->xsteps = curve->ysteps = 20;
  return true;
}

// Past the next line end; false when the file ended first.
bool SkipLine(QFile &f) {
  for (;;) {
    int c = f.GetChar();
    if (f.IsEOF()) return false;
    if (c == '\n') return true;
  }
}

} // namespace

// The match is case-sensitive and may lie anywhere in the path: "run.txt.csv" counts as text,
// "RUN.CSV" as no known kind.
CurveImportKind CurveImportKindOf(const char *path) {
  if (!path) return IMPORT_NONE;
  if (strstr(path, ".dyn")) return IMPORT_DYNO2000;
  if (strstr(path, ".txt")) return IMPORT_TEXT;
  if (strstr(path, ".csv")) return IMPORT_CSV;
  return IMPORT_NONE;
}

bool ImportText(QCurve *curve, const char *path) {
  QFile f(path, QFile::READ);
  if (!f.IsOpen()) {
    WxBox(CAPTION, "Can't open ASCII file");
    return false;
  }
  std::vector<Pt> pts;
  char line[1024];
  while (!f.IsEOF()) {
    f.ReadLine(line, sizeof(line));
    QSplit words(line, QSplit::WORDS);
    // The line end of the last line leaves nothing behind it.
    if (words.GetCount() == 0 && f.IsEOF()) break;
    // A blank line between data lines fails here too; words after the second are ignored.
    if (words.GetCount() < 2) {
      WxBox(CAPTION, "Import file contains lines with less than 2 numbers");
      return false;
    }
    pts.push_back(
        {float(atof(words.GetArg(0).GetCString())), float(atof(words.GetArg(1).GetCString()))});
  }
  return ReplaceWithBounds(curve, pts);
}

bool ImportCSV(QCurve *curve, const char *path) {
  QCSVFile csv(path);
  if (!csv.IsOpen()) {
    WxBox(CAPTION, "Can't open CSV file for import");
    return false;
  }
  std::vector<Pt> pts;
  char field[1024];
  while (csv.NextRecord()) {
    Pt p;
    csv.GetField(0, field, sizeof(field));
    p.x = float(atof(field));
    csv.GetField(1, field, sizeof(field));
    p.y = float(atof(field));
    pts.push_back(p);
  }
  return ReplaceWithBounds(curve, pts);
}

bool ImportDyno2000(QCurve *curve, const char *path) {
  QFile f(path, QFile::READ);
  if (!f.IsOpen()) {
    WxBox(CAPTION, "Can't open Dyno2000 file");
    return false;
  }
  enum { HEADER_LINES = 110, ROWS = 18 };
  const float LB_FT_TO_NM = 1.35582f;
  bool complete = true;
  for (int i = 0; i < HEADER_LINES && complete; i++) complete = SkipLine(f);
  int rpm[ROWS];
  float torque[ROWS];
  char word[256];
  for (int i = 0; i < ROWS && complete; i++) {
    f.ReadWord(word, sizeof(word));
    rpm[i] = atoi(word);
    // This word is read just to step over it; the next read overwrites it with the torque.
    f.ReadWord(word, sizeof(word));
    f.ReadWord(word, sizeof(word));
    torque[i] = float(atof(word)) * LB_FT_TO_NM;
    // An empty third word marks a row cut short. The loop then stops, and the return below keeps
    // the unfilled array entries from being used.
    complete = word[0] != 0;
  }
  if (!complete) {
    WxBox(CAPTION, "Dyno2000 file is too short");
    return false;
  }
  float tmax = 0;
  for (float t : torque)
    if (t > tmax) tmax = t;
  // The largest torque is the divisor below, so it must be above 0.
  if (tmax <= 0) {
    WxBox(CAPTION, "Dyno2000 file holds no torque above 0");
    return false;
  }
  std::vector<Pt> pts;
  // With a peak of 250, a torque of 200 is stored as 0.8. The unit factor cancels out in this
  // ratio.
  for (int i = 0; i < ROWS; i++) pts.push_back({float(rpm[i]), torque[i] / tmax});
  // A last row at 7000 rpm with torque left gets a closing point at 8000 rpm.
  if (pts.back().y != 0) pts.push_back({float(rpm[ROWS - 1]) + 1000, 0});
  Replace(curve, pts);
  curve->xname = "Engine RPM";
  curve->yname = "Normalized torque (Nm)";
  curve->xmin = 0;
  curve->xmax = 12000;
  curve->xsteps = 12;
  curve->ymin = 0;
  curve->ymax = 1;
  curve->ysteps = 10;
  return true;
}

bool ImportCurve(QCurve *curve, const char *path) {
  switch (CurveImportKindOf(path)) {
    case IMPORT_DYNO2000:
      return ImportDyno2000(curve, path);
    case IMPORT_TEXT:
      return ImportText(curve, path);
    case IMPORT_CSV:
      return ImportCSV(curve, path);
    default:
      // An ignored path fails without a box, unlike a reader's failure.
      return false;
  }
}
