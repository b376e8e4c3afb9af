/*
 * Builds a tree of elements from XML text, finds and changes nodes by dotted path, and writes the
 * tree back as text. A root created without a name sits above the document's top elements: Parse
 * hangs them under it and Find starts from it. Load passes a file's bytes to Parse, which adds to
 * whatever the tree already holds. Each node owns its children and attributes, so deleting the
 * root ends the life of every node pointer handed out.
 */
#include "vendax/core/qxml.h"

#include "vendax/core/eval.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int CHILD_GROWTH = 5;
constexpr int OUTPUT_BLOCK = 5120;

// Searches by length because the text need not end in a zero. The check comes first since a
// negative distance would turn into a huge size_t.
const char *findChar(const char *p, const char *end, char c) {
  if (p >= end) return nullptr;
  return static_cast<const char *>(memchr(p, c, size_t(end - p)));
}

// Output into a caller's fixed buffer or a growing one of our own.
class XmlWriter {
public:
  XmlWriter(char *buffer, int size)
      : buf_(buffer), size_(size), len_(0), growable_(!buffer), failed_(false) {
    if (growable_) {
      buf_ = static_cast<char *>(qmalloc(OUTPUT_BLOCK));
      this->size_ = buf_ ? OUTPUT_BLOCK : 0;
      if (!buf_) failed_ = true;
    }
    if (buf_ && this->size_ > 0)
      buf_[0] = 0;
    else
      failed_ = true;
  }

  void Put(const char *s) { Put(s, int(strlen(s))); }
  void Put(const char *s, int n) {
    if (failed_) return;
    // The 1 is for the terminating zero. With 5100 bytes held and 30 to add, 5131 exceeds 5120 and
    // the loop below settles on 10240.
    if (len_ + n + 1 > size_) {
      if (!growable_) {
        qerr("QXmlNode: OutputXml; Buffer not large enough!\n");
        // The flag stays set, so no later, shorter piece slips in after a gap; the buffer keeps
        // the pieces that fitted, still terminated.
        failed_ = true;
        return;
      }
      int newSize = size_;
      while (len_ + n + 1 > newSize) newSize += OUTPUT_BLOCK;
      char *grown = static_cast<char *>(qmalloc(size_t(newSize)));
      if (!grown) {
        failed_ = true;
        return;
      }
      memcpy(grown, buf_, size_t(len_) + 1);
      qfree(buf_);
      buf_ = grown;
      size_ = newSize;
    }
    memcpy(buf_ + len_, s, size_t(n));
    len_ += n;
    buf_[len_] = 0;
  }

  // Writes a node and, by calling itself, everything under it. Without a name only the value or
  // the children come out; with neither children nor value the tag closes itself.
  void Node(const QXmlNode *node) {
    bool named = *node->GetName() != 0;
    bool open = node->GetChildCount() > 0 || *node->GetValue() != 0;
    if (named) {
      Put("<");
      Put(node->GetName());
      for (int i = 0; i < node->GetAttributeCount(); i++) {
        const QXmlAttribute *a = node->GetAttributeAt(i);
        Put(" ");
        Put(a->name.GetCString());
        Put("=\"");
        Put(a->value.GetCString());
        Put("\"");
      }
      Put(open ? ">" : " />");
    }
    // Parse leaves stray text from around the children in a parent's value, so a value is written
    // for leaves only.
    if (node->GetChildCount() == 0) Put(node->GetValue());
    for (int i = 0; i < node->GetChildCount() && !failed_; i++) Node(node->GetChild(i));
    if (named && open) {
      Put("</");
      Put(node->GetName());
      Put(">");
    }
  }

  // The writer has no destructor: the buffer outlives it and belongs to the caller.
  char *Result() const { return buf_; }

private:
  char *buf_;
  int size_;
  int len_;
  bool growable_;
  bool failed_;
};

} // namespace

// ---------------------------------------------------------------------------
// QXmlNode

QXmlNode::QXmlNode(QXmlNode *parent)
    : name_(""), value_(""), parent_(parent), children_(nullptr), count_(0), capacity_(0),
      attributes_(nullptr), attributeCount_(0) {}

QXmlNode::~QXmlNode() {
  for (int i = 0; i < attributeCount_; i++) delete attributes_[i];
  qfree(attributes_);
  for (int i = 0; i < count_; i++) delete children_[i];
  qfree(children_);
}

// A full pointer array is replaced, the sixth child taking the capacity from 5 to 10, but the
// nodes themselves don't move, so child pointers stay valid. Null means the array couldn't grow,
// with the node unchanged.
QXmlNode *QXmlNode::AddChild() {
  if (count_ == capacity_) {
    QXmlNode **grown =
        static_cast<QXmlNode **>(qcalloc(sizeof(QXmlNode *) * size_t(capacity_ + CHILD_GROWTH)));
    if (!grown) return nullptr;
    // children_ is still null at the first growth, and memcpy must not be given a null pointer.
    if (count_) memcpy(grown, children_, sizeof(QXmlNode *) * size_t(count_));
    qfree(children_);
    children_ = grown;
    capacity_ += CHILD_GROWTH;
  }
  QXmlNode *child = new QXmlNode(this);
  children_[count_++] = child;
  return child;
}

