#pragma once
// Shaders whose programs are GLSL of our own, one text per OpenGL family (core 3.2, ES 3.0,
// ES 2.0: blob platforms 15, 9 and 5). A program is written once over the macros the family's
// prelude defines (MORIX_ATTRIBUTE, MORIX_VARYING_OUT / _IN, MORIX_FRAGMENT_OUTPUT and
// SV_Target0, MORIX_TEXTURE2D, MORIX_SHADOW_SAMPLER, MORIX_SAMPLE_SHADOW(map, coord)); its text
// holds every stage (VERTEX and FRAGMENT sections). ES 2 has no compare sampler: its shadow
// sampler is a plain one whose first channel holds the depth, compared in the program.
//
// PackGLSLPrograms lays the variants of a shader out in one blob per family: variant i holds
// entry 2i (the program, whose text holds both stages) and 2i + 1 (the fragment stage, with no
// text of its own: the device makes an inert program of it). AddGLSLBlobVariant makes a pass
// name variant i's two entries.
//
//     shader.blobs = PackGLSLPrograms({{body, {}, channels}}, GLSLPreludePrecision{});
//     AddGLSLBlobVariant(pass, 0);
//
// Threads: any (texts and asset building).

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{

// The device that runs a family and the program type its device makes of the family's entries.
struct GLSLFamily
{
    GfxDeviceRenderer renderer;
    uint32_t gpuProgramType;
};

constexpr GLSLFamily kGLSLFamilies[] = {
    {GfxDeviceRenderer::OpenGLCore, 6},
    {GfxDeviceRenderer::OpenGLES3x, 4},
    {GfxDeviceRenderer::OpenGLES20, 5},
};

// The precision words a shader's programs want where the ES families leave a choice.
struct GLSLPreludePrecision
{
    // Of the ES 3 fragment output SV_Target0.
    const char* fragmentOutput = "mediump";
    // Of ES 2's shadow sampler (a macro the program defines may stand here).
    const char* shadowSamplerES2 = "highp";
};

// The VERTEX section of full-screen copies: the blit quad's position through
// "morix_ObjectToWorld" and "morix_MatrixVP", texture coordinate 0 through "_MainTex_ST" into
// vs_TEXCOORD0.
const char* GetGLSLBlitVertexStage();

// The text put before a program's own for an OpenGL device (OpenGLCore, OpenGLES3x,
// OpenGLES20); empty for any other device. ES 2's "#version 100" is put in front by the device.
std::string GetGLSLPrelude(GfxDeviceRenderer renderer, const GLSLPreludePrecision& precision);

// The prelude followed by the program's body; empty for a device that is no OpenGL family.
std::string MakeGLSLProgramText(GfxDeviceRenderer renderer, const GLSLPreludePrecision& precision, const std::string& body);

// One compiled variant of a pass: its text after the prelude (its defines, then every stage),
// the keywords it is chosen for and the vertex channels it reads (a channel mask).
struct GLSLProgramVariant
{
    std::string body;
    std::vector<std::string> keywords;
    uint32_t channels = 0;
};

// The variants in every family, each family's entries in one blob of its platform.
PackedShaderBlobs PackGLSLPrograms(const std::vector<GLSLProgramVariant>& variants, const GLSLPreludePrecision& precision);

// The pass runs variant i of the packed blobs: its vertex and fragment stages name entries 2i
// and 2i + 1 and leave the program type to the entry.
void AddGLSLBlobVariant(SerializedPass& pass, uint32_t variant);
} // namespace morix
