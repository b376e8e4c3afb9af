/*
 * Builds a tree of named systems whose entries point at callers' variables, and resolves dotted
 * paths to those entries. Registration funnels into AddValue, which places an entry in the
 * system's own store and links it onto the parameter or the signal list. Lookup walks the child
 * tables and then one of those lists, and a Set writes through the entry's pointer before telling
 * the owning system's callback. A system joins its parent's table when constructed and leaves it
 * when destroyed, so children should go first. Entries live as long as their system.
 */
#include "vaska/params/psystem.h"

#include "vendax/core/log.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

qstring &DocBase() {
  static qstring base;
  return base;
}

void Append(PSystemValue *&first, PSystemValue *&last, PSystemValue *v) {
  if (last)
    last->next = v;
  else
    first = v;
  last = v;
}

// The values' memory goes with the store; only their destructors run here.
void FreeList(PSystemValue *v) {
  while (v) {
    PSystemValue *next = v->next;
    v->~PSystemValue();
    v = next;
  }
}

// The next part of a dotted path: runs of dots separate, and leading or
// trailing dots give no empty parts. Returns false when no part is left.
struct Part {
  const char *text = nullptr;
  size_t length = 0;
  bool Is(const PSystemText &name) const {
    const char *n = name.GetCString();
    // The terminator test rejects longer names: the part "grip" matches the first four characters
    // of "grip_factor", but n[4] is '_'. It is read only after length characters matched, so it
    // stays within the name.
    return strncmp(n, text, length) == 0 && n[length] == 0;
  }
};

// Leaves p just after the part, so repeated calls walk the path: ".car0..gear" gives "car0", then
// "gear", then false. The part points into the path and has no terminator of its own.
bool NextPart(const char *&p, Part &part) {
  while (*p == '.') p++;
  if (!*p) return false;
  part.text = p;
  while (*p && *p != '.') p++;
  part.length = size_t(p - part.text);
  return true;
}

} // namespace

PSystemValue::PSystemValue(const char *name, const char *unit, void *storage, int type,
                           const char *docLink)
    : name(name), unit(unit), type(type), storage(storage), docLink(docLink) {}

float PSystemValue::GetValueFloat() const {
  if (type != TYPE_FLOAT) {
    qerr("PSystemValue:GetValueFloat() called for %s but type is not float", name.GetCString());
    return 666.0f;
  }
  return storage ? *static_cast<const float *>(storage) : 0.0f;
}

int PSystemValue::GetValueInt() const {
  if (type != TYPE_INT) {
    qerr("PSystemValue:GetValueInt() called for %s but type is not int", name.GetCString());
    return 666;
  }
  return storage ? *static_cast<const int *>(storage) : 0;
}

qstring PSystemValue::GetDocAddress() const {
  qstring address = DocBase();
  if (docLink.IsNotEmpty()) {
    address += "/index.php?jump=";
    address += docLink.GetCString();
  }
  return address;
}

namespace {

template <typename T> void SetValue(PSystemParameter *p, T value) {
  // A parameter without storage has nowhere to keep a value.
  if (!p->storage) return;
  T *v = static_cast<T *>(p->storage);
  if (*v == value) return;
  *v = value;
  // The variable is already written, so a callback that reads the parameter sees the new value.
  // Only the owning system's callback is asked; parents are not told.
  if (p->owner && p->owner->GetCallback()) {
    PSystemEvent e{PSystemEvent::PARAMETER_CHANGED, p};
    p->owner->GetCallback()(&e);
  }
}

} // namespace

void PSystemParameter::Set(float value) {
  if (type != TYPE_FLOAT) {
    qerr("PSystemParameter:Set(float) called on a non-float param");
    return;
  }
  SetValue(this, value);
}

void PSystemParameter::Set(int value) {
  // No conversion is made. The argument's type picks the overload, so Set(7) on a float parameter
  // reaches this one and is refused.
  if (type != TYPE_INT) {
    qerr("PSystemParameter:Set(int) called on a non-int param");
    return;
  }
  SetValue(this, value);
}

// store_ is declared before name_, so it is ready when the name is copied into it; inline_ comes
// last, but only its address is needed here. The copy lets the caller reuse its name buffer.
PSystem::PSystem(const char *name, PSystem *parent, PSystemCallback callback, void *userData)
    : store_(inline_, sizeof inline_), parent_(parent), name_(store_.Copy(name)),
      userData_(userData), callback_(callback) {
  // Comes last because AddChild may print this system's name. If the parent is full, parent_ stays
  // set though the table has no entry, and the destructor's RemoveChild then warns.
  if (parent) parent->AddChild(this);
}

