/*
 * Puts questions, message boxes and log collection around the model conversion tools.
 * ModelToolMenuCommand and ModelToolKey map a button or key to a command, which typically checks
 * for a track, asks the user, and then hands the track or its folder to the tool.
 * ConvertAseBatchRun and CutAseMultiSubCommand can each run alone or as a step of AutoAseToDof,
 * which cuts into a scratch folder and converts from there. The editor state supplies the track,
 * the settings for file dialogs and the remembered import filter.
 */
#include "editormodeltools.h"

#include "editorstate.h"
#include "editorask.h"

#include "pandel/modeltools/asecut.h"
#include "pandel/modeltools/modelconvert.h"
#include "pandel/modeltools/mtnames.h"
#include "pandel/modeltools/trackmodels.h"
#include "pandel/modeltools/tracksplitter.h"

#include "engine/track/rtrackvrml.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qfiledialog.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qstring.h"

#include <cstring>
#include <string>

namespace {

constexpr int OK = QTextDialog::RESULT_OK;

// Any result other than OK counts as a refusal.
bool Confirm(const char *title, const char *text) { return QTextDlg(title, text, 0) == OK; }
void Notice(const char *title, const char *text) { QTextDlg(title, text, QTextDialog::NO_CANCEL); }

bool AskOptimise() {
  return Confirm("Optimize resulting DOF files?",
                 "Conversion is faster without optimizations but draws slower.");
}

// Empty without a track, so commands test editor.track before they build a path from it.
std::string TrackFolder() { return editor.track ? MtTrackFolder(editor.track) : std::string(); }

// The problems of a run collected in a file, shown afterwards when there
// were any.
void CloseCollection(const char *file, bool removeEmpty) {
  // Asked before the collection is closed; the close in turn comes before the file is shown or
  // removed. With nothing written, removeEmpty decides whether the empty file stays.
  const bool written = qlog_last_written();
  qlog_last_close();
  if (written)
    QNotePad(file);
  else if (removeEmpty)
    QRemoveFile(file);
}

// Interactive runs ask first, replace the optimise argument by the answer, and show the end box
// and the collected log. Other runs use the arguments as given and stay silent. False means no
// track or a refusal; true means that the batch was run, not that each file converted.
bool ConvertAseBatchRun(const char *base, bool interactive, bool optimise, const char *aseFolder) {
  if (!editor.track) return false;
  const char *collection = "Convert ASE-Batch log.txt";
  const std::string track = TrackFolder();
  if (interactive) {
    // Opened before the question, so the refusal path has to close it again too.
    qlog_last_open(collection);
    const std::string title = "Convert all ASE files in " + track + "/ase";
    if (!Confirm(title.c_str(), "This may take a while, are you sure?")) {
      qlog_last_close();
      return false;
    }
    optimise = AskOptimise();
  }
  // Empty arguments fall back in steps: for a track folder "t", the base becomes "t" and the input
  // "t/ase". A given ASE folder replaces only the input.
  const std::string baseFolder = base && base[0] ? base : track;
  const std::string input = aseFolder && aseFolder[0] ? aseFolder : baseFolder + "/ase";
  ConvertAseBatch(baseFolder.c_str(), input.c_str(), optimise);
  if (interactive) {
    Notice("Conversion finished",
           ("Done with conversion, check:\n" + baseFolder + "/*.dof").c_str());
    CloseCollection(collection, false);
  }
  return true;
}

} // namespace

void ConvertScgtWrlCommand() {
  if (!editor.track ||
      !Confirm("Convert all SCGT WRL to DOF", "This may take a while, are you sure?"))
    return;
  ConvertScgtWrlBatch(TrackFolder().c_str());
}

