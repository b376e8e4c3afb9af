/*
 * Keeps one process-wide preset answer; the text pointer handed out holds only until the next
 * JoySetSelectAnswer.
 */
#include "joybox.h"

#include <string>

namespace {
int g_selectResult = 1;
std::string g_selectText = "0";
} // namespace

void JoySetSelectAnswer(int result, const char *text) {
  g_selectResult = result;
  g_selectText = text;
}
int JoySelectAnswerResult() { return g_selectResult; }
const char *JoySelectAnswerText() { return g_selectText.c_str(); }
