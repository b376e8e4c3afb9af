/*
 * Adds the results of Mid and Low: 1 + 1 = 2.
 */
#include "high.h"
#include "low/low.h"
#include "mid/mid.h"
int High() { return Mid() + Low(); }
