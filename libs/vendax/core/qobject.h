// Base of most classes of the library: a name, a class name and a debug print.
#pragma once

class QObject {
public:
  QObject();
  QObject(const QObject &o); // the copy holds its own copy of the name
  QObject &operator=(const QObject &o);

  virtual const char *ClassName() const = 0;
  virtual void DbgPrint() const; // "@%p %s (class %s)\n" through qmsg
  virtual ~QObject();

  const char *GetName() const;    // "<unnamed_QObject>" when it has none
  void SetName(const char *name); // null stores "<null-named>"

private:
  char *name_; // qstrdup copy, or null
};

// The library is built without the list of live objects; these say so.
void QObjectReport(const char *title);
void QObjectReportNew(const char *title);
