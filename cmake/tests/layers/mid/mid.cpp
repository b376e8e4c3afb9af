/*
 * Mid hands on Low's result unchanged, so it returns 1.
 */
#include "mid/mid.h"
#include "low/low.h"
int Mid() { return Low(); }
