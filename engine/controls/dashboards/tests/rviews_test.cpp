// Dashboards: the variable table, element values (needle, slide, factor,
// inversion, flashing), digit and time texts, the view file's structure
// and limits, the shift-light table from dash.crv, and one gauge painted
// into the window and read back.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rmotiontest.h"

#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/controls/rdashlink.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/testing/rproblems.h"
#include "kzm/gl/dglobal.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qcanvas.h"
#include "vendax/core/qcurve3d.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using ctest::ControlsFile;

namespace viewstest {

// The coupe with a dashboard loaded from dotted view-file lines.
struct Dash {
  explicit Dash(const std::string &lines) : file(lines) {
    if (!rig.Ok()) return;
    views = new RViews(rig.car());
    views->Load(file.info());
  }
  ~Dash() { delete views; }
  RViewElt *Elt(int view, int i) const { return views->views[view]->elements[i]; }
  mtest::CarRig rig;
  ControlsFile file;
  RViews *views = nullptr;
};

// One 3-D element (no window scaling) showing the odometer, a value the
// test sets directly.
std::string Odometer(const std::string &extra) {
  std::string s = "views.view0.elt0.type=angular\nviews.view0.elt0.is3d=1\n"
                  "views.view0.elt0.image=x.tga\nviews.view0.elt0.var=odometer\n";
  size_t start = 0;
  while (start < extra.size()) {
    size_t end = extra.find('\n', start);
    if (end == std::string::npos) end = extra.size();
    s += "views.view0.elt0." + extra.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return s;
}

TEST(RViewsVariables, NamesAndAnUnknownOne) {
  EXPECT_STREQ(RViewElt::GetVariableName(0), "rpm");
  EXPECT_STREQ(RViewElt::GetVariableName(48), "rpm_warning_matrix");
  EXPECT_STREQ(RViewElt::GetVariableName(51), "chassis_damage_active");
  EXPECT_STREQ(RViewElt::GetVariableName(52), "?RViewElt: var_out_of_range?");
  EXPECT_STREQ(RViewElt::GetVariableName(-1), "?RViewElt: var_out_of_range?");
  for (int i = 0; i < RViewElt::VARIABLES; i++)
    EXPECT_EQ(RViewElt::FindVariable(RViewElt::GetVariableName(i)), i);

  RProblems problems;
  Dash dash(Odometer("var=Odometer"));
  ASSERT_TRUE(dash.rig.Ok());
  RViewElt *e = dash.Elt(0, 0);
  EXPECT_EQ(e->variable, -1);
  EXPECT_TRUE(problems.contains("RViewElt: unknown variable 'Odometer'")) << problems.all();
  EXPECT_TRUE(problems.contains("RView: unknown variable 'Odometer'")) << problems.all();
  dash.rig.car()->odometer = 1234;
  EXPECT_EQ(e->GetRawValue(), 0);
  EXPECT_EQ(e->GetRawValue(RViewElt::VAR_ODOMETER), 1234);
  EXPECT_EQ(e->GetRawValue(21), 1234); // timediff_front is fixed
}

TEST(RViewsVariables, TheAntiLockLightShowsWhileItReleasesTheBrakes) {
  Dash dash(Odometer(""));
  ASSERT_TRUE(dash.rig.Ok());
  RViewElt *e = dash.Elt(0, 0);
  EXPECT_EQ(e->GetRawValue(15), 0);
  dash.rig.car()->brakeLightHold = 1;
  EXPECT_EQ(e->GetRawValue(15), 1);
  dash.rig.car()->brakeLightHold = 0;
  EXPECT_EQ(e->GetRawValue(15), 0);
}

TEST(RViewsValues, NeedleAngleSlideFactorAndInversion) {
  struct Case {
    const char *keys;
    float input;
    float angle, offset, value;
  };
  const Case cases[] = {
      {"min_value=0\nmax_value=8000\nmin_angle=0\nmax_angle=270\nmin_offset=0\nmax_offset=80", 4000,
       135, 40, 4000},
      {"min_value=0\nmax_value=8000\nmin_angle=0\nmax_angle=270\nmin_offset=0\nmax_offset=80", 9000,
       270, 80, 8000},
      {"min_value=0\nmax_value=8000\nmin_angle=270\nmax_angle=0\nmin_offset=80\nmax_offset=0", 0,
       270, 80, 0},
      {"min_value=0\nmax_value=8000\nmin_angle=270\nmax_angle=0\nmin_offset=80\nmax_offset=0", 4000,
       135, 40, 4000},
      {"min_value=0\nmax_value=8000\nmin_angle=270\nmax_angle=0\nmin_offset=80\nmax_offset=0", 8000,
       0, 0, 8000},
      {"min_value=0\nmax_value=0.0005\nmin_angle=0\nmax_angle=90", 0.0002f, 0, 0,
       0.0002f}, // range too small
      {"factor_inv=2", 10, 0, 0, 5},
      {"invert=1", 4, 0, 0, 0.25f},
      {"invert=1\nmax=500", 0, 0, 0, 500}, // 99999, clamped to max
  };
  for (const Case &c : cases) {
    Dash dash(Odometer(c.keys));
    ASSERT_TRUE(dash.rig.Ok());
    RViewElt *e = dash.Elt(0, 0);
    dash.rig.car()->odometer = c.input;
    EXPECT_NEAR(e->GetAngle(), c.angle, 0.01f) << c.keys << " at " << c.input;
    EXPECT_NEAR(e->GetOffset(), c.offset, 0.01f) << c.keys << " at " << c.input;
    EXPECT_NEAR(e->GetValue(), c.value, 0.0001f) << c.keys << " at " << c.input;
  }
}

TEST(RViewsValues, FlashingShowsTheFirstHalfOfEachPeriod) {
  Dash dash(Odometer("flash_duration=500"));
  ASSERT_TRUE(dash.rig.Ok());
  RViewElt *e = dash.Elt(0, 0);
  dash.rig.car()->odometer = 7;
  EXPECT_EQ(e->GetValue(), 7); // starts the timer
  RTestHost::Advance(200);
  EXPECT_EQ(e->GetValue(), 7);
  RTestHost::Advance(100); // 300 ms: second half
  EXPECT_EQ(e->GetValue(), 0);
  RTestHost::Advance(201); // 501 ms: a new period
  EXPECT_EQ(e->GetValue(), 7);
  dash.rig.car()->odometer = 0;
  EXPECT_EQ(e->GetValue(), 0);
  EXPECT_FALSE(e->flashTimer->IsRunning());
}

TEST(RViewsValues, SampleAndHoldSamplesAtOnceThenEveryPeriod) {
  Dash dash(Odometer("sample_hold=100"));
  ASSERT_TRUE(dash.rig.Ok());
  RViewElt *e = dash.Elt(0, 0);
  dash.rig.car()->odometer = 5;
  dash.views->Update(0.001f);
  EXPECT_EQ(e->GetValue(), 5);
  dash.rig.car()->odometer = 9;
  for (int i = 0; i < 99; i++) dash.views->Update(0.001f);
  EXPECT_EQ(e->GetValue(), 5);
  for (int i = 0; i < 2; i++) dash.views->Update(0.001f);
  EXPECT_EQ(e->GetValue(), 9);
}

TEST(RViewsDigits, StripTexts) {
  struct Case {
    int format, digits;
    float value;
    const char *text;
  };
  const Case cases[] = {
      {RViewElt::FORMAT_TIME, 1, 83456, "01:23.456"},
      {RViewElt::FORMAT_RELATIVE_TIME, 1, -1500, "- 0:01.500"},
      {RViewElt::FORMAT_RELATIVE_TIME, 1, 1500, "+ 0:01.500"},
      {RViewElt::FORMAT_TIME_OF_DAY, 1, 754.6f, "12:34"},
      {RViewElt::FORMAT_SIMPLE, 3, 7.9f, "  7"},
      {RViewElt::FORMAT_FLOAT_1, 5, 3.14f, "  3.1"},
  };
  RViewElt e(nullptr);
  char buf[64];
  for (const Case &c : cases) {
    e.digitFormat = c.format;
    e.digits = c.digits;
    e.FormatDigits(c.value, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text);
  }
  RViewElt::FormatTime(0, buf, sizeof buf);
  EXPECT_STREQ(buf, "--:--:--");
  RViewElt::FormatTime(62 * 60000 + 3456, buf, sizeof buf);
  EXPECT_STREQ(buf, "02:03:456");
}

TEST(RViewsDigits, FormatAndTypeFallBackWithAWarning) {
  RProblems problems;
  Dash dash(
      "views.view0.elt0.type=dial\nviews.view0.elt0.image=x.tga\n"
      "views.view0.elt1.type=digital\nviews.view0.elt1.image=x.tga\nviews.view0.elt1.var=rpm\n"
      "views.view0.elt1.format=hex\n");
  ASSERT_TRUE(dash.rig.Ok());
  EXPECT_EQ(dash.Elt(0, 0)->type, RViewElt::STATIC);
  EXPECT_EQ(dash.Elt(0, 1)->digitFormat, RViewElt::FORMAT_SIMPLE);
  EXPECT_TRUE(problems.contains("RViewElt; unkown type 'dial' [views.view0.elt0.type]"))
      << problems.all();
  EXPECT_TRUE(problems.contains("RViewElt: format 'hex' not recognized; using 'simple'"))
      << problems.all();
}

TEST(RViewsFile, ViewSlotsElementRunsAndTheLimit) {
  std::string lines =
      "views.view1.name=cockpit\nviews.view1.elt0.type=static\nviews.view1.elt0.image=a.tga\n"
      "views.view3.name=tv\nviews.view3.elt1.type=static\nviews.view3.elt1.image=a.tga\n";
  for (int i = 0; i < 105; i++)
    lines += "views.view2.elt" + std::to_string(i) + ".type=static\nviews.view2.elt" +
             std::to_string(i) + ".image=a.tga\n";
  RProblems problems;
  Dash dash(lines);
  ASSERT_TRUE(dash.rig.Ok());
  ASSERT_EQ(dash.views->viewCount, 3);
  EXPECT_EQ(dash.views->views[0]->name, "cockpit");
  EXPECT_EQ(dash.views->views[0]->elementCount, 1);
  EXPECT_EQ(dash.views->views[1]->elementCount, RView::MAX_ELEMENTS); // the 101st and on ignored
  EXPECT_EQ(dash.views->views[2]->name, "tv");
  EXPECT_EQ(dash.views->views[2]->elementCount, 0); // element 0 missing
  EXPECT_TRUE(problems.contains(
      "RView:Load(); too many elements defined in views.ini (105); maxed out at 100 elements"))
      << problems.all();
}

TEST(RViewsFile, LedIndexAndEmptyImage) {
  RProblems problems;
  Dash dash("views.view0.elt0.type=static\nviews.view0.elt0.led_index=-2\n"
            "views.view0.elt1.type=static\nviews.view0.elt1.image=a.tga\nviews.view0.elt1.led_"
            "index=12\n");
  ASSERT_TRUE(dash.rig.Ok());
  EXPECT_EQ(dash.Elt(0, 0)->ledIndex, 0);
  EXPECT_EQ(dash.Elt(0, 1)->ledIndex, 9);
  EXPECT_TRUE(problems.contains("views.view0.elt0.led_index: led index must be >=0"))
      << problems.all();
  EXPECT_TRUE(problems.contains("views.view0.elt1.led_index: led index must be <=9"))
      << problems.all();
  EXPECT_TRUE(problems.contains("views.view0.elt0.image is empty; need an image (in "))
      << problems.all();
}

// A dash.crv whose grid is 10 lights by `rows` gear rows, light l of row r
// at 1000 + 100 r + 10 l rpm.
void WriteDashCrv(const std::string &path, int rows) {
  QInfo info(path.c_str());
  QCurve3D curve;
  curve.SetSize(10, rows);
  for (int r = 0; r < rows; r++)
    for (int l = 0; l < 10; l++) curve.SetZ(l, r, float(1000 + 100 * r + 10 * l));
  curve.Save(&info, "curve");
  info.Write();
}

TEST(RViewsShiftLights, TableFromDashCrv) {
  vtest::TempDir dir;
  WriteDashCrv(dir.file("dash.crv"), 4);
  RViewRPMWarningMatrix m;
  EXPECT_FALSE(m.Load(dir.file("none.crv").c_str()));
  EXPECT_EQ(m.GetRPM(0, 0), 0);
  ASSERT_TRUE(m.Load(dir.file("dash.crv").c_str()));
  EXPECT_EQ(m.GetRPM(0, 0), 1000);
  EXPECT_EQ(m.GetRPM(3, 9), 1390);
  EXPECT_EQ(m.GetRPM(8, 5), 1350); // rows past the grid repeat its last one
  EXPECT_EQ(m.GetRPM(9, 5), 0);    // row 9 is never read

  RProblems problems;
  m.SetRPM(9, 9, 7000);
  EXPECT_EQ(m.GetRPM(9, 9), 7000);
  m.SetRPM(10, 0, 1);
  m.SetRPM(0, -1, 1);
  EXPECT_TRUE(
      problems.contains("RViewRPMWarningMatrix:SetRPM(g=10,l=0,rpm=1.000): gear out of range"));
  EXPECT_TRUE(
      problems.contains("RViewRPMWarningMatrix:SetRPM(g=0,l=-1,rpm=1.000): led out of range"));
}

std::string Light(int led) {
  return "views.view0.elt0.type=angular\nviews.view0.elt0.is3d=1\nviews.view0.elt0.image=x.tga\n"
         "views.view0.elt0.var=rpm_warning_matrix\nviews.view0.elt0.led_index=" +
         std::to_string(led) + "\n";
}

float Lit(Dash &dash, RViewElt *e, int gear, float rpm) {
  dash.rig.car()->gearbox->curGear = gear;
  dash.rig.car()->engine->SetRPM(rpm);
  return e->GetRawValue();
}

TEST(RViewsShiftLights, LightsFollowGearAndRpm) {
  Dash dash(Light(3));
  ASSERT_TRUE(dash.rig.Ok());
  RCar *car = dash.rig.car();
  const std::string crv = std::string(car->GetCarDir()) + "/dash.crv";
  WriteDashCrv(crv, 4);
  RViews views(car);
  views.Load(dash.file.info());
  RViewElt *e = views.views[0]->elements[0];
  EXPECT_EQ(Lit(dash, e, RGearBox::FIRST, 1020), 0); // light 3 of the first gear at 1030
  EXPECT_EQ(Lit(dash, e, RGearBox::FIRST, 1040), 1);
  EXPECT_EQ(Lit(dash, e, RGearBox::NEUTRAL, 1040), 1); // neutral and reverse as the first gear
  EXPECT_EQ(Lit(dash, e, RGearBox::REVERSE, 1020), 0);
  EXPECT_EQ(Lit(dash, e, RGearBox::FIRST + 1, 1120), 0); // second gear: 1130
  EXPECT_EQ(Lit(dash, e, RGearBox::FIRST + 1, 1140), 1);
  EXPECT_EQ(Lit(dash, e, 11, 0), 1); // row 9 is never read: all on

  // Without dash.crv the table stays zero: every light on in every gear.
  std::remove(crv.c_str());
  RViews bare(car);
  bare.Load(dash.file.info());
  RViewElt *b = bare.views[0]->elements[0];
  for (int gear = 0; gear <= 11; gear++) EXPECT_EQ(Lit(dash, b, gear, 0), 1) << gear;
  EXPECT_EQ(Lit(dash, b, 12, 0), 0); // past the table's rows
}

TEST(RViewsShiftLights, GlobalViewsWithoutACarReadZero) {
  ControlsFile file(Odometer("min_value=-10"));
  RViews views(nullptr);
  views.Load(file.info());
  RViewElt *e = views.views[0]->elements[0];
  for (int v = 0; v < RViewElt::VARIABLES; v++) EXPECT_EQ(e->GetRawValue(v), 0) << v;
  EXPECT_EQ(e->GetIntValue(), 0);
}

// Image files load while it lives (the host's settings leave them off).
struct Textures {
  Textures() { kzmGetDGlobal()->textureFlags |= DGlobal::TEXTURES_ENABLED; }
  ~Textures() { kzmGetDGlobal()->textureFlags &= ~DGlobal::TEXTURES_ENABLED; }
};

// The dashboard's first view alone over black, the car's odometer at a value.
void PaintFirstView(RViews &views, RCar *car, float odometer) {
  car->odometer = odometer;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  views.views[0]->Paint2D();
  glFinish();
}

// A needle turned by 90 degrees about its left end points up: its pixels
// lie above the pivot, none to its right.
TEST(RViewsPaint, NeedlePixelsReadBack) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Textures on;
  QBitMap needle(32, 64, 8);
  needle.FillRect(QRect(0, 0, 64, 8), QColor(255, 255, 255, 255));
  ASSERT_TRUE(needle.Write(rig.host().Path("data/images/needle.tga").c_str(), 1));
  ControlsFile file(
      "views.view0.elt0.type=angular\nviews.view0.elt0.image=needle.tga\n"
      "views.view0.elt0.var=odometer\nviews.view0.elt0.x=400\nviews.view0.elt0.y=300\n"
      "views.view0.elt0.width=200\nviews.view0.elt0.height=20\n"
      "views.view0.elt0.pivot_x=-100\nviews.view0.elt0.min_value=0\n"
      "views.view0.elt0.max_value=8000\nviews.view0.elt0.min_angle=0\n"
      "views.view0.elt0.max_angle=90\n");
  RViews views(rig.car());
  views.Load(file.info());
  QShell *shell = app->GetShell();
  const int w = shell->GetWidth(), h = shell->GetHeight();
  shell->GetCanvas()->Set2D();
  auto red = [&](float vx, float vy) {
    unsigned char px[4] = {};
    glReadPixels(int(float(w) * vx / 800), int(float(h) * vy / 600), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, px);
    return int(px[0]);
  };
  PaintFirstView(views, rig.car(), 0); // flat, to the right of the centre
  EXPECT_GT(red(450, 300), 200);
  EXPECT_LT(red(300, 450), 50);
  PaintFirstView(views, rig.car(), 8000); // turned up about the pivot at x 300
  EXPECT_LT(red(450, 300), 50);
  EXPECT_GT(red(300, 450), 200);
  EXPECT_GT(red(300, 330), 200);
}

// A digit strip cut from the shipped glyph image: a "1" lights only its
// right-hand segments, an "8" the left ones too.
TEST(RViewsPaint, DigitStripPixelsReadBack) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  // The glyphs under a name of their own: the car's dashboard holds its
  // copy, loaded while the host's settings leave textures off.
  Textures on;
  std::filesystem::copy_file(rig.host().Path("data/cars/coupe/digits.tga"),
                             rig.host().Path("data/images/glyphs.tga"));
  ControlsFile file(
      "views.view0.elt0.type=digital\nviews.view0.elt0.image=glyphs.tga\n"
      "views.view0.elt0.var=odometer\nviews.view0.elt0.x=400\nviews.view0.elt0.y=300\n"
      "views.view0.elt0.src_char_wid=16\nviews.view0.elt0.src_char_hgt=32\n"
      "views.view0.elt0.char_wid=64\nviews.view0.elt0.char_hgt=128\n");
  RViews views(rig.car());
  views.Load(file.info());
  QShell *shell = app->GetShell();
  const int w = shell->GetWidth(), h = shell->GetHeight();
  shell->GetCanvas()->Set2D();
  // Green at a point of the glyph: fx across, fy up, as fractions of its cell.
  auto green = [&](float odometer, float fx, float fy) {
    PaintFirstView(views, rig.car(), odometer);
    unsigned char px[4] = {};
    glReadPixels(int(float(w) * (400 + 64 * fx) / 800), int(float(h) * (300 + 128 * fy) / 600), 1,
                 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return int(px[1]);
  };
  EXPECT_GT(green(1, 0.78f, 0.7f), 200); // upper right
  EXPECT_LT(green(1, 0.22f, 0.7f), 50);  // upper left
  EXPECT_GT(green(8, 0.22f, 0.7f), 200);
  EXPECT_GT(green(8, 0.5f, 0.89f), 200); // the top bar (rows 2..4 from the top of 32)
  EXPECT_LT(green(1, 0.5f, 0.89f), 50);
}

} // namespace viewstest

