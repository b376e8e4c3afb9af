/*
 * Low returns the constant 1 that Mid and High build on.
 */
#include "low/low.h"
#include "high/high.h"
#include <vector>
int Low() { return 1; }
