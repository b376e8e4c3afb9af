// The multi-sub cut. Every object is read once per sub-material of its
// material; besides the material table and the face map only the current
// line is held.
#include "asecut.h"

#include "aseline.h"
#include "mtnames.h"
#include "mtprogress.h"

#include "vendax/app/qtextdialog.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/osfiles.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The sub-material count and names of one material, each name stored under its sub-material
// number. Numbers may leave gaps, so an entry below named can still be empty.
struct MsMaterial {
  int subCount = 0;
  int named = 0; // sub-material names set: what the next clear empties
  std::string subName[ASE_CUT_SUBMATERIALS];
};

// One table for the program's whole run, cleared (not made again) by every
// cut.
struct MsTable {
  MsMaterial material[ASE_CUT_MATERIALS];
  // The highest material number seen plus one, not how many were seen: a file with only material 5
  // makes it 6.
  int used = 0;
  void Clear() {
    for (int i = 0; i < used; i++) {
      for (int s = 0; s < material[i].named; s++) material[i].subName[s].clear();
      material[i].subCount = material[i].named = 0;
    }
    used = 0;
  }
};

// Built on the first call and kept until the program ends. Every cut works on this same table, so
// two cuts must not run at once.
MsTable &Table() {
  static std::unique_ptr<MsTable> table(new MsTable);
  return *table;
}

void Abort(const char *text) { QMessageBox("Error - aborting operation", text, 1); }

// Cuts one file. The calls go Open, CountObjects, ScanMaterials, Run: Run needs the table and the
// header length that ScanMaterials leaves behind. All methods share the one read position of in_,
// so each step that moves it must be followed by a Seek or Rewind before another part of the file
// is read.
class MsCut {
public:
  MsCut(const char *path, const char *folder, int32_t *faceMap)
      : path_(path), folder_(folder), faceMap_(faceMap) {}
  bool Open() { return in_.Open(path_); }
  int CountObjects() { return in_.CountLines("*GEOMOBJECT"); }
  bool ScanMaterials();
  bool Run(MtProgress *p, int geoms);

private:
  bool OpenOutput(int sub, const std::string &object);
  bool CopySubMaterial(int sub, int material);
  bool CopyGeom(int sub);
  void FinishOutput(int sub, const std::string &object, bool keep);
  std::string OutputPath(const char *prefix, int sub, const std::string &object,
                         int occurrence) const;
  bool Belongs(int sub) const;
  void Write(const char *text) {
    if (out_ && fputs(text, out_) < 0) outFailed_ = true;
  }
  // A face line rewritten with its new number and the text from the first
  // tab after the old number.
  void WriteRenumbered(const char *keyword, int newIndex);
  int MappedFace(const char *keyword, int seen) const;

  const char *path_;
  std::string folder_;
  // Borrowed from ASECutMS, with room for ASE_CUT_FACES entries: old face number to new one, -1
  // for a dropped face.
  int32_t *faceMap_;
  ASELineFile in_;
  // Set only between OpenOutput and the fclose in Run; Write does nothing while it is null.
  FILE *out_ = nullptr;
  bool outFailed_ = false;
  // The number of lines before the first *MATERIAL_COUNT, which Run copies as the head of every
  // output file.
  int materialCountLine_ = 0;
  int material_ = 0; // of the object being cut
  std::string tempPath_;
};

