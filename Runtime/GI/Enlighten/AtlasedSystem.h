#pragma once
// AtlasedSystem: the kit's system as the engine makes it (the update manager's creation hook),
// with the lightmap atlas record its output is written into. Its output commit flags the
// atlas's irradiance and directionality slots for upload and records whether each output is
// valid; its end gives back the two uses of the atlas its outputs acquired.
//
// Threads: the commit runs on the main thread (inside the update request); the kit may destroy
// a system on its command thread, hence the atomic uses.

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
};
} // namespace morix
