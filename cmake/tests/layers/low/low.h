/*
 * Declares Low, the function that Mid and High both call.
 */
#pragma once
int Low();
