// How a car looks: its scene nodes (group, shadows, name plate, flares'
// and general transformation nodes, helmet and driver), their placement from
// the body once a frame, the three model sets that the camera picks, and the
// name plate's texture. Nothing here writes physical state, and the frame's
// update allocates nothing.
#include "engine/car/carpilotcontroller.h"
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarlight.h"
#include "engine/car/rmodel.h"
#include "engine/car/rmovablepart.h"
#include "engine/car/rsteer.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwipers.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/worldbillboardnode.h"
#include "world/nodes/worldflarenode.h"
#include "world/nodes/worldlightnode.h"
#include "world/nodes/worldprojectedshadownode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <bit>
#include <cmath>
#include <string>

namespace {

float ClampLook(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

bool ShowNames() { return RCTX->info && RCTX->info->GetInt("graphics.show_names", 0) != 0; }

// Accepts a null or unloaded model, so callers can pass optional parts without testing them.
void SetNodeMatrix(RModel *m, const DMatrix4 &matrix) {
  if (m && m->IsLoaded() && m->transformNode) m->transformNode->local = matrix;
}

void SetNodeMatrix(WorldTransformationNode *node, const DMatrix4 &matrix) {
  if (node) node->local = matrix;
}

void ShowNode(WorldNode *node, bool on) {
  if (node) node->SetVisible(on);
}

// Takes the pointer by reference and clears it, so a second DestroyLooks finds null and the frame
// update skips the node.
template <class T> void DeleteNode(T *&node) {
  delete node;
  node = nullptr;
}

} // namespace

// Without a scene nothing is made here; the per-frame methods below test their pointers and skip
// what is absent.
void RCar::LoadLooks(QInfo *info) {
  WorldScene *scene = RCTX->scene;
  if (!scene) return;
  shadowWidth = info->GetFloat("car.shadow.width", 0);
  shadowLength = info->GetFloat("car.shadow.length", 0);
  shadowOffset[0] = info->GetFloat("car.shadow.offset_x", 0);
  shadowOffset[1] = info->GetFloat("car.shadow.offset_y", 0);
  shadowOffset[2] = info->GetFloat("car.shadow.offset_z", 0);
  shadowDark = info->GetFloat("car.shadow.intensity_dark", 0.3f);
  shadowLight = info->GetFloat("car.shadow.intensity_light", 0.7f);
  simpleShadow = new WorldSinglePolyNode(scene, "simpleShadow");
  simpleShadow->texture = shadowTexture;
  scene->AddNode(simpleShadow, groupNode);

  shadowIntensity = info->GetFloat("graphics.shadow.intensity", 0.7f);
  shadowModel = new RModel("shadow", this, RModel::COLLIDE_ONLY);
  // The setting is tested first, so the shadow model is loaded only when projected shadows are on;
  // they are off by default.
  if (RCTX->info && RCTX->info->GetInt("shadow.project_shadows", 0) != 0 &&
      shadowModel->Load(info, "graphics.shadow")) {
    projectedShadow = new WorldProjectedShadowNode(scene, "prjShadow");
    projectedShadow->SetGeode(shadowModel->geode);
    // A ghost's shadow is fainter: 0.5 * 0.3 = 0.15 instead of 0.5.
    projectedShadow->alpha = IsGhost() ? 0.5f * 0.3f : 0.5f;
    scene->AddNode(projectedShadow, groupNode);
  }

  // The projected headlight, from the first light block.
  carLights = new RCarLight(this);
  scene->AddNode(carLights->node, groupNode);
  carLights->Load(info, "lights.light0", carDir.GetCString());
  // On a night track or in the rain a car starts with its lights on.
  const int night = RCTX->GetTrackNight();
  // A negative night value leaves lightsOn as it was.
  if (night >= 0) lightsOn = (night == 1 || RCTX->env.rain > 0) ? 1 : 0;

  helmet = new RModel("helmet", this, 0);
  helmet->Load(info, "pilot.helmet", nullptr, 1);
  float pos[3] = {0, 0, 0};
  info->GetFloats("pilot.helmet.pos", 3, pos);
  helmetPos.Set(pos[0], pos[1], pos[2]);
  for (Smoothing &f : helmetFilter) f = Smoothing();
  pilotBody = new RModel("pilotbody", this, 0);
  pilotBody->Load(info, "pilot.body");
  // These two pointers are borrowed from the models. DestroyLooks deletes the models and then only
  // clears the pointers.
  helmetNode = helmet->transformNode;
  pilotNode = pilotBody->transformNode;

  flareNode = new WorldTransformationNode(scene, "carTransformFlares");
  scene->AddNode(flareNode, groupNode);
  generalNode = new WorldTransformationNode(scene, "carTransformGeneral");
  scene->AddNode(generalNode, groupNode);
  // Must come after flareNode is made, because LoadFlares hangs each flare under it.
  LoadFlares(info);
  nameBillboard = new WorldBillBoardNode(scene, "carNameBB");
  nameBillboard->options |= 0x2;
  nameBillboard->Hide();
  scene->AddNode(nameBillboard, groupNode);
}

// Reads flare0, flare1 and so on until the first missing number or MAX_FLARES. A gap ends the
// list: with flare0, flare1 and flare3 in the file, only the first two load.
void RCar::LoadFlares(QInfo *info) {
  WorldScene *scene = RCTX->scene;
  flareTextureRef = kzmAttachTexture("data/images/lightflare.tga");
  flareTexture = kzmGetTexture(flareTextureRef);
  DGPUShaderManager *programs = kzmGetGPUShaderManager();
  const std::string folder = RCTX->shaderFolder;
  int n = 0;
  for (; n < MAX_FLARES; n++) {
    const std::string prefix = "flares.flare" + std::to_string(n);
    if (!info->PathExists(prefix.c_str())) break;
    WorldFlareNode *f = new WorldFlareNode(scene, "flareX", info, prefix.c_str());
    // The same shift is taken off the helmet position in UpdateGraphics, so both keep their place
    // relative to the body when this switch is on.
    if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) f->SetPosition(f->GetPosition() - cgShift);
    f->texture = flareTexture;
    scene->AddNode(f, flareNode);
    if (DShader *shader = f->GetShader()) {
      shader->name = "flare";
      if (programs) {
        shader->vertexShader = programs->AttachVertexShader((folder + "/flare_v.cg").c_str());
        shader->fragmentShader = programs->AttachFragmentShader((folder + "/flare_f.cg").c_str());
      }
    }
    flare[n] = f;
    qstring rule;
    info->GetString((prefix + ".rule").c_str(), rule, "");
    // Blanks and tabs around the rule are cut: " rear " has first 1 and last 4, which leaves
    // "rear". An empty or all-blank rule gives 0 silently, an unknown word gives 0 with a warning.
    std::string r = rule.GetCString();
    const size_t first = r.find_first_not_of(" \t"), last = r.find_last_not_of(" \t");
    r = first == std::string::npos ? std::string() : r.substr(first, last - first + 1);
    flareRule[n] = 0;
    if (r == "brake")
      flareRule[n] = FLARE_BRAKE;
    else if (r == "rear")
      flareRule[n] = FLARE_REAR;
    else if (!r.empty())
      qwarn("Car %s: flare %d rule '%s' is unrecognized; must be 'brake' or 'rear'",
            shortName.GetCString(), n, r.c_str());
  }
  // Clears the unused slots, since DestroyLooks walks the whole array.
  for (; n < MAX_FLARES; n++) flare[n] = nullptr;
}

