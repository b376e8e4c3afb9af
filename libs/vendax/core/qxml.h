// A small XML document: a tree of elements with a name, a text value and
// attributes, addressed by dotted paths such as "a.b[1].c" ([i] is the i-th
// child of that name, 0 when absent) and written back as one compact line.
//
// The reader knows no entities, comments, CDATA or namespaces; an element
// name ends at a space or '>'. Only leaf values are meaningful: a node with
// children keeps the text after its last child's end tag. Nothing is escaped
// on output.
#pragma once

#include "vendax/core/qstring.h"

struct QXmlAttribute {
  qstring name;
  qstring value;
};

class QXmlNode {
public:
  explicit QXmlNode(QXmlNode *parent = nullptr);
  ~QXmlNode(); // its attributes and, recursively, its children
  QXmlNode(const QXmlNode &) = delete;
  QXmlNode &operator=(const QXmlNode &) = delete;

  QXmlNode *AddChild();            // new empty child, last in order
  QXmlNode *GetChild(int i) const; // null out of range
  int GetChildCount() const { return count_; }
  QXmlNode *GetParent() const { return parent_; }

  void SetName(const char *text);
  void SetValue(const char *text);
  void SetValue(int n);
  const char *GetName() const { return name_.GetCString(); }
  const char *GetValue() const { return value_.GetCString(); }

  void AddAttribute(const char *attrName, const char *text);
  void AddAttribute(const char *attrName, int n);
  const char *GetAttribute(const char *attrName) const;      // first of that name, or null
  void SetAttribute(const char *attrName, const char *text); // replaces or appends
  int GetAttributeCount() const { return attributeCount_; }
  const QXmlAttribute *GetAttributeAt(int i) const;

private:
  qstring name_;
  qstring value_;
  QXmlNode *parent_;
  QXmlNode **children_;
  int count_;
  int capacity_; // grows by 5
  QXmlAttribute **attributes_;
  int attributeCount_;
};

class QXml {
public:
  QXml();
  ~QXml();
  QXml(const QXml &) = delete;
  QXml &operator=(const QXml &) = delete;

  void Load(const char *fileName);
  void Parse(const char *text, int length); // need not be zero-terminated

  QXmlNode *Find(const char *path, bool create = false);
  const char *GetString(const char *path); // null when absent
  int GetInt(const char *path);            // Eval of the value; 0 when absent
  void SetString(const char *path, const char *text);
  void SetInt(const char *path, int n);
  const char *GetAttribute(const char *path, const char *attrName);
  void SetAttribute(const char *path, const char *attrName, const char *text);
  void SetAttribute(const char *path, const char *attrName, int n);
  int GetChildCount(const char *path);
  // Children named after the last part of the path, of the node named by the
  // rest (the root when the path has no '.').
  int CountNamed(const char *path);

  // Without a buffer one of 5120 bytes is allocated and grown as needed (free
  // it with qfree); a given buffer of that size is fixed, and output stops
  // with an error where it runs out. The result is zero-terminated.
  char *OutputXml(char *buffer = nullptr, int size = 0);

  QXmlNode *GetRoot() { return root_; }

  enum { MAX_DEPTH = 1000 }; // deeper documents are refused

private:
  QXmlNode *root_;
};
