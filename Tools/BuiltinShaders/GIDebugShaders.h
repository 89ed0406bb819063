#pragma once
// The three shaders the realtime GI's debug view draws with, each of one pass (depth test
// always, no depth writes, no culling, no blending):
// - "Unlit/Color": the mesh's positions through "morix_ObjectToWorld" and "morix_MatrixVP",
//   every pixel "_Color".
// - "Hidden/GIDebug/TextureUV": a quad in the corner showing "_MainTex" at texture coordinate 1
//   times the lightmap scale-offset ("morix_LightmapST" when "_StaticUV1" is 1, else
//   "morix_DynamicLightmapST"); the texel decoded by "_Decode_HDR" (x < 0: as it is; else rgb x
//   x x pow(w (a - 1) + 1, y)) and, when "_ConvertToLinearSpace" is 1, taken from sRGB to linear.
//   Alpha is 1.
// - "Hidden/GIDebug/UV1sAsPositions": a mesh drawn at its texture coordinate 1 times that
//   scale-offset, as (u, v, 0) through "morix_MatrixVP" alone (the layout over the texture
//   whatever the object's place), every pixel "_Color".
// One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0).
//
// Threads: any (pure text and asset building).

#include <cstdint>

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
enum GIDebugShaderKind : int32_t
{
    kGIDebugShaderColor = 0,
    kGIDebugShaderTextureUV = 1,
    kGIDebugShaderUV1sAsPositions = 2,
    kGIDebugShaderCount = 3,
};

// The shader name of the kind; null outside the three.
const char* GetGIDebugShaderName(GIDebugShaderKind kind);
// The kind as an asset: its parsed form and the packed programs of the three families.
ShaderAssetDesc MakeGIDebugShaderAsset(GIDebugShaderKind kind);
} // namespace morix
