// Skinning on the GPU: a vertex program that declares "boneMatrixArray"
// (three float4 rows a bone) reads the weights from texture unit 6 and the
// bone offsets (bone index x 3) from unit 7, 4 floats a vertex each. The
// shipped program is data/renderer/shaders/dyn_standard_v.cg. The scene's
// renderer uses these pieces for its skinned blocks.
#pragma once

class DGeob;
class DGPUShader;
class DSkeleton;
class DSkin;

// Sends the skeleton's bone matrices on every call (figures share programs).
// A skeleton larger than the program's array is cut to it, with a warning
// once per skeleton. Returns the bones sent; 0 without the array.
int kzmSetBoneMatrices(DGPUShader *vertexProgram, DSkeleton *skeleton);
// False, with a warning once per skin, when the skin has no arrays or its
// vertex count differs from the geometry's: GL would read past its arrays.
bool kzmSkinFits(DSkin *skin, int vertexCount);
// The skin's arrays on units 6 and 7 (client memory); unit 0 active after.
void kzmSetSkinArrays(const DSkin *skin);
// Both arrays off and the current weight 0, so that geometry drawn through a
// skinning program afterwards stays unskinned.
void kzmClearSkinArrays();
// Draws the object through the bound programs (its materials with
// withMaterials, else its whole index list), skinned when skin and skeleton
// fit it and the program takes bones, else as it is.
void kzmPaintSkinned(DGeob *geob, DSkin *skin, DSkeleton *skeleton, DGPUShader *vertexProgram,
                     bool withMaterials = false);
