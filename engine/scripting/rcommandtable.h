// The command vocabulary: one row per keyword, in matching order within each
// stage and first character, with whether a remote console may run it. The
// command families add their rows to the one table in rcommandtable.cpp.
#pragma once

#include <cstdint>

enum RCommandStage : uint8_t {
  RCOMMAND_CONSOLE = 0, // always
  RCOMMAND_MANAGER = 1, // with a manager
  RCOMMAND_TRACK = 2,   // with a track loaded; a match ends the line
  RCOMMAND_STAGES = 3,
};

enum RCommandMatch : uint8_t {
  RCOMMAND_EXACT = 0,  // the whole line is the keyword
  RCOMMAND_PREFIX = 1, // the line starts with the keyword ("word ": blank included)
};

struct RCommand {
  RCommandStage stage;
  RCommandMatch match;
  uint8_t compared; // prefix: characters compared; 0 = the whole keyword
  bool remoteSafe;  // may run when it came from a remote console
  const char *keyword;
  // Runs the line; false when it did not understand its argument (the line
  // then counts as not understood, unless a later stage takes it).
  bool (*run)(const char *line);
};

// The first row of the stage that matches the line, or null.
const RCommand *RCommandFind(RCommandStage stage, const char *line);
int RCommandCount();
const RCommand &RCommandAt(int i);
