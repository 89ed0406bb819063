/*
 * Copies, releases and resets the lights of one cull, keeping the reference counts of the shared
 * light data in step with the entries.
 */
#include "Runtime/Rendering/Lighting/VisibleLight.h"

#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
void VisibleLightList::CopyTo(VisibleLightList& destination) const
{
    // This copies bare pointers, hence the AddRef loop below. Entries already in the destination
    // are overwritten without a Release, so it must not hold references when called.
    destination.entries.assign(entries.begin(), entries.end());
    for (VisibleLight& entry : destination.entries)
    {
        if (entry.lightData != nullptr)
            entry.lightData->AddRef();
    }
    destination.hasMainLight = hasMainLight;
    destination.directionalCount = directionalCount;
    destination.visibleSpotCount = visibleSpotCount;
    destination.visiblePointCount = visiblePointCount;
    destination.offScreenSpotCount = offScreenSpotCount;
    destination.offScreenPointCount = offScreenPointCount;
    destination.someDirectionalHasShadows = someDirectionalHasShadows;
    destination.mainMixed = mainMixed;
    destination.localMixed = localMixed;
}

void VisibleLightList::Release()
{
    for (VisibleLight& entry : entries)
    {
        if (entry.lightData != nullptr)
            entry.lightData->Release();
        entry.lightData = nullptr;
    }
    // Flags and counts survive the release; ResetCounts clears the counts separately and leaves
    // the flags alone.
    entries.ReleaseStorage();
}

void VisibleLightList::ResetCounts()
{
    directionalCount = 0;
    visibleSpotCount = 0;
    visiblePointCount = 0;
    offScreenSpotCount = 0;
    offScreenPointCount = 0;
}
} // namespace morix
