/*
 * Holds one curve and moves it between memory, its tree file and a plain text export. Open and
 * Save go through QInfo and clear the modified flag on success; Normalize and ScaleOffset change
 * the points and set it, while Export leaves it alone.
 */
#include "curvedocument.h"

#include "platform/wx/wxbox.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

CurveDocument::CurveDocument() : curve_(std::make_unique<QCurve>()) { qmsg("CMoltixDoc ctor\n"); }

CurveDocument::~CurveDocument() = default;

bool CurveDocument::Open(const char *path) {
  QInfo info(path, 0);
  if (!info.FileExists() || !info.IsTree(TREE)) return false;
  // Loaded into a new curve first, so a failed load leaves the current one and its flag untouched.
  auto loaded = std::make_unique<QCurve>();
  if (!loaded->Load(&info, TREE)) return false;
  curve_ = std::move(loaded);
  modified_ = 0;
  return true;
}

bool CurveDocument::Save(const char *path) {
  // The file must exist before QInfo is used on it. The block closes the new file before that.
  if (!QFileExists(path)) {
    QFile create(path, QFile::WRITE);
    if (!create.IsOpen()) return false;
  }
  QInfo info(path, 0);
  if (!info.FileExists() || !curve_->Save(&info, TREE)) return false;
  modified_ = 0;
  return true;
}

bool CurveDocument::Export() {
  QCreateDirs("t");
  QFile f(EXPORT_FILE, QFile::WRITE);
  if (!f.IsOpen()) {
    WxBox("Error", "Can't open export file.");
    return false;
  }
  char buf[128];
  for (int i = 0; i < curve_->GetCount(); i++) {
    const QCurvePoint *p = curve_->GetPoint(i);
    snprintf(buf, sizeof(buf), "%f %f\r\n", p->x, p->y);
    f.WriteString(buf);
  }
  return true;
}

bool CurveDocument::Normalize() {
  if (!curve_->NormalizeY()) {
    WxBox("Error", "Can't normalize curve (all points have an equal value?)");
    return false;
  }
  // Reached only after success, so a refused curve keeps its limits and flag.
  curve_->ymin = 0;
  curve_->ymax = 1;
  modified_ = 1;
  return true;
}

void CurveDocument::ScaleOffset(float sx, float sy, float ox, float oy) {
  // Scaled first, so the offset itself isn't scaled.
  curve_->Scale(sx, sy);
  curve_->Offset(ox, oy);
  modified_ = 1;
}
