/*
 * Builds two shader assets for deferred lighting: one that accumulates the light of one light at a
 * time, and one that draws a shape for its stencil effect alone. The lighting asset is assembled
 * by hand, because it has two passes with eight program variants each; every variant is a set of
 * defines followed by the shared light stages and this path's own normal read and output. The
 * stencil asset starts from the one-pass helper and then has its state adjusted.
 */
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Tools/BuiltinShaders/DeferredLightShaderParts.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
const char kPrePassLightingShaderName[] = "Hidden/Internal-PrePassLighting";
const char kStencilWriteShaderName[] = "Hidden/Internal-StencilWrite";

namespace
{
constexpr GLSLPreludePrecision kLightingPrecision{"highp", "highp"};

// Position and normal: a quad gives each corner's world point as its normal.
constexpr uint32_t kLightShapeChannels = (1u << 0) | (1u << 1);
// The stencil stage reads no normal, so its mesh needs to supply positions only.
constexpr uint32_t kPositionChannel = 1u << 0;

// Relies on n, l and atten from the parts placed before it, and closes both main and the fragment
// #ifdef. In the LDR form, products stand for sums: lights of 1 and 2 store 0.5 x 0.25 = 0.125,
// and -log2 of that is 3. The alpha of 1 there, and of 0 in the HDR form, leaves the buffer's
// alpha unchanged under each pass's blend.
const char kLightOutput[] = "    vec3 light = _LightColor.rgb * max(0.0, dot(n, l)) * atten;\n"
                            "#ifdef LIGHT_BUFFER_LDR\n"
                            "    SV_Target0 = vec4(exp2(-light), 1.0);\n"
                            "#else\n"
                            "    SV_Target0 = vec4(light, 0.0);\n"
                            "#endif\n"
                            "}\n"
                            "#endif\n";

// The sampler has to be declared before the point part, which opens main, and n has to be read
// after it, since that part defines uv.
std::string LightFragmentStage()
{
    return std::string(kDeferredLightFragmentHead) + "uniform sampler2D _CameraNormalsTexture;\n" + kDeferredLightFragmentPoint +
           "    vec3 n = normalize(MORIX_TEXTURE2D(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);\n" + kDeferredLightAttenuation +
           kLightOutput;
}

const char kStencilVertexStage[] = "#ifdef VERTEX\n"
                                   "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                   "uniform mat4 morix_ObjectToWorld;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                   "}\n"
                                   "#endif\n";

// The colour written here is a placeholder, as the pass masks out all colour channels.
const char kStencilFragmentStage[] = "#ifdef FRAGMENT\n"
                                     "MORIX_FRAGMENT_OUTPUT\n"
                                     "void main()\n"
                                     "{\n"
                                     "    SV_Target0 = vec4(0.0);\n"
                                     "}\n"
                                     "#endif\n";

// The variants of one lighting pass: a light type, with or without its shadow kind.
struct LightVariantRow
{
    // Used both as the #define in the program text and as the variant's keyword, so the two cannot
    // disagree.
    const char* type;
    // Null for a variant without shadows, which then gets neither the define nor the keyword.
    const char* shadows;
};

constexpr LightVariantRow kLightVariants[] = {
    {"DIRECTIONAL", nullptr},  {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"SPOT", nullptr},         {"SPOT", "SHADOWS_DEPTH"}, {"POINT", nullptr},
    {"POINT", "SHADOWS_CUBE"}, {"DIRECTIONAL_COOKIE", nullptr},   {"POINT_COOKIE", nullptr},
};

// The defines go ahead of both stages, so the vertex and fragment code are compiled for the same
// light type. LIGHT_BUFFER_LDR is a define only, with no keyword: the pass chooses it.
std::string LightVariantBody(const LightVariantRow& row, bool ldr)
{
    std::string defines = std::string("#define ") + row.type + "\n";
    if (row.shadows != nullptr)
        defines += std::string("#define ") + row.shadows + "\n";
    if (ldr)
        defines += "#define LIGHT_BUFFER_LDR\n";
    return defines + kDeferredLightVertexStage + LightFragmentStage();
}

// Sets colour and alpha alike, on the first render target only.
void SetBlend(SerializedPass& pass, ShaderBlendFactor source, ShaderBlendFactor destination)
{
    pass.m_State.rtBlend[0].srcBlend.val = float(source);
    pass.m_State.rtBlend[0].destBlend.val = float(destination);
    pass.m_State.rtBlend[0].srcBlendAlpha.val = float(source);
    pass.m_State.rtBlend[0].destBlendAlpha.val = float(destination);
}
} // namespace

ShaderAssetDesc MakePrePassLightingShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = kPrePassLightingShaderName;
    shader.parsedForm.m_Name = kPrePassLightingShaderName;
    shader.baked = true;
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    std::vector<GLSLProgramVariant> variants;
    // Runs on across both passes so that it equals the variant's position in the list: pass 0
    // takes 0 to 7 and pass 1 takes 8 to 15. Restarting it for the second pass would point that
    // pass at the LDR programs.
    uint32_t index = 0;
    // Pass 0 (LDR): exp2(-light) multiplied in; pass 1 (HDR): the light added.
    for (const bool ldr : {true, false})
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_State.zTest.val = kGfxCompareLessEqual;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = kGfxCullBack;
        // Destination colour times source plus zero is a pure product, and one plus one a pure
        // sum, so in either pass the order in which lights are drawn does not matter apart from
        // rounding.
        if (ldr)
            SetBlend(pass, kShaderBlendDestColor, kShaderBlendZero);
        else
            SetBlend(pass, kShaderBlendOne, kShaderBlendOne);
        for (const LightVariantRow& row : kLightVariants)
        {
            // This reference is good for the current turn only, since the next emplace_back may
            // move the vector's elements.
            GLSLProgramVariant& variant = variants.emplace_back();
            variant.body = LightVariantBody(row, ldr);
            variant.keywords.push_back(row.type);
            if (row.shadows != nullptr)
                variant.keywords.push_back(row.shadows);
            variant.channels = kLightShapeChannels;
            AddGLSLBlobVariant(pass, index++);
        }
    }
    // Packing waits until both passes have added their variants, because the indices given to the
    // passes count through the whole list.
    shader.blobs = PackGLSLPrograms(variants, kLightingPrecision);
    return shader;
}

ShaderAssetDesc MakeStencilWriteShaderAsset()
{
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kStencilWriteShaderName, std::string(kStencilVertexStage) + kStencilFragmentStage,
                                                    kPositionChannel, kLightingPrecision);
    // Refers to the pass inside the asset, so the changes below end up in the returned value.
    SerializedPass& pass = OnePassOf(shader);
    // Replaces the helper's depth test, so that the drawn shape is compared with the scene's
    // depth.
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    // A zero mask keeps the draw from changing any colour channel of the first target.
    pass.m_State.rtBlend[0].colMask.val = 0.0f;
    return shader;
}
} // namespace morix
