/*
 * Draws a geometry object with GPU skinning when everything it needs is present, and plainly
 * otherwise. kzmPaintSkinned checks the skin, uploads the matrices, sets the arrays, draws, then
 * switches the arrays off so that later draws don't inherit them.
 */
#include "kzm/anim/dskinpaint.h"

#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/model/dgeob.h"
#include "kzm/shader/dgpushader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

int kzmSetBoneMatrices(DGPUShader *vertexProgram, DSkeleton *skeleton) {
  DGPUUniform *u =
      vertexProgram ? vertexProgram->GetUniform(DGPUShader::BONE_MATRIX_ARRAY) : nullptr;
  if (!u || !skeleton || !skeleton->GetBoneMatrixArray()) return 0;
  if (u->GetType() != CG_FLOAT4) {
    qwarn("kzmSetBoneMatrices(); boneMatrixArray of %s is not float4 rows",
          vertexProgram->GetName());
    return 0;
  }
  // The array is counted in float4 rows: 90 rows hold 30 bones.
  int room = cgGetArraySize(u->GetParameter(), 0) / 3;
  int bones = skeleton->GetBoneCount();
  if (bones > room) {
    if (!skeleton->warnedClamp)
      qwarn("kzmSetBoneMatrices(); %d bones, %s holds %d; the rest stay in their bind pose", bones,
            vertexProgram->GetName(), room);
    skeleton->warnedClamp = true;
    bones = room;
  }
  if (bones > 0)
    cgGLSetParameterArray4f(u->GetParameter(), 0, 3 * bones, skeleton->GetBoneMatrixArray());
  return bones;
}

bool kzmSkinFits(DSkin *skin, int vertexCount) {
  // Null arrays mean PrepareArrays has not filled them; this case returns without a warning.
  if (!skin || !skin->GetWeightArray()) return false;
  if (skin->GetVertexCount() == vertexCount) return true;
  if (!skin->warnedMismatch)
    qwarn("DSkin: %d vertices for a geometry of %d; drawn unskinned", skin->GetVertexCount(),
          vertexCount);
  skin->warnedMismatch = true;
  return false;
}

void kzmSetSkinArrays(const DSkin *skin) {
  // With a buffer bound, GL would take the pointers below as offsets into it. GL keeps only the
  // pointers, so the skin's arrays must stay allocated until the draw is done.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glClientActiveTextureARB(GL_TEXTURE6_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(4, GL_FLOAT, 0, skin->GetWeightArray());
  glClientActiveTextureARB(GL_TEXTURE7_ARB);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(4, GL_FLOAT, 0, skin->GetBoneOffsetArray());
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void kzmClearSkinArrays() {
  for (GLenum unit : {GL_TEXTURE6_ARB, GL_TEXTURE7_ARB}) {
    glClientActiveTextureARB(unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
  // Without the array the program reads the current coordinate, which is
  // (0, 0, 0, 1) by default: weight 0 keeps the mesh unskinned.
  if (glMultiTexCoord4f) glMultiTexCoord4f(GL_TEXTURE6_ARB, 0, 0, 0, 0);
}

void kzmPaintSkinned(DGeob *geob, DSkin *skin, DSkeleton *skeleton, DGPUShader *vertexProgram,
                     bool withMaterials) {
  if (!geob) return;
  // The order matters: a skin that does not fit stops the test before any matrices are sent, and 0
  // bones sent also means an unskinned draw.
  bool skinned = skeleton && kzmSkinFits(skin, geob->GetVertexCount()) &&
                 kzmSetBoneMatrices(vertexProgram, skeleton) > 0;
  if (skinned)
    kzmSetSkinArrays(skin);
  else
    kzmClearSkinArrays();
  if (withMaterials)
    geob->Paint();
  else
    geob->PaintAll();
  if (skinned) kzmClearSkinArrays();
}
