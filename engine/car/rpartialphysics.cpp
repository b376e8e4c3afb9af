/*
 * Lets a car hand parts of its physics to a plug-in library from its own folder. Load reads the
 * global switch and the car's settings, opens the library and looks up its entry points by name;
 * the stepping methods then forward records through those pointers. Each forwarder tests its
 * pointer first, so a car without a plug-in, or a plug-in lacking some functions, turns those
 * calls into no-ops. Aerodynamic results pass through a record held here, where they are checked
 * before the caller gets a copy.
 */
#include "engine/car/rpartialphysics.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rplugin.h"
#include "vendax/core/log.h"
#include "vendax/core/qdynamiclibrary.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstring>

RPartialPhysics::RPartialPhysics(RCar *c) : car(c) {
  // Zeroed so that the entry count is 0 until a plug-in has filled the record.
  memset(&aeroOutput, 0, sizeof aeroOutput);
  memset(&carState, 0, sizeof carState);
}

RPartialPhysics::~RPartialPhysics() { delete library; }

void RPartialPhysics::Load(QInfo *carInfo) {
  if (!RCTX->info || RCTX->info->GetInt("pdynaxo.enable", 0) == 0) return;
  qdbg("RPartialPhysics: enabled (pdynaxo.enable=1)");
  // Set before the car's own settings are looked at, so the state dump works even for a car that
  // names no plug-in.
  if (RCTX->info->GetInt("pdynaxo.debug_input", 0) != 0) flags |= DEBUG_INPUT;
  if (!carInfo) return;
  qstring model;
  carInfo->GetString("partialphysics.model", model, "");
  if (model.IsEmpty()) return;
  // These two bits record what the car file asks for, not what the library turns out to offer; the
  // forwarding methods here test only their pointers.
  if (carInfo->GetInt("partialphysics.engine", 0) != 0) flags |= ENGINE;
  if (carInfo->GetInt("partialphysics.aero", 0) != 0) flags |= AERO;

  // Only a plain name, and only from the car's own plug-ins folder.
  qstring folder = car->carDir;
  folder += "/plugins";
  char path[1024];
  if (!vkPluginPath(folder.GetCString(), model.GetCString(), "so", path, sizeof path)) return;
  qdbg("RPartialPhysics: loading plugin '%s'", path);
  delete library;
  // The pointers hold addresses inside the library just deleted, so they are cleared before
  // anything can fail and return; otherwise a failed load would leave calls going into it.
  carSetState = stepSetState = globalSetState = getPluginInfo = nullptr;
  engineStep = nullptr;
  aeroStep = nullptr;
  debugGetString = nullptr;
  library = new QDynamicLibrary(path);
  if (!library->IsOK()) {
    delete library;
    library = nullptr;
    return;
  }

  getPluginInfo = reinterpret_cast<RecordFunc>(library->GetSymbol("GetPluginInfo"));
  if (!getPluginInfo) {
    qerr("RPartialPhysics: can't find GetPluginInfo function in plugin; this plugin won't work");
  } else {
    RPartialInfo info;
    memset(&info, 0, sizeof info);
    // The plug-in is handed this side's version and may overwrite it with its own; one that leaves
    // the field alone passes the check.
    info.version = INTERFACE_VERSION;
    getPluginInfo(&info);
    if (info.version != INTERFACE_VERSION) {
      qerr("RPartialPhysics: plugin (%s) version mismatch; plugin=%d, Velkor=%d\n", path,
           info.version, int(INTERFACE_VERSION));
      RCTX->ConsolePrint("RPartialPhysics: plugin version mismatch, see QLOG\n");
    }
  }

  engineStep = reinterpret_cast<EngineStepFunc>(library->GetSymbol("EngineStep"));
  if (!engineStep) qerr("RPartialPhysics: can't find EngineStep function in plugin");
  aeroStep = reinterpret_cast<AeroStepFunc>(library->GetSymbol("AeroStep"));
  if (!aeroStep) qerr("RPartialPhysics: can't find AeroStep function in plugin");
  debugGetString = reinterpret_cast<DebugGetStringFunc>(library->GetSymbol("DebugGetString"));
  if (!debugGetString) qerr("RPartialPhysics: can't find DebugGetString function in plugin");
  carSetState = reinterpret_cast<RecordFunc>(library->GetSymbol("CarSetState"));
  if (!carSetState) qerr("RPartialPhysics: can't find CarSetState function in plugin");
  stepSetState = reinterpret_cast<RecordFunc>(library->GetSymbol("StepSetState"));
  if (!stepSetState) qwarn("RPartialPhysics: can't find StepSetState function in plugin");
  globalSetState = reinterpret_cast<RecordFunc>(library->GetSymbol("GlobalSetState"));
  if (!globalSetState) {
    qwarn("RPartialPhysics: can't find GlobalSetState function in plugin");
    return;
  }
  // Sent once per load, so the plug-in gets the track length as it stands at this moment.
  RPartialGlobal global = {1, RCTX->GetTrackLength()};
  globalSetState(&global);
}