// Reads up to the first *GEOMOBJECT and fills the table, with current and sub remembering which
// material and sub-material the following lines belong to. A number outside the table ends the cut
// with a message, while a sub-material count out of range is only clamped.
bool MsCut::ScanMaterials() {
  MsTable &table = Table();
  table.Clear();
  in_.Rewind();
  int depth = 0, lines = 0, current = -1, sub = -1;
  bool counted = false;
  char text[200];
  while (in_.GetLine() && !in_.Contains("*GEOMOBJECT")) {
    const char *line = in_.Line();
    if (in_.Contains("*MATERIAL_COUNT")) {
      if (!counted) materialCountLine_ = lines;
      counted = true;
    } else if (in_.Contains("*MATERIAL ")) {
      const int index = ASELineNumber(line, "*MATERIAL ");
      if (index < 0 || index >= ASE_CUT_MATERIALS) {
        snprintf(text, sizeof text, "Too many materials; max=%d, material index read: %d\n",
                 ASE_CUT_MATERIALS, index);
        Abort(text);
        return false;
      }
      qmsg("Material found (count=%d)\n", index);
      current = index;
      // Until a *SUBMATERIAL line comes, a *MATERIAL_NAME is the material's own, which is logged
      // but not stored.
      sub = -1;
      if (index >= table.used) table.used = index + 1;
    } else if (in_.Contains("*NUMSUBMTLS ")) {
      if (depth >= 3) {
        qmsg("Ignore *NUMSUBMTLS at submaterial level\n");
      } else if (current < 0) {
        qwarn("*NUMSUBMTLS found without *MATERIAL seen before");
      } else {
        int n = ASELineNumber(line, "*NUMSUBMTLS ");
        // The cut walks sub-materials 0..n-1 of the table's names.
        if (n < 0 || n > ASE_CUT_SUBMATERIALS) {
          qwarn("ASECutMS: material %d: %d submaterials out of range 0..%d", current, n,
                ASE_CUT_SUBMATERIALS);
          n = n < 0 ? 0 : ASE_CUT_SUBMATERIALS;
        }
        table.material[current].subCount = n;
        qmsg("Material %d: %d submaterials\n", current, n);
      }
    } else if (in_.Contains("*SUBMATERIAL ")) {
      const char *at = strstr(line, "*SUBMATERIAL ") + 13;
      sub = int(strtol(at, nullptr, 10));
      if (sub < 0 || sub >= ASE_CUT_SUBMATERIALS) {
        snprintf(text, sizeof text, "ASE submaterial %d out of range 0..%d", sub,
                 ASE_CUT_SUBMATERIALS - 1);
        Abort(text);
        return false;
      }
    } else if (in_.Contains("*MATERIAL_NAME ")) {
      std::string name = ASELineName(strstr(line, "*MATERIAL_NAME ") + 15);
      for (char &c : name) c = char(tolower(static_cast<unsigned char>(c)));
      if (sub < 0 || current < 0) {
        qmsg("Material '%s'\n", name.c_str());
      } else {
        MsMaterial &m = table.material[current];
        m.subName[sub] = name;
        // A high-water mark: names for 0 and 2 give 3, so Clear also reaches the last one.
        if (sub >= m.named) m.named = sub + 1;
        qmsg("Submat %d = '%s'\n", sub, name.c_str());
      }
    }
    // Braces are counted after the tests, so a line is judged by the depth it stands at.
    // "*MATERIAL_LIST {" leads to 1 and "*MATERIAL 0 {" to 2, where the material's own *NUMSUBMTLS
    // is accepted; one inside a sub-material stands at 3 and is ignored.
    if (strchr(line, '{')) depth++;
    if (strchr(line, '}')) depth--;
    lines++;
  }
  // GetLine empties the line at the end of the file, so an empty line here means the loop did not
  // stop at an object.
  if (!in_.Line()[0]) {
    qwarn("ASECutMS(%s); no GEOMOBJECT found", path_);
    return false;
  }
  return true;
}

// Takes the sub-material name from material_, which must be set for the current object first.
// Sub-material 1 named "red" of object "Box/01" gives "<folder>/red_1_box_01.ase", and occurrence
// 2 gives "red_1_box_01_occ2.ase". The number keeps sub-materials of equal name apart.
std::string MsCut::OutputPath(const char *prefix, int sub, const std::string &object,
                              int occurrence) const {
  const MsMaterial &m = Table().material[material_];
  std::string file = prefix + MtSafeName(m.subName[sub].c_str()) + "_" + std::to_string(sub) + "_" +
                     MtSafeName(object.c_str());
  if (occurrence) file += "_occ" + std::to_string(occurrence);
  return MtLowerFileName(folder_ + "/" + file + ".ase");
}

bool MsCut::OpenOutput(int sub, const std::string &object) {
  tempPath_ = OutputPath("TEMP_", sub, object, 0);
  if (QFileExists(tempPath_.c_str()))
    qdbg("ASECutMS: outfile '%s' already exists; overwriting.", tempPath_.c_str());
  out_ = fopen(tempPath_.c_str(), "wb");
  outFailed_ = false;
  if (!out_) {
    qwarn("ASECutMS; can't open output '%s'", tempPath_.c_str());
    return false;
  }
  qmsg("OpenOutput(); opened %s\n", tempPath_.c_str());
  return true;
}

