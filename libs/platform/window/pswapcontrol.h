// Buffer-swap control of the current GL context. The swap interval goes
// through SDL; frame lock and swap groups have no SDL calls, so they are
// reported absent here.
#pragma once

// False when the driver refuses the interval.
bool PGLSetSwapInterval(int interval);
// The interval in force (0 without a current context).
int PGLGetSwapInterval();
bool PGLHasFrameLock();  // hardware frame lock across displays
bool PGLHasSwapGroups(); // swap groups and barriers
