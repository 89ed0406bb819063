/*
 * Counts the holders of one loaded set of baked data and frees the runtime's part, then the
 * record, when the last holder lets go; the count starts at 1, so the creator releases without
 * retaining first.
 */
#include "Runtime/Rendering/Occlusion/OcclusionBakedData.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "PlatformLayers/OcclusionRuntime/OcclusionRuntime.h"

namespace morix
{
void RetainOcclusionData(const OcclusionBakedData* data)
{
    if (data != nullptr)
        const_cast<OcclusionBakedData*>(data)->references.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseOcclusionData(const OcclusionBakedData* data)
{
    OcclusionBakedData* counted = const_cast<OcclusionBakedData*>(data);
    // fetch_sub gives the count before the drop: of two holders, the first release sees 2 and
    // returns, the second sees 1 and frees.
    if (counted == nullptr || counted->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    occlusion::Release(counted->runtimeData);
    MORIX_DELETE(counted, kMemCulling);
}

bool CopyOcclusionDataBytes(const OcclusionBakedData* data, void* out, int32_t outBytes)
{
    const occlusion::Data* runtime = data != nullptr ? data->runtimeData : nullptr;
    // A negative size must stop here, as the cast to size_t below would make it huge.
    if (runtime == nullptr || outBytes <= 0)
        return false;
    return occlusion::Store(*runtime, out, static_cast<size_t>(outBytes)) != 0;
}
} // namespace morix
