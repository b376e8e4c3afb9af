// A run written out as text: the WinDARAB file (CR LF line ends, as that tool
// reads them), a plain ASCII table and an HTML report with lap and sector
// times. Every file is written whole or not at all; numbers in the "C" format.
//
// Rows run from 0 to the first signal's sample count; row r is at time
// r x the first signal's interval. A signal shorter than that gives 0 in the
// rows it lacks. The distance column always rises.
#include "vaska/telemetry/psignals.h"
#include "vaska/telemetry/wholefile.h"

#include "vendax/core/log.h"

#include <algorithm>

namespace {

// What tells the two text tables apart.
struct TableForm {
  const char *name;     // in messages
  const char *head;     // the time and distance columns' names
  bool timeColumn;      // a "time" signal gets a column of its own
  const char *timeLead; // before the time of a row
  const char *eol;
  const char *noDistance; // closes the head line of a run without "distance"
};

const TableForm DARAB = {
    "ExportDARAB", "xtime xdist",
    true,          " ",
    "\r\n",        "** ERROR: No distance signal found - won't work in DARAB (%s)\r\n"};
const TableForm ASCII = {
    "ExportASCII", "time distance",
    false,         "",
    "\n",          "** ERROR: No distance signal found - won't work in ASCII export (%s)\n"};

// Raw sample of a row, 0 past the signal's end.
float RowValue(const PSignal *s, int row) {
  return row < s->GetCount() ? s->GetSamples()[row] : 0.0f;
}

// Steps of a millimetre where the logged distance stands still or goes back.
class RisingDistance {
public:
  double Next(float d) {
    last_ = std::max(double(d), last_ + 0.001);
    return last_;
  }

private:
  double last_ = -999999;
};

// "%d:%02d.%03d", "-" for 0.
void RunTime(PWholeFile &f, int ms) {
  if (ms == 0)
    f.Text("-");
  else
    f.Print("%d:%02d.%03d", ms / 60000, ms % 60000 / 1000, ms % 1000);
}

bool OpenFailed(const char *name, const char *path) {
  qwarn("PSignals::%s(%s) failed - can't open file", name, path);
  return false;
}

bool Finish(PWholeFile &f, const char *name, const char *path, bool ok) {
  if (f.Commit()) return ok;
  qwarn("PSignals::%s(%s) failed - can't write file", name, path);
  return false;
}

// The head line and the rows; false (the error in the file) without a
// "distance" signal.
bool WriteTable(PWholeFile &f, const PSignals &run, const TableForm &form, const char *path) {
  f.Text(form.head);
  const PSignal *distance = run.FindSignal("distance");
  if (!distance) {
    f.Print(form.noDistance, path);
    return false;
  }
  const PSignal *columns[PSignals::MAX_SIGNAL];
  int n = 0;
  for (int i = 0; i < run.GetSignalCount(); i++) {
    const PSignal *s = run.GetSignal(i);
    if (s->GetKey() == "distance" || (!form.timeColumn && s->GetKey() == "time")) continue;
    columns[n++] = s;
    f.Print(" %s", s->GetKey().GetCString());
  }
  f.Text(form.eol);
  // FindSignal found one: there is a first signal.
  int rows = run.GetSignal(0)->GetCount();
  float interval = run.GetSignal(0)->GetInterval();
  RisingDistance rising;
  for (int r = 0; r < rows; r++) {
    f.Text(form.timeLead);
    f.Float(double(float(r) * interval));
    f.Text(" ");
    f.Float(rising.Next(RowValue(distance, r)));
    for (int i = 0; i < n; i++) {
      f.Text(" ");
      f.Float(double(RowValue(columns[i], r)));
    }
    f.Text(form.eol);
  }
  return true;
}

} // namespace

bool PSignals::ExportDARAB(const char *path) const {
  PWholeFile f(path);
  if (!f.Open()) return OpenFailed(DARAB.name, path);
  f.Text("#\r\n# BOSCH-DARAB file\r\n# Source: Norvex PSignals exporter\r\n#\r\n");
  bool ok = WriteTable(f, *this, DARAB, path);
  return Finish(f, DARAB.name, path, ok);
}

bool PSignals::ExportASCII(const char *path) const {
  PWholeFile f(path);
  if (!f.Open()) return OpenFailed(ASCII.name, path);
  f.Text("#\n# ASCII signal export\n# Writer: Norvex PSignals exporter v1.0\n#\n");
  f.Print("# Properties: %d\n", properties_.count);
  for (int i = 0; i < properties_.count; i++)
    f.Print("# Property %d: %s = %s\n", i + 1, properties_.name[i].GetCString(),
            properties_.value[i].GetCString());
  f.Print("#\n# Metaproperties: %d\n", metaProperties_.count);
  for (int i = 0; i < metaProperties_.count; i++)
    f.Print("# Metaproperty %d: %s = %s\n", i + 1, metaProperties_.name[i].GetCString(),
            metaProperties_.value[i].GetCString());
  f.Text("#\n");
  bool ok = WriteTable(f, *this, ASCII, path);
  return Finish(f, ASCII.name, path, ok);
}

bool PSignals::ExportHtml(const char *path) const {
  PWholeFile f(path);
  if (!f.Open()) return OpenFailed("ExportHtml", path);
  f.Text("<font face=\"Verdana, Arial, Helvetica, sans-serif\"><b>Run report</b>\n"
         "<p><b>Properties:</b><br>\n");
  for (int i = 0; i < properties_.count; i++)
    f.Print("- %s = %s<br>\n", properties_.name[i].GetCString(), properties_.value[i].GetCString());
  f.Text("<br>\n");
  int sectors = 0;
  if (GetLapTime(0) != 0)
    while (GetSectorTime(0, sectors) != 0) sectors++;
  f.Text(
      "<table border=\"1\" width=\"90%\"><tr><td><b>Lap number</b></td><td><b>Lap time</b></td>");
  for (int s = 1; s <= sectors; s++) f.Print("<td><b>Sector %d</b></td>", s);
  f.Text("</tr>");
  for (int lap = 0; GetLapTime(lap) != 0; lap++) {
    f.Print("<tr><td>%d</td><td>", lap + 1);
    RunTime(f, GetLapTime(lap));
    f.Text("</td>");
    for (int s = 0; GetSectorTime(lap, s) != 0; s++) {
      f.Text("<td><i>");
      RunTime(f, GetSectorTime(lap, s));
      f.Text("</i>\n</td>");
    }
    f.Text("</tr>");
  }
  f.Text("</table>");
  return Finish(f, "ExportHtml", path, true);
}
