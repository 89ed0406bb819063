#pragma once
// The GLSL programs that drawing tests of the render loops give their materials: each text
// holds both stages (VERTEX and FRAGMENT sections, as the OpenGL device compiles them), in the
// family of the test program's level (GLSL 1.50 core or GLSL ES 3.00), and reads only the
// built-in values the loops set, so that a test's reference computes the same formula from the
// scene's inputs. Every lit program lights per pixel from the world position and the world
// normal (the mesh normal times the world-to-object matrix from the left).
//
// The light term of a light, as the lit programs compute it (the references copy it):
//   directional ("_WorldSpaceLightPos0".w = 0): colour * max(0, n . l), l = its xyz;
//   point (w = 1): colour * max(0, n . normalize(pos - p)) * atten(q), q = |lightCoord|² with
//   lightCoord = "morix_WorldToLight" * p (the offset to the light over its range), and
//   atten(q) = max(0, 1 - q) / (1 + 25 q): the engine's 1 / (1 + 25 d² / r²) brought to 0 at
//   the range so that a renderer the light does not reach needs no pass.
//
// Threads: any (texts only).

#include <string>

namespace morix::test
{
struct GLTestLevelInfo;
struct GLTestColor;

// The version line of the level's family ("#version 150" or "#version 300 es").
std::string KitVersionLine(const GLTestLevelInfo& level);
// The VERTEX section of programs that read positions only: the clip position from the
// object-to-world and view-projection matrices.
const char* KitPositionVertexStage();
// The VERTEX section of the kit's own programs: the clip position, and the world position
// ("vs_WORLD0") and world normal ("vs_NORMAL0") for the fragment stage.
const char* KitVertexStage();

// _Color as it is, alpha too: the unlit marker colour of "ALWAYS" passes and, with blending, of
// transparent ones.
std::string KitUnlitColorProgram(const GLTestLevelInfo& level);

// KitUnlitColorProgram with instance i moved 0.6 i - 0.6 along x in object space: a row of three
// instances centred on the object.
std::string KitUnlitColorInstanceRowProgram(const GLTestLevelInfo& level);

// _Color plus the global colour of the given name, alpha too: a pass that shows both what a
// material holds and what the global shader state holds (each channel k/255 when they are).
std::string KitColorPlusGlobalProgram(const GLTestLevelInfo& level, const char* globalName);

// The vertex colour ("in_COLOR0") at the clip position from the matrices, as the engine's clear
// shader draws its quad.
std::string KitVertexColorProgram(const GLTestLevelInfo& level);

// The position straight from channel 0 to clip space and the colour as a constant, each channel
// k/255 so that the stored byte is k exactly.
std::string KitSolidColorProgram(const GLTestLevelInfo& level, GLTestColor color);

// A forward base pass: _Color.rgb * (ambient + the main light's term), alpha 1. The ambient is
// the constant and linear harmonics ("morix_SHAr", "morix_SHAg", "morix_SHAb") evaluated at
// the normal, clamped at 0.
std::string KitForwardBaseProgram(const GLTestLevelInfo& level);

// A forward additive pass: _Color.rgb * the light's term of "_WorldSpaceLightPos0" and
// "_LightColor0", alpha 0 (the pass's blend adds it to what the base pass drew).
std::string KitForwardAddProgram(const GLTestLevelInfo& level);

// The legacy deferred base pass: the world normal as n * 0.5 + 0.5, alpha (specular) 0.
std::string KitPrepassBaseProgram(const GLTestLevelInfo& level);

// The legacy deferred final pass: _Color.rgb * (ambient + light), the light read from
// "_LightBuffer" at the pixel: as stored for HDR cameras, -log2 of it for LDR ones (whose
// buffer multiplies exp2(-light) of each light into white). The ambient as the forward base
// pass's.
std::string KitPrepassFinalProgram(const GLTestLevelInfo& level, bool hdr);

// A meta pass (the GI's, pass type 11): each vertex at its lightmap uv ("in_TEXCOORD1") scaled
// and offset by "morix_DynamicLightmapST" ("morix_LightmapST" when "morix_MetaVertexControl".x
// asks for the baked uvs), through the view-projection matrix; the fragment writes
// min(_Color.rgb, "morix_MaxOutputValue") when "morix_MetaFragmentControl".x is set, else
// "_EmissionColor".rgb when .y is, else black; alpha 1.
std::string KitMetaProgram(const GLTestLevelInfo& level);

// The instancing variant of an unlit colour: per instance a world matrix
// ("morix_ObjectToWorldArray") and "_Color" in one structure array of the "MorixInstancing"
// block (declared with two elements: the device compiles the size each draw needs), indexed by
// the draw's base instance ("morix_BaseInstanceID") plus the instance index.
std::string KitInstancedColorProgram(const GLTestLevelInfo& level);
// The deferred shading kit keeps an LDR light buffer as exp2(-light), so that lights drawn with
// the blend destination colour/zero add up: final = emission + the sum of albedo * light term.
//
// A G-buffer pass ("DEFERRED"): target 0 _Color, 1 _SpecColor, 2 the world normal as
// n * 0.5 + 0.5 with alpha 1, 3 (the light buffer) exp2(-_EmissionColor.rgb) with alpha 1, so
// that a reference knows every target's value from the material and the geometry. For HDR
// cameras (whose light buffer adds) target 3 holds _EmissionColor.rgb as it is.
std::string KitGBufferProgram(const GLTestLevelInfo& level, bool hdr = false);

// The final pass of a deferred shading shader: -log2 of "_LightBuffer" sampled at the blit's
// texture coordinates, alpha as stored (a blend by source alpha keeps the cleared background
// where no object wrote the buffer).
std::string KitDeferredFinalProgram(const GLTestLevelInfo& level);

// The light pass of a deferred shading shader for directional lights: albedo and normal read
// from "_CameraGBufferTexture0" and "_CameraGBufferTexture2" at the pixel, term
// "_LightColor".rgb * max(0, n . -"_LightDir".xyz), written as exp2(-albedo * term) (blend it
// destination colour/zero).
std::string KitDeferredDirectionalLightProgram(const GLTestLevelInfo& level);

// The reflection pass of a deferred reflections shader: "morix_SpecCube0" sampled along +z (a
// constant-colour cube gives its colour), alpha 0.5: the default reflection's one/zero blend
// writes the colour, a probe's source-alpha blend mixes it half and half over what is there.
std::string KitDeferredReflectionProgram(const GLTestLevelInfo& level);
// The composite pass: exp2(-"_CameraReflectionsTexture") at the pixel, for the LDR light buffer's
// destination colour/zero blend (the reflection adds to the final colour).
std::string KitDeferredReflectionCompositeProgram(const GLTestLevelInfo& level);
} // namespace morix::test
