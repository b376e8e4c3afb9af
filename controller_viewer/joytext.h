// Texts the viewer shows for a controller state, and the reading of the
// controller index typed by the user.
#pragma once

#include "joydevice.h"

#include <string>

// A value as the dialog shows it ("%ld" of a 32-bit value).
std::string JoyValueText(int32_t value);
// The first hat as a signed number: centred is -1.
std::string JoyPovText(uint32_t pov);
// "%d " for each pressed button in order, or "none pressed".
std::string JoyButtonsText(const JoyState &state);
// The leading integer of text like atoi (0 when there is none), clamped to
// the range of int instead of overflowing.
int JoyParseIndex(const char *text);
