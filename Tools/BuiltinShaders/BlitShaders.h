#pragma once
// The engine's eight built-in blit shaders, the ones the full-screen copy service makes its
// materials of: "Hidden/BlitCopy", "Hidden/VR/BlitTexArraySlice", "Hidden/BlitCopyDepth",
// "Hidden/ConvertTexture", "Hidden/BlitToDepth", "Hidden/BlitToDepth_MSAA",
// "Hidden/VR/BlitTexArraySliceToDepth" and "Hidden/VR/BlitTexArraySliceToDepth_MSAA", in the
// order of the blit kinds.
//
// Each has one sub-shader with one pass (depth test always, no culling) drawing the blit quad:
// position through "morix_ObjectToWorld" and "morix_MatrixVP", texture coordinate 0 through
// "_MainTex_ST". The copies write the "_MainTex" texel; the array kinds read slice
// "_ArraySliceIndex" of a 2D array; the conversion reads face "_faceIndex" of a cube map (faces
// in the device's order +x, -x, +y, -y, +z, -z, the texture coordinate across the face as the
// cube map stores it); the depth kinds write the texel's first channel as the pixel's depth
// (and as its colour) with depth writes on. The multisampled kinds read the resolved texture.
// ES 2 has no texture arrays and no depth output: there the array kinds read a 2D texture and
// the depth kinds write only the colour. One GLSL text per OpenGL family (core 3.2, ES 3.0,
// ES 2.0).
//
// Threads: any (pure text and asset building).

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
constexpr int kBuiltinBlitShaderCount = kBlitMaterialKindCount;

// The shader name of the blit kind; null outside the eight.
const char* GetBuiltinBlitShaderName(BlitMaterialKind kind);

// The program text of the blit kind for an OpenGL device; empty for any other device or kind.
std::string GetBuiltinBlitProgramText(BlitMaterialKind kind, GfxDeviceRenderer renderer);

// The blit kind as an asset: its parsed form and the packed programs of the three families.
ShaderAssetDesc MakeBuiltinBlitShaderAsset(BlitMaterialKind kind);

// "Hidden/BlitCopyWithDepth", the scriptable pipelines' copy of a colour texture ("_MainTex")
// and a depth texture ("_dname") onto the bound target in one draw: the colour texel as the
// pixel's colour, the depth texel's first channel as its depth (depth test always, depth writes
// on, no culling; ES 2, without depth output, writes the colour alone). The blit kinds' pass and
// quad otherwise.
const char* GetBlitCopyWithDepthShaderName();
std::string GetBlitCopyWithDepthProgramText(GfxDeviceRenderer renderer);
ShaderAssetDesc MakeBlitCopyWithDepthShaderAsset();
} // namespace morix