// Users go before what they use: the flares before their shared texture and their parent node, the
// name plate before its texture.
void RCar::DestroyLooks() {
  DeleteNode(carLights);
  for (WorldFlareNode *&f : flare) DeleteNode(f);
  if (flareTextureRef && kzmGetDGlobal()->textureManager)
    kzmGetDGlobal()->textureManager->Release(&flareTextureRef);
  flareTextureRef = 0;
  flareTexture = nullptr;
  DeleteNode(nameBillboard);
  // The car deletes the texture only when Detach returns true; in either case it drops its own
  // pointer.
  if (nameTexture && nameTexture->Detach()) delete nameTexture;
  nameTexture = nullptr;
  DeleteNode(flareNode);
  DeleteNode(generalNode);
  DeleteNode(shadowModel);
  DeleteNode(pilotBody);
  DeleteNode(helmet);
  helmetNode = pilotNode = nullptr;
  DeleteNode(simpleShadow);
  DeleteNode(projectedShadow);
  for (WorldParticleEmitter *&p : particles) {
    // The emitters came from the context in CreateParticleSystems, so they are handed back to it
    // and not deleted here.
    RCTX->RemoveParticleSystem(p);
    p = nullptr;
  }
}

// Builds one matrix M from the body and hands it to the nodes that move with the car; parts with a
// place of their own multiply theirs onto a copy of M. Without a body model nothing is updated.
// The body node is written early because the projected shadow reads its matrix later in the same
// call.
void RCar::UpdateGraphics() {
  if (!body || !body->modelBody) return;
  WorldTransformationNode *bodyNode = body->bodyNode;
  // In qualifying only the local car shows.
  if (!(RCTX->flags & RMF_AUDIENCE) && !RCTX->multiviewSlave && RCTX->race.sessionType == 1 &&
      RCTX->GetLocalCar() != this)
    Hide();

  // M: the body's rotation and position.
  DMatrix4 M;
  M.SetIdentity();
  const DMatrix3 &R = body->rotation;
  // Turns the row-by-row 3x3 rotation into OpenGL's column-by-column layout: row 0, column 1 moves
  // from R.m[1] to M.m[4]. The position then fills elements 12 to 14.
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) M.m[4 * col + row] = R.m[3 * row + col];
  M.m[12] = body->position.x, M.m[13] = body->position.y, M.m[14] = body->position.z;
  if (bodyNode) bodyNode->local = M;
  if (flareNode) flareNode->local = M;
  if (generalNode) generalNode->local = M;

  // The name plate over other cars, and over every car on an auto-join
  // slave, whose local car is shown to spectators too.
  if (nameBillboard) {
    if (ShowNames() && (RCTX->autoJoinSlave || RCTX->GetLocalCar() != this)) {
      nameBillboard->Show();
      nameBillboard->position = DVector3(M.m[12], M.m[13] + 1.2f, M.m[14]);
      nameBillboard->alpha = 1;
    } else {
      nameBillboard->Hide();
    }
  }

  // The helmet leans against the acceleration.
  if (helmetNode) {
    const DVector3 acc(telemetry->acc[0], telemetry->acc[1], telemetry->acc[2]);
    // Each frame mixes a share of the new acceleration into the old value. With factor 0.1 and
    // acc.x 10 the target is 0.5, and the value goes 0, 0.05, 0.095. The mix runs per call, so the
    // lag in seconds depends on the frame rate.
    helmetFilter[0].value = acc.x * 0.05f * helmetFilter[0].factor +
                            (1 - helmetFilter[0].factor) * helmetFilter[0].value;
    helmetFilter[2].value = -acc.z * 0.05f * helmetFilter[2].factor +
                            (1 - helmetFilter[2].factor) * helmetFilter[2].value;
    // The limits keep the head from tipping too far. The extra 0.2 makes the lean along z weaker:
    // a steady acceleration of 6 reaches the limit in x, but it takes 30 in z.
    const float x = ClampLook(helmetFilter[0].value, -0.3f, 0.3f);
    const float z = ClampLook(0.2f * helmetFilter[2].value, -0.3f, 0.3f);
    DVector3 up(x, 1, z);
    up.Normalize();
    // Swapping x and y with one sign changed gives a vector at right angles to up, and the cross
    // product supplies the third axis. With no lean the three axes form the identity.
    const DVector3 right(up.y, -up.x, 0);
    DVector3 forward;
    forward.Cross(right, up);
    DVector3 p = helmetPos;
    if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) p -= cgShift;
    DMatrix4 lean;
    lean.SetIdentity();
    const DVector3 rows[3] = {right, up, forward};
    // Despite the array's name, each axis fills one column of the matrix, because the elements are
    // stored column by column.
    for (int r = 0; r < 3; r++) {
      lean.m[4 * r + 0] = rows[r].x;
      lean.m[4 * r + 1] = rows[r].y;
      lean.m[4 * r + 2] = rows[r].z;
    }
    lean.m[12] = p.x, lean.m[13] = p.y, lean.m[14] = p.z;
    // Works on a copy, since the nodes below still need the plain M. The lean is applied in the
    // car's own frame first and the body's placement after it.
    DMatrix4 h = M;
    h.PostMultiply(lean);
    helmetNode->local = h;
  }
  SetNodeMatrix(pilotNode, M);
  if (bodyNode) SetNodeMatrix(body->incarNode, M);

  // Keep this order: the first call sets shadowPlane, which the second copies into the projected
  // shadow.
  UpdateSimpleShadow();
  UpdateProjectedShadow();

  for (const RBody::LampNodes &lamp : body->lampNodes) {
    SetNodeMatrix(lamp.braking, M);
    SetNodeMatrix(lamp.light, M);
    SetNodeMatrix(lamp.lightRoad, M);
    SetNodeMatrix(lamp.reverse, M);
  }
  if (carLights) carLights->Update(M);
  // Visits only the loaded models: countr_zero gives the index of the lowest set bit and left &
  // (left - 1) clears it. Binary 10100 visits 2, then 4. Each set bit must have a model in
  // genericModel.
  for (uint64_t left = body->genericLoaded; left; left &= left - 1) {
    RGenericModel *g = body->genericModel[std::countr_zero(left)];
    // A script-placed model keeps the placement it has; for the others it is worked out again
    // every frame.
    if (!(g->genericFlags & RGenericModel::SCRIPT_PLACED)) g->UpdatePlacement();
    DMatrix4 placed = M;
    placed.PostMultiply(g->placement);
    SetNodeMatrix(g, placed);
  }
  for (int i = 0; i < body->movableCount; i++) body->movable[i]->PlaceModel(M);
  if (steer) steer->UpdateGraphics();
  if (wipers) wipers->Update();
}