// Searches forward only, so the reader must stand before the wanted material; Run leaves it at the
// *MATERIAL_COUNT line. On failure nothing has been written.
bool MsCut::CopySubMaterial(int sub, int material) {
  while (in_.GetLine())
    if (ASELineHasNumbered(in_.Line(), "*MATERIAL ", material)) break;
  if (!in_.Line()[0]) {
    qwarn("ASECutMS: Can't find material %d", material);
    return false;
  }
  // Only within this material: the next material's sub-material of the same
  // number is not this one.
  bool found = false;
  while (in_.GetLine() && !in_.Contains("*MATERIAL ") && !in_.Contains("*GEOMOBJECT"))
    if (ASELineHasNumbered(in_.Line(), "*SUBMATERIAL ", sub)) {
      found = true;
      break;
    }
  if (!found) {
    qwarn("ASECutMS: Can't find material %d, submaterial %d", material, sub);
    return false;
  }
  // This line takes the place of the *SUBMATERIAL line, which makes the sub-material the output's
  // only material, number 0.
  Write("\t*MATERIAL 0 {\n");
  while (in_.GetLine() && !in_.Contains("*MATERIAL ") && !in_.Contains("*GEOMOBJECT") &&
         !in_.Contains("*SUBMATERIAL"))
    Write(in_.Line());
  Write("}\n");
  return true;
}

// Whether the current line is a face of this sub-material. The number must be followed directly by
// the line end, so sub-material 1 does not match "MESH_MTLID 12".
bool MsCut::Belongs(int sub) const {
  char text[40];
  snprintf(text, sizeof text, "MESH_MTLID %d", sub);
  const size_t n = strlen(text);
  for (const char *at = strstr(in_.Line(), text); at; at = strstr(at + 1, text))
    if (at[n] == '\r' || at[n] == '\n') return true;
  return false;
}

// The new number of a face named by a texture, colour or normal face line;
// -1 for a dropped face or one this object has not listed.
int MsCut::MappedFace(const char *keyword, int seen) const {
  const int index = ASELineNumber(in_.Line(), keyword);
  // Only entries below seen were filled for this object; those above it may still hold the numbers
  // of an earlier one.
  if (index < 0 || index >= seen) return -1;
  return faceMap_[index];
}

// The current line must contain keyword, which ends in a space that the format drops. With new
// number 7, "*MESH_TFACE 12", a tab and its vertices become "*MESH_TFACE    7" followed by the
// same tab and vertices.
void MsCut::WriteRenumbered(const char *keyword, int newIndex) {
  const char *at = strstr(in_.Line(), keyword) + strlen(keyword);
  const char *tab = strchr(at, '\t');
  if (!tab) tab = at + strspn(at, " 0123456789-+");
  char text[ASELineFile::LINE_SIZE + 64];
  snprintf(text, sizeof text, "\t\t\t%.*s %4d  %s", int(strlen(keyword)) - 1, keyword, newIndex,
           tab);
  Write(text);
}

