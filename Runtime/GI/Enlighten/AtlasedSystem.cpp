#include "Runtime/GI/Enlighten/AtlasedSystem.h"

#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/GI/Enlighten/RealtimeAtlasTextures.h"

namespace morix
{
AtlasedSystem::~AtlasedSystem()
{
    // One use for each of the two outputs (irradiance, directionality) the system acquired.
    if (atlas != nullptr)
        atlas->users.fetch_sub(2, std::memory_order_acq_rel);
}

void AtlasedSystem::CommitOutput()
{
    Enlighten::CpuSolutionSpace* space = GetSolutionSpace(0);
    if (space == nullptr || !space->HasNewOutput())
        return;
    if (atlas != nullptr)
        PointOutputsAtAtlas(*space);
    space->Commit();
    if (atlas == nullptr)
        return;
    for (int slot = 0; slot < 2; ++slot)
    {
        atlas->dirty[slot] = true;
        atlas->valid[slot] = space->GetOutputState(slot) != 0;
    }
}

void AtlasedSystem::PointOutputsAtAtlas(Enlighten::CpuSolutionSpace& space)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        Enlighten::IGpuTexture* texture = space.GetOutputTexture(slot);
        // The outputs of the systems the engine makes are its own updaters (LiveSystems).
        auto* updater = texture != nullptr ? static_cast<MorixGPUTextureUpdater*>(texture->GetUpdater()) : nullptr;
        if (updater == nullptr || outputOffsets[slot] == kNoOutput)
            continue;
        // The kit writes height rows of width texels of 4 bytes, pitch bytes apart.
        const int32_t width = updater->GetWidth(), height = updater->GetHeight();
        const size_t extent = width > 0 && height > 0 ? size_t(updater->GetPitch()) * size_t(height - 1) + size_t(width) * 4 : 0;
        updater->SetTextureBuffer(RealtimeAtlasSet::WritableOutput(*atlas, slot, outputOffsets[slot], extent));
    }
}

bool AtlasedSystem::IsConverged() const
{
    const Enlighten::RadiositySolution* solution = GetSolutionData();
    return solution == nullptr || Enlighten::IsSolutionConverged(solution);
}
} // namespace morix
