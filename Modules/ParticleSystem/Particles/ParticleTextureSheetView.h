#pragma once
// What the renderer reads of a system's texture-sheet animation module: whether it is on, its
// mode, its tile counts, its flip chances, which texture coordinate sets it animates and its
// sprite table (eight floats a sprite: minimum u, minimum v, maximum u, maximum v, pivot offset x,
// pivot offset y, width factor, height factor). The module fills it from its settings and its
// sprite frames (built by the renderer's preparation in sprite mode): GetTextureSheetView of the
// module block (Core/ParticleSystemModules.h).
//
// Read on the main thread and by the geometry jobs of the system (the module block lives while a
// job holds the store).

#include <cstdint>

namespace morix
{
enum class ParticleTextureSheetMode : int32_t
{
    kGrid = 0,
    kSprites = 1,
};

inline constexpr int kParticleSpriteFloats = 8;

struct ParticleTextureSheetView
{
    bool enabled = false;
    ParticleTextureSheetMode mode = ParticleTextureSheetMode::kGrid;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    float flipU = 0.0f;
    float flipV = 0.0f;
    // "uvChannelMask": bit k animates texture coordinate set k.
    int32_t uvChannelMask = -1;
    // spriteCount records of kParticleSpriteFloats floats; null when there are none.
    const float* sprites = nullptr;
    int32_t spriteCount = 0;

    bool UsesSprites() const { return enabled && mode == ParticleTextureSheetMode::kSprites; }
};
} // namespace morix
