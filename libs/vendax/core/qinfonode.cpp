#include "vendax/core/qinfonode.h"

#include "vendax/core/memory.h"

#include <cstdio>
#include <cstring>

QInfoNode::QInfoNode(const char *s, int t) : type_(t), name_(s) {}

QInfoNode::~QInfoNode() {
  qfree(value_);
  QInfoNode *c = child_, *n = next_;
  child_ = next_ = nullptr;
  DeleteChain(c);
  DeleteChain(n);
}

// Trees may nest as deep as a file's braces go: free them without recursion by
// moving each child list in front of the siblings that follow.
void QInfoNode::DeleteChain(QInfoNode *n) {
  while (n) {
    if (n->child_) {
      n->lastChild_->next_ = n->next_;
      n->next_ = n->child_;
      n->child_ = n->lastChild_ = nullptr;
    }
    QInfoNode *following = n->next_;
    n->next_ = nullptr;
    delete n;
    n = following;
  }
}

QInfoNode *QInfoNode::AddChild(const char *s, int t) {
  QInfoNode *n = new QInfoNode(s, t);
  n->parent_ = this;
  if (lastChild_)
    lastChild_->next_ = n;
  else
    child_ = n;
  lastChild_ = n;
  ++childCount_;
  if (index_) {
    if (t != COMMENT) index_->emplace(n->name_.GetCString(), n);
  } else if (childCount_ >= INDEX_FROM) {
    IndexChildren();
  }
  return n;
}

void QInfoNode::IndexChildren() {
  if (!index_) index_ = std::make_unique<std::unordered_map<std::string_view, QInfoNode *>>();
  index_->clear();
  index_->reserve(size_t(childCount_));
  for (QInfoNode *n = child_; n; n = n->next_)
    if (n->type_ != COMMENT) index_->emplace(n->name_.GetCString(), n);
}

void QInfoNode::SetName(const char *s) {
  name_ = s;
  if (parent_ && parent_->index_) parent_->IndexChildren();
}

void QInfoNode::SetType(int t) {
  const bool matched = type_ != COMMENT;
  type_ = t;
  if (matched != (t != COMMENT) && parent_ && parent_->index_) parent_->IndexChildren();
}

void QInfoNode::MoveChildBack(QInfoNode *prev, QInfoNode *a) {
  QInfoNode *b = a->next_;
  a->next_ = b->next_;
  b->next_ = a;
  if (prev)
    prev->next_ = b;
  else
    child_ = b;
  if (lastChild_ == b) lastChild_ = a;
  // Which of two equal names comes first may have changed.
  if (index_ && strcmp(a->GetName(), b->GetName()) == 0) IndexChildren();
}

void QInfoNode::SetValue(const char *s) {
  char *copy = s ? qstrdup(s) : nullptr;
  qfree(value_);
  value_ = copy;
}

void QInfoNode::TakeValue(char *block) {
  qfree(value_);
  value_ = block;
}

bool QInfoNode::IsHidden() const {
  for (const QInfoNode *n = this; n; n = n->parent_)
    if (n->flags_ & DELETED) return true;
  return false;
}

QInfoNode *QInfoNode::FindChild(const char *s) const { return FindChild(s, int(strlen(s))); }

QInfoNode *QInfoNode::FindChild(const char *s, int len) const {
  if (index_) {
    auto it = index_->find(std::string_view(s, size_t(len)));
    return it == index_->end() ? nullptr : it->second;
  }
  for (QInfoNode *n = child_; n; n = n->next_) {
    if (n->type_ == COMMENT) continue;
    const char *name = n->name_.GetCString();
    if (strncmp(name, s, size_t(len)) == 0 && name[len] == 0) return n;
  }
  return nullptr;
}

void QInfoNode::GetPath(qstring &path) const {
  constexpr int MAX_NAMES = 10, MAX_LENGTH = 1023;
  const QInfoNode *names[MAX_NAMES];
  int count = 0;
  for (const QInfoNode *n = this; n->parent_ && count < MAX_NAMES; n = n->parent_)
    names[count++] = n;
  char buf[MAX_LENGTH + 1];
  int len = 0;
  buf[0] = 0;
  for (int i = count - 1; i >= 0; i--) {
    const char *s = names[i]->name_.GetCString();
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
        if (n->type_ == KEY)
          printf("node %s=%s\n", n->GetName(), n->value_ ? n->value_ : "<no value>");
        else if (n->type_ == TREE)
          printf("tree '%s'\n", n->GetName());
        else
          printf("(%s)\n", n->value_ ? n->value_ : "");
        return true;
      },
      [](QInfoNode *, int) {});
}
