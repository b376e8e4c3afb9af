// A stand-in for the board maker's library: two digital ports and four
// analog channels whose values, results and call times the tests set
// through the fakeboard_* calls.
#include "vendax/app/qpmdlibrary.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Indexed by distance from FIRSTPORTA. These values are atomic so that a test can change them
// while another thread is inside a board call.
std::atomic<int> ports[2] = {0xFF, 0xFF};
std::atomic<int> analog[4];
std::atomic<int> configResult{0}, dinResult{0}, ainResult{0};
std::atomic<int> ainDelayMs{0};
std::atomic<int> dinCalls{0}, ainCalls{0}, stopCalls{0}, scanCalls{0}, ledCalls{0}, aoutCalls{0};
std::atomic<int> lastRange{-1}, lastAoutChannel{-1}, lastAoutValue{-1}, lastAoutRange{-1};
std::atomic<float> revision{0};

} // namespace

extern "C" {

// Exported under its plain C name even when the build hides symbols by default. A bad port gives
// 11 and a bad direction 12, before the result set by the test is considered.
__attribute__((visibility("default"))) int cbDConfigPort(int, int port, int direction) {
  if (port != cb::FIRSTPORTA && port != cb::FIRSTPORTB) return 11;
  if (direction != cb::DIGITALIN) return 12;
  return configResult;
}

__attribute__((visibility("default"))) int cbDeclareRevision(float *r) {
  revision = *r;
  return 0;
}

__attribute__((visibility("default"))) int cbErrHandling(int, int) { return 0; }

__attribute__((visibility("default"))) int cbAIn(int, int channel, int range, uint16_t *value) {
  ainCalls++;
  lastRange = range;
  // The exchange takes the delay and clears it in one step, so exactly one call sleeps even when
  // several threads read at once. The call is counted before the sleep, so a test can see that it
  // has begun.
  if (int d = ainDelayMs.exchange(0)) std::this_thread::sleep_for(std::chrono::milliseconds(d));
  if (channel < 0 || channel > 3) return 20;
  *value = uint16_t(analog[channel]);
  // The value is written even when the test has set an error code, so the caller must look at the
  // result first.
  return ainResult;
}

__attribute__((visibility("default"))) int cbAInScan(int, int, int, int32_t, int32_t *rate, int,
                                                     void *, int) {
  // The rate is changed in place, and the caller has to read it back: 1000 and 1003 both become
  // 1002. No samples are written to the buffer.
  scanCalls++;
  *rate = *rate / 4 * 4 + 2; // the board's nearest rate
  return 0;
}

__attribute__((visibility("default"))) int cbDIn(int, int port, uint16_t *value) {
  dinCalls++;
  // A real board answers in about a millisecond.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // This check also keeps the index below within the two ports, which relies on FIRSTPORTB being
  // FIRSTPORTA + 1. Rejected calls have already been counted and have slept.
  if (port != cb::FIRSTPORTA && port != cb::FIRSTPORTB) return 11;
  *value = uint16_t(ports[port - cb::FIRSTPORTA]);
  return dinResult;
}

__attribute__((visibility("default"))) int cbStopIOBackground(int, int) {
  stopCalls++;
  return 0;
}

__attribute__((visibility("default"))) int cbGetErrMsg(int code, char *message) {
  // The caller's buffer must hold ERRSTRLEN bytes; longer text would be cut to fit with its ending
  // zero.
  snprintf(message, cb::ERRSTRLEN, "fake error %d", code);
  return 0;
}

__attribute__((visibility("default"))) int cbFlashLED(int) {
  ledCalls++;
  return 0;
}

__attribute__((visibility("default"))) int cbAOut(int, int channel, int range, uint16_t value) {
  // Every write is counted, but only the last one's channel, range and value are kept.
  aoutCalls++;
  lastAoutChannel = channel;
  lastAoutRange = range;
  lastAoutValue = value;
  return 0;
}

// Test controls
__attribute__((visibility("default"))) void fakeboard_Reset() {
  // Ports go back to 0xFF, not 0, and the last-seen values to -1, which means no call since the
  // reset. The values are cleared one at a time, so no board call should be running meanwhile.
  ports[0] = ports[1] = 0xFF;
  for (auto &a : analog) a = 0;
  configResult = dinResult = ainResult = ainDelayMs = 0;
  dinCalls = ainCalls = stopCalls = scanCalls = ledCalls = aoutCalls = 0;
  lastRange = lastAoutChannel = lastAoutValue = lastAoutRange = -1;
  revision = 0;
}
__attribute__((visibility("default"))) void fakeboard_SetPort(int port, int value) {
  // Ports are numbered 0 and 1 here, not by the cb constants; the mask keeps any other number in
  // range.
  ports[port & 1] = value;
}
__attribute__((visibility("default"))) void fakeboard_SetAnalog(int channel, int value) {
  analog[channel & 3] = value;
}
// which: 0 port configuration, 1 digital reads, 2 analog reads
__attribute__((visibility("default"))) void fakeboard_SetResult(int which, int code) {
  (which == 0 ? configResult : which == 1 ? dinResult : ainResult) = code;
}
__attribute__((visibility("default"))) void fakeboard_DelayNextAnalog(int ms) { ainDelayMs = ms; }
// which: 0 digital reads, 1 analog reads, 2 stops, 3 scans, 4 LED, 5 analog out,
// 6 last analog range, 7 last out channel, 8 last out value, 9 last out range,
// 10 revision x 100
__attribute__((visibility("default"))) int fakeboard_Get(int which) {
  switch (which) {
    case 0:
      return dinCalls;
    case 1:
      return ainCalls;
    case 2:
      return stopCalls;
    case 3:
      return scanCalls;
    case 4:
      return ledCalls;
    case 5:
      return aoutCalls;
    case 6:
      return lastRange;
    case 7:
      return lastAoutChannel;
    case 8:
      return lastAoutValue;
    case 9:
      return lastAoutRange;
    case 10:
      // The half rounds to the nearest whole number; a product of 672.99 would otherwise be cut to
      // 672.
      return int(revision * 100 + 0.5f);
    default:
      return -1;
  }
}

} // extern "C"
