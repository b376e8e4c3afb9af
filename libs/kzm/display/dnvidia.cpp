/*
 * Looks up a counter library by name, keeps a fixed table of counter names, and turns result codes
 * and feedback categories into text. Construction settles the state: each path through init
 * returns a negative code, which the constructor reports before it leaves enabled_ false. In that
 * state AddDefaultCounters and ReadCounters return at once and the four forwarded calls answer 0,
 * while AddCounter still records names, as it doesn't look at enabled_.
 */
#include "kzm/display/dnvidia.h"

#include "vendax/core/log.h"
#include "vendax/core/qdynamiclibrary.h"

#include <cstdio>
#include <string>

namespace {
std::string perfKitName = "nvpmapi";
std::string nvapiName = "nvapi";
} // namespace

// The names are shared by all objects and read in init, so a change affects only objects
// constructed later with initialise true. Null brings the default name back.
void DNVidia::SetLibraryNames(const char *perfKit, const char *nvapi) {
  perfKitName = perfKit ? perfKit : "nvpmapi";
  nvapiName = nvapi ? nvapi : "nvapi";
}

// Codes -1, -2 and -3 are the ones init itself returns.
const char *DNVidia::ResultText(int code) {
  switch (code) {
    case -5:
      return "Failure: performance disabled in registry";
    case -4:
      return "Failure: 32bit on 64-bit unsupported";
    case -3:
      return "No implementation";
    case -2:
      return "Library not found (nvpmapi.dll)";
    case -1:
      return "Failure";
    case 2:
      return "Error: driver mismatch";
    case 3:
      return "Error: not initialized";
    case 18:
      return "Error: counter not found";
    default:
      return "NVPM_???";
  }
}

const char *DNVidia::FeedbackPrefix(int category) {
  static const char *names[] = {"OpenGL Error - ",
                                "Software Fallback - ",
                                "Vertex Pipeline - ",
                                "Geometry Pipeline - ",
                                "External Framebuffer Pipeline - ",
                                "Raster Pipeline - ",
                                "Fragment Pipeline - ",
                                "Raster Operation Pipeline - ",
                                "Framebuffer Pipeline - ",
                                "Pixel Pipeline - ",
                                "Texture Pipeline - ",
                                "Buffer Object - ",
                                "Texture Object - ",
                                "Program Object - ",
                                "Framebuffer Object - ",
                                "SLI Feature - "};
  // A category is a single bit whose position is the index: 4 gives names[2], the vertex pipeline.
  // Zero or several bits at once match nothing. The bound 16 must equal the length of the table.
  for (int i = 0; i < 16; i++)
    if (category == 1 << i) return names[i];
  return "NOT RECOGNIZED - ";
}

void DNVidia::Feedback(int category, int, int, int, const char *message) {
  qmsg("GLExpert Feedback: %s%s", FeedbackPrefix(category), message ? message : "");
}

void DNVidia::ReportResult(int code, const char *operation) {
  if (code == 0) return;
  // The cast makes the hexadecimal print well defined for negative codes: -3 shows as 0xfffffffd.
  qwarn("DNVidia: %s: %s (0x%x)\n", operation, ResultText(code), unsigned(code));
}

// The counter library's entry point is looked up by name; this build has
// no binding to its interface, so a present library still answers "No
// implementation" and the counters stay off.
int DNVidia::init() {
  // Kept even when the load fails; the destructor deletes it.
  library_ = new QDynamicLibrary(perfKitName.c_str());
  if (!library_->IsOK()) return -2;
  if (!library_->GetSymbol("NVPMQueryInterface")) return -1;
  return -3;
}

DNVidia::DNVidia(bool initialise) {
  if (!initialise) return;
  qmsg("DNVidia ctor\n");
  int r = init();
  ReportResult(r, "NVPMInit");
  if (r != 0) return;
  int n = 0;
  ReportResult(GetNumCounters(&n), "NVPMGetNumCounters");
  qmsg("%d available counters:\n", n);
  enabled_ = true;
}

DNVidia::~DNVidia() {
  RemoveAllCounters();
  delete library_;
}

void DNVidia::AddCounter(const char *name) {
  // Further counters are dropped with a warning. Duplicates aren't looked for, so each takes an
  // entry of its own.
  if (counterCount_ >= MAX_COUNTER) {
    qwarn("DNVidia:AddCounter(%s) out of space", name);
    return;
  }
  Counter &c = counters_[counterCount_++];
  // Cuts a name at 63 characters and always terminates it; null is stored as an empty name.
  snprintf(c.name, sizeof(c.name), "%s", name ? name : "");
  c.value = c.cycles = 0;
  c.bottleneck[0] = '\0';
}

void DNVidia::AddDefaultCounters() {
  if (!enabled_) return;
  for (const char *n :
       {"gpu_busy", "vertex_shader_busy", "pixel_shader_busy", "SHD Bottleneck", "SHD SOL"})
    AddCounter(n);
}

// Only the count is reset; AddCounter overwrites the old entries.
void DNVidia::RemoveAllCounters() { counterCount_ = 0; }

int DNVidia::Sample() { return 0; }

void DNVidia::ReadCounters() {
  if (!enabled_) return;
  Sample();
}

int DNVidia::GetNumCounters(int *count) {
  if (count) *count = 0;
  return enabled_ ? -3 : 0;
}
int DNVidia::Reserved() { return enabled_ ? -3 : 0; }
int DNVidia::ExperimentBegin(void *) { return enabled_ ? -3 : 0; }
int DNVidia::ExperimentEnd(void *) { return enabled_ ? -3 : 0; }
