#pragma once
// A listed scene's baked light probes ("lightProbes").
//
// Threads: any; no shared state.

#include <array>

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A scene's baked light probes ("lightProbes"): their positions, each probe's lighting as the
// constant term of its harmonics per channel ("colors"), and the tetrahedra (four probe
// indices each) that fill their hull. The builder works out each cell's matrix and its
// neighbours (a face on the hull names the cell itself: no point the scene samples lies
// outside).
struct ListedLightProbes final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kLightProbes;

    std::vector<Vector3f> positions;
    std::vector<ColorRGBA> colors;
    std::vector<std::array<int32_t, 4>> tetrahedra;
};
} // namespace morix
