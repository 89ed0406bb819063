#include "Tools/BuiltinShaders/ScreenSpaceShadowsShader.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
// ES 2's shadow sampler takes the fragment stage's float precision (high where the device has
// it); ES 3 writes its output at high precision.
constexpr GLSLPreludePrecision kPrecision{"highp", "MORIX_HIGHP"};

// Position, first and second texture coordinates, as a vertex channel mask.
constexpr uint32_t kQuadChannels = (1u << 0) | (1u << 3) | (1u << 4);

const char kVertexStage[] = "#ifdef VERTEX\n"
                            "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                            "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                            "MORIX_ATTRIBUTE vec4 in_TEXCOORD1;\n"
                            "uniform mat4 morix_ObjectToWorld;\n"
                            "uniform mat4 morix_MatrixVP;\n"
                            "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                            "MORIX_VARYING_OUT vec3 vs_TEXCOORD1;\n"
                            "void main()\n"
                            "{\n"
                            "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
                            "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                            "    vs_TEXCOORD1 = in_TEXCOORD1.xyz;\n"
                            "}\n"
                            "#endif\n";

// ES 2 may lack high precision in fragment programs; the others always have it.
const char kFragmentStage[] =
    "#ifdef FRAGMENT\n"
    "#ifdef GL_ES\n"
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "#define MORIX_HIGHP highp\n"
    "#else\n"
    "precision mediump float;\n"
    "#define MORIX_HIGHP mediump\n"
    "#endif\n"
    "#else\n"
    "#define MORIX_HIGHP highp\n"
    "#endif\n"
    "uniform MORIX_HIGHP sampler2D _CameraDepthTexture;\n"
    "uniform MORIX_SHADOW_SAMPLER _ShadowMapTexture;\n"
    "uniform vec4 _ZBufferParams;\n"
    "uniform vec4 _ProjectionParams;\n"
    "uniform vec4 morix_OrthoParams;\n"
    "uniform mat4 morix_CameraToWorld;\n"
    "uniform mat4 morix_CameraInvProjection;\n"
    "uniform mat4 morix_WorldToShadow0;\n"
    "uniform mat4 morix_WorldToShadow1;\n"
    "uniform mat4 morix_WorldToShadow2;\n"
    "uniform mat4 morix_WorldToShadow3;\n"
    "uniform vec4 _LightSplitsNear;\n"
    "uniform vec4 _LightSplitsFar;\n"
    "uniform vec4 morix_ShadowSplitSpheres0;\n"
    "uniform vec4 morix_ShadowSplitSpheres1;\n"
    "uniform vec4 morix_ShadowSplitSpheres2;\n"
    "uniform vec4 morix_ShadowSplitSpheres3;\n"
    "uniform vec4 morix_ShadowSplitSqRadii;\n"
    "uniform vec4 _LightShadowData;\n"
    "uniform vec4 morix_ShadowFadeCenterAndType;\n"
    "uniform vec4 _ShadowOffsets0;\n"
    "uniform vec4 _ShadowOffsets1;\n"
    "uniform vec4 _ShadowOffsets2;\n"
    "uniform vec4 _ShadowOffsets3;\n"
    "MORIX_VARYING_IN MORIX_HIGHP vec2 vs_TEXCOORD0;\n"
    "MORIX_VARYING_IN MORIX_HIGHP vec3 vs_TEXCOORD1;\n"
    "MORIX_FRAGMENT_OUTPUT\n"
    // The cascade that holds the point: the first whose sphere (or view-depth split) holds it.
    "vec4 CascadeWeights(vec3 world, float depth)\n"
    "{\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "    vec3 d0 = world - morix_ShadowSplitSpheres0.xyz;\n"
    "    vec3 d1 = world - morix_ShadowSplitSpheres1.xyz;\n"
    "    vec3 d2 = world - morix_ShadowSplitSpheres2.xyz;\n"
    "    vec3 d3 = world - morix_ShadowSplitSpheres3.xyz;\n"
    "    vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), morix_ShadowSplitSqRadii));\n"
    "#else\n"
    "    vec4 inside = vec4(greaterThanEqual(vec4(depth), _LightSplitsNear)) * vec4(lessThan(vec4(depth), _LightSplitsFar));\n"
    "#endif\n"
    "    return vec4(inside.x, inside.y * (1.0 - inside.x), inside.z * (1.0 - inside.x) * (1.0 - inside.y),\n"
    "                inside.w * (1.0 - inside.x) * (1.0 - inside.y) * (1.0 - inside.z));\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    float depth = MORIX_TEXTURE2D(_CameraDepthTexture, vs_TEXCOORD0).r;\n"
    // The camera's own projection and its depth range take depth from 0 at the near plane; a
    // reversed buffer holds 1 there ("_ZBufferParams" already reads it either way).
    "#ifdef MORIX_REVERSED_Z\n"
    "    float nearToFar = 1.0 - depth;\n"
    "#else\n"
    "    float nearToFar = depth;\n"
    "#endif\n"
    "    vec3 view;\n"
    "#ifdef COLLECT_INVERSE_PROJECTION\n"
    "    vec4 camera = morix_CameraInvProjection * vec4(vs_TEXCOORD0 * 2.0 - 1.0, nearToFar * 2.0 - 1.0, 1.0);\n"
    "    view = camera.xyz / camera.w;\n"
    "    view.z = -view.z;\n"
    "#else\n"
    "    if (morix_OrthoParams.w > 0.5)\n"
    "        view = vec3(vs_TEXCOORD1.xy, mix(_ProjectionParams.y, _ProjectionParams.z, nearToFar));\n"
    "    else\n"
    "        view = vs_TEXCOORD1 * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));\n"
    "#endif\n"
    "    vec4 world = morix_CameraToWorld * vec4(view, 1.0);\n"
    "    vec4 weights = CascadeWeights(world.xyz, view.z);\n"
    "    vec4 coord = (morix_WorldToShadow0 * world) * weights.x + (morix_WorldToShadow1 * world) * weights.y +\n"
    "                 (morix_WorldToShadow2 * world) * weights.z + (morix_WorldToShadow3 * world) * weights.w;\n"
    // Points past the map's far plane compare as a fixed-point depth map compares them; a point
    // in no cascade has the zero coordinate, which every depth passes. Reversed, far is 0 and
    // the comparison passes for greater depths only: a point past the far plane is held two
    // steps of a 16-bit map above 0 (it passes where the map holds its cleared far depth), and
    // a point in no cascade takes 1, the nearest depth.
    "#ifdef MORIX_REVERSED_Z\n"
    "    coord.z = weights == vec4(0.0) ? 1.0 : max(coord.z, 1.0 / 32768.0);\n"
    "#else\n"
    "    coord.z = min(coord.z, 1.0);\n"
    "#endif\n"
    "#ifdef COLLECT_SOFT\n"
    "    float lit = 0.25 * (MORIX_SAMPLE_SHADOW(_ShadowMapTexture, coord.xyz + _ShadowOffsets0.xyz) +\n"
    "                        MORIX_SAMPLE_SHADOW(_ShadowMapTexture, coord.xyz + _ShadowOffsets1.xyz) +\n"
    "                        MORIX_SAMPLE_SHADOW(_ShadowMapTexture, coord.xyz + _ShadowOffsets2.xyz) +\n"
    "                        MORIX_SAMPLE_SHADOW(_ShadowMapTexture, coord.xyz + _ShadowOffsets3.xyz));\n"
    "#else\n"
    "    float lit = MORIX_SAMPLE_SHADOW(_ShadowMapTexture, coord.xyz);\n"
    "#endif\n"
    "    float attenuation = mix(_LightShadowData.x, 1.0, lit);\n"
    "    float fadeDistance = mix(view.z, distance(world.xyz, morix_ShadowFadeCenterAndType.xyz), morix_ShadowFadeCenterAndType.w);\n"
    "    float fade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);\n"
    "    SV_Target0 = vec4(mix(attenuation, 1.0, fade));\n"
    "}\n"
    "#endif\n";

