// The descriptions of the engine's script functions, one row an id, by
// family: physics bodies, cars, routes and traffic, waypoints, wheels,
// surfaces, movables, scene nodes, script control and system, painting.
#include "engine/scripting/rscriptfunctions.h"

#include "engine/scripting/rscripthandles.h"
#include "vendax/script/script_code.h"

#include <algorithm>
#include <array>

namespace {

// Holds the table that describes the script functions and answers look-ups by id. The table stands
// in the order of its families, not of its ids, so a separate list of row indices is sorted by id
// once, on first use, and every look-up goes through that list. The description, the module and
// the registered test all start from the same binary search, while the count and the i-th id let a
// caller walk the whole set in ascending order. Nothing changes after the sort, so the answers
// stay the same for the whole run.
struct FunctionValue {
  // Both fields are one signed byte, and the table is built with braces, so a type code outside
  // -128..127 fails to compile instead of being cut short. A count of 2 or more is a group passed
  // as one parameter or result: T_FLOAT3 is {float, 3}, one '$' in a pattern that carries three
  // floats. Since type 0 is the end mark, a type whose code is 0 could not be used for a
  // parameter.
  int8_t type, count; // count 0: one value; type 0 ends a parameter list
};

// The RSCRIPT_ codes are the engine's own object types and the QSCRIPT_TYPE_ codes belong to the
// script language. T_NONE serves only as a result. Yes-or-no values have no type of their own and
// travel as T_INT, as in get.$.has.joint or set.$.freeze.$.
constexpr FunctionValue T_PBODY{RSCRIPT_PBODY, 0}, T_RCAR{RSCRIPT_RCAR, 0},
    T_RMOVABLE{RSCRIPT_RMOVABLE, 0}, T_RNODE{RSCRIPT_RNODE, 0}, T_RTEX{RSCRIPT_RTEX, 0},
    T_RCARMODEL{RSCRIPT_RCARMODEL, 0}, T_STRING{QSCRIPT_TYPE_STRING, 0}, T_INT{QSCRIPT_TYPE_INT, 0},
    T_FLOAT{QSCRIPT_TYPE_FLOAT, 0}, T_NONE{QSCRIPT_TYPE_NONE, 0}, T_INT2{QSCRIPT_TYPE_INT, 2},
    T_FLOAT2{QSCRIPT_TYPE_FLOAT, 2}, T_FLOAT3{QSCRIPT_TYPE_FLOAT, 3},
    T_FLOAT4{QSCRIPT_TYPE_FLOAT, 4};

// Short names for the table, with the values of RScriptModule. The byte-sized underlying type
// matches FunctionRow::module, so a row can be initialised from them without narrowing.
enum : uint8_t {
  M_SYSTEM = RSCRIPT_MODULE_SYSTEM,
  M_MOVABLE = RSCRIPT_MODULE_MOVABLE,
  M_BODY = RSCRIPT_MODULE_BODY,
  M_CAR = RSCRIPT_MODULE_CAR,
};

// One described function. A new row may go anywhere in the table, as the order is worked out from
// the ids, but it needs an unused id, as many parameters as its pattern has '$' signs, and a
// raised number in the assertion below the table. It also needs a callback row with the same id in
// one of the callback families, since the description and the callback are joined by nothing but
// the id.
struct FunctionRow {
  // The key of the look-up, and also the number under which the function enters the registry and
  // its callback enters the callback table. It must be unique, because the search returns a single
  // row. It can't be -1, which vkScriptFunctionId returns for no function, and an id above 6000
  // would be registered but left out of the written documentation.
  int id;
  // Decides in which pass the function is registered. It can't be derived from the id: 1901 and
  // 1902 belong to the system module although the other ids from 1001 to 1315 belong to the car
  // module.
  uint8_t module;
  // The n-th '$' stands for parameters[n], counted from 0, so both must be kept in the same order.
  // A pattern alone does not identify a function: get.$.pos is id 2 with a T_PBODY and id 1051
  // with a T_RCAR, and only the parameter type tells the two apart.
  const char *pattern;
  // Entries a row leaves out are zero-initialised, which gives them type 0 and so ends the list;
  // {} means no parameters. Id 3034 fills all four entries and has no end mark, so a reader must
  // stop at the array's end as well. A function with five parameters needs a larger array here.
  FunctionValue parameters[4];
  // T_NONE means the function leaves no value: registration then sets no return type, and the
  // documentation leaves out the "Returns:" part.
  FunctionValue result;
  // Goes into the documentation only; registration passes on the pattern and the types but not
  // this text.
  const char *help;
};

// clang-format off
constexpr FunctionRow FUNCTION_ROWS[] = {
    {1, M_BODY, "get.pbody.id.$", {T_INT}, T_PBODY,
     "Returns physics body with given unique ID'"},
    {2, M_BODY, "get.$.pos", {T_PBODY}, T_FLOAT3,
     "Returns current coordinates of physics-body"},
    {3, M_BODY, "get.$.rot", {T_PBODY}, T_FLOAT4,
     "Returns current rotation of physics-body"},
    {4, M_BODY, "get.$.vel", {T_PBODY}, T_FLOAT3,
     "Returns current velocity of physics-body"},
    {5, M_BODY, "get.$.rotvel", {T_PBODY}, T_FLOAT3,
     "Returns current rotational velocity of physics-body"},
    {6, M_BODY, "set.$.pos.$", {T_PBODY, T_FLOAT3}, T_NONE,
     "Sets position of physics-body"},
    {7, M_BODY, "set.$.rot.$", {T_PBODY, T_FLOAT4}, T_NONE,
     "Sets rotation of physics-body"},
    {8, M_BODY, "set.$.vel.$", {T_PBODY, T_FLOAT3}, T_NONE,
     "Sets velocity of physics-body"},
    {9, M_BODY, "set.$.rotvel.$", {T_PBODY, T_FLOAT3}, T_NONE,
     "Sets rotational velocity of physics-body"},
    {10, M_BODY, "remove.joint.$", {T_PBODY}, T_NONE,
     "Removes associated joint"},
    {11, M_BODY, "add.$.bodyforce.$.at.$", {T_PBODY, T_FLOAT3, T_FLOAT3}, T_NONE,
     "Adds bodyforce of physics-body at body position"},
    {12, M_BODY, "add.$.bodyforce.$.at.cg", {T_PBODY, T_FLOAT3}, T_NONE,
     "Adds bodyforce of physics-body at cg"},
    {13, M_BODY, "add.$.bodytorque.$", {T_PBODY, T_FLOAT3}, T_NONE,
     "Adds bodytorque of physics-body"},
    {14, M_BODY, "add.$.worldforce.$.at.$", {T_PBODY, T_FLOAT3, T_FLOAT3}, T_NONE,
     "Adds worldforce of physics-body at body position"},
    {15, M_BODY, "add.$.bodyforce.$.at.cg", {T_PBODY, T_FLOAT3}, T_NONE,
     "Adds worldforce of physics-body at cg"},
    {16, M_BODY, "add.$.worldtorque.$", {T_PBODY, T_FLOAT3}, T_NONE,
     "Adds worldtorque of physics-body"},
    {17, M_BODY, "set.$.jointlimit.$", {T_PBODY, T_FLOAT2}, T_NONE,
     "Set limits of joints (Radians)."},
    {18, M_BODY, "create.joint.$.with.parent.$.with.offset.$", {T_PBODY, T_PBODY, T_FLOAT3}, T_NONE,
     "Creates joint between 2 given physics bodys. joint offset is relative to child."},
    {19, M_BODY, "get.$.has.joint", {T_PBODY}, T_INT,
     "Does this physics body have a joint?."},
    {20, M_BODY, "get.$.joint.parent.id", {T_PBODY}, T_INT,
     "Receive physics body ID of parent joint."},
    {21, M_BODY, "get.$.freeze", {T_PBODY}, T_INT,
     "Get if body is frozen."},
    {22, M_BODY, "set.$.freeze.$", {T_PBODY, T_INT}, T_NONE,
     "Set if body is frozen."},
    {23, M_BODY, "set.$.jointdir.$", {T_PBODY, T_FLOAT3}, T_NONE,
     "Set direction of joints (normalized)."},
    {1001, M_CAR, "get.local.car", {}, T_RCAR,
     "Returns the local car."},
    {1002, M_CAR, "get.carcount", {}, T_INT,
     "Returns total carcount."},
    {1003, M_CAR, "get.car.$", {T_INT}, T_RCAR,
     "Returns car by given index."},
    {1004, M_CAR, "get.scriptowner.car", {}, T_RCAR,
     "Returns the car that owns this script."},
    {1005, M_CAR, "get.focus.car", {}, T_RCAR,
     "Returns the focus car."},
    {1051, M_CAR, "get.$.pos", {T_RCAR}, T_FLOAT3,
     "Returns position for given car."},
    {1052, M_CAR, "get.$.rot", {T_RCAR}, T_FLOAT4,
     "Returns rotation for given car."},
    {1053, M_CAR, "get.$.velocity", {T_RCAR}, T_FLOAT3,
     "Returns velocity for given car."},
    {1054, M_CAR, "get.$.rotvelocity", {T_RCAR}, T_FLOAT3,
     "Returns rotvelocity for given car."},
    {1055, M_CAR, "get.$.rpm", {T_RCAR}, T_FLOAT,
     "Returns RPM for given car."},
    {1056, M_CAR, "get.$.tachovelocity", {T_RCAR}, T_FLOAT,
     "Returns tacho velocity for given car. in KM/H."},
    {1057, M_CAR, "get.$.gear", {T_RCAR}, T_INT,
     "Returns current gear for given car. 0=Neutral, 1=Reverse, 2=1st,..."},
    {1058, M_CAR, "get.$.tc.enabled", {T_RCAR}, T_INT,
     "Returns if traction control is enabled for given car."},
    {1059, M_CAR, "get.$.asl.enabled", {T_RCAR}, T_INT,
     "Returns if asl is enabled for given car."},
    {1060, M_CAR, "get.$.abs.enabled", {T_RCAR}, T_INT,
     "Returns if abs is enabled for given car."},
    {1061, M_CAR, "set.$.tc.$", {T_RCAR, T_INT}, T_NONE,
     "Set traction control for given car (0 or 1)."},
    {1062, M_CAR, "set.$.asl.$", {T_RCAR, T_INT}, T_NONE,
     "Set asl for given car (0 or 1)."},
    {1063, M_CAR, "set.$.abs.$", {T_RCAR, T_INT}, T_NONE,
     "Set abs for given car (0 or 1)."},
    {1064, M_CAR, "get.$.tc.active", {T_RCAR}, T_INT,
     "Returns if traction control is active for given car."},
    {1065, M_CAR, "get.$.asl.active", {T_RCAR}, T_INT,
     "Returns if asl is active for given car."},
    {1066, M_CAR, "get.$.abs.active", {T_RCAR}, T_INT,
     "Returns if abs is active for given car."},
    {1067, M_CAR, "get.$.throttle", {T_RCAR}, T_FLOAT,
     "Get Throttle for given car (0 -> 1)."},
    {1068, M_CAR, "set.$.throttle.$", {T_RCAR, T_FLOAT}, T_NONE,
     "Set Throttle for given car (0 -> 1)."},
    {1069, M_CAR, "get.$.brake", {T_RCAR}, T_FLOAT,
     "Get brake for given car (0 -> 1)."},
    {1070, M_CAR, "set.$.brake.$", {T_RCAR, T_FLOAT}, T_NONE,
     "Set brake for given car (0 -> 1)."},
    {1071, M_CAR, "get.$.clutch", {T_RCAR}, T_FLOAT,
     "Get clutch for given car (0 -> 1)."},
    {1072, M_CAR, "get.$.steerangle", {T_RCAR}, T_FLOAT,
     "Get steerangle for given car (radians)."},
    {1073, M_CAR, "get.$.max.steerangle", {T_RCAR}, T_FLOAT,
     "Get msx steerangle for given car (radians)."},
    {1074, M_CAR, "get.generic.model.$.of.$", {T_INT, T_RCAR}, T_RCARMODEL,
     "Get generic model of car."},
    {1075, M_CAR, "set.$.position.$", {T_RCARMODEL, T_FLOAT3}, T_NONE,
     "Set generic model position offset."},
    {1076, M_CAR, "set.$.rotation.$", {T_RCARMODEL, T_FLOAT3}, T_NONE,
     "Set generic model rotation offset in radians."},
    {1077, M_CAR, "set.$.scriptcontrolled.$", {T_RCARMODEL, T_INT}, T_NONE,
     "Set if this model is controlled by the script (pos/rot)."},
    {1078, M_CAR, "get.$.drivername", {T_RCAR}, T_STRING,
     "Get drivername of car."},
    {1079, M_CAR, "get.$.bestlap", {T_RCAR}, T_INT,
     "Get best laptime in milliseconds."},
    {1080, M_CAR, "get.$.id", {T_RCAR}, T_INT,
     "Get ID of car, these ID's are reliable over network, so use this to address cars over network."},
    {1081, M_CAR, "get.car.by.id.$", {T_INT}, T_RCAR,
     "Get car by ID, these ID's are reliable over network, so use this to address cars over network."},
    {1082, M_CAR, "get.$.pbody.id", {T_RCAR}, T_INT,
     "Get car physics body ID."},
    {1083, M_CAR, "get.$.maxtorque.factor", {T_RCAR}, T_FLOAT,
     "Get engine max torque factor."},
    {1084, M_CAR, "set.$.maxtorque.factor.$", {T_RCAR, T_FLOAT}, T_NONE,
     "Set engine max torque factor."},
    {1085, M_CAR, "set.$.gear.$", {T_RCAR, T_INT}, T_NONE,
     "Set current gear for given car. 0=Neutral, 1=Reverse, 2=1st,..."},
    {1086, M_CAR, "get.$.movables", {T_RCAR}, T_INT,
     "Get car movablecount."},
    {1087, M_CAR, "get.$.movable.$", {T_RCAR, T_INT}, T_RMOVABLE,
     "Get car movable by index."},
    {1201, M_CAR, "get.$.steerpos", {T_RCAR}, T_FLOAT,
     "Returns steer-position for given car."},
    {1202, M_CAR, "get.$.nm", {T_RCAR}, T_FLOAT,
     "Returns nm for given car."},
    {1203, M_CAR, "get.$.gforce", {T_RCAR}, T_FLOAT3,
     "Returns gforce for given car."},
    {1204, M_CAR, "get.$.ai", {T_RCAR}, T_INT,
     "Returns whether giver car is controlled by AI."},
    {1205, M_CAR, "set.$.ai.$", {T_RCAR, T_INT}, T_NONE,
     "Sets AI of given car."},
    {1206, M_CAR, "get.$.alive", {T_RCAR}, T_INT,
     "Returns whether given car is still alive."},
    {1207, M_CAR, "get.$.size", {T_RCAR}, T_FLOAT3,
     "Returns size of car."},
    {1088, M_CAR, "get.$.route.destination.waypoint", {T_RCAR}, T_INT,
     "Get car waypoint-destination."},
    {1089, M_CAR, "set.$.route.$", {T_RCAR, T_INT}, T_INT,
     "Set route for given car. Returns 1 if succeeded"},
    {1090, M_CAR, "set.$.fastest.route.$", {T_RCAR, T_INT}, T_INT,
     "Set fastest route for given car. Returns 1 if succeeded"},
    {1091, M_CAR, "get.$.route.from.waypoint", {T_RCAR}, T_INT,
     "Get car's route 'from' waypoint. This is the waypoint where we were last."},
    {1092, M_CAR, "get.$.route.to.waypoint", {T_RCAR}, T_INT,
     "Get car's route 'to' waypoint. This is the waypoint where we should be heading at."},
    {1093, M_CAR, "get.$.route.progress.from.to", {T_RCAR}, T_FLOAT,
     "Get car's route progress between waypoint 'from' (0.0) and 'to' (1.0f)."},
    {1094, M_CAR, "get.$.route.autorecalc", {T_RCAR}, T_INT,
     "Get if route is recalculated when the car is not following the specified route."},
    {1095, M_CAR, "set.$.route.autorecalc.$", {T_RCAR, T_INT}, T_NONE,
     "Set if route is recalculated when the car is not following the specified route."},
    {1096, M_CAR, "get.$.route.arrived", {T_RCAR}, T_INT,
     "Get if car is arrived at destination."},
    {1097, M_CAR, "get.$.route.ideal.distance", {T_RCAR}, T_FLOAT,
     "Get car's route distance from the ideal route position."},
    {1098, M_CAR, "get.$.route.list.current.index", {T_RCAR}, T_INT,
     "Get car routelist's current index. The routelist is a list of waypoints that make out a route."},
    {1099, M_CAR, "get.$.route.list.size", {T_RCAR}, T_INT,
     "Get car routelist size. The routelist is a list of waypoints that make out a route."},
    {1100, M_CAR, "get.$.route.list.element.$", {T_RCAR, T_INT}, T_INT,
     "Get car routelist's waypoint by index. The routelist is a list of waypoints that make out a route."},
    {1101, M_CAR, "get.$.traffic", {T_RCAR}, T_INT,
     "Get if car is traffic enabled."},
    {1102, M_CAR, "set.$.randomroute.$", {T_RCAR, T_INT}, T_NONE,
     "Set if car drives random routes."},
    {1103, M_CAR, "get.$.randomroute", {T_RCAR}, T_INT,
     "Get if car drives random routes."},
    {1104, M_CAR, "get.traffic.cars", {}, T_INT,
     "Get number of traffic cars."},
    {1105, M_CAR, "get.traffic.car.$", {T_INT}, T_RCAR,
     "Get car is traffic."},
    {1106, M_CAR, "set.$.traffic.$", {T_RCAR, T_INT}, T_NONE,
     "Sets traffic flag of given car."},
    {1107, M_CAR, "set.$.traffic.velocityfactor.$", {T_RCAR, T_FLOAT}, T_NONE,
     "Sets velocity factor of given traffic car."},
    {1108, M_CAR, "get.$.traffic.velocityfactor", {T_RCAR}, T_FLOAT,
     "Gets velocity factor of given traffic car."},
    {3035, M_SYSTEM, "waypointcount", {}, T_INT,
     "Get number of waypoints"},
    {3036, M_SYSTEM, "set.waypoint.$.can.pass.dynamic.$", {T_INT, T_INT}, T_NONE,
     "Set if waypoint is blocked for passing cars (cars will stop at this waypoint)."},
    {3037, M_SYSTEM, "get.waypoint.$.can.pass.dynamic", {T_INT}, T_INT,
     "Get if waypoint is blocked for passing cars (cars will stop at this waypoint)."},
    {3038, M_SYSTEM, "set.waypoint.$.can.pass.randomroute.$", {T_INT, T_INT}, T_NONE,
     "Set if waypoint is blocked when calculating routes."},
    {3039, M_SYSTEM, "get.waypoint.$.can.pass.randomroute", {T_INT}, T_INT,
     "Get if waypoint is blocked when calculating routes."},
    {3040, M_SYSTEM, "get.waypoint.$.velocity", {T_INT}, T_FLOAT,
     "Get velocity of waypoint."},
    {3041, M_SYSTEM, "get.waypoint.$.pos", {T_INT}, T_FLOAT3,
     "Get position of waypoint."},
    {3042, M_SYSTEM, "get.waypoint.$.forward", {T_INT}, T_INT,
     "Get forward waypoint of waypoint."},
    {3043, M_SYSTEM, "get.waypoint.$.left", {T_INT}, T_INT,
     "Get left waypoint of waypoint."},
    {3044, M_SYSTEM, "get.waypoint.$.right", {T_INT}, T_INT,
     "Get right waypoint of waypoint."},
    {3045, M_SYSTEM, "warp.$.to.waypoint.$", {T_RCAR, T_INT}, T_INT,
     "Warp indexed car to waypoint. Returns 1 on succes."},
    {3046, M_SYSTEM, "warp.$.on.waypoint.$.dir.$", {T_RCAR, T_INT, T_INT}, T_INT,
     "Warp indexed car to waypoint with heading to another waypoint. Returns 1 on succes."},
    {3047, M_SYSTEM, "warp.$.on.waypoint.$.posoffset.$", {T_RCAR, T_INT, T_FLOAT3}, T_INT,
     "Warp indexed car to waypoint with offset of pos. Returns 1 on succes."},
    {1301, M_CAR, "get.$.wheel.$.velocity", {T_RCAR, T_INT}, T_FLOAT3,
     "Returns velocity of indexed wheel of given car."},
    {1302, M_CAR, "get.$.wheel.$.contactwc", {T_RCAR, T_INT}, T_FLOAT3,
     "Returns contactwc of indexed wheel of given car."},
    {1303, M_CAR, "get.$.wheel.$.load", {T_RCAR, T_INT}, T_FLOAT,
     "Returns load of indexed wheel of given car."},
    {1304, M_CAR, "get.$.wheel.$.slipangle", {T_RCAR, T_INT}, T_FLOAT,
     "Returns slipangle of indexed wheel of given car."},
    {1305, M_CAR, "get.$.wheel.$.slipratio", {T_RCAR, T_INT}, T_FLOAT,
     "Returns slipratio of indexed wheel of given car."},
    {1306, M_CAR, "get.$.wheel.$.optimal.slipangle", {T_RCAR, T_INT}, T_FLOAT,
     "Returns optimal slipangle of indexed wheel of given car."},
    {1307, M_CAR, "get.$.wheel.$.optimal.slipratio", {T_RCAR, T_INT}, T_FLOAT,
     "Returns optimal slipratio of indexed wheel of given car."},
    {1308, M_CAR, "get.$.wheel.$.surfacetype", {T_RCAR, T_INT}, T_INT,
     "Returns surfacetype under indexed wheel of given car."},
    {1309, M_CAR, "get.$.wheel.$.powergearing", {T_RCAR, T_INT}, T_FLOAT,
     "Returns powergearing of indexed wheel of given car."},
    {1310, M_CAR, "set.$.wheel.$.powergearing.$", {T_RCAR, T_INT, T_FLOAT}, T_NONE,
     "Sets powergearing of indexed wheel of given car."},
    {1311, M_CAR, "set.$.wheel.$.brakefactor.$", {T_RCAR, T_INT, T_FLOAT}, T_NONE,
     "Sets brakefactor of indexed wheel of given car."},
    {1312, M_CAR, "get.$.wheel.$.brakefactor", {T_RCAR, T_INT}, T_FLOAT,
     "Returns brakefactor of indexed wheel of given car."},
    {1313, M_CAR, "set.$.wheel.$.gripfactor.$", {T_RCAR, T_INT, T_FLOAT}, T_NONE,
     "Sets gripfactor of indexed wheel of given car."},
    {1314, M_CAR, "get.$.wheel.$.gripfactor", {T_RCAR, T_INT}, T_FLOAT,
     "Returns gripfactor of indexed wheel of given car."},
    {1315, M_CAR, "get.$.wheel.$.surfaceindex", {T_RCAR, T_INT}, T_INT,
     "Returns surface index (from special.ini surf_* order) under indexed wheel of given car."},
    {1901, M_SYSTEM, "get.surface.count", {}, T_INT,
     "Returns number of defined surfaces."},
    {1902, M_SYSTEM, "get.surface.$.name", {T_INT}, T_STRING,
     "Returns name of indexed surface."},
    {2001, M_MOVABLE, "get.movable.$", {T_STRING}, T_RMOVABLE,
     "Returns movable with given name."},
    {2002, M_MOVABLE, "command.$.do.$", {T_RMOVABLE, T_STRING}, T_NONE,
     "Sends command to give movable."},
    {2003, M_MOVABLE, "get.$.pbody.count", {T_RMOVABLE}, T_INT,
     "Get number of physics bodys in movable."},
    {2004, M_MOVABLE, "get.$.pbody.$", {T_RMOVABLE, T_INT}, T_PBODY,
     "Get indexed physics bodys of movable."},
    {4001, M_SYSTEM, "get.node.$", {T_STRING}, T_RNODE,
     "Get node with given name (is usually trackdir+\"/\"+doffilename)."},
    {4002, M_SYSTEM, "hide.$", {T_RNODE}, T_NONE,
     "Hide given node."},
    {4003, M_SYSTEM, "show.$", {T_RNODE}, T_NONE,
     "Show given node."},
    {3001, M_SYSTEM, "wait.$", {T_INT}, T_NONE,
     "Script waits for a given amount of time (milliseconds)."},
    {3007, M_SYSTEM, "interval", {}, T_INT,
     "Returns interval between the current tick and the previous tick of active script (milliseconds)."},
    {3008, M_SYSTEM, "random", {}, T_INT,
     "Returns random integer number."},
    {3009, M_SYSTEM, "pause", {}, T_NONE,
     "Pauses velkor."},
    {3010, M_SYSTEM, "unpause", {}, T_NONE,
     "Unpauses velkor."},
    {3011, M_SYSTEM, "paused", {}, T_INT,
     "Returns whether velkor is paused or not."},
    {3012, M_SYSTEM, "reset", {}, T_NONE,
     "Resets active session."},
    {3013, M_SYSTEM, "exit", {}, T_NONE,
     "Exits active session."},
    {3014, M_SYSTEM, "simtime", {}, T_INT,
     "Returns current simulation time (milliseconds)."},
    {3015, M_SYSTEM, "multiview", {}, T_INT,
     "Returns whether velkor is configured as multiview client."},
    {3016, M_SYSTEM, "spectator", {}, T_INT,
     "Returns whether velkor is configured as spectator."},
    {3017, M_SYSTEM, "trackdir", {}, T_STRING,
     "Returns current track directory."},
    {3018, M_SYSTEM, "qdbg.$", {T_STRING}, T_NONE,
     "Prints a debug message."},
    {3019, M_SYSTEM, "timeline.$.pos", {T_INT}, T_FLOAT3,
     "Returns coordinates of given time-line (\"from\" coordinates)."},
    {3021, M_SYSTEM, "send.$.to.console", {T_STRING}, T_NONE,
     "Send string to console."},
    {3022, M_SYSTEM, "is.key.$.pressed", {T_INT}, T_INT,
     "Is key pressed (range 0 to 255)."},
    {3026, M_SYSTEM, "set.kill.after.run.$", {T_INT}, T_NONE,
     "Set if we want this script to be terminated after it has ended it's run. (some scripts will restart)"},
    {3027, M_SYSTEM, "get.kill.after.run", {}, T_INT,
     "Get if we want this script to be terminated after it has ended it's run. (some scripts will restart)"},
    {3028, M_SYSTEM, "laptime.$.to.string", {T_INT}, T_STRING,
     "Converts laptime (ms) to a string"},
    {3029, M_SYSTEM, "server", {}, T_INT,
     "Returns whether velkor is configured as server."},
    {3030, M_SYSTEM, "publicserver", {}, T_INT,
     "Returns whether velkor is configured as public server."},
    {3031, M_SYSTEM, "servertime", {}, T_INT,
     "Get estimated time on server."},
    {3032, M_SYSTEM, "print.$.to.console", {T_STRING}, T_NONE,
     "Prints a message to the console."},
    {3033, M_SYSTEM, "get.heat", {}, T_INT,
     "Returns current heat number."},
    {3048, M_SYSTEM, "get.system.$", {T_STRING}, T_FLOAT,
     "Get system parameter or signal."},
    {3049, M_SYSTEM, "set.system.$.to.$", {T_STRING, T_FLOAT}, T_NONE,
     "Set system parameter (signals can't be set)."},
    {3050, M_SYSTEM, "echo.$", {T_STRING}, T_NONE,
     "Prints a message to the console."},
    {5001, M_SYSTEM, "scale.motion.$", {T_FLOAT}, T_NONE,
     "Scale motion."},
    {3002, M_SYSTEM, "resolution", {}, T_INT2,
     "Returns resolution."},
    {3003, M_SYSTEM, "paint.$.at.$", {T_STRING, T_INT2}, T_NONE,
     "Paints text at given xy coordinates. Be sure that you use this function ONLY in the paint-tick."},
    {3004, M_SYSTEM, "set.color.$", {T_FLOAT4}, T_NONE,
     "Set paint-color (for painting text for example)."},
    {3005, M_SYSTEM, "set.font.$", {T_STRING}, T_NONE,
     "Set your own custom font by referencing a font file."},
    {3006, M_SYSTEM, "set.fontsize.x.$.y.$", {T_FLOAT, T_FLOAT}, T_NONE,
     "Set current font size. (only applies to active font)"},
    {3020, M_SYSTEM, "set.paint.racestats.$", {T_INT}, T_NONE,
     "Enables or disables painting of the race-stats."},
    {3023, M_SYSTEM, "paint.rect.at.$.size.$", {T_INT2, T_INT2}, T_NONE,
     "Draws a filled rectangle with x and y of parameter 1, and wid and height of parameter 2."},
    {3024, M_SYSTEM, "paint.$.at.$.size.$", {T_RTEX, T_INT2, T_INT2}, T_NONE,
     "Draws a bitmap texture with x and y of parameter 1, and wid and height of parameter 2."},
    {3025, M_SYSTEM, "create.tex.$", {T_STRING}, T_RTEX,
     "Creates texture from string and returns texture object."},
    {3034, M_SYSTEM, "paint.$.at.$.alpha.$.size.$", {T_RTEX, T_INT2, T_FLOAT, T_INT2}, T_NONE,
     "Draws a bitmap texture with x and y of parameter 1, alpha of parameter 2, and wid and height of parameter 3."},
};
// clang-format on

constexpr int FUNCTION_COUNT = int(sizeof FUNCTION_ROWS / sizeof FUNCTION_ROWS[0]);
// Stops the build when a row is added or lost without this number being changed too. It counts
// rows only, so an id used twice in place of another would go unnoticed here.
static_assert(FUNCTION_COUNT == 168, "every function described");

// Described but not registered: its operation applies nothing.
constexpr int UNREGISTERED_ID = 16;

// FunctionRow indices by ascending id, for the look-up and the documentation.
struct FunctionOrder {
  // Entry i is the position in FUNCTION_ROWS of the i-th smallest id. The table places 1201..1207
  // before 1088..1108, so the two differ from there on: rows[64] is 64 (id 1087), but rows[65] is
  // 72 (id 1088) and rows[86] is 65 (id 1201).
  std::array<int, FUNCTION_COUNT> rows;
  FunctionOrder() {
    // Starts from the identity, so each row is present exactly once; the sort then only moves
    // indices about, as the table itself is constant.
    for (int i = 0; i < FUNCTION_COUNT; i++) rows[i] = i;
    // The indices are compared by the ids they lead to, not by their own values. std::sort doesn't
    // keep equal elements in order, which makes no difference while the ids are unique.
    std::sort(rows.begin(), rows.end(),
              [](int a, int b) { return FUNCTION_ROWS[a].id < FUNCTION_ROWS[b].id; });
  }
};

// The one shared order, built on the first call and only read afterwards. As a local static it is
// ready even when the first call comes from another file's static initialiser, and the language
// guarantees that the constructor runs once even if several threads arrive together.
const FunctionOrder &TheFunctionOrder() {
  static const FunctionOrder order;
  return order;
}

// Binary search for an id, at most about eight comparisons for 168 rows. Returns null when the id
// has no row; otherwise the pointer leads into the constant table, so it stays valid for the whole
// run and must not be freed. Id 16 is found like the others, since being registered is a separate
// question.
const FunctionRow *FindFunction(int id) {
  const auto &rows = TheFunctionOrder().rows;
  // The elements are row indices while the value sought is an id, so the comparison takes two
  // different meanings of int: only its left argument is looked up in the table. Swapping them
  // would index the table with an id.
  auto at = std::lower_bound(rows.begin(), rows.end(), id,
                             [](int row, int v) { return FUNCTION_ROWS[row].id < v; });
  // lower_bound gives the first id not below the one sought, which need not be equal. For 24 it
  // stops at 1001, so the ids must be compared; for 6000 it returns the end, which has to be
  // tested before it is dereferenced.
  return at != rows.end() && FUNCTION_ROWS[*at].id == id ? &FUNCTION_ROWS[*at] : nullptr;
}

} // namespace

