#pragma once
// The runtime's form of baked occlusion data, which the occlusion module loads and the
// interface's holders share: the runtime's data and its reference count (see
// RetainOcclusionData in OcclusionCullingInterface.h). It sits with the interface, below the
// holders, so that they count their references by direct calls.

#include <atomic>
#include <cstdint>

namespace occlusion
{
struct Data;
} // namespace occlusion

namespace morix
{
struct OcclusionBakedData
{
    occlusion::Data* runtimeData = nullptr;
    std::atomic<int32_t> references{1};
};
} // namespace morix
