/*
 * Two families of heap blocks share the live counters here. The counting functions wrap the C heap
 * and adjust an atomic count, while the debug functions put a header and guard words around the
 * data and link the header into liveList under listMutex. The layouts differ, so a block must go
 * back through its own family: Mqfree steps back HEAD_SIZE bytes from the pointer to find the
 * header. A freed debug block returns to the heap or moves to keptList, where MqCheckAll looks for
 * later writes.
 */
#include "vendax/core/memory.h"

#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qassert.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>

namespace {

// Statistics: blocks are made and freed from several threads.
std::atomic<int> liveBlocks{0};
std::atomic<long> liveDebugBytes{0};

// Debug block: header, 'HEAD', data, 'TRAL'. The header is padded so that the
// data keeps the alignment of malloc.
struct MqHeader {
  MqHeader *prev, *next;
  int32_t size;
  int32_t serial;
  uint16_t flags;
  uint16_t line;
  const char *file;
};
// With 8-byte pointers the struct takes 40 bytes: 40 + 4 + 15 = 59 rounds down to 48, so the data
// starts at offset 48 and the front guard fills bytes 44 to 47.
constexpr size_t HEAD_SIZE = (sizeof(MqHeader) + 4 + 15) & ~size_t(15);
constexpr char HEAD_GUARD[4] = {'H', 'E', 'A', 'D'};
constexpr char TAIL_GUARD[4] = {'T', 'R', 'A', 'L'};
constexpr unsigned char FREED_FILL = 0xFA;

// The lists are shared by every thread; a report may run into the allocator again.
std::recursive_mutex listMutex;
MqHeader *liveList, *keptList;
int keptCount;
long keptBytes;
int nextSerial, breakSerial, options;
bool quiet;
int lastLive, lastHandles;
long lastBytes;

char *dataOf(MqHeader *h) { return reinterpret_cast<char *>(h) + HEAD_SIZE; }
MqHeader *headerOf(void *p) {
  return reinterpret_cast<MqHeader *>(static_cast<char *>(p) - HEAD_SIZE);
}
// The guard touches the data rather than the struct; any padding lies before it, so a write one
// byte too low already hits it.
char *headGuard(MqHeader *h) { return dataOf(h) - 4; }
// Depends on h->size, so the size must be set before the guard is written. The address may be
// unaligned, which is why guards are copied and compared bytewise.
char *tailGuard(MqHeader *h) { return dataOf(h) + h->size; }

void mqOut(const char *fmt, ...) QPRINTF(1, 2);
void mqOut(const char *fmt, ...) {
  if (quiet) return;
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  qmsg("%s", buf);
}

void blockReport(MqHeader *h, int place) {
  char text[512];
  int n = 0;
  if (place >= 0) n += snprintf(text + n, sizeof(text) - n, "#%d: ", place);
  n += snprintf(text + n, sizeof(text) - n, "%s(%d): %s(%d) [serial %d]%s\n",
                h->file ? h->file : "?", h->line, (h->flags & MQ_NEW) ? "new" : "qcalloc", h->size,
                h->serial, (h->flags & MQ_REPORTED) ? "" : " (unreported)");
  mqOut("%s", text);
  QShowSourceLine(h->file, h->line);
  char shown[61];
  int count = h->size < 60 ? h->size : 60;
  const unsigned char *d = reinterpret_cast<unsigned char *>(dataOf(h));
  // Zero bytes become dots too, otherwise the printed text would stop at the first one.
  for (int i = 0; i < count; i++) shown[i] = (d[i] < 32 || d[i] == 127) ? '.' : char(d[i]);
  shown[count] = 0;
  mqOut("%p  : %s\n", static_cast<void *>(dataOf(h)), shown);
}

// True means damage was found and reported, not that the block is intact.
bool checkGuards(MqHeader *h, int place) {
  bool front = memcmp(headGuard(h), HEAD_GUARD, 4) != 0;
  bool back = memcmp(tailGuard(h), TAIL_GUARD, 4) != 0;
  if (!front && !back) return false;
  blockReport(h, place);
  if (front) mqOut("  ^^^ Bytes trashed in front of allocation!\n");
  if (back) mqOut("  ^^^ Bytes trashed behind end of allocation!\n");
  QShowSourceLine(h->file, h->line);
  // Guard, data and trailing guard: never more than the block holds.
  int dump = 4 + h->size + 4;
  // A block of 3 bytes dumps 11 bytes, one of 100 stops at 16; the trailing guard is fully visible
  // only for blocks of up to 8 bytes.
  QHexDump(headGuard(h), dump < 16 ? dump : 16);
  return true;
}

int handleCount() {
  DIR *d = opendir("/proc/self/fd");
  if (!d) return 0;
  int n = 0;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n - 1; // the listing's own descriptor
}

} // namespace

