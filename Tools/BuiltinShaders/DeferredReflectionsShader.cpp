/*
 * Builds the shader asset for deferred reflections by joining GLSL text fragments and recording
 * pass state next to them. Pass 0 computes one reflection per pixel from the G-buffer and a cube
 * map, and pass 1 adds the gathered reflections texture to the light buffer. Both passes share one
 * vertex stage and one state helper. Each program goes into a list in the same order as the
 * numbers given to AddGLSLBlobVariant, and the whole list is packed once at the end, so the list
 * order and those numbers must change together.
 */
#include "Tools/BuiltinShaders/DeferredReflectionsShader.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Tools/BuiltinShaders/DeferredLightShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
const char kDeferredReflectionsShaderName[] = "Hidden/Internal-DeferredReflections";

namespace
{
constexpr GLSLPreludePrecision kReflectionsPrecision{"highp", "highp"};

// Position and normal: a quad gives each corner's world point as its normal.
constexpr uint32_t kReflectionsChannels = (1u << 0) | (1u << 1);

// The probe's cube is read at the mip level of the surface's roughness (a smoothness of 1 reads
// the sharp level 0 whatever the derivatives across the pixel), where the language has an
// explicit level; older ones read it as they filter.
const char kCubeLookup[] = "#if __VERSION__ < 130\n"
                           "#define MORIX_TEXTURECUBE_LOD(cube, r, lod) textureCube(cube, r)\n"
                           "#else\n"
                           "#define MORIX_TEXTURECUBE_LOD(cube, r, lod) textureLod(cube, r, lod)\n"
                           "#endif\n";

// The point's reflection: the point part leaves uv and p set.
const char kReflectionBody[] = "    vec3 n = normalize(MORIX_TEXTURE2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
                               "    vec4 specularSmoothness = MORIX_TEXTURE2D(_CameraGBufferTexture1, uv);\n"
                               "    vec3 specular = specularSmoothness.rgb;\n"
                               "    float roughness = 1.0 - specularSmoothness.a;\n"
                               "    float lod = roughness * (1.7 - 0.7 * roughness) * 6.0;\n"
                               "    vec3 r = reflect(normalize(p - _WorldSpaceCameraPos.xyz), n);\n"
                               "    if (morix_SpecCube0_ProbePosition.w > 0.0)\n"
                               "    {\n"
                               "        vec3 toMax = (morix_SpecCube0_BoxMax.xyz - p) / r;\n"
                               "        vec3 toMin = (morix_SpecCube0_BoxMin.xyz - p) / r;\n"
                               "        vec3 furthest = max(toMax, toMin);\n"
                               "        float along = min(min(furthest.x, furthest.y), furthest.z);\n"
                               "        r = p + r * along - morix_SpecCube0_ProbePosition.xyz;\n"
                               "    }\n"
                               "    vec3 colour = MORIX_TEXTURECUBE_LOD(morix_SpecCube0, r, lod).rgb * morix_SpecCube0_HDR.x;\n"
                               "    vec3 inside = min(p - morix_SpecCube0_BoxMin.xyz, morix_SpecCube0_BoxMax.xyz - p);\n"
                               "    float weight = clamp(min(min(inside.x, inside.y), inside.z) / max(morix_SpecCube1_ProbePosition.w, 0.001), 0.0, 1.0);\n"
                               "    SV_Target0 = vec4(colour * specular, weight);\n"
                               "}\n"
                               "#endif\n";

// Joins the shared head, the cube lookup macro, the uniforms, the shared point code and the
// reflection body, in that order, because each piece uses names from those before it. The body
// closes the function and the conditional that the shared parts opened. Box projection takes the
// larger quotient per axis as the exit wall: with p.x = 1, a box from -2 to 4 and r.x = -0.5, the
// quotients are -6 and 6, so 6 is kept. The smallest of the three axes is the first wall reached,
// which holds for a point inside the box.
std::string ReflectionFragmentStage()
{
    // The first operand has to be a std::string, since two character arrays cannot be added. The
    // cube sampler states highp itself because ES gives samplerCube a lowp default, which need not
    // hold values of 2 or more. The body turns roughness into a level on a curve from 0 to 6: a
    // smoothness of 0.5 gives 0.5 * (1.7 - 0.35) * 6 = 4.05. The weight's divisor is kept at 0.001
    // or more, so a blend distance of 0 gives a hard edge at the box instead of a division by
    // zero.
    return std::string(kDeferredLightFragmentHead) + kCubeLookup +
           "uniform sampler2D _CameraGBufferTexture1;\n"
           "uniform sampler2D _CameraGBufferTexture2;\n"
           "uniform highp samplerCube morix_SpecCube0;\n"
           "uniform vec4 morix_SpecCube0_HDR;\n"
           "uniform vec4 morix_SpecCube0_BoxMin;\n"
           "uniform vec4 morix_SpecCube0_BoxMax;\n"
           "uniform vec4 morix_SpecCube0_ProbePosition;\n"
           "uniform vec4 morix_SpecCube1_ProbePosition;\n" +
           kDeferredLightFragmentPoint + kReflectionBody;
}

const char kCompositeFragmentStage[] = "#ifdef FRAGMENT\n"
                                       "#ifdef GL_ES\n"
                                       "precision highp float;\n"
                                       "#endif\n"
                                       "uniform sampler2D _CameraReflectionsTexture;\n"
                                       "#ifdef MORIX_UV_STARTS_AT_TOP\n"
                                       "uniform vec4 _ProjectionParams;\n"
                                       "#endif\n"
                                       "MORIX_VARYING_IN vec3 vs_WORLD0;\n"
                                       "MORIX_VARYING_IN vec4 vs_CLIP0;\n"
                                       "MORIX_FRAGMENT_OUTPUT\n"
                                       "void main()\n"
                                       "{\n"
                                       "    vec2 uv = vs_CLIP0.xy / vs_CLIP0.w * 0.5 + 0.5;\n"
                                       // Rows from the top of the target on a back buffer (the Vulkan family's prelude).
                                       "#ifdef MORIX_UV_STARTS_AT_TOP\n"
                                       "    uv.y = _ProjectionParams.x > 0.0 ? 1.0 - uv.y : uv.y;\n"
                                       "#endif\n"
                                       "    vec3 reflection = MORIX_TEXTURE2D(_CameraReflectionsTexture, uv).rgb;\n"
                                       "#ifdef MORIX_HDR_ON\n"
                                       "    SV_Target0 = vec4(reflection, 0.0);\n"
                                       "#else\n"
                                       "    SV_Target0 = vec4(exp2(-reflection), 1.0);\n"
                                       "#endif\n"
                                       "}\n"
                                       "#endif\n";

// Appends a pass to the subshader and returns a reference to it so the caller can add its
// programs. Both passes need the same state: tested against depth without writing it, drawn from
// either side, and with blend factors that the material chooses.
SerializedPass& AddBlendedPass(SerializedSubShader& subShader)
{
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = kGfxCullOff;
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    // The alpha factors take the same property as the colour factors, so one material setting
    // drives both. The reflection's weight is written to alpha, and a source-alpha blend uses it
    // for all four channels.
    for (SerializedShaderFloatValue* value : {&blend.srcBlend, &blend.srcBlendAlpha})
        value->name = FastPropertyName("_SrcBlend");
    for (SerializedShaderFloatValue* value : {&blend.destBlend, &blend.destBlendAlpha})
        value->name = FastPropertyName("_DstBlend");
    // One and zero are the values next to the property names; as a blend they replace what the
    // target holds, with no mixing by alpha.
    blend.srcBlend.val = blend.srcBlendAlpha.val = float(kShaderBlendOne);
    blend.destBlend.val = blend.destBlendAlpha.val = float(kShaderBlendZero);
    return pass;
}
} // namespace