// Lays a flat rectangle through the wheels' contact points. It is hidden in the inside view, and
// shadowPlane then keeps its last value.
void RCar::UpdateSimpleShadow() {
  if (!simpleShadow) return;
  if (!(flags & RCAR_OUTSIDE_VIEW)) {
    simpleShadow->Hide();
    return;
  }
  simpleShadow->Show();
  shadowValid = 1;
  DVector3 p[4], sum;
  const int n = wheelCount < 4 ? wheelCount : 4;
  for (int i = 0; i < n; i++) {
    const RWheel *w = wheel[i];
    // One wheel with a contact value of 0.999 or more cancels the shadow for this frame: the
    // corners stay 0 and shadowPlane is not renewed.
    if (w->surfaceInfo.contact >= 0.999f) {
      shadowValid = 0;
      break;
    }
    p[i] = w->surfaceInfo.position;
    sum += p[i];
  }
  DVector3 c = sum * 0.25f;
  if (IsNetworkCar() && body) {
    // For a network car the points are moved level with the ground axes until their centre has the
    // body's x and z; the height stays. A centre at x 10 under a body at x 12 moves every point by
    // 2.
    const DVector3 d(body->position.x - c.x, 0, body->position.z - c.z);
    c += d;
    for (DVector3 &q : p) q += d;
  }
  // The direction a runs from wheel 2 to wheel 0, along the shadow's length; b runs from wheel 1
  // to wheel 0, across its width.
  DVector3 a = p[0] - p[2], b = p[0] - p[1];
  a.Normalize();
  b.Normalize();
  if (shadowValid) shadowPlane.MakeFromPoints(p[0], p[2], p[1]);
  // Corners left at zero shrink the polygon to a single point, so nothing shows while the shadow
  // is not valid.
  float corners[12] = {};
  if (wheelCount == 4 && shadowValid) {
    const float w = shadowWidth * 0.5f, h = shadowLength * 0.5f;
    const DVector3 o = c + a * shadowOffset[2];
    // The corners go round the edge, so the polygon does not cross itself. A width of 1.8 and a
    // length of 4.4 put them 0.9 to each side and 2.2 to each end of the centre.
    const DVector3 q[4] = {o + a * h - b * w, o + a * h + b * w, o + b * w - a * h,
                           o - a * h - b * w};
    for (int i = 0; i < 4; i++)
      corners[3 * i] = q[i].x, corners[3 * i + 1] = q[i].y, corners[3 * i + 2] = q[i].z;
  }
  simpleShadow->SetCorners(corners);
}

