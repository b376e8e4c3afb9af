// The command vocabulary, the one table of keywords. Rows stand by stage,
// then by first character, then in matching order: where one keyword is the
// start of another ("run track " before "run "), the longer comes first.
// Each command family adds its rows here.
//
// Remote-safe: what a remote console (console socket, console server) may
// run. Not remote-safe are the commands that
//   - end or crash the program ("exit...", "crash"),
//   - write files outside the data folder,
//   - compile or run a file named on the line, or load plug-ins,
//   - drive the motion platform, change the safety state, the controls,
//     the board or the force feedback (someone may sit on the platform),
//   - control the race: its end, its laps, penalties and flags, its reset
//     and its panels,
//   - start a program on this machine (the analysis opened in an editor,
//     a page or a file written and opened with the desktop's program) or on
//     other machines (the slaves' spawners),
//   - pass the text on to other machines that run it unchecked ("mv ", "mp ").
// Everything else is remote-safe. A remote line that matches no row runs
// and ends as not understood. The remote peers are the console socket and
// server, the multiplayer server and a multiview master.
#include "engine/scripting/rcommandtable.h"

#include "engine/scripting/raicommands.h"
#include "engine/scripting/ranalysercommands.h"
#include "engine/scripting/rcarsetupcommands.h"
#include "engine/scripting/rconsolecommands.h"
#include "engine/scripting/rcontrolcommands.h"
#include "engine/scripting/rmotioncommands.h"
#include "engine/scripting/rparamcommands.h"
#include "engine/scripting/rdisplaycommands.h"
#include "engine/scripting/rdrivingcommands.h"
#include "engine/scripting/renvcommands.h"
#include "engine/scripting/rghostcommands.h"
#include "engine/scripting/rmediacommands.h"
#include "engine/scripting/rracecommands.h"
#include "engine/scripting/rrendercommands.h"
#include "engine/scripting/rrewindcommands.h"
#include "engine/scripting/rscriptcommands.h"
#include "engine/scripting/rtodcommands.h"
#include "engine/scripting/rtrackcommands.h"

#include <cstring>
#include <string_view>

