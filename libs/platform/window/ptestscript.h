// The test seam of the window layer. With VELKOR_TEST_SCRIPT=<file> in the
// environment a program runs from a script: key and pointer input arrives at
// given frames as if typed on the display, each frame's picture can be saved
// before its swap, dialogs take their answers from a queue, and a transcript
// records the lines a program shows (its HUD) and every dialog it asks,
// frame by frame, so that a test compares texts without reading pixels.
// Without the variable every call here does nothing.
//
// A frame is one swap of a top-level window; frame 1 is the first. Script
// lines ('#' starts a comment):
//
//   output <file>                  the transcript (below)
//   frameclock <ms>                a program may run its clock by frames:
//                                  PTestClock moves <ms> a presented frame
//   answer ok [text]               the next dialog takes OK (a text dialog
//                                  with the text typed into its field)
//   answer no                      the next dialog takes No (Cancel where
//                                  it has no No)
//   answer cancel                  the next dialog takes Cancel
//   at <frame> key <keys>          press and release, e.g. F5, Q, Shift+Q,
//                                  Ctrl+Shift+V; a name, a letter, a digit
//                                  or a virtual-key number (0x..)
//   at <frame> down <key>          press only
//   at <frame> up <key>            release only
//   at <frame> move <x> <y>        pointer to (x, y) of the window's client area
//   at <frame> click <x> <y> [left|middle|right]
//   at <frame> press <x> <y> [button]   /   release <x> <y> [button]
//   at <frame> wheel <steps>
//   at <frame> close               the window's close box
//   at <frame> picture <file>      frame <frame>'s picture as a 24-bit BMP
//
// Input "at <frame>" arrives with the first pump after that frame was
// presented (0: the first pump of all). Lines of one frame keep their order.
//
// Transcript lines, written as they happen:
//   hud <frame> <text>             a line shown in frame <frame>
//   dialog <frame> <title> | <text> -> <answer>
//                                  a dialog asked after frame <frame>;
//                                  the answer "OK", "OK \"text\"" or "Cancel"
//   picture <frame> <file>
//
// A script that can't be read or parsed ends the program with status 2 and
// the reason on standard error.
#pragma once

#include "platform/window/pmessage.h"

#include <cstdint>
#include <string>

class PWindow;

bool PTestScriptOn();
int PTestFrames(); // frames presented so far
// The milliseconds of a frame clock (frameclock), 0 without one.
int PTestFrameMilliseconds();
// The frame clock's time: 1000 + frames x its milliseconds. Any thread.
uint32_t PTestClock();

// A line the program shows in the frame being drawn.
void PTestShowLine(const char *text);

// The next scripted dialog answer: false when the queue is empty. ok tells
// OK (Yes) from the rest, no tells No from Cancel; typed says whether the
// script gave a text.
bool PTestTakeAnswer(bool *ok, std::string *text, bool *typed, bool *no = nullptr);
// An answer a test in the same process puts behind the script's own (text
// null: the dialog's field as it stands).
void PTestQueueAnswer(bool ok, const char *text);
// A No behind the script's own answers.
void PTestQueueNo();
// A dialog asked of the user and its answer, for the transcript.
void PTestNoteDialog(const char *title, const char *text, const char *answer);

// The layer's own calls: before a top-level window's swap, and after the
// desktop's events of one pump.
void PTestBeforeSwap(PWindow *window);
void PTestPump(PMessageProc proc);
