/*
 * Declares High, which sums the results of Mid and Low.
 */
#pragma once
int High();
