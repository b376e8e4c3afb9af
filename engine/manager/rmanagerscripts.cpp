// The scripts of the track and of each car: "<folder>/scripts/paint" into
// script group 1 and "<folder>/scripts/physics" into group 2, under the
// working folder (RLoadScriptFolder, rscriptfolder.h). The script manager,
// the track and the cars take their turn at the places marked.
#include "engine/manager/rmanager.h"

#include "engine/manager/rscriptfolder.h"
#include "vendax/core/log.h"

namespace {

void ReportNoScriptManager() { qerr("RManager:LoadScripts() called without scriptMgr! (bug)"); }

} // namespace

void RManager::LoadTrackScripts(bool showCompileErrors) {
  (void)showCompileErrors;
  if (!scriptManager) {
    ReportNoScriptManager();
    return;
  }
  if (!track) return;
  // With the script manager and the track: base = the working folder + "/" +
  // the track's folder + "/scripts"; groups 1 and 2 made sure of
  // (RScriptManager::AddGroup); RLoadScriptFolder of base + "/paint" into 1
  // and base + "/physics" into 2, no owner car, scripts.load_rsx (false).
}

void RManager::LoadCarScripts(RCar *car, bool showCompileErrors) {
  (void)showCompileErrors;
  if (!scriptManager) {
    ReportNoScriptManager();
    return;
  }
  if (!car) return;
  // As the track's, from the car's folder, with the car as owner.
}

void RManager::LoadScripts(bool showCompileErrors) {
  if (!scriptManager) {
    ReportNoScriptManager();
    return;
  }
  if (!track) return;
  // The script manager removes all its scripts here (RemoveAllScripts).
  LoadTrackScripts(showCompileErrors);
  // Then each car of the scene in table order (LoadCarScripts).
}

int RManager::RemoveCarScripts(RCar *car) {
  if (!car) return 0;
  if (!scriptManager) {
    qerr("RManager:RemoveCarScripts() called without scriptMgr! (bug)");
    return 0;
  }
  // The script manager removes the car's scripts here.
  return 0;
}
