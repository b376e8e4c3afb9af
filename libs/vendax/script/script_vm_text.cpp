// The text paths of the run loop: the fused ones (a text joined to a
// number's digits or to another text and assigned, length() of a text
// variable) and a text's add, assignment and pop.
// Out of line, so that the loop's number paths keep their code.
#include "vendax/script/script_builtin_funcs.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_number.h"
#include "vendax/script/script_type_int.h"
#include "vendax/script/script_type_string.h"
#include "vendax/script/script_vm.h"

#include <cstring>
#include <utility>

namespace {
using TextSlot = QScriptSlot<qstring>;

bool IsTextEntry(const QScriptStackEntry *e) {
  return e->type == QSCRIPT_TYPE_STRING && e->size == TextSlot::SIZE &&
         e->release == TextSlot::RELEASE;
}
} // namespace

// The value of an int or text variable outside the shared section, as the
// look-up by id finds it, through an instruction's cache (kept as the run
// loop keeps it for numbers: a global found stays while no look-up of a
// global can have changed); null for anything else.
uint8_t *QScriptVirtualMachine::VariableAt(QScriptVarCache &c, int id, int type) {
  QScriptVariableStack &vars = *varStack_;
  bool text = type == QSCRIPT_TYPE_STRING;
  int size = text ? TextSlot::SIZE : 4;
  QScriptSlotRelease release = text ? TextSlot::RELEASE : nullptr;
  if (c.layout != vars.layout_ && !(c.local < 0 && c.layout >= vars.globals_)) {
    if (!vars.FindVariable(id) || vars.GetFoundSection() == QSCRIPT_SECTION_SHARED) return nullptr;
    int section = vars.GetFoundSection();
    QScriptVariableEntry &e = vars.sections_[section][vars.GetFoundIndex()];
    if (e.type != type || e.size != size || e.release != release) return nullptr;
    // A local's place after the scope mark, as the loop's look-ups keep it
    // (taken for a global's, the cache would outlive the local).
    c = {vars.layout_, e.offset,
         section == QSCRIPT_SECTION_LOCAL ? (int32_t)(&e - vars.scope_) : -1};
  }
  return vars.buffer_ + c.offset;
}

// The first global text of id (what a look-up finds where no local can
// hide it), kept in c while no global look-up can have changed; null when
// it is no plain text.
uint8_t *QScriptVirtualMachine::GlobalText(QScriptVarCache &c, int id) {
  QScriptVariableStack &vars = *varStack_;
  if (uint8_t *v = vars.KeptGlobal(c)) return v;
  if (!vars.MayBeGlobal(id)) return nullptr;
  for (const QScriptVariableEntry &e : vars.sections_[QSCRIPT_SECTION_GLOBAL])
    if (e.id == id) {
      if (e.type != QSCRIPT_TYPE_STRING || e.size != TextSlot::SIZE ||
          e.release != TextSlot::RELEASE)
        return nullptr;
      c = {vars.layout_, e.offset, QScriptVariableStack::GLOBAL_CACHE};
      return vars.buffer_ + e.offset;
    }
  return nullptr;
}

// Done only when both operands are found and plain 8-bit texts (or the
// right one an int) and the result is not too long; then only the int's
// scratch value (when it is one) and the text's last one stay.
bool QScriptVirtualMachine::JoinText(QScriptInsn *in) {
  if (in->count > QScriptSteps(QSF_STRING_ADD_STORE)) return JoinTexts(in);
  auto text = [&](QScriptVarCache &c, int id) -> qstring * {
    uint8_t *slot = VariableAt(c, id, QSCRIPT_TYPE_STRING);
    return slot ? TextSlot::Box(slot) : nullptr;
  };
  const uint8_t *v = nullptr;
  if (in->single == QSF_PUSHVAR && !(v = VariableAt(in->var, in->a, QSCRIPT_TYPE_INT)))
    return false;
  qstring *w = text(in->store, in->storeId);
  const qstring *r = nullptr, *l;
  if (!w) return false;
  if (in->single == QSF_PUSH_STRING)
    r = &program_.String(in->a);
  else if (!v && (!(r = text(in->var, in->a)) || r->IsUnicode()))
    return false;
  l = in->kType == QSCRIPT_TYPE_STRING ? &program_.String(in->k) : text(in->var2, in->b);
  if (!l || l->IsUnicode()) return false;
  int32_t n = 0;
  if (v) memcpy(&n, v, 4);
  QScriptIntChars digits(n);
  const char *right = r ? r->GetCString() : digits.text;
  if (!in->arith2 && l->GetLength() + strlen(right) > QSCRIPT_MAX_TEXT) return false;
  if (v) intType_->GetScratch() = n;
  qstring &s = stringType_->GetScratch();
  s = *l;
  s += right;
  *w = s;
  currentType_ = QSCRIPT_TYPE_STRING;
  return true;
}

