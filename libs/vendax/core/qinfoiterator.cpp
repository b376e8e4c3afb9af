#include "vendax/core/qinfoiterator.h"

#include "vendax/core/log.h"

QInfoIterator::QInfoIterator(QInfo *i, const char *path) : info(i) {
  node = info ? info->FindNode(path) : nullptr;
  if (node && node->IsTree()) node = node->GetChild();
}

void QInfoIterator::MoveOn(bool descend) {
  if (descend && node->IsTree() && node->GetChild()) {
    // Too deep to stack: its children are walked, then the walk goes on
    // after the innermost stacked tree.
    if (level < QInfo::MAX_LEVEL)
      stack[level++] = node;
    else
      qerr("nestLevel>%d (QInfo::MAX_LEVEL) in QInfoIterator", QInfo::MAX_LEVEL);
    node = node->GetChild();
    return;
  }
  node = node->GetNext();
  while (!node && level > 0) node = stack[--level]->GetNext();
}

bool QInfoIterator::GetNext(qstring &path, bool descend) {
  while (node && node->IsComment()) MoveOn(false);
  if (!node) return false;
  node->GetPath(path);
  MoveOn(descend);
  return true;
}
