// A VRML 2.0 subset: Shape, IndexedFaceSet and Material nodes read into a
// model, and a model written as IndexedFaceSet shapes. Read geometry is
// unrolled (one vertex per triangle corner, no axis change) with one burst
// per object; polygons become triangle fans.
#pragma once

#include <string_view>
#include <vector>

class DGeob;
class DGeode;
class DVRMLReader;

enum { VRML_MAX_SHAPE = 200, VRML_MAX_MATERIAL = 1000 };
enum { VRML_COMPATIBLE = 0x1, VRML_APPEND = 0x2 }; // DGeodeExportVRML flags

bool ImportVRML(DGeode *model, const char *fileName);
bool ImportVRML(DGeode *model, DVRMLReader &file);
bool DGeobImportVRML(DGeob *object, DVRMLReader &file);
// name gives the objects' base name; flags: VRML_COMPATIBLE wraps each object
// in three named transforms and ends lines with CR LF, VRML_APPEND appends
// without a header.
bool DGeodeExportVRML(DGeode *model, const char *name, const char *fileName, int flags);

// Cuts an index list into polygons at -1 (or its end) and makes triangle
// fans of them; polygons of fewer than three corners are dropped.
void kzmVRMLTriangulate(const std::vector<int> &list, std::vector<int> &corners);

// Tokens of a VRML file: white space and commas separate, "[" and "]" are
// tokens of their own, at most 255 characters a token.
class DVRMLReader {
public:
  bool Open(const char *fileName);
  void OpenText(std::string_view text);
  bool Next(std::string_view &token);
  size_t Tell() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  bool Find(std::string_view word); // reads on until a token equals word
  // Numbers up to the closing "]" (which is consumed).
  void ReadFloats(std::vector<float> &out);
  void ReadInts(std::vector<int> &out);

private:
  std::vector<char> data_;
  size_t pos_ = 0;
};
