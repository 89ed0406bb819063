// The parameter value stream a program walks before a draw and the program cache's file
// parser, over damaged bytes. Every value the walk hands out must lie inside the input and
// belong to its list; the program file's binary must lie inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLParameterValues.h"
#include "Runtime/GfxBackends/opengles/Programs/ProgramBinaryCache.h"

namespace
{
// Set once at start-up and read by the visitor. It points at a function-local static, so it stays
// valid for every input.
morix::GpuProgramParameters* s_Params = nullptr;

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

class CheckingVisitor final : public morix::ParameterStreamVisitor
{
public:
    CheckingVisitor(const uint8_t* begin, size_t size) : m_Begin(begin), m_End(begin + size) {}
    // A negative constantBuffer selects the global value list. The parameter must be the list's
    // own element, not a copy, which is why addresses are compared.
    void OnValue(int32_t constantBuffer, uint32_t index, const morix::ValueParameterInfo& parameter, const uint8_t* data, uint32_t count) override
    {
        const auto& list = constantBuffer < 0 ? s_Params->values : s_Params->constantBuffers[size_t(constantBuffer)].values;
        Require(index < list.size() && &list[index] == &parameter);
        // A matrix takes 64 bytes, a single column 4 and any other vector 16, so a three-column
        // value still fills 16. Four elements of a one-column array need 4 * 4 = 16 bytes.
        const size_t element = parameter.IsMatrix() ? 64 : (parameter.columns == 1 ? 4 : 16);
        Require(data >= m_Begin && size_t(m_End - data) >= element * count);
        // The volatile sink keeps the load of the last byte, so that a sanitizer can see it. With
        // a count of 0 there is no last byte, and the index would wrap.
        volatile uint8_t sink = 0;
        if (count != 0)
            sink = data[element * count - 1];
        (void)sink;
    }
    void OnConstantBufferSection(int32_t constantBuffer, const morix::ConstantBufferInfo&) override
    {
        // A section always names a real buffer, so the negative index that OnValue accepts is
        // refused here.
        Require(constantBuffer >= 0 && size_t(constantBuffer) < s_Params->constantBuffers.size());
    }
    void OnTextures(uint32_t count, const morix::GfxTextureBinding* bindings) override
    {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(bindings);
        // Just the extent of the array is checked; the bindings themselves are not read.
        Require(at >= m_Begin && size_t(m_End - at) >= size_t(count) * sizeof(morix::GfxTextureBinding));
    }
    void OnBuffer(uint32_t parameter, uint32_t) override { Require(parameter < s_Params->buffers.size()); }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_End;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace morix;
    fuzz::StartEngine(*argc, *argv, true, &InitializeGfxDeviceGLESLayer);
    // A matrix, a vector, a float array, an integer vector and one buffer parameter.
    static GpuProgramParameters params;
    // None of these parameters belongs to a constant buffer, so their values are expected in the
    // global list.
    params.AddMatrixParam("_M", 0, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    params.AddVectorParam("_V", 1, 0, kShaderParamFloat, 3, -1, -1, nullptr);
    params.AddVectorParam("_S", 2, 4, kShaderParamFloat, 1, -1, -1, nullptr);
    params.AddVectorParam("_I", 3, 0, kShaderParamInt, 2, -1, -1, nullptr);
    params.AddBufferParam("_B", 0, nullptr, -1, -1);
    s_Params = &params;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    // The visitor takes the bounds of this one input, so it is made anew for each.
    CheckingVisitor visitor(data, size);
    (void)WalkParameterValueStream(*s_Params, data, size, visitor);

    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t binarySize = 0;
    // A rejected file needs no check. In an accepted one the binary must run exactly to the end:
    // in a file of 20 bytes, a binary at offset 8 must be 12 bytes long.
    if (ParseProgramBinaryFile(data, size, format, binary, binarySize))
        Require(size > 3 && binary >= data && binary + binarySize == data + size);
    return 0;
}
