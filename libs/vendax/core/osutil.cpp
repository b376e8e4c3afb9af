/*
 * Computes path pieces, wildcard matches, number conversions and byte swaps, mostly straight from
 * the arguments. State that outlives a call sits in the per-thread ring behind QNativePath and in
 * the atomic wake-up hook, which QSetPowerSavingWakeUpFunc exchanges and QPowerSavingWakeUp calls.
 * The array swaps and QSwap32Float build on the single-value swaps and work in place or on copies
 * of the bits.
 */
#include "vendax/core/osutil.h"

#include "vendax/core/log.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

const char *QNativePath(const char *name) {
  // Without a backslash the caller gets its own pointer back, so the result lasts just as long as
  // the argument.
  if (!name || !strchr(name, '\\')) return name;
  constexpr int RING = 4, SIZE = 4096;
  thread_local char ring[RING][SIZE];
  thread_local int next;
  size_t n = strlen(name);
  // A name of 4096 bytes or more leaves no room for the terminator and is returned unconverted.
  if (n >= size_t(SIZE)) return name;
  char *buf = ring[next];
  next = (next + 1) % RING;
  for (size_t i = 0; i <= n; i++) buf[i] = name[i] == '\\' ? '/' : name[i];
  return buf;
}

const char *QGetFileName(const char *path) {
  if (!path) return path;
  const char *name = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

const char *QGetExtension(const char *name) {
  // An empty name gives itself back, not null as a name without a dot does.
  if (!name || !*name) return name;
  return strrchr(name, '.');
}

bool QMatch(const char *pattern, const char *name) {
  for (;;) {
    char c = *pattern;
    if (!c) return !*name;
    switch (c) {
      case '!':
        // Negates the whole remaining pattern at this position: "a!b" accepts "ac" but refuses
        // "ab".
        return !QMatch(pattern + 1, name);
      case '(':
      case ')':
        pattern++;
        continue;
      case '*':
        if (!pattern[1]) return true;
        if (!*name) return false;
        // Tries the rest of the pattern at each remaining character, one recursion per attempt.
        for (; *name; name++)
          if (QMatch(pattern + 1, name)) return true;
        return false;
      case '?':
        if (!*name) return false;
        break;
      default:
        // At the end of the name this compares with 0 and fails, so name does not run past its
        // terminator. The casts matter because tolower is undefined for negative char values.
        if (tolower((unsigned char)c) != tolower((unsigned char)*name)) return false;
    }
    pattern++;
    name++;
  }
}

void QHexDump(const void *data, int n) {
  const unsigned char *b = static_cast<const unsigned char *>(data);
  qmsg("Hex %p:", data);
  int i = 0;
  for (; i + 8 <= n; i += 8)
    qmsg(" %02x %02x %02x %02x %02x %02x %02x %02x", b[i], b[i + 1], b[i + 2], b[i + 3], b[i + 4],
         b[i + 5], b[i + 6], b[i + 7]);
  for (; i < n; i++) qmsg(" %02x", b[i]);
  qmsg("\n");
}

static std::atomic<QWakeUpFunc> wakeUpFunc;

QWakeUpFunc QSetPowerSavingWakeUpFunc(QWakeUpFunc f) { return wakeUpFunc.exchange(f); }

void QPowerSavingWakeUp() {
  // One load serves both the test and the call, so an exchange on another thread in between cannot
  // turn the call into one through null.
  if (QWakeUpFunc f = wakeUpFunc.load()) return f();
  static std::atomic<bool> noted;
  if (!noted.exchange(true)) qmsg("QPowerSavingWakeUp(); no display open, nothing to wake\n");
}

void QCreateConsole() {
  // A Linux process already has the terminal it was started from; what is
  // left to do is make the standard streams unbuffered.
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
}

int QNearestPowerOf2(int n, int round) {
  if (round == 1) qerr("QNearestPowerOf2(); rounding not yet implemented");
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

int QPowerOf2Below(int n) {
  if (n <= 1) return n < 1 ? 0 : 1;
  // Comparing with n / 2 keeps the shift from overflowing; for 20 the limit is 10, and p goes 1,
  // 2, 4, 8, 16.
  int p = 1;
  while (p <= n / 2) p <<= 1;
  return p;
}

// __builtin_ctz is undefined for 0, hence the test.
int QLowestBit(uint32_t v) { return v ? __builtin_ctz(v) : 0; }

int QCountBits(uint32_t v) { return __builtin_popcount(v); }

int QFloatToByte(float value, float min, float max) {
  double v = (double(value) - min) / (double(max) - min) * 255.0;
  // Out of int range (or NaN) would be undefined; such values have no
  // meaningful low byte anyway.
  if (!(v > double(INT_MIN) && v < double(INT_MAX))) return v > 0 ? 255 : 0;
  // Truncates, then wraps instead of clamping: on a 0..1 scale 0.5 gives 127, while 2.0 gives 510
  // and so 254.
  return int(v) & 0xFF;
}

float QByteToFloat(int b, float min, float max) { return min + (max - min) * float(b) / 255.0f; }

uint16_t QSwap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

uint32_t QSwap32(uint32_t v) { return __builtin_bswap32(v); }

float QSwap32Float(uint32_t v) {
  uint32_t s = QSwap32(v);
  float f;
  memcpy(&f, &s, sizeof(f));
  return f;
}

void QSwap16Array(uint16_t *values, int count) {
  for (int i = 0; i < count; i++) values[i] = QSwap16(values[i]);
}

void QSwap32Array(uint32_t *values, int count) {
  for (int i = 0; i < count; i++) values[i] = QSwap32(values[i]);
}

void QSwap32Array(float *values, int count) {
  for (int i = 0; i < count; i++) {
    uint32_t u;
    // The swapped bits stay in an integer, since as a float they could form a NaN whose bits a
    // copy need not keep.
    memcpy(&u, &values[i], sizeof(u));
    u = QSwap32(u);
    memcpy(&values[i], &u, sizeof(u));
  }
}
