// One node of a settings tree: a comment, a key or a tree.
//
// Children form a singly linked list in file order; a new child is always
// appended at the end. Names may repeat (lookups find the first). A comment's
// name is ";" and its value is the comment text. A tree with many children
// also keeps them by name in one open-addressed table of hashes, so that a
// lookup costs the same in any file and reading or looking up n keys costs
// n times one key's work, with no block of its own a key.
#pragma once

#include "vendax/core/qstring.h"

#include <cstddef>
#include <memory>
#include <string_view>

class QInfo;

class QInfoNode {
public:
  enum { COMMENT = 0, KEY = 1, TREE = 2 }; // types
  enum { READ = 0x01, DELETED = 0x02 };    // flags

  QInfoNode(const char *name = nullptr, int type = KEY);
  // Deletes the node's children and the siblings after it.
  ~QInfoNode();
  QInfoNode(const QInfoNode &) = delete;
  QInfoNode &operator=(const QInfoNode &) = delete;

  // Creates a node and appends it to the child list.
  QInfoNode *AddChild(const char *name, int type = KEY);
  // Dotted path from below the root down to this node: at most the 10
  // innermost names and 1023 characters.
  void GetPath(qstring &path) const;
  // Raw print of this node, its children and the siblings after it to
  // standard output.
  void Dump() const;

  int GetType() const { return type_; }
  void SetType(int t);
  int GetFlags() const { return flags_; }
  void SetFlags(int f) { flags_ = f; }
  bool IsRead() const { return flags_ & READ; }
  bool IsDeleted() const { return flags_ & DELETED; }
  bool IsTree() const { return type_ == TREE; }
  bool IsKey() const { return type_ == KEY; }
  bool IsComment() const { return type_ == COMMENT; }
  // True when this node or a tree that holds it is deleted.
  bool IsHidden() const;

  const char *GetName() const { return name_.GetCString(); }
  void SetName(const char *s);
  const char *GetValue() const { return value_; } // null when it has none
  void SetValue(const char *s);                   // stores a copy; null removes it
  // Takes over a block from qmalloc/qstrdup as the value.
  void TakeValue(char *block);

  QInfoNode *GetNext() const { return next_; }
  QInfoNode *GetChild() const { return child_; }
  QInfoNode *GetReference() const { return reference_; }
  void SetReference(QInfoNode *n) { reference_ = n; }
  QInfoNode *GetParent() const { return parent_; }
  // First child of that name (comments never match), or null.
  QInfoNode *FindChild(const char *s) const;
  QInfoNode *FindChild(const char *s, int len) const;
  // Swaps child a (after prev, null when a is the first) with the child after it.
  void MoveChildBack(QInfoNode *prev, QInfoNode *a);

  // Visits first, the siblings after it and, where enter(node, depth) returns
  // true, their children, depth first and without recursion (trees nest as
  // deep as a file's braces go). leave(tree, depth) follows the children of
  // a tree that was entered.
  template <class Enter, class Leave> static void Walk(QInfoNode *first, Enter enter, Leave leave);

  // The work of the indexes, counted for the calling thread (tests): slots
  // looked at, names compared, and entries moved when an index grew.
  struct Work {
    size_t probes = 0, compares = 0, moves = 0;
  };
  static Work &GetWork();

private:
  friend class QInfo;
  static void DeleteChain(QInfoNode *n);
  void IndexChildren(); // anew, from the list
  void IndexChild(QInfoNode *n, size_t hash);
  void GrowIndex();

  // Below this many children a scan is as quick as the index.
  static constexpr int INDEX_FROM = 16;

  // The first child of each name: its name's hash, null for a free slot.
  struct Slot {
    size_t hash;
    QInfoNode *node;
  };
  struct Index {
    std::unique_ptr<Slot[]> slots;
    size_t size = 0, used = 0; // size a power of two, at most half used
  };

  int type_;
  int flags_ = 0;
  char *value_ = nullptr;
  qstring name_;
  QInfoNode *next_ = nullptr;
  QInfoNode *child_ = nullptr;
  QInfoNode *reference_ = nullptr;
  QInfoNode *parent_ = nullptr;
  QInfoNode *lastChild_ = nullptr; // appending stays cheap in long lists
  int childCount_ = 0;
  std::unique_ptr<Index> index_;
};

template <class Enter, class Leave>
void QInfoNode::Walk(QInfoNode *first, Enter enter, Leave leave) {
  QInfoNode *n = first;
  int depth = 0;
  while (n) {
    if (enter(n, depth) && n->child_) {
      n = n->child_;
      depth++;
      continue;
    }
    while (!n->next_) {
      if (--depth < 0) return;
      n = n->parent_;
      leave(n, depth);
    }
    n = n->next_;
  }
}