// --- Counting functions --------------------------------------------------------

void *qcalloc(size_t n) {
  // A request for 0 bytes still takes one, so null can only mean that memory ran out.
  void *p = calloc(n ? n : 1, 1);
  if (p) liveBlocks++;
  return p;
}

void *qmalloc(size_t n) {
  void *p = malloc(n ? n : 1);
  if (p) liveBlocks++;
  return p;
}

void qfree(void *p) {
  if (!p) return;
  liveBlocks--;
  free(p);
}

char *qstrdup(const char *s) {
  if (!s) return nullptr;
  size_t n = strlen(s);
  char *p = static_cast<char *>(qcalloc(n + 1));
  // The terminator is not copied: qcalloc has already zeroed the extra byte.
  if (p) memcpy(p, s, n);
  return p;
}

int qmemgetlivecount() { return liveBlocks; }

// --- Debug allocator -------------------------------------------------------------

void *Mqalloc(int size, const char *file, int line, int flags) {
  // A unique_lock, so that the failure paths can let go of the list before they print.
  std::unique_lock lock(listMutex);
  if (breakSerial && nextSerial == breakSerial)
    qerr("Malloc break set with MqbreakAlloc(%d)", breakSerial);
  if (size <= 0) {
    lock.unlock();
    qmsg("# Bad allocation length (%d) in '%s', line %d\n", size, file ? file : "?", line);
    QShowSourceLine(file, line);
    return nullptr;
  }
  auto *h = static_cast<MqHeader *>(malloc(HEAD_SIZE + size_t(size) + 4));
  if (!h) {
    lock.unlock();
    qmsg("# Allocation failed; %d bytes in '%s', line %d\n", size, file ? file : "?", line);
    QShowSourceLine(file, line);
    return nullptr;
  }
  h->size = size;
  // Failed requests have returned by now, so serials number only the blocks really made and stay
  // repeatable for MqbreakAlloc in a run that allocates in the same order.
  h->serial = nextSerial++;
  h->flags = uint16_t(flags);
  h->line = uint16_t(line);
  // Only the pointer is kept, so the file name must outlive the block, as a string literal does.
  h->file = file;
  memcpy(headGuard(h), HEAD_GUARD, 4);
  memcpy(tailGuard(h), TAIL_GUARD, 4);
  h->prev = nullptr;
  h->next = liveList;
  if (liveList) liveList->prev = h;
  liveList = h;
  // MQ_CLEAR wins when both flags are set; with neither, the data stays as malloc left it.
  if (flags & MQ_CLEAR)
    memset(dataOf(h), 0, size_t(size));
  else if (flags & MQ_NEW)
    memset(dataOf(h), 0xCC, size_t(size));
  liveDebugBytes += size;
  liveBlocks++;
  return dataOf(h);
}

void *Mqcalloc(int size, const char *file, int line) { return Mqalloc(size, file, line, MQ_CLEAR); }

