// ASE (ASCII scene export) models into DOF models: every *GEOMOBJECT becomes
// a geometry object, the *MATERIAL_LIST the model's materials. ASE is z-up,
// the model y-up: (x, y, z) is stored as (x, z, -y). Faces are unrolled:
// every face gets three vertices of its own.
#pragma once

#include <vector>

class DASEReader;
class DGeob;
class DGeode;

enum { ASE_MAX_GEOB = 200, ASE_MAX_MATERIAL = 1000 };
// Faces per object whose unrolled indices still fit 16 bits.
enum { ASE_MAX_FACES = 21845 };

// Reads the file into the model (empty, its texture folder set). vertexMap,
// when given, receives for every output vertex of the last object the number
// of the ASE vertex it came from.
bool DGeodeImportASE(DGeode *model, std::vector<int> *vertexMap, const char *fileName);
// The same from an open reader (the file name in messages is the reader's).
bool DGeodeImportASE(DGeode *model, std::vector<int> *vertexMap, DASEReader &file);
// One *GEOMOBJECT block, read right after the keyword.
bool DGeobImportASE(DGeob *object, DASEReader &file, std::vector<int> *vertexMap);
// Reads to the "}" that closes the block; depth -1 right after a keyword
// whose block opens with the next "{", 0 inside a block.
void kzmASESkipBlock(DASEReader &file, int depth);
// True when "*SUBMATERIAL" comes before any "*GEOMOBJECT".
bool kzmASEHasSubMaterials(const char *fileName);
// Joins every ".ase" file of the folder (at most 100, the output excepted)
// into output, renumbering materials; the merged files are deleted only
// once the output is written and closed.
bool kzmMergeASE(const char *folder, const char *output);
