#include "vaska/tyres/ptirfile.h"

#include "vendax/core/log.h"
#include "vendax/core/replacefile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void CutTrailing(std::string &s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
}

void Lower(std::string &s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

// "[VERTICAL]" gives "VERTICAL."
std::string SectionPrefix(std::string_view line) {
  std::string s(line);
  CutTrailing(s);
  s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
  return s + ".";
}

// Fitting tools write the load scaling factor with a letter O.
void Alias(std::string &key) {
  static constexpr std::string_view tail = ".lfzo";
  if (key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0)
    key.back() = '0';
}

// Section prefix and the name before the '=' at eq, trailing blanks cut,
// lower case. Leading blanks stay: reader and writer must agree on them.
std::string PropertyKey(const std::string &prefix, std::string_view line, size_t eq) {
  std::string key = prefix + std::string(line.substr(0, eq));
  CutTrailing(key);
  Lower(key);
  Alias(key);
  return key;
}

bool IsComment(char c) { return c == '$' || c == '\'' || c == '!'; }

// The first word after the '=' at eq: [start, end).
void ValueWord(std::string_view line, size_t eq, size_t *start, size_t *end) {
  size_t v = eq + 1;
  while (v < line.size() && IsBlank(line[v])) v++;
  size_t e = v;
  while (e < line.size() && !IsBlank(line[e])) e++;
  *start = v;
  *end = e;
}

bool ReadWhole(const std::string &path, std::string *text) {
  FILE *fp = fopen(path.c_str(), "rb");
  if (!fp) return false;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) text->append(buf, n);
  bool ok = !ferror(fp);
  fclose(fp);
  return ok;
}

// Calls f for every line without its line end ("\n", "\r\n").
template <class F> void ForEachLine(const std::string &text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + pos, end - pos);
    // Every CR before the line end goes: the rewrite ends lines with "\n"
    // alone and must read back the same.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    pos = end + 1;
  }
}

// Decimal only: no hex, no "inf" or "nan"; 0 for anything else.
template <class T> T LeadingNumber(const std::string &s) {
  const char *p = s.c_str(), *end = p + s.size();
  bool minus = false;
  if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
  if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return 0;
  T v = 0;
  auto r = std::from_chars(p, end, v);
  if (r.ec != std::errc()) return 0;
  return minus ? -v : v;
}

} // namespace

PTirFile::PTirFile(const char *name) : path_(name ? name : "") {
  for (char &c : path_)
    if (c == '\\') c = '/';
  Load();
}

PTirFile::~PTirFile() { Save(); }

bool PTirFile::Load() {
  keys_.clear();
  values_.clear();
  changed_.clear();
  count_ = 0;
  modified_ = false;
  std::string text;
  if (!ReadWhole(path_, &text)) {
    qwarn("PTirFile:Load(%s); can't open file", path_.c_str());
    return false;
  }
  std::string prefix;
  ForEachLine(text, [&](std::string_view line) {
    if (line.empty() || IsComment(line[0])) return;
    if (line[0] == '[') {
      prefix = SectionPrefix(line);
      return;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    if (count_ >= MAX_PROPERTIES) {
      qerr("PTirFile:Load(); too many properties - skipping");
      return;
    }
    std::string key = PropertyKey(prefix, line, eq);
    size_t v, e;
    ValueWord(line, eq, &v, &e);
    keys_.push_back(std::move(key));
    values_.emplace_back(line.substr(v, e - v));
    changed_.push_back(false);
    count_++;
  });
  return true;
}

int PTirFile::FindIndex(const char *key) const {
  for (int i = 0; i < count_; i++)
    if (keys_[size_t(i)] == key) return i;
  return -1;
}

const std::string *PTirFile::Find(const char *key) const {
  std::string k(key ? key : "");
  Lower(k);
  int i = FindIndex(k.c_str());
  return i < 0 ? nullptr : &values_[size_t(i)];
}

float PTirFile::GetFloat(const char *key, float def) const {
  const std::string *v = Find(key);
  if (!v) return def;
  float f = LeadingNumber<float>(*v);
  return std::isfinite(f) ? f : 0;
}

int PTirFile::GetInt(const char *key, int def) const {
  const std::string *v = Find(key);
  return v ? LeadingNumber<int>(*v) : def;
}

bool PTirFile::SetFloat(const char *key, float value) {
  std::string k(key ? key : "");
  Lower(k);
  int i = FindIndex(k.c_str());
  if (i < 0) return false;
  char buf[64];
  snprintf(buf, sizeof(buf), "%f", double(value));
  if (values_[size_t(i)] != buf) {
    values_[size_t(i)] = buf;
    changed_[size_t(i)] = true;
    modified_ = true;
  }
  return true;
}

bool PTirFile::Save() {
  if (!modified_) return true;
  std::string text;
  if (!ReadWhole(path_, &text)) {
    qwarn("PTirFile:Save(%s); can't open file", path_.c_str());
    return false;
  }
  std::string out, prefix;
  out.reserve(text.size() + text.size() / 4);
  ForEachLine(text, [&](std::string_view lineView) {
    std::string line(lineView);
    if (!line.empty() && line[0] == '[') {
      prefix = SectionPrefix(line);
      Lower(prefix);
    } else if (!line.empty() && !IsComment(line[0]) && line.find('=') != std::string::npos) {
      // The key as the reader made it; an indented line is the reader's
      // oddity and is only touched when its value was set.
      const size_t eq = line.find('=');
      int i = FindIndex(PropertyKey(prefix, line, eq).c_str());
      if (i >= 0 && (!IsBlank(line[0]) || changed_[size_t(i)])) {
        // A comment starts at the first '$' after the '='.
        std::string cut = line, comment;
        size_t dollar = line.find('$', eq);
        if (dollar != std::string::npos) {
          comment = line.substr(dollar);
          cut.erase(dollar);
          CutTrailing(cut);
        }
        // Only the value word changes; more words after it stay.
        size_t v, e;
        ValueWord(cut, eq, &v, &e);
        line = cut.substr(0, v) + values_[size_t(i)] + cut.substr(e);
        if (!comment.empty()) {
          if (line.size() < size_t(COMMENT_COLUMN)) line.resize(size_t(COMMENT_COLUMN), ' ');
          line += comment;
        }
      }
    }
    out += line;
    out += '\n';
  });
  if (!QReplaceFileContents(path_.c_str(), out.data(), out.size())) {
    qwarn("PTirFile:Save(%s); can't open file", path_.c_str());
    return false;
  }
  modified_ = false;
  changed_.assign(changed_.size(), false);
  return true;
}
