// The parameter tree: named systems holding tunable parameters and read-only
// signals. Entries point at variables owned by whoever registered them, so a
// lookup reads or changes the live value. Paths are dotted ("car0.telemetry.
// acc_x") and resolved from the system the lookup is called on.
#pragma once

#include "vaska/params/psystemstore.h"
#include "vendax/core/qstring.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

class PSystem;
class PSystemParameter;

// Text that lasts as long as the program (a literal, a constant), which a
// system keeps by its pointer instead of copying. Made implicitly only from
// a constant expression, so a buffer the caller reuses cannot be passed by
// mistake; Lasting is for the rare table built once for the whole program.
class PSystemStaticText {
public:
  consteval PSystemStaticText(const char *text) : text_(text ? text : "") {}
  static PSystemStaticText Lasting(const char *text) { return PSystemStaticText(text, 0); }
  const char *GetCString() const { return text_; }

private:
  PSystemStaticText(const char *text, int) : text_(text ? text : "") {}
  const char *text_;
};

// A name, unit or documentation link: a copy in the system's store or text
// that lasts as long as the program; never null, "" when empty.
class PSystemText {
public:
  PSystemText() = default;
  explicit PSystemText(const char *kept) : text_(kept ? kept : "") {}

  const char *GetCString() const { return text_; }
  bool IsEmpty() const { return !*text_; }
  bool IsNotEmpty() const { return *text_ != 0; }
  bool operator==(const char *s) const { return strcmp(text_, s ? s : "") == 0; }
  bool operator!=(const char *s) const { return !(*this == s); }

private:
  const char *text_ = "";
};

class PSystemValue {
public:
  enum { TYPE_FLOAT = 0, TYPE_INT = 1 };

  // The texts are kept, not copied: the system gives copies from its store
  // or texts that last as long as the program.
  PSystemValue(const char *name, const char *unit, void *storage, int type, const char *docLink);
  virtual ~PSystemValue() = default;
  PSystemValue(const PSystemValue &) = delete;
  PSystemValue &operator=(const PSystemValue &) = delete;

  float GetValueFloat() const; // 0 without storage; 666 with an error when not a float
  int GetValueInt() const;     // 0 without storage; 666 with an error when not an int
  const char *GetName() const { return name.GetCString(); }
  const char *GetUnit() const { return unit.GetCString(); }
  const PSystemText &GetDocLink() const { return docLink; }
  qstring GetDocAddress() const; // the documentation base, "/index.php?jump=" and the link

  PSystem *owner = nullptr;
  PSystemValue *next = nullptr;
  PSystemText name;
  PSystemText unit;
  int type;
  void *storage;
  PSystemText docLink;
};

class PSystemParameter : public PSystemValue {
public:
  using PSystemValue::PSystemValue;
  // Store and call the owner's change callback, only when the value really
  // changes; refused (with an error) on a parameter of the other type.
  void Set(float value);
  void Set(int value);
};

class PSystemSignal : public PSystemValue {
public:
  using PSystemValue::PSystemValue;
};

struct PSystemEvent {
  enum { PARAMETER_CHANGED = 0 };
  int type;
  PSystemParameter *parameter;
};

typedef void (*PSystemCallback)(PSystemEvent *event);

class PSystem {
public:
  enum { MAX_CHILDREN = 150 };
  enum { NO_EXPORT = 1 }; // flags: left out of the HTML export with everything below

  PSystem(const char *name, PSystem *parent, PSystemCallback callback = nullptr,
          void *userData = nullptr);
  ~PSystem(); // reports children still present; frees its values and texts
  PSystem(const PSystem &) = delete;
  PSystem &operator=(const PSystem &) = delete;

  void AddChild(PSystem *child);
  void RemoveChild(PSystem *child); // the last child moves into the freed slot
  PSystem *FindChild(const char *name) const;
  PSystem *FindSystem(const char *path); // every part a child name; "" is this system

  PSystemParameter *AddParameter(const char *name, const char *unit, void *storage, int type,
                                 const char *docLink);
  PSystemParameter *AddParameterFloat(const char *name, const char *unit, float *storage,
                                      const char *docLink = nullptr);
  PSystemParameter *AddParameterInt(const char *name, const char *unit, int *storage,
                                    const char *docLink = nullptr);
  PSystemSignal *AddSignal(const char *name, const char *unit, void *storage, int type,
                           const char *docLink);
  PSystemSignal *AddSignalFloat(const char *name, const char *unit, float *storage,
                                const char *docLink = nullptr);
  PSystemSignal *AddSignalInt(const char *name, const char *unit, int *storage,
                              const char *docLink = nullptr);
  // The same with texts that last as long as the program: kept, not copied.
  struct StaticTexts {};
  static constexpr StaticTexts STATIC_TEXTS{};
  PSystemParameter *AddParameterFloat(StaticTexts, PSystemStaticText name, PSystemStaticText unit,
                                      float *storage, PSystemStaticText docLink = nullptr);
  PSystemParameter *AddParameterInt(StaticTexts, PSystemStaticText name, PSystemStaticText unit,
                                    int *storage, PSystemStaticText docLink = nullptr);
  PSystemSignal *AddSignalFloat(StaticTexts, PSystemStaticText name, PSystemStaticText unit,
                                float *storage, PSystemStaticText docLink = nullptr);
  PSystemSignal *AddSignalInt(StaticTexts, PSystemStaticText name, PSystemStaticText unit,
                              int *storage, PSystemStaticText docLink = nullptr);
  int GetParameterCount() const;
  int GetSignalCount() const;

  // The error text is only written on the failures that have a text.
  PSystemParameter *FindParameter(const char *path, qstring &error);
  PSystemSignal *LookupSignal(const char *path, qstring &error);
  bool GetParameterFloat(const char *path, float &value, qstring &error);
  bool SetParameterFloat(const char *path, float value, qstring &error);

  void ExportHtml(const char *fileName, int depth);
  void ExportHtmlTree(int depth, FILE *f);

  // The documentation site's address that value links are appended to.
  static void SetDocBase(const char *address);
  static const qstring &GetDocBase();

  int GetChildCount() const { return childCount_; }
  PSystem *GetChild(int i) const { return i >= 0 && i < childCount_ ? children_[i] : nullptr; }
  PSystem *GetParent() const { return parent_; }
  const PSystemText &GetName() const { return name_; }
  PSystemValue *GetFirstParameter() const { return firstParameter_; }
  PSystemValue *GetFirstSignal() const { return firstSignal_; }
  void *GetUserData() const { return userData_; }
  PSystemCallback GetCallback() const { return callback_; }

  int flags = 0;

private:
  PSystemValue *Lookup(const char *path, qstring &error, bool signal);
  template <class V>
  V *AddValue(PSystemValue *&first, PSystemValue *&last, const char *name, const char *unit,
              void *storage, int type, const char *docLink, bool copyTexts);

  // The name and a part's dozen or so values (with their texts) without the heap.
  enum { INLINE_BYTES = 2048 };

  PSystemStore store_; // first: the name, the child table and the values live in it
  PSystem *parent_;
  PSystem **children_ = nullptr; // grown in the store as children come, up to MAX_CHILDREN
  int childCount_ = 0, childCapacity_ = 0;
  PSystemText name_;
  PSystemValue *firstParameter_ = nullptr, *lastParameter_ = nullptr;
  PSystemValue *firstSignal_ = nullptr, *lastSignal_ = nullptr;
  void *userData_;
  PSystemCallback callback_;
  alignas(std::max_align_t) char inline_[INLINE_BYTES];
};
