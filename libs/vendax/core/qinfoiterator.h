// Walks the nodes under a path of a settings tree in file order, giving the
// full dotted path of each key and tree. Comments are skipped; references are
// not followed and deleted nodes are not skipped. Owns nothing.
#pragma once

#include "vendax/core/qinfo.h"

class QInfoIterator {
public:
  // Starts at the first child of the tree the path names (null or "" for the
  // root), or at the key it names.
  QInfoIterator(QInfo *info, const char *path = nullptr);

  // The next node's path; with descend the walk goes into trees. False at the end.
  bool GetNext(qstring &path, bool descend = false);

private:
  void MoveOn(bool descend);

  QInfo *info_;
  QInfoNode *node_;
  QInfoNode *stack_[QInfo::MAX_LEVEL];
  int level_ = 0;
};