namespace {

constexpr bool SAFE = true, LOCAL = false;

constexpr RCommand RCOMMANDS[] = {
    // stage            match            cmp  remote  keyword         handler
    // ---- console stage ----
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, LOCAL, "crash", &CmdCrash},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 4, LOCAL, "exit", &CmdExit}, // "exitnow" too
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, SAFE, "echo ", &CmdEcho},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "game_state", &CmdGameState},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "ping", &CmdPing},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, LOCAL, "penalty ",
     &CmdPenalty}, // changes the race's outcome
    // The words of "show " and "hide " that other families own stand before
    // the general rows, which take only their own words.
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "show safety_state", &CmdShowSafetyState},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "show motion", &CmdShowMotion},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "show log", &CmdShowLog},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "hide motion", &CmdHideLiveView},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "hide log", &CmdHideLiveView},
    // the motion platforms; only the report of their state may come from afar
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "show motion_state", &CmdShowMotionState},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, LOCAL, "motion heave ", &CmdMotionHeave},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, LOCAL, "motion seatingmode ", &CmdMotionSeatingMode},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, LOCAL, "motion doorsopen ", &CmdMotionDoorsOpen},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, LOCAL, "motion parkmode ", &CmdMotionParkMode},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, LOCAL, "motion park", &CmdMotionPark},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, LOCAL, "recover motion", &CmdRecoverMotion},
    // settings: files written only from this machine's console
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, LOCAL, "ini ", &CmdIni},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "show car", &CmdShowCar},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "show track", &CmdShowTrack},
    // a model file rewritten in place, wherever the line names it
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, LOCAL, "optimize_dof ", &CmdOptimizeDof},
    // the debug drawings
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, SAFE, "hide ", &CmdHide},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, SAFE, "show ", &CmdShow},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, SAFE, "image ", &CmdImage},
    // driving
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "shiftup", &CmdShiftUp},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, SAFE, "shiftdown", &CmdShiftDown},
    // the weather
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, SAFE, "scene ", &CmdScene},
    {RCOMMAND_CONSOLE, RCOMMAND_PREFIX, 0, SAFE, "sunny ", &CmdSunny},
    // the script documentation, written into the working folder and opened
    // with the desktop's program
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, LOCAL, "doc scriptfuncs", &CmdDocScriptFuncs},
    {RCOMMAND_CONSOLE, RCOMMAND_EXACT, 0, LOCAL, "doc scripttypes", &CmdDocScriptTypes},
    // ---- manager stage ----
    // the data analyser over the display; its dialogs ask the person at it
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, LOCAL, "analyser", &CmdAnalyser},
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, LOCAL, "analyser heat", &CmdAnalyserHeat},
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, LOCAL, "analyser off", &CmdAnalyserOff},
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, SAFE, "control race", &CmdControlRace},
    {RCOMMAND_MANAGER, RCOMMAND_PREFIX, 0, SAFE, "dynaxo spare ", &CmdDynaxoSpare},
    {RCOMMAND_MANAGER, RCOMMAND_PREFIX, 0, SAFE, "dynaxo aux0 ", &CmdDynaxoAux0},
    {RCOMMAND_MANAGER, RCOMMAND_PREFIX, 0, SAFE, "dynaxo motionnoisegain ",
     &CmdDynaxoMotionNoiseGain},
    {RCOMMAND_MANAGER, RCOMMAND_PREFIX, 0, LOCAL, "safety ", &CmdSafety},
    {RCOMMAND_MANAGER, RCOMMAND_PREFIX, 0, LOCAL, "motion tuningset ", &CmdMotionTuningSet},
    // they send run commands to the slave machines' spawners
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, LOCAL, "start slaves", &CmdStartSlaves},
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, LOCAL, "stop slaves", &CmdStopSlaves},
    {RCOMMAND_MANAGER, RCOMMAND_PREFIX, 0, SAFE, "svmaster ", &CmdSvMaster},
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, SAFE, "terminal", &CmdTerminal},
    {RCOMMAND_MANAGER, RCOMMAND_EXACT, 0, LOCAL, "test audio",
     &CmdTestAudio}, // holds the frame until Esc
    // ---- track stage ----
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 3, LOCAL, "mv ", &CmdMultiview},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 3, LOCAL, "mp ", &CmdMultiplayer},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "pause on", &CmdPauseOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "pause off", &CmdPauseOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "pause", &CmdPause},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "realtime ", &CmdRealTime},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "calibrate ", &CmdCalibrate},
    // the car's setup, changed between steps, and its analyses
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "arbrate ", &CmdArbRate},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "camber ", &CmdCamber},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "toe ", &CmdToe},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "cg x ", &CmdCGX},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "cg y ", &CmdCGY},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "cg z ", &CmdCGZ},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "gearratio ", &CmdGearRatio},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "wingangle ", &CmdWingAngle},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "rollcenter y ", &CmdRollCenterY},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "brakebalance ", &CmdBrakeBalance},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "grip ", &CmdGrip},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "scale car ", &CmdScaleCar},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "hover on", &CmdHoverOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "hover off", &CmdHoverOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "start engine", &CmdStartEngine},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "stop engine", &CmdStopEngine},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload pid", &CmdReloadPID},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload car", &CmdReloadCar},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "reload car ",
     &CmdReloadCar},                                                      // a plain car name only
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "analyse ", &CmdAnalyse}, // opens an editor here
    // driving: the gearbox and the aids, the lights, hiding, flags, resets
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "automatic", &CmdAutomatic},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "manual", &CmdManual},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "abs on", &CmdAbsOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "abs off", &CmdAbsOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "asl on", &CmdAslOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "asl off", &CmdAslOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "tc on", &CmdTcOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "tc off", &CmdTcOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "lights on", &CmdLightsOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "lights off", &CmdLightsOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "car hide", &CmdCarHide},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "car show", &CmdCarShow},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "flag ", &CmdFlag}, // changes the race's outcome
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "reset", &CmdReset},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 9, SAFE, "reset car", &CmdResetCar},
    // the local car back to a moment of the telemetry log, like a reset
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "rewind", &CmdRewind},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "rewind time ", &CmdRewindTime},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "rewind distance ", &CmdRewindDistance},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "rewind absolute ", &CmdRewindAbsolute},
    // the controllers, the board and the platforms' accepted switches
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "safety bad", &CmdSafetyBad},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "motion on", &CmdAccepted},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "motion off", &CmdAccepted},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "fcswheel on", &CmdAccepted},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "fcswheel off", &CmdAccepted},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "pmd on", &CmdPmdOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "pmd off", &CmdPmdOff},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "controls ", &CmdControls},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "ff friction ", &CmdFFFriction},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "ff stickfriction ", &CmdFFStickFriction},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "ff damping ", &CmdFFDamping},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "ff inertia ", &CmdFFInertia},
    // the race
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "trigger lights", &CmdTriggerLights},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 8, LOCAL, "race end", &CmdRaceEnd},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "racestats ", &CmdRaceStats},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "view ", &CmdView},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "bump lap", &CmdBumpLap},
    // the weather, the sky and the time of day
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "rain ", &CmdRain},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "snow ", &CmdSnow},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "thunder ", &CmdThunder},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "clouds ", &CmdClouds},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "cloudheight ", &CmdCloudHeight},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "cloudspeed x ", &CmdCloudSpeedX},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "cloudspeed y ", &CmdCloudSpeedY},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sundirx ", &CmdSunDirX},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sun azimuth ", &CmdSunAzimuth},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sun intensity ", &CmdSunIntensity},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sun ambient ", &CmdSunAmbient},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sun diffuse ", &CmdSunDiffuse},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sun specular ", &CmdSunSpecular},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "fog density ", &CmdFogDensity},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "fog rayleigh ", &CmdFogRayleigh},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "fog mie ", &CmdFogMie},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "exposure ", &CmdExposure},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "exposurefactor ", &CmdExposureFactor},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "extinctionfactor ", &CmdExtinctionFactor},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "visibility ", &CmdVisibility},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "fast_time ", &CmdFastTime},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "flare ", &CmdFlare},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "time ", &CmdTime},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "edit tod", &CmdEditTOD},
    // the ghost car's lap; saved and loaded only inside the track's ghosts folder
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ghost hide", &CmdGhostHide},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ghost show", &CmdGhostShow},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 10, SAFE, "ghost save", &CmdGhostSave},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 10, SAFE, "ghost load", &CmdGhostLoad},
    // the AI drivers and the traffic cars
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ai on", &CmdAIOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ai off", &CmdAIOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ai learn on", &CmdAILearnOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ai learn off", &CmdAILearnOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ai learn save", &CmdAISave},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ai reset", &CmdAIReset},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "ai scale ", &CmdAIScale},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "ai save", &CmdAISave},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "ai smooth ", &CmdAISmooth},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "ai performance ", &CmdAIPerformance},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "ai uoffset ", &CmdAIUOffset},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "car warp ", &CmdCarWarp},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "route goto ", &CmdRouteGoto},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "traffic stop ", &CmdTrafficStop},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "traffic start ", &CmdTrafficStart},
    // the displays
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "graph ", &CmdGraph},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "fps on", &CmdFpsOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "fps off", &CmdFpsOff},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "fov ", &CmdFov},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "camera ", &CmdCamera},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "console enable", &CmdConsoleEnable},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "console disable", &CmdConsoleDisable},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "info ", &CmdInfo},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "clear", &CmdClear},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "fullscreen", &CmdFullscreen},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "pacenotes edit", &CmdPacenotesEdit},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "pacenotes save",
     &CmdPacenotesSave}, // the track's own file
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "pacenotes exit", &CmdPacenotesExit},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "movieplay ",
     &CmdMoviePlay}, // holds the frame to its end
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "rpmwarnmatrix ", &CmdRpmWarnMatrix},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 14, SAFE, "rpmwarnmatrix2", &CmdRpmWarnMatrix2},
    // the renderer
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "render off", &CmdRenderOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "render on", &CmdRenderOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "triangles on", &CmdRenderOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "triangles off", &CmdRenderOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "wireframe on", &CmdWireframeOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "wireframe off", &CmdWireframeOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "wireframephys on", &CmdWireframePhysOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "wireframephys off", &CmdWireframePhysOff},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "motionblur method ", &CmdMotionBlurMethod},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "motionblur blur_alpha ", &CmdMotionBlurAlpha},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "distort edit", &CmdDistortEdit},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "distort save",
     &CmdDistortSave}, // into the main settings
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "mask edit", &CmdMaskEdit},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "edgetest on", &CmdEdgeTestOn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "edgetest off", &CmdEdgeTestOff},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "envmap render", &CmdEnvMapRender},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "trackmap save", &CmdTrackMapSave}, // data/dump
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "world print", &CmdWorldPrint},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "particles spawn ", &CmdParticlesSpawn},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload shaders", &CmdReloadShaders},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload gpushaders", &CmdReloadGPUShaders},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload particles", &CmdReloadParticles},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload globalviews", &CmdReloadGlobalViews},
    // sound
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sampleplay ", &CmdSamplePlay},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "playwav ", &CmdPlayWav},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "volume ", &CmdVolume},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "sound reverb ", &CmdSoundReverb},
    // the parameter system; the log exported wherever the line names, the
    // page of the system opened with the desktop's program
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "get ", &CmdGet},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "set ", &CmdSet},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, LOCAL, "system export", &CmdSystemExport},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "debug ", &CmdDebug},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "log export darab ", &CmdLogExportDarab},
    // the track, its splines, lidar points and movable objects; track names
    // are plain folder names, the files written are the track's own
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload track", &CmdReloadTrack},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "track load ", &CmdTrackLoad},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 11, SAFE, "spline move", &CmdSplineMove},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "spline save", &CmdSplineSave},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "spline squeeze ", &CmdSplineSqueeze},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "spline space ", &CmdSplineSpace},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "lidar movex ", &CmdLidarMoveX},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "lidar movey ", &CmdLidarMoveY},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "lidar movez ", &CmdLidarMoveZ},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 13, SAFE, "lidar convert", &CmdLidarConvert},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 6, SAFE, "anicmd", &CmdAnicmd},
    // the scripts: "run " with a bare name runs a command script remotely
    // too (its handler refuses a path or a compiled script from a remote
    // line, and the script's own lines run as remote lines)
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 13, LOCAL, "compile track ", &CmdCompileTrack},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 7, LOCAL, "compile ", &CmdCompile},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "reload scripts", &CmdReloadScripts},
    {RCOMMAND_TRACK, RCOMMAND_EXACT, 0, SAFE, "remove scripts", &CmdRemoveScripts},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "run track ", &CmdRunTrack},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, SAFE, "run ", &CmdRun},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "runpaint track ", &CmdRunPaintTrack},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "runpaint ", &CmdRunPaint},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "runphys track ", &CmdRunPhysTrack},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "runphys ", &CmdRunPhys},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "edit script track ", &CmdEditScriptTrack},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "edit script ", &CmdEditScript},
    {RCOMMAND_TRACK, RCOMMAND_PREFIX, 0, LOCAL, "wait ", &CmdWait}, // holds its caller
};
constexpr int COUNT = int(sizeof RCOMMANDS / sizeof RCOMMANDS[0]);

