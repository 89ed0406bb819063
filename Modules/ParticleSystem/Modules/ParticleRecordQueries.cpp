#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"

#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"

namespace morix
{
ColorRGBA32 GetParticleCurrentColor(const ParticleSystemModules& modules, const ParticleRecordView& record, ColorRGBA32 color)
{
    if (modules.color.enabled)
        modules.color.EvaluateParticle(record, color);
    if (modules.colorBySpeed.enabled)
        modules.colorBySpeed.EvaluateParticle(record, color);
    return color;
}
} // namespace morix
