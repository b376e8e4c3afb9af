#include "vendax/core/curvekeys.h"

#include "vendax/core/qinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The node a path names through the tree's own children only: a tree reached
// through a reference belongs to someone else and is never removed from here.
QInfoNode *OwnNode(QInfo *info, const std::string &path) {
  QInfoNode *cur = info->GetRoot();
  const char *p = path.c_str();
  while (*p) {
    while (*p == '.') p++;
    if (!*p) break;
    const char *start = p;
    while (*p && *p != '.') p++;
    if (cur->GetType() != QInfoNode::TREE) return nullptr;
    cur = cur->FindChild(start, int(p - start));
    if (!cur) return nullptr;
  }
  return cur; // the root for an empty path
}

void Hide(QInfo *info, QInfoNode *n) {
  if (n->IsHidden()) return;
  n->SetFlags(n->GetFlags() | QInfoNode::DELETED);
  info->SetFlags(info->GetFlags() | QInfo::MODIFIED);
}

// The n of a name "point<n>" as the loader forms it; -1 for other names.
long long PointNumber(const char *name) {
  if (strncmp(name, "point", 5) != 0) return -1;
  const char *d = name + 5;
  size_t len = strlen(d);
  if (len == 0 || len > 12 || (d[0] == '0' && len > 1)) return -1;
  for (size_t i = 0; i < len; i++)
    if (d[i] < '0' || d[i] > '9') return -1;
  return strtoll(d, nullptr, 10);
}

} // namespace

std::string CurveKey(const char *name, const char *suffix) {
  return std::string(name ? name : "") + suffix;
}

std::string CurvePointKey(const char *name, int n, const char *field) {
  char buf[48];
  snprintf(buf, sizeof buf, ".point%d.%s", n, field);
  return std::string(name ? name : "") + buf;
}

bool CurveCountHeld(const QInfo *info, long long count) {
  long long bytes = 0;
  for (; info && bytes < count; info = info->GetFallback()) {
    QInfoNode *root = info->GetRoot();
    if (!root || !root->GetChild()) continue;
    QInfoNode::Walk(
        root->GetChild(),
        [&](QInfoNode *n, int) {
          // A line of text: the name, its value and the end of the line.
          bytes += (long long)strlen(n->GetName()) + 2;
          if (n->GetValue()) bytes += (long long)strlen(n->GetValue());
          return bytes < count;
        },
        [](QInfoNode *, int) {});
  }
  return count <= bytes;
}

void CurveDropTypeKey(QInfo *info, const char *name, int n) {
  QInfoNode *node = OwnNode(info, CurvePointKey(name, n, "type"));
  if (node) Hide(info, node);
}

void CurveDropPointsFrom(QInfo *info, const char *name, int count) {
  QInfoNode *tree = OwnNode(info, CurveKey(name, ""));
  if (!tree || tree->GetType() != QInfoNode::TREE) return;
  for (QInfoNode *c = tree->GetChild(); c; c = c->GetNext())
    if (!c->IsComment() && PointNumber(c->GetName()) >= count) Hide(info, c);
}
