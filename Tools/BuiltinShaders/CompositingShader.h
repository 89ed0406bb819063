#pragma once
// "Hidden/Compositing", the material the texture mixer blends its inputs with: one sub-shader
// with one pass (depth test always, no depth writes, no culling) drawing the blit quad and
// writing "_MainTex" x "_AlphaParam" + "_SecondTex" x "_SecondAlphaParam" (all four channels,
// one clamp by the target). "_SecondTex" defaults to black, so a mixer of one input gets its
// first texture scaled alone. One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0).
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
const char* GetCompositingShaderName();
// The program text for an OpenGL device; empty for any other device.
std::string GetCompositingProgramText(GfxDeviceRenderer renderer);
// Its parsed form and the packed programs of the three families.
ShaderAssetDesc MakeCompositingShaderAsset();
} // namespace morix