namespace viewstest {

// The shipped coupe comes with its dashboard: the gauge, its needle, the
// speed digits and five shift lights from its dash.crv.
TEST(RViewsSample, TheCoupesDashboard) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  RViews *views = rig.car()->views;
  ASSERT_NE(views, nullptr);
  ASSERT_EQ(views->viewCount, 1);
  RView *v = views->views[0];
  EXPECT_EQ(v->name, "dashboard");
  ASSERT_EQ(v->elementCount, 8);
  EXPECT_EQ(v->elements[1]->type, RViewElt::ANGULAR);
  EXPECT_EQ(v->elements[2]->type, RViewElt::DIGITAL);
  EXPECT_EQ(views->rpmWarningMatrix->GetRPM(0, 0), 5000);
  EXPECT_EQ(views->rpmWarningMatrix->GetRPM(4, 4), 7000);
  RViewElt *light = v->elements[7];
  EXPECT_EQ(light->variable, RViewElt::VAR_RPM_WARNING_MATRIX);
  rig.car()->gearbox->curGear = RGearBox::FIRST;
  rig.car()->engine->SetRPM(6000);
  EXPECT_EQ(light->GetRawValue(), 0);          // the fifth light of first gear: 6200
  EXPECT_EQ(light->GetClip(), light->size[1]); // clipped away (upright)
  rig.car()->engine->SetRPM(6300);
  EXPECT_EQ(light->GetRawValue(), 1);
  EXPECT_EQ(light->GetClip(), 0);

  // The dash link's info record carries the same table.
  RDashInfo1 info;
  info.Clear();
  ASSERT_TRUE(RViewsShiftLights(rig.car(), &info));
  EXPECT_EQ(info.rpmWarning[0], 5000);
  EXPECT_EQ(info.rpmWarning[4 * 10 + 4], 7000);
  EXPECT_EQ(info.rpmWarning[9 * 10 + 0], 0);
  EXPECT_FALSE(RViewsShiftLights(nullptr, &info));
}

} // namespace viewstest
