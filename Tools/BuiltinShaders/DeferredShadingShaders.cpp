/*
 * Builds the shader asset that lights G-buffer pixels and, in a second pass, decodes the light
 * buffer. A table of light and shadow kinds is walked twice, without and with HDR, and each row
 * becomes a program whose defines and keywords are the same words. The fragment text is put
 * together from shared light parts plus the albedo, normal and output lines held here. A running
 * index numbers the programs in list order across both passes, and the list is packed after the
 * last one is added.
 */
#include "Tools/BuiltinShaders/DeferredShadingShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Tools/BuiltinShaders/DeferredLightShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
const char kDeferredShadingShaderName[] = "Hidden/Internal-DeferredShading";

namespace
{
constexpr GLSLPreludePrecision kShadingPrecision{"highp", "highp"};

// Position and normal: a quad gives each corner's world point as its normal.
constexpr uint32_t kShadingLightChannels = (1u << 0) | (1u << 1);
// Position and texture coordinate 0.
constexpr uint32_t kShadingBlitChannels = (1u << 0) | (1u << 3);
// Serves as both the read mask and the reference value of the final pass. Only bit 7 is compared:
// a stencil of 133 masks to 128 and passes, while 5 masks to 0 and fails.
constexpr float kShadingStencilDeferredBit = 128.0f;

// Expects albedo, n, l and atten to be set by the text placed before it, and closes the function
// and the conditional opened there. The dot product is held at 0 so that surfaces facing away get
// no negative light. In the LDR form a term of 0 writes 1 and a term of 1 writes 0.5, so a
// multiplying blend leaves unlit pixels alone and sums the exponents of the others. The alphas, 0
// for adding and 1 for multiplying, leave the target's alpha unchanged under those blends.
const char kShadingLightOutput[] = "    vec3 term = albedo * _LightColor.rgb * max(0.0, dot(n, l)) * atten;\n"
                                   "#ifdef MORIX_HDR_ON\n"
                                   "    SV_Target0 = vec4(term, 0.0);\n"
                                   "#else\n"
                                   "    SV_Target0 = vec4(exp2(-term), 1.0);\n"
                                   "#endif\n"
                                   "}\n"
                                   "#endif\n";

// The point part has to come before the texture reads because it sets uv, and the output lines
// come last because they use the results of all the others. The normal is stored as 0..1, so it is
// expanded by * 2 - 1 and normalized again to undo rounding and filtering. The light type and
// shadow kind are not chosen here: the text is the same for each variant, and the defines put in
// front of it make the difference.
std::string ShadingLightFragmentStage()
{
    return std::string(kDeferredLightFragmentHead) +
           "uniform sampler2D _CameraGBufferTexture0;\n"
           "uniform sampler2D _CameraGBufferTexture2;\n" +
           kDeferredLightFragmentPoint +
           "    vec3 albedo = MORIX_TEXTURE2D(_CameraGBufferTexture0, uv).rgb;\n"
           "    vec3 n = normalize(MORIX_TEXTURE2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n" +
           kDeferredLightAttenuation + kShadingLightOutput;
}

// The blit quad with its own texture coordinates: the final pass has no source texture whose
// scale and offset would apply.
const char kShadingFinalVertexStage[] = "#ifdef VERTEX\n"
                                        "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                        "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                                        "uniform mat4 morix_ObjectToWorld;\n"
                                        "uniform mat4 morix_MatrixVP;\n"
                                        "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                        "void main()\n"
                                        "{\n"
                                        "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                        "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                                        "}\n"
                                        "#endif\n";

// Turns the product of exp2(-term) factors back into a sum: 0.125 becomes 3, and an untouched 1
// becomes 0. The floor of 1.0e-6 keeps log2 away from zero, where it is undefined, and so limits
// the result to about 19.9 per channel.
const char kShadingFinalFragmentStage[] = "#ifdef FRAGMENT\n"
                                          "#ifdef GL_ES\n"
                                          "precision highp float;\n"
                                          "#endif\n"
                                          "uniform sampler2D _LightBuffer;\n"
                                          "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                          "MORIX_FRAGMENT_OUTPUT\n"
                                          "void main()\n"
                                          "{\n"
                                          "    vec3 light = MORIX_TEXTURE2D(_LightBuffer, vs_TEXCOORD0).rgb;\n"
                                          "    SV_Target0 = vec4(-log2(max(light, vec3(1.0e-6))), 1.0);\n"
                                          "}\n"
                                          "#endif\n";

// The variants of the light pass: a light type, with or without its shadow kind.
struct ShadingLightVariant
{
    // Used as written for both the #define and the keyword, so it must match the name tested in
    // the shared GLSL parts.
    const char* type;
    // Null for a light without shadows; the builder then adds neither a define nor a keyword.
    const char* shadows;
};

// The order of the eight rows fixes the program numbers: 0 to 7 without HDR, 8 to 15 with it, and
// 16 for the final pass. The cookie types have no row with shadows, so no program here combines
// the two.
constexpr ShadingLightVariant kShadingLightVariants[] = {
    {"DIRECTIONAL", nullptr},  {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"SPOT", nullptr},         {"SPOT", "SHADOWS_DEPTH"}, {"POINT", nullptr},
    {"POINT", "SHADOWS_CUBE"}, {"DIRECTIONAL_COOKIE", nullptr},   {"POINT_COOKIE", nullptr},
};

// Names the material properties for the blend factors of target 0, with the alpha factors
// following the colour ones. The values set beside the names are one and one, which add each light
// to the buffer; the LDR encoding needs a multiplying blend from the material instead.
void BindShadingBlend(SerializedPass& pass)
{
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    for (SerializedShaderFloatValue* value : {&blend.srcBlend, &blend.srcBlendAlpha})
        value->name = FastPropertyName("_SrcBlend");
    for (SerializedShaderFloatValue* value : {&blend.destBlend, &blend.destBlendAlpha})
        value->name = FastPropertyName("_DstBlend");
    blend.srcBlend.val = blend.srcBlendAlpha.val = float(kShaderBlendOne);
    blend.destBlend.val = blend.destBlendAlpha.val = float(kShaderBlendOne);
}
} // namespace

