/*
 * Generates the GLSL text of each skinning kernel from its index and packs the texts into a core
 * and an ES variant. GetSkinningComputeKernelText decodes the index into a bone count and a vertex
 * layout, MakeVariant runs it over the whole index range and pairs each text with its name, and
 * FillSkinningComputeShader hands the resulting list to a shader. The two variants differ only in
 * the target they name and in the text's version and precision header; the kernel bodies are the
 * same.
 */
#include "Tools/BuiltinShaders/SkinningComputeShader.h"

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"

namespace morix
{
namespace
{
// The row is index >> 2 and the column index & 3, the same split GetSkinningComputeKernelText
// decodes, so moving a name alone would attach it to another kernel's code. Index 6 is row 1,
// column 2: two bones with a tangent.
const char* const kKernelNames[kSkinningComputeKernelCount] = {
    "Skin1Bone",  "Skin1BoneNormal",  "Skin1BoneTangent",  "Skin1BoneNormalTangent",
    "Skin2Bones", "Skin2BonesNormal", "Skin2BonesTangent", "Skin2BonesNormalTangent",
    "Skin4Bones", "Skin4BonesNormal", "Skin4BonesTangent", "Skin4BonesNormalTangent",
};

ComputeShaderVariant MakeVariant(GfxDeviceRenderer renderer, GLContextLevel level, bool es)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = RendererNumber(renderer);
    variant.targetLevel = level;
    for (int k = 0; k < kSkinningComputeKernelCount; ++k)
    {
        ComputeShaderKernel kernel;
        kernel.name = FastPropertyName(kKernelNames[k]);
        const std::string text = GetSkinningComputeKernelText(k, es);
        // The length comes from size(), so no terminating zero is stored.
        kernel.code.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
        variant.kernels.push_back(kernel);
    }
    return variant;
}
} // namespace

std::string GetSkinningComputeKernelText(int kernelIndex, bool es)
{
    if (kernelIndex < 0 || kernelIndex >= kSkinningComputeKernelCount)
        return std::string();
    const bool normals = (kernelIndex & 1) != 0, tangents = (kernelIndex & 2) != 0;
    // The range check above keeps the shift between 0 and 2, which gives 1, 2 or 4 bones.
    const int bones = 1 << (kernelIndex >> 2);
    // Floats per vertex, in the source and the target alike; kernel 11 has 3 + 3 + 4 = 10.
    const int stride = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
    std::string text = es ? "#version 310 es\nprecision highp float;\nprecision highp int;\n" : "#version 430\n";
    text += "layout(local_size_x = 64) in;\n"
            "uniform uint g_VertCount;\n"
            "layout(std430, binding = 0) readonly buffer g_mBones { mat4 bones[]; };\n"
            "layout(std430, binding = 1) readonly buffer g_SourceVBO { float source[]; };\n"
            "layout(std430, binding = 2) readonly buffer g_SourceSkin { uint skin[]; };\n"
            "layout(std430, binding = 3) writeonly buffer g_MeshVertsOut { float target[]; };\n"
            "void main() {\n"
            "    uint v = gl_GlobalInvocationID.x;\n"
            "    if (v >= g_VertCount) return;\n";
    if (bones == 1)
        text += "    mat4 m = bones[skin[v]];\n";
    else
    {
        // A vertex owns two words per bone. With four bones, vertex v has its weights at v * 8 to
        // v * 8 + 3 and its indices at v * 8 + 4 to v * 8 + 7. The buffer is declared uint, so the
        // weights' bits are reinterpreted as floats.
        const std::string n = std::to_string(bones), words = std::to_string(bones * 2);
        text += "    mat4 m = mat4(0.0);\n"
                "    for (uint k = 0u; k < " +
                n +
                "u; ++k)\n"
                "        m += bones[skin[v * " +
                words + "u + " + n + "u + k]] * uintBitsToFloat(skin[v * " + words + "u + k]);\n";
    }
    text += "    uint at = v * " + std::to_string(stride) +
            "u;\n"
            "    vec3 p = (m * vec4(source[at], source[at + 1u], source[at + 2u], 1.0)).xyz;\n"
            "    target[at] = p.x; target[at + 1u] = p.y; target[at + 2u] = p.z;\n";
    int next = 3;
    for (bool present : {normals, tangents})
    {
        if (!present)
            continue;
        // The offset also names the GLSL variable, so d3 and d6 do not clash when both directions
        // are present.
        const std::string o = std::to_string(next);
        text += "    vec3 d" + o + " = (m * vec4(source[at + " + o + "u], source[at + " + o + "u + 1u], source[at + " + o +
                "u + 2u], 0.0)).xyz;\n"
                "    target[at + " +
                o + "u] = d" + o + ".x; target[at + " + o + "u + 1u] = d" + o + ".y; target[at + " + o + "u + 2u] = d" + o + ".z;\n";
        next += 3;
    }
    // After the loop, next rests on the tangent's fourth float: 6 without normals, 9 with them.
    if (tangents)
        text += "    target[at + " + std::to_string(next) + "u] = source[at + " + std::to_string(next) + "u];\n";
    text += "}\n";
    return text;
}

dynamic_array<ComputeShaderVariant> MakeSkinningComputeVariants()
{
    dynamic_array<ComputeShaderVariant> variants(kMemShader);
    variants.push_back(MakeVariant(GfxDeviceRenderer::OpenGLCore, kGLContextLevelCore43, false));
    variants.push_back(MakeVariant(GfxDeviceRenderer::OpenGLES3x, kGLContextLevelES31, true));
    return variants;
}

void FillSkinningComputeShader(ComputeShader& shader)
{
    shader.SetName("internalskinning");
    shader.GetVariants() = MakeSkinningComputeVariants();
}
} // namespace morix