// Relies on values set earlier in the frame: shadowPlane from UpdateSimpleShadow and the body
// node's matrix from UpdateGraphics.
void RCar::UpdateProjectedShadow() {
  if (!projectedShadow) return;
  if (!(flags & RCAR_OUTSIDE_VIEW)) {
    projectedShadow->Hide();
    return;
  }
  projectedShadow->Show();
  projectedShadow->plane = shadowPlane;
  // The track's sun comes with the track's looks; without one a fixed light.
  projectedShadow->lightDirection = DVector3(-3, 1, -2);
  if (body && body->modelBody && body->bodyNode) {
    const float *m = body->bodyNode->local.m;
    projectedShadow->position = DVector3(m[12], m[13], m[14]);
    // The position is passed on separately, so the translation is cleared and only the rotation
    // remains.
    projectedShadow->orientation = body->bodyNode->local;
    projectedShadow->orientation.m[12] = projectedShadow->orientation.m[13] =
        projectedShadow->orientation.m[14] = 0;
  }
}

namespace {

// What the view from inside hides: the body, its lamps' glow, the driver.
void HideOutsideNodes(const RCar &car) {
  // Reads car.body without a test; the callers return early when there is no body.
  WorldNode *outside[] = {car.body->bodyNode,
                          car.body->lampNodes[0].braking,
                          car.body->lampNodes[1].braking,
                          car.body->lampNodes[0].light,
                          car.body->lampNodes[1].light,
                          car.helmetNode,
                          car.pilotNode};
  for (WorldNode *n : outside) ShowNode(n, false);
}

} // namespace

