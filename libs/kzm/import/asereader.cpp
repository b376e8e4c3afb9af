/*
 * Splits a text into words for the importers without copying them: a file is mapped into memory,
 * and the words and lines handed out are views into it. The views hold until the reader is closed,
 * opened again or destroyed. Open and OpenText both begin with close and then set the same data
 * and size, so the reading methods work alike on either source.
 */
#include "kzm/import/asereader.h"

#include "vendax/core/eval.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

DASEReader::~DASEReader() { close(); }

void DASEReader::close() {
  if (map_) munmap(map_, size_);
  map_ = nullptr;
  own_.clear();
  data_ = "";
  size_ = 0;
  pos_ = 0;
}

bool DASEReader::Open(const char *fileName) {
  close();
  fileName_ = fileName ? fileName : "";
  int fd = open(fileName_.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A mapping of length zero isn't possible; an empty file opens successfully and yields no words.
  if (ok && st.st_size > 0) {
    void *m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
      ok = false;
    } else {
      madvise(m, size_t(st.st_size), MADV_SEQUENTIAL);
      map_ = m;
      data_ = static_cast<const char *>(m);
      size_ = size_t(st.st_size);
    }
  }
  ::close(fd);
  return ok;
}

void DASEReader::OpenText(std::string_view text) {
  close();
  own_.assign(text.data(), text.size());
  data_ = own_.data();
  size_ = own_.size();
}

// Moves past white space, so a RestOfLine after it may start on a later line.
bool DASEReader::AtEnd() {
  while (pos_ < size_ && IsSpace(data_[pos_])) pos_++;
  return pos_ >= size_;
}

bool DASEReader::Next(std::string_view &word) {
  size_t end = size_;
  const char *d = data_;
  size_t p = pos_;
  while (p < end && IsSpace(d[p])) p++;
  if (p >= end) {
    pos_ = p;
    word = {};
    return false;
  }
  // A quoted word comes without its quotes and may hold spaces or be empty. With no closing quote
  // it runs to the end of the text.
  if (d[p] == '"') {
    size_t start = ++p;
    while (p < end && d[p] != '"') p++;
    word = std::string_view(d + start, p - start);
    pos_ = p < end ? p + 1 : p;
    return true;
  }
  size_t start = p;
  while (p < end && !IsSpace(d[p])) p++;
  word = std::string_view(d + start, p - start);
  pos_ = p;
  return true;
}

std::string_view DASEReader::RestOfLine() {
  size_t start = pos_;
  while (pos_ < size_ && data_[pos_] != '\n') pos_++;
  size_t stop = pos_;
  if (stop > start && data_[stop - 1] == '\r') stop--;
  return std::string_view(data_ + start, stop - start);
}

int DASEReader::ToInt(std::string_view w) {
  const char *b = w.data(), *e = b + w.size();
  while (b < e && IsSpace(*b)) b++;
  // from_chars takes no plus sign. It stops at the first character that doesn't belong, so "12:"
  // gives 12, and v stays 0 when there is no number or it doesn't fit.
  if (b < e && *b == '+') b++;
  int v = 0;
  std::from_chars(b, e, v);
  return v;
}

float DASEReader::ToFloat(std::string_view w) {
  const char *b = w.data(), *e = b + w.size();
  if (b < e && *b == '+') b++;
  float v = 0;
  auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc::result_out_of_range) {
    // as atof: overflow gives infinity, underflow 0
    std::string s(w);
    v = float(atof(s.c_str()));
  }
  return v;
}

int DASEReader::NextInt() {
  std::string_view w;
  Next(w);
  return ToInt(w);
}

float DASEReader::NextFloat() {
  std::string_view w;
  Next(w);
  return ToFloat(w);
}

int DASEReader::NextCount() {
  std::string_view w;
  Next(w);
  // The copy adds the terminating null that a view into the text lacks.
  std::string s(w);
  return Eval(s.c_str());
}
