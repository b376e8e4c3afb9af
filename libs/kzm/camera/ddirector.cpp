#include "kzm/camera/ddirector.h"

#include "kzm/camera/dcamera.h"
#include "kzm/camera/drail.h"
#include "vendax/core/log.h"
#include "vendax/core/qrandom.h"

void DDirector::AddRail(DRail *rail) { rails.push_back(rail); }

void DDirector::SelectCamera(DRail *rail, int index) {
  curRail = rail;
  curIndex = index;
  curCamera = rail ? rail->GetCamera(index) : nullptr;
  if (!rail) qerr("DRail:GetCamera(%d) out of range (0..%d)", index, -1);
  if (curCamera) curCamera->Activate();
}

int DDirector::DrawIndex(const DRail *rail) const {
  int count = rail->GetCount();
  int i = QRandom() % count;
  if (count >= 2 && rail == curRail)
    while (rail->GetCamera(i) == curCamera) i = QRandom() % count;
  return i;
}

void DDirectorSimple::Step(float dt) {
  timeLeft -= dt;
  if (timeLeft >= 0) return;
  timeLeft = interval;
  if (rails.empty()) {
    qwarn("DDirectorSimple:Step(); no rails defined");
    return;
  }
  DRail *rail = rails[size_t(QRandom()) % rails.size()];
  if (rail->GetCount() == 0) {
    qwarn("DDirectorSimple:Step(); no cameras in rail");
    return;
  }
  SelectCamera(rail, DrawIndex(rail));
}

void DDirectorGoodShot::Step(float) {
  if (curCamera && curCamera->HasGoodShot()) return;
  if (rails.empty()) {
    qwarn("DDirectorGoodShot:Step(); no rails defined");
    return;
  }
  DRail *rail = rails[size_t(QRandom()) % rails.size()];
  int count = rail->GetCount();
  if (count == 0) {
    qwarn("DDirectorGoodShot:Step(); no cameras in rail");
    return;
  }
  // The first camera is drawn at random; the rest of the rail follows in
  // order from there, so a rail without a good shot ends the step instead of
  // drawing for ever. The last one tried stays selected.
  DCamera *lost = rail == curRail ? curCamera : nullptr;
  int first = DrawIndex(rail);
  for (int n = 0; n < count; n++) {
    int i = (first + n) % count;
    if (count >= 2 && n > 0 && rail->GetCamera(i) == lost) continue;
    SelectCamera(rail, i);
    if (curCamera && curCamera->HasGoodShot()) return;
  }
}