// Copies the object from just behind its *NODE_NAME line, keeping only the faces of sub. It reads
// the object twice, because the face counts are written before the faces they count. False means
// that the output must be dropped: no face matched, there were too many faces, or the file ended
// early.
bool MsCut::CopyGeom(int sub) {
  const long start = in_.Tell();
  Write("*GEOMOBJECT {\n");
  int count = 0;
  while (in_.GetLine()) {
    if (Belongs(sub)) count++;
    if (in_.Contains("*MATERIAL_REF") || in_.Line()[0] == '}') break;
  }
  qmsg("CopyGeom: %d faces with the right MTLID\n", count);
  if (count == 0) return false;

  in_.Seek(start);
  // k numbers the faces as read and f those kept. Material ids 0, 1, 1, 0 cut for sub-material 1
  // give the map -1, 0, 1, -1 and a count of 2.
  int k = 0, f = 0, skip = 0;
  char text[ASELineFile::LINE_SIZE + 64];
  while (in_.GetLine()) {
    const char *line = in_.Line();
    if (skip > 0) {
      skip--;
      continue;
    }
    if (in_.Contains("*MESH_NUMFACES ")) {
      qmsg("Replace NUMFACES with count=%d\n", count);
      snprintf(text, sizeof text, "\t\t*MESH_NUMFACES %d\n", count);
      Write(text);
    } else if (in_.Contains("*MESH_NUMTVFACES ")) {
      qmsg("Replace TVNUMFACES with count=%d\n", count);
      snprintf(text, sizeof text, "\t\t*MESH_NUMTVFACES %d\n", count);
      Write(text);
    } else if (in_.Contains("*MESH_NUMCVFACES ")) {
      qmsg("Replace NUMCVFACES with count=%d\n", count);
      snprintf(text, sizeof text, "\t\t*MESH_NUMCVFACES %d\n", count);
      Write(text);
    } else if (in_.Contains("*MESH_FACE ")) {
      // k counts dropped faces too, since each takes an entry of the map.
      if (k >= ASE_CUT_FACES) {
        qwarn("Max facecount(%d) reached.", ASE_CUT_FACES);
        return false;
      }
      if (!Belongs(sub)) {
        faceMap_[k++] = -1;
        continue;
      }
      faceMap_[k++] = f;
      const char *colon = strchr(line, ':');
      std::string rest = colon ? colon + 1 : "";
      const size_t id = rest.find("*MESH_MTLID");
      // Everything from the id to the line end is replaced, as the output has just material 0.
      if (id != std::string::npos) rest.replace(id, std::string::npos, "*MESH_MTLID 0\n");
      snprintf(text, sizeof text, "\t\t\t*MESH_FACE %4d: %s", f++, rest.c_str());
      Write(text);
    } else if (in_.Contains("*MESH_TFACE ") || in_.Contains("*MESH_CFACE ")) {
      const char *keyword = in_.Contains("*MESH_TFACE ") ? "*MESH_TFACE " : "*MESH_CFACE ";
      const int mapped = MappedFace(keyword, k);
      if (mapped >= 0) WriteRenumbered(keyword, mapped);
    } else if (in_.Contains("*MESH_FACENORMAL ")) {
      const int mapped = MappedFace("*MESH_FACENORMAL ", k);
      if (mapped < 0)
        skip = 3; // its three vertex normals go with it
      else
        WriteRenumbered("*MESH_FACENORMAL ", mapped);
    } else if (in_.Contains("*MATERIAL_REF") || line[0] == '}') {
      Write("\t*MATERIAL_REF 0\n");
      Write("}\n");
      return true;
    } else {
      // Vertex lists pass through whole, so the vertex numbers in the kept faces stay valid
      // without a map of their own.
      Write(line);
    }
  }
  return false; // the object never ended
}

// Needs the output closed and tempPath_ still naming it. The temporary file is either removed or
// renamed, and it is also removed when the rename fails.
void MsCut::FinishOutput(int sub, const std::string &object, bool keep) {
  if (!keep) {
    if (!QRemoveFile(tempPath_.c_str())) qwarn("Can't remove temp file '%s'", tempPath_.c_str());
    return;
  }
  std::string target = OutputPath("", sub, object, 0);
  // A file already under the name is never replaced, whether it comes from this cut or an earlier
  // one; the numbers go up from 2 until a name is free.
  for (int occurrence = 2; QFileExists(target.c_str()); occurrence++) {
    target = OutputPath("", sub, object, occurrence);
    qwarn("Occ file already existsd, renaming second occurence to\n %s", target.c_str());
  }
  if (rename(tempPath_.c_str(), target.c_str()) != 0) {
    qwarn("ASECutMS: can't rename '%s' to '%s'", tempPath_.c_str(), target.c_str());
    QRemoveFile(tempPath_.c_str());
  }
}

