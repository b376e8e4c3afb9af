// The KVX0 run file, little-endian throughout; a string is a u16 length and
// that many bytes:
//
//   "KVX0"  u32 signal count (those without samples too)  f32 interval
//   "PROP"  u32 P  P pairs of strings (name, value)
//   "MPRP"  u32 M  M pairs of strings
//   per signal with samples:
//   "SGNL"  u32 123  u32 C  32 bytes name (at most 31, zero filled)  C x f32
//
// The reader walks the whole file first, checking every count and length
// against the bytes that are there, and only then touches the run: a damaged
// file leaves it as it was and says what is wrong.
#include "vaska/telemetry/psignals.h"
#include "vaska/telemetry/wholefile.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char MAGIC[4] = {'K', 'V', 'X', '0'};
constexpr char TAG_PROPERTIES[4] = {'P', 'R', 'O', 'P'};
constexpr char TAG_META[4] = {'M', 'P', 'R', 'P'};
constexpr char TAG_SIGNAL[4] = {'S', 'G', 'N', 'L'};
constexpr uint32_t SIGNAL_CONSTANT = 123;
constexpr int NAME_SIZE = 32;
constexpr size_t SIGNAL_HEAD = 4 + 4 + NAME_SIZE; // after the tag
constexpr size_t CONVERT_CHUNK = 4096;            // samples turned round at a time

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Puts values into the file in its byte order. No write is checked here; Save() learns the outcome
// from Commit() at the end.
class Out {
public:
  explicit Out(PWholeFile &f) : f_(f) {}
  void Tag(const char *t) { f_.Write(t, 4); }
  void U32(uint32_t v) {
    uint8_t b[4];
    QPutLE32(b, v);
    f_.Write(b, 4);
  }
  void String(const qstring &s) {
    // The length field has 16 bits, so a text is cut at 65535 bytes to keep the field and the
    // bytes after it in agreement.
    size_t n = std::min<size_t>(size_t(s.GetLength()), 0xffff);
    uint8_t b[2];
    QPutLE16(b, uint16_t(n));
    f_.Write(b, 2);
    f_.Write(s.GetCString(), n);
  }
  template <int N> void Pairs(const PNamedTexts<N> &texts) {
    U32(uint32_t(texts.count));
    for (int i = 0; i < texts.count; i++) {
      String(texts.name[i]);
      String(texts.value[i]);
    }
  }
  void Samples(const float *s, int n) {
    // Little-endian memory already has the file's layout and goes out in one write. Otherwise the
    // samples pass through a buffer: 10000 of them go out as 4096, 4096 and 1808.
    if constexpr (std::endian::native == std::endian::little) {
      f_.Write(s, size_t(n) * 4);
    } else {
      uint8_t b[CONVERT_CHUNK * 4];
      for (int i = 0; i < n;) {
        size_t k = 0;
        for (; k < CONVERT_CHUNK && i < n; k++, i++) QPutLE32(b + 4 * k, FloatBits(s[i]));
        f_.Write(b, 4 * k);
      }
    }
  }

private:
  PWholeFile &f_;
};

} // namespace

bool PSignals::Save(const char *path) const {
  PWholeFile f(path);
  if (!f.Open()) {
    qwarn("PSignals:Save(); can't open file (%s)", path);
    return false;
  }
  Out out(f);
  out.Tag(MAGIC);
  out.U32(uint32_t(signalCount_));
  // The file has room for one interval, taken from the first signal. A run without signals writes
  // 0.
  out.U32(FloatBits(signalCount_ > 0 ? signals_[0]->GetInterval() : 0.0f));
  out.Tag(TAG_PROPERTIES);
  out.Pairs(properties_);
  out.Tag(TAG_META);
  out.Pairs(metaProperties_);
  for (int i = 0; i < signalCount_; i++) {
    const PSignal *s = signals_[i];
    // The header has counted this signal all the same, so a reader can meet the end of the file
    // before it has seen that many blocks.
    if (s->GetCount() <= 0) continue;
    out.Tag(TAG_SIGNAL);
    out.U32(SIGNAL_CONSTANT);
    out.U32(uint32_t(s->GetCount()));
    // The array starts zeroed and the copy stops one short of its size, so the name ends in a zero
    // byte even when the key is longer.
    char name[NAME_SIZE] = {};
    strncpy(name, s->GetKey().GetCString(), NAME_SIZE - 1);
    f.Write(name, NAME_SIZE);
    out.Samples(s->GetSamples(), s->GetCount());
  }
  if (!f.Commit()) {
    qwarn("PSignals:Save(); can't write file (%s)", path);
    return false;
  }
  return true;
}

