// The console's heave test: the E2M platform up and down on a sine, every
// other degree of freedom held at 0, until a call with frequency 0.
#pragma once

class RControllerEngine;

// Starts the test (empty seat, engage, "show motion"), adjusts a running
// one, or with frequency 0 stops it (zero cues, stop, disengage).
void RDebugMotionHeaveTest(RControllerEngine *engine, float amplitude, float frequency);
