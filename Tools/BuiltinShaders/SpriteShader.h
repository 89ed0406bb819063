#pragma once
// The engine's built-in shader of sprite renderers, "Sprites/Default", which games ship as an
// asset. One pass in the transparent queue (depth tested, no depth writes, no culling, blended by
// the source alpha): the position's x and y scaled by "_Flip".xy before "morix_ObjectToWorld"
// and "morix_MatrixVP"; the colour is the "_MainTex" texel at texture coordinate 0 times the
// vertex colour times "_RendererColor". The sprite renderer bakes its tint and flips into the
// vertices it writes and sets both globals to their identities for batches; the declared
// defaults are the same identities. Its "INSTANCING_ON" variant reads the world matrix, the
// renderer colour and the flips of each instance from the instancing buffer instead.
// "Sprites/Mask", the sprite masks' shader, in the transparent queue: one pass writing no colour (depth tested, no depth
// writes, no culling) that draws the sprite mesh and discards fragments whose "_MainTex" alpha
// lies below "_Cutoff", so that only the kept ones reach the mask's stencil operation.
// One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0) and the Vulkan family.
//
// Threads: any (pure text and asset building).

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
inline constexpr const char* kSpriteDefaultShaderName = "Sprites/Default";

inline constexpr const char* kSpriteMaskShaderName = "Sprites/Mask";

ShaderAssetDesc MakeSpriteDefaultShaderAsset();
ShaderAssetDesc MakeSpriteMaskShaderAsset();
} // namespace morix
