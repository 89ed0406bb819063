#pragma once
// The immediate-mode GUI's hidden shaders, which games ship as assets. Each has one pass (no
// culling, no depth writes, the depth test from the global "morix_GUIZTestMode", blended by the
// source alpha) and multiplies its alpha by the GUI clip texture ("_GUIClipTexture") sampled at
// the GUI-space position through "morix_GUIClipTextureMatrix"; a coordinate outside the texture
// (an infinite or not-a-number scale of an empty clip rect) counts as the border.
// - "Hidden/Internal-GUITextureClip": the "_MainTex" texel times the vertex colour.
// - "Hidden/Internal-GUITextureClipText": the vertex colour times "_Color", its alpha times the
//   "_MainTex" texel's alpha (font textures hold coverage in alpha).
// - "Hidden/Internal-GUITextureBlit": the vertex colour times "_Color", alpha times the texel's
//   alpha (plain colour rectangles with a white texture).
// One GLSL text per OpenGL family, packed like the other built-in shaders.
//
// Threads: any (pure text and asset building).

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
enum GUIShaderKind : int32_t
{
    kGUIShaderTextureClip = 0,
    kGUIShaderTextureClipText = 1,
    kGUIShaderTextureBlit = 2,
    kGUIShaderCount = 3,
};

// The shader name of the kind; null outside the three.
const char* GetGUIShaderName(GUIShaderKind kind);
ShaderAssetDesc MakeGUIShaderAsset(GUIShaderKind kind);
// The kind's program as the device of the renderer compiles it (empty outside the three).
std::string GetGUIShaderProgramText(GUIShaderKind kind, GfxDeviceRenderer renderer);
} // namespace morix
