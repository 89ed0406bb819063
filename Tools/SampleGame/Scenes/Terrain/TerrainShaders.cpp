/*
 * Builds the terrain scene's shader assets from GLSL source held in string constants. Each Make
 * function pairs its program with the mask of vertex channels that program reads, adds its
 * material properties and hands the asset to Opaque for depth and culling state. Both stages
 * travel in one string, with the VERTEX and FRAGMENT guards selecting between them. The tree
 * shader and its imposter share one vertex stage and are linked by shader name through a
 * dependency entry. No mutable state is kept here, so a result depends just on the call that made
 * it.
 */
#include "Tools/SampleGame/Scenes/Terrain/TerrainShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/SampleGame/SampleShaderParts.h"

namespace morix
{
namespace
{
// Shared by the tree and its imposter. The position's w is replaced by 1.0, so what the mesh
// supplies there does not matter. The guard pair closes inside this string, which lets a fragment
// stage be appended directly after it.
const char kPlainVertex[] = "#ifdef VERTEX\n"
                            "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                            "uniform mat4 morix_ObjectToWorld;\n"
                            "uniform mat4 morix_MatrixVP;\n"
                            "void main()\n"
                            "{\n"
                            "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                            "}\n"
                            "#endif\n";

// Depth-tested and written, both faces drawn.
ShaderAssetDesc& Opaque(ShaderAssetDesc& shader)
{
    // Binding by reference makes the writes below land in the caller's asset. The same reference
    // is returned, and the Make functions return by value, so the asset is copied out before their
    // local one is destroyed.
    SerializedPass& pass = OnePassOf(shader);
    // A fragment at exactly the stored depth passes too, so a surface drawn again in the same
    // place is not rejected.
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    // The winding of a quad then does not matter, so grass and billboards show from either side.
    pass.m_State.culling.val = kGfxCullOff;
    return shader;
}
} // namespace

ShaderAssetDesc MakeSampleTreeShaderAsset()
{
    // Just the vertex stage is passed in; the flat colour helper is relied on for the rest of the
    // program.
    ShaderAssetDesc shader = MakeFlatColorSampleShaderAsset(kSampleTreeShaderName, kPlainVertex, kSampleChannelPosition);
    // The vertex stage above does not read this. It is declared so that a tree material carries
    // the colour the imposter's program draws with.
    AddSampleShaderProperty(shader, "_BillboardColor", kSerializedPropertyColor);
    SerializedShaderDependency dependency;
    dependency.from = "BillboardShader";
    // This has to be the name the imposter asset is built under, which is why both places use the
    // same constant.
    dependency.to = kSampleTreeImposterShaderName;
    shader.parsedForm.m_Dependencies.push_back(dependency);
    return Opaque(shader);
}

ShaderAssetDesc MakeSampleTreeImposterShaderAsset()
{
    // GLSL ES gives fragment shaders no default float precision, so the GL_ES block is needed for
    // the program to compile there.
    static const char kProgram[] = "#ifdef FRAGMENT\n"
                                   "#ifdef GL_ES\n"
                                   "precision mediump float;\n"
                                   "#endif\n"
                                   "uniform vec4 _BillboardColor;\n"
                                   "MORIX_FRAGMENT_OUTPUT\n"
                                   "void main()\n"
                                   "{\n"
                                   "    SV_Target0 = vec4(_BillboardColor.rgb, 1.0);\n"
                                   "}\n"
                                   "#endif\n";
    // The std::string conversion is needed because two character arrays cannot be joined with +.
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kSampleTreeImposterShaderName, std::string(kPlainVertex) + kProgram,
                                                    kSampleChannelPosition, kSampleShaderPrecision);
    // The program reads _BillboardColor alone; _Color is declared without affecting what is drawn.
    AddSampleShaderProperty(shader, "_Color", kSerializedPropertyColor);
    AddSampleShaderProperty(shader, "_BillboardColor", kSerializedPropertyColor);
    return Opaque(shader);
}

