/*
 * Declares Mid and brings Low's declaration along for its includers.
 */
#pragma once
#include <low/low.h>
int Mid();
