// The info-format writer. A settings file is replaced only by a complete new
// one (replacefile.h), so a save that fails or is killed keeps the old file.
#include "vendax/core/qinfo.h"

#include "vendax/core/log.h"
#include "vendax/core/replacefile.h"

#include <string>

namespace {

void Indent(std::string &out, int depth) { out.append(size_t(depth) * 2, ' '); }

// The tree as text; the root writes no head and no braces.
void Format(QInfoNode *root, std::string &out) {
  if (root->IsDeleted()) return;
  qstring path;
  QInfoNode::Walk(
      root->GetChild(),
      [&](QInfoNode *n, int depth) {
        // False also keeps the walk out of the children, so a deleted tree goes with all it holds.
        if (n->IsDeleted()) return false;
        const char *value = n->GetValue();
        switch (n->GetType()) {
          case QInfoNode::COMMENT:
            Indent(out, depth);
            out += ';';
            if (value) out += value;
            out += '\n';
            return false;
          case QInfoNode::KEY:
            Indent(out, depth);
            out += n->GetName();
            out += '=';
            if (value) out += value;
            out += '\n';
            return false;
          case QInfoNode::TREE:
            Indent(out, depth);
            out += n->GetName();
            // A tree t that refers to a.b comes out as t~a.b, and its own children still follow in
            // braces.
            if (n->GetReference()) {
              n->GetReference()->GetPath(path);
              out += '~';
              out += path.GetCString();
            }
            if (value) {
              out += '=';
              out += value;
            }
            out += '\n';
            Indent(out, depth);
            out += "{\n";
            // The walk calls the closing step only for trees that have children, so an empty one
            // gets its brace here.
            if (n->GetChild()) return true;
            Indent(out, depth);
            out += "}\n";
            return false;
          default:
            qerr("QInfo:Write() internal error; unknown node type");
            return false;
        }
      },
      [&](QInfoNode *, int depth) {
        // The depth is the tree's own, not its children's, so this brace lines up with the opening
        // one.
        Indent(out, depth);
        out += "}\n";
      });
}

} // namespace

std::string QInfo::Format() const {
  // The member hides the function of the same name above, hence the :: in the call.
  std::string text;
  ::Format(root_, text);
  return text;
}

bool QInfo::Write(const char *path) {
  if (!path) {
    if (!(flags_ & MODIFIED)) return true;
    path = fileName_;
  }
  const std::string text = Format();
  if (!QReplaceFileContents(path, text.data(), text.size())) {
    qwarn("QInfo:Write(); file (%s) can't be written", path);
    return false;
  }
  // Reached only after a successful replace; a failed one leaves MODIFIED as it was, so a later
  // call without a path can try again.
  flags_ &= ~MODIFIED;
  return true;
}
