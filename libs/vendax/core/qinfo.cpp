// QInfo life, path lookup, getters, setters, deletion, dumps and sorting.
#include "vendax/core/qinfo.h"

#include "vendax/core/eval.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int BUF_SIZE = 1024; // getters' value buffers
constexpr int LIST_SIZE = 256; // GetInts and GetFloats read this much of a value

const char *Text(const char *s) { return s ? s : "(null)"; }

// Next component of a dotted path, skipping empty ones; false at the end.
bool NextComponent(const char *&p, const char *&start, int &len) {
  while (*p == '.') p++;
  if (!*p) return false;
  start = p;
  while (*p && *p != '.') p++;
  len = int(p - start);
  return true;
}

} // namespace

char QInfo::tempBuf[1024];

QInfo::QInfo(const char *name, int f)
    : fileName_(qstrdup(name ? name : "")), root_(new QInfoNode("root", QInfoNode::TREE)),
      flags_(f) {
  Read();
}

QInfo::~QInfo() {
  if (flags_ & MODIFIED) Write(nullptr);
  delete root_;
  qfree(fileName_);
  delete fallback_;
}

void QInfo::Reload() {
  if (flags_ & MODIFIED) Write(nullptr);
  delete root_;
  root_ = new QInfoNode("root", QInfoNode::TREE);
  flags_ &= ~MODIFIED;
  Read();
}

void QInfo::SetFallback(QInfo *info) {
  if (info == fallback_ || info == this) return;
  delete fallback_;
  fallback_ = info;
}

// ---- lookup

QInfoNode *QInfo::FindNode(const char *path) const {
  if (!path || !*path) return root_;
  QInfoNode *cur = root_;
  const char *p = path, *start;
  int len;
  bool any = false;
  while (NextComponent(p, start, len)) {
    if (cur->GetType() != QInfoNode::TREE) return nullptr; // a key with components left
    QInfoNode *found = nullptr;
    // Own children first, then those of the referenced trees in turn.
    for (QInfoNode *t = cur; t && !found; t = t->GetReference()) found = t->FindChild(start, len);
    if (!found) return nullptr;
    cur = found;
    any = true;
  }
  return any ? cur : nullptr; // dots only name nothing
}

// As FindNode, but a node that is deleted, or lies in a deleted tree, or is
// reached through one, is missing.
QInfoNode *QInfo::FindVisible(const char *path) const {
  if (!path || !*path) return root_->IsDeleted() ? nullptr : root_;
  if (root_->IsDeleted()) return nullptr;
  QInfoNode *cur = root_;
  const char *p = path, *start;
  int len;
  bool any = false;
  while (NextComponent(p, start, len)) {
    if (cur->GetType() != QInfoNode::TREE) return nullptr;
    QInfoNode *found = nullptr;
    for (QInfoNode *t = cur; t && !found; t = t->GetReference()) found = t->FindChild(start, len);
    if (!found || found->IsHidden()) return nullptr;
    cur = found;
    any = true;
  }
  return any ? cur : nullptr;
}

bool QInfo::PathExists(const char *path) const {
  return FindNode(path) || (fallback_ && fallback_->PathExists(path));
}

bool QInfo::IsTree(const char *path) const {
  QInfoNode *n = FindNode(path);
  return n && n->GetType() == QInfoNode::TREE;
}

bool QInfo::IsKey(const char *path) const {
  QInfoNode *n = FindNode(path);
  return n && n->GetType() == QInfoNode::KEY;
}

int QInfo::CountChildren(const char *path) const {
  QInfoNode *n = FindNode(path);
  int count = 0;
  for (QInfoNode *c = n ? n->GetChild() : nullptr; c; c = c->GetNext()) count++;
  return count;
}

// ---- getters

