#include "vendax/script/script_type_file.h"

#include "vendax/core/qfile.h"

bool QScriptStackTypeFile::PushVariable(int id) { return Done(QScriptStackType::PushVariable(id)); }
bool QScriptStackTypeFile::PopAt(int *depth) { return Done(QScriptStackType::PopAt(depth)); }
bool QScriptStackTypeFile::Pop() { return Done(QScriptStackType::Pop()); }
bool QScriptStackTypeFile::CopyAt(int *depth) { return Done(QScriptStackType::CopyAt(depth)); }
bool QScriptStackTypeFile::CopyTop() { return Done(QScriptStackType::CopyTop()); }
bool QScriptStackTypeFile::PushScratch() { return Done(QScriptStackType::PushScratch()); }

bool QScriptStackTypeFile::PopAsBool(bool *out) {
  if (!valueStack->Pop(typeIndex, scratch)) return Done(false);
  *out = scratch != nullptr;
  return Done(true);
}

bool QScriptStackTypeFile::Assign(int *id) {
  if (varStack->FindVariable(*id) && varStack->GetFoundType() != typeIndex)
    return WrongVariable(*id);
  if (valueStack->GetTopType() != typeIndex) return false;
  if (!valueStack->Pop(typeIndex, scratch)) return Done(false);
  varStack->Set(*id, typeIndex, scratch);
  return Done(valueStack->Push(typeIndex, scratch));
}
