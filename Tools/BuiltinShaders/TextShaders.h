#pragma once
// The engine's built-in shader of text, "GUI/Text Shader" (the resource "Font.shader"), which the
// default font's material and every dynamic font's own material draw with. One pass in the
// transparent queue (depth tested, no depth writes, no culling, blended by the source alpha):
// position through "morix_ObjectToWorld" and "morix_MatrixVP"; the colour is the vertex colour
// with its alpha times the alpha of the "_MainTex" texel at texture coordinate 0, so glyph
// coverage in an alpha-only font texture tints by the text's colour.
// One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0) and the Vulkan family.
//
// Threads: any (pure text and asset building).

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
inline constexpr const char* kTextShaderName = "GUI/Text Shader";
// The built-in resource's file name.
inline constexpr const char* kTextShaderResourceName = "Font.shader";

ShaderAssetDesc MakeTextShaderAsset();
} // namespace morix
