// A recorded lap of a run written as a ghost file (RGhost, engine/track):
// one key every key interval from time from while before time to, read from
// the run's position, orientation, brake, lateral, speed and lap distance
// signals. The run's four "suspLength" signals must be there but are not
// read.
#pragma once

#include "vendax/core/qstring.h"

class PSignals;

// error is emptied first and says why on failure.
bool PExportGhost(const PSignals &run, const char *path, float timeFrom, float timeTo,
                  qstring &error);