QXmlNode *QXmlNode::GetChild(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  return children_[i];
}

void QXmlNode::SetName(const char *text) { name_ = text ? text : ""; }
void QXmlNode::SetValue(const char *text) { value_ = text ? text : ""; }
void QXmlNode::SetValue(int n) { value_ = n; }

// Appends without looking for the name, so duplicates can arise; GetAttribute and SetAttribute
// then act on the first.
void QXmlNode::AddAttribute(const char *attrName, const char *text) {
  QXmlAttribute **grown =
      static_cast<QXmlAttribute **>(qcalloc(sizeof(QXmlAttribute *) * size_t(attributeCount_ + 1)));
  if (!grown) return;
  if (attributeCount_)
    memcpy(grown, attributes_, sizeof(QXmlAttribute *) * size_t(attributeCount_));
  qfree(attributes_);
  attributes_ = grown;
  QXmlAttribute *a = new QXmlAttribute;
  a->name = attrName ? attrName : "";
  a->value = text ? text : "";
  attributes_[attributeCount_++] = a;
}

void QXmlNode::AddAttribute(const char *attrName, int n) {
  // The longest int, -2147483648, needs 11 characters and the zero.
  char text[16];
  snprintf(text, sizeof text, "%d", n);
  AddAttribute(attrName, text);
}

const char *QXmlNode::GetAttribute(const char *attrName) const {
  if (!attrName) return nullptr;
  for (int i = 0; i < attributeCount_; i++)
    if (attributes_[i]->name == attrName) return attributes_[i]->value.GetCString();
  return nullptr;
}

void QXmlNode::SetAttribute(const char *attrName, const char *text) {
  if (!attrName) return;
  for (int i = 0; i < attributeCount_; i++) {
    if (attributes_[i]->name == attrName) {
      attributes_[i]->value = text ? text : "";
      return;
    }
  }
  AddAttribute(attrName, text);
}

const QXmlAttribute *QXmlNode::GetAttributeAt(int i) const {
  if (i < 0 || i >= attributeCount_) return nullptr;
  return attributes_[i];
}

// ---------------------------------------------------------------------------
// QXml

QXml::QXml() : root_(new QXmlNode) {}

QXml::~QXml() { delete root_; }

void QXml::Load(const char *fileName) {
  FILE *fp = fileName ? fopen(fileName, "rb") : nullptr;
  if (!fp) {
    printf("QXml: Error opening file: %s\n", fileName ? fileName : "(null)");
    return;
  }
  std::string text;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, fp)) > 0) text.append(block, n);
  fclose(fp);
  Parse(text.data(), int(text.size()));
}

// The written form recurses per element; this walks the same steps with the
// current node in hand, so the depth of a document costs no stack.
void QXml::Parse(const char *text, int length) {
  if (!text || length <= 0) return;
  const char *p = text;
  const char *end = text + length;
  // node is the element whose content is being read and depth its distance from the root; the two
  // must change together. Errors return at once and keep the nodes built so far.
  QXmlNode *node = root_;
  int depth = 0;
  while (p < end) {
    const char *lt = findChar(p, end, '<');
    if (!lt) return;
    // Each '<' ends a stretch of text, which replaces the current node's value. In a leaf the end
    // tag's '<' comes last, so the text before it is what stays.
    node->SetValue(std::string(p, lt).c_str());
    if (lt + 1 < end && lt[1] == '/') {
      // End tags are not matched by name; the outermost one ends the parse.
      if (depth == 0) return;
      node = node->GetParent();
      depth--;
      p = lt + 1;
      continue;
    }
    const char *nameStart = lt + 1;
    const char *nameEnd = nameStart;
    while (nameEnd < end && *nameEnd != ' ' && *nameEnd != '>') nameEnd++;
    if (nameEnd >= end) {
      qerr("QXml: Error during xml parsing.\n");
      return;
    }
    std::string tagName(nameStart, nameEnd);
    if (tagName.find("?xml") != std::string::npos) {
      const char *next = findChar(lt + 1, end, '<');
      if (!next) return;
      p = next;
      continue;
    }
    if (tagName.find('/') != std::string::npos) {
      p = lt + 1;
      continue;
    }
    // Deleting and writing the tree recurse once per level, so this also bounds their stack use
    // for parsed text.
    if (depth >= MAX_DEPTH) {
      qerr("QXml: Error during xml parsing.\n");
      return;
    }
    // The child joins the tree before its attributes are read, so an error further on leaves it
    // there with those read so far.
    QXmlNode *child = node->AddChild();
    if (!child) return;
    child->SetName(tagName.c_str());
    if (!findChar(nameStart, end, '>')) {
      qerr("QXml: No tag end for tag: %s.\n", tagName.c_str());
      return;
    }
    const char *q = nameEnd;
    bool empty = false;
    // One attribute per round. For x="1" attrEnd stops at the '=', v skips to the 1, valueEnd
    // finds the closing quote and q resumes after it. The loop ends with q on '>' or '/'.
    for (;;) {
      while (q < end && (*q == ' ' || *q == '?')) q++;
      if (q >= end) {
        qerr("QXml: No tag end for tag: %s.\n", tagName.c_str());
        return;
      }
      if (*q == '>') break;
      if (*q == '/') {
        empty = true;
        break;
      }
      const char *attrEnd = q;
      while (attrEnd < end && *attrEnd != ' ' && *attrEnd != '=') attrEnd++;
      if (attrEnd >= end) {
        qerr("QXml: Expected a parameter.\n");
        return;
      }
      const char *v = attrEnd;
      while (v < end && (*v == ' ' || *v == '"' || *v == '\'' || *v == '=')) v++;
      if (v >= end || *v == '>') {
        qerr("QXml: Expected parameter value.\n");
        return;
      }
      const char *valueEnd = v;
      while (valueEnd < end && *valueEnd != '"' && *valueEnd != '\'') valueEnd++;
      if (valueEnd >= end) {
        qerr("QXml: Could not determine parameter value ending.\n");
        return;
      }
      child->AddAttribute(std::string(q, attrEnd).c_str(), std::string(v, valueEnd).c_str());
      q = valueEnd + 1;
    }
    // An empty element is never made the current node, so depth stays and what follows belongs to
    // the same parent.
    if (empty) {
      const char *gt = findChar(q, end, '>');
      if (!gt) return;
      p = gt + 1;
      continue;
    }
    node = child;
    depth++;
    p = q + 1;
  }
}

