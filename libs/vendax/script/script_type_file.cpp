/*
 * Runs the inherited storage operations and then empties the scratch reference through Done(), on
 * failure as well as success, so that the stack values and variables remain the only holders.
 */
#include "vendax/script/script_type_file.h"

#include "vendax/core/qfile.h"

bool QScriptStackTypeFile::PushVariable(int id) { return Done(QScriptStackType::PushVariable(id)); }
bool QScriptStackTypeFile::PopAt(int *depth) { return Done(QScriptStackType::PopAt(depth)); }
bool QScriptStackTypeFile::Pop() { return Done(QScriptStackType::Pop()); }
bool QScriptStackTypeFile::CopyAt(int *depth) { return Done(QScriptStackType::CopyAt(depth)); }
bool QScriptStackTypeFile::CopyTop() { return Done(QScriptStackType::CopyTop()); }
// The scratch value is empty between operations, so this pushes null unless a caller has filled it
// through GetScratch().
bool QScriptStackTypeFile::PushScratch() { return Done(QScriptStackType::PushScratch()); }

bool QScriptStackTypeFile::PopAsBool(bool *out) {
  if (!valueStack_->Pop(typeIndex_, scratch)) return Done(false);
  *out = scratch != nullptr;
  return Done(true);
}

bool QScriptStackTypeFile::Assign(int *id) {
  // Checked before the pop, so a refusal leaves the stack as it was.
  if (varStack_->FindVariable(*id) && varStack_->GetFoundType() != typeIndex_)
    return WrongVariable(*id);
  if (valueStack_->GetTopType() != typeIndex_) return false;
  if (!valueStack_->Pop(typeIndex_, scratch)) return Done(false);
  varStack_->Set(*id, typeIndex_, scratch);
  return Done(valueStack_->Push(typeIndex_, scratch));
}
