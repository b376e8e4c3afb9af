#include "kzm/import/asereader.h"

#include "vendax/core/eval.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

bool DASEReader::Open(const char *fileName) {
  fileName_ = fileName ? fileName : "";
  data_.clear();
  pos_ = 0;
  FILE *fp = fopen(fileName_.c_str(), "rb");
  if (!fp) {
    data_.push_back('\0');
    return false;
  }
  fseek(fp, 0, SEEK_END);
  long size = ftell(fp);
  fseek(fp, 0, SEEK_SET);
  bool ok = size >= 0;
  if (ok) {
    data_.resize(size_t(size));
    ok = fread(data_.data(), 1, data_.size(), fp) == data_.size();
  }
  fclose(fp);
  if (!ok) data_.clear();
  data_.push_back('\0');
  return ok;
}

void DASEReader::OpenText(std::string_view text) {
  data_.assign(text.data(), text.size());
  data_.push_back('\0');
  pos_ = 0;
}

bool DASEReader::AtEnd() {
  size_t end = data_.size() - 1;
  while (pos_ < end && IsSpace(data_[pos_])) pos_++;
  return pos_ >= end;
}

bool DASEReader::Next(std::string_view &word) {
  size_t end = data_.size() - 1;
  const char *d = data_.data();
  size_t p = pos_;
  while (p < end && IsSpace(d[p])) p++;
  if (p >= end) {
    pos_ = p;
    word = {};
    return false;
  }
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
  size_t end = data_.size() - 1;
  size_t start = pos_;
  while (pos_ < end && data_[pos_] != '\n') pos_++;
  size_t stop = pos_;
  if (stop > start && data_[stop - 1] == '\r') stop--;
  return std::string_view(data_.data() + start, stop - start);
}

int DASEReader::ToInt(std::string_view w) {
  const char *b = w.data(), *e = b + w.size();
  while (b < e && IsSpace(*b)) b++;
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
  std::string s(w);
  return Eval(s.c_str());
}