// A join of n operands: the instruction at in pushes the last one (a
// text), each pair after it the one before and its add (the one on top
// joined to what is under it, an int by its digits), then = assigns the
// text and the pop takes it. Done as JoinText when every text is a plain
// one of no zero byte and the stack has room for two texts: the text of
// them all, the last int pushed as the int's scratch value.
bool QScriptVirtualMachine::JoinTexts(QScriptInsn *in) {
  const int n = (in->count - 1) / 2;
  int32_t ints[QSCRIPT_JOIN_PARTS];
  const qstring *texts[QSCRIPT_JOIN_PARTS];
  int length = 0, lastInt = -1;
  // (Operand j is the one pushed j-th, by in[2 j - 1]; the first by in[0].)
  for (int j = 0; j < n; j++) {
    QScriptInsn &p = in[j ? 2 * j - 1 : 0];
    texts[j] = nullptr;
    if (p.single == QSF_PUSHVAR) {
      const uint8_t *v = VariableAt(p.var, p.a, QSCRIPT_TYPE_INT);
      if (!v) return false;
      memcpy(&ints[j], v, 4);
      length += (int)strlen(QScriptIntChars(ints[j]).text);
      lastInt = j;
      continue;
    }
    if (p.single == QSF_PUSH_STRING) {
      texts[j] = &program_.String(p.a);
    } else {
      const uint8_t *slot = VariableAt(p.var, p.a, QSCRIPT_TYPE_STRING);
      if (!slot) return false;
      texts[j] = TextSlot::Box(slot);
    }
    if (texts[j]->IsUnicode() || (int)strlen(texts[j]->GetCString()) != texts[j]->GetLength())
      return false;
    length += texts[j]->GetLength();
  }
  uint8_t *w = VariableAt(in->store, in->storeId, QSCRIPT_TYPE_STRING);
  if (!texts[0] || !w || length > QSCRIPT_MAX_TEXT ||
      valueStack_->used + 2 * TextSlot::SIZE > QScriptStackBase::MAX_BYTES)
    return false;
  qstring &s = stringType_->GetScratch();
  s.Clear();
  for (int j = n - 1; j >= 0; j--)
    s += texts[j] ? texts[j]->GetCString() : QScriptIntChars(ints[j]).text;
  *TextSlot::Box(w) = s;
  if (lastInt >= 0) intType_->GetScratch() = ints[lastInt];
  currentType_ = QSCRIPT_TYPE_STRING;
  return true;
}

// The add of a text on top and the value under it (an int, a float or a
// plain 8-bit text) as the text type's add leaves it: the joined text in
// the lower value's place and the scratch value; and the add of an int on
// top and a plain 8-bit text under it as the int type's leaves it: its
// digits and then the text, in the text's place, no scratch value changed.
// False, with nothing changed, for anything else and for a text that would
// be too long (the add itself then says so).
bool QScriptVirtualMachine::JoinOnStack() {
  QScriptStack &vs = *valueStack_;
  // Below the stack lie guards of no type.
  QScriptStackEntry *top = vs.entries_.end() - 1, *under = top - 1;
  if (top->number && top->type == QSCRIPT_TYPE_INT) {
    if (!IsTextEntry(under)) return false;
    qstring *text = TextSlot::Box(vs.buffer_ + under->offset);
    if (text->IsUnicode()) return false;
    QScriptIntChars digits((int32_t)vs.NumberBits(top));
    if ((int)strlen(digits.text) + text->GetLength() > QSCRIPT_MAX_TEXT) return false;
    qstring joined(digits.text);
    joined += *text;
    *text = std::move(joined);
    vs.DropNumber();
    return true;
  }
  if (!IsTextEntry(top)) return false;
  qstring *left = TextSlot::Box(vs.buffer_ + top->offset);
  if (left->IsUnicode()) return false;
  uint8_t *u = vs.buffer_ + under->offset;
  if (under->number && under->type == QSCRIPT_TYPE_INT)
    return JoinOnTop(*left, QScriptIntChars((int32_t)vs.NumberBits(under)).text, nullptr);
  if (under->number && under->type == QSCRIPT_TYPE_FLOAT)
    return JoinOnTop(*left, QScriptFloatText(QScriptFloatOf(vs.NumberBits(under))).GetCString(),
                     nullptr);
  qstring *right;
  if (!IsTextEntry(under) || (right = TextSlot::Box(u))->IsUnicode()) return false;
  return JoinOnTop(*left, right->GetCString(), right);
}

