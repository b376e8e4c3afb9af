/*
 * Implements the script language's built-in functions for files, strings and floating-point maths.
 * One static table holds each function's id, pattern and types; registration passes these to a
 * registry, and a separate list ties each id to the callback that does the work. A callback pops
 * its arguments from the script stack, last one first, and returns false to stop the script. A new
 * function therefore needs an entry in three places: the table, the registration order and the
 * callback list.
 */
#include "vendax/script/script_builtin_funcs.h"

#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_file.h"

#include <cmath>
#include <string>

namespace {

enum {
  F = QSCRIPT_TYPE_FILE,
  S = QSCRIPT_TYPE_STRING,
  I = QSCRIPT_TYPE_INT,
  FL = QSCRIPT_TYPE_FLOAT,
  NONE = QSCRIPT_TYPE_NONE
};

// One row of the table. Each parameter pair is a type and its element count, so a single $ can
// stand for several values: atan2.$ has one pair with count 2.
struct BaseFunction {
  int id;
  const char *pattern;
  std::vector<std::pair<int, int>> parameters;
  int returnType;
  const char *help;
};

const std::vector<BaseFunction> &BaseFunctions() {
  static const std::vector<BaseFunction> list = {
      {7001, "open.$.at.$", {{F, 1}, {S, 1}}, NONE, "Open file at location."},
      {7002, "write.$.in.$", {{S, 1}, {F, 1}}, NONE, "Write string to file."},
      {7003, "sqrt.$", {{FL, 1}}, FL, "Returns square root of x."},
      {7004, "pow.$.to.$", {{FL, 1}, {FL, 1}}, FL, "Returns the result of x to the power of y."},
      {7005,
       "substring.$.from.$.to.$",
       {{S, 1}, {I, 1}, {I, 1}},
       S,
       "Returns substring of string (1st parameter) from 2nd to 3rd parameter"},
      {QSCRIPT_FN_LENGTH, "length.$", {{S, 1}}, I, "Returns length of given string."},
      {7007,
       "find.$.in.$",
       {{S, 1}, {S, 1}},
       I,
       "Finds key (2nd parameter) in given string (1st parameter) and returns index."},
      {7008, "read.$.line", {{F, 1}}, S, "Read line of file."},
      {7009, "flush.$", {{F, 1}}, NONE, "Flushes file."},
      {7010, "abs.$", {{FL, 1}}, FL, "Returns abs of x."},
      {7011, "acos.$", {{FL, 1}}, FL, "Returns acos of x."},
      {7012, "asin.$", {{FL, 1}}, FL, "Returns asin of x."},
      {7013, "atan.$", {{FL, 1}}, FL, "Returns atan of x."},
      {7014, "atan2.$", {{FL, 2}}, FL, "Returns atan2 of x and y."},
      {7015, "ceil.$", {{FL, 1}}, FL, "Returns ceil of x."},
      {7016, "cos.$", {{FL, 1}}, FL, "Returns cos of x."},
      {7017, "cosh.$", {{FL, 1}}, FL, "Returns cosh of x."},
      {7018, "exp.$", {{FL, 1}}, FL, "Returns exp of x."},
      {7019, "fabs.$", {{FL, 1}}, FL, "Returns fabs of x."},
      {7020, "floor.$", {{FL, 1}}, FL, "Returns floor of x."},
      {7021, "log.$", {{FL, 1}}, FL, "Returns log of x."},
      {7022, "log10.$", {{FL, 1}}, FL, "Returns log10 of x."},
      {7023, "sin.$", {{FL, 1}}, FL, "Returns sin of x."},
      {7024, "sinh.$", {{FL, 1}}, FL, "Returns sinh of x."},
      {7025, "tan.$", {{FL, 1}}, FL, "Returns tan of x."},
      {7026, "tanh.$", {{FL, 1}}, FL, "Returns tanh of x."},
  };
  return list;
}

// Callbacks. Arguments were pushed in call order, so the last is on top.
// A value of the wrong type (only hand-made code does that) stops the script.

// Scripts travel with tracks and cars: their files stay below the working
// folder. Backslashes count as separators.
bool SafeScriptPath(std::string &path) {
  // The caller's string is changed in place, so the checks below and the later file calls see the
  // same forward slashes.
  for (char &c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':')) return false;
  size_t start = 0;
  // Compares whole components, so a/../b is refused while a..b passes. The <= lets a trailing
  // slash yield one last empty component; after the final one, start is size + 1 and the loop
  // ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// Pops only the path and pushes one file value. A refused path or a failed open pushes an empty
// value instead of stopping the script; the other file callbacks test for it.
bool Open(QScriptStack *stack, void *) {
  qstring name;
  if (!stack->Pop(S, name)) return false;
  std::string path = name.GetCString();
  QScriptFileValue file;
  if (!SafeScriptPath(path)) {
    qwarn("open: path '%s' refused; script files stay below the working folder.",
          name.GetCString());
    return stack->Push(F, file);
  }
  bool ready = QFileExists(path.c_str());
  // A missing file is first created empty, along with its folders: for logs/a.txt, the part before
  // the last slash, logs, goes to QCreateDirs.
  if (!ready) {
    size_t cut = path.find_last_of('/');
    if (cut != std::string::npos) QCreateDirs(path.substr(0, cut).c_str());
    ready = QWriteFile(path.c_str(), nullptr, 0);
  }
  if (ready) {
    file = std::make_shared<QFile>(path.c_str(), QFile::READ_WRITE);
    // Dropping an unopened file keeps the rule that a non-empty value was opened, so later
    // callbacks need only a null test.
    if (!file->IsOpen()) file.reset();
  }
  return stack->Push(F, file);
}

bool Write(QScriptStack *stack, void *) {
  QScriptFileValue file;
  qstring text;
  // The file is the last argument and comes off first. With an empty file value the text is simply
  // dropped.
  if (!stack->Pop(F, file) || !stack->Pop(S, text)) return false;
  if (file) file->WriteText(text);
  return true;
}

bool ReadLine(QScriptStack *stack, void *) {
  QScriptFileValue file;
  if (!stack->Pop(F, file)) return false;
  qstring line("");
  if (file) file->ReadLine(line);
  return stack->Push(S, line);
}

bool Flush(QScriptStack *stack, void *) {
  QScriptFileValue file;
  if (!stack->Pop(F, file)) return false;
  if (file) {
    file->Flush();
    // flush.$ also repositions the file, so later reads and writes do not just carry on from the
    // old position.
    file->Seek(0, 0);
  }
  return true;
}

bool Substring(QScriptStack *stack, void *) {
  int32_t from, to;
  qstring text;
  if (!stack->Pop(I, to) || !stack->Pop(I, from) || !stack->Pop(S, text)) return false;
  return stack->Push(S, text.GetSubstring(from, to));
}

// In find.$.in.$ the key comes first, so the text is on top: for key b and text abc, abc is popped
// before b.
bool FindText(QScriptStack *stack, void *) {
  qstring key, text;
  if (!stack->Pop(S, text) || !stack->Pop(S, key)) return false;
  return stack->Push(I, (int32_t)text.Find(key.GetCString()));
}

bool Pow(QScriptStack *stack, void *) {
  float x, y;
  if (!stack->Pop(FL, y) || !stack->Pop(FL, x)) return false;
  return stack->Push(FL, (float)std::pow((double)x, (double)y));
}

// Both numbers belong to the pattern's one $. The one popped last, a, is the first argument of
// std::atan2: a = 1 and b = 0 give about 1.5708.
bool Atan2(QScriptStack *stack, void *) {
  float a, b;
  if (!stack->Pop(FL, b) || !stack->Pop(FL, a)) return false;
  return stack->Push(FL, (float)std::atan2((double)a, (double)b));
}

// Makes one callback per maths function; as the function is a template argument, no context
// pointer is needed. Domain errors do not stop the script: Sqrt of -1 pushes a NaN.
template <double (*Fn)(double)> bool Math(QScriptStack *stack, void *) {
  float x;
  if (!stack->Pop(FL, x)) return false;
  return stack->Push(FL, (float)Fn((double)x));
}

// The std functions are overloaded, so these wrappers give Math one plain double(double) function
// each to take as its argument.
double Sqrt(double x) { return std::sqrt(x); }
double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Cosh(double x) { return std::cosh(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sin(double x) { return std::sin(x); }
double Sinh(double x) { return std::sinh(x); }
double Tan(double x) { return std::tan(x); }
double Tanh(double x) { return std::tanh(x); }

} // namespace

// Has external linkage, unlike the other callbacks, so that the machine can tell whether this is
// the one set.
bool QScriptLength(QScriptStack *stack, void *) {
  thread_local qstring text; // its buffer serves every call

  if (!stack->Pop(S, text)) return false;
  return stack->Push(I, (int32_t)text.GetLength());
}

bool QScriptDescribeBaseFunction(int id, QScriptFuncDescription &out) {
  for (const BaseFunction &f : BaseFunctions()) {
    if (f.id != id) continue;
    out.pattern = f.pattern;
    out.help = f.help;
    out.returnType = f.returnType;
    out.returnCount = 0;
    out.parameters = f.parameters;
    return true;
  }
  return false;
}

bool QScriptRegisterFunction(QScriptExFuncInterpreter *registry, int id, QScriptCompileHook hook,
                             QScriptFuncDescriber describer, bool base) {
  QScriptFuncDescription d;
  if (!describer(id, d)) return false;
  // A refused id (out of range, occupied) keeps the record already there untouched.
  if (base ? !registry->AddExtFuncBase(id, hook, d.pattern)
           : !registry->AddExtFunc(id, hook, d.pattern))
    return false;
  registry->SetReturnType(id, d.returnType, d.returnCount ? d.returnCount : 1);
  for (auto &p : d.parameters) registry->AddParameter(id, p.first, p.second ? p.second : 1);
  return true;
}

void QScriptRegisterBaseFunctions(QScriptExFuncInterpreter *registry) {
  static const int order[] = {7001, 7002, 7006, 7005, 7007, 7008, 7009, 7004, 7003,
                              7010, 7011, 7012, 7013, 7014, 7015, 7016, 7017, 7018,
                              7019, 7020, 7021, 7022, 7023, 7024, 7025, 7026};
  for (int id : order) {
    QScriptFuncDescription d;
    // This lookup repeats the one inside QScriptRegisterFunction so that an unknown id is logged
    // and the rest still get their turn.
    if (!QScriptDescribeBaseFunction(id, d)) {
      qerr("Function with id %d does not exist", id);
      continue;
    }
    QScriptRegisterFunction(registry, id, nullptr, QScriptDescribeBaseFunction, true);
  }
}

// The id is the only link between a callback and its table row. Nothing here compares their
// argument types, so change both together: a Pop with the wrong type fails and stops the script.
void QScriptSetBaseCallbacks(QScriptFuncTable *table) {
  table->SetBaseCallback(7001, Open);
  table->SetBaseCallback(7002, Write);
  table->SetBaseCallback(7003, Math<Sqrt>);
  table->SetBaseCallback(7004, Pow);
  table->SetBaseCallback(7005, Substring);
  table->SetBaseCallback(QSCRIPT_FN_LENGTH, QScriptLength);
  table->SetBaseCallback(7007, FindText);
  table->SetBaseCallback(7008, ReadLine);
  table->SetBaseCallback(7009, Flush);
  table->SetBaseCallback(7010, Math<Abs>);
  table->SetBaseCallback(7011, Math<Acos>);
  table->SetBaseCallback(7012, Math<Asin>);
  table->SetBaseCallback(7013, Math<Atan>);
  table->SetBaseCallback(7014, Atan2);
  table->SetBaseCallback(7015, Math<Ceil>);
  table->SetBaseCallback(7016, Math<Cos>);
  table->SetBaseCallback(7017, Math<Cosh>);
  table->SetBaseCallback(7018, Math<Exp>);
  table->SetBaseCallback(7019, Math<Abs>);
  table->SetBaseCallback(7020, Math<Floor>);
  table->SetBaseCallback(7021, Math<Log>);
  table->SetBaseCallback(7022, Math<Log10>);
  table->SetBaseCallback(7023, Math<Sin>);
  table->SetBaseCallback(7024, Math<Sinh>);
  table->SetBaseCallback(7025, Math<Tan>);
  table->SetBaseCallback(7026, Math<Tanh>);
}
