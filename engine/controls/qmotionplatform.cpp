#include "engine/controls/qmotionplatform.h"

#include "vendax/core/qcomm.h"
#include "vendax/core/qsleep.h"

#include <cstdarg>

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

void QMotionPlatform::Print(QComm *comm, const char *fmt, ...) {
  if (!comm) return;
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  comm->Printf("%s", line);
}

void QMotionPlatform::DumpRecord(FILE *f, const QMotionDumpView &v) {
  auto three = [f](const char *label, const float *x) {
    fprintf(f, label, double(x[0]), double(x[1]), double(x[2]));
  };
  fprintf(f, "--- Dump ---\n");
  fprintf(f, "controlCommand=%d\n", v.controlCommand);
  three("a=%f, %f, %f", v.a);
  three("angleA=%f, %f, %f\n", v.angleA);
  three("buffetA=%f, %f, %f\n", v.buffetA);
  fprintf(f, "groundFlightSwitch=%f\n", double(v.groundFlightSwitch));
  if (v.velRollPitch) three("vel=%f, roll=%f, pitch=%f\n", v.velRollPitch);
  three("vehiclePQRb=%f, %f, %f\n", v.vehiclePQRb);
  if (v.terrSlopeRoll) fprintf(f, "terrSlopeRoll=%f\n", double(*v.terrSlopeRoll));
  fprintf(f, "channelCmd=%d\n", v.channelCmd);
  fprintf(f, "forceInput=%f, forceOff=%f, forceGrad=%f\n", double(v.forceInput), double(v.forceOff),
          double(v.forceGrad));
  fprintf(f, "fwdDamping=%f, jamPos=%f, jamOvrd=%f\n", double(v.fwdDamping), double(v.jamPos), double(v.jamOvrd));
  fprintf(f, "rpm=%f, clutch=%f, systemModelSw=%d\n", double(v.rpm), double(v.clutch), v.systemModelSw);
  fprintf(f, "maxGear=%d\n", v.maxGear);
  const char *names[6] = {"X", "Y", "Z", "XA", "YA", "ZA"};
  for (int i = 0; i < 6; i++)
    fprintf(f, "pvaP%s/V%s/A%s=%f %f %f\n", names[i], names[i], names[i], double(v.pva[i * 3]),
            double(v.pva[i * 3 + 1]), double(v.pva[i * 3 + 2]));
  fflush(f);
}
