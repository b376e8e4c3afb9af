// Two of the console's debugging commands: the system dump, which puts one
// node of the parameter tree on statistics page 10, and the speaker test,
// which plays a loop on one loudspeaker after the other until Esc.
#pragma once

// "debug <name>": the node at the dotted path under the parameter root
// (null, with a warning, when there is none); page 10 in every case.
void RDebugSystem(const char *name);

// "test audio": takes the sound device from the application's sound
// system, plays "data/audio/heli_inside.wav" on each speaker for 5 s in
// turn (A: all at once, Esc: done), then sets the application's sound
// system up again with the settings it had. Blocks the frame; paints its
// own.
void RDebugSpeakerTest();
// Each pass of its loop reaches the probe (RProbe::SpeakerTestPass) before
// the events are read: tests move the clock and queue keys there.
