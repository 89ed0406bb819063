#pragma once
// The engine's built-in shaders of screen overlays, which games ship as assets:
// - "Hidden/Internal-GUITexture": GUI textures and DrawGUITexture. One pass (depth test always,
//   no depth writes, no culling, blended by the source alpha): position through
//   "morix_ObjectToWorld" and "morix_MatrixVP", texture coordinate 0 through "_MainTex_ST"; the
//   colour is the "_MainTex" texel times the vertex colour times 2 (so the default grey 0.5
//   shows the texture as it is).
// - "Hidden/Internal-GUIRoundedRect": the same pass without the doubling (the texel times the
//   vertex colour), its alpha times the GUI clip texture ("_GUIClipTexture") sampled at the
//   GUI-space position through "morix_GUIClipTextureMatrix" (outside the texture: the border);
//   it declares "_Rect", "_CornerRadiuses" and "_BorderWidths".
// - "Hidden/Internal-Flare": lens-flare quads. One pass (depth test always, no depth writes, no
//   culling, added to the target): the "_FlareTexture" texel times the vertex colour.
// - "Hidden/Internal-Halo": the glow of halos, the light-halo built-in shader. One pass (depth
//   tested, no depth writes, no culling, added to the target): the vertex colour times the alpha
//   of the "_HaloFalloff" texel, which the render settings set to the halo falloff.
// One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0).
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
enum OverlayShaderKind : int32_t
{
    kOverlayShaderGUITexture = 0,
    kOverlayShaderGUIRoundedRect = 1,
    kOverlayShaderFlare = 2,
    kOverlayShaderHalo = 3,
    kOverlayShaderCount = 4,
};

// The shader name of the kind; null outside the four.
const char* GetOverlayShaderName(OverlayShaderKind kind);
// The kind as an asset: its parsed form and the packed programs of the three families.
ShaderAssetDesc MakeOverlayShaderAsset(OverlayShaderKind kind);
// The kind's program as the device of the renderer compiles it (empty outside the four).
std::string GetOverlayShaderProgramText(OverlayShaderKind kind, GfxDeviceRenderer renderer);
} // namespace morix
