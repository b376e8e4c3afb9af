// A file creator that writes nothing and remembers every call made to it and
// to the files it creates, for tests. A call can be refused with a chosen
// result to see how the writer copes.
#pragma once

#include "platform/pitoolbox/pitoolbox.h"

#include <string>
#include <vector>

struct PiCall {
  PiMethod method;
  std::vector<std::string> texts; // names, path, outing texts, in call order
  std::vector<int64_t> numbers;   // the other arguments, in call order
  std::vector<float> floats;      // samples of a float write
  std::vector<int32_t> ints;      // samples of an integer write
  PiChannelDescription description;
  std::string descriptionText;
};

class PiRecording {
public:
  std::vector<PiCall> calls;
  int creators = 0; // file creators made
  // A method listed here answers with the result instead of PI_OK.
  std::vector<std::pair<PiMethod, PiResult>> refusals;

  PiResult Answer(PiMethod m) const;
  // The calls of one method, in order.
  std::vector<const PiCall *> Of(PiMethod m) const;
};

// Every file creator made from now on records into the recording (which must
// outlive them); null restores "no file creator".
void PiUseRecordingWriter(PiRecording *recording);
