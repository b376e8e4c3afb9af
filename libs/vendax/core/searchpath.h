// QPath: up to 20 folders in which a file is looked for, in the order added.
#pragma once

#include "vendax/core/qobject.h"

class qstring;

class QPath : public QObject {
public:
  enum { MAX_PATHS = 20 };

  QPath();
  ~QPath() override;
  const char *ClassName() const override { return "QPath"; }

  bool Add(const char *folder); // false (with a warning) when full
  void Clear();
  const char *GetPath(int i); // null (with a warning) out of range

  // "folder/name" for the first folder that holds the file, else the name
  // itself. The text lives in a shared buffer until the next call.
  const char *FindFile(const char *name);
  // out = the found path (true), or the name (false).
  bool FindFile(const char *name, qstring &out);

private:
  char *paths_[MAX_PATHS]; // owned copies
  int count_;
};
