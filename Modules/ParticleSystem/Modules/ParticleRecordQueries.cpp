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

Vector3f GetParticleCurrentSize(const ParticleSystemModules& modules, const ParticleRecordView& record, const Vector3f& startSize, bool threeD)
{
    float size[3] = {startSize.x, threeD ? startSize.y : startSize.x, threeD ? startSize.z : startSize.x};
    if (modules.size.enabled)
        modules.size.EvaluateParticle(record, threeD, size);
    if (modules.sizeBySpeed.enabled)
        modules.sizeBySpeed.EvaluateParticle(record, threeD, size);
    return threeD ? Vector3f(size[0], size[1], size[2]) : Vector3f(size[0], size[0], size[0]);
}
} // namespace morix
