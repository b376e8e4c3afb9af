/*
 * Keeps a tree's children in a linked list and, from the sixteenth child on, also in a hash table
 * holding the first child of each name. Appending extends both, while a rename, a change to or
 * from a comment and a swap of two equal names build the table anew from the list, since single
 * entries are not taken out of it. FindChild asks the table if there is one and otherwise scans
 * the list, with the same result.
 */
#include "vendax/core/qinfonode.h"

#include "vendax/core/memory.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

size_t NameHash(const char *s, size_t len) { return std::hash<std::string_view>()({s, len}); }

thread_local QInfoNode::Work indexWork;

} // namespace

QInfoNode::Work &QInfoNode::GetWork() { return indexWork; }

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
      // A tree A with children x and y before a sibling B becomes A, x, y, B. A is then deleted
      // with neither child nor sibling left, so its destructor finds no chain to follow and the
      // depth of the stack stays the same.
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
    if (t != COMMENT) IndexChild(n, NameHash(n->GetName(), strlen(n->GetName())));
  } else if (childCount_ >= INDEX_FROM) {
    // Comments count towards the sixteen though they are not indexed. The new child is already
    // linked, so the build takes it in.
    IndexChildren();
  }
  return n;
}

void QInfoNode::IndexChildren() {
  if (!index_) index_ = std::make_unique<Index>();
  // Sixteen children need at least 2 * 16 + 2 = 34 slots, so 32 doubles to 64. As childCount_
  // covers comments and repeated names too, the build itself never has to grow the table.
  size_t size = 32;
  while (size < 2 * size_t(childCount_) + 2) size *= 2;
  index_->slots = std::make_unique<Slot[]>(size);
  index_->size = size;
  index_->used = 0;
  for (QInfoNode *n = child_; n; n = n->next_)
    if (n->type_ != COMMENT) IndexChild(n, NameHash(n->GetName(), strlen(n->GetName())));
}

// Placed unless a child of that name came first.
void QInfoNode::IndexChild(QInfoNode *n, size_t hash) {
  // At least half the slots stay free, which is what ends the probe loops here and in FindChild.
  // With 64 slots the 33rd entry doubles the table.
  if (2 * (index_->used + 1) > index_->size) GrowIndex();
  const size_t mask = index_->size - 1;
  const char *name = n->GetName();
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot &slot = index_->slots[i];
    indexWork.probes++;
    if (!slot.node) {
      slot = {hash, n};
      index_->used++;
      return;
    }
    if (slot.hash == hash) {
      indexWork.compares++;
      // A repeated name is left out; children arrive in list order, so the earlier one stays.
      if (strcmp(slot.node->GetName(), name) == 0) return;
    }
  }
}

// Twice the slots; the entries move by their kept hashes, the nodes untouched.
void QInfoNode::GrowIndex() {
  const size_t size = index_->size * 2, mask = size - 1;
  auto slots = std::make_unique<Slot[]>(size);
  for (size_t k = 0; k < index_->size; k++) {
    const Slot &old = index_->slots[k];
    if (!old.node) continue;
    size_t i = old.hash & mask;
    while (slots[i].node) i = (i + 1) & mask;
    slots[i] = old;
    indexWork.moves++;
  }
  index_->slots = std::move(slots);
  index_->size = size;
}

void QInfoNode::SetName(const char *s) {
  name_ = s;
  // The slot was chosen by the old name's hash, and another child may now be the first of either
  // name.
  if (parent_ && parent_->index_) parent_->IndexChildren();
}

void QInfoNode::SetType(int t) {
  const bool matched = type_ != COMMENT;
  type_ = t;
  if (matched != (t != COMMENT) && parent_ && parent_->index_) parent_->IndexChildren();
}

// Child a must not be the last one, and prev must be the child right before it.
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
  // Copied before the old value is freed, so s may point into that value.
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
    const size_t hash = NameHash(s, size_t(len)), mask = index_->size - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot &slot = index_->slots[i];
      indexWork.probes++;
      // Entries are not removed one by one, so a free slot proves the name absent.
      if (!slot.node) return nullptr;
      if (slot.hash != hash) continue;
      indexWork.compares++;
      const char *name = slot.node->GetName();
      // The text need not end at len: the first 2 characters of "ab.c" match a child "ab" but not
      // "abc".
      if (strncmp(name, s, size_t(len)) == 0 && name[len] == 0) return slot.node;
    }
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
