// Keys shared by the curve and the grid: paths under a curve's prefix, and
// removal of the keys an older curve under the same prefix left behind.
#pragma once

#include <string>

class QInfo;

std::string CurveKey(const char *name, const char *suffix);            // "<name><suffix>"
std::string CurvePointKey(const char *name, int n, const char *field); // "<name>.point<n>.<field>"

// Whether the text of the info (and its fallbacks) could describe count
// points: a count that a few bytes claim is refused before anything is
// allocated for it.
bool CurveCountHeld(const QInfo *info, long long count);

// Hides "<name>.point<n>.type" when the tree holds it.
void CurveDropTypeKey(QInfo *info, const char *name, int n);
// Hides every point tree "<name>.point<n>" with n >= count.
void CurveDropPointsFrom(QInfo *info, const char *name, int count);
