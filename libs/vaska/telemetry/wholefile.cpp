/*
 * Gathers output in a 256 KiB buffer and passes it to a descriptor, either the file opened in
 * place or the one replace_ hands out. Open comes first, then the writes, then Commit, which
 * flushes the rest and settles the result. The first failure clears ok_, after which Raw writes
 * nothing more and Commit returns false.
 */
#include "vaska/telemetry/wholefile.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr size_t BUFFER_SIZE = 256 * 1024;
}

PWholeFile::~PWholeFile() {
  if (ownFd_ && fd_ >= 0) close(fd_);
}

bool PWholeFile::Open() {
  if (replace_.InPlace()) {
    fd_ = open(replace_.FileName(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ownFd_ = true;
  } else {
    fd_ = replace_.Open();
  }
  buf_.reserve(BUFFER_SIZE);
  return fd_ >= 0;
}

void PWholeFile::Raw(const char *p, size_t n) {
  while (ok_ && n > 0) {
    // write may take fewer bytes than asked, so p and n move on by what it took and the loop sends
    // the rest.
    ssize_t done = write(fd_, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      ok_ = false;
      return;
    }
    p += done;
    n -= size_t(done);
  }
}

void PWholeFile::Flush() {
  Raw(buf_.data(), buf_.size());
  buf_.clear();
}

void PWholeFile::Write(const void *data, size_t n) {
  const char *p = static_cast<const char *>(data);
  if (buf_.size() + n <= BUFFER_SIZE) {
    buf_.append(p, n);
    return;
  }
  // Buffered bytes must go out first, or a big block written directly would land ahead of them.
  Flush();
  if (n < BUFFER_SIZE)
    buf_.append(p, n);
  else
    Raw(p, n);
}

void PWholeFile::Text(const char *s) { Write(s, strlen(s)); }

void PWholeFile::Print(const char *fmt, ...) {
  char small[512];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    ok_ = false;
    return;
  }
  if (size_t(n) < sizeof small) return Write(small, size_t(n));
  std::string big(size_t(n) + 1, '\0');
  // The first vsnprintf used up args, so the list has to be started again.
  va_start(args, fmt);
  vsnprintf(big.data(), big.size(), fmt, args);
  va_end(args);
  Write(big.data(), size_t(n));
}

void PWholeFile::Float(double v) {
  char text[400]; // "%f" of the largest double: 309 digits, the point and 6 more
  auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
  if (ec != std::errc()) {
    ok_ = false;
    return;
  }
  Write(text, size_t(end - text));
}

bool PWholeFile::Commit() {
  if (fd_ < 0) return false;
  Flush();
  if (ownFd_) {
    bool closed = close(fd_) == 0;
    fd_ = -1;
    return ok_ && closed;
  }
  if (!ok_) {
    replace_.Discard();
    return false;
  }
  return replace_.Commit();
}