// Every row: a keyword, a compared length within the keyword
// (exact rows compare the whole line), and stages in order.
consteval bool RowsAreSound() {
  for (int i = 0; i < COUNT; i++) {
    const RCommand &c = RCOMMANDS[i];
    std::string_view k = c.keyword;
    if (k.empty() || c.compared > k.size()) return false;
    if (c.match == RCOMMAND_EXACT && c.compared != 0) return false;
    if (i > 0 && c.stage < RCOMMANDS[i - 1].stage) return false;
  }
  return true;
}
static_assert(RowsAreSound(), "a row of the command table is malformed");

// The rows of each stage grouped by first character, table order kept, so a
// line is compared with its own group only; built once, nothing allocated.
constexpr int BUCKETS = RCOMMAND_STAGES * 256;

int Bucket(RCommandStage stage, char first) { return stage * 256 + uint8_t(first); }

struct Index {
  uint16_t start[BUCKETS + 1]; // bucket b holds order[start[b]] .. order[start[b + 1] - 1]
  uint16_t order[COUNT];
  uint8_t length[COUNT]; // characters a prefix row compares
};

Index Build() {
  Index x{};
  for (int i = 0; i < COUNT; i++) {
    const RCommand &c = RCOMMANDS[i];
    x.start[Bucket(c.stage, c.keyword[0]) + 1]++;
    x.length[i] = uint8_t(c.compared ? c.compared : std::string_view(c.keyword).size());
  }
  for (int b = 1; b <= BUCKETS; b++) x.start[b] = uint16_t(x.start[b] + x.start[b - 1]);
  uint16_t next[BUCKETS];
  for (int b = 0; b < BUCKETS; b++) next[b] = x.start[b];
  for (int i = 0; i < COUNT; i++) {
    const RCommand &c = RCOMMANDS[i];
    x.order[next[Bucket(c.stage, c.keyword[0])]++] = uint16_t(i);
  }
  return x;
}

const Index &TheIndex() {
  static const Index index = Build();
  return index;
}

} // namespace

const RCommand *RCommandFind(RCommandStage stage, const char *line) {
  if (!line || !*line) return nullptr;
  const Index &x = TheIndex();
  int b = Bucket(stage, line[0]);
  for (int k = x.start[b]; k < x.start[b + 1]; k++) {
    int row = x.order[k];
    const RCommand &c = RCOMMANDS[row];
    bool match = c.match == RCOMMAND_EXACT ? strcmp(line, c.keyword) == 0
                                           : strncmp(line, c.keyword, x.length[row]) == 0;
    if (match) return &c;
  }
  return nullptr;
}

int RCommandCount() { return COUNT; }

const RCommand &RCommandAt(int i) { return RCOMMANDS[i]; }
