#pragma once

// Programs for the GL benchmarks: GLSL texts with the engine's transform, programs made by the
// device with their adopted layouts, value streams in the device's record layout, and the
// binding of a vertex and fragment program over a square target with identity matrices.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix::benchmarks
{
// A GLSL 1.50 program whose vertex stage moves the position by the object-to-world and
// view-projection built-ins, and whose fragment stage declares `fragmentDeclarations` and writes
// `fragmentColour`.
inline std::string MakeTransformProgramText(const char* fragmentDeclarations, const char* fragmentColour)
{
    std::string text = "#version 150\n#ifdef VERTEX\n"
                       "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
                       "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
                       "in vec4 in_POSITION0;\n"
                       "void main()\n{\n"
                       "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * in_POSITION0.y +\n"
                       "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * in_POSITION0.w;\n"
                       "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
                       "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
                       "}\n#endif\n#ifdef FRAGMENT\n";
    text += fragmentDeclarations;
    text += "out vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = ";
    text += fragmentColour;
    text += ";\n}\n#endif\n";
    return text;
}

// A program of the device with its adopted layout; null when it did not link.
inline GpuProgramGLSL* MakeBenchmarkProgram(const std::string& text, GpuProgramParameters& params)
{
    GpuProgramCreateInfo info;
    GpuProgram* program = CreateGpuProgramGLSL(GpuProgramType(0), reinterpret_cast<const uint8_t*>(text.data()), text.size(), info);
    if (program == nullptr)
        return nullptr;
    auto* glsl = static_cast<GpuProgramGLSL*>(program);
    if (!glsl->HasVariants() || !info.AdoptLayout(params))
    {
        MORIX_DELETE(program, kMemGfxDevice);
        return nullptr;
    }
    return glsl;
}

inline void AppendStreamWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &word, 4);
}

// The end of a value stream: the global section and each constant-buffer section closed, no
// textures, no buffers, no extra entries.
inline void AppendValueStreamEnd(std::vector<uint8_t>& bytes, const GpuProgramParameters& params)
{
    AppendStreamWord(bytes, 0xFFFFu); // index -1: the global section ends
    for (size_t b = 0; b < params.constantBuffers.size(); ++b)
        AppendStreamWord(bytes, 0xFFFFu);
    AppendStreamWord(bytes, 0);           // no textures
    AppendStreamWord(bytes, 0xFFFFFFFFu); // no buffers
    AppendStreamWord(bytes, 0);           // no extra entries
}

// A stream with every value parameter of the layout (each element filled with seed-based
// floats) and nothing else; valueBytes gets the size of the element data alone.
inline std::vector<uint8_t> MakeBenchmarkValueStream(const GpuProgramParameters& params, float seed, size_t* valueBytes = nullptr)
{
    std::vector<uint8_t> bytes;
    size_t values = 0;
    for (size_t i = 0; i < params.values.size(); ++i)
    {
        const ValueParameterInfo& parameter = params.values[i];
        const uint32_t count = uint32_t(parameter.ElementCount());
        AppendStreamWord(bytes, uint32_t(uint16_t(i)) | (count << 16));
        const uint32_t words = count * ValueRecordElementSize(parameter) / 4;
        for (uint32_t w = 0; w < words; ++w)
        {
            const float value = seed + float(i) + float(w) * 0.125f;
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            AppendStreamWord(bytes, bits);
        }
        values += size_t(words) * 4;
    }
    AppendValueStreamEnd(bytes, params);
    if (valueBytes != nullptr)
        *valueBytes = values;
    return bytes;
}

// Binds `program` as the vertex and fragment stage with `stream` as its values, over a square
// viewport of `targetSize` with identity view, projection and world matrices.
inline void BindBenchmarkProgram(GfxDeviceGLES& device, GpuProgramGLSL* program, const GpuProgramParameters& params,
                                 const std::vector<uint8_t>& stream, int targetSize)
{
    GpuProgram* programs[6] = {nullptr, program, nullptr, nullptr, nullptr, nullptr};
    const GpuProgramParameters* layouts[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* values[6] = {nullptr, stream.data(), nullptr, nullptr, nullptr, nullptr};
    const uint32_t sizes[6] = {0, uint32_t(stream.size()), 0, 0, 0, 0};
    device.SetViewport(RectInt(0, 0, targetSize, targetSize));
    device.SetViewMatrix(Matrix4x4f().SetIdentity());
    device.SetProjectionMatrix(Matrix4x4f().SetIdentity());
    device.UpdateViewProjectionMatrix();
    device.SetWorldMatrix(Matrix4x4f().SetIdentity());
    device.SetShaders(programs, layouts, values, sizes);
}

// A static buffer of the device filled with data, and the GL name behind a device buffer: the
// scenes' raw-GL peers draw from the same buffers.
inline GfxBuffer* MakeStaticBenchmarkBuffer(GfxDeviceGLES& device, uint32_t target, const void* data, size_t size, int stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = int32_t(target);
    desc.usage = kBufferModeStatic;
    desc.stride = stride;
    return device.CreateBuffer(desc, data);
}

inline GLuint BenchmarkBufferName(GfxBuffer* buffer) { return static_cast<BufferGLES*>(buffer)->buffer->GetName(); }

// A registered shader of one sub-shader whose one pass runs the GLSL text (of the device's
// program type) with the depth test, depth writes and culling given; the caller deletes it.
inline Shader* MakeBenchmarkGLSLShader(GpuProgramType programType, const char* name, const std::string& text, GfxCompareFunction zTest,
                                       bool zWrite, GfxCullMode culling)
{
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, 1, 1);
    set->AddSubProgram(MORIX_NEW(RuntimeSubProgram, kMemShader, name, programType, reinterpret_cast<const uint8_t*>(text.c_str()),
                                 text.size() + 1, nullptr, ShaderKeywordSet()));
    pass->GetState().SetStageProgramSet(1, set, nullptr);
    set->Release();
    pass->GetState().values.zTest = ShaderFloatValue(float(zTest));
    pass->GetState().values.zWrite = ShaderFloatValue(zWrite ? 1.0f : 0.0f);
    pass->GetState().values.culling = ShaderFloatValue(float(culling));
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    subShader->AddPass(pass);
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->AddSubShader(subShader);
    Shader* shader =
        static_cast<Shader*>(ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName(name);
    shader->SetRuntime(runtime, true);
    runtime->ChooseSubShaders(shader);
    return shader;
}
} // namespace morix::benchmarks