// Loads one file into one run in two passes. Walk() collects the texts and notes where each
// signal's samples lie; Read() then makes the signals and has Fill() read the samples straight
// into them. Positions and collected blocks are not reset, so a reader serves for a single Read().
class PRunFileReader {
public:
  PRunFileReader(PSignals *run, const char *path) : run_(run), path_(path) {}
  ~PRunFileReader() {
    if (fd_ >= 0) close(fd_);
  }
  PRunFileReader(const PRunFileReader &) = delete;
  PRunFileReader &operator=(const PRunFileReader &) = delete;

  bool Read();

private:
  struct Block {
    std::string name;
    uint32_t count;
    uint64_t offset; // of the samples
  };

  bool Walk();
  bool Pairs(uint32_t n, const char *what, std::vector<std::string> *into);
  bool Fill(PSignal *s, const Block &b);
  bool Damaged(const char *fmt, ...) QPRINTF(2, 3);
  // Needs pos_ <= size_, or the unsigned difference wraps to a huge number and the size checks in
  // Pairs() and Walk() let everything through. Whatever moves pos_ has to keep to this.
  uint64_t Left() const { return size_ - pos_; }
  bool Bytes(void *p, size_t n, uint64_t at);
  // The position moves on only when the whole read succeeded.
  bool Bytes(void *p, size_t n) { return Bytes(p, n, pos_) && (pos_ += n, true); }
  bool U32(uint32_t *v);
  bool IsTag(const char *tag);

  PSignals *run_;
  const char *path_;
  int fd_ = -1;
  uint64_t size_ = 0, pos_ = 0;
  uint32_t signals_ = 0;
  float interval_ = 0;
  std::vector<std::string> properties_, meta_;
  std::vector<Block> blocks_;
};

bool PRunFileReader::Damaged(const char *fmt, ...) {
  char why[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(why, sizeof why, fmt, args);
  va_end(args);
  qwarn("PSignals:Load(%s); damaged file - %s", path_, why);
  return false;
}

bool PRunFileReader::Bytes(void *p, size_t n, uint64_t at) {
  // n is compared first so that size_ - n can't wrap; at + n is avoided because it could overflow.
  if (n > size_ || at > size_ - n) return false;
  char *to = static_cast<char *>(p);
  while (n > 0) {
    ssize_t got = pread(fd_, to, n, off_t(at));
    if (got < 0 && errno == EINTR) continue;
    // pread() may deliver less than asked, hence the loop. A result of 0 means the file has become
    // shorter since its size was taken.
    if (got <= 0) return false;
    to += got;
    at += uint64_t(got);
    n -= size_t(got);
  }
  return true;
}

bool PRunFileReader::U32(uint32_t *v) {
  uint8_t b[4];
  if (!Bytes(b, 4)) return false;
  *v = QGetLE32(b);
  return true;
}

bool PRunFileReader::IsTag(const char *tag) {
  char t[4];
  // A tag that doesn't match has been consumed all the same; with fewer than 4 bytes left the
  // position stays.
  return Bytes(t, 4) && memcmp(t, tag, 4) == 0;
}

bool PRunFileReader::Pairs(uint32_t n, const char *what, std::vector<std::string> *into) {
  // Names and values alternate, so n pairs are 2 * n strings and i / 2 + 1 is the pair's number
  // from 1: i = 5 is the value of pair 3. Walk() limits n before the call, which keeps the product
  // small.
  for (uint32_t i = 0; i < 2 * n; i++) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return Damaged("it ends inside %s %u", what, i / 2 + 1);
    uint16_t length = QGetLE16(b);
    if (length > Left())
      return Damaged("%s %u holds %u bytes, the file only %llu more", what, i / 2 + 1, length,
                     (unsigned long long)Left());
    std::string s(length, '\0');
    Bytes(s.data(), length);
    into->push_back(s.c_str()); // a zero byte ends the text
  }
  return true;
}

