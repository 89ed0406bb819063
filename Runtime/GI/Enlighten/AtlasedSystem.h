#pragma once
// AtlasedSystem: the kit's system as the engine makes it (the update manager's creation hook),
// with the lightmap atlas record its output is written into and where in each atlas texture
// its outputs go. Its output commit first points the kit's destinations at the atlas textures'
// own pixels of the moment (copied first when a device still holds an upload of them, which
// the device may be reading on the render thread), then flags the atlas's irradiance and
// directionality slots for upload and records whether each output is valid; its end gives back
// the two uses of the atlas its outputs acquired.
//
// Threads: the commit runs on the main thread (inside the update request); the kit may destroy
// a system on its command thread, hence the atomic uses.

#include <cstddef>
#include <cstdint>

#include "PlatformLayers/Enlighten/EnlightenSystems.h"

namespace morix
{
struct RealtimeAtlasTextures;

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem() = default;
    ~AtlasedSystem() override;
    // The first solution space's new output alone, with no time spent recorded.
    void CommitOutput() override;
    // Whether the solution has settled (no solution yet counts as settled).
    bool IsConverged() const;

    RealtimeAtlasTextures* atlas = nullptr;
    // The byte offset of each output (0 irradiance, 1 directionality) in its atlas texture's
    // pixels, kNoOutput for an output that has no place there.
    static constexpr size_t kNoOutput = SIZE_MAX;
    size_t outputOffsets[2] = {kNoOutput, kNoOutput};

private:
    void PointOutputsAtAtlas(Enlighten::CpuSolutionSpace& space);
};
} // namespace morix