// The node that supplies the value of the path, here or in the fallbacks.
QInfoNode *QInfo::FindValue(const char *path) {
  QInfoNode *n = FindVisible(path);
  if (n && !(n->GetType() == QInfoNode::TREE && !n->GetValue())) return n;
  if (!fallback_) return nullptr;
  n = fallback_->FindValue(path);
  if (n && (flags_ & NOTE_FALLBACK)) qdbg("QInfo: '%s' only found in fallback file.", path);
  return n;
}

const char *QInfo::GetValueText(const char *path) {
  QInfoNode *n = FindValue(path);
  if (!n) return nullptr;
  n->SetFlags(n->GetFlags() | QInfoNode::READ);
  return n->GetValue() ? n->GetValue() : "?";
}

bool QInfo::GetString(const char *path, char *buf, const char *def) {
  const char *v = GetValueText(path);
  qstrncpy(buf, BUF_SIZE, v ? v : def ? def : "");
  return v != nullptr;
}

bool QInfo::GetString(const char *path, qstring &s, const char *def) {
  const char *v = GetValueText(path);
  s = v ? v : def ? def : "";
  return v != nullptr;
}

const char *QInfo::GetStringTemp(const char *path, const char *def) {
  GetString(path, tempBuf, def);
  return tempBuf;
}

int QInfo::GetInt(const char *path, int def) {
  char buf[BUF_SIZE];
  return GetString(path, buf, nullptr) ? Eval(buf) : def;
}

bool QInfo::GetBool(const char *path, bool def) {
  char buf[BUF_SIZE];
  return GetString(path, buf, nullptr) ? Eval(buf) != 0 : def;
}

float QInfo::GetFloat(const char *path, float def) {
  char buf[BUF_SIZE];
  return GetString(path, buf, nullptr) ? float(atof(buf)) : def;
}

namespace {

// Cuts the list into pieces at spaces and commas; returns the count (at most n).
int SplitList(char *list, int n, char **pieces) {
  int count = 0;
  char *p = list;
  while (count < n) {
    while (*p == ' ' || *p == ',') p++;
    if (!*p) break;
    pieces[count++] = p;
    while (*p && *p != ' ' && *p != ',') p++;
    if (*p) *p++ = 0;
  }
  return count;
}

} // namespace

bool QInfo::GetInts(const char *path, int n, int *values, int def) {
  char buf[BUF_SIZE], *pieces[LIST_SIZE];
  bool found = GetString(path, buf, nullptr);
  int count = 0;
  if (found) {
    buf[LIST_SIZE - 1] = 0;
    count = SplitList(buf, n < LIST_SIZE ? n : LIST_SIZE, pieces);
  }
  for (int i = 0; i < n; i++) values[i] = i < count ? Eval(pieces[i]) : def;
  return found;
}

bool QInfo::GetFloats(const char *path, int n, float *values, const float *defs) {
  char buf[BUF_SIZE], *pieces[LIST_SIZE];
  int count = 0;
  if (GetString(path, buf, nullptr)) {
    buf[LIST_SIZE - 1] = 0;
    count = SplitList(buf, n < LIST_SIZE ? n : LIST_SIZE, pieces);
  }
  for (int i = 0; i < n; i++) values[i] = i < count ? float(atof(pieces[i])) : defs ? defs[i] : 0;
  return true;
}

// ---- setters