// Everything but the samples, each size checked against what follows it.
bool PRunFileReader::Walk() {
  if (!IsTag(MAGIC)) {
    qwarn("PSignals:Load(); unknown file header (%s)", path_);
    return false;
  }
  uint32_t intervalBits;
  if (!U32(&signals_) || !U32(&intervalBits)) return Damaged("it ends inside the header");
  interval_ = std::bit_cast<float>(intervalBits);
  if (signals_ > uint32_t(PSignals::MAX_SIGNAL)) {
    qwarn("PSignals:Load(); too many signals in file (%s, max=%d, file has %u)", path_,
          PSignals::MAX_SIGNAL, signals_);
    // Too many signals are not an error: the first 1000 blocks are loaded. Too many properties or
    // meta-properties, below, refuse the file instead.
    signals_ = PSignals::MAX_SIGNAL;
  }
  qmsg("PSignals:Load() timestep %f, %d signals\n", double(interval_), int(signals_));

  uint32_t n;
  if (!IsTag(TAG_PROPERTIES)) {
    qwarn("PSignals:Load(); no properties found");
    return false;
  }
  if (!U32(&n)) return Damaged("it ends before the property count");
  if (n > uint32_t(PSignals::MAX_PROPERTY)) {
    qwarn("PSignals:Load(%s): too many properties defined (%u defined, max %d)", path_, n,
          PSignals::MAX_PROPERTY);
    return false;
  }
  if (!Pairs(n, "property", &properties_)) return false;

  if (!IsTag(TAG_META)) {
    qwarn("PSignals:Load(); no meta-properties found (old file format)");
    // IsTag() has already passed a wrong tag, and four more bytes are skipped here. The limit
    // keeps pos_ within the file when it ends first.
    pos_ = std::min(pos_ + 4, size_);
  } else {
    if (!U32(&n)) return Damaged("it ends before the meta-property count");
    if (n > uint32_t(PSignals::MAX_METAPROPERTY)) {
      qwarn("PSignals:Load(%s): too many meta-properties defined (%u defined, max %d)", path_, n,
            PSignals::MAX_METAPROPERTY);
      return false;
    }
    if (!Pairs(n, "meta-property", &meta_)) return false;
  }

  // The header's number is an upper limit, as signals without samples have no block; reaching the
  // end of the file cleanly between blocks is normal.
  for (uint32_t i = 0; i < signals_ && Left() > 0; i++) {
    if (Left() < 4) return Damaged("it ends inside the tag of signal block %u", i + 1);
    if (!IsTag(TAG_SIGNAL)) {
      qwarn("PSignals:Load(); no SGNL found - aborting load (%s)", path_);
      // An unknown tag ends the walk without failing it, so the blocks found up to here are still
      // loaded.
      break;
    }
    uint8_t head[SIGNAL_HEAD];
    if (!Bytes(head, SIGNAL_HEAD)) return Damaged("it ends inside signal block %u", i + 1);
    char name[NAME_SIZE];
    // In the head the constant is at 0, the count at 4 and the name at 8. The constant is not
    // compared.
    memcpy(name, head + 8, NAME_SIZE);
    name[NAME_SIZE - 1] = 0;
    uint32_t count = QGetLE32(head + 4);
    // The product must be 64-bit: a count of 1073741824 times 4 is 2^32, which would wrap to 0 in
    // 32 bits and pass.
    if (uint64_t(count) * 4 > Left())
      return Damaged("signal '%s' holds %u samples, the file only %llu bytes more", name, count,
                     (unsigned long long)Left());
    // Capacities and sample counts are int from here on, and Read() casts the count without
    // another check.
    if (count > uint32_t(INT32_MAX)) return Damaged("signal '%s' holds %u samples", name, count);
    blocks_.push_back(Block{name, count, pos_});
    pos_ += uint64_t(count) * 4;
  }
  return true;
}

