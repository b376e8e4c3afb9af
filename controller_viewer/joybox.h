// How the controller selection is answered when nobody may answer it (see
// WxHeadless): the dialog's result (1 OK, 0 Cancel) and the text entered
// before OK. At start: OK with "0".
#pragma once

void JoySetSelectAnswer(int result, const char *text);
int JoySelectAnswerResult();
const char *JoySelectAnswerText();
