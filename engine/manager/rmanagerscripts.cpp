// The scripts of the track and of each car: "<folder>/scripts/paint" into
// script group 1 and "<folder>/scripts/physics" into group 2, under the
// working folder (RLoadScriptFolder, rscriptfolder.h); a car's scripts and
// the script handles of its parts go with the parts; the shared script
// variables that changed go to the session once a frame.
#include "engine/manager/rmanager.h"
#include "engine/network/rmultiview.h"

#include "engine/car/rcar.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rscriptfolder.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/track/rtrack.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qinfo.h"

#include <string>

namespace {

void ReportNoScriptManager() { qerr("RManager:LoadScripts() called without scriptMgr! (bug)"); }

// The loading's view of the script manager: a loaded script is the car's.
class ManagerScriptSource : public RScriptSource {
public:
  explicit ManagerScriptSource(RScriptManager *scripts) : scripts_(scripts) {}
  bool Load(int group, const char *compiledFile, RCar *owner) override {
    RStepLock lock;
    RScriptRecord *r = scripts_->AddScript(group, compiledFile);
    if (r) r->owner = owner;
    return r != nullptr;
  }
  bool Compile(const char *sourceFile, const char *compiledFile) override {
    return scripts_->Compile(sourceFile, compiledFile);
  }
  const char *GetErrorText() override { return scripts_->GetError(); }

private:
  RScriptManager *scripts_;
};

void LoadFolderScripts(RScriptManager *scripts, const char *folder, RCar *owner, bool loadRsx,
                       bool showCompileErrors) {
  qstring cwd;
  QGetCurrentDir(cwd);
  std::string base = std::string(cwd.GetCString()) + "/" + folder + "/scripts";
  ManagerScriptSource source(scripts);
  scripts->CreateGroup(1);
  RLoadScriptFolder(&source, (base + "/paint").c_str(), 1, owner, loadRsx, showCompileErrors);
  scripts->CreateGroup(2);
  RLoadScriptFolder(&source, (base + "/physics").c_str(), 2, owner, loadRsx, showCompileErrors);
}

} // namespace

void RManager::LoadTrackScripts(bool showCompileErrors) {
  if (!scriptManager) {
    ReportNoScriptManager();
    return;
  }
  if (!track_) return;
  LoadFolderScripts(scriptManager, track_->GetTrackDir(), nullptr,
                    info->GetBool("scripts.load_rsx", false), showCompileErrors);
}

void RManager::LoadCarScripts(RCar *car, bool showCompileErrors) {
  if (!scriptManager) {
    ReportNoScriptManager();
    return;
  }
  if (!car) return;
  LoadFolderScripts(scriptManager, car->GetCarDir(), car, info->GetBool("scripts.load_rsx", false),
                    showCompileErrors);
}

void RManager::LoadScripts(bool showCompileErrors) {
  if (!scriptManager) {
    ReportNoScriptManager();
    return;
  }
  if (!track_) return;
  scriptManager->RemoveAllScripts();
  LoadTrackScripts(showCompileErrors);
  for (int i = 0; scene && i < scene->GetCarCount(); i++)
    if (RCar *car = scene->GetCar(i)) LoadCarScripts(car, showCompileErrors);
}

int RManager::RemoveCarScripts(RCar *car) {
  if (!car) return 0;
  if (!scriptManager) {
    qerr("RManager:RemoveCarScripts() called without scriptMgr! (bug)");
    return 0;
  }
  return scriptManager->RemoveScriptsOf(car);
}

void RManager::ForgetCarScripts(RCar *car, bool carDeleted) {
  if (!car || !scriptManager) return;
  RemoveCarScripts(car);
  // A reloaded car stays the same car: its own handle stays good.
  scriptManager->GetHandles()->ForgetOwner(car, carDeleted ? 0 : RSCRIPT_RCAR);
}

// The marks are cleared under the step lock with the packing, so a change a
// step makes in between is not lost (the lock taken after the message's, in
// the order the network's handlers take them).
void RManager::SendSharedVariables() {
  // The multiview link takes the changes before the session's send clears
  // them; until it does, they go again (the same values change nothing).
  if (multiview && scriptManager) {
    if (multiview->IsMaster())
      multiview->SendSharedVarStackListServer();
    else
      multiview->SendSharedVarStackListClient();
  }
  if (!network || !scriptManager) return;
  RScriptManager::SharedDue due = scriptManager->SharedVariablesDue(
      time->GetSimTime(), RCTX->rules.multiplayerTimePerUpdate, network->IsServer());
  if (due == RScriptManager::SHARED_NONE) return;
  RMessage *message = network->GrabGlobalMessage();
  {
    RStepLock lock;
    message->OutSharedVariables(due == RScriptManager::SHARED_CHANGED);
    scriptManager->ClearSharedChanges();
  }
  network->ReleaseGlobalMessage();
}