// The filter lives in the editor state and serves both as the suggested text and as the place for
// the answer, so the next import offers it again. False means that no import was started.
bool ImportDofsCommand() {
  char *filter = editor.dofImportFilter;
  if (!editor.track) return false;
  if (!filter[0]) strcpy(filter, "*");
  if (!AskString("Import DOF files", "Enter filter expression:", filter, filter)) return false;
  ImportDofs(editor.track, "", filter);
  return true;
}

void AddLightingCommand() {
  if (!editor.track || !Confirm("Add lighting to all DOFs", "This may take a while, are you sure?"))
    return;
  AddLightingBatch(TrackFolder().c_str());
}

// The false for optimise has no effect, since the interactive run asks for it.
bool ConvertAseBatchCommand() { return ConvertAseBatchRun("", true, false, ""); }

void SplitterCommand() {
  if (!editor.track || !editor.trackReady) return;
  TrackSplitter splitter(editor.track);
  // The question works in whole metres, so a fractional size loses its fraction: 62.5 would be
  // offered as 62, and accepting that splits at 62.
  int cellSize = int(splitter.cellSize);
  if (!AskInt("Split track", "Enter cellsize in meters", cellSize, &cellSize)) return;
  splitter.cellSize = float(cellSize);
  if (splitter.Split())
    Notice("Success", "Track has been split succesfully; check output/*.dof");
  else
    ShowError("The split track could not be written completely; check output/ and the log.");
}

void CutAseCommand() {
  char path[QFileDialog::PATH_MAX_CHARS] = "";
  if (!QFileDlg("Cut ASE apart", editor.settings, "cutase", nullptr, path, sizeof path)) return;
  if (!ASECut(path)) {
    qerr("Failed to cut ASE apart");
    return;
  }
  // ASECut is given no output folder, so the box spells out the current directory to tell the user
  // where "output" is.
  qstring cwd;
  QGetCurrentDir(cwd);
  Notice("Done", (std::string("Split ASE files are in ") + cwd.GetCString() + "/output").c_str());
}

// Returns the cutter's result, which AutoAseToDof uses to decide whether to convert. A cancelled
// file dialog also gives false, before any log collection is opened.
bool CutAseMultiSubCommand(const char *input, const char *outputFolder, bool showMessage) {
  char path[QFileDialog::PATH_MAX_CHARS] = "";
  if (input && input[0])
    snprintf(path, sizeof path, "%s", input);
  else if (!QFileDlg("Cut ASE-MultiSub apart", editor.settings, "cutase_ms", nullptr, path,
                     sizeof path))
    return false;
  std::string output = outputFolder && outputFolder[0] ? outputFolder : "";
  if (output.empty()) output = editor.track ? TrackFolder() + "/ase" : "output";
  const char *collection = "TEMP_ase_cut_multisub.txt";
  qlog_last_open(collection);
  const bool cut = ASECutMS(path, output.c_str(), showMessage);
  // Logged while the collection is still open, before CloseCollection decides whether there is
  // something to show.
  if (!cut) qerr("Failed to cut ASE apart");
  CloseCollection(collection, true);
  return cut;
}

void WriteShaderTemplatesCommand() {
  if (!editor.track) {
    QTextDlg("Error", "There is no track yet.", QTextDialog::NO_CANCEL);
    return;
  }
  // Filled by WriteShaderTemplates and used in both outcomes, to name the file written or the one
  // that failed.
  std::string path;
  if (!WriteShaderTemplates(editor.track, path)) {
    ShowError(("Can't write " + path).c_str());
    return;
  }
  const QRect r{50, 50, 500, 150};
  QTextDlg("Info", ("Shader templates written in " + path).c_str(), QTextDialog::NO_CANCEL, &r);
  QOpen(path.c_str());
}

