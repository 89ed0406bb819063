/*
 * Derives the process-wide instancing flags from the device's capabilities and wires instancing
 * into the rest of the engine. InitializeInstancing registers InitInstancingCapabilities as a
 * capabilities-ready callback, and that callback overwrites s_Capabilities with what
 * ComputeInstancingCapabilities returns. The getters and the support hooks read that one record,
 * so until the callback has run they report instancing as unsupported. CleanupInstancing undoes
 * the registrations and puts the record back to its defaults.
 */
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"
#include "Runtime/Rendering/Instancing/InstancedDraws.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Instancing/InstancingWarmup.h"

namespace morix
{
namespace
{
constexpr uint32_t kMaxInstancingBufferSize = 65536;
InstancingCapabilities s_Capabilities;
// Program reflection in the graphics assets below asks the flag through this record; program
// creation asks how many instances the program's instancing arrays are to hold: as many as one
// draw of its pass may carry, the instancing state's own limit for the program alone (in resize
// mode what fits the largest buffer, else the shortest declared array).
int32_t AnalyzeProgramInstancingLayout(const GpuProgramParameters& layout)
{
    InstancingBatchState state;
    const GpuProgramParameters* layouts[1] = {&layout};
    state.SetupFromPrograms(layouts, 1);
    return state.maxInstances;
}

constexpr InstancingSupportHooks kInstancingSupportHooks{&IsInstancingSupported, &AnalyzeProgramInstancingLayout};
} // namespace

// Depends on its arguments alone and touches no shared state. The result can be supported with
// every resize flag off, which happens for a buffer limit of zero and for device kinds the switch
// does not name.
InstancingCapabilities ComputeInstancingCapabilities(bool supported, int32_t maxConstantBufferSize, GfxDeviceRenderer kind)
{
    InstancingCapabilities caps;
    if (!supported)
        return caps;
    caps.supported = true;
    // A negative limit is raised to 0 before the unsigned cast, which would otherwise turn it into
    // a huge value. For example 16384 stays 16384, 131072 is cut to 65536 and -1 gives 0.
    caps.maxBufferSize = std::min<uint32_t>(kMaxInstancingBufferSize, uint32_t(std::max(maxConstantBufferSize, 0)));
    if (caps.maxBufferSize == 0)
        return caps;
    switch (kind)
    {
    case GfxDeviceRenderer::D3D11:
    case GfxDeviceRenderer::D3D12: caps.resizeBuffers = true; break;
    case GfxDeviceRenderer::OpenGLES3x:
    case GfxDeviceRenderer::OpenGLCore:
        caps.resizeBuffers = true;
        caps.alignCountTo32 = true;
        break;
    case GfxDeviceRenderer::PS4: caps.resizeBuffers = true; break;
    case GfxDeviceRenderer::Metal:
    case GfxDeviceRenderer::Vulkan:
        caps.resizeBuffers = true;
        caps.exactBufferSizes = true;
        break;
    default: break;
    }
    return caps;
}

void InitInstancingCapabilities()
{
    const GraphicsCapabilities& graphics = GraphicsCapabilitiesInstance();
    // The main device wins over the current one. With neither, the Null kind takes the switch's
    // default branch and no resize flag is set.
    GfxDevice* device = HasMainGfxDevice() ? GetMainGfxDevice() : CurrentGfxDevice();
    const GfxDeviceRenderer kind = device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::Null;
    s_Capabilities = ComputeInstancingCapabilities((graphics.shaderCaps & kShaderRequireInstancing) != 0, graphics.maxConstantBufferSize, kind);
}

const InstancingCapabilities& GetInstancingCapabilities() { return s_Capabilities; }
void SetInstancingCapabilities(const InstancingCapabilities& capabilities) { s_Capabilities = capabilities; }
bool IsInstancingSupported() { return s_Capabilities.supported; }
bool InstancingRoundsInstanceCount() { return s_Capabilities.resizeBuffers && s_Capabilities.alignCountTo32; }

void InitializeInstancing()
{
    GetEngineCallbacks().graphicsCapsReady.Register(&InitInstancingCapabilities);
    SetInstancingSupportHooks(&kInstancingSupportHooks);
    InstallInstancingWarmupHooks();
}

void CleanupInstancing()
{
    RemoveInstancingWarmupHooks();
    // The hooks are cleared only while they are still this record, so a record installed later by
    // other code stays in place.
    if (GetInstancingSupportHooks() == &kInstancingSupportHooks)
        SetInstancingSupportHooks(nullptr);
    GetEngineCallbacks().graphicsCapsReady.Unregister(&InitInstancingCapabilities);
    s_Capabilities = {};
}
} // namespace morix