bool QInfo::SetString(const char *path, const char *value) {
  if (!value) value = "";
  const char *p = path ? path : "", *start;
  int len, count = 0;
  while (NextComponent(p, start, len)) count++;
  if (count == 0) return false; // the root is a tree
  if (count > MAX_LEVEL) {
    // Deeper trees would not read back as they were written.
    qwarn("QInfo:SetString(); path '%s' nests too deep (max %d levels)", path, MAX_LEVEL);
    return false;
  }
  // Nor would a value over several lines, or a name the reader splits or
  // takes for a comment or a brace.
  if (strpbrk(value, "\r\n")) {
    qwarn("QInfo:SetString(); value for '%s' holds a line end; not stored", path);
    return false;
  }
  for (p = path; NextComponent(p, start, len);) {
    if (len > BUF_SIZE - 1 || strchr(";{}", start[0]) ||
        std::string(start, size_t(len)).find_first_of("\r\n =~") != std::string::npos) {
      qwarn("QInfo:SetString(); name in '%s' can't be kept in a settings file; not stored", path);
      return false;
    }
  }

  // Check first: a refused path changes nothing.
  QInfoNode *cur = root_;
  int existing = 0;
  for (p = path; NextComponent(p, start, len);) {
    if (cur->GetType() != QInfoNode::TREE) return false; // runs through a key
    QInfoNode *found = cur->FindChild(start, len);
    if (!found) break;
    cur = found;
    existing++;
  }
  if (existing == count && cur->GetType() == QInfoNode::TREE) return false;

  // Storing into a deleted node makes it visible again; the deletion moves
  // down to its other children so that they stay hidden.
  bool changed = false;
  auto revive = [&](QInfoNode *n) {
    if (!n->IsDeleted()) return;
    n->SetFlags(n->GetFlags() & ~QInfoNode::DELETED);
    for (QInfoNode *c = n->GetChild(); c; c = c->GetNext())
      c->SetFlags(c->GetFlags() | QInfoNode::DELETED);
    changed = true;
  };
  cur = root_;
  revive(cur);
  int i = 0;
  for (p = path; NextComponent(p, start, len); i++) {
    QInfoNode *next = i < existing ? cur->FindChild(start, len) : nullptr;
    if (!next) {
      next = cur->AddChild(std::string(start, size_t(len)).c_str(),
                           i == count - 1 ? QInfoNode::KEY : QInfoNode::TREE);
      changed = true;
    }
    cur = next;
    revive(cur);
  }
  if (!cur->GetValue() || strcmp(cur->GetValue(), value) != 0) {
    cur->SetValue(value);
    changed = true;
  }
  if (changed) flags_ |= MODIFIED;
  return true;
}

namespace {

// A number as GetFloat reads it, and nothing else but blanks around it.
bool ReadsAsFloat(const char *text, float value) {
  char *end = nullptr;
  const double v = strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') end++;
  return *end == 0 && float(v) == value;
}

} // namespace

const char *QInfo::KeyText(const char *path) const {
  const QInfoNode *n = FindNode(path);
  return n && n->GetType() == QInfoNode::KEY ? n->GetValue() : nullptr;
}

bool QInfo::SetInt(const char *path, int value) {
  if (flags_ & KEEP_NUMBERS) {
    const char *old = KeyText(path);
    // An expression that gives the number stays: it reads back the same.
    // A deleted key comes back with its text.
    if (old && strpbrk(old, "0123456789") && Eval(old) == value)
      return SetString(path, std::string(old).c_str());
  }
  char buf[32];
  snprintf(buf, sizeof buf, "%d", value);
  return SetString(path, buf);
}

bool QInfo::SetFloat(const char *path, float value) {
  if (flags_ & KEEP_NUMBERS) {
    const char *old = KeyText(path);
    if (old && ReadsAsFloat(old, value)) return SetString(path, std::string(old).c_str());
  }
  char buf[64];
  snprintf(buf, sizeof buf, "%f", double(value));
  return SetString(path, buf);
}

bool QInfo::SetFloats(const char *path, int n, const float *values) {
  if (flags_ & KEEP_NUMBERS && n > 0 && n < LIST_SIZE) {
    if (const char *old = KeyText(path); old && strlen(old) < LIST_SIZE) {
      // As GetFloats reads it back, and no more numbers than stored.
      char buf[LIST_SIZE], *pieces[LIST_SIZE];
      snprintf(buf, sizeof buf, "%s", old);
      bool same = SplitList(buf, LIST_SIZE, pieces) == n;
      for (int i = 0; same && i < n; i++) same = ReadsAsFloat(pieces[i], values[i]);
      if (same) return SetString(path, std::string(old).c_str());
    }
  }
  std::string text;
  char buf[64];
  for (int i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, i ? " %f" : "%f", double(values[i]));
    text += buf;
  }
  return SetString(path, text.c_str());
}

