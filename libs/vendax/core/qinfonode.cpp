#include "vendax/core/qinfonode.h"

#include "vendax/core/memory.h"

#include <cstdio>
#include <cstring>

QInfoNode::QInfoNode(const char *s, int t) : type(t), name(s) {}

QInfoNode::~QInfoNode() {
  qfree(value);
  QInfoNode *c = child, *n = next;
  child = next = nullptr;
  DeleteChain(c);
  DeleteChain(n);
}

// Trees may nest as deep as a file's braces go: free them without recursion by
// moving each child list in front of the siblings that follow.
void QInfoNode::DeleteChain(QInfoNode *n) {
  while (n) {
    if (n->child) {
      n->lastChild->next = n->next;
      n->next = n->child;
      n->child = n->lastChild = nullptr;
    }
    QInfoNode *following = n->next;
    n->next = nullptr;
    delete n;
    n = following;
  }
}

QInfoNode *QInfoNode::AddChild(const char *s, int t) {
  QInfoNode *n = new QInfoNode(s, t);
  n->parent = this;
  if (lastChild)
    lastChild->next = n;
  else
    child = n;
  lastChild = n;
  return n;
}

void QInfoNode::MoveChildBack(QInfoNode *prev, QInfoNode *a) {
  QInfoNode *b = a->next;
  a->next = b->next;
  b->next = a;
  if (prev)
    prev->next = b;
  else
    child = b;
  if (lastChild == b) lastChild = a;
}

void QInfoNode::SetValue(const char *s) {
  char *copy = s ? qstrdup(s) : nullptr;
  qfree(value);
  value = copy;
}

void QInfoNode::TakeValue(char *block) {
  qfree(value);
  value = block;
}

bool QInfoNode::IsHidden() const {
  for (const QInfoNode *n = this; n; n = n->parent)
    if (n->flags & DELETED) return true;
  return false;
}

QInfoNode *QInfoNode::FindChild(const char *s) const { return FindChild(s, int(strlen(s))); }

QInfoNode *QInfoNode::FindChild(const char *s, int len) const {
  for (QInfoNode *n = child; n; n = n->next) {
    if (n->type == COMMENT) continue;
    const char *name = n->name.GetCString();
    if (strncmp(name, s, size_t(len)) == 0 && name[len] == 0) return n;
  }
  return nullptr;
}

void QInfoNode::GetPath(qstring &path) const {
  constexpr int MAX_NAMES = 10, MAX_LENGTH = 1023;
  const QInfoNode *names[MAX_NAMES];
  int count = 0;
  for (const QInfoNode *n = this; n->parent && count < MAX_NAMES; n = n->parent) names[count++] = n;
  char buf[MAX_LENGTH + 1];
  int len = 0;
  buf[0] = 0;
  for (int i = count - 1; i >= 0; i--) {
    const char *s = names[i]->name.GetCString();
    if (i != count - 1 && len < MAX_LENGTH) buf[len++] = '.';
    while (*s && len < MAX_LENGTH) buf[len++] = *s++;
  }
  buf[len] = 0;
  path = buf;
}

void QInfoNode::Dump() const {
  Walk(
      const_cast<QInfoNode *>(this),
      [](QInfoNode *n, int) {
        if (n->type == KEY)
          printf("node %s=%s\n", n->GetName(), n->value ? n->value : "<no value>");
        else if (n->type == TREE)
          printf("tree '%s'\n", n->GetName());
        else
          printf("(%s)\n", n->value ? n->value : "");
        return true;
      },
      [](QInfoNode *, int) {});
}
