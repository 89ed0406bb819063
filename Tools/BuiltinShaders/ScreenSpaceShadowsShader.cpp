#include "Tools/BuiltinShaders/ScreenSpaceShadowsShader.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
namespace
{
// One OpenGL family: its device, the program type the device makes of its entries and the text
// put before the program's own (shared by both stages).
struct GLSLFamily
{
    GfxDeviceRenderer renderer;
    uint32_t gpuProgramType;
    const char* prelude;
};

constexpr GLSLFamily kFamilies[] = {
    {GfxDeviceRenderer::OpenGLCore, 6,
     "#version 150\n"
     "#define MORIX_ATTRIBUTE in\n"
     "#define MORIX_VARYING_OUT out\n"
     "#define MORIX_VARYING_IN in\n"
     "#define MORIX_FRAGMENT_OUTPUT out vec4 SV_Target0;\n"
     "#define MORIX_TEXTURE2D texture\n"
     "#define MORIX_SHADOW_SAMPLER sampler2DShadow\n"
     "#define MORIX_SAMPLE_SHADOW(map, coord) texture(map, coord)\n"},
    {GfxDeviceRenderer::OpenGLES3x, 4,
     "#version 300 es\n"
     "#define MORIX_ATTRIBUTE in\n"
     "#define MORIX_VARYING_OUT out\n"
     "#define MORIX_VARYING_IN in\n"
     "#define MORIX_FRAGMENT_OUTPUT layout(location = 0) out highp vec4 SV_Target0;\n"
     "#define MORIX_TEXTURE2D texture\n"
     "#define MORIX_SHADOW_SAMPLER highp sampler2DShadow\n"
     "#define MORIX_SAMPLE_SHADOW(map, coord) texture(map, coord)\n"},
    // The device puts "#version 100" in front. No compare sampler: the map's first channel holds
    // the depth.
    {GfxDeviceRenderer::OpenGLES20, 5,
     "#define MORIX_ATTRIBUTE attribute\n"
     "#define MORIX_VARYING_OUT varying\n"
     "#define MORIX_VARYING_IN varying\n"
     "#define MORIX_FRAGMENT_OUTPUT\n"
     "#define SV_Target0 gl_FragData[0]\n"
     "#define MORIX_TEXTURE2D texture2D\n"
     "#define MORIX_SHADOW_SAMPLER MORIX_HIGHP sampler2D\n"
     "#define MORIX_SAMPLE_SHADOW(map, coord) step((coord).z, texture2D(map, (coord).xy).r)\n"},
};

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
    "    vec3 view;\n"
    "#ifdef COLLECT_INVERSE_PROJECTION\n"
    "    vec4 camera = morix_CameraInvProjection * vec4(vs_TEXCOORD0 * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);\n"
    "    view = camera.xyz / camera.w;\n"
    "    view.z = -view.z;\n"
    "#else\n"
    "    if (morix_OrthoParams.w > 0.5)\n"
    "        view = vec3(vs_TEXCOORD1.xy, mix(_ProjectionParams.y, _ProjectionParams.z, depth));\n"
    "    else\n"
    "        view = vs_TEXCOORD1 * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));\n"
    "#endif\n"
    "    vec4 world = morix_CameraToWorld * vec4(view, 1.0);\n"
    "    vec4 weights = CascadeWeights(world.xyz, view.z);\n"
    "    vec4 coord = (morix_WorldToShadow0 * world) * weights.x + (morix_WorldToShadow1 * world) * weights.y +\n"
    "                 (morix_WorldToShadow2 * world) * weights.z + (morix_WorldToShadow3 * world) * weights.w;\n"
    // Points past the map's far plane compare as a fixed-point depth map compares them; a point
    // in no cascade has the zero coordinate, which every depth passes.
    "    coord.z = min(coord.z, 1.0);\n"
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

// Variant 2 f + s of the blob (entries 2v and 2v + 1): filter f, split spheres s.
void AddVariant(SerializedPass& pass, uint32_t variant)
{
    SerializedSubProgram& vertex = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
    vertex.m_BlobIndex = 2 * variant;
    vertex.m_GpuProgramType = 0;
    SerializedSubProgram& fragment = pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back();
    fragment.m_BlobIndex = 2 * variant + 1;
    fragment.m_GpuProgramType = 0;
}

PackedShaderBlobs PackVariants()
{
    std::vector<ShaderBlobPlatform> platforms;
    for (const GLSLFamily& family : kFamilies)
    {
        std::vector<std::vector<uint8_t>> entries;
        for (const FilterRow& row : kFilters)
        {
            for (const bool spheres : {false, true})
            {
                ShaderBlobEntryDesc program;
                program.gpuProgramType = family.gpuProgramType;
                if (spheres)
                    program.keywords.push_back("SHADOWS_SPLIT_SPHERES");
                const std::string text = GetScreenSpaceShadowsProgramText(row.filter, spheres, family.renderer);
                program.code.assign(text.begin(), text.end());
                program.sourceMap = kQuadChannels;
                // The loose parameters' buffer, empty: the device reads the program's uniforms.
                program.constantBuffers.emplace_back();
                // On OpenGL the vertex entry's text holds both stages; the fragment entry is empty.
                ShaderBlobEntryDesc fragment;
                fragment.gpuProgramType = family.gpuProgramType;
                fragment.keywords = program.keywords;
                fragment.constantBuffers.emplace_back();
                entries.push_back(EncodeShaderBlobEntry(program));
                entries.push_back(EncodeShaderBlobEntry(fragment));
            }
        }
        platforms.push_back(ShaderBlobPlatform{GetShaderBlobPlatformForDevice(family.renderer), BuildShaderBlob(entries)});
    }
    return PackShaderBlobs(platforms);
}
} // namespace

const char* GetScreenSpaceShadowFilterTag(ScreenSpaceShadowFilter filter) { return RowOf(filter).tag; }

std::string GetScreenSpaceShadowsProgramText(ScreenSpaceShadowFilter filter, bool splitSpheres, GfxDeviceRenderer renderer)
{
    for (const GLSLFamily& family : kFamilies)
    {
        if (family.renderer != renderer)
            continue;
        return std::string(family.prelude) + (splitSpheres ? "#define SHADOWS_SPLIT_SPHERES\n" : "") + RowOf(filter).defines +
               kVertexStage + kFragmentStage;
    }
    return std::string();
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
        pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
        AddVariant(pass, variant++);
        AddVariant(pass, variant++);
    }
    shader.blobs = PackVariants();
    return shader;
}
} // namespace morix
