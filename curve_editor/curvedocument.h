// The curve editor's document without the toolkit: one curve, stored in a
// .crv file (a settings file whose tree "curve" holds it), and the commands
// that change the whole curve.
#pragma once

#include "vendax/core/qcurve.h"

#include <memory>

class CurveDocument {
public:
  static constexpr const char *TREE = "curve";
  static constexpr const char *EXPORT_FILE = "t/test.txt"; // under the working folder

  CurveDocument();
  ~CurveDocument();

  QCurve *GetCurve() const { return curve_.get(); }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool on) { modified_ = on; }

  // False, with the document unchanged, when the file can't be read or holds
  // no curve tree.
  bool Open(const char *path);
  // Keeps the other trees of an existing file; creates a missing one. Clears
  // the modified flag on success.
  bool Save(const char *path);
  // Every point as "%f %f\r\n"; the folder is made when missing. A failure
  // shows its box and gives false.
  bool Export();

  // y onto 0..1 with the y range 0..1; a box and false when the y values
  // spread less than 0.1.
  bool Normalize();
  // Scales first, then offsets; the axis ranges stay.
  void ScaleOffset(float sx, float sy, float ox, float oy);

private:
  std::unique_ptr<QCurve> curve_;
  int modified_ = 0;
};