// Copies nothing but the row's contents into out, so id 3 yields get.$.rot, one parameter
// {T_PBODY's type, 0} and a float result with count 4. Id 16 is described and returns true as
// well; callers that want only registered functions have to ask vkIsScriptFunctionRegistered.
bool vkDescribeScriptFunction(int id, QScriptFuncDescription &out) {
  out.pattern = "";
  out.help = "";
  out.returnType = QSCRIPT_TYPE_NONE;
  out.returnCount = 0;
  // Needed because parameters are appended below: the documentation writer passes the same
  // description for one id after another, and without this each function would also list the
  // parameters of those before it.
  out.parameters.clear();
  const FunctionRow *row = FindFunction(id);
  // The clearing comes before this test, so after a failed look-up the caller holds an empty
  // description and not that of the previous id.
  if (!row) return false;
  out.pattern = row->pattern;
  out.help = row->help;
  out.returnType = row->result.type;
  // Counts are handed on as they stand in the table, with 0 for a single value.
  // vkRegisterScriptFunction turns 0 into 1 for the registry, and the documentation prints a count
  // only above 1.
  out.returnCount = row->result.count;
  for (const FunctionValue &p : row->parameters) {
    // Ends at the first unused entry, so a row with {T_RCAR, T_INT} yields two parameters. A row
    // with four never gets here with type 0 and ends with the array.
    if (p.type == 0) break;
    out.parameters.push_back({p.type, p.count});
  }
  return true;
}

// Counts the described functions, including 16, so it is one more than the number registered. It
// is the upper bound for the index of vkScriptFunctionId.
int vkScriptFunctionCount() { return FUNCTION_COUNT; }

// Turns a running index into an id, so callers can visit every function without knowing the gaps
// between the ids. Index 0 gives 1, index 65 gives 1088 and index 167 gives 5001; -1 and 168 are
// outside the range and give -1.
int vkScriptFunctionId(int i) {
  return i >= 0 && i < FUNCTION_COUNT ? FUNCTION_ROWS[TheFunctionOrder().rows[i]].id : -1;
}

// Returns int although the row stores an unsigned byte, which leaves room for -1. The test for
// null matters because 0 is a real module, the system one, and can't stand for an unknown id.
int vkScriptFunctionModule(int id) {
  const FunctionRow *row = FindFunction(id);
  return row ? row->module : -1;
}

// Answers from the table alone, without asking a registry: it tells which ids the module passes
// take, not whether a registry has accepted them. So it is true for 15, false for 16, and false
// for 24, which has no row.
bool vkIsScriptFunctionRegistered(int id) { return FindFunction(id) && id != UNREGISTERED_ID; }
