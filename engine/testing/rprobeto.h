// The probe of a test (RProbe), installed for as long as it lives: what it
// watches goes to the test's functions, each when given.
//
//   RProbeTo probe;
//   probe.overlay = &Record;  // each overlay the frame paint paints
#pragma once

#include "engine/core/rprobe.h"
#include "engine/testing/rscopedvalue.h"

class RProbeTo : public RProbe {
public:
  RProbeTo() = default;
  RProbeTo(const RProbeTo &) = delete;
  RProbeTo &operator=(const RProbeTo &) = delete;

  void CarPart(const char *what) override {
    if (carPart) carPart(what);
  }
  void Overlay(const char *name) override {
    if (overlay) overlay(name);
  }
  void PanelText(const char *text, float x, float y) override {
    if (panelText) panelText(text, x, y);
  }
  void Horn(bool high) override {
    if (horn) horn(high);
  }
  void SpeakerTestPass(int pass) override {
    if (speakerTestPass) speakerTestPass(pass);
  }

  void (*carPart)(const char *what) = nullptr;
  void (*overlay)(const char *name) = nullptr;
  void (*panelText)(const char *text, float x, float y) = nullptr;
  void (*horn)(bool high) = nullptr;
  void (*speakerTestPass)(int pass) = nullptr;

private:
  RScopedHost<RProbe> installed_{&vkSetProbe, this};
};
