#include "vendax/core/qinfoiterator.h"

#include "vendax/core/log.h"

QInfoIterator::QInfoIterator(QInfo *i, const char *path) : info_(i) {
  node_ = info_ ? info_->FindNode(path) : nullptr;
  if (node_ && node_->IsTree()) node_ = node_->GetChild();
}

void QInfoIterator::MoveOn(bool descend) {
  if (descend && node_->IsTree() && node_->GetChild()) {
    // Too deep to stack: its children are walked, then the walk goes on
    // after the innermost stacked tree.
    if (level_ < QInfo::MAX_LEVEL)
      stack_[level_++] = node_;
    else
      qerr("nestLevel>%d (QInfo::MAX_LEVEL) in QInfoIterator", QInfo::MAX_LEVEL);
    node_ = node_->GetChild();
    return;
  }
  node_ = node_->GetNext();
  while (!node_ && level_ > 0) node_ = stack_[--level_]->GetNext();
}

bool QInfoIterator::GetNext(qstring &path, bool descend) {
  while (node_ && node_->IsComment()) MoveOn(false);
  if (!node_) return false;
  node_->GetPath(path);
  MoveOn(descend);
  return true;
}
