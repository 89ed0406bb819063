#include "Modules/ParticleSystem/Core/ParticleTextureSheetView.h"

#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"

namespace morix
{
ParticleTextureSheetView GetTextureSheetView(const ParticleSystemModules& modules)
{
    ParticleTextureSheetView view;
    view.enabled = modules.uv.enabled;
    return view;
}
} // namespace morix