PSystem::~PSystem() {
  if (childCount_ > 0) {
    qerr("PSystem '%s': dtor called but still %d children present", name_.GetCString(),
         childCount_);
    for (int i = 0; i < childCount_; i++) {
      qerr("  child %d: '%s'\n", i, children_[i]->name_.GetCString());
      // The child may outlive us; it must not reach back into a freed parent.
      if (children_[i]->parent_ == this) children_[i]->parent_ = nullptr;
    }
    childCount_ = 0;
  }
  if (parent_) parent_->RemoveChild(this);
  // store_ is a member and releases its blocks after this body, so the values' memory is still
  // there for their destructors.
  FreeList(firstParameter_);
  FreeList(firstSignal_);
}

void PSystem::AddChild(PSystem *child) {
  if (childCount_ >= MAX_CHILDREN) {
    qerr("PSystem:AddChild(%s to %s); out of children space", child->name_.GetCString(),
         name_.GetCString());
    return;
  }
  if (childCount_ == childCapacity_) {
    // Most systems are leaves; the few parents double up to the fixed limit.
    const int capacity = childCapacity_ ? std::min(childCapacity_ * 2, int(MAX_CHILDREN)) : 8;
    // Capacities run 8, 16, 32, 64, 128 and then 150 instead of 256. The store gives nothing back
    // before it goes, so outgrown tables stay in it: at most 398 pointers for a full system.
    auto **table = static_cast<PSystem **>(
        store_.Take(sizeof(PSystem *) * size_t(capacity), alignof(PSystem *)));
    if (childCount_) memcpy(table, children_, sizeof(PSystem *) * size_t(childCount_));
    children_ = table;
    childCapacity_ = capacity;
  }
  children_[childCount_++] = child;
}

void PSystem::RemoveChild(PSystem *child) {
  for (int i = 0; i < childCount_; i++) {
    if (children_[i] == child) {
      // Filling the gap from the end avoids shifting but changes the order: removing the first of
      // a, b, c leaves c, b. The last child simply overwrites itself.
      children_[i] = children_[childCount_ - 1];
      childCount_--;
      return;
    }
  }
  qwarn("PSystem:RemoveChild(%s) not found (from system %s)", child->name_.GetCString(),
        name_.GetCString());
}

PSystem *PSystem::FindChild(const char *childName) const {
  for (int i = 0; i < childCount_; i++)
    if (children_[i]->name_ == childName) return children_[i];
  return nullptr;
}

namespace {

PSystem *FindChildPart(const PSystem *s, const Part &part) {
  for (int i = 0; i < s->GetChildCount(); i++)
    if (part.Is(s->GetChild(i)->GetName())) return s->GetChild(i);
  return nullptr;
}

} // namespace

// Empty parts are skipped here, so "car0..telemetry" finds the same system as "car0.telemetry";
// Lookup is stricter. A missing child makes s null, which ends the walk and is the result.
PSystem *PSystem::FindSystem(const char *path) {
  PSystem *s = this;
  Part part;
  const char *p = path;
  while (s && NextPart(p, part)) s = FindChildPart(s, part);
  return s;
}

namespace {

// Counts the terminator, so 0 can only mean null or empty, and such a text takes no room.
size_t TextSize(const char *text) { return text && *text ? strlen(text) + 1 : 0; }

// Copies a text of the given size to at, which moves past it.
const char *Keep(char *&at, const char *text, size_t size) {
  if (!size) return "";
  char *kept = at;
  memcpy(kept, text, size);
  at += size;
  return kept;
}

} // namespace

// Names are not checked for duplicates: a second value of the same name is linked too, but lookups
// stop at the first.
template <class V>
V *PSystem::AddValue(PSystemValue *&first, PSystemValue *&last, const char *valueName,
                     const char *unit, void *storage, int type, const char *docLink,
                     bool copyTexts) {
  V *v;
  if (copyTexts) {
    // The value and its three texts in one piece of the store.
    const size_t nameSize = TextSize(valueName), unitSize = TextSize(unit),
                 linkSize = TextSize(docLink);
    // Texts need no alignment, so they can follow the object directly. For "grip_factor", no unit
    // and "grip" that is 12 + 0 + 5 = 17 bytes after the V.
    char *at =
        static_cast<char *>(store_.Take(sizeof(V) + nameSize + unitSize + linkSize, alignof(V)));
    void *place = at;
    at += sizeof(V);
    const char *keptName = Keep(at, valueName, nameSize);
    const char *keptUnit = Keep(at, unit, unitSize);
    const char *keptLink = Keep(at, docLink, linkSize);
    v = new (place) V(keptName, keptUnit, storage, type, keptLink);
  } else {
    v = new (store_.Take(sizeof(V), alignof(V))) V(valueName, unit, storage, type, docLink);
  }
  // Set finds the callback through owner. Linking comes last, so an allocation that throws leaves
  // the list as it was.
  v->owner = this;
  Append(first, last, v);
  return v;
}

