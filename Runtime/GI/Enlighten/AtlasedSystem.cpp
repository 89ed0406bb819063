#include "Runtime/GI/Enlighten/AtlasedSystem.h"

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
    space->Commit();
    if (atlas == nullptr)
        return;
    for (int slot = 0; slot < 2; ++slot)
    {
        atlas->dirty[slot] = true;
        atlas->valid[slot] = space->GetOutputState(slot) != 0;
    }
}

bool AtlasedSystem::IsConverged() const
{
    const Enlighten::RadiositySolution* solution = GetSolutionData();
    return solution == nullptr || Enlighten::IsSolutionConverged(solution);
}
} // namespace morix