void RCar::ShowInteriorModels() {
  if (!body) return;
  ShowNode(body->incarNode, true);
  ShowSteeringWheel(true);
  HideOutsideNodes(*this);
}

// Turns on the body, helmet and driver but leaves the lamp nodes as they are, although the other
// two views hide them.
void RCar::ShowExteriorModels() {
  if (!body) return;
  WorldNode *shown[] = {body->bodyNode, helmetNode, pilotNode};
  for (WorldNode *n : shown) ShowNode(n, true);
  ShowSteeringWheel(true);
  ShowNode(body->incarNode, false);
}

void RCar::HideAllModels() {
  if (!body) return;
  ShowNode(body->incarNode, false);
  HideOutsideNodes(*this);
  ShowSteeringWheel(false);
}

void RCar::ShowSteeringWheel(bool on) {
  if (!steer) return;
  ShowNode(steer->node, on);
  ShowNode(steer->nodeLow, on);
}

// Draws the name into the window, reads the pixels back and makes a texture of them. It needs a
// current OpenGL context, overwrites part of the picture, and leaves the clear colour, lighting
// and texturing changed, so it must not run in the middle of drawing a frame.
void RCar::SetNameTexture(const char *text) {
  if (!ShowNames() || !nameBillboard) return;
  nameText = text;
  // Edits the string's own buffer in place, which works because the length stays the same: "a_b"
  // becomes "a b".
  for (char *c = const_cast<char *>(nameText.GetCString()); *c; c++)
    if (*c == '_') *c = ' ';
  if (nameTexture && nameTexture->Detach()) delete nameTexture;
  nameTexture = nullptr;
  QShell *shell = app ? app->GetShell() : nullptr;
  if (!shell || !RCTX->textFont) return;

  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // White text on a black background makes the first colour channel hold the text's coverage,
  // which is copied to alpha below.
  glColor3f(1, 1, 1);
  QRect r(0, 0, 256, 256);
  r.Grow(-4);
  vkPaintText(nameText.GetCString(), RCTX->textFont, r);
  // The text's brightness becomes its opacity.
  QBitMap *bm = new QBitMap(32, r.width, r.height);
  // The text is painted at the top, but OpenGL counts rows from the bottom, so reading starts at
  // the shell height less the height of the rectangle.
  shell->GetCanvas()->ReadPixels(bm, 0, shell->GetHeight() - r.height, r.width, r.height);
  bm->CopyChannel(bm, 0, 3);
  nameTexture = new DBitMapTexture(bm);
  delete bm;
  nameTexture->SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT);
  nameBillboard->SetTexture(nameTexture);
  nameBillboard->SetSize(0.7f, 0.7f);
}

// The slot is the index in particles and differs from the order of creation: "smoke" is made first
// but sits in slot 2. Call it once per load, because a second call overwrites the pointers that
// DestroyLooks needs to remove the systems.
void RCar::CreateParticleSystems() {
  const struct {
    const char *type;
    int slot;
  } systems[] = {{"smoke", 2}, {"smoke_heavy", 3}, {"gravel", 0},     {"gravel_smoke", 1},
                 {"spray", 4}, {"grass", 5},       {"grass_smoke", 6}};
  for (const auto &s : systems) {
    qstring name = carName + "_" + s.type;
    particles[s.slot] = RCTX->AddParticleSystem(s.type, name.GetCString());
  }
}
