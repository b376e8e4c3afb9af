// Where a test watches the engine from inside: points that no part above
// answers, because nothing but a test asks. A program never installs a
// probe; the one that answers until a test installs its own does nothing.
//
//   RRecordingProbe probe;                       // a test's, overriding what it watches
//   RScopedHost<RProbe> watching(&vkSetProbe, &probe);
//
// Each point is called on the thread that reaches it; none is in the step.
#pragma once

class RProbe {
public:
  virtual ~RProbe() = default;
  // A car's part made or deleted ("wheel", "~groupNode"), in the car's fixed orders.
  virtual void CarPart(const char *what) { (void)what; }
  // A 2-D overlay the frame paint paints, by its name in the overlay table, in order.
  virtual void Overlay(const char *name) { (void)name; }
  // A text of the race's panels as it is drawn, at window pixels (y up).
  virtual void PanelText(const char *text, float x, float y) { (void)text, (void)x, (void)y; }
  // The start lights' horn sounds: high at the start, low before.
  virtual void Horn(bool high) { (void)high; }
  // A pass of the speaker test's loop, before it reads the keys.
  virtual void SpeakerTestPass(int pass) { (void)pass; }
};

// Installs probe (null: none); returns the one installed before (null: none).
RProbe *vkSetProbe(RProbe *probe);
RProbe &vkProbe(); // the installed probe, or the one that does nothing