// For each object, walks the sub-materials of its material and writes one file for each that has
// faces. The loop ends when no further object is found, on cancel, or when an output can't be
// opened; the result is true in each case. Cancel is polled before an output is opened, so it
// leaves no temporary file.
bool MsCut::Run(MtProgress *p, int geoms) {
  MsTable &table = Table();
  long start = 0;
  int done = 0, lastMaterial = -1;
  std::string object;
  for (;;) {
    bool written = false;
    long next = start;
    for (int sub = 0;; sub++) {
      in_.Seek(start);
      if (!in_.FindLine("*GEOMOBJECT") || !in_.ReadName("*NODE_NAME", object)) return true;
      char text[400];
      // This object's *MATERIAL_REF has not been read yet, so at its first sub-material the text
      // shows the count of the previous object's material.
      const int subCount = lastMaterial >= 0 ? table.material[lastMaterial].subCount : 0;
      snprintf(text, sizeof text, "GEOM %d/%d, submat %d/%d (%s)", done + 1, geoms, sub + 1,
               subCount, object.c_str());
      p->SetText(text);
      p->SetProgress(done, geoms);
      if (!p->Poll()) return true;
      // Just behind the *NODE_NAME line: CopyGeom starts here, and the search for the next object
      // does too.
      next = in_.Tell();
      if (!in_.FindLine("*MATERIAL_REF")) return true;
      const int ref = ASELineNumber(in_.Line(), "*MATERIAL_REF");
      // A reference the table can't hold cuts like a material without
      // sub-materials, and finds no material to copy.
      material_ = ref >= 0 && ref < ASE_CUT_MATERIALS ? ref : 0;
      if (material_ != ref)
        qwarn("ASECutMS: object %s: material %d out of range", object.c_str(), ref);
      lastMaterial = material_;
      if (!OpenOutput(sub, object)) return true;
      in_.Rewind();
      for (int i = 0; i < materialCountLine_ && in_.GetLine(); i++) Write(in_.Line());
      Write("\t*MATERIAL_COUNT 1\n");
      if (!CopySubMaterial(sub, ref))
        qwarn("ASECutMS: Copy material failed for object %s", object.c_str());
      // The header and the material were read from the start of the file, so the reader has to
      // return to the object.
      in_.Seek(next);
      bool kept = CopyGeom(sub);
      // Buffered text may reach the disk only at the close, so a failure here counts like a failed
      // write.
      if (fclose(out_) != 0) outFailed_ = true;
      out_ = nullptr;
      if (kept && outFailed_) qwarn("ASECutMS; can't write output '%s'", tempPath_.c_str());
      kept = kept && !outFailed_;
      FinishOutput(sub, object, kept);
      written = written || kept;
      // Tested at the end, so a material without sub-materials is still tried once, as
      // sub-material 0.
      if (sub + 1 >= table.material[material_].subCount) break;
    }
    if (written)
      done++;
    else
      qwarn("ASECutMultiSub Failed to process material for geom %s.", object.c_str());
    start = next;
  }
}

} // namespace

// True means that the file was opened and its materials read; a cancel or an object that gave no
// file does not change it.
bool ASECutMS(const char *path, const char *outputFolder, bool showMessage, MtProgress *progress) {
  int32_t *faceMap = static_cast<int32_t *>(qcalloc(sizeof(int32_t) * ASE_CUT_FACES));
  if (!faceMap) {
    qwarn("ASECutMultiSub(); no mem for mapFace[]");
    return false;
  }
  // Declared before cut, so the map outlives the object that borrows it, and it is freed on every
  // return.
  std::unique_ptr<int32_t, void (*)(void *)> own(faceMap, &qfree);
  MtProgressDialog dialog(progress ? nullptr : "Cut ASE/MultiSub", "Cutting ASE apart.");
  MtProgress *p = MtOr(progress, dialog);
  MsCut cut(path, outputFolder, faceMap);
  if (!cut.Open()) {
    qwarn("ASECutMS: can't open %s", path);
    return false;
  }
  // Made only once the input is open, so a wrong path leaves no empty folder.
  QMkDir(outputFolder);
  const int geoms = cut.CountObjects();
  if (!cut.ScanMaterials()) return false;
  cut.Run(p, geoms);
  if (showMessage) {
    const std::string text =
        std::string("Converted into ") + outputFolder + " now try 'Convert ASE batch'";
    QMessageBox("Cut Multi/sub ASE", text.c_str(), 1);
  }
  return true;
}
