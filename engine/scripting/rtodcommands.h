// The console's command for the time-of-day curves: "edit tod" opens the
// in-game curve editor on them, once.
#pragma once

bool CmdEditTOD(const char *line); // "edit tod"
