/*
 * Passes one particle's colour or start size through two modules in turn, each working on the
 * value the one before it left, so a disabled module hands it on unchanged.
 */
#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"

#include "Modules/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"

namespace morix
{
ColorRGBA32 GetParticleCurrentColor(const ColorModule& colorOverLifetime, const ColorBySpeedModule& colorBySpeed,
                                    const ParticleRecordView& record, ColorRGBA32 color)
{
    if (colorOverLifetime.enabled)
        colorOverLifetime.EvaluateParticle(record, color);
    if (colorBySpeed.enabled)
        colorBySpeed.EvaluateParticle(record, color);
    return color;
}

Vector3f GetParticleCurrentSize(const SizeModule& sizeOverLifetime, const SizeBySpeedModule& sizeBySpeed, const ParticleRecordView& record,
                                const Vector3f& startSize, bool threeD)
{
    // Without threeD, startSize.y and startSize.z are never read: a start size of (2, 5, 7) enters
    // the modules as 2, 2, 2.
    float size[3] = {startSize.x, threeD ? startSize.y : startSize.x, threeD ? startSize.z : startSize.x};
    if (sizeOverLifetime.enabled)
        sizeOverLifetime.EvaluateParticle(record, threeD, size);
    if (sizeBySpeed.enabled)
        sizeBySpeed.EvaluateParticle(record, threeD, size);
    // SizeBySpeedModule scales size[0] alone when threeD is false, so the other two entries may be
    // out of date and x is repeated.
    return threeD ? Vector3f(size[0], size[1], size[2]) : Vector3f(size[0], size[0], size[0]);
}
} // namespace morix