// Creates one subshader with two passes and three programs: number 0 is the reflection, 1 the
// composite without MORIX_HDR_ON and 2 the composite with it. The names of the asset and of its
// parsed form are set from the same constant and have to stay equal.
ShaderAssetDesc MakeDeferredReflectionsShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = kDeferredReflectionsShaderName;
    shader.parsedForm.m_Name = kDeferredReflectionsShaderName;
    shader.baked = true;
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    std::vector<GLSLProgramVariant> variants;

    SerializedPass& reflection = AddBlendedPass(subShader);
    // This reference points into a std::vector, so it is valid only until the next emplace_back.
    // The body and channels are filled in before the composite loop appends more.
    GLSLProgramVariant& reflect = variants.emplace_back();
    reflect.body = std::string(kDeferredLightVertexStage) + ReflectionFragmentStage();
    reflect.channels = kReflectionsChannels;
    AddGLSLBlobVariant(reflection, 0);

    SerializedPass& composite = AddBlendedPass(subShader);
    // False comes first, so the variant without keywords takes number 1 and the HDR one number 2,
    // matching their places in the list after the reflection at 0.
    for (const bool hdr : {false, true})
    {
        GLSLProgramVariant& variant = variants.emplace_back();
        // The define stands before the stages because the preprocessor has to see it ahead of the
        // #ifdef in the fragment text. The keyword pushed below carries the same word, which ties
        // the selected variant to the text compiled for it.
        variant.body = std::string(hdr ? "#define MORIX_HDR_ON\n" : "") + kDeferredLightVertexStage + kCompositeFragmentStage;
        if (hdr)
            variant.keywords.push_back("MORIX_HDR_ON");
        // The composite uses the same vertex stage as the reflection, so it needs the same vertex
        // channels even though its fragment code reads only the clip position.
        variant.channels = kReflectionsChannels;
        AddGLSLBlobVariant(composite, hdr ? 2u : 1u);
    }

    // Packing comes last, when the list holds all three programs in the order of their numbers.
    shader.blobs = PackGLSLPrograms(variants, kReflectionsPrecision);
    return shader;
}
} // namespace morix