// Reads a block's samples into the signal's own storage; the caller has made sure that the
// capacity is at least b.count.
bool PRunFileReader::Fill(PSignal *s, const Block &b) {
  float *to = s->GetSamples();
  size_t bytes = size_t(b.count) * 4;
  if (!Bytes(to, bytes, b.offset)) return false;
  if constexpr (std::endian::native != std::endian::little) {
    for (uint32_t i = 0; i < b.count; i++) {
      uint8_t raw[4];
      memcpy(raw, to + i, 4);
      to[i] = std::bit_cast<float>(QGetLE32(raw));
    }
  }
  // The view is fetched before it is set so that its other fields keep their values while count
  // and interval change.
  PAxisView view;
  s->GetAxisView(&view);
  view.count = int(b.count);
  view.interval = interval_;
  s->SetAxisView(&view);
  return true;
}

bool PRunFileReader::Read() {
  run_->fileName_ = path_;
  fd_ = open(path_, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    qwarn("PSignals:Load(); can't open file (%s)", path_);
    return false;
  }
  size_ = uint64_t(st.st_size);
  if (!Walk()) return false;

  // Loaded signals are added after those the run already has. If a block can't be read, signals
  // are deleted back to this count, which takes away just the ones this load added.
  int before = run_->signalCount_;
  for (const Block &b : blocks_) {
    PSignal *s = run_->AddSignal(b.name.c_str(), int(b.count));
    // A full run gives null; the block is left out and the load goes on.
    if (!s) continue;
    if (s->GetCapacity() < int(b.count) || !Fill(s, b)) {
      qwarn("PSignals:Load(); can't read file (%s)", path_);
      while (run_->signalCount_ > before) delete run_->signals_[--run_->signalCount_];
      return false;
    }
  }
  // Counts were checked against the capacities: every pair fits.
  run_->ClearProperties();
  for (size_t i = 0; i < properties_.size(); i += 2)
    run_->properties_.Add(properties_[i].c_str(), properties_[i + 1].c_str());
  run_->ClearMetaProperties();
  for (size_t i = 0; i < meta_.size(); i += 2)
    run_->metaProperties_.Add(meta_[i].c_str(), meta_[i + 1].c_str());
  close(fd_);
  // Marks the file as closed, so the destructor doesn't close the descriptor a second time.
  fd_ = -1;

  if (interval_ == 0) {
    qmsg("Timestep is 0 - fixing by time signal\n");
    PSignal *time = run_->FindSignal("time");
    if (time && time->GetCount() >= 2) {
      // Without a stored interval the first two time samples give it: 0.5 and 1.0 make 0.5. The
      // loop below has to pass it on because Fill() has already given the signals 0.
      interval_ = time->GetSamples()[1] - time->GetSamples()[0];
      qmsg("Timestep corrected to %.4f\n", double(interval_));
    } else {
      qwarn("No 'time' signal found to fix timestep; using 0.1 seconds (10 Hz)");
      interval_ = 0.1f;
    }
    for (int i = 0; i < run_->signalCount_; i++) run_->signals_[i]->SetInterval(interval_);
  }
  return true;
}

bool PSignals::Load(const char *path) {
  PRunFileReader reader(this, path);
  return reader.Read();
}
