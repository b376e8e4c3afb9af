/*
 * Splits a scene file by going over it repeatedly: one pass finds the first object and the length
 * of the header, then a loop visits the objects and writes an output file per object. The single
 * input position is shared with CopyMaterial and CopyObject, so the rewinds and seeks between the
 * calls decide what they read.
 */
#include "asecut.h"

#include "aseline.h"
#include "mtnames.h"
#include "mtprogress.h"

#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"

#include <string>

namespace {

// The object's material from the list, renumbered 0; nothing when the list
// has no such material.
void CopyMaterial(ASELineFile &in, MtTextOutput &out, int ref) {
  // Starts from wherever the input stands, which has to be ahead of the wanted material.
  while (in.GetLine())
    if (ASELineHasNumbered(in.Line(), "*MATERIAL ", ref)) break;
  if (!in.Line()[0]) return;
  out.Write("\t*MATERIAL 0 {\n");
  // The trailing space keeps *MATERIAL_REF from matching, and *SUBMATERIAL has no star right
  // before MATERIAL, so submaterials are copied along.
  while (in.GetLine() && !in.Contains("*MATERIAL ") && !in.Contains("*GEOMOBJECT"))
    out.Write(in.Line());
  out.Write("}\n");
}

void CopyObject(ASELineFile &in, MtTextOutput &out) {
  // An unindented closing brace ends the object; indented ones are copied.
  out.Write("*GEOMOBJECT {\n");
  while (in.GetLine() && !in.Contains("*MATERIAL_REF") && in.Line()[0] != '}') out.Write(in.Line());
  out.Write("\t*MATERIAL_REF 0\n");
  out.Write("}\n");
}

} // namespace

bool ASECut(const char *path, const char *outputFolder, MtProgress *progress) {
  MtProgressDialog dialog(progress ? nullptr : "Cut ASE", "Cutting ASE apart.");
  MtProgress *p = MtOr(progress, dialog);
  qmsg("ASECut: input file %s.\n", path);
  ASELineFile in;
  if (!in.Open(path)) {
    qwarn("ASECut: can't open %s", path);
    return false;
  }
  const int geoms = in.CountLines("*GEOMOBJECT");
  qmsg("%d geoms\n", geoms);

  int lines = 0, materialCountLine = 0;
  bool found = false, counted = false;
  while (in.GetLine()) {
    if (in.Contains("*GEOMOBJECT")) {
      found = true;
      break;
    }
    if (in.Contains("*MATERIAL_COUNT") && !counted) {
      // The number of lines ahead of the count line: if that is the 13th line, 12 is stored and
      // the copy loop below takes 12 lines, leaving the count to be rewritten as 1.
      materialCountLine = lines;
      counted = true;
    }
    lines++;
  }
  if (!found) {
    qwarn("ASECut(%s); no GEOMOBJECT found", path);
    return false;
  }
  qmsg("%d material lines.\n", lines);
  QMkDir(outputFolder);
  // The scan has already consumed the first *GEOMOBJECT line, which the loop below needs to find.
  in.Rewind();

  std::string name;
  int done = 0;
  if (in.ReadName("*GEOMOBJECT", name)) {
    do {
      if (!in.ReadName("*NODE_NAME", name)) break;
      const long objectStart = in.Tell();
      qmsg("Exporting GEOMOBJECT %s...\n", name.c_str());
      if (!in.FindLine("*MATERIAL_REF")) break;
      const int ref = ASELineNumber(in.Line(), "*MATERIAL_REF");
      qmsg("  Material ref %d\n", ref);

      const std::string outPath =
          std::string(outputFolder) + "/" + MtSafeName(name.c_str()) + ".ase";
      MtTextOutput out(outPath.c_str());
      if (!out.Open()) {
        qwarn("ASECut; can't open output '%s'", outPath.c_str());
        break;
      }
      qmsg("  Copying header.\n");
      in.Rewind();
      for (int i = 0; i < materialCountLine && in.GetLine(); i++) out.Write(in.Line());
      out.Write("\t*MATERIAL_COUNT 1\n");
      qmsg("  Copying single material.\n");
      CopyMaterial(in, out, ref);
      qmsg("  Copying GEOMOBJECT.\n");
      in.Seek(objectStart);
      CopyObject(in, out);
      if (!out.Commit()) {
        qwarn("ASECut; can't open output '%s'", outPath.c_str());
        break;
      }
      done++;
      char text[400];
      snprintf(text, sizeof text, "%d out of %d (%s)", done, geoms, name.c_str());
      p->SetText(text);
      p->SetProgress(done, geoms);
      // Back inside this object and past its own *GEOMOBJECT line, so the next search finds the
      // following object.
      in.Seek(objectStart);
    } while (in.ReadName("*GEOMOBJECT", name));
  }
  return true;
}