// Any type number is accepted. One other than TYPE_FLOAT and TYPE_INT gives a value that the
// getters and both Set overloads refuse and that the export shows as an unknown type.
PSystemParameter *PSystem::AddParameter(const char *valueName, const char *unit, void *storage,
                                        int type, const char *docLink) {
  return AddValue<PSystemParameter>(firstParameter_, lastParameter_, valueName, unit, storage, type,
                                    docLink, true);
}

PSystemParameter *PSystem::AddParameterFloat(const char *n, const char *u, float *s,
                                             const char *l) {
  return AddParameter(n, u, s, PSystemValue::TYPE_FLOAT, l);
}

PSystemParameter *PSystem::AddParameterInt(const char *n, const char *u, int *s, const char *l) {
  return AddParameter(n, u, s, PSystemValue::TYPE_INT, l);
}

PSystemSignal *PSystem::AddSignal(const char *valueName, const char *unit, void *storage, int type,
                                  const char *docLink) {
  return AddValue<PSystemSignal>(firstSignal_, lastSignal_, valueName, unit, storage, type, docLink,
                                 true);
}

PSystemSignal *PSystem::AddSignalFloat(const char *n, const char *u, float *s, const char *l) {
  return AddSignal(n, u, s, PSystemValue::TYPE_FLOAT, l);
}

PSystemSignal *PSystem::AddSignalInt(const char *n, const char *u, int *s, const char *l) {
  return AddSignal(n, u, s, PSystemValue::TYPE_INT, l);
}

PSystemParameter *PSystem::AddParameterFloat(StaticTexts, PSystemStaticText n, PSystemStaticText u,
                                             float *s, PSystemStaticText l) {
  return AddValue<PSystemParameter>(firstParameter_, lastParameter_, n.GetCString(), u.GetCString(),
                                    s, PSystemValue::TYPE_FLOAT, l.GetCString(), false);
}

PSystemParameter *PSystem::AddParameterInt(StaticTexts, PSystemStaticText n, PSystemStaticText u,
                                           int *s, PSystemStaticText l) {
  return AddValue<PSystemParameter>(firstParameter_, lastParameter_, n.GetCString(), u.GetCString(),
                                    s, PSystemValue::TYPE_INT, l.GetCString(), false);
}

PSystemSignal *PSystem::AddSignalFloat(StaticTexts, PSystemStaticText n, PSystemStaticText u,
                                       float *s, PSystemStaticText l) {
  return AddValue<PSystemSignal>(firstSignal_, lastSignal_, n.GetCString(), u.GetCString(), s,
                                 PSystemValue::TYPE_FLOAT, l.GetCString(), false);
}

PSystemSignal *PSystem::AddSignalInt(StaticTexts, PSystemStaticText n, PSystemStaticText u, int *s,
                                     PSystemStaticText l) {
  return AddValue<PSystemSignal>(firstSignal_, lastSignal_, n.GetCString(), u.GetCString(), s,
                                 PSystemValue::TYPE_INT, l.GetCString(), false);
}

int PSystem::GetParameterCount() const {
  int n = 0;
  for (PSystemValue *v = firstParameter_; v; v = v->next) n++;
  return n;
}

int PSystem::GetSignalCount() const {
  int n = 0;
  for (PSystemValue *v = firstSignal_; v; v = v->next) n++;
  return n;
}

// The count of dots, not of names, decides how many parts must be systems. "car0.gear" has one:
// car0 is a child, gear the value. "car0..gear" has two, and since NextPart skips the empty part,
// gear is sought as a child and the path fails. path must not be null.
PSystemValue *PSystem::Lookup(const char *path, qstring &error, bool signal) {
  int dots = 0;
  for (const char *c = path; *c; c++)
    if (*c == '.') dots++;
  if (dots == 0) {
    error = "need a valid path (at least one '.')";
    return nullptr;
  }
  PSystem *s = this;
  Part part;
  const char *p = path;
  for (int i = 0; i < dots; i++) {
    // A path with too few names, such as "..", runs out of parts here; error keeps its old text.
    if (!NextPart(p, part)) return nullptr;
    s = FindChildPart(s, part);
    if (!s) {
      error = qstring("path '") + path + "' not found";
      return nullptr;
    }
  }
  // A trailing dot ends up here: in "car0.telemetry." both names were used as systems and none is
  // left, so error is again not written.
  if (!NextPart(p, part)) return nullptr;
  for (PSystemValue *v = signal ? s->firstSignal_ : s->firstParameter_; v; v = v->next)
    if (part.Is(v->name)) return v;
  error = qstring("Path '") + path +
          (signal ? "' found but not signal '" : "' found but not parameter '") +
          std::string(part.text, part.length).c_str() + "'";
  return nullptr;
}