// Cuts and converts in one go. The convert step needs a track, so without one the run ends in the
// failure box.
void AutoAseToDof() {
  char path[QFileDialog::PATH_MAX_CHARS] = "";
  if (!QFileDlg("Auto - Ase to Dof", editor.settings, "cutase_ms", nullptr, path, sizeof path))
    return;
  std::string chosen = path;
  // With one kind of separator a single rfind finds the folder: "C:\cars\road.ase" gives the
  // scratch folder "C:/cars/TEMPDELETEASES". A bare file name gives "./TEMPDELETEASES".
  for (char &c : chosen)
    if (c == '\\') c = '/';
  const size_t slash = chosen.rfind('/');
  const std::string scratch =
      (slash == std::string::npos ? std::string(".") : chosen.substr(0, slash)) + "/TEMPDELETEASES";
  // Asked before the cut, so the answer is ready when the silent convert step needs it.
  const bool optimise = AskOptimise();
  bool ok = CutAseMultiSubCommand(path, scratch.c_str(), false);
  if (ok) ok = ConvertAseBatchRun("", false, optimise, scratch.c_str());
  // Runs after a failure too, so pieces of a half-finished cut are removed. The files go before
  // their folder.
  for (const std::string &entry : MtListFolder(scratch.c_str(), ".ase"))
    QRemoveFile((scratch + "/" + entry).c_str());
  QRemoveDir(scratch.c_str());
  if (ok)
    Notice("Done", "Automatic Ase to Dof finished.");
  else
    Notice("Error", "Automatic Ase to Dof failed.");
}

void OptimizeDofsCommand() {
  if (!editor.track ||
      !Confirm("Optimize all DOFs (trackdir/*.dof)", "This may take a while, are you sure?"))
    return;
  OptimizeDofBatch(TrackFolder().c_str());
}

void ExportDofToWrlCommand() {
  // A track folder that holds track.ar is left without a question or message.
  if (!editor.track || QFileExists((TrackFolder() + "/track.ar").c_str())) return;
  if (!Confirm("Export all DOF files to WRL", "This may take a while, are you sure?")) return;
  ExportDofToWrl(editor.track);
}

// True means that the button was handled here, even if the user then cancelled; false leaves it to
// the caller, as for buttons 0 to 2.
bool ModelToolMenuCommand(int i) {
  enum {
    // These values are positions in MENU_CAPTIONS, from 3 up to 12 for OPTIMIZE_DOFS. A caption
    // inserted or moved there needs the same change here.
    CONVERT_WRL = 3,
    IMPORT_DOF,
    ADD_LIGHTING,
    ASE_BATCH,
    SPLITTER,
    CUT_ASE,
    CUT_MULTISUB,
    SHADER_TEMPLATES,
    AUTO_ASE,
    OPTIMIZE_DOFS
  };
  // The first switch holds the tools that may start without a track; the others are reached only
  // after the track test below.
  switch (i) {
    case CUT_ASE:
      CutAseCommand();
      return true;
    case CUT_MULTISUB:
      CutAseMultiSubCommand("", "", true);
      return true;
    case AUTO_ASE:
      AutoAseToDof();
      return true;
    default:
      break;
  }
  if (!editor.track) return false;
  switch (i) {
    case CONVERT_WRL:
      ConvertScgtWrlCommand();
      return true;
    case IMPORT_DOF:
      // A cancelled import changes no models, so the cache is kept then.
      if (ImportDofsCommand()) DeleteCollisionCache(editor.track);
      return true;
    case ADD_LIGHTING:
      AddLightingCommand();
      return true;
    case ASE_BATCH:
      ConvertAseBatchCommand();
      return true;
    case SPLITTER:
      SplitterCommand();
      return true;
    case SHADER_TEMPLATES:
      WriteShaderTemplatesCommand();
      return true;
    case OPTIMIZE_DOFS:
      OptimizeDofsCommand();
      return true;
    default:
      return false;
  }
}

bool ModelToolKey(int key) {
  if (key == 'I') {
    ImportDofsCommand(); // unlike the menu's import, the cached collision tree stays
    return true;
  }
  if (key == (QApp::MOD_CTRL | 'W')) {
    ExportDofToWrlCommand();
    return true;
  }
  return false;
}
