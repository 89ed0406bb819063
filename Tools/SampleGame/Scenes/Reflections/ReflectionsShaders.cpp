/*
 * Builds the mirror sphere's shader asset from GLSL text: a forward pass that samples two
 * reflection cubes itself, and a deferred pass that only fills the G-buffer. Both passes share one
 * vertex stage, which is cut out of the forward program and joined to the G-buffer fragment. Three
 * programs are packed, and the passes refer to them by their place in that list, so the list and
 * the indices have to change together.
 */
#include "Tools/SampleGame/Scenes/Reflections/ReflectionsShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/SampleGame/SampleShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
// The probe mirror's G-buffer on the deferred shading path: no albedo (occlusion 1), a white
// specular colour of smoothness 1, the world normal as n * 0.5 + 0.5 and no light of its own, so
// that the sphere shows only what the deferred reflections pass adds. ES 2, which draws no
// G-buffer, writes black.
const char kProbeMirrorGBufferFragment[] = "#ifdef FRAGMENT\n"
                                           "#if !defined(GL_ES)\n"
                                           "#extension GL_ARB_explicit_attrib_location : require\n"
                                           "#endif\n"
                                           "#ifdef GL_ES\n"
                                           "precision highp float;\n"
                                           "#endif\n"
                                           "MORIX_VARYING_IN highp vec3 vs_WORLD0;\n"
                                           "MORIX_VARYING_IN highp vec3 vs_NORMAL0;\n"
                                           "#if !defined(GL_ES) || __VERSION__ >= 300\n"
                                           "#define MORIX_GBUFFER_TARGETS\n"
                                           "layout(location = 0) out vec4 SV_Target0;\n"
                                           "layout(location = 1) out vec4 SV_Target1;\n"
                                           "layout(location = 2) out vec4 SV_Target2;\n"
                                           "layout(location = 3) out vec4 SV_Target3;\n"
                                           "#else\n"
                                           "MORIX_FRAGMENT_OUTPUT\n"
                                           "#endif\n"
                                           "void main()\n"
                                           "{\n"
                                           "    SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
                                           "#ifdef MORIX_GBUFFER_TARGETS\n"
                                           "    SV_Target1 = vec4(1.0);\n"
                                           "    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);\n"
                                           "#ifdef MORIX_HDR_ON\n"
                                           "    SV_Target3 = vec4(0.0, 0.0, 0.0, 1.0);\n"
                                           "#else\n"
                                           "    SV_Target3 = vec4(1.0);\n"
                                           "#endif\n"
                                           "#endif\n"
                                           "}\n"
                                           "#endif\n";
} // namespace