struct FilterRow
{
    ScreenSpaceShadowFilter filter;
    const char* tag;
    const char* defines;
};

// In sub-shader order.
constexpr FilterRow kFilters[kScreenSpaceShadowFilterCount] = {
    {ScreenSpaceShadowFilter::kHard, nullptr, ""},
    {ScreenSpaceShadowFilter::kSoft, "PCF_SOFT", "#define COLLECT_SOFT\n"},
    {ScreenSpaceShadowFilter::kSoftInverseProjection, "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS",
     "#define COLLECT_SOFT\n#define COLLECT_INVERSE_PROJECTION\n"},
    {ScreenSpaceShadowFilter::kHardInverseProjection, "HardShadow_FORCE_INV_PROJECTION_IN_PS", "#define COLLECT_INVERSE_PROJECTION\n"},
};

const FilterRow& RowOf(ScreenSpaceShadowFilter filter) { return kFilters[static_cast<int>(filter)]; }

std::string ProgramBody(const FilterRow& row, bool splitSpheres)
{
    return std::string(splitSpheres ? "#define SHADOWS_SPLIT_SPHERES\n" : "") + row.defines + kVertexStage + kFragmentStage;
}

// Variant 2 f + s of the blobs: filter f, split spheres s.
PackedShaderBlobs PackVariants()
{
    std::vector<GLSLProgramVariant> variants;
    for (const FilterRow& row : kFilters)
    {
        for (const bool spheres : {false, true})
        {
            GLSLProgramVariant& variant = variants.emplace_back();
            variant.body = ProgramBody(row, spheres);
            if (spheres)
                variant.keywords.push_back("SHADOWS_SPLIT_SPHERES");
            variant.channels = kQuadChannels;
        }
    }
    return PackGLSLPrograms(variants, kPrecision);
}
} // namespace

const char* GetScreenSpaceShadowFilterTag(ScreenSpaceShadowFilter filter) { return RowOf(filter).tag; }

std::string GetScreenSpaceShadowsProgramText(ScreenSpaceShadowFilter filter, bool splitSpheres, GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kPrecision, ProgramBody(RowOf(filter), splitSpheres));
}

ShaderAssetDesc MakeScreenSpaceShadowsShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = kScreenSpaceShadowsShaderName;
    shader.parsedForm.m_Name = kScreenSpaceShadowsShaderName;
    shader.baked = true;
    // The material holds the shadow map the collection binds.
    SerializedProperty map;
    map.m_Name = "_ShadowMapTexture";
    map.m_Description = "Shadow map";
    map.m_Type = kSerializedPropertyTexture;
    map.m_DefTexture.m_DefaultName = "white";
    map.m_DefTexture.m_TexDim = kSerializedTextureDimension2D;
    shader.parsedForm.m_PropInfo.m_Props.push_back(map);
    uint32_t variant = 0;
    for (const FilterRow& row : kFilters)
    {
        SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
        subShader.m_LOD = 100;
        if (row.tag != nullptr)
            subShader.m_Tags.tags[ShaderTagToID("ShadowmapFilter")] = ShaderTagToID(row.tag);
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_State.zTest.val = kGfxCompareAlways;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = kGfxCullOff;
        AddGLSLBlobVariant(pass, variant++);
        AddGLSLBlobVariant(pass, variant++);
    }
    shader.blobs = PackVariants();
    return shader;
}
} // namespace morix
