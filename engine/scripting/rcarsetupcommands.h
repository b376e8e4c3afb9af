// The car setup and analysis commands: a running car's setup changed in
// place (between steps), its engine and hover mode, the physics links'
// values, the car and its AI loops loaded again, and the analyses.
#pragma once

bool CmdArbRate(
    const char *line); // "arbrate <suspension> <rate>": the local car's anti-roll bar pair
bool CmdCamber(const char *line);       // "camber <wheel> <degrees>"
bool CmdToe(const char *line);          // "toe <wheel> <degrees>"
bool CmdCGX(const char *line);          // "cg x <m>": the focus car's centre of gravity
bool CmdCGY(const char *line);          // "cg y <m>"
bool CmdCGZ(const char *line);          // "cg z <m>"
bool CmdGearRatio(const char *line);    // "gearratio <internal gear> <ratio>"
bool CmdWingAngle(const char *line);    // "wingangle <wing> <degrees>"
bool CmdRollCenterY(const char *line);  // "rollcenter y <m>": the focus car's roll centres
bool CmdBrakeBalance(const char *line); // "brakebalance <front share>"
bool CmdGrip(const char *line);         // "grip <factor>": the local car's player grip
bool CmdScaleCar(const char *line);     // "scale car <factor>"
bool CmdHoverOn(const char *line);      // "hover on"
bool CmdHoverOff(const char *line);     // "hover off"
bool CmdStartEngine(const char *line);  // "start engine": running at idle
bool CmdStopEngine(const char *line);   // "stop engine": stalled
bool CmdReloadCar(const char *line);    // "reload car" and "reload car <name>": the focus car
bool CmdReloadPID(
    const char *line);             // "reload pid": the local car's AI loops from the main settings
bool CmdAnalyse(const char *line); // "analyse tires|dampers|wheels|all" of the focus car
bool CmdDynaxoSpare(
    const char *line); // "dynaxo spare <index> <value>": a physics plug-in's spare of the local car
bool CmdDynaxoAux0(
    const char *line); // "dynaxo aux0 <n>": the networked physics client's auxiliary 0
bool CmdDynaxoMotionNoiseGain(
    const char *line); // "dynaxo motionnoisegain <gain>": the same client's

// The damper and wheel report of "analyse": "data/dump/analyse.txt" for
// what ("dampers", "wheels", "all"; anything else: the header only). False
// when the file can't be written.
bool vkWriteCarAnalysis(class RCar *car, const char *what, const char *path);
