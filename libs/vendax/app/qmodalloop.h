// Nested loops of the toolkit's modal pop-ups and browsers. Nobody is waited
// for when nobody may be asked (VELKOR_HEADLESS=1 or no display): input
// already queued is still handled, then the loop takes the preset answer of
// the desktop's message boxes (PMessageBoxSetHeadlessAnswer).
#pragma once

// One step of a modal loop; false when it must stop waiting and take the
// preset answer.
bool QModalLoopStep();
// True when the preset answer is OK (or Yes).
bool QModalLoopPresetIsOK();