ShaderAssetDesc MakeProbeMirrorShaderAsset()
{
    // The normal is multiplied from the left by the world-to-object matrix, which applies the
    // inverse transpose and keeps it perpendicular to the surface under uneven scale; its w of 0
    // drops the translation. Scale changes its length (a sphere scaled by 2 gives 0.5), so the
    // fragment stage normalizes it again. ES 2 has no textureLod in its core fragment language and
    // takes textureCube instead. The last mix weighs the first cube by BoxMin.w: 1 shows the first
    // cube alone, 0.25 shows a quarter of it and three quarters of the second.
    static const char kProgram[] = "#ifdef VERTEX\n"
                                   "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                   "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
                                   "uniform mat4 morix_ObjectToWorld;\n"
                                   "uniform mat4 morix_WorldToObject;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "MORIX_VARYING_OUT highp vec3 vs_WORLD0;\n"
                                   "MORIX_VARYING_OUT highp vec3 vs_NORMAL0;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec4 world = morix_ObjectToWorld * in_POSITION0;\n"
                                   "    gl_Position = morix_MatrixVP * world;\n"
                                   "    vs_WORLD0 = world.xyz;\n"
                                   "    vs_NORMAL0 = (vec4(in_NORMAL0, 0.0) * morix_WorldToObject).xyz;\n"
                                   "}\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "#ifdef GL_ES\n"
                                   "precision highp float;\n"
                                   "#endif\n"
                                   "uniform vec4 _WorldSpaceCameraPos;\n"
                                   "uniform samplerCube morix_SpecCube0;\n"
                                   "uniform samplerCube morix_SpecCube1;\n"
                                   "uniform vec4 morix_SpecCube0_HDR;\n"
                                   "uniform vec4 morix_SpecCube1_HDR;\n"
                                   "uniform vec4 morix_SpecCube0_BoxMin;\n"
                                   "MORIX_VARYING_IN highp vec3 vs_WORLD0;\n"
                                   "MORIX_VARYING_IN highp vec3 vs_NORMAL0;\n"
                                   "MORIX_FRAGMENT_OUTPUT\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec3 n = normalize(vs_NORMAL0);\n"
                                   "    vec3 r = reflect(normalize(vs_WORLD0 - _WorldSpaceCameraPos.xyz), n);\n"
                                   "#if defined(GL_ES) && __VERSION__ < 300\n"
                                   "    vec3 first = textureCube(morix_SpecCube0, r).rgb;\n"
                                   "    vec3 second = textureCube(morix_SpecCube1, r).rgb;\n"
                                   "#else\n"
                                   "    vec3 first = textureLod(morix_SpecCube0, r, 0.0).rgb;\n"
                                   "    vec3 second = textureLod(morix_SpecCube1, r, 0.0).rgb;\n"
                                   "#endif\n"
                                   "    first *= morix_SpecCube0_HDR.x;\n"
                                   "    second *= morix_SpecCube1_HDR.x;\n"
                                   "    SV_Target0 = vec4(mix(second, first, morix_SpecCube0_BoxMin.w), 1.0);\n"
                                   "}\n"
                                   "#endif\n";
    const std::string program(kProgram);
    // Everything before the fragment block is the vertex stage, complete with its own #endif. The
    // search needs the exact text "#ifdef FRAGMENT", and its first occurrence has to stay behind
    // the whole vertex block. The G-buffer fragment declares the same two varyings, vs_WORLD0 and
    // vs_NORMAL0, so a change to the vertex outputs has to be made in both fragment stages.
    const std::string vertexStage = program.substr(0, program.find("#ifdef FRAGMENT"));
    const std::string gbuffer = vertexStage + kProbeMirrorGBufferFragment;
    ShaderAssetDesc shader = MakeSampleShaderAsset(kProbeMirrorShaderName);
    SerializedSubShader& subShader = AddSampleSubShader(shader.parsedForm, "Opaque");
    // The order fixes the indices used below: m_Passes[0] is the forward pass and m_Passes[1] the
    // deferred one.
    for (const char* name : {"FORWARD", "DEFERRED"})
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_Name = name;
        pass.m_State.m_Name = name;
        // With culling off, triangles of the far side may be drawn before or after the near ones.
        // The depth write lets a near triangle hide a far one drawn later, and the less-equal test
        // lets it replace a far one drawn earlier.
        pass.m_State.zTest.val = kGfxCompareLessEqual;
        pass.m_State.zWrite.val = 1.0f;
        // The sphere is closed: its far side is hidden by the depth test whichever way it winds.
        pass.m_State.culling.val = kGfxCullOff;
    }
    // The renderer picks a pass by its "LightMode" tag and not by the name given in the loop,
    // which is why the pass named "FORWARD" still needs "ForwardBase" here.
    subShader.m_Passes[0].m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ForwardBase");
    subShader.m_Passes[1].m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("DEFERRED");
    // The second argument is the program's place in the list packed below: 0 is the forward
    // program, 1 the G-buffer without HDR, 2 the G-buffer with MORIX_HDR_ON. The deferred pass
    // holds both of the latter as variants, told apart by that keyword.
    AddGLSLBlobVariant(subShader.m_Passes[0], 0);
    AddGLSLBlobVariant(subShader.m_Passes[1], 1);
    AddGLSLBlobVariant(subShader.m_Passes[1], 2);
    // Has to name exactly the attributes the shared vertex stage reads, in_POSITION0 and
    // in_NORMAL0; one mask serves all three programs because they have that stage in common.
    constexpr uint32_t kChannels = kSampleChannelPosition | kSampleChannelNormal;
    // The HDR variant is the same text with the define put in front, where it reaches the
    // fragment's #ifdef. It changes only the fourth target, the light buffer: black with HDR and
    // white without, each standing for no light of the sphere's own.
    shader.blobs = PackGLSLPrograms({GLSLProgramVariant{kProgram, {}, kChannels}, GLSLProgramVariant{gbuffer, {}, kChannels},
                                     GLSLProgramVariant{"#define MORIX_HDR_ON\n" + gbuffer, {"MORIX_HDR_ON"}, kChannels}},
                                    kSampleShaderPrecision);
    return shader;
}
} // namespace morix
