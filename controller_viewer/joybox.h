// Modal questions of the viewer. Nobody may be waiting to answer them in
// tests or without a display: with VELKOR_HEADLESS=1 (or no display) they
// answer at once and their text goes to standard error.
#pragma once

class wxWindow;

bool JoyHeadless();

// Message box with an error icon.
void JoyErrorBox(wxWindow *parent, const char *caption, const char *text);

// Sees the caption and text of every box shown; null removes it. Returns the previous one.
typedef void (*JoyBoxHook)(const char *caption, const char *text);
JoyBoxHook JoySetBoxHook(JoyBoxHook hook);

// How the controller selection is answered when headless: the dialog's
// result (1 OK, 0 Cancel) and the text entered before OK. At start: OK with "0".
void JoySetSelectAnswer(int result, const char *text);
int JoySelectAnswerResult();
const char *JoySelectAnswerText();