// Walks down from the root one path part at a time. Empty parts are skipped, so "a..b" equals
// "a.b" and an empty path gives the root. With create, "a.b" in an empty tree makes a, then b
// under it.
QXmlNode *QXml::Find(const char *path, bool create) {
  if (!path) return nullptr;
  QXmlNode *node = root_;
  const char *s = path;
  while (*s) {
    const char *dot = strchr(s, '.');
    const char *e = dot ? dot : s + strlen(s);
    if (e == s) {
      s++;
      continue;
    }
    std::string name(s, e);
    int skip = 0;
    size_t bracket = name.find('[');
    if (bracket != std::string::npos) {
      skip = atoi(name.c_str() + bracket + 1);
      name.resize(bracket);
    }
    QXmlNode *found = nullptr;
    for (int i = 0; i < node->GetChildCount(); i++) {
      QXmlNode *c = node->GetChild(i);
      if (strcmp(c->GetName(), name.c_str()) != 0) continue;
      // For "b[1]" skip starts at 1: the first b lowers it to 0 and is passed over, the second is
      // taken.
      if (skip-- > 0) continue;
      found = c;
      break;
    }
    if (!found) {
      if (!create) return nullptr;
      found = node->AddChild();
      if (!found) return nullptr;
      found->SetName(name.c_str());
    }
    node = found;
    s = *e ? e + 1 : e;
  }
  return node;
}

const char *QXml::GetString(const char *path) {
  QXmlNode *n = Find(path, false);
  return n ? n->GetValue() : nullptr;
}

int QXml::GetInt(const char *path) {
  QXmlNode *n = Find(path, false);
  return n ? Eval(n->GetValue()) : 0;
}

void QXml::SetString(const char *path, const char *text) {
  QXmlNode *n = Find(path, true);
  // n is null for a null path or when a node couldn't be added; the text is then dropped.
  if (n) n->SetValue(text);
}

void QXml::SetInt(const char *path, int v) {
  QXmlNode *n = Find(path, true);
  if (n) n->SetValue(v);
}

const char *QXml::GetAttribute(const char *path, const char *attrName) {
  QXmlNode *n = Find(path, false);
  return n ? n->GetAttribute(attrName) : nullptr;
}

void QXml::SetAttribute(const char *path, const char *attrName, const char *text) {
  QXmlNode *n = Find(path, true);
  if (n) n->SetAttribute(attrName, text);
}

void QXml::SetAttribute(const char *path, const char *attrName, int v) {
  char text[16];
  snprintf(text, sizeof text, "%d", v);
  SetAttribute(path, attrName, text);
}

int QXml::GetChildCount(const char *path) {
  QXmlNode *n = Find(path, false);
  return n ? n->GetChildCount() : 0;
}

// Only the parts before the last dot go through Find and may carry an index: "a[1].b" counts the b
// children of the second a. The last part is compared as it stands.
int QXml::CountNamed(const char *path) {
  if (!path) return 0;
  const char *dot = strrchr(path, '.');
  QXmlNode *parent = dot ? Find(std::string(path, dot).c_str(), false) : root_;
  const char *last = dot ? dot + 1 : path;
  if (!parent) return 0;
  int n = 0;
  for (int i = 0; i < parent->GetChildCount(); i++)
    if (strcmp(parent->GetChild(i)->GetName(), last) == 0) n++;
  return n;
}

// While the root has no name, its children follow the declaration directly. When space or memory
// runs out midway, the text up to that point is returned.
char *QXml::OutputXml(char *buffer, int size) {
  XmlWriter w(buffer, size);
  w.Put("<?xml version=\"1.0\"?>");
  w.Node(root_);
  return w.Result();
}
