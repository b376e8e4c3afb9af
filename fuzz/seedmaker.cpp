// Writes the seeds of the fuzz targets whose inputs our own writers make or
// whose layouts are easiest to read as code: the dash link's records, the
// motion platforms' status datagrams, the multiplayer messages, a run file,
// a compiled script, and the key and message sequences of the text field
// and the window procedure.
//
//   seedmaker <folder>     writes <folder>/<target>/<seed> (fuzz/seeds)
//
// Every seed is the same on every run, so the files in the tree can be
// compared with what this makes.
#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/rdashlink.h"
#include "engine/core/rcontext.h"
#include "engine/network/rmessage.h"
#include "engine/network/rmultiviewstate.h"
#include "engine/network/rmultiviewtypes.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/track/race/rtrackpospacket.h"
#include "fuzz/fuzz_support.h"
#include "platform/window/pmessage.h"
#include "ulmo/qnmessage.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qkeys.h"
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_type_manager.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path out;

void Write(const std::string &target, const std::string &name, const std::string &bytes) {
  fs::create_directories(out / target);
  std::ofstream(out / target / name, std::ios::binary) << bytes;
}

std::string ReadAll(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Words in either byte order.
struct Bytes {
  explicit Bytes(bool big = false) : big(big) {}
  Bytes &U8(int v) {
    s += char(v);
    return *this;
  }
  Bytes &U16(uint16_t v) { return big ? U8(v >> 8).U8(v & 0xFF) : U8(v & 0xFF).U8(v >> 8); }
  Bytes &I32(int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; i++) U8(int((big ? u >> (24 - 8 * i) : u >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes &F32(float f) {
    int32_t i;
    memcpy(&i, &f, 4);
    return I32(i);
  }
  Bytes &Zeros(int words) {
    for (int i = 0; i < words; i++) I32(0);
    return *this;
  }
  Bytes &Text(const std::string &t) {
    s += t;
    s += '\0';
    return *this;
  }
  bool big;
  std::string s;
};

// The two records of the dash link, as a chair output sends them.
void DashLink() {
  RDashData data;
  data.Clear();
  data.gear = 3;
  data.rpm = 5200;
  data.shiftLight = 0.5f;
  data.speed = 31.5f;
  data.racePosition = 2;
  data.lap = 1;
  data.lapTime = 61234;
  data.flags = RDashData::LIGHTS;
  strcpy(data.carName, "coupe");
  strcpy(data.trackName, "oval");
  Write("dashlink", "data.bin", std::string(reinterpret_cast<const char *>(&data), sizeof data));
  RDashInfo1 info;
  info.Clear();
  for (int g = 0; g < RDashInfo1::GEARS; g++)
    for (int l = 0; l < RDashInfo1::LIGHTS; l++)
      info.rpmWarning[g * RDashInfo1::LIGHTS + l] = 5000 + 200 * l;
  Write("dashlink", "info.bin", std::string(reinterpret_cast<const char *>(&info), sizeof info));
}

// Data packets as a live run of the analyser takes them: a lap under way,
// a negative lap, a time past the run's storage, and track names that are
// and are not a folder name.
void AnalyserLive() {
  auto packet = [](int lap, int32_t timeMs, const char *track) {
    RDashData d;
    d.Clear();
    d.lap = lap;
    d.simTime = timeMs;
    d.gear = 4;
    d.speed = 40;
    memcpy(d.trackName, track, strnlen(track, sizeof d.trackName));
    return std::string(reinterpret_cast<const char *>(&d), sizeof d);
  };
  Write("analyser_live", "lap.bin", packet(3, 61000, "oval"));
  Write("analyser_live", "negative_lap.bin", packet(-1, 500, ""));
  Write("analyser_live", "beyond_storage.bin", packet(2, 72000100, "oval"));
  Write("analyser_live", "track_up.bin", packet(1, 1000, "../../etc"));
  Write("analyser_live", "track_unended.bin", packet(1, 1100, "abcdefghijklmnopqrstuvwxyz012345"));
}

// E2M status datagrams after the byte choosing the input protocol (and,
// with 4, the interlock shift).
void MotionE2M() {
  using E2M = QMotionPlatformE2M;
  for (int protocol : {0, 2, 3}) {
    Bytes b;
    b.U8(protocol).I32(E2M::PKT_STATUS).I32(E2M::ENGAGED).Zeros(6).I32(1).Zeros(3);
    for (int i = 0; i < 36; i++) b.F32(0.01f * float(i));
    b.I32(E2M::WHEEL_RUNNING).I32(0).F32(0.5f).F32(0.25f).F32(0).F32(0);
    if (protocol != 0) b.F32(0.1f).F32(0.2f);
    b.I32(1).I32(0).I32(0x100);
    if (protocol == 2) b.Zeros(8);
    if (protocol == 3) b.F32(0.3f).F32(0.4f).F32(0.5f).I32(1).I32(0).I32(1).I32(0).Zeros(1);
    Write("motion_e2m_status", "status" + std::to_string(protocol) + ".bin", b.s);
  }
  Bytes wheel;
  wheel.U8(1).I32(E2M::PKT_STATUS).I32(E2M::WHEEL_RUNNING).I32(0).Zeros(2).F32(0.5f).Zeros(5);
  wheel.F32(0.25f).Zeros(4).F32(0.75f).F32(1).I32(1).I32(1);
  Write("motion_e2m_status", "wheel1.bin", wheel.s);
  Bytes shifted;
  shifted.U8(4)
      .I32(E2M::PKT_STATUS)
      .I32(E2M::FAIL)
      .Zeros(10)
      .Zeros(36)
      .Zeros(6)
      .I32(0)
      .I32(0)
      .I32(0x200);
  Write("motion_e2m_status", "interlock_shift.bin", shifted.s);
  Write("motion_e2m_status", "error.bin", Bytes().U8(0).I32(E2M::PKT_ERROR).Text("motor fault").s);
  Write("motion_e2m_status", "log.bin", Bytes().U8(0).I32(E2M::PKT_LOG).Text("settled").s);
  Write("motion_e2m_status", "stopped.bin", Bytes().U8(0).I32(E2M::PKT_STOPPED).s);
}

// FCS datagrams after the byte choosing the input protocol (its value
// modulo 12; 0x80 for the raw form): a header, big-endian, then the body.
Bytes FCSHeader(int protocol, int msgType, int dataLength) {
  Bytes b(true);
  b.U8(protocol).U16(1).U16(0).U16(0).U16(0).U16(uint16_t(msgType)).U16(1).I32(dataLength);
  b.U8(0).U8(0).U16(2).I32(1);
  return b;
}

void MotionFCS() {
  Write("motion_fcs_status", "ack.bin", FCSHeader(4, 3, 0).s);
  struct Body {
    int protocol, state, words;
  } bodies[] = {
      {0, 7, 8}, {2, 7, 27}, {4, 7, 15}, {6, 7, 31}, {7, 7, 7}, {8, 7, 30}, {10, 7, 10},
  };
  for (const Body &body : bodies) {
    Bytes b = FCSHeader(body.protocol, 2, body.words * 4);
    if (body.protocol == 10)
      b.I32(1).I32(0).I32(0).I32(body.state).Zeros(body.words - 4);
    else if (body.protocol == 0 || body.protocol == 2)
      b.I32(body.state).Zeros(body.words - 1);
    else
      b.I32(0).I32(body.state).Zeros(body.words - 2);
    Write("motion_fcs_status", "status" + std::to_string(body.protocol) + ".bin", b.s);
  }
  Bytes raw(true);
  raw.U8(0x88) // 136 % 12: protocol 4
      .I32(0)
      .I32(7)
      .Zeros(13);
  Write("motion_fcs_status", "raw4.bin", raw.s);
}

// Messages as the builders leave them, after the byte choosing the
// receiving machine (1: the server's) and the sender ((byte >> 1) % 5 of:
// unknown, the server, its own client, a remote client, another).
void NetSession() {
  static RNoNetworkHooks hooks;
  vkSetNetworkHooks(&hooks);
  // A client alone: nobody to send to, every message stays as built (a
  // server would also hand its own client the cars it grants).
  RNetwork net(nullptr);
  net.SetFlags(RNetwork::CLIENT);
  RMessage *m = net.GetMessageObject();
  const int FROM_SERVER_TO_CLIENT = 1 << 1, FROM_REMOTE_TO_SERVER = (3 << 1) | 1;
  auto keep = [&net](int role, const char *name) {
    QNMessage *built = net.GetMessage();
    std::string bytes(1, char(role));
    bytes.append(reinterpret_cast<const char *>(built->GetData()), size_t(built->GetLength()));
    Write("netsession", name, bytes);
  };
  m->OutRequestNewCar("coupe", 0, 3, "Ann", nullptr, 501, "s1");
  keep(FROM_REMOTE_TO_SERVER, "request_new_car.bin");
  m->OutRequestCars();
  keep(FROM_REMOTE_TO_SERVER, "request_cars.bin");
  m->OutChat("hello");
  keep(FROM_REMOTE_TO_SERVER, "chat.bin");
  m->OutCommand("trigger lights", true);
  keep(FROM_REMOTE_TO_SERVER, "command.bin");
  m->OutTimeProbe();
  keep(FROM_REMOTE_TO_SERVER, "time_probe.bin");
  m->OutClockSync();
  keep(FROM_REMOTE_TO_SERVER, "clock_sync.bin");
  m->OutRoundTrip();
  keep(FROM_REMOTE_TO_SERVER, "round_trip.bin");
  m->OutClientStatus();
  keep(FROM_REMOTE_TO_SERVER, "client_status.bin");
  m->OutNewCar(true, "coupe", 72, 0, 0, 501, nullptr, nullptr, "Ann", false, nullptr);
  keep(FROM_SERVER_TO_CLIENT, "new_car.bin");
  m->OutNewCar(false, nullptr, 0, 0, 0, 0, nullptr, "full", nullptr, false, nullptr);
  keep(FROM_SERVER_TO_CLIENT, "new_car_refused.bin");
  const int grid[] = {501, 502};
  m->OutNextGrid(grid, 2);
  keep(FROM_SERVER_TO_CLIENT, "next_grid.bin");
  m->OutBatchID(72);
  keep(FROM_SERVER_TO_CLIENT, "batch_id.bin");
  m->OutCloseConnection();
  keep(FROM_SERVER_TO_CLIENT, "close_connection.bin");
  vkSetNetworkHooks(nullptr);
  RCTX->Reset();
}

// A run of three signals over two laps, as the telemetry log saves it.
void RunFile() {
  PSignals run;
  run.AddProperty("car", "coupe");
  run.AddProperty("track", "oval");
  run.AddMetaProperty("lap_start_0", "0");
  run.AddMetaProperty("lap_start_1", "600");
  run.AddMetaProperty("sector_start_0_0", "0");
  const char *names[] = {"time", "distance", "velocity"};
  for (int s = 0; s < 3; s++) {
    PSignal *signal = run.AddSignal(names[s], 12);
    for (int i = 0; i < 12; i++)
      signal->Sample(s == 0 ? 0.1f * float(i) : float(i * (s + 1)), 100 * (i + 1));
  }
  const fs::path path =
      fs::temp_directory_path() / ("seedmaker-" + std::to_string(getpid()) + ".kvx");
  if (!run.Save(path.string().c_str())) {
    fprintf(stderr, "seedmaker: the run did not save\n");
    exit(1);
  }
  Write("runfile", "two_laps.kvx", ReadAll(path));
  fs::remove(path);
}

// Small scripts as the compiler writes them. The target's first byte: odd
// for the whole file, even for the code after the signature it adds.
void ScriptVM() {
  const struct {
    const char *name, *source;
  } scripts[] = {
      {"loop.rcx", "int $g = 40\nfunc int Twice(int $x) { return $x * 2 }\n"
                   "int $i = 0\nwhile $i < 3 do $i++ {\n  $g += Twice($i)\n}\n"},
      {"strings.rcx", "string $s = \"hello\"\nstring $t = $s + \" world\"\n"
                      "int $n = 7 % 3\nfloat $f = 1.0 / 3.0\n"},
  };
  QScriptTypeManager types;
  QScriptExFuncInterpreter functions;
  QScriptFuncTable callbacks;
  const fs::path work = fs::temp_directory_path() / ("seedmaker-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path home = fs::current_path();
  // The compiler's type probes write into the working folder.
  fs::current_path(work);
  for (const auto &s : scripts) {
    std::ofstream("s.rsx", std::ios::binary) << s.source;
    QScriptCompiler compiler(qstring("RScript"), 955, &functions, &callbacks, &types);
    if (!compiler.Compile(qstring("s.rsx"), qstring("s.rcx"))) {
      fprintf(stderr, "seedmaker: %s does not compile:\n%s", s.name,
              compiler.GetMessages().GetCString());
      exit(1);
    }
    std::string bytes = "\x01";
    bytes += ReadAll("s.rcx");
    Write("script_vm", s.name, bytes);
  }
  fs::current_path(home);
  fs::remove_all(work);
}

// Flags (two bytes), buffer size - 1, rows - 1, state; the starting text
// and its end; then operations of three bytes: 0-2 a key (second byte the
// key, third its modifiers), 3 typed text, 4 a jump, 5 a search, 6 a drag,
// 7 a replacement or a selection.
void Edit() {
  auto seed = [](int flags, int size, int rows, const std::string &text,
                 const std::vector<std::array<int, 3>> &ops) {
    Bytes b;
    b.U8(flags & 0xFF).U8(flags >> 8).U8(size - 1).U8(rows - 1).U8(QEdit::AUTO_INDENT);
    b.s += text;
    b.U8(0);
    for (auto &op : ops) b.U8(op[0]).U8(op[1]).U8(op[2]);
    return b.s;
  };
  const int SHIFT = 1, CTRL = 2;
  Write("qedit", "one_line.bin",
        seed(0, 40, 1, "hello world",
             {{0, QK_END, 0},
              {0, QK_LEFT, SHIFT},
              {0, QK_LEFT, SHIFT},
              {0, QK_BACKSPACE, 0},
              {3, 'x', 3},
              {0, QK_HOME, 0},
              {0, QK_RIGHT, CTRL},
              {0, QK_DELETE, 0},
              {5, 'w', 'o'}}));
  Write("qedit", "multi_line.bin",
        seed(QEdit::MULTILINE | QEdit::MAY_GROW, 200, 4, "first\nsecond\nthird",
             {{0, QK_ENTER, 0},
              {3, 'a', 5},
              {6, 10, 20},
              {7, 2, 0},
              {4, 7, 0},
              {0, QK_LEFT, SHIFT},
              {7, 0, 0},
              {7, 1, 9}}));
  Write("qedit", "overwrite_full.bin",
        seed(QEdit::OVERWRITE | QEdit::KEEP_DOT | QEdit::KEEP_COLON, 8, 1, "12:34.5",
             {{0, '9', 0},
              {0, '8', 0},
              {0, '7', 0},
              {3, 'z', 20},
              {0, QK_HOME, 0},
              {0, QK_DELETE, 0}}));
}

// Native messages of thirteen bytes: the message (an index into the
// target's table), the word and long parameters and the modifiers.
void WindowProc() {
  enum {
    PAINT,
    CLOSE,
    QUIT,
    ACTIVATE,
    KEYDOWN,
    KEYUP,
    SYSKEYDOWN,
    SYSKEYUP,
    SYSCOMMAND,
    MOUSEMOVE,
    LDOWN,
    LUP,
    RDOWN,
    RUP,
    MDOWN,
    MUP,
    WHEEL
  };
  struct Message {
    int message;
    uint32_t word, lParam, modifiers;
  };
  auto seed = [](const std::vector<Message> &messages) {
    Bytes b;
    for (const Message &m : messages)
      b.U8(m.message).I32(int32_t(m.word)).I32(int32_t(m.lParam)).I32(int32_t(m.modifiers));
    return b.s;
  };
  const uint32_t enterScan = uint32_t(PKeyLParam(PSCAN_ENTER, false, false));
  Write("qwindowproc", "typing.bin",
        seed({{ACTIVATE, 1, 0, 0},
              {KEYDOWN, 16, uint32_t(PKeyLParam(0, false, false)), 0},
              {KEYDOWN, 'A', uint32_t(PKeyLParam(0, false, false)), 1},
              {KEYUP, 'A', uint32_t(PKeyLParam(0, false, true)), 1},
              {KEYUP, 16, uint32_t(PKeyLParam(0, false, true)), 0},
              {KEYDOWN, 13, enterScan, 0},
              {SYSKEYDOWN, 115, uint32_t(PKeyLParam(0, false, false)), 4},
              {PAINT, 0, 0, 0}}));
  Write("qwindowproc", "pointer.bin",
        seed({{MOUSEMOVE, 0, uint32_t(PPointLParam(10, 20)), 0},
              {LDOWN, 1, uint32_t(PPointLParam(10, 20)), 0},
              {MOUSEMOVE, 1, uint32_t(PPointLParam(40, 25)), 0},
              {LUP, 0, uint32_t(PPointLParam(40, 25)), 0},
              {RDOWN, 2, uint32_t(PPointLParam(5, 5)), 0},
              {RUP, 0, uint32_t(PPointLParam(5, 5)), 0},
              {WHEEL, uint32_t(PWheelWParam(-240)), uint32_t(PPointLParam(5, 5)), 0},
              {SYSCOMMAND, PSC_SCREENSAVE, 0, 0},
              {CLOSE, 0, 0, 0}}));
}

// A message's bytes as a record: two bytes of length, then the bytes.
std::string Record(const QNMessage &m) {
  const int n = m.GetLength();
  std::string r(1, char(n & 0xFF));
  r += char(n >> 8);
  r.append(reinterpret_cast<const char *>(m.GetData()), size_t(n));
  return r;
}

// Live-timing datagrams as the chair output writes them, a record each: a
// field and the race start, the ends of the ranges a datagram can carry,
// a car beyond any pixel, and a flood of two track names.
void TrackPos() {
  auto field = [](const char *track, int n) {
    RTrackPosPacket p;
    p.trackName = track;
    p.carCount = n;
    for (int i = 0; i < n; i++) {
      RTrackPosPacket::Car &c = p.car[i];
      c.carName = "coupe_gt";
      c.driverName = i % 2 ? "Anna Berg" : "Bram de Vries";
      c.position[0] = 10.0f * float(i), c.position[2] = -5.0f * float(i);
      c.currentLap = 2, c.lastLap = 61234 + i, c.bestLap = 60000 + i;
      c.gap = i == 0 ? int(RTrackPosPacket::NO_GAP) : 1000 * i;
      c.highlight = i == 0;
    }
    return p;
  };
  QNMessage m;
  auto positions = [&](const RTrackPosPacket &p) {
    RTrackPosPacket::Write(p, &m);
    return Record(m);
  };
  RTrackPosPacket::WriteRaceStart(&m);
  Write("trackpos", "field.bin", positions(field("oval", 3)) + Record(m));
  RTrackPosPacket p = field("oval", 2);
  p.car[0].currentLap = INT_MAX;
  Write("trackpos", "current_lap_int_max.bin", positions(p));
  p = field("oval", 2);
  p.car[0].lastLap = p.car[0].bestLap = INT_MIN;
  p.car[1].gap = p.car[1].lastLap = INT_MIN;
  Write("trackpos", "last_lap_int_min.bin", positions(p));
  p = field("oval", 2);
  p.car[1].position[0] = 1e30f;
  Write("trackpos", "car_far_away.bin", positions(p));
  std::string flood;
  for (int i = 0; i < 200; i++) flood += positions(field(i % 2 ? "ring" : "oval", 1));
  Write("trackpos", "flood_of_two_tracks.bin", flood);
}

// Multiview and auto-join messages after the byte choosing who speaks (0
// the multiview master to a slave, 1 a slave to the master, 2 and 3 the
// same of auto-join), a record each. The slave's car is object 500.
void Multiview() {
  QNMessage m;
  auto type = [&](int t) {
    m.Clear(true);
    m.SetReliable();
    m.AddChar(char(t));
    return Record(m);
  };
  auto state = [&](float wheelRotation) {
    RMultiviewState s;
    s.simTime = 5000;
    s.fov = 60;
    s.exposure = 1;
    s.eye[1] = 10;
    s.carCount = 1;
    RMultiviewCarState &c = s.cars[0];
    c.objectID = 500;
    c.wheelCount = 4;
    c.position[1] = 0.5f;
    c.rotation[0] = 1;
    c.velocity[2] = 20;
    for (int w = 0; w < 4; w++) {
      c.wheelRotation[w] = wheelRotation;
      c.wheelRotationV[w] = 60;
      c.steering[w] = 127;
      c.wheelVertical[w] = 0.3f;
    }
    int next = 0;
    RMultiviewPackState(s, next, &m);
    return Record(m);
  };
  Write("multiview", "mv_state.bin", std::string(1, '\0') + state(1.5f));
  Write("multiview", "mv_wheel_rotation_1e10.bin", std::string(1, '\0') + state(1e10f));
  std::string slave(1, '\0');
  m.Clear(true);
  m.SetReliable();
  m.AddChar(char(RMV_NEW_CAR));
  m.AddChar(2);
  m.AddChar(0);
  m.AddString("coupe");
  m.AddInt(777);
  m.AddString("Ann Lee");
  slave += Record(m);
  RMultiviewPackRaceSettings(nullptr, &m);
  slave += Record(m);
  m.Clear(true);
  m.AddChar(char(RMV_CAR_LIST));
  m.AddChar(2);
  m.AddInt(500);
  m.AddString("Bram");
  m.AddInt(777);
  m.AddString("Ann Lee");
  slave += Record(m);
  m.Clear(true);
  m.AddChar(char(RMV_TEX_DAMAGE));
  m.AddInt(500);
  m.AddFloat(0.5f);
  for (float v : {0.9f, 0.1f, 0.0f, -1.0f, 0.0f, 0.0f}) m.AddFloat(v);
  slave += Record(m) + type(RMV_START) + type(RMV_BREAK);
  m.Clear(true);
  m.AddChar(char(RMV_REMOVE_CAR));
  m.AddInt(777);
  m.AddString("coupe");
  slave += Record(m);
  Write("multiview", "mv_cars_and_commands.bin", slave);
  Write("multiview", "mv_master.bin",
        std::string(1, '\1') + type(RMV_READY) + type(RMV_CARS_REQUEST) + type(RMV_SHARED_VARS));
  RMultiviewPackRaceSettings(nullptr, &m);
  Write("multiview", "aj_slave.bin",
        std::string(1, '\2') + Record(m) + type(RMV_START) + type(RMV_BREAK) + type(RMV_QUIT));
  Write("multiview", "aj_master.bin", std::string(1, '\3') + type(RMV_READY) + type(99));
}

// A platform's set-up: the byte choosing the driver (bit 0: FCS) and the
// procedure after the connect (bits 1-3), the driver's settings, then the
// platform's answers, each after a line "===".
void MotionSetup() {
  using E2M = QMotionPlatformE2M;
  const std::string settings = "m\n{\n  enable_motion=1\n  enable_wheel=1\n  port_read=0\n"
                               "  lock_factor=1\n  protocol_in=0\n}\n";
  auto status = [](int motion, int wheel) {
    Bytes b;
    b.I32(E2M::PKT_STATUS).I32(motion).Zeros(6).I32(1).Zeros(3);
    for (int i = 0; i < 36; i++) b.F32(0);
    b.I32(wheel).I32(0).F32(0.5f).F32(0.25f).F32(0).F32(0).I32(1).I32(0).I32(0);
    return b.s;
  };
  const std::string sep = "\n===\n";
  Write("motion_setup", "e2m_engage.bin",
        std::string(1, '\0') + settings + sep + status(E2M::STOPPED, E2M::WHEEL_OFF) + sep +
            status(E2M::OFF, E2M::WHEEL_OFF) + sep + status(E2M::ENGAGED, E2M::WHEEL_RUNNING));
  Write("motion_setup", "e2m_park_failing.bin",
        std::string(1, '\6') + settings + sep + status(E2M::FAIL, E2M::WHEEL_FAIL) + sep +
            Bytes().I32(E2M::PKT_ERROR).Text("motor fault").s);
  const std::string fcs = "m\n{\n  enable_motion=1\n  enable_wheel=1\n  port_read=0\n"
                          "  protocol_in=4\n  protocol_out=4\n}\n";
  Bytes ack = FCSHeader(4, 3, 0);
  Bytes engaged = FCSHeader(4, 2, 15 * 4);
  engaged.I32(0).I32(7).Zeros(13);
  Write("motion_setup", "fcs_engage.bin",
        std::string(1, '\1') + fcs + sep + ack.s.substr(1) + sep + engaged.s.substr(1));
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: seedmaker <folder>\n");
    return 2;
  }
  out = fs::absolute(argv[1]); // the scripts compile in a folder of their own
  fuzz::Silence();
  DashLink();
  AnalyserLive();
  MotionE2M();
  MotionFCS();
  NetSession();
  RunFile();
  ScriptVM();
  Edit();
  WindowProc();
  TrackPos();
  Multiview();
  MotionSetup();
  return 0;
}
