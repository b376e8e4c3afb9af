// Imports that replace a curve's points from another file's values. A reader
// that fails shows its box and leaves the curve as it was.
#pragma once

class QCurve;

enum CurveImportKind {
  IMPORT_NONE,     // the path names no known kind: ignored
  IMPORT_DYNO2000, // ".dyn": a dyno's torque run
  IMPORT_TEXT,     // ".txt": lines of "x y"
  IMPORT_CSV,      // ".csv": x and y in the first two fields
};

// The first of ".dyn", ".txt", ".csv" (in this order) that the path contains.
CurveImportKind CurveImportKindOf(const char *path);

// Text and CSV set the axes to the points' bounds, named "X values" and
// "Y values", with 20 steps each.
bool ImportText(QCurve *curve, const char *path);
bool ImportCSV(QCurve *curve, const char *path);
// 18 rows of rpm, an ignored word and the torque in lb-ft after 110 lines,
// stored as torque in N m over its largest value, with a closing point at 0
// when the last torque isn't 0.
bool ImportDyno2000(QCurve *curve, const char *path);

// Chooses the reader by the path; false for an ignored path.
bool ImportCurve(QCurve *curve, const char *path);
