// The language's file (36): a reference to an open QFile, or null. Every
// holder (variable, stack value) counts; the file closes with its last
// holder, so copies of a file variable never close it twice. The scratch
// value never keeps a file open between operations.
#pragma once

#include "vendax/script/script_code.h"
#include "vendax/script/script_type.h"

#include <memory>

typedef std::shared_ptr<QFile> QScriptFileValue;

class QScriptStackTypeFile : public QScriptStackType<QScriptFileValue> {
public:
  QScriptStackTypeFile() : QScriptStackType(QSCRIPT_TYPE_FILE) {}

  qstring GetName() override { return "file"; }
  qstring GetDescription() override { return "Read and Write from/to a file."; }
  bool PushVariable(int id) override; // a missing variable pushes null
  bool PopAt(int *depth) override;
  bool Pop() override;
  bool CopyAt(int *depth) override;
  bool CopyTop() override;
  bool PushScratch() override;
  bool PopAsBool(bool *out) override; // true when not null
  bool Assign(int *id) override;      // only from a file value

private:
  bool Done(bool result) {
    scratch.reset();
    return result;
  }
};
