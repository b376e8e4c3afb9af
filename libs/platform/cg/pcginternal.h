// What the shader layer's files share: the objects behind the handles and
// the per-thread error record.
#pragma once

#include "platform/cg/pcg.h"

#include <memory>
#include <string>
#include <vector>

struct PCgAnnotation {
  std::string name;
  std::vector<int> values;
};

struct PCgParameter {
  PCgProgram *program = nullptr;
  std::string name;
  CGtype type = CG_UNKNOWN_TYPE;
  int arraySize = 0; // 0: not an array
  GLint location = -1;
  std::vector<PCgAnnotation> annotations; // the "Annotations" pseudo-parameter only
};

struct PCgProgram {
  PCgContext *context = nullptr;
  CGprofile profile = CG_PROFILE_UNKNOWN;
  GLuint glProgram = 0;
  bool loaded = false;
  std::vector<std::unique_ptr<PCgParameter>> parameters;
  std::unique_ptr<PCgParameter> annotations; // null without #pragma annotation lines
};

struct PCgContext {
  GLuint pipeline = 0;
  std::vector<std::unique_ptr<PCgProgram>> programs;
  CGprogram bound[3] = {nullptr, nullptr, nullptr}; // per stage
  bool enabled[3] = {false, false, false};
  GLuint applied[3] = {0, 0, 0}; // what the pipeline holds per stage
  bool pipelineBound = false;
};

namespace pcg {

void SetError(CGerror error);
void SetListing(const std::string &listing);
PCgContext *ActiveContext();
int StageOf(CGprofile profile); // 0..2, or -1
// The defines of the program options, or false (with the listing) for a
// bad one.
bool OptionDefines(const char **args, std::string *defines);
// The source with the defines in place, its line numbers kept.
std::string WithDefines(const std::string &source, const std::string &defines);
// Parses "#pragma annotation" lines of the source into the program.
void ReadAnnotations(PCgProgram *program, const std::string &source);
void ReadParameters(PCgProgram *program);
void ApplyPipeline(PCgContext *context);

} // namespace pcg