PSystemParameter *PSystem::FindParameter(const char *path, qstring &error) {
  // The cast holds because AddParameter and its variants put only PSystemParameter objects on that
  // list; null stays null.
  return static_cast<PSystemParameter *>(Lookup(path, error, false));
}

PSystemSignal *PSystem::LookupSignal(const char *path, qstring &error) {
  return static_cast<PSystemSignal *>(Lookup(path, error, true));
}

// True means only that the path was found. An int parameter gives true and sets value to 666 with
// a logged error; when the path fails, value is left alone.
bool PSystem::GetParameterFloat(const char *path, float &value, qstring &error) {
  PSystemParameter *p = FindParameter(path, error);
  if (!p) return false;
  value = p->GetValueFloat();
  return true;
}

// Like the getter, it reports the lookup: true also comes back when Set refused the type or had no
// storage to write.
bool PSystem::SetParameterFloat(const char *path, float value, qstring &error) {
  PSystemParameter *p = FindParameter(path, error);
  if (!p) return false;
  p->Set(value);
  return true;
}

void PSystem::SetDocBase(const char *address) { DocBase() = address ? address : ""; }
const qstring &PSystem::GetDocBase() { return DocBase(); }

void PSystem::ExportHtml(const char *fileName, int depth) {
  FILE *f = fopen(fileName, "wb");
  if (!f) return;
  char date[32];
  time_t now = time(nullptr);
  struct tm tmNow;
  localtime_r(&now, &tmNow);
  strftime(date, sizeof date, "%d-%m-%Y", &tmNow);
  fputs("<html><head>", f);
  fputs("<title>", f);
  fputs("PSystem export\n", f);
  fputs("</title>", f);
  fputs("<body><font face=\"verdana\" size=\"-1\">", f);
  fprintf(f, "<b>%s - on %s</b><br /><br />\n", "PSystem export", date);
  ExportHtmlTree(depth, f);
  fputs("</font></body></html>", f);
  fclose(f);
}

void PSystem::ExportHtmlTree(int depth, FILE *f) {
  // Returning before the recursion is what drops the whole subtree, not just this entry.
  if (flags & NO_EXPORT) return;
  fprintf(f, "<li>System: '<b>%s</b>'</li>", name_.GetCString());
  fputs("<ul>\n", f);
  if (firstParameter_) {
    fputs("<li><b>Parameters</b></li>\n", f);
    for (PSystemValue *v = firstParameter_; v; v = v->next) {
      fprintf(f, "<li><a href=\"%s\">%s</a>", v->GetDocAddress().GetCString(),
              v->name.GetCString());
      if (v->type == PSystemValue::TYPE_FLOAT) {
        float value = v->GetValueFloat();
        fprintf(f, " = %f %s", value, v->unit.GetCString());
        // Units are matched by their exact text: 1 rad adds 57.295780 deg, 10 m/s adds 36.000000
        // km/h. Signals get no such conversion.
        if (v->unit == "rad")
          fprintf(f, " (%f deg)", value * 57.29578f);
        else if (v->unit == "m/s")
          fprintf(f, " (%f km/h)", value * 3.6f);
      } else if (v->type == PSystemValue::TYPE_INT) {
        fprintf(f, " = %d %s", v->GetValueInt(), v->unit.GetCString());
      } else {
        fprintf(f, " = ?type%d? %s", v->type, v->unit.GetCString());
      }
      fputs("</li>\n", f);
    }
  }
  if (firstSignal_) {
    fputs("<li><b>Signals</b></li>\n", f);
    for (PSystemValue *v = firstSignal_; v; v = v->next) {
      qstring link = v->GetDocAddress();
      const char *address = link.GetCString();
      if (v->type == PSystemValue::TYPE_FLOAT)
        fprintf(f, "<li><a href=\"%s\">%s</a> = %f %s</li>\n", address, v->name.GetCString(),
                v->GetValueFloat(), v->unit.GetCString());
      else if (v->type == PSystemValue::TYPE_INT)
        fprintf(f, "<li><a href=\"%s\">%s</a> = %d %s</li>\n", address, v->name.GetCString(),
                v->GetValueInt(), v->unit.GetCString());
      else
        fprintf(f, "<li><a href=\"%s\">%s</a> = ?type? %s</li>\n", address, v->name.GetCString(),
                v->unit.GetCString());
    }
  }
  // Written before this system's list closes, so the nesting of the lists follows the tree.
  for (int i = 0; i < childCount_; i++) children_[i]->ExportHtmlTree(depth, f);
  fputs("</ul>\n", f);
}
