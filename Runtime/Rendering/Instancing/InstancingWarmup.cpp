/*
 * Supplies the shader warm-up with callbacks that build and free one temporary instancing batch.
 * PrepareWarmupBatch sets the batch up from the pass's programs, fills it and reports its instance
 * limit. The batch lives in s_WarmupBatch until it is released, replaced by the next prepare or
 * dropped when the hooks are removed.
 */
#include "Runtime/Rendering/Instancing/InstancingWarmup.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderWarmup.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"

namespace morix
{
static_assert(kShaderStageSlotCount == InstancingBatchState::kStageProgramCount, "the warm-up hands one program per stage");

namespace
{
// The batch between PrepareBatch and ReleaseBatch.
constinit InstancingBatchState* s_WarmupBatch = nullptr;

bool WarmsInstancedVariants() { return IsInstancingSupported() && InstancingRoundsInstanceCount(); }

void ReleaseWarmupBatch()
{
    InstancingBatchState* batch = s_WarmupBatch;
    s_WarmupBatch = nullptr;
    MORIX_DELETE(batch, kMemTempAlloc);
}

bool PrepareWarmupBatch(RuntimeSubProgram* const* programs, Shader*, int32_t& maxInstances)
{
    // A batch left from an earlier prepare is freed first, since the pointer below is overwritten
    // and would leak it.
    ReleaseWarmupBatch();
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr || programs == nullptr)
        return false;
    s_WarmupBatch = MORIX_NEW(InstancingBatchState, kMemTempAlloc);
    s_WarmupBatch->Init();
    s_WarmupBatch->SetupFromPass(programs);
    // The warm-up releases only a batch it was told is prepared.
    if (!s_WarmupBatch->IsInstanceable() || !s_WarmupBatch->PrepareWarmup(*device))
    {
        ReleaseWarmupBatch();
        return false;
    }
    // Written only on success; after a false return the caller's maxInstances is unchanged.
    maxInstances = s_WarmupBatch->maxInstances;
    return true;
}

const ShaderWarmupInstancingHooks s_WarmupHooks{&WarmsInstancedVariants, &PrepareWarmupBatch, &ReleaseWarmupBatch};
} // namespace

void InstallInstancingWarmupHooks() { SetShaderWarmupInstancingHooks(&s_WarmupHooks); }

void RemoveInstancingWarmupHooks()
{
    if (GetShaderWarmupInstancingHooks() == &s_WarmupHooks)
        SetShaderWarmupInstancingHooks(nullptr);
    // Runs even when another record is installed, so no batch outlives the removal.
    ReleaseWarmupBatch();
}
} // namespace morix
