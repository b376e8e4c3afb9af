/*
 * Steps modal loops while input can still arrive, and reads the preset answer.
 */
#include "vendax/app/qmodalloop.h"

#include "platform/window/psystem.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qevent.h"

bool QModalLoopStep() {
  if (!app) return false;
  if (PIsHeadless() && !QEventPending()) return false;
  app->Step();
  return true;
}

bool QModalLoopPresetIsOK() {
  // The setter returns the previous answer, so reading it means setting one and putting the old
  // one back.
  int answer = PMessageBoxSetHeadlessAnswer(PMB_IDOK);
  PMessageBoxSetHeadlessAnswer(answer);
  return answer == PMB_IDOK || answer == PMB_IDYES;
}
