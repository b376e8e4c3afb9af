/*
 * Gives each object its own heap copy of its name, freed with the object, and prints it with
 * address and class name; the report functions only say that no object list is kept.
 */
#include "vendax/core/qobject.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

QObject::QObject() : name_(nullptr) {}

QObject::QObject(const QObject &o) : name_(o.name_ ? qstrdup(o.name_) : nullptr) {}

QObject &QObject::operator=(const QObject &o) {
  // Assigning an object to itself would otherwise free the name before it is copied.
  if (this != &o) {
    qfree(name_);
    name_ = o.name_ ? qstrdup(o.name_) : nullptr;
  }
  return *this;
}

QObject::~QObject() { qfree(name_); }

const char *QObject::GetName() const { return name_ ? name_ : "<unnamed_QObject>"; }

void QObject::SetName(const char *n) {
  // Copied before the old name is freed, so n may be this object's own GetName().
  char *copy = qstrdup(n ? n : "<null-named>");
  qfree(name_);
  name_ = copy;
}

void QObject::DbgPrint() const {
  qmsg("@%p %s (class %s)\n", static_cast<const void *>(this), GetName(), ClassName());
}

void QObjectReport(const char *title) {
  qmsg("### QObject report (%s) - QDBG_KEEP_OBJECT_LIST is not on in qobject ###\n",
       title ? title : "-");
}

void QObjectReportNew(const char *title) {
  qmsg("### New QObjects (%s) ###\n", title ? title : "-");
  qmsg("QDBG_KEEP_OBJECT_LIST is not on in qobject, so new QObjects can't be listed.\n");
}