char *Mqstrdup(const char *s, const char *file, int line) {
  if (!s) s = "";
  int n = int(strlen(s)) + 1;
  char *p = static_cast<char *>(Mqalloc(n, file, line, 0));
  if (p) memcpy(p, s, size_t(n));
  return p;
}

void Mqfree(void *p, const char *file, int line) {
  if (!p) {
    qerr("Mqfree(%p) in %s:%d", p, file ? file : "?", line);
    return;
  }
  MqHeader *h = headerOf(p);
  // Damage is reported, but the block is still freed afterwards.
  checkGuards(h, -1);
  std::lock_guard lock(listMutex);
  liveDebugBytes -= h->size;
  liveBlocks--;
  // A block without a predecessor is the head, so liveList itself has to move on.
  if (h->prev)
    h->prev->next = h->next;
  else
    liveList = h->next;
  if (h->next) h->next->prev = h->prev;
  if (options & MQ_KEEP_FREED) {
    // Only the data is overwritten. Header and guards stay valid, so MqCheckAll can still find the
    // size and test both guards. Nothing takes blocks off keptList, so memory use grows with each
    // free while the option is on.
    memset(p, FREED_FILL, size_t(h->size));
    h->prev = nullptr;
    h->next = keptList;
    keptList = h;
    keptCount++;
    keptBytes += h->size;
    mqOut("> qfree: keep freed (%ld)\n", keptBytes);
    return;
  }
  free(h);
}

void MqbreakAlloc(int serial) { breakSerial = serial; }
void MqSetOptions(int o) { options = o; }

bool MqCheckGuards(void *p) { return p && checkGuards(headerOf(p), -1); }

void MqReportAll() {
  mqOut("ALL ALLOCATIONS\n");
  std::lock_guard lock(listMutex);
  int place = 0;
  // New blocks enter at the head, so #0 is the newest one.
  for (MqHeader *h = liveList; h; h = h->next, place++) {
    blockReport(h, place);
    checkGuards(h, place);
  }
}

void MqCheckAll() {
  std::lock_guard lock(listMutex);
  for (MqHeader *h = liveList; h; h = h->next) checkGuards(h, -1);
  for (MqHeader *h = keptList; h; h = h->next) {
    checkGuards(h, -1);
    const unsigned char *d = reinterpret_cast<unsigned char *>(dataOf(h));
    for (int i = 0; i < h->size; i++) {
      if (d[i] != FREED_FILL) {
        blockReport(h, -1);
        mqOut("  ^^^ Memory modified after having been freed!\n");
      }
    }
  }
}

int Mqtotalmem() {
  qerr("Mqtotalmem NYI for VLD");
  return -1;
}

int Mqtotalallocs() {
  qerr("Mqtotalallocs NYI for VLD");
  return -1;
}

void MqPause() {}
void MqResume() {}
bool MqIsActive() { return false; }

// --- Reports -----------------------------------------------------------------

void MqReport(int flags, const char *title) {
  quiet = false;
  mqOut("### Vendax Memory Report (%s) ###\n", title ? title : "-");
  int handles = handleCount();
  // The baseline is the count stored by the previous report: 12 then 15 prints "changed from 12 ->
  // 15 (3 new ones)". It starts at 0, so a first report with bit 0 shows all handles as new.
  if ((flags & 1) && handles != lastHandles)
    mqOut("Number of handles changed from %d -> %d (%d new ones)\n", lastHandles, handles,
          handles - lastHandles);
  mqOut("Handle count: %d\n", handles);
  char rule[70];
  memset(rule, '#', 69);
  rule[69] = 0;
  mqOut("%s\n", rule);
  MqCheckAll();
  lastLive = liveBlocks;
  lastBytes = liveDebugBytes;
  lastHandles = handles;
}

void MqCheckUninitialized(const char *title) {
  mqOut("### Vendax Check Uninitialized (%s) ###\n", title ? title : "-");
}