bool QInfo::SetIntUnlessDefault(const char *path, int value, int def) {
  if (value == def && !FindVisible(path)) return true;
  return SetInt(path, value);
}

bool QInfo::SetFloatUnlessDefault(const char *path, float value, float def) {
  if (value == def && !FindVisible(path)) return true;
  return SetFloat(path, value);
}

bool QInfo::SetFloatsUnlessZero(const char *path, int n, const float *values) {
  bool zero = true;
  for (int i = 0; i < n; i++) zero &= values[i] == 0;
  if (zero && !FindVisible(path)) return true;
  return SetFloats(path, n, values);
}

bool QInfo::Delete(const char *path) {
  QInfoNode *n = FindNode(path);
  if (!n) return false;
  n->SetFlags(n->GetFlags() | QInfoNode::DELETED);
  flags_ |= MODIFIED;
  return true;
}

// ---- dumps and sorting

void QInfo::Dump(const char *title, int f) {
  qstring path;
  if (f & 1) {
    qdbg("QInfo(%s) [%s] - UNUSED KEYS ONLY\n", fileName_, Text(title));
    QInfoNode::Walk(
        root_->GetChild(),
        [&](QInfoNode *n, int) {
          if (n->GetType() == QInfoNode::KEY && !n->IsRead()) {
            n->GetPath(path);
            qwarn("- %s (=%s)\n", path.GetCString(), Text(n->GetValue()));
          }
          return true;
        },
        [](QInfoNode *, int) {});
    return;
  }
  qmsg("QInfo(%s) [%s]\n", fileName_, Text(title));
  auto indent = [](int depth) { return std::string(depth ? size_t(depth) * 2 : 1, ' '); };
  QInfoNode::Walk(
      root_->GetChild(),
      [&](QInfoNode *n, int depth) {
        std::string in = indent(depth);
        qmsg("%s%s=%s\n", in.c_str(), n->GetName(), Text(n->GetValue()));
        if (n->GetType() != QInfoNode::TREE) return false;
        qmsg("%s{\n", in.c_str());
        if (n->GetChild()) return true;
        qmsg("%s}\n", in.c_str());
        return false;
      },
      [&](QInfoNode *, int depth) { qmsg("%s}\n", indent(depth).c_str()); });
}

void QInfo::DumpRaw() {
  printf("-----\n");
  root_->Dump();
  printf("-----\n");
  fflush(stdout);
}

namespace {

// Bubble sort of one child list by name; comments stay where they are and
// nothing is swapped across them.
void SortChildren(QInfoNode *tree) {
  qmsg("Sort level (%s)\n", tree->GetName());
  for (;;) {
    bool swapped = false;
    QInfoNode *prev = nullptr, *a = tree->GetChild();
    while (a && a->GetNext()) {
      QInfoNode *b = a->GetNext();
      if (!a->IsComment() && !b->IsComment()) {
        qmsg("Cmp %s - %s [%p - %p]\n", a->GetName(), b->GetName(), (void *)a, (void *)b);
        if (strcmp(a->GetName(), b->GetName()) > 0) {
          qmsg("Swap!\n");
          tree->MoveChildBack(prev, a);
          if (!prev) qmsg("New root child %p\n", (void *)b);
          swapped = true;
          prev = b;
          continue;
        }
      }
      prev = a;
      a = b;
    }
    if (!swapped) break;
    qmsg("Run again\n");
  }
}

} // namespace

void QInfo::Sort() {
  SortChildren(root_);
  QInfoNode::Walk(
      root_->GetChild(),
      [](QInfoNode *n, int) {
        if (n->GetType() != QInfoNode::TREE || !n->GetChild()) return false;
        SortChildren(n);
        return true;
      },
      [](QInfoNode *, int) {});
  flags_ |= MODIFIED;
}