void RPartialPhysics::StepSetState(RPartialStep *record) {
  if (stepSetState) stepSetState(record);
}

void RPartialPhysics::CarSetState(RPartialCarState *record) {
  // Dumped before the call, so the print shows the record as handed over, whether or not the
  // plug-in takes it.
  if (flags & DEBUG_INPUT) DumpCarState(record);
  if (carSetState) carSetState(record);
}

int RPartialPhysics::EngineStep(void *input, void *output) {
  // Without the function the result is 0 and the output record stays as the caller left it.
  return engineStep ? engineStep(input, output) : 0;
}

void RPartialPhysics::AeroStep(void *input, RPartialAero *out) {
  // Returning here leaves out untouched, so the caller's record keeps its earlier contents.
  if (!aeroStep) return;
  aeroStep(input, &aeroOutput);
  // The record has room for ten entries; a count beyond that (or below
  // zero) from the library is bounded before anyone walks the entries.
  if (aeroOutput.n < 0) aeroOutput.n = 0;
  if (aeroOutput.n > RPartialAero::MAX_ENTRIES) aeroOutput.n = RPartialAero::MAX_ENTRIES;
  // A result with a value that is not a number is refused whole.
  for (int k = 0; k < aeroOutput.n; k++) {
    // One bad value drops the count to 0, which also ends the outer loop: with n = 4 and a NaN in
    // entry 2, entry 3 is not looked at and the caller sees no entries.
    const RPartialAeroEntry &e = aeroOutput.entry[k];
    for (int i = 0; i < 3; i++)
      if (!std::isfinite(e.point[i]) || !std::isfinite(e.force[i])) aeroOutput.n = 0;
  }
  // A caller may pass null and read aeroOutput, or pass aeroOutput itself, which memcpy must not
  // copy onto itself.
  if (out && out != &aeroOutput) memcpy(out, &aeroOutput, sizeof *out);
}

void RPartialPhysics::PrintDebugStrings() {
  if (!debugGetString) return;
  char text[DEBUG_TEXT];
  // A library that keeps answering would hold the step forever.
  for (int n = 0; n < 100; n++) {
    // Emptied each round so a call that writes nothing prints a blank line, not the previous text;
    // the last byte is forced to zero below in case the plug-in fills the whole buffer.
    text[0] = 0;
    if (!debugGetString(text, sizeof text)) break;
    text[sizeof text - 1] = 0;
    RCTX->ConsolePrint("DLL: %s\n", text);
  }
}

void RPartialPhysics::DumpCarState(const RPartialCarState *r) const {
  RCTX->ConsolePrint("pP: cgHgt=%.3f, throttle=%.3f, brk=%.3f, clt=%.3f\n", double(r->cgHgt),
                     double(r->throttle), double(r->brake), double(r->clutch));
  RCTX->ConsolePrint("carIndex=%d, name=%s, AI=%d, NW=%d, rpm=%.2f\n", r->carIndex, r->name,
                     r->flags & RPartialCarState::AI ? 1 : 0,
                     r->flags & RPartialCarState::NETWORK ? 1 : 0, double(r->rpm));
  RCTX->ConsolePrint("suspHgt[]=%.3f, %.3f, %.3f, %.3f\n", double(r->suspHgt[0]),
                     double(r->suspHgt[1]), double(r->suspHgt[2]), double(r->suspHgt[3]));
  RCTX->ConsolePrint("wheelAngle[]=%.3f, %.3f, %.3f, %.3f\n", double(r->wheelAngle[0]),
                     double(r->wheelAngle[1]), double(r->wheelAngle[2]), double(r->wheelAngle[3]));
  RCTX->ConsolePrint("lon=%.2f, lat=%.2f\n", double(r->lon), double(r->lat));
  if (r->opponentCount == 0) RCTX->ConsolePrint("No opponents.\n");
  for (int i = 0; i < r->opponentCount && i < RPartialCarState::MAX_OPPONENTS; i++) {
    const RPartialOpponent &o = r->opponent[i];
    RCTX->ConsolePrint("Op%d: #%d, lon %.2f, lat %.2f, AI=%d, NW=%d\n", i, o.carIndex,
                       double(o.lon), double(o.lat), o.flags & RPartialCarState::AI ? 1 : 0,
                       o.flags & RPartialCarState::NETWORK ? 1 : 0);
  }
  // Heights are scaled by 1000 for printing: suspension heights of 0.30, 0.30, 0.34 and 0.34
  // average 0.32, so a cgHgt of 0.35 prints as 30.000 mm.
  const float mean = (r->suspHgt[0] + r->suspHgt[1] + r->suspHgt[2] + r->suspHgt[3]) / 4;
  RCTX->ConsolePrint("suspHgt vs cgHgt: %.3f mm\n", double((r->cgHgt - mean) * 1000));
}
