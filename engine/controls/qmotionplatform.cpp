#include "engine/controls/qmotionplatform.h"

#include "vendax/core/qsleep.h"

#include <cstdio>
#include <string>

namespace {
void (*sleeper)(int) = nullptr;
}

void QMotionPlatform::SetSleeper(void (*sleep)(int)) { sleeper = sleep; }

void QMotionPlatform::Sleep(int ms) {
  if (sleeper)
    sleeper(ms);
  else
    QSleep(ms);
}

const char *QMotionPlatform::GetErrorReportText(int bits, char *buffer, int size) {
  std::string text;
  const struct {
    int bit;
    const char *text;
  } TEXTS[] = {{1, "Ctrl&Model timeout"}, {4, "IOCard problem"}, {8, "IOCard not found"}};
  for (const auto &t : TEXTS) {
    if (!(bits & t.bit)) continue;
    if (!text.empty()) text += " - ";
    text += t.text;
  }
  snprintf(buffer, size_t(size), "%s", text.empty() ? "OK" : text.c_str());
  return buffer;
}
