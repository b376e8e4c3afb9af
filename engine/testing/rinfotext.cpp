/*
 * Builds a tree from the dotted keys, one node per name, then prints it depth first with children
 * in braces. Lines without '=' are gathered apart and come out ahead of the tree, wherever they
 * stood.
 */
#include "engine/testing/rinfotext.h"

#include <memory>
#include <sstream>
#include <vector>

namespace {

struct Node {
  std::string name, value;
  bool hasValue = false;
  std::vector<std::unique_ptr<Node>> children; // in the order first named
  // Finds or creates, so keys sharing a prefix merge into one node and a repeated key keeps its
  // last value.
  Node *Child(const std::string &n) {
    for (auto &c : children)
      if (c->name == n) return c.get();
    children.push_back(std::make_unique<Node>());
    children.back()->name = n;
    return children.back().get();
  }
};

void Emit(const Node &n, int depth, std::string &out) {
  std::string indent(size_t(depth) * 2, ' ');
  out += indent + n.name;
  if (n.hasValue) out += "=" + n.value;
  out += "\n";
  if (n.children.empty()) return;
  out += indent + "{\n";
  for (auto &c : n.children) Emit(*c, depth + 1, out);
  out += indent + "}\n";
}

} // namespace

std::string RInfoText(const std::string &dottedLines) {
  Node root;
  std::string comments;
  std::istringstream in(dottedLines);
  std::string line;
  while (std::getline(in, line)) {
    // Only the first '=' splits, so "a=b=c" gives a the value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (!line.empty()) comments += "; " + line + "\n";
      continue;
    }
    Node *n = &root;
    std::string key = line.substr(0, eq);
    for (size_t start = 0;;) {
      size_t dot = key.find('.', start);
      // For "a.b" this takes "a", then "b"; without a further dot the count is huge and substr
      // stops at the key's end.
      n = n->Child(key.substr(start, dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    n->value = line.substr(eq + 1);
    n->hasValue = true;
  }
  std::string out = comments;
  for (auto &c : root.children) Emit(*c, 0, out);
  return out;
}
