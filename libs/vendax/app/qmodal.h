// Modal toolkit dialogs run nested application steps until they have a
// result. Nobody is waited for when nobody may be asked (VELKOR_HEADLESS=1 or
// no display): input already queued is still handled, and once none is
// pending the dialog takes the preset answer of the desktop's message boxes
// (PMessageBoxSetHeadlessAnswer: OK unless a test presets another).
#pragma once

// One step of a modal loop; false when the loop must stop waiting and take
// the preset answer.
bool QModalStep();
// True for a preset answer of OK (or Yes).
bool QModalPresetIsOK();
// A button caption from the application's language table, def without one.
const char *QModalText(const char *key, const char *def);
