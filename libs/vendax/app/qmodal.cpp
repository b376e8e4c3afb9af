#include "vendax/app/qmodal.h"

#include "platform/window/psystem.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qevent.h"

bool QModalStep() {
  if (!app) return false;
  if (PIsHeadless() && !QEventPending()) return false;
  app->Step();
  return true;
}

bool QModalPresetIsOK() {
  int a = PMessageBoxGetHeadlessAnswer();
  return a == PMB_IDOK || a == PMB_IDYES;
}