// The text on top (left) joined to the value under it (its digits, or the
// text right): built in left's own buffer and copied once into the scratch
// value, rather than built in the scratch value and copied back.
bool QScriptVirtualMachine::JoinOnTop(qstring &left, const char *digits, qstring *right) {
  QScriptStack &vs = *valueStack_;
  QScriptStackEntry *top = vs.entries_.end() - 1, *under = top - 1;
  if (left.GetLength() + (int)strlen(digits) > QSCRIPT_MAX_TEXT) return false;
  // A text without a buffer gets one, as a copied text would.
  left.Resize(1);
  left += digits;
  if (right) {
    // The lower text's box takes the result (exchanged); the top's goes.
    *right = std::move(left);
    stringType_->GetScratch() = *right;
    TextSlot::Release(vs.buffer_ + top->offset);
    vs.used -= TextSlot::SIZE;
    vs.entries_.pop_back();
    return true;
  }
  stringType_->GetScratch() = left;
  // The top's box moves down into the number's place.
  uint8_t slot[TextSlot::SIZE];
  memcpy(slot, vs.buffer_ + top->offset, TextSlot::SIZE);
  int at = under->offset;
  memcpy(vs.buffer_ + at, slot, TextSlot::SIZE);
  *under = {TextSlot::SIZE, at, QSCRIPT_TYPE_STRING, 0, TextSlot::RELEASE};
  vs.entries_.pop_back();
  vs.used = at + TextSlot::SIZE;
  return true;
}

// = of the text on top into a text variable outside the shared section,
// as the text type's assign leaves it (the text stays on top, and as the
// scratch value); false, with nothing changed, for anything else.
bool QScriptVirtualMachine::AssignText(QScriptInsn *in) {
  QScriptStack &vs = *valueStack_;
  const QScriptStackEntry *top = vs.entries_.end() - 1;
  uint8_t *v;
  if (!IsTextEntry(top) || !(v = VariableAt(in->var, in->a, QSCRIPT_TYPE_STRING))) return false;
  qstring &s = stringType_->GetScratch();
  s = *TextSlot::Box(vs.buffer_ + top->offset);
  *TextSlot::Box(v) = s;
  currentType_ = QSCRIPT_TYPE_STRING;
  return true;
}

// The pop of a text on top, as the text type's pop leaves it (the text as
// the scratch value); false, with nothing changed, for anything else.
bool QScriptVirtualMachine::PopText() {
  QScriptStack &vs = *valueStack_;
  const QScriptStackEntry *top = vs.entries_.end() - 1;
  if (!IsTextEntry(top)) return false;
  uint8_t *slot = vs.buffer_ + top->offset;
  TextSlot::Take(slot, stringType_->GetScratch());
  TextSlot::Release(slot);
  vs.used -= TextSlot::SIZE;
  vs.entries_.pop_back();
  currentType_ = QSCRIPT_TYPE_STRING;
  return true;
}

// The length as length() gives it, after the push that leaves the text in
// the scratch value; -1 when either would act otherwise.
int32_t QScriptVirtualMachine::TextLength(QScriptInsn *in) {
  uint8_t *slot = VariableAt(in->var, in->a, QSCRIPT_TYPE_STRING);
  if (!slot || callbacks_->GetCallback(in->k) != QScriptLength) return -1;
  qstring &s = stringType_->GetScratch();
  s = *TextSlot::Box(slot);
  currentType_ = QSCRIPT_TYPE_STRING;
  return s.GetLength();
}
