// A line on the ground that runs a console command when a car crosses it.
//
// The command comes from the track's files, which users exchange, so only
// commands a track has business running are run: the race and display
// commands below, with plain arguments. Any other is refused when the line
// gets it (a warning naming it) and never runs; the text is kept, so saving
// the track loses nothing.
#pragma once

#include "vaska/toolkit/pcrossingline.h"
#include "vendax/core/qstring.h"

class RTriggerLine : public PCrossingLine {
public:
  RTriggerLine(const DVector3 &from, const DVector3 &to);
  ~RTriggerLine();

  void SetCommand(const char *text);
  const qstring &GetCommand() const { return command_; }
  bool IsAllowed() const { return allowed_; }
  // True when the step from previous to current crosses the line; the
  // command (when allowed) goes to the console's interpreter (from the
  // physics thread it runs in the next frame).
  bool Check(const DVector3 &previous, const DVector3 &current) const;

  // Whether a trigger line may run this command line.
  static bool IsAllowedCommand(const char *text);

private:
  qstring command_;
  bool allowed_ = false;
};
