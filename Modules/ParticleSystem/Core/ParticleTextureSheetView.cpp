/*
 * Copies the texture sheet settings out of a system's UV module into a small view record; any mode
 * other than sprites is reported as grid.
 */
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"

#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"

namespace morix
{
ParticleTextureSheetView GetTextureSheetView(const ParticleSystemModules& modules)
{
    const UVModule& uv = modules.uv;
    ParticleTextureSheetView view;
    view.enabled = uv.enabled;
    view.mode = uv.mode == UVModule::kModeSprites ? ParticleTextureSheetMode::kSprites : ParticleTextureSheetMode::kGrid;
    view.tilesX = uv.tilesX;
    view.tilesY = uv.tilesY;
    view.flipU = uv.flipU;
    view.flipV = uv.flipV;
    view.uvChannelMask = uv.uvChannelMask;
    // Element 0 exists only in a non-empty list, so without frames the sprite fields keep the
    // view's defaults.
    if (!uv.spriteFrames.empty())
    {
        view.sprites = uv.spriteFrames[0].uvRect;
        view.spriteCount = static_cast<int32_t>(uv.spriteFrames.size());
    }
    return view;
}
} // namespace morix
