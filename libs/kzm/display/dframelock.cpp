/*
 * Passes the swap interval to the platform layer and keeps the frame lock state in two flag bits.
 * The lock bit counts only together with FORCE: without it IsFrameLockEnabled answers false
 * whatever the bit says.
 */
#include "kzm/display/dframelock.h"

#include "platform/window/pswapcontrol.h"
#include "vendax/core/log.h"

DFrameLock::DFrameLock() {
  if (IsFrameLockEnabled()) flags_ |= FRAME_LOCK;
}

void DFrameLock::SetSwapInterval(int n) {
  if (!PGLSetSwapInterval(n)) qmsg("DFrameLock:SetSwapInterval(%d); refused by the driver\n", n);
}

int DFrameLock::GetSwapInterval() { return PGLGetSwapInterval(); }

bool DFrameLock::EnableFrameLock() {
  // Forced mode asks no driver; it sets the bit, which IsFrameLockEnabled then reports until
  // DisableFrameLock clears it.
  if (flags_ & FORCE) {
    flags_ |= FRAME_LOCK;
    return true;
  }
  if (!PGLHasFrameLock()) {
    qwarn("DFrameLock:EnableFrameLock(); no framelock API present - need Quadro for example");
    return false;
  }
  return true;
}

bool DFrameLock::DisableFrameLock() {
  flags_ &= ~FRAME_LOCK;
  return true;
}

bool DFrameLock::IsFrameLockEnabled() {
  if (flags_ & FORCE) return flags_ & FRAME_LOCK;
  return false; // no frame lock call on this platform
}

bool DFrameLock::IsFrameLockMaster() { return false; }

bool DFrameLock::JoinSwapGroup(int group, int barrier) {
  if (!PGLHasSwapGroups()) {
    qwarn("DFrameLock:JoinSwapGroup(%d,%d): no WGL extension to support this", group, barrier);
    return false;
  }
  return false;
}