ShaderAssetDesc MakeDeferredShadingShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = kDeferredShadingShaderName;
    shader.parsedForm.m_Name = kDeferredShadingShaderName;
    shader.baked = true;
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    std::vector<GLSLProgramVariant> variants;
    uint32_t index = 0;

    SerializedPass& lights = subShader.m_Passes.emplace_back();
    lights.m_State.zTest.val = kGfxCompareLessEqual;
    lights.m_State.zWrite.val = 0.0f;
    // A closed convex light shape shows one front face per pixel, so its light is blended once.
    // With its back faces drawn too, a pixel could receive the same light twice.
    lights.m_State.culling.val = kGfxCullBack;
    BindShadingBlend(lights);
    for (const bool hdr : {false, true})
        for (const ShadingLightVariant& row : kShadingLightVariants)
        {
            // Valid until the next emplace_back on the vector, so each variant is completed within
            // its own turn of the loop.
            GLSLProgramVariant& variant = variants.emplace_back();
            std::string defines = std::string("#define ") + row.type + "\n";
            variant.keywords.push_back(row.type);
            if (row.shadows != nullptr)
            {
                defines += std::string("#define ") + row.shadows + "\n";
                variant.keywords.push_back(row.shadows);
            }
            if (hdr)
            {
                defines += "#define MORIX_HDR_ON\n";
                variant.keywords.push_back("MORIX_HDR_ON");
            }
            // The defines lead the text so that both stages are preprocessed with them. For the
            // HDR row with SPOT and SHADOWS_DEPTH there are three define lines and three matching
            // keywords.
            variant.body = defines + kDeferredLightVertexStage + ShadingLightFragmentStage();
            variant.channels = kShadingLightChannels;
            AddGLSLBlobVariant(lights, index++);
        }

    SerializedPass& final = subShader.m_Passes.emplace_back();
    final.m_State.zTest.val = kGfxCompareAlways;
    final.m_State.zWrite.val = 0.0f;
    final.m_State.culling.val = kGfxCullOff;
    // Draws only where the masked stencil equals the masked reference. Keeping the value and a
    // write mask of 0 leave the stencil as it was for whatever draws afterwards.
    final.m_State.stencilOp.comp.val = kGfxCompareEqual;
    final.m_State.stencilOp.pass.val = kGfxStencilKeep;
    final.m_State.stencilReadMask.val = kShadingStencilDeferredBit;
    final.m_State.stencilWriteMask.val = 0.0f;
    final.m_State.stencilRef.val = kShadingStencilDeferredBit;
    // The property can replace the reference of 128, but the read mask still applies to it: a
    // value without bit 7, such as 64, masks to 0 and would select the background instead of the
    // lit objects.
    final.m_State.stencilRef.name = FastPropertyName("_StencilNonBackground");
    GLSLProgramVariant& blit = variants.emplace_back();
    blit.body = std::string(kShadingFinalVertexStage) + kShadingFinalFragmentStage;
    blit.channels = kShadingBlitChannels;
    // The index continues from the light pass and is 16 here, the place of this program in the
    // shared list. Restarting it for the new pass would break that match.
    AddGLSLBlobVariant(final, index++);

    shader.blobs = PackGLSLPrograms(variants, kShadingPrecision);
    return shader;
}
} // namespace morix
