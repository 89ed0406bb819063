#pragma once
// The built-in shaders of the UI canvas, "UI/Default" and "UI/DefaultETC1" (the resources
// "UI-Default.shader" and "UI-DefaultETC1.shader"), which the default UI materials draw with.
// One pass in the transparent queue, no culling, no depth writes, blended by the source alpha;
// the depth test is the global float "morix_GUIZTestMode" (less-or-equal inside cameras, always
// for overlay canvases). Position through "morix_ObjectToWorld" and "morix_MatrixVP"; the colour
// is ("_MainTex" texel + "_TextureSampleAdd") times the vertex colour; the ETC1 form takes the
// alpha from the red channel of "_AlphaTex" instead. Under "MORIX_UI_CLIP_RECT" a fragment whose
// canvas-space position lies outside "_ClipRect" (min x, min y, max x, max y) gets alpha 0.
// One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0) and the Vulkan family.
//
// Threads: any (pure text and asset building).

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
inline constexpr const char* kUIDefaultShaderName = "UI/Default";
inline constexpr const char* kUIDefaultETC1ShaderName = "UI/DefaultETC1";
// The built-in resources' file names.
inline constexpr const char* kUIDefaultShaderResourceName = "UI-Default.shader";
inline constexpr const char* kUIDefaultETC1ShaderResourceName = "UI-DefaultETC1.shader";

ShaderAssetDesc MakeUIDefaultShaderAsset();
ShaderAssetDesc MakeUIDefaultETC1ShaderAsset();
} // namespace morix
