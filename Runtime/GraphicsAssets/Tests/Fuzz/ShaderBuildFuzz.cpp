// A shader read from hostile bytes and then built into its runtime form on the null device, as
// a loaded shader is when woken: sub-programs from the records and from the blob's entries,
// passes, use-passes, fallbacks and dependencies. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored shader. What must hold: the build ends, frees
// the parsed form and the blob, and leaves either the shared error runtime or a form with
// sub-shaders whose variants' layouts keep the device's limits and 16-byte buffer sizes.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ShaderFuzzChecks.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

void CheckVariant(RuntimeSubProgram& variant)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const GpuProgramParameters& layout = variant.GetParameters();
    fuzz::Check(layout.textures.size() <= static_cast<size_t>(caps.maxTexUnits));
    fuzz::Check(layout.uavs.size() <= static_cast<size_t>(caps.maxRandomWriteTargets));
    for (const ConstantBufferInfo& buffer : layout.constantBuffers)
        fuzz::Check(buffer.size % 16 == 0 && buffer.size >= 0);
    for (int source = 0; source < kGpuProgramChannelCount; ++source)
        fuzz::Check(variant.GetVertexInputs()[source] >= -1 && variant.GetVertexInputs()[source] <= 15);
}

void CheckRuntime(const Shader& shader)
{
    fuzz::Check(shader.GetParsedForm() == nullptr && shader.GetBlob().empty() && !shader.NeedsRebuild());
    if (!shader.HasUsableRuntime())
    {
        fuzz::Check(shader.GetRuntime() == GetSharedErrorRuntime());
        return;
    }
    const ShaderRuntime& runtime = *shader.GetRuntime();
    fuzz::Check(runtime.GetSubShaderCount() > 0);
    for (const SubShader* subShader : runtime.GetSubShaders())
    {
        for (ShaderPass* pass : subShader->GetPasses())
        {
            fuzz::Check(pass != nullptr && pass->GetRefCount() > 0);
            for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
            {
                SubProgramSet* set = pass->GetState().GetStageProgramSet(stage);
                if (set == nullptr)
                    continue;
                for (size_t index = 0; index < set->GetVariantCount(); ++index)
                    CheckVariant(*set->GetVariant(index));
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    static fuzz::KindOnlyGfxDevice s_Device(GfxDeviceRenderer::Null);
    SetMainGfxDevice(&s_Device);
    SetCurrentGfxDevice(&s_Device);
    SetBackendGfxDevice(&s_Device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    fuzz::RenewRegistriesWhenFull();
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    Shader* shader = fuzz::ProduceShader();
    if ((data[0] & 1) != 0)
        test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *shader);
    else
        test::ReadObjectBytes<BinaryReadTransfer>(bytes, *shader);
    shader->AwakeOnLoadingThread();
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    CheckRuntime(*shader);
    Object::Delete(shader);
    return 0;
}
