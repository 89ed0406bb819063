/*
 * Builds GLSL text for each renderer family and packs it, together with a SPIR-V platform when
 * that family is enabled, into shader blobs. A program body is written once against MORIX_ macros,
 * and a prelude chosen by renderer goes in front to give those macros their meaning. Packing
 * stores two entries per variant, and a pass later refers to them by index, so the packing loop
 * and AddGLSLBlobVariant must agree on that layout.
 */
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

#include <cstdio>

#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"

namespace morix
{
namespace
{
// Used where the language has in and out; the ES 2 prelude defines the same three names with
// attribute and varying.
constexpr const char kStageLinkage[] = "#define MORIX_ATTRIBUTE in\n"
                                       "#define MORIX_VARYING_OUT out\n"
                                       "#define MORIX_VARYING_IN in\n";

// A shadow sampler makes texture() compare coord.z with the stored depth itself, so the macro only
// forwards.
constexpr const char kCompareSampling[] = "#define MORIX_SAMPLE_SHADOW(map, coord) texture(map, coord)\n";
} // namespace

const char* GetGLSLBlitVertexStage()
{
    // The guard makes this text vanish unless VERTEX is defined, so a fragment stage can share the
    // same source. The macros need a prelude ahead of them.
    return "#ifdef VERTEX\n"
           "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
           "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
           "uniform mat4 morix_ObjectToWorld;\n"
           "uniform mat4 morix_MatrixVP;\n"
           "uniform vec4 _MainTex_ST;\n"
           "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
           "void main()\n"
           "{\n"
           "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
           "    vs_TEXCOORD0 = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
           "}\n"
           "#endif\n";
}

std::string GetGLSLPrelude(GfxDeviceRenderer renderer, const GLSLPreludePrecision& precision)
{
    switch (renderer)
    {
        case GfxDeviceRenderer::OpenGLCore:
            // GLSL allows only comments and white space before #version, so it has to start the
            // prelude.
            return std::string("#version 150\n") + kStageLinkage +
                   "#define MORIX_FRAGMENT_OUTPUT out vec4 SV_Target0;\n"
                   "#define MORIX_TEXTURE2D texture\n"
                   "#define MORIX_SHADOW_SAMPLER sampler2DShadow\n" +
                   kCompareSampling;
        case GfxDeviceRenderer::OpenGLES3x:
            // ES 3 fragment shaders have no default precision for floats or for sampler2DShadow,
            // so both are spelled out here.
            return std::string("#version 300 es\n") + kStageLinkage + "#define MORIX_FRAGMENT_OUTPUT layout(location = 0) out " +
                   precision.fragmentOutput +
                   " vec4 SV_Target0;\n"
                   "#define MORIX_TEXTURE2D texture\n"
                   "#define MORIX_SHADOW_SAMPLER highp sampler2DShadow\n" +
                   kCompareSampling;
        case GfxDeviceRenderer::OpenGLES20:
            // Without a #version line the text is GLSL ES 1.00. The output declaration expands to
            // nothing because SV_Target0 becomes the built-in gl_FragData[0]. Depth is compared by
            // hand: step gives 1 when coord.z is at most the stored value, so 0.4 against 0.5 is
            // lit and 0.6 is not.
            return std::string("#define MORIX_ATTRIBUTE attribute\n"
                               "#define MORIX_VARYING_OUT varying\n"
                               "#define MORIX_VARYING_IN varying\n"
                               "#define MORIX_FRAGMENT_OUTPUT\n"
                               "#define SV_Target0 gl_FragData[0]\n"
                               "#define MORIX_TEXTURE2D texture2D\n"
                               "#define MORIX_SHADOW_SAMPLER ") +
                   precision.shadowSamplerES2 +
                   " sampler2D\n"
                   "#define MORIX_SAMPLE_SHADOW(map, coord) step((coord).z, texture2D(map, (coord).xy).r)\n";
        default: return std::string();
    }
}

std::string MakeGLSLProgramText(GfxDeviceRenderer renderer, const GLSLPreludePrecision& precision, const std::string& body)
{
    std::string prelude = GetGLSLPrelude(renderer, precision);
    // A renderer with no prelude yields empty text instead of a body full of undefined macros.
    if (prelude.empty())
        return prelude;
    return prelude + body;
}

PackedShaderBlobs PackGLSLPrograms(const std::vector<GLSLProgramVariant>& variants, const GLSLPreludePrecision& precision)
{
    std::vector<ShaderBlobPlatform> platforms;
    for (const GLSLFamily& family : kGLSLFamilies)
    {
        std::vector<std::vector<uint8_t>> entries;
        for (const GLSLProgramVariant& variant : variants)
        {
            ShaderBlobEntryDesc program;
            program.gpuProgramType = family.gpuProgramType;
            program.keywords = variant.keywords;
            const std::string text = MakeGLSLProgramText(family.renderer, precision, variant.body);
            program.code.assign(text.begin(), text.end());
            program.sourceMap = variant.channels;
            // The loose parameters' buffer, empty: the device reads the program's uniforms itself.
            program.constantBuffers.emplace_back();
            // The fragment entry carries no code, but repeats the program type and keywords of its
            // partner.
            ShaderBlobEntryDesc fragment;
            fragment.gpuProgramType = family.gpuProgramType;
            fragment.keywords = variant.keywords;
            fragment.constantBuffers.emplace_back();
            // Order matters: variant 3 lands at entries 6 and 7 in every GLSL family's blob.
            entries.push_back(EncodeShaderBlobEntry(program));
            entries.push_back(EncodeShaderBlobEntry(fragment));
        }
        platforms.push_back(ShaderBlobPlatform{GetShaderBlobPlatformForDevice(family.renderer), BuildShaderBlob(entries)});
    }
    if (IsSPIRVFamilyEnabled())
    {
        std::vector<std::string> failures;
        platforms.push_back(PackSPIRVPrograms(variants, &failures));
        // A failure is only reported; the SPIR-V platform is already in the list and packing
        // continues.
        for (const std::string& failure : failures)
            std::fprintf(stderr, "a GLSL program has no Vulkan form: %s\n", failure.c_str());
    }
    return PackShaderBlobs(platforms);
}

// The variant number is the position in the list given to PackGLSLPrograms. Each call appends one
// subprogram to both stages, which keeps them paired.
void AddGLSLBlobVariant(SerializedPass& pass, uint32_t variant)
{
    // On OpenGL the vertex entry's text holds every stage; a pass still needs a fragment stage
    // to be usable, which names the empty entry.
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    SerializedSubProgram& vertex = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
    vertex.m_BlobIndex = 2 * variant;
    vertex.m_GpuProgramType = 0;
    SerializedSubProgram& fragment = pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back();
    fragment.m_BlobIndex = 2 * variant + 1;
    fragment.m_GpuProgramType = 0;
}
} // namespace morix