ShaderAssetDesc MakeBillboardTreeShaderAsset()
{
    // The corner offset is added before the object matrix. With the right vector (1, 0, 0), a
    // position of (10, 2, 5) and an offset of (-1.5, 4), the corner is (8.5, 6, 5). The texture's
    // v becomes 1 for any positive input and 0 otherwise, so an input of exactly 0 counts as the
    // foot. Discarded texels write neither colour nor depth, which gives cut-out edges without
    // sorting or blending.
    static const char kProgram[] =
        "#ifdef VERTEX\n"
        "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
        "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
        "MORIX_ATTRIBUTE vec2 in_TEXCOORD1;\n"
        "uniform mat4 morix_ObjectToWorld;\n"
        "uniform mat4 morix_MatrixVP;\n"
        "uniform vec4 _TreeBillboardCameraRight;\n"
        "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
        "void main()\n"
        "{\n"
        "    vec3 p = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + vec3(0.0, in_TEXCOORD1.y, 0.0);\n"
        "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(p, 1.0));\n"
        "    vs_TEXCOORD0 = vec2(in_TEXCOORD0.x, in_TEXCOORD0.y > 0.0 ? 1.0 : 0.0);\n"
        "}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "#ifdef GL_ES\n"
        "precision mediump float;\n"
        "#endif\n"
        "uniform sampler2D _MainTex;\n"
        "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
        "MORIX_FRAGMENT_OUTPUT\n"
        "void main()\n"
        "{\n"
        "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
        "    if (texel.a < 0.5)\n"
        "        discard;\n"
        "    SV_Target0 = vec4(texel.rgb, 1.0);\n"
        "}\n"
        "#endif\n";
    // The mask has to name each attribute the vertex stage declares: position, texture coordinates
    // and corner offsets.
    ShaderAssetDesc shader =
        MakeOnePassShaderAsset(kBillboardTreeShaderName, kProgram,
                               kSampleChannelPosition | kSampleChannelTexCoord0 | kSampleChannelTexCoord1, kSampleShaderPrecision);
    // The property name matches the sampler in the program, which is how a material's texture
    // reaches it.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "_MainTex", "white"));
    return Opaque(shader);
}

ShaderAssetDesc MakeWavingGrassShaderAsset(const char* name)
{
    // The phase is time times speed plus a term from the vertex's x and z, so neighbouring blades
    // swing out of step. With time 2, speed 3 and x and z both 10, it is 6 + 3.7 + 2.1 = 11.8. The
    // swing is at most a tenth of the amount times the vertex alpha: an amount of 0.5 moves a
    // vertex of alpha 1 by up to 0.05, and one of alpha 0 stays rooted. Alpha serves just as this
    // weight, since the fragment stage takes only the colour's rgb.
    static const char kProgram[] = "#ifdef VERTEX\n"
                                   "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                   "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                                   "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
                                   "uniform mat4 morix_ObjectToWorld;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "uniform vec4 _WaveAndDistance;\n"
                                   "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                                   "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec3 p = in_POSITION0.xyz;\n"
                                   "    float phase = _WaveAndDistance.x * _WaveAndDistance.y + p.x * 0.37 + p.z * 0.21;\n"
                                   "    p.x += sin(phase) * _WaveAndDistance.z * 0.1 * in_COLOR0.a;\n"
                                   "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(p, 1.0));\n"
                                   "    vs_COLOR0 = in_COLOR0;\n"
                                   "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
                                   "}\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "#ifdef GL_ES\n"
                                   "precision mediump float;\n"
                                   "#endif\n"
                                   "uniform sampler2D _MainTex;\n"
                                   "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
                                   "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                   "MORIX_FRAGMENT_OUTPUT\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
                                   "    if (texel.a < 0.5)\n"
                                   "        discard;\n"
                                   "    SV_Target0 = vec4(texel.rgb * vs_COLOR0.rgb, 1.0);\n"
                                   "}\n"
                                   "#endif\n";
    // The colour channel is needed for the sway as well as the tint. The name comes from the
    // caller, so the same program can be built under more than one.
    ShaderAssetDesc shader = MakeOnePassShaderAsset(name, kProgram, kSampleChannelPosition | kSampleChannelColor | kSampleChannelTexCoord0,
                                                    kSampleShaderPrecision);
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "_MainTex", "white"));
    return Opaque(shader);
}
} // namespace morix
