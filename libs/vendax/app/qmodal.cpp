/*
 * Runs one application step for a modal loop, refusing when headless with nothing queued so that
 * the loop can't wait forever, and supplies preset answers and captions.
 */
#include "vendax/app/qmodal.h"

#include "platform/window/psystem.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qevent.h"
#include "vendax/core/language.h"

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

const char *QModalText(const char *key, const char *def) {
  QLanguage *l = app ? app->GetLanguage() : nullptr;
  return l ? l->GetString(key, def) : def;
}
